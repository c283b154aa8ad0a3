// The display's frame timing: 25.175 MHz dot clock, 800 x 449 dots a frame,
// so 70.086 frames a second. Deadlines are absolute, so nothing drifts.
#pragma once

#include <cstdint>

namespace outward::vga {

constexpr double FRAME_RATE = 25175000.0 / (800.0 * 449.0);  // 70.0863...

// Time of the boundary that ends frame n, from the clock's epoch, in nanoseconds:
// n x 359,200 / 25,175,000 s = n x 71,840,000,000 / 5,035 ns, computed exactly.
constexpr std::uint64_t frame_time_ns(std::uint64_t frame) {
  constexpr std::uint64_t NUM = 71840000000u, DEN = 5035u;
  return frame / DEN * NUM + frame % DEN * NUM / DEN;
}

// A span of seconds (not negative) in whole frames, rounded: 3 s are 210.
constexpr std::uint64_t frames_in(double seconds) {
  return static_cast<std::uint64_t>(seconds * FRAME_RATE + 0.5);
}

// The calendar time, in whole seconds, frames after a moment it read clock at
// the start of a second: DOS's clock as it would read then. Wraps as 32 bits.
constexpr std::uint32_t clock_after(std::uint32_t clock, std::uint64_t frames) {
  return static_cast<std::uint32_t>(clock + frame_time_ns(frames) / 1000000000u);
}

}  // namespace outward::vga
