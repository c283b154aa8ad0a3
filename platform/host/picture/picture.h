// A frame as a recording shows it: the display rendered through the DAC and
// scaled to the recording's size with the window's scaler and letterbox.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/picture/scaler.h"
#include "platform/vga/display.h"
#include "platform/vga/font.h"

namespace outward::host {

struct PictureSize {
  bool native = false;  // the mode's own size: 320 x 200 or 720 x 400
  int width = 0, height = 0;
  bool square = false;   // square pixels instead of 4:3
  bool integer = false;  // whole multiples only
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, row by row
};

// Where a sw x sh picture goes in a recording of size (not native).
Rect picture_rect(int sw, int sh, const PictureSize& size);

// Renders d into picture; source is scratch room for the unscaled frame.
void render_picture(const vga::Display& d, const vga::Font* font, const PictureSize& size,
                    std::vector<std::uint32_t>& source, Picture& picture);

}  // namespace outward::host
