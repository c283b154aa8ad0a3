/*
 * Runs bytes one at a time through a small state machine held in Console and turns them into cell
 * writes and cursor moves in Display. Plain bytes go straight to control or put_char; after an
 * escape and '[', console_write gathers numeric parameters until a final byte, which sequence
 * carries out. State, parameters and colours live in Console, so a sequence may be split between
 * two writes. Console has no default values, so console_reset has to come before the first write.
 * A colour change affects only cells written afterwards.
 */
#include "platform/vga/ansi.h"

namespace outward::vga {

namespace {

enum State : std::uint8_t { PLAIN, ESCAPE, CSI };

// Applied before each narrowing to 16 bits: the largest intermediate value is 9999 * 10 + 9 =
// 99999, which fits an int but not a uint16_t.
constexpr std::uint16_t PARAM_LIMIT = 9999;

// ANSI colour order (black, red, green, brown, blue, magenta, cyan, grey) to PC colours.
const std::uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The stored count reaches ANSI_MAX_PARAMS + 1 once the scratch slot is in use; capping it here
// keeps that slot from being read as a parameter.
int param_count(const Console& c) {
  return c.param_count > ANSI_MAX_PARAMS ? ANSI_MAX_PARAMS : c.param_count;
}

// An explicit 0 counts as missing, so ESC[0A moves up one row just as ESC[A does.
std::uint16_t param(const Console& c, int i, std::uint16_t fallback) {
  if (i >= param_count(c) || c.params[i] == 0) return fallback;
  return c.params[i];
}

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

void scroll_up(Display& d, std::uint8_t attr) {
  // Rows are copied from the top down, so each is read before it is overwritten.
  for (int r = 1; r < TEXT_ROWS; ++r) {
    for (int col = 0; col < TEXT_COLS; ++col) d.text[r - 1][col] = d.text[r][col];
  }
  for (auto& cell : d.text[TEXT_ROWS - 1]) cell = {' ', attr};
}

void line_feed(Display& d, const Console& c) {
  if (d.cursor_row + 1 < TEXT_ROWS) {
    ++d.cursor_row;
  } else {
    scroll_up(d, console_attribute(c));
  }
}

void put_char(Display& d, const Console& c, std::uint8_t ch) {
  d.text[d.cursor_row][d.cursor_col] = {ch, console_attribute(c)};
  // Wrapping happens as soon as column 79 is filled, so a character in the bottom right cell
  // scrolls the screen at once. The column is thus a valid index again on return.
  if (++d.cursor_col == TEXT_COLS) {
    d.cursor_col = 0;
    line_feed(d, c);
  }
}

void control(Display& d, const Console& c, std::uint8_t ch) {
  switch (ch) {
    case '\r':
      d.cursor_col = 0;
      break;
    case '\n':
      line_feed(d, c);
      break;
    case '\b':
      if (d.cursor_col > 0) --d.cursor_col;
      break;
    case '\t':
      // Writes at least one space, over whatever is there: column 8 goes to 16. Since 80 is a
      // multiple of 8, a tab near the right edge stops at column 0 after the wrap.
      do put_char(d, c, ' ');
      while (d.cursor_col % 8 != 0);
      break;
    case '\a':
      break;
    default:
      put_char(d, c, ch);  // the display shows the other control codes as glyphs
  }
}

void set_attributes(Console& c) {
  const int count = param_count(c);
  // ESC[m has no parameters and acts as a single 0, a full reset; params[0] may then be stale,
  // hence the check on i below.
  const int n = count == 0 ? 1 : count;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t p = i < count ? c.params[i] : 0;
    if (p == 0) {
      c.foreground = 7;
      c.background = 0;
      c.bright = false;
    } else if (p == 1) {
      // Kept apart from the foreground so that it outlasts a colour change: ESC[1;31m and
      // ESC[31;1m both give attribute 4 | 8 = 12.
      c.bright = true;
    } else if (p >= 30 && p <= 37) {
      c.foreground = ANSI_TO_PC[p - 30];
    } else if (p >= 40 && p <= 47) {
      c.background = ANSI_TO_PC[p - 40];
    }
  }
}

void clear_screen(Display& d, const Console& c) {
  const std::uint8_t attr = console_attribute(c);
  for (auto& row : d.text) {
    for (auto& cell : row) cell = {' ', attr};
  }
  d.cursor_row = d.cursor_col = 0;
}

void sequence(Display& d, Console& c, std::uint8_t final) {
  switch (final) {
    case 'H':
    case 'f':
      // Positions arrive 1-based and are stored 0-based. ESC[;5H leaves the row at its default,
      // giving row 0, column 4; row 999 is clamped to 25 and stored as 24.
      d.cursor_row = static_cast<std::uint8_t>(clamp(param(c, 0, 1), 1, TEXT_ROWS) - 1);
      d.cursor_col = static_cast<std::uint8_t>(clamp(param(c, 1, 1), 1, TEXT_COLS) - 1);
      break;
    case 'A':
      // The subtraction is done in int, so row 3 moved up 10 gives -7 and clamps to 0 before the
      // cast.
      d.cursor_row =
          static_cast<std::uint8_t>(clamp(d.cursor_row - param(c, 0, 1), 0, TEXT_ROWS - 1));
      break;
    case 'B':
      d.cursor_row =
          static_cast<std::uint8_t>(clamp(d.cursor_row + param(c, 0, 1), 0, TEXT_ROWS - 1));
      break;
    case 'C':
      d.cursor_col =
          static_cast<std::uint8_t>(clamp(d.cursor_col + param(c, 0, 1), 0, TEXT_COLS - 1));
      break;
    case 'D':
      d.cursor_col =
          static_cast<std::uint8_t>(clamp(d.cursor_col - param(c, 0, 1), 0, TEXT_COLS - 1));
      break;
    case 'J':
      if (param_count(c) == 1 && c.params[0] == 2) clear_screen(d, c);
      break;
    case 'K': {
      const std::uint8_t attr = console_attribute(c);
      for (int col = d.cursor_col; col < TEXT_COLS; ++col) d.text[d.cursor_row][col] = {' ', attr};
      break;
    }
    case 's':
      d.saved_row = d.cursor_row;
      d.saved_col = d.cursor_col;
      break;
    case 'u':
      d.cursor_row = d.saved_row;
      d.cursor_col = d.saved_col;
      break;
    case 'm':
      set_attributes(c);
      break;
    default:
      break;  // unknown: consumed, prints nothing
  }
}

// A byte outside a sequence: the start of one, a control code or a character.
void plain_byte(Display& d, Console& c, std::uint8_t b) {
  if (b == 0x1B) {
    c.state = ESCAPE;
  } else if (b < 0x20) {
    control(d, c, b);
  } else {
    put_char(d, c, b);
  }
}

}  // namespace

