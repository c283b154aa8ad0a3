// The emulated VGA display: mode, video window, text screen, cursor, DAC and
// the count of frames shown. Plain data, so every front end can present it.
#pragma once

#include <cstdint>

#include "machine/platform.h"

namespace outward::vga {

using platform::MODE_GRAPHICS;
using platform::MODE_TEXT;
using platform::PALETTE_SIZE;

constexpr int TEXT_ROWS = 25;
constexpr int TEXT_COLS = 80;
constexpr int GRAPHICS_WIDTH = 320;
constexpr int GRAPHICS_HEIGHT = 200;
constexpr std::uint32_t WINDOW_SIZE = 65536;
constexpr std::uint8_t TEXT_ATTRIBUTE = 0x07;  // light grey on black

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;  // background << 4 | foreground (0 to 15)
};

struct Display {
  std::uint8_t mode;  // MODE_GRAPHICS or MODE_TEXT
  std::uint8_t window[WINDOW_SIZE];
  Cell text[TEXT_ROWS][TEXT_COLS];
  std::uint8_t cursor_row;  // 0-based
  std::uint8_t cursor_col;  // 0-based
  std::uint8_t saved_row;
  std::uint8_t saved_col;
  std::uint8_t dac[PALETTE_SIZE];
  std::uint64_t frame;  // frames shown so far
};

// The DAC entry through which text colour n (0 to 15) is shown in mode 03h.
extern const std::uint8_t TEXT_DAC_INDEX[16];

// The standard palettes a mode switch loads into the DAC.
void standard_graphics_palette(std::uint8_t* rgb);
void standard_text_palette(std::uint8_t* rgb);

// A BIOS mode switch: clears the screen and loads the mode's standard palette.
void set_mode(Display& d, std::uint8_t mode);

// The state of a machine at the DOS prompt: text mode, blank, frame 0.
void power_on(Display& d);

// A 6-bit DAC intensity as an 8-bit colour channel: 42 gives 170, 63 gives 255.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255u + 31u) / 63u);
}

}  // namespace outward::vga
