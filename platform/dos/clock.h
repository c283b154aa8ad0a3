// The DOS calendar clock (int 21h functions 2Ah and 2Ch).
#pragma once

#include <cstdint>

namespace outward::dos {

// Seconds since 1970, taking the DOS date and time as UTC.
std::uint32_t clock_seconds();

}  // namespace outward::dos
