// The text mode's 8 x 16 glyphs, parsed from a PSF (version 1 or 2) console
// font. A font with a Unicode table is put in code page 437 order through it;
// one without is taken to be in that order already.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outward::vga {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

struct Font {
  std::uint8_t glyphs[256][GLYPH_HEIGHT];  // one byte a row, bit 7 the leftmost dot
};

// What font_parse found, for the messages about it.
struct FontInfo {
  int width, height;     // the glyphs' size in dots; 0 when the file is not a PSF font
  int missing;           // code page 437 characters the font's Unicode table lacks
  const char* stand_in;  // what shows them: "its U+FFFD glyph", "its ? glyph" or "a hollow box"
};

// Returns null on success, else a short reason ("it is not a PSF console font", ...).
const char* font_parse(const std::uint8_t* data, std::size_t size, Font& font, FontInfo& info);

}  // namespace outward::vga
