// The 65,536-byte window of the platform interface lives in a segment of its
// own: A000h for the VGA, a block of ordinary memory for the test program.
#pragma once

#include <cstdint>

namespace outward::dos {

extern std::uint16_t window_segment;

}  // namespace outward::dos
