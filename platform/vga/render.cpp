#include "platform/vga/render.h"

namespace outward::vga {

namespace {

constexpr int CURSOR_FIRST_LINE = 13;
constexpr int CURSOR_LAST_LINE = 14;

// Line-drawing characters C0h to DFh repeat their eighth dot in the ninth so
// that horizontal lines join across cells.
inline bool extends_ninth(std::uint8_t ch) {
  return ch >= 0xC0 && ch <= 0xDF;
}

}  // namespace

void render_size(const Display& d, int& width, int& height) {
  if (d.mode == MODE_GRAPHICS) {
    width = GRAPHICS_WIDTH;
    height = GRAPHICS_HEIGHT;
  } else {
    width = TEXT_WIDTH;
    height = TEXT_HEIGHT;
  }
}

void dac_pixels(const std::uint8_t* dac, std::uint32_t* lut) {
  for (int i = 0; i < 256; ++i) lut[i] = dac_colour(dac, i);
}

void render_graphics(const Display& d, std::uint32_t* out) {
  std::uint32_t lut[256];
  dac_pixels(d.dac, lut);
  for (int i = 0; i < GRAPHICS_WIDTH * GRAPHICS_HEIGHT; ++i) out[i] = lut[d.window[i]];
}

namespace {

// One cell as dots of the sixteen text colours, each given as a Dot (a pixel,
// or the DAC entry that shows it), into the screen's picture out.
template <typename Dot>
void paint_cell(const Display& d, const Font* font, bool show_cursor, int row, int col,
                const Dot* colours, Dot* out) {
  static const Font blank = {};
  const Font& glyphs = font != nullptr ? *font : blank;
  const Cell cell = d.text[row][col];
  const Dot fg = colours[cell.attr & 0x0F];
  const Dot bg = colours[(cell.attr >> 4) & 0x07];
  const Dot diff = static_cast<Dot>(fg ^ bg);
  const bool cursor_here = show_cursor && row == d.cursor_row && col == d.cursor_col;
  const bool ninth = extends_ninth(cell.ch);
  const std::uint8_t* rows = glyphs.glyphs[cell.ch];
  Dot* cell_out = out + row * GLYPH_HEIGHT * TEXT_WIDTH + col * CELL_WIDTH;
  for (int line = 0; line < GLYPH_HEIGHT; ++line) {
    std::uint32_t bits = rows[line];
    if (cursor_here && line >= CURSOR_FIRST_LINE && line <= CURSOR_LAST_LINE)
      bits = 0x1FF;
    else
      bits = bits << 1 | (ninth ? bits & 1 : 0);
    // Nine dots, leftmost first: each is fg where its bit is set, else bg.
    Dot* p = cell_out + line * TEXT_WIDTH;
    for (int x = 0; x < CELL_WIDTH; ++x) {
      p[x] = static_cast<Dot>(bg ^ (diff & static_cast<Dot>(0u - ((bits >> (8 - x)) & 1u))));
    }
  }
}

template <typename Dot>
void paint_text(const Display& d, const Font* font, bool show_cursor, const Dot* colours,
                Dot* out) {
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int col = 0; col < TEXT_COLS; ++col)
      paint_cell(d, font, show_cursor, row, col, colours, out);
  }
}

}  // namespace

void render_text(const Display& d, const Font* font, bool show_cursor, std::uint32_t* out) {
  std::uint32_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = dac_colour(d.dac, TEXT_DAC_INDEX[i]);
  paint_text(d, font, show_cursor, colours, out);
}

void render_text_entries(const Display& d, const Font* font, bool show_cursor, std::uint8_t* out) {
  paint_text(d, font, show_cursor, TEXT_DAC_INDEX, out);
}

void render_cell_entries(const Display& d, const Font* font, bool show_cursor, int row, int col,
                         std::uint8_t* out) {
  paint_cell(d, font, show_cursor, row, col, TEXT_DAC_INDEX, out);
}

void render(const Display& d, const Font* font, std::uint32_t* out) {
  if (d.mode == MODE_GRAPHICS) {
    render_graphics(d, out);
  } else {
    render_text(d, font, cursor_visible(d.frame), out);
  }
}

}  // namespace outward::vga
