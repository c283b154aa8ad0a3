// Real-time runs in a window (a private Xvfb) and in a terminal (a private
// tmux server), a recording and a trace going, ended by SIGINT, SIGTERM or
// SIGHUP in each phase of the intro: the status says which signal, the
// terminal is given back, the window is gone, and every output is finished.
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

// Runs argv (no shell) with env added, output to out_path; its exit status.
int run_tool(std::vector<std::string> argv, const std::vector<std::string>& env = {},
             const std::string& out_path = "/dev/null") {
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) envs.push_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    int w = 0;
    ::waitpid(pid, &w, 0);
    status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// Whether the X server shows a window of that title.
bool has_window(const test::Xvfb& x, const std::string& title) {
  return run_tool({"xdotool", "search", "--name", "^" + title + "$"}, {"DISPLAY=" + x.display()}) ==
         0;
}

// A tmux server of our own whose one pane runs the program from a shell that
// keeps the terminal settings from before and after, the program's pid and
// its exit status, in dir.
class Tmux {
 public:
  Tmux(const std::string& dir, const std::vector<std::string>& argv)
      : dir_(dir), socket_(dir + "/tmux.sock") {
    // The paths reach the shell as arguments, never inside its script.
    std::vector<std::string> a = {
        "tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "40",
        "-s", "t", "-c", dir, "sh", "-c",
        // One script in pieces. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "d=$1; shift; stty -g > \"$d/before\"; "
        "sh -c 'echo $$ > \"$0/pid\"; exec \"$@\"' \"$d\" \"$@\"; s=$?; "
        "stty -g > \"$d/after\"; echo $s > \"$d/status\"; exec sleep 600",
        "sh", dir};
    a.insert(a.end(), argv.begin(), argv.end());
    started_ = run_tool(a) == 0;
  }
  ~Tmux() { run_tool({"tmux", "-S", socket_, "kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // The program's pid once it runs, else -1.
  pid_t pid() const {
    for (int i = 0; started_ && i < 400; ++i) {
      const std::string text = read_file(dir_ + "/pid");
      if (text.ends_with("\n")) return std::stoi(text);
      std::this_thread::sleep_for(25ms);
    }
    return -1;
  }
  // A tmux format (#{...}) of the pane, expanded.
  std::string show(const std::string& format) const {
    run_tool({"tmux", "-S", socket_, "display-message", "-p", "-t", "t", format}, {},
             dir_ + "/.shown");
    std::string text = read_file(dir_ + "/.shown");
    fs::remove(dir_ + "/.shown");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // The program's exit status as its shell saw it, or -1 after the timeout.
  int status() const {
    for (int i = 0; i < 1200; ++i) {
      const std::string text = read_file(dir_ + "/status");
      if (text.ends_with("\n")) return std::stoi(text);
      std::this_thread::sleep_for(25ms);
    }
    return -1;
  }

 private:
  std::string dir_, socket_;
  bool started_ = false;
};

enum class Shown { window, terminal };

// When the signal comes: in the set-up (the outputs made, the presenter not
// yet open), or in one of the intro's phases.
enum class When { set_up, fade_in, animation, fade_out, credits, hold };
const char* when_name(When w) {
  static const char* const NAMES[] = {"set-up",   "fade-in", "animation",
                                      "fade-out", "credits", "hold"};
  return NAMES[static_cast<int>(w)];
}
// The phase the trace then shows: a signal in the set-up stops the run at
// its first frame point, in the picture's fade.
Phase phase_at(When w) {
  static const Phase PHASES[] = {Phase::fade_in,  Phase::fade_in, Phase::animation,
                                 Phase::fade_out, Phase::credits, Phase::hold};
  return PHASES[static_cast<int>(w)];
}

struct Case {
  Shown shown;
  When when;
  int sig;
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (Shown shown : {Shown::window, Shown::terminal}) {
    for (When when : {When::set_up, When::fade_in, When::animation, When::fade_out, When::credits,
                      When::hold}) {
      // Only the window holds the credits until a key; the terminal ends.
      if (when == When::hold && shown == Shown::terminal) continue;
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        cases.push_back({shown, when, sig});
      }
    }
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.shown == Shown::window ? "window_" : "terminal_") +
                     when_name(info.param.when) + "_" + sigabbrev_np(info.param.sig);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// The trace is flushed in blocks of a few palette loads, so its temporary
// file shows how far the run has come. The picture's fade is 65 loads, the
// fade-out 64, the credits' 65 after one read back; --press-after 70 gives a
// second of animation.
constexpr int PICTURE = 65, FADE_OUT = 64, CREDITS = 65;
bool reached(When when, const std::string& dir) {
  if (when == When::set_up) return output_exists(dir, TRACE);
  const std::string trace = trace_so_far(dir, TRACE);
  const int loads = count_of(trace, "\"set_palette\"");
  switch (when) {
    case When::fade_in:
      return loads >= 8;
    case When::animation:
      return loads >= PICTURE - 3;
    case When::fade_out:
      return count_of(trace, "\"read_key\"") > 0 && loads >= PICTURE + 8;
    case When::credits:
      return count_of(trace, "\"mode\":3") > 0 && loads >= PICTURE + FADE_OUT + 8;
    default:
      return loads >= PICTURE + FADE_OUT + CREDITS - 3;
  }
}

// Polls until the run has come to when. After the last loads of a fade, a
// little more time, so the fade ends and the run is well inside the phase
// that follows. False after the timeout.
bool wait_until_reached(When when, const std::string& dir) {
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(2ms)) {
    if (reached(when, dir)) {
      if (when == When::animation || when == When::hold) std::this_thread::sleep_for(400ms);
      return true;
    }
  }
  return false;
}

class Interrupted : public ::testing::TestWithParam<Case> {};

TEST_P(Interrupted, EndsCleanlyWithFinishedOutputs) {
  const Case& c = GetParam();
  const std::string dir = scratch_dir("signal");
  std::vector<std::string> argv = {outward_path(), "--clock",       "0",      "--press-after",
                                   "70",           "--trace",       TRACE,    "--record",
                                   RECORD,         "--record-size", "320x240"};
  int status = -1;
  std::string what = "the run";
  if (c.shown == Shown::window) {
    const test::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    argv.insert(argv.begin() + 1, {"--display", "window"});
    const pid_t pid = start_child(argv, dir, {"DISPLAY=" + x.display()}, {"WAYLAND_DISPLAY"});
    const bool there = wait_until_reached(c.when, dir);
    const bool shown = c.when == When::set_up || has_window(x, "Outward");
    ::kill(pid, c.sig);
    const Ended ended = wait_child(pid, dir, 30s);
    status = ended.status;
    what = ended.err;
    EXPECT_EQ(ended.err.find("outward: "), std::string::npos) << ended.err;
    ASSERT_TRUE(there) << "the run did not reach the " << when_name(c.when) << ": " << what;
    EXPECT_TRUE(shown) << "no window while it ran";
    EXPECT_FALSE(has_window(x, "Outward")) << "the window outlived the run";
  } else {
    argv.insert(argv.begin() + 1, {"--display", "terminal", "--terminal-graphics", "blocks"});
    const Tmux tmux(dir, argv);
    const pid_t pid = tmux.pid();
    ASSERT_GT(pid, 0) << "the program did not start in tmux";
    const bool there = wait_until_reached(c.when, dir);
    ::kill(pid, c.sig);
    status = tmux.status();
    ASSERT_TRUE(there) << "the run did not reach the " << when_name(c.when);
    const std::string before = read_file(dir + "/before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir + "/after"), before) << "the terminal settings were not given back";
    EXPECT_EQ(tmux.show("#{alternate_on} #{cursor_flag} #{wrap_flag}"), "0 1 1")
        << "the screen (main screen, cursor, line wrap) was not given back";
  }
  EXPECT_EQ(status, 128 + c.sig) << what;
  const std::vector<TraceLine> trace = committed_trace(dir, TRACE, what);
  EXPECT_EQ(phase_name(phase_of(trace)), std::string(phase_name(phase_at(c.when))));
  if (!trace.empty()) {
    expect_finished_recording(dir, RECORD, trace.back().frame, palettes_near_end(trace), what);
  }
  EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace outward::test
