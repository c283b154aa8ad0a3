// What every run that ended, completed or cut short, must have left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/robustness/child.h"

namespace outward::test {

// The DAC as the trace leaves it: what the last frame was shown with.
std::vector<std::uint8_t> last_palette(const std::vector<TraceLine>& trace);

// Checks (gtest expectations) that the recording in dir/file is finished and
// renamed into place, decodes, lasts until end_frame, and that its last frame
// shows only colours of the DAC dac. file is a .gif or a %05d.png pattern.
void expect_finished_recording(const std::string& dir, const std::string& file,
                               std::uint64_t end_frame, const std::vector<std::uint8_t>& dac,
                               const std::string& what);

// The committed trace in dir/name, checked to end with its "end" line.
std::vector<TraceLine> committed_trace(const std::string& dir, const std::string& name,
                                       const std::string& what);

}  // namespace outward::test
