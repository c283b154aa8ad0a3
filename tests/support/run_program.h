// Runs the built program (env OUTWARD) in a scratch folder, with its standard
// output and error captured: the end-to-end tests' one way in.
#pragma once

#include <sys/types.h>

#include <cstdint>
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

// Starts argv[0] (looked up in PATH when it has no slash) with argv[1..], no
// shell, in dir: standard input from /dev/null, output and error to
// dir/.stdout and dir/.stderr, extra_env ("NAME=value") added to the
// environment and unset_env taken out. file_limit, when not 0, is the
// child's file size limit in bytes (RLIMIT_FSIZE, SIGXFSZ ignored). Throws
// when the program cannot be started.
pid_t start_child(const std::vector<std::string>& argv, const std::string& dir,
                  const std::vector<std::string>& extra_env = {},
                  const std::vector<std::string>& unset_env = {}, std::uint64_t file_limit = 0);
// A wait status as a shell reports it: the exit status, or 128 + the signal.
int exit_status(int wstatus);
// The child's standard output and error from start_child's files, which go.
void take_child_output(const std::string& dir, std::string& out, std::string& err);

// The built program with args, run to its end.
Run run_program(const std::vector<std::string>& args, const std::string& dir);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);

}  // namespace outward::test
