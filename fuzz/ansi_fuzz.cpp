// Any bytes through the console driver: no crash, no undefined behaviour, the
// cursor and the saved cursor always on screen, every cell a valid attribute.
#include <cstdlib>

#include "platform/vga/ansi.h"

using namespace outward::vga;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Display d;
  set_mode(d, 0x03);
  Console c;
  console_reset(c);
  // Split the input in two writes, so sequences cut across calls are covered.
  const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  console_write(d, c, data, cut);
  console_write(d, c, data + cut, size - cut);
  if (d.cursor_row >= TEXT_ROWS || d.cursor_col >= TEXT_COLS) std::abort();
  if (d.saved_row >= TEXT_ROWS || d.saved_col >= TEXT_COLS) std::abort();
  if (c.foreground > 7 || c.background > 7) std::abort();
  for (const auto& row : d.text) {
    for (const Cell& cell : row) {
      if (cell.attr & 0x80) std::abort();  // no blink bit: background 0 to 7
    }
  }
  return 0;
}
