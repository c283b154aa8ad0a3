// The graphics mode as a VGA monitor drew it: each of the 200 lines twice
// (double scanning), the second scan line dimmed, so that a dark gap shows
// between the lines. Text mode's 400 lines are its scan lines already.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/picture/scaler.h"
#include "platform/vga/display.h"

namespace outward::host {

constexpr int SCAN_LINES = 2 * vga::GRAPHICS_HEIGHT;
// The second scan line's brightness, in percent of the first.
constexpr int DEFAULT_SCANLINE_LEVEL = 50;
// Below two device pixels a scan line the gaps would beat against the pixel
// grid instead of showing as lines.
constexpr int MIN_SCANLINE_ROWS = 2 * SCAN_LINES;

// The dimming of a picture picture_h rows tall: per output row, the share
// of its channel values kept, in 1/256 (each value v becomes
// (v * weight + 128) / 256), or -1 for a row shown as it is. A row across two
// scan lines is dimmed by the part of it the second one covers.
struct Scanlines {
  int level = DEFAULT_SCANLINE_LEVEL;
  std::vector<int> weights;  // per output row
  // The opacity of black (0 to 255) that dims as much as weight w.
  static int alpha(int w) { return ((256 - w) * 255 + 128) / 256; }
  // The same for the scaling to work in its own pass; null where none applies.
  RowDimming dimming() const { return weights.empty() ? nullptr : weights.data(); }
};

// Whether scanlines apply to a graphics picture picture_h device pixels tall.
constexpr bool scanlines_fit(int picture_h) {
  return picture_h >= MIN_SCANLINE_ROWS;
}

Scanlines make_scanlines(int picture_h, int level);

// Dims picture rows y0 to y0 + rows - 1, width pixels each from at, the
// pixel of row y0 where they start; rows are stride pixels apart. (The plain
// reading: a scaling given dimming() gives the same pixels in one pass.)
void dim_scanlines(const Scanlines& s, int y0, int rows, int width, std::uint32_t* at, int stride);

// The dimming for a sw x sh picture shown r.h rows tall at level percent
// (-1: off); empty where it does not apply (text mode, or too few rows).
Scanlines scanlines_for(int sh, int picture_h, int level);

}  // namespace outward::host
