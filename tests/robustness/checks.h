// What every run that ended, completed or cut short, must have left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/robustness/child.h"

namespace outward::test {

// The DAC that frame was shown with: a load traced in frame f shows from
// frame f + 1.
std::vector<std::uint8_t> palette_at(const std::vector<TraceLine>& trace, std::uint64_t frame);

// The DACs the last recorded frame of a run cut short in frame end may show:
// that frame is never presented when the signal stops it, and a GIF keeps
// only every second frame.
std::vector<std::vector<std::uint8_t>> palettes_near_end(const std::vector<TraceLine>& trace);

// Checks (gtest expectations) that the recording in dir/file is finished and
// renamed into place, decodes, lasts until end_frame, and that its last frame
// shows only the colours of one of dacs. file is a .gif or a %05d.png pattern.
void expect_finished_recording(const std::string& dir, const std::string& file,
                               std::uint64_t end_frame,
                               const std::vector<std::vector<std::uint8_t>>& dacs,
                               const std::string& what);

// The committed trace in dir/name, checked to end with its "end" line.
std::vector<TraceLine> committed_trace(const std::string& dir, const std::string& name,
                                       const std::string& what);

}  // namespace outward::test
