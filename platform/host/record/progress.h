// A progress bar on standard error for headless recordings, which run as
// fast as they encode: frames done, of how many, and how fast.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/app/frontend.h"
#include "platform/host/app/options.h"

namespace outward::host {

// The frames a virtual-time run presents: the three fades and the set-up
// around them, plus the animation's frames when a scripted key ends it; 0 when
// nothing fixes the count.
std::uint64_t expected_frames(std::int64_t press_after, double pass_rate);

// The frames a headless recording of the options presents: each round's, the
// holds between rounds and the hold at the end; 0 when nothing fixes the count.
std::uint64_t expected_recording_frames(const Options& o);

// One line of the bar (no line ending): total 0 leaves out the bar itself.
std::string progress_line(std::uint64_t done, std::uint64_t total, double frames_per_second);

// Passes every frame on to sink, drawing the bar meanwhile (towards the frames
// the options make) when the run is in virtual time and standard error is a terminal.
std::unique_ptr<FrameSink> with_progress(std::unique_ptr<FrameSink> sink, const Options& options);

}  // namespace outward::host
