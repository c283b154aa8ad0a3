// What every installation has, relative to its prefix.
#pragma once

#include <string>
#include <vector>

namespace outward::test {

// zsh_dir: where the zsh completion goes, which differs between a plain
// install and the Debian package.
inline std::vector<std::string> installed_files(const std::string& zsh_dir) {
  std::vector<std::string> files = {
      "bin/outward",
      "lib/outward/outward-video.so",
      "share/bash-completion/completions/outward",
      zsh_dir + "/_outward",
      "share/fish/vendor_completions.d/outward.fish",
      "share/applications/outward.desktop",
  };
  for (const char* size : {"16", "24", "32", "48", "64", "128", "256"}) {
    files.push_back(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/outward.png");
  }
  return files;
}

}  // namespace outward::test
