#include "platform/dos/calendar.h"

namespace outward::dos {

namespace {

// Days from 1 January 1970 to the given date of the proleptic Gregorian
// calendar, counting years from March so the leap day ends a year.
std::int32_t days_since_1970(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  if (month <= 2) year -= 1;
  const std::int32_t era = (year >= 0 ? year : year - 399) / 400;
  const std::uint32_t year_of_era = static_cast<std::uint32_t>(year - era * 400);
  const std::uint32_t month_from_march = month > 2 ? month - 3 : month + 9;
  const std::uint32_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
  const std::uint32_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int32_t>(day_of_era) - 719468;
}

}  // namespace

std::uint32_t seconds_since_1970(const DateTime& t) {
  const std::uint32_t days = static_cast<std::uint32_t>(days_since_1970(t.year, t.month, t.day));
  return days * 86400u + t.hour * 3600u + t.minute * 60u + t.second;
}

}  // namespace outward::dos
