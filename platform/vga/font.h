// The text mode's 8 x 16 glyphs, parsed from a PSF (version 1 or 2) console
// font. Glyphs are put in code page 437 order through the font's Unicode table
// when it has one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outward::vga {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

struct Font {
  std::uint8_t glyphs[256][GLYPH_HEIGHT];  // one byte a row, bit 7 the leftmost dot
};

// Returns null on success, else a short reason ("not a PSF font", ...).
const char* font_parse(const std::uint8_t* data, std::size_t size, Font& font);

}  // namespace outward::vga
