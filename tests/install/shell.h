// Other programs the install tests run (groff, the shells, dpkg): a command
// line for sh, its output and status.
#pragma once

#include <string>

namespace outward::test {

struct Shell {
  int status;
  std::string out, err;
};

// Runs command with sh -c in dir, standard input empty.
Shell shell(const std::string& command, const std::string& dir);

// command, quoted as one word for sh.
std::string quote(const std::string& word);

bool have_command(const std::string& name);

}  // namespace outward::test
