// Video modes and the graphics framebuffer window.
#pragma once

#include <cstdint>

#include "machine/platform.h"

namespace outward {

using platform::MODE_GRAPHICS;
using platform::MODE_TEXT;
constexpr std::uint16_t SCREEN_WIDTH = 320;
constexpr std::uint16_t TITLE_OFFSET = 16000;  // row 50
constexpr std::uint16_t TITLE_SIZE = 32000;    // 320 x 100

void set_video_mode(std::uint8_t mode);

// Copies the 320 x 100 picture unchanged to rows 50 to 149.
void blit_title(const std::uint8_t* picture);

// Offset of pixel (x, y) in the window: (y * 320 + x) modulo 65,536, unclipped.
inline std::uint16_t pixel_offset(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>(y * SCREEN_WIDTH + x);
}

// Writes colour only onto background (index 0); returns 1 if it did, else 0.
std::uint8_t plot_if_empty(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
void erase_pixel(std::uint16_t x, std::uint16_t y);

}  // namespace outward
