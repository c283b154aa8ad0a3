// The emulated display as terminal cells, and the bytes that bring a terminal
// from the cells it shows to the next ones: only the changed cells are sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/text/terminal_colour.h"
#include "platform/vga/display.h"

namespace outward::host {

constexpr std::uint32_t UPPER_HALF_BLOCK = 0x2580;

// One terminal cell: a character and its colours as the terminal is sent
// them. In the graphics mode the character is the upper half block, so fg is
// the top pixel and bg the bottom one.
struct TermCell {
  std::uint32_t ch;
  Pen fg;
  Pen bg;
  bool operator==(const TermCell&) const = default;
};

struct CellGrid {
  int cols = 0;
  int rows = 0;
  std::vector<TermCell> cells;  // row-major
  TermCell& at(int col, int row) { return cells[static_cast<std::size_t>(row * cols + col)]; }
  const TermCell& at(int col, int row) const {
    return cells[static_cast<std::size_t>(row * cols + col)];
  }
};

// Where the graphics picture sits, in cells: it spans w columns and h rows,
// that is w x 2h pixels of half blocks.
struct CellRect {
  int x, y, w, h;
};

// The picture centred on a cols x rows terminal at 4:3 (or with square
// pixels) as nearly as whole cells allow, at most one column per pixel: 320 x
// 120 cells at 4:3. half_aspect is the width of a half block over its height
// (1 for the usual cells twice as tall as wide).
CellRect graphics_layout(int cols, int rows, bool square, double half_aspect);

// The graphics screen as half blocks inside rect on a cols x rows grid, black
// around it, each colour the nearest the terminal's depth has. A picture made
// smaller keeps the brightest pixel of each block, so that a single star
// still shows.
void graphics_cells(const vga::Display& d, ColourDepth depth, CellRect rect, int cols, int rows,
                    CellGrid& out);

// The 80 x 25 text screen as cells centred on a cols x rows grid (cut at the
// right and bottom when the terminal is smaller), colours through the DAC.
// col and row are where the emulated cursor falls on the grid, -1 when off it.
void text_cells(const vga::Display& d, ColourDepth depth, int cols, int rows, CellGrid& out,
                int& cursor_col, int& cursor_row);

// What the terminal is known to show: its cells and its current colours.
struct TermState {
  CellGrid shown;  // empty: unknown, so the next update redraws everything
  bool pen_known = false;
  Pen fg = 0, bg = 0;
};

// Appends to out the bytes that turn the cells s.shown into next (all of them
// when the size differs or nothing is known), and records next as shown.
// Assumes autowrap is off, so writing the last column never scrolls.
void update_cells(TermState& s, const CellGrid& next, std::string& out);

// Appends ESC [ row;col H for 0-based col and row.
void move_cursor(std::string& out, int col, int row);

}  // namespace outward::host
