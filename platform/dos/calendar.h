// The DOS date and time as a calendar-time count. Plain arithmetic, so the
// host's tests check it too.
#pragma once

#include <cstdint>

namespace outward::dos {

struct DateTime {
  std::uint16_t year;  // 1980 to 2099 under DOS
  std::uint8_t month;  // 1 to 12
  std::uint8_t day;    // 1 to 31
  std::uint8_t hour, minute, second;
};

// Seconds since 1 January 1970 00:00, taking the DOS clock as UTC; modulo 2^32.
std::uint32_t seconds_since_1970(const DateTime& t);

}  // namespace outward::dos
