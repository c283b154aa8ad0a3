#include "platform/host/scanlines.h"

#include <algorithm>
#include <map>

namespace outward::host {

namespace {

// Weights in 1/256 of a percent: FULL leaves a value as it is.
constexpr std::int64_t FULL = 100 * 256;

}  // namespace

Scanlines make_scanlines(int picture_h, int level) {
  Scanlines s;
  s.level = level;
  s.row_table.assign(static_cast<std::size_t>(std::max(picture_h, 0)), -1);
  if (picture_h <= 0) return s;
  std::map<std::int64_t, int> table_of;  // weight -> its table
  const std::int64_t h = picture_h;
  for (std::int64_t y = 0; y < h; ++y) {
    // Row y covers [y, y + 1) rows, that is [y * SCAN_LINES, (y + 1) * SCAN_LINES)
    // in units of 1 / h scan line; scan line k covers [k h, (k + 1) h).
    const std::int64_t top = y * SCAN_LINES, bottom = (y + 1) * SCAN_LINES;
    std::int64_t dimmed = 0;  // of the row's SCAN_LINES units
    for (std::int64_t k = top / h; k * h < bottom; ++k) {
      if (k % 2 == 0) continue;
      dimmed += std::min(bottom, (k + 1) * h) - std::max(top, k * h);
    }
    if (dimmed == 0) continue;
    // The row's weight: FULL where bright, level percent where wholly dimmed.
    const std::int64_t weight = FULL - (FULL - level * 256) * dimmed / SCAN_LINES;
    auto [it, added] = table_of.emplace(weight, static_cast<int>(s.tables.size()));
    if (added) {
      std::array<std::uint8_t, 256> table;
      for (int v = 0; v < 256; ++v) {
        table[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>((v * weight + FULL / 2) / FULL);
      }
      s.tables.push_back(table);
      s.alphas.push_back(static_cast<int>(((FULL - weight) * 255 + FULL / 2) / FULL));
    }
    s.row_table[static_cast<std::size_t>(y)] = it->second;
  }
  return s;
}

void dim_scanlines(const Scanlines& s, int y0, int rows, int width, std::uint32_t* at, int stride) {
  const int count = static_cast<int>(s.row_table.size());
  for (int i = 0; i < rows; ++i, at += stride) {
    const int y = y0 + i;
    if (y < 0 || y >= count) continue;
    const int t = s.row_table[static_cast<std::size_t>(y)];
    if (t < 0) continue;
    const std::uint8_t* table = s.tables[static_cast<std::size_t>(t)].data();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = at[x];
      at[x] = (v & 0xFF000000u) | static_cast<std::uint32_t>(table[v >> 16 & 0xFF]) << 16 |
              static_cast<std::uint32_t>(table[v >> 8 & 0xFF]) << 8 | table[v & 0xFF];
    }
  }
}

Scanlines scanlines_for(int sh, int picture_h, int level) {
  if (level < 0 || sh != vga::GRAPHICS_HEIGHT || !scanlines_fit(picture_h)) return Scanlines{};
  return make_scanlines(picture_h, level);
}

}  // namespace outward::host
