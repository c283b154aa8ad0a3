// outward_dist_files KIND FILE: writes the manual page (man) or a shell's
// completions (bash, zsh, fish) from the program's own --help text, so that
// none of them can say something else.
#include <cstdio>
#include <string>

#include "dist/manual.h"
#include "platform/host/app/options.h"
#include "platform/host/files/output_file.h"

int main(int argc, char** argv) {
  using namespace outward;
  const std::string kind = argc == 3 ? argv[1] : "";
  std::vector<dist::Section> sections;
  std::string error;
  if (!dist::read_help_page(host::help_text(), sections, error)) {
    std::fprintf(stderr, "outward_dist_files: %s\n", error.c_str());
    return 1;
  }
  const std::vector<dist::Option> options = dist::options_of(sections);
  std::string text;
  if (kind == "man") {
    text = dist::manual_page(sections, OUTWARD_VERSION);
  } else if (kind == "bash") {
    text = dist::bash_completion(options);
  } else if (kind == "zsh") {
    text = dist::zsh_completion(options);
  } else if (kind == "fish") {
    text = dist::fish_completion(options);
  } else {
    std::fprintf(stderr, "usage: outward_dist_files man|bash|zsh|fish FILE\n");
    return 1;
  }
  host::OutputFile out;
  if (!out.open(argv[2], error)) {
    std::fprintf(stderr, "outward_dist_files: %s\n", error.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), out.file());
  if (!out.commit(error)) {
    std::fprintf(stderr, "outward_dist_files: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
