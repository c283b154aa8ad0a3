// The console driver: code page 437 characters and ANSI escape sequences onto
// the text screen, as ANSI.SYS does. Unknown sequences are consumed silently;
// the cursor never leaves the screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vga/display.h"

namespace outward::vga {

constexpr int ANSI_MAX_PARAMS = 16;

struct Console {
  std::uint8_t foreground;  // 0 to 7
  std::uint8_t background;  // 0 to 7
  bool bright;
  std::uint8_t state;  // parser state, kept across writes
  std::uint8_t param_count;
  std::uint16_t params[ANSI_MAX_PARAMS + 1];  // the last is a scratch slot
};

void console_reset(Console& c);
std::uint8_t console_attribute(const Console& c);
void console_write(Display& d, Console& c, const std::uint8_t* bytes, std::size_t count);

}  // namespace outward::vga
