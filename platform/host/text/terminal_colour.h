// Colours as a terminal can take them: 24-bit, the xterm 256-colour palette
// or the 16 ANSI colours, chosen from what the terminal says of itself.
#pragma once

#include <cstdint>
#include <string>

namespace outward::host {

enum class ColourDepth { DIRECT, XTERM_256, ANSI_16 };

// A colour in the form the terminal is sent it: 0xRRGGBB, or a palette index
// tagged with the palette it belongs to.
using Pen = std::uint32_t;
constexpr Pen XTERM_256_PEN = 0x01000000u;  // | index 16 to 255
constexpr Pen ANSI_16_PEN = 0x02000000u;    // | ANSI colour 0 to 15 (8 to 15 the bright ones)

// The nearest entry of the xterm palette's 6 x 6 x 6 cube or 24-step grey
// ramp (16 to 255); its first 16 entries are the terminal's own and left out.
int xterm_256_index(std::uint32_t rgb);

// The nearest of the sixteen standard colours, as its PC colour number.
int nearest_standard_colour(std::uint32_t rgb);

// The ANSI colour (0 to 7 normal, 8 to 15 bright) a PC colour number is shown
// as: the same colours in another order (PC blue is bit 0, ANSI red).
int ansi_colour(int pc_colour);

// rgb (0xRRGGBB) as the pen for a terminal of that depth.
Pen pen_for(ColourDepth depth, std::uint32_t rgb);

// Appends the SGR parameters that set the foreground (or background) to p,
// without the ESC [ before or the m after.
void append_pen(std::string& out, bool background, Pen p);

// What terminfo says of the terminal's colours.
struct TermColours {
  int colors = -1;   // the colors capability; -1 when unknown
  bool rgb = false;  // the RGB or Tc capability: 24-bit colour
};

// option is --terminal-colours (auto, 24bit, 256 or 16); colorterm the
// COLORTERM variable (null when unset).
ColourDepth choose_colour_depth(const std::string& option, const char* colorterm,
                                const TermColours& terminfo);

}  // namespace outward::host