// Leaves params alone: a count of 0 hides old values, and console_write zeroes each slot as it
// opens it.
void console_reset(Console& c) {
  c.foreground = 7;
  c.background = 0;
  c.bright = false;
  c.state = PLAIN;
  c.param_count = 0;
}

std::uint8_t console_attribute(const Console& c) {
  return static_cast<std::uint8_t>(c.background << 4 | c.foreground | (c.bright ? 8 : 0));
}

void console_write(Display& d, Console& c, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    switch (c.state) {
      case PLAIN:
        plain_byte(d, c, b);
        break;
      case ESCAPE:
        if (b == '[') {
          c.state = CSI;
          c.param_count = 0;
        } else {
          // Not a sequence this driver knows: the escape is dropped, the byte shown.
          c.state = PLAIN;
          // The state is set to PLAIN before this call because the byte may itself be an escape,
          // which must leave the state at ESCAPE.
          plain_byte(d, c, b);
        }
        break;
      case CSI:
        if (b >= '0' && b <= '9') {
          if (c.param_count == 0) c.params[c.param_count++] = 0;
          std::uint16_t& p = c.params[c.param_count - 1];
          const int v = p * 10 + (b - '0');
          p = static_cast<std::uint16_t>(v > PARAM_LIMIT ? PARAM_LIMIT : v);
        } else if (b == ';') {
          if (c.param_count == 0) c.params[c.param_count++] = 0;
          // Past the last slot, further parameters land in a scratch slot and are dropped.
          if (c.param_count <= ANSI_MAX_PARAMS) ++c.param_count;
          c.params[c.param_count - 1] = 0;
        } else if (b >= 0x40 && b <= 0x7E) {
          c.state = PLAIN;
          sequence(d, c, b);
        } else if (b == 0x1B) {
          // Has to be tested before the control codes below, or the escape would be drawn as a
          // glyph.
          c.state = ESCAPE;  // a broken sequence, and a new one begins
        } else if (b < 0x20 || b >= 0x7F) {
          c.state = PLAIN;  // a broken sequence: the byte is shown
          if (b < 0x20) {
            control(d, c, b);
          } else {
            put_char(d, c, b);
          }
        }
        // Intermediate bytes such as '?' or '=' are consumed.
        break;
    }
  }
}

}  // namespace outward::vga
