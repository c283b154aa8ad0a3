#include "platform/host/terminal/cells.h"

#include <algorithm>
#include <cmath>

#include "platform/vga/cp437.h"
#include "platform/vga/render.h"

namespace outward::host {

namespace {

TermCell black_cell(ColourDepth depth) {
  const Pen black = pen_for(depth, 0);
  return TermCell{' ', black, black};
}

std::uint32_t rgb(std::uint32_t argb) {
  return argb & 0xFFFFFFu;
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

// A half block whose halves agree is a space on that background: fewer bytes,
// and only the background colour has to be right.
TermCell effective(const TermCell& c) {
  if (c.ch == UPPER_HALF_BLOCK && c.fg == c.bg) return TermCell{' ', c.fg, c.bg};
  return c;
}

std::size_t glyph_length(std::uint32_t ch) {
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

// Whether c can be written with the pen as it is.
bool pen_fits(const TermState& s, const TermCell& c) {
  return s.pen_known && c.bg == s.bg && (c.ch == ' ' || c.fg == s.fg);
}

void write_cell(TermState& s, const TermCell& cell, std::string& out) {
  const TermCell c = effective(cell);
  const bool set_fg = !s.pen_known || (c.ch != ' ' && c.fg != s.fg);
  const bool set_bg = !s.pen_known || c.bg != s.bg;
  if (set_fg || set_bg) {
    out += "\x1b[";
    if (set_fg) append_pen(out, false, c.fg);
    if (set_fg && set_bg) out += ';';
    if (set_bg) append_pen(out, true, c.bg);
    out += 'm';
    if (set_fg) s.fg = c.fg;
    if (set_bg) s.bg = c.bg;
    s.pen_known = true;
  }
  char utf8[4];
  out.append(utf8, vga::utf8_encode(static_cast<std::uint16_t>(c.ch), utf8));
}

}  // namespace

CellRect graphics_layout(int cols, int rows, bool square, double half_aspect) {
  if (cols <= 0 || rows <= 0 || half_aspect <= 0) return CellRect{0, 0, 0, 0};
  const double aspect =
      square ? static_cast<double>(vga::GRAPHICS_WIDTH) / vga::GRAPHICS_HEIGHT : 4.0 / 3.0;
  // Columns for h whole rows at the aspect: w columns by 2h halves.
  auto width_for = [&](int h) { return aspect * 2.0 * h / half_aspect; };
  // More columns than pixels would add nothing a terminal could show better.
  const int max_width = std::min(cols, vga::GRAPHICS_WIDTH);
  constexpr double ROUNDING = 1e-9;  // so that an exact fit (320 x 120) stays one
  int height = rows;
  if (width_for(height) > max_width + ROUNDING) {
    height = std::max(1, static_cast<int>(max_width * half_aspect / aspect / 2.0 + ROUNDING));
  }
  const int width = std::clamp(static_cast<int>(std::lround(width_for(height))), 1, max_width);
  return CellRect{(cols - width) / 2, (rows - height) / 2, width, height};
}

void graphics_cells(const vga::Display& d, ColourDepth depth, CellRect rect, int cols, int rows,
                    CellGrid& out) {
  out.cols = cols;
  out.rows = rows;
  out.cells.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows),
                   black_cell(depth));
  if (rect.w <= 0 || rect.h <= 0) return;
  Pen colour[256];
  std::uint32_t luma[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = rgb(vga::dac_colour(d.dac, i));
    colour[i] = pen_for(depth, c);
    luma[i] = 299u * ((c >> 16) & 0xFF) + 587u * ((c >> 8) & 0xFF) + 114u * (c & 0xFF);
  }
  const int halves = 2 * rect.h;
  // The brightest pixel of the block of source pixels behind one half block
  // (the one pixel at its top where halves outnumber rows).
  auto sample = [&](int cx, int half_row) {
    const int x0 = cx * vga::GRAPHICS_WIDTH / rect.w;
    const int x1 = (cx + 1) * vga::GRAPHICS_WIDTH / rect.w;
    const int y0 = half_row * vga::GRAPHICS_HEIGHT / halves;
    const int y1 = (half_row + 1) * vga::GRAPHICS_HEIGHT / halves;
    std::uint8_t best = d.window[y0 * vga::GRAPHICS_WIDTH + x0];
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t p = d.window[y * vga::GRAPHICS_WIDTH + x];
        if (luma[p] > luma[best]) best = p;
      }
    }
    return colour[best];
  };
  for (int cy = 0; cy < rect.h; ++cy) {
    const int row = rect.y + cy;
    if (row < 0 || row >= rows) continue;
    for (int cx = 0; cx < rect.w; ++cx) {
      const int col = rect.x + cx;
      if (col < 0 || col >= cols) continue;
      out.at(col, row) = TermCell{UPPER_HALF_BLOCK, sample(cx, 2 * cy), sample(cx, 2 * cy + 1)};
    }
  }
}

