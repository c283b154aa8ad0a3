// The manual page (man(7) markup) and the shells' completions, written from
// the --help text's sections.
#pragma once

#include <string>
#include <vector>

#include "dist/help_page.h"

namespace outward::dist {

std::string manual_page(const std::vector<Section>& sections, const std::string& version);

std::string bash_completion(const std::vector<Option>& options);
std::string zsh_completion(const std::vector<Option>& options);
std::string fish_completion(const std::vector<Option>& options);

}  // namespace outward::dist
