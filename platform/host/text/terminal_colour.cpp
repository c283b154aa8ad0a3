/*
 * Turns 24-bit colours into the nearest thing a terminal can show and into the SGR parameters that
 * select it. choose_colour_depth settles the depth, pen_for packs a colour for that depth into one
 * tagged number, and append_pen reads the tag alone to pick the syntax, so the depth need not
 * travel with the pen. One weighted distance decides both between cube and grey and among the
 * standard colours.
 */
#include "platform/host/text/terminal_colour.h"

#include <algorithm>
#include <cstring>

#include "platform/vga/display.h"

namespace outward::host {

namespace {

// The xterm cube's six levels per channel, and its grey ramp: 8, 18 ... 238.
constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr int CUBE_FIRST = 16, GREY_FIRST = 232, GREY_STEPS = 24;
constexpr int GREY_START = 8, GREY_STEP = 10;

constexpr int ANSI_FOREGROUND = 30, ANSI_BACKGROUND = 40, ANSI_BRIGHT = 60;

int red(std::uint32_t c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
int green(std::uint32_t c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
int blue(std::uint32_t c) {
  return static_cast<int>(c & 0xFF);
}

std::uint32_t rgb_of(int r, int g, int b) {
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

// Squared distance weighted by the mean red ("redmean"): close to how far
// apart the eye sees two colours, at the cost of a few multiplications.
int distance(std::uint32_t a, std::uint32_t b) {
  // Only the order of results matters, so no square root is taken. Black against white gives
  // 584970, well inside an int.
  const int mean_red = (red(a) + red(b)) / 2;
  const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
  return (((512 + mean_red) * dr * dr) >> 8) + 4 * dg * dg + (((767 - mean_red) * db * db) >> 8);
}

int nearest_level(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // On a tie the lower level stays: 115 is 20 from both 95 and 135 and gives index 1.
    if (std::abs(CUBE_LEVELS[i] - v) < std::abs(CUBE_LEVELS[best] - v)) best = i;
  }
  return best;
}

struct StandardColours {
  std::uint32_t rgb[16];
  StandardColours() {
    std::uint8_t dac[vga::PALETTE_SIZE];
    vga::standard_graphics_palette(dac);  // entries 0 to 15 are the standard colours
    for (int i = 0; i < 16; ++i) {
      rgb[i] = rgb_of(vga::dac_to_8bit(dac[3 * i]), vga::dac_to_8bit(dac[3 * i + 1]),
                      vga::dac_to_8bit(dac[3 * i + 2]));
    }
  }
};

}  // namespace

int xterm_256_index(std::uint32_t rgb) {
  const int r = nearest_level(red(rgb)), g = nearest_level(green(rgb)),
            b = nearest_level(blue(rgb));
  const std::uint32_t cube = rgb_of(CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]);
  const int mean = (red(rgb) + green(rgb) + blue(rgb)) / 3;
  // Adding half a step rounds to the nearest grey: mean 100 gives 97 / 10 = 9, level 98. The clamp
  // holds means near white at step 23, level 238.
  const int step = std::clamp((mean - GREY_START + GREY_STEP / 2) / GREY_STEP, 0, GREY_STEPS - 1);
  const int level = GREY_START + GREY_STEP * step;
  // The cube wins ties, so black stays an exact 16 rather than the ramp's darkest grey, 8.
  if (distance(rgb, rgb_of(level, level, level)) < distance(rgb, cube)) return GREY_FIRST + step;
  // 0xFF8000 has levels 5, 2 and 0, hence 16 + 180 + 12 = 208.
  return CUBE_FIRST + 36 * r + 6 * g + b;
}

int nearest_standard_colour(std::uint32_t rgb) {
  // Built on the first call and shared by later ones.
  static const StandardColours standard;
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(rgb, standard.rgb[i]) < distance(rgb, standard.rgb[best])) best = i;
  }
  return best;
}

int ansi_colour(int pc_colour) {
  // Bits 1 and 3 stay while bits 0 and 2 change places: 1 becomes 4, and 14 becomes 11.
  return (pc_colour & 0x0A) | (pc_colour & 1) << 2 | (pc_colour & 4) >> 2;
}

Pen pen_for(ColourDepth depth, std::uint32_t rgb) {
  switch (depth) {
    case ColourDepth::XTERM_256:
      return XTERM_256_PEN | static_cast<Pen>(xterm_256_index(rgb));
    case ColourDepth::ANSI_16:
      return ANSI_16_PEN | static_cast<Pen>(ansi_colour(nearest_standard_colour(rgb)));
    case ColourDepth::DIRECT:
      break;
  }
  // The mask keeps the top byte clear, since a stray bit there would read as a palette tag in
  // append_pen.
  return rgb & 0xFFFFFFu;
}

void append_pen(std::string& out, bool background, Pen p) {
  if ((p & ANSI_16_PEN) != 0) {
    const int n = static_cast<int>(p & 0x0F);
    // Bright colours have their own range, 60 higher: background 12 gives 40 + 4 + 60 = 104.
    out += std::to_string((background ? ANSI_BACKGROUND : ANSI_FOREGROUND) + (n & 7) +
                          (n >= 8 ? ANSI_BRIGHT : 0));
    return;
  }
  out += background ? "48;" : "38;";
  if ((p & XTERM_256_PEN) != 0) {
    out += "5;" + std::to_string(p & 0xFF);
    return;
  }
  out += "2;" + std::to_string(red(p)) + ';' + std::to_string(green(p)) + ';' +
         std::to_string(blue(p));
}

ColourDepth choose_colour_depth(const std::string& option, const char* colorterm,
                                const TermColours& terminfo) {
  // An explicit depth overrides detection; any other text, auto included, falls through to it.
  if (option == "24bit") return ColourDepth::DIRECT;
  if (option == "256") return ColourDepth::XTERM_256;
  if (option == "16") return ColourDepth::ANSI_16;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::DIRECT;
  }
  if (terminfo.rgb || terminfo.colors >= 0x1000000) return ColourDepth::DIRECT;
  if (terminfo.colors >= 256) return ColourDepth::XTERM_256;
  // 8 or 16 colours, or a terminal terminfo does not know: the colours every
  // colour terminal has.
  return ColourDepth::ANSI_16;
}

}  // namespace outward::host
