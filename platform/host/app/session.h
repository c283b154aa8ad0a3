// What the native program's frame points act on during one run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/app/frontend.h"
#include "platform/host/files/output_file.h"

namespace outward::host {

struct Session {
  Presenter* presenter = nullptr;
  std::vector<FrameSink*> sinks;
  std::FILE* trace = nullptr;
  bool credits_to_stdout = false;    // not a terminal, and no output takes it
  int stdout_errno = 0;              // the first failed write of the credits there
  std::uint64_t start_ns = 0;        // real-time runs: when the program started
  std::uint64_t frame_began_ns = 0;  // when the frame now shown began (its deadline met)
  bool sinks_fed = false;            // a frame has reached the recorders
  bool window_taken = false;         // the window as read_key found it
  std::vector<std::uint8_t> window_at_key;
};

extern Session session;

// In real-time runs, seconds from the program's start to the beginning of the
// frame now shown, the time of every event in it; else -1 (no "t" in the trace).
// The frame's start, not the moment of the event, so that what a frame costs
// to present does not blur the frame clock the trace shows.
double session_seconds(const vga::Machine& m);

}  // namespace outward::host
