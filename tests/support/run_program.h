// Runs the built program (env OUTWARD) in a scratch folder, with its standard
// output and error captured: the end-to-end tests' one way in.
#pragma once

#include <string>
#include <vector>

namespace outward::test {

struct Run {
  int status;  // exit status, or 128 + signal
  std::string out, err;
};

// This test process's own folder under TMPDIR, removed when the process ends
// unless OUTWARD_KEEP_TEST_FILES is set.
std::string scratch_root();
// A fresh, empty folder for one test, inside scratch_root().
std::string scratch_dir(const std::string& name);

Run run_program(const std::vector<std::string>& args, const std::string& dir);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);

}  // namespace outward::test
