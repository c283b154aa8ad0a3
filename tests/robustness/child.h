// Running the built program as a child that a test signals, watches and
// measures, and reading back the trace it leaves.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace outward::test {

// The built program ($OUTWARD).
std::string outward_path();

// start_child (tests/support/run_program.h) starts the child.
struct Ended {
  int status = -1;       // exit status, 128 + signal, or -1 if it had to be killed
  long max_rss_kb = 0;   // the child's peak resident memory
  std::string out, err;  // from start_child's files
};
// Waits for the child; after timeout it is killed and status is -1.
Ended wait_child(pid_t pid, const std::string& dir,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The trace as far as it has been flushed: the temporary file beside path
// while the run is going, path itself once it is committed.
std::string trace_so_far(const std::string& dir, const std::string& name);

// Whether the output name has been made, as its temporary or in place.
bool output_exists(const std::string& dir, const std::string& name);

// Polls until done(trace_so_far) holds; false after the timeout.
bool wait_for_trace(const std::string& dir, const std::string& name,
                    const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout);

int count_of(const std::string& text, const std::string& needle);

// One line of a trace: its op and frame, the mode of a mode switch, the 768
// DAC bytes of a palette load.
struct TraceLine {
  std::string op;
  std::uint64_t frame = 0;
  int mode = -1;
  std::vector<std::uint8_t> rgb;
};
std::vector<TraceLine> parse_trace(const std::string& text);

// Where in the intro a run was when it ended, read from its trace.
enum class Phase { none, fade_in, animation, fade_out, credits, hold };
const char* phase_name(Phase p);
Phase phase_of(const std::vector<TraceLine>& trace);

// Names in dir that a finished run must not leave: unrenamed temporaries.
std::vector<std::string> temporaries_in(const std::string& dir);

}  // namespace outward::test
