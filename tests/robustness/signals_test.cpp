// Signals the program must not die of: SIGPIPE and SIGXFSZ (their writes
// fail and are reported instead), and SIGHUP inherited as ignored (nohup).
// And a display server that goes away mid-run: the outputs are finished.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/robustness/checks.h"
#include "tests/robustness/child.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace outward::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const TRACE = "t.jsonl";
const char* const RECORD = "x.gif";

bool animating(const std::string& dir) {
  return wait_for_trace(
      dir, TRACE, [](const std::string& t) { return count_of(t, "set_palette") >= 62; }, 60s);
}

// Headless and unpaced, the animation never reaches its key: the signal
// comes in it, and only the SIGTERM after ends the run.
TEST(IgnoredSignals, LeaveTheRunGoing) {
  struct Case {
    int sig;
    bool inherited_ignored;  // the parent ignores it, as nohup does SIGHUP
  };
  const Case cases[] = {{SIGPIPE, false}, {SIGXFSZ, false}, {SIGHUP, true}, {SIGINT, true}};
  for (const Case& c : cases) {
    const std::string what =
        std::string(sigabbrev_np(c.sig)) + (c.inherited_ignored ? " ignored by the parent" : "");
    const std::string dir = scratch_dir("ignored");
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    if (c.inherited_ignored) ::sigaction(c.sig, &ignore, &old);
    // posix_spawn keeps an ignored signal ignored in the child.
    const pid_t pid = start_child(
        {outward_path(), "--display", "none", "--clock", "0", "--pass-rate", "0", "--press-after",
         "1000000000000", "--trace", TRACE, "--record", RECORD, "--record-size", "320x240"},
        dir);
    if (c.inherited_ignored) ::sigaction(c.sig, &old, nullptr);
    const bool there = animating(dir);
    ::kill(pid, c.sig);
    std::this_thread::sleep_for(300ms);
    int wstatus = 0;
    EXPECT_EQ(::waitpid(pid, &wstatus, WNOHANG), 0) << what << " ended the run";
    ::kill(pid, SIGTERM);
    const Ended ended = wait_child(pid, dir);
    EXPECT_TRUE(there) << what;
    EXPECT_EQ(ended.status, 128 + SIGTERM) << what << ": " << ended.err;
    EXPECT_EQ(ended.err, "") << what;
    const std::vector<TraceLine> trace = committed_trace(dir, TRACE, what);
    EXPECT_EQ(phase_of(trace), Phase::animation) << what;
    if (!trace.empty()) {
      expect_finished_recording(dir, RECORD, trace.back().frame, palettes_near_end(trace), what);
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{}) << what;
    fs::remove_all(dir);
  }
}

// An X server of our own (test::Xvfb), to take away in the middle of a run.

// The server goes in the animation: the run ends as a closed window does,
// with one line that says why and status 1, its outputs finished.
TEST(LostDisplay, FinishesTheOutputs) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  test::Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const std::string dir = scratch_dir("lost-display");
  const pid_t pid =
      start_child({outward_path(), "--display", "window", "--clock", "0", "--press-after", "700",
                   "--trace", TRACE, "--record", RECORD, "--record-size", "320x240"},
                  dir, {"DISPLAY=" + x.display()}, {"WAYLAND_DISPLAY"});
  const bool there = animating(dir);
  std::this_thread::sleep_for(300ms);  // the last loads of the fade, and into the animation
  x.stop();
  const Ended ended = wait_child(pid, dir, 30s);
  ASSERT_TRUE(there) << ended.err;
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "outward: the connection to the display server was lost\n");
  const std::vector<TraceLine> trace = committed_trace(dir, TRACE, "lost display");
  EXPECT_EQ(phase_of(trace), Phase::animation);
  if (!trace.empty()) {
    expect_finished_recording(dir, RECORD, trace.back().frame, palettes_near_end(trace),
                              "lost display");
  }
  EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace outward::test