void text_cells(const vga::Display& d, ColourDepth depth, int cols, int rows, CellGrid& out,
                int& cursor_col, int& cursor_row) {
  out.cols = cols;
  out.rows = rows;
  out.cells.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows),
                   black_cell(depth));
  const int x0 = std::max(0, (cols - vga::TEXT_COLS) / 2);
  const int y0 = std::max(0, (rows - vga::TEXT_ROWS) / 2);
  // Once a fade is over the DAC holds the standard colours, so with 16 colours
  // each attribute ends at its own ANSI colour; fade steps show the nearest.
  Pen colour[16];
  for (int i = 0; i < 16; ++i) {
    colour[i] = pen_for(depth, rgb(vga::dac_colour(d.dac, vga::TEXT_DAC_INDEX[i])));
  }
  for (int r = 0; r < vga::TEXT_ROWS && y0 + r < rows; ++r) {
    for (int c = 0; c < vga::TEXT_COLS && x0 + c < cols; ++c) {
      const vga::Cell cell = d.text[r][c];
      out.at(x0 + c, y0 + r) = TermCell{vga::CP437_TO_UNICODE[cell.ch], colour[cell.attr & 0x0F],
                                        colour[(cell.attr >> 4) & 0x07]};
    }
  }
  cursor_col = x0 + d.cursor_col;
  cursor_row = y0 + d.cursor_row;
  if (cursor_col >= cols || cursor_row >= rows) cursor_col = cursor_row = -1;
}

void move_cursor(std::string& out, int col, int row) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
}

void update_cells(TermState& s, const CellGrid& next, std::string& out) {
  const bool all = s.shown.cols != next.cols || s.shown.rows != next.rows ||
                   s.shown.cells.size() != next.cells.size();
  int cur_col = -1, cur_row = -1;  // where the terminal's cursor is; -1 unknown
  for (int row = 0; row < next.rows; ++row) {
    for (int col = 0; col < next.cols; ++col) {
      const TermCell& c = next.at(col, row);
      if (!all && s.shown.at(col, row) == c) continue;
      if (cur_row == row && cur_col >= 0 && col > cur_col) {
        // Step over the unchanged cells: rewrite them when that is shorter
        // than a cursor move and needs no colour change.
        const int gap = col - cur_col;
        std::size_t rewrite = 0;
        for (int k = cur_col; k < col && rewrite != std::string::npos; ++k) {
          const TermCell e = effective(next.at(k, row));
          rewrite = pen_fits(s, e) ? rewrite + glyph_length(e.ch) : std::string::npos;
        }
        const std::size_t forward = 3 + std::to_string(gap).size() - (gap == 1 ? 1 : 0);
        if (rewrite < forward) {
          for (int k = cur_col; k < col; ++k) write_cell(s, next.at(k, row), out);
        } else {
          out += "\x1b[";
          if (gap > 1) append_number(out, gap);
          out += 'C';
        }
      } else if (cur_row != row || cur_col != col) {
        move_cursor(out, col, row);
      }
      write_cell(s, c, out);
      cur_row = row;
      // At the last column the cursor waits to wrap; its place is then unsure.
      cur_col = col + 1 < next.cols ? col + 1 : -1;
    }
  }
  s.shown = next;
}

}  // namespace outward::host
