// The graphics screen as a sixel image: size, place and exact pixels.
#include "platform/host/terminal/sixel.h"

#include <gtest/gtest.h>
#include <sixel.h>

#include <cstdlib>

#include "platform/vga/display.h"

namespace outward::host {
namespace {

TEST(SixelPlace, WholeScalesAtFourToThreeClearOfTheLastRow) {
  struct Case {
    int cols, rows, pixel_w, pixel_h;
    bool square;
    bool fits;
    SixelPlace want;
  } cases[] = {
      // 10 x 20 cells: 800 x 480 usable above the last row, scale 2 (640 x 480).
      {80, 25, 800, 500, false, true, {640, 480, 8, 0}},
      {80, 25, 800, 500, true, true, {640, 400, 8, 2}},
      {200, 60, 1600, 1200, false, true, {1280, 960, 20, 5}},  // height-bound
      {80, 24, 640, 384, false, true, {320, 240, 20, 4}},
      {80, 24, 300, 384, false, false, {}},  // narrower than one pixel each
      {80, 12, 640, 240, false, false, {}},  // the last row would scroll
      {80, 24, 0, 0, false, false, {}},      // the terminal does not say
  };
  for (const Case& c : cases) {
    SixelPlace p;
    ASSERT_EQ(sixel_place(c.cols, c.rows, c.pixel_w, c.pixel_h, c.square, p), c.fits)
        << c.cols << "x" << c.rows << " " << c.pixel_w << "x" << c.pixel_h;
    if (!c.fits) continue;
    EXPECT_EQ(std::tie(p.width, p.height, p.col, p.row),
              std::tie(c.want.width, c.want.height, c.want.col, c.want.row))
        << c.cols << "x" << c.rows << " " << c.pixel_w << "x" << c.pixel_h;
  }
}

TEST(SixelImage, DecodesToTheScreensExactPixels) {
  vga::Display d;
  vga::set_mode(d, 0x13);
  for (int i = 0; i < 768; ++i) d.dac[i] = static_cast<std::uint8_t>((i * 7) % 64);
  for (int i = 0; i < 64000; ++i) d.window[i] = static_cast<std::uint8_t>((i * 31 + i / 320) % 256);
  d.window[64000] = 99;  // the hidden tail is not shown
  for (const auto& [w, h] : {std::pair{320, 200}, std::pair{640, 480}}) {
    std::string image, error;
    ASSERT_TRUE(encode_sixel(d, w, h, image, error)) << error;
    ASSERT_GT(image.size(), 2u);
    EXPECT_EQ(image.substr(0, 2), "\x1bP");
    EXPECT_EQ(image.substr(image.size() - 2), "\x1b\\");
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int dw = 0, dh = 0, ncolors = 0;
    ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()),
                               static_cast<int>(image.size()), &pixels, &dw, &dh, &palette,
                               &ncolors, nullptr),
              SIXEL_OK);
    ASSERT_EQ(std::pair(dw, dh), std::pair(w, h));
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int index = d.window[(y * 200 / h) * 320 + x * 320 / w];
        const unsigned char* got = palette + 3 * pixels[y * w + x];
        for (int ch = 0; ch < 3; ++ch) {
          // Sixel colours are percentages: within 2 of the 8-bit value.
          if (std::abs(got[ch] - vga::dac_to_8bit(d.dac[index * 3 + ch])) > 2) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
    std::free(pixels);
    std::free(palette);
  }
}

}  // namespace
}  // namespace outward::host
