/*
 * Writes the text screen out either as raw character and attribute bytes or as coloured UTF-8. For
 * the latter each attribute goes through the DAC to a pen, and an escape sequence is added only
 * where the pen changes.
 */
#include "platform/host/text/text_dump.h"

#include "platform/vga/cp437.h"
#include "platform/vga/render.h"

namespace outward::host {

void write_text_memory(std::FILE* out, const vga::Display& d) {
  std::uint8_t bytes[vga::TEXT_ROWS * vga::TEXT_COLS * 2];
  std::size_t n = 0;
  for (const auto& row : d.text) {
    for (const vga::Cell& cell : row) {
      bytes[n++] = cell.ch;
      bytes[n++] = cell.attr;
    }
  }
  std::fwrite(bytes, 1, n, out);
}

namespace {

bool blank(const vga::Cell& c) {
  // A space or zero shows only its background, so the foreground is ignored.
  return (c.ch == ' ' || c.ch == 0) && (c.attr & 0x70) == 0;
}

void append_colour(std::string& s, bool background, Pen p) {
  s += "\x1b[";
  append_pen(s, background, p);
  s += 'm';
}

Pen text_pen(const vga::Display& d, ColourDepth depth, int colour) {
  return pen_for(depth, vga::dac_colour(d.dac, vga::TEXT_DAC_INDEX[colour]) & 0xFFFFFFu);
}

}  // namespace

std::string text_screen_ansi(const vga::Display& d, ColourDepth depth) {
  // With the cursor on row 0 and nothing but blanks, last stays -1 and the result is empty.
  int last = d.cursor_row - 1;
  for (int row = vga::TEXT_ROWS - 1; row > last; --row) {
    bool empty = true;
    for (const vga::Cell& c : d.text[row]) empty = empty && blank(c);
    if (!empty) {
      last = row;
      break;
    }
  }
  std::string s;
  for (int row = 0; row <= last; ++row) {
    int end = vga::TEXT_COLS;
    while (end > 0 && blank(d.text[row][end - 1])) --end;
    Pen fg = 0, bg = 0;
    // Starts afresh on each row because the reset ending the previous one dropped both colours;
    // pen 0 is a real colour (direct black), so it can't mean unset.
    bool coloured = false;
    for (int col = 0; col < end; ++col) {
      const vga::Cell c = d.text[row][col];
      const Pen f = text_pen(d, depth, c.attr & 0x0F);
      const Pen b = text_pen(d, depth, (c.attr >> 4) & 0x07);
      if (!coloured || f != fg) append_colour(s, false, f);
      if (!coloured || b != bg) append_colour(s, true, b);
      fg = f;
      bg = b;
      coloured = true;
      char utf8[4];
      s.append(utf8, vga::utf8_encode(vga::CP437_TO_UNICODE[c.ch], utf8));
    }
    // The rest of the row in the screen's black, as on the monitor, without
    // printing past the terminal's width (erase to end of line uses the colour).
    const Pen black = text_pen(d, depth, 0);
    if (!coloured || bg != black) append_colour(s, true, black);
    s += "\x1b[K\x1b[0m\n";
  }
  return s;
}

}  // namespace outward::host
