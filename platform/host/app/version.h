// What --version says: the release, the source revision it was built from
// when known, and the licence.
#pragma once

#include <string>

namespace outward::host {

std::string version_text();

}  // namespace outward::host
