// The graphics screen as a sixel image: the window's own colour indices and
// the DAC's colours, each pixel scaled by whole device pixels.
#pragma once

#include <string>

#include "platform/vga/display.h"

namespace outward::host {

struct SixelPlace {
  int width = 0, height = 0;  // the image, in device pixels
  int col = 0, row = 0;       // the cell of its top-left corner (0-based)
};

// The image's size and place on a terminal of cols x rows cells covering
// pixel_w x pixel_h device pixels: the largest whole scale at 4:3 (each pixel
// 1.2 times as tall as wide) or square, centred, clear of the last row so that
// drawing it never scrolls. False when not even scale 1 fits.
bool sixel_place(int cols, int rows, int pixel_w, int pixel_h, bool square, SixelPlace& place);

// Appends the sixel image of the graphics screen, width x height pixels
// (nearest neighbour from 320 x 200). False with error on failure.
bool encode_sixel(const vga::Display& d, int width, int height, std::string& out,
                  std::string& error);

}  // namespace outward::host
