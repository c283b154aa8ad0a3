/*
 * Runs command lines through std::system, with both output streams sent to files in the given
 * folder, then read back and removed so that tests listing the folder do not see them.
 */
#include "tests/install/shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/run_program.h"

namespace outward::test {

std::string quote(const std::string& word) {
  std::string out = "'";
  // A quote inside closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Shell shell(const std::string& command, const std::string& dir) {
  const std::string out = dir + "/.shell-out", err = dir + "/.shell-err";
  const std::string line =
      "cd " + quote(dir) + " && (" + command + ") </dev/null >" + quote(out) + " 2>" + quote(err);
  const int status = std::system(line.c_str());
  Shell result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out),
               read_file(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

bool have_command(const std::string& name) {
  return std::system(("command -v " + quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace outward::test
