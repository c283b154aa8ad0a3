// What the native program's frame points act on during one run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/host/output_file.h"

namespace outward::host {

struct Session {
  Presenter* presenter = nullptr;
  std::vector<FrameSink*> sinks;
  std::FILE* trace = nullptr;
  bool credits_to_stdout = false;  // standard output is not a terminal
  std::uint64_t start_ns = 0;      // real-time runs: when the program started
  bool sinks_fed = false;          // a frame has reached the recorders
  bool window_taken = false;       // the window as read_key found it
  std::vector<std::uint8_t> window_at_key;
};

extern Session session;

// Seconds since start in real-time runs, else -1 (no "t" in the trace).
double session_seconds(const vga::Machine& m);

}  // namespace outward::host
