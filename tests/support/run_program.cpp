/*
 * Starts programs as child processes and collects what they leave behind. run_program puts the
 * path from OUTWARD before the arguments, has start_child launch it, waits, and turns the result
 * into a Run. start_child and take_child_output are joined only by the .stdout and .stderr files
 * in the run's folder, so the output is complete only once the child has been waited for.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace outward::test {

namespace fs = std::filesystem;

namespace {

// One folder per test process under TMPDIR, removed when the process ends
// (a failed assertion included) unless OUTWARD_KEEP_TEST_FILES is set.
class ScratchRoot {
 public:
  ScratchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") /
                           ("outward-test-" + std::to_string(::getpid()) + "-XXXXXX"))
                              .string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
  }
  ~ScratchRoot() {
    const char* keep = std::getenv("OUTWARD_KEEP_TEST_FILES");
    if (keep != nullptr && *keep != 0) {
      std::fprintf(stderr, "test files kept in %s\n", path_.c_str());
      return;
    }
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::string scratch_root() {
  // Made on the first call and destroyed at normal process exit, so every scratch_dir shares one
  // root.
  static const ScratchRoot root;
  return root.path().string();
}

std::string scratch_dir(const std::string& name) {
  fs::path dir = fs::path(scratch_root()) / name;
  // A second call with the same name empties the folder, so a name belongs to one user at a time.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

pid_t start_child(const std::vector<std::string>& argv, const std::string& dir,
                  const std::vector<std::string>& extra_env,
                  const std::vector<std::string>& unset_env, std::uint64_t file_limit) {
  // Everything the child needs is made before the fork: after it, only
  // system calls.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& name : unset_env) drop = drop || entry.rfind(name + "=", 0) == 0;
    for (const std::string& extra : extra_env) {
      // The '=' stays in the prefix: "A=1" drops an inherited "A=0" but leaves "AB=2".
      drop = drop || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
    }
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, args;
  // These pointers lead into env's strings, so env must not change from here until the exec.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copies = argv;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string out = dir + "/.stdout", err = dir + "/.stderr";

  // The exec's failure comes back through a pipe that the exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + argv[0]);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  if (pid == 0) {
    ::close(report[0]);
    const int in = ::open("/dev/null", O_RDONLY);
    // Opened before the chdir, so that a relative dir still names the same folder.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0 && o >= 0 && e >= 0 && ::chdir(dir.c_str()) == 0) {
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      // An ignored signal stays ignored across exec, so a write past the limit fails with EFBIG
      // instead of killing the program.
      if (file_limit != 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{file_limit, file_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execvpe(args[0], args.data(), envp.data());
    }
    // Reached only when an open, the chdir or the exec failed, since a successful exec does not
    // return.
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &error, sizeof error);
    // Unlike exit, _exit runs no static destructors; the forked copy of ScratchRoot would
    // otherwise delete the parent's folder.
    _exit(127);
  }
  ::close(report[1]);
  int error = 0;
  // Blocks until the child reports an error or its exec closes the last write end, which reads as
  // 0 bytes. The parent's own write end has to be closed first, or that end of file would not
  // come.
  const ssize_t got = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  // The caller gets no pid on this path, so the failed child is reaped here.
  if (got > 0) {
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  return pid;
}

int exit_status(int wstatus) {
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

void take_child_output(const std::string& dir, std::string& out, std::string& err) {
  out = read_file(dir + "/.stdout");
  err = read_file(dir + "/.stderr");
  fs::remove(dir + "/.stdout");
  fs::remove(dir + "/.stderr");
}

Run run_program(const std::vector<std::string>& args, const std::string& dir) {
  const char* program = std::getenv("OUTWARD");
  if (program == nullptr) throw std::runtime_error("OUTWARD is not set");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = start_child(argv, dir);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  Run run;
  run.status = exit_status(wstatus);
  take_child_output(dir, run.out, run.err);
  return run;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  return fs::exists(path);
}

// Names come in no particular order, folders included but not entered, so sort them before
// comparing.
std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace outward::test
