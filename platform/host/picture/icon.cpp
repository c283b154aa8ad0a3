#include "platform/host/picture/icon.h"

#include <algorithm>
#include <cmath>

#include "assets/assets.h"
#include "platform/vga/render.h"

namespace outward::host {

namespace {

constexpr int TITLE_W = vga::GRAPHICS_WIDTH;
constexpr int TITLE_H = static_cast<int>(sizeof title_picture) / TITLE_W;
// A row of the picture is this many times as tall as a column is wide on a
// 4:3 screen.
constexpr double ROW_STRETCH = 3.0 * vga::GRAPHICS_WIDTH / (4.0 * vga::GRAPHICS_HEIGHT);
constexpr double FILL = 0.9;   // of the icon's height the letter takes
constexpr double GAMMA = 2.2;  // pixels are averaged in linear light

bool column_used(int x) {
  for (int y = 0; y < TITLE_H; ++y) {
    if (title_picture[y * TITLE_W + x] != 0) return true;
  }
  return false;
}

bool row_used(int y, int left, int right) {
  for (int x = left; x <= right; ++x) {
    if (title_picture[y * TITLE_W + x] != 0) return true;
  }
  return false;
}

// The length of [a0, a1) inside [b0, b1).
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

std::vector<std::uint32_t> make_icon(int size) {
  // The first letter: the columns up to the first empty one.
  int left = 0;
  while (left < TITLE_W - 1 && !column_used(left)) ++left;
  int right = left;
  while (right + 1 < TITLE_W && column_used(right + 1)) ++right;
  int top = 0;
  while (top < TITLE_H - 1 && !row_used(top, left, right)) ++top;
  int bottom = TITLE_H - 1;
  while (bottom > top && !row_used(bottom, left, right)) --bottom;

  // Each picture pixel's light per channel, linear, 0 to 1.
  const int w = right - left + 1, h = bottom - top + 1;
  std::vector<double> light(static_cast<std::size_t>(w * h * 3));
  // Light of channel ch at picture column x, row y.
  auto at = [w](int x, int y, int ch) { return static_cast<std::size_t>((y * w + x) * 3 + ch); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c =
          vga::dac_colour(palette_store.rgb,
                          title_picture[static_cast<std::size_t>((top + y) * TITLE_W + left + x)]);
      for (int ch = 0; ch < 3; ++ch) {
        light[at(x, y, ch)] = std::pow(((c >> (16 - 8 * ch)) & 0xFF) / 255.0, GAMMA);
      }
    }
  }

  // The letter centred; each icon pixel averages the picture area it covers.
  const double sx = size * FILL / std::max(static_cast<double>(w), h * ROW_STRETCH);
  const double sy = sx * ROW_STRETCH;  // icon pixels per picture column and row
  const double x_origin = (size - w * sx) / 2, y_origin = (size - h * sy) / 2;
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size * size));
  for (int oy = 0; oy < size; ++oy) {
    const double y0 = (oy - y_origin) / sy, y1 = (oy + 1 - y_origin) / sy;
    for (int ox = 0; ox < size; ++ox) {
      const double x0 = (ox - x_origin) / sx, x1 = (ox + 1 - x_origin) / sx;
      double sum[3] = {0, 0, 0};
      for (int y = std::max(0, static_cast<int>(std::floor(y0)));
           y < std::min(h, static_cast<int>(std::ceil(y1))); ++y) {
        const double wy = overlap(y0, y1, y, y + 1);
        for (int x = std::max(0, static_cast<int>(std::floor(x0)));
             x < std::min(w, static_cast<int>(std::ceil(x1))); ++x) {
          const double a = wy * overlap(x0, x1, x, x + 1);
          for (int ch = 0; ch < 3; ++ch) sum[ch] += a * light[at(x, y, ch)];
        }
      }
      std::uint32_t pixel = 0xFF000000u;
      for (int ch = 0; ch < 3; ++ch) {
        const double level = std::pow(std::min(1.0, sum[ch] / ((x1 - x0) * (y1 - y0))), 1 / GAMMA);
        pixel |= static_cast<std::uint32_t>(std::lround(level * 255)) << (16 - 8 * ch);
      }
      icon[static_cast<std::size_t>(oy * size + ox)] = pixel;
    }
  }
  return icon;
}

}  // namespace outward::host
