/*
 * Gives tests an X server in two ways. The Xvfb class spawns one itself and reads the chosen
 * display number from a pipe, while run_script_under_xvfb leaves the server to xvfb-run and picks
 * the number to try.
 */
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace outward::test {

Xvfb::Xvfb() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 3 survives the exec, while the pipe's original ends close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv = {"Xvfb", "-displayfd",  "3",         "-screen",
                                   "0",    "1024x768x24", "-nolisten", "tcp"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The number and its newline may come in two writes.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  // Stops at the newline, at 16 characters, after 20 seconds without a byte, or at end of file
  // when the server exits early.
  while (number.find('\n') == std::string::npos && number.size() < 16 &&
         ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1) {
    number += c;
  }
  ::close(fds[0]);
  // "99" and a newline become ":99"; a number cut short leaves display_ empty.
  if (number.size() > 1 && number.back() == '\n') {
    display_ = ":" + number.substr(0, number.size() - 1);
  }
}

void Xvfb::stop() {
  // Makes a second stop harmless, and keeps kill from getting -1, which would signal every process
  // it may.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int run_script_under_xvfb(const std::string& dir, int seconds) {
  int rc = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Stays within 100 to 899: process 1000 tries 300, then 563, then 826.
    const int display = 100 + (::getpid() + 263 * attempt) % 800;
    const std::string command = "timeout " + std::to_string(seconds) + " xvfb-run -a -n " +
                                std::to_string(display) + " -s '-screen 0 1280x1024x24' bash '" +
                                dir + "/script.sh' >'" + dir + "/x.log' 2>&1";
    rc = std::system(command.c_str());
    std::ostringstream log;
    log << std::ifstream(dir + "/x.log").rdbuf();
    // Only a server that failed to start is retried; the script's own failure is returned.
    if (log.str().find("Xvfb failed to start") == std::string::npos) break;
  }
  return rc;
}

}  // namespace outward::test
