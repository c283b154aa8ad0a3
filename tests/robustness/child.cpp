/*
 * Follows a child process from outside and turns the text it writes into something a test can
 * question. While the child runs, its trace file is polled until a condition holds; afterwards the
 * child is reaped, with its status, peak memory and output collected. The finished trace is split
 * into lines, from which the phase the run had reached is worked out. Everything passes through
 * files in the run's directory, so callers must give each function the same one.
 */
#include "tests/robustness/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/run_program.h"

extern char** environ;

namespace outward::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string outward_path() {
  const char* p = std::getenv("OUTWARD");
  if (p == nullptr) throw std::runtime_error("OUTWARD is not set");
  return p;
}

// Polls without blocking so that memory can be sampled and the timeout noticed. Both ways out of
// the loop reap the child before its output files are read.
Ended wait_child(pid_t pid, const std::string& dir, std::chrono::milliseconds timeout) {
  Ended ended;
  int wstatus = 0;
  rusage usage{};
  const auto end = std::chrono::steady_clock::now() + timeout;
  pid_t got = 0;
  // The child's own peak memory, read from /proc while it runs: the rusage of
  // a spawned child also counts the parent's memory from before the exec.
  long hwm_kb = 0;
  while ((got = ::wait4(pid, &wstatus, WNOHANG, &usage)) == 0 &&
         std::chrono::steady_clock::now() < end) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      // The value is in kB after padding that atol skips. Keeping the maximum means a later status
      // without this line cannot lower the result.
      if (line.rfind("VmHWM:", 0) == 0) hwm_kb = std::max(hwm_kb, std::atol(line.c_str() + 6));
    }
    std::this_thread::sleep_for(10ms);
  }
  // Still 0 means the time ran out: the child is killed and then waited for, so no zombie stays,
  // and status keeps its -1.
  if (got == 0) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &wstatus, 0, &usage);
  } else {
    ended.status = exit_status(wstatus);
  }
  ended.max_rss_kb = hwm_kb;
  take_child_output(dir, ended.out, ended.err);
  return ended;
}

std::string trace_so_far(const std::string& dir, const std::string& name) {
  std::error_code ec;
  // The error code makes a directory that cannot be opened look empty instead of throwing.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().rfind(name + ".tmp-", 0) == 0) return read_file(e.path());
  }
  return read_file(dir + "/" + name);
}

bool output_exists(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    // A prefix match, so x.gif is found both under its own name and as x.gif.tmp- with any ending.
    if (e.path().filename().string().rfind(name, 0) == 0) return true;
  }
  return false;
}

// Rereads the whole trace every 5 ms, so done may see a half-written last line and must cope with
// it.
bool wait_for_trace(const std::string& dir, const std::string& name,
                    const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout) {
  for (auto end = std::chrono::steady_clock::now() + timeout;
       std::chrono::steady_clock::now() < end;) {
    if (done(trace_so_far(dir, name))) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

namespace {

// Finds a value by searching for the quoted key, with no real JSON parsing: in
// {"frame":0,"op":"end"} op gives end and frame gives 0. Escapes are not handled, and an absent
// key gives an empty string.
std::string field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  auto at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (line[at] == '"') {
    const auto close = line.find('"', at + 1);
    return line.substr(at + 1, close - at - 1);
  }
  const auto stop = line.find_first_of(",}", at);
  return line.substr(at, stop - at);
}

}  // namespace

std::vector<TraceLine> parse_trace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::size_t start = 0;
  // Only lines closed by a newline are taken, so a tail still being written is ignored.
  for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    const std::string line = text.substr(start, nl - start);
    start = nl + 1;
    TraceLine t;
    t.op = field(line, "op");
    // Throws if a complete line has no frame number.
    t.frame = std::stoull(field(line, "frame"));
    if (t.op == "set_video_mode") t.mode = std::stoi(field(line, "mode"));
    const std::string rgb = field(line, "rgb");
    // Two hex digits make one byte: 3f00 becomes 63 and 0.
    for (std::size_t i = 0; i + 1 < rgb.size(); i += 2) {
      t.rgb.push_back(static_cast<std::uint8_t>(std::stoi(rgb.substr(i, 2), nullptr, 16)));
    }
    lines.push_back(std::move(t));
  }
  return lines;
}

const char* phase_name(Phase p) {
  // Indexed by the enum's value, so the names must stay in the order of Phase.
  static const char* const NAMES[] = {"none",     "fade-in", "animation",
                                      "fade-out", "credits", "hold"};
  return NAMES[static_cast<int>(p)];
}

Phase phase_of(const std::vector<TraceLine>& trace) {
  // The picture's fade is the cleared palette and 64 steps; the credits' fade
  // likewise after the text mode is set.
  constexpr int FADE_LOADS = 65;
  Phase phase = Phase::none;
  int loads = 0;
  for (const TraceLine& t : trace) {
    if (t.op == "set_video_mode" && t.mode == 0x13) phase = Phase::fade_in, loads = 0;
    if (t.op == "read_key") phase = Phase::fade_out;
    if (t.op == "set_video_mode" && t.mode == 0x03) phase = Phase::credits, loads = 0;
    if (t.op == "set_palette") ++loads;
    // Tested after the load is counted: 64 loads since the mode switch are still the fade-in, and
    // the 65th makes it the animation.
    if (phase == Phase::fade_in && loads == FADE_LOADS) phase = Phase::animation;
    if (phase == Phase::credits && loads == FADE_LOADS) phase = Phase::hold;
  }
  return phase;
}

std::vector<std::string> temporaries_in(const std::string& dir) {
  std::vector<std::string> found;
  // Recursive, so that temporaries in a subfolder such as frames are found too.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

}  // namespace outward::test
