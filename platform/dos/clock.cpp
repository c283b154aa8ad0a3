#include "platform/dos/clock.h"

#include "platform/dos/calendar.h"
#include "platform/dos/dos.h"

namespace outward::dos {

namespace {

DateTime read_clock() {
  const Registers date = dos_cx_dx(0x2A);  // CX year, DH month, DL day
  const Registers time = dos_cx_dx(0x2C);  // CH hour, CL minute, DH second
  return {date.cx,
          static_cast<std::uint8_t>(date.dx >> 8),
          static_cast<std::uint8_t>(date.dx),
          static_cast<std::uint8_t>(time.cx >> 8),
          static_cast<std::uint8_t>(time.cx),
          static_cast<std::uint8_t>(time.dx >> 8)};
}

}  // namespace

// Date and time are two calls: read the date again afterwards, and if
// midnight passed between them, take both again.
std::uint32_t clock_seconds() {
  DateTime t = read_clock();
  const Registers again = dos_cx_dx(0x2A);
  if (again.cx != t.year || again.dx != (t.month << 8 | t.day)) t = read_clock();
  return seconds_since_1970(t);
}

}  // namespace outward::dos
