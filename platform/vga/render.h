// The display as the monitor shows it: pixels 0xFFRRGGBB through the DAC.
#pragma once

#include <cstdint>

#include "platform/vga/display.h"
#include "platform/vga/font.h"

namespace outward::vga {

constexpr int TEXT_WIDTH = 720;   // 80 cells of 9 dots
constexpr int TEXT_HEIGHT = 400;  // 25 cells of 16 lines
constexpr int CELL_WIDTH = 9;
constexpr int MAX_RENDER_PIXELS = TEXT_WIDTH * TEXT_HEIGHT;

inline std::uint32_t dac_colour(const std::uint8_t* dac, int entry) {
  return 0xFF000000u | static_cast<std::uint32_t>(dac_to_8bit(dac[entry * 3])) << 16 |
         static_cast<std::uint32_t>(dac_to_8bit(dac[entry * 3 + 1])) << 8 |
         dac_to_8bit(dac[entry * 3 + 2]);
}

// The DAC as 256 pixels: lut[i] = dac_colour(dac, i).
void dac_pixels(const std::uint8_t* dac, std::uint32_t* lut);

// The text cursor blinks 16 frames on, 16 off.
inline bool cursor_visible(std::uint64_t frame) {
  return (frame / 16) % 2 == 0;
}

// The size of the picture the current mode shows: 320 x 200 or 720 x 400.
void render_size(const Display& d, int& width, int& height);

// Renders the current mode into out (room for MAX_RENDER_PIXELS). The font is
// needed only in text mode; without one the cells show as solid background.
void render(const Display& d, const Font* font, std::uint32_t* out);

void render_graphics(const Display& d, std::uint32_t* out);
void render_text(const Display& d, const Font* font, bool show_cursor, std::uint32_t* out);

// The text screen as the DAC entries its dots show (720 x 400 bytes): the
// picture render_text makes, before the DAC turns entries into colours.
void render_text_entries(const Display& d, const Font* font, bool show_cursor, std::uint8_t* out);
// The same for the one cell at row, col (0-based), into the screen's picture.
void render_cell_entries(const Display& d, const Font* font, bool show_cursor, int row, int col,
                         std::uint8_t* out);

}  // namespace outward::vga
