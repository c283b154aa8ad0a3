#include "platform/host/picture/scanlines.h"

#include <algorithm>

#include "platform/host/picture/scaler_rows.h"

namespace outward::host {

namespace {

constexpr std::int64_t WHOLE = 256;  // a weight that keeps a value as it is

}  // namespace

Scanlines make_scanlines(int picture_h, int level) {
  Scanlines s;
  s.level = level;
  s.weights.assign(static_cast<std::size_t>(std::max(picture_h, 0)), -1);
  const std::int64_t h = picture_h;
  for (std::int64_t y = 0; y < h; ++y) {
    // Row y covers [y * SCAN_LINES, (y + 1) * SCAN_LINES) in units of 1 / h
    // scan line; scan line k covers [k h, (k + 1) h).
    const std::int64_t top = y * SCAN_LINES, bottom = (y + 1) * SCAN_LINES;
    std::int64_t dimmed = 0;  // of the row's SCAN_LINES units
    for (std::int64_t k = top / h; k * h < bottom; ++k) {
      if (k % 2 == 0) continue;
      dimmed += std::min(bottom, (k + 1) * h) - std::max(top, k * h);
    }
    if (dimmed == 0) continue;
    // WHOLE where bright, level percent of it where wholly dimmed, rounded.
    const std::int64_t scale = 100 * SCAN_LINES;
    const std::int64_t kept = WHOLE * scale - WHOLE * (100 - level) * dimmed;
    s.weights[static_cast<std::size_t>(y)] = static_cast<int>((kept + scale / 2) / scale);
  }
  return s;
}

void dim_scanlines(const Scanlines& s, int y0, int rows, int width, std::uint32_t* at, int stride) {
  const int count = static_cast<int>(s.weights.size());
  for (int i = 0; i < rows; ++i, at += stride) {
    const int y = y0 + i;
    if (y < 0 || y >= count) continue;
    const int w = s.weights[static_cast<std::size_t>(y)];
    if (w >= 0) dim_pixels(at, static_cast<std::uint32_t>(w), at, static_cast<std::size_t>(width));
  }
}

Scanlines scanlines_for(int sh, int picture_h, int level) {
  if (level < 0 || sh != vga::GRAPHICS_HEIGHT || !scanlines_fit(picture_h)) return Scanlines{};
  return make_scanlines(picture_h, level);
}

}  // namespace outward::host
