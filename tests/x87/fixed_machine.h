// A stand-in machine for running the star code alone, the same in a 32-bit
// x87 build and a native one.
#pragma once

#include <cstdint>

namespace outward::x87 {

constexpr std::uint32_t WINDOW_SIZE = 65536;

extern std::uint8_t window[WINDOW_SIZE];
// What the calendar clock reads for the whole run.
extern std::uint32_t fixed_clock;

}  // namespace outward::x87
