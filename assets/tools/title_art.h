// The title lettering: OUTWARD in chrome greys, rendered from a bold outline
// font and shaded on a supersampled grid, then reduced to the 320 x 100
// picture and its 256-entry palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace outward::tools {

constexpr int TITLE_WIDTH = 320;
constexpr int TITLE_HEIGHT = 100;
constexpr int TITLE_PIXELS = TITLE_WIDTH * TITLE_HEIGHT;
constexpr int RAMP_FIRST = 16;  // entries 16 to 255 are the chrome ramp
constexpr int RAMP_SIZE = 256 - RAMP_FIRST;

constexpr const char* DEFAULT_TITLE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* TITLE_WORD = "OUTWARD";

struct TitleArt {
  std::array<std::uint8_t, TITLE_PIXELS> picture;
  std::array<std::uint8_t, 768> palette;
  // How much of each pixel the lettering (with its shadow) covers, 0 to 255:
  // exactly the pixels that must not be background.
  std::array<std::uint8_t, TITLE_PIXELS> coverage;
};

// The palette alone: the sixteen standard colours, then the grey ramp.
void title_palette(std::array<std::uint8_t, 768>& palette);

// Renders the title with the font at font_path. False with error on failure.
bool make_title_art(const std::string& font_path, TitleArt& art, std::string& error);

}  // namespace outward::tools
