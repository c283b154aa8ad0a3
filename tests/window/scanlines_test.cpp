// Scanlines: each graphics line as two scan lines, the second dimmed, with
// the values worked out by hand from the rule.
#include "platform/host/picture/scanlines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/host/picture/picture.h"
#include "platform/vga/display.h"
#include "platform/vga/render.h"

namespace outward::host {
namespace {

// A graphics screen whose line 0 is DAC entry 1, (42, 63, 21): 170, 255, 85 in
// 8 bits, and whose line 1 is entry 2, white.
vga::Display two_lines() {
  vga::Display d;
  vga::set_mode(d, 0x13);
  d.dac[3] = 42;
  d.dac[4] = 63;
  d.dac[5] = 21;
  d.dac[6] = d.dac[7] = d.dac[8] = 63;
  std::fill(d.window, d.window + 320, 1);
  std::fill(d.window + 320, d.window + 640, 2);
  return d;
}

std::uint32_t rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// At 1600 x 1200 a line is 6 rows, a scan line 3: rows 0-2 as they are, 3-5
// at half (the default, 50 %: 170 -> 85, 255 -> 128, 85 -> 43), then line 1.
TEST(Scanlines, RecordingAt1600x1200DimsEverySecondScanLine) {
  const vga::Display d = two_lines();
  const struct {
    int level;
    std::vector<std::uint32_t> rows;  // column 800, rows 0 to 11
  } cases[] = {
      {DEFAULT_SCANLINE_LEVEL,
       {rgb(170, 255, 85), rgb(170, 255, 85), rgb(170, 255, 85), rgb(85, 128, 43), rgb(85, 128, 43),
        rgb(85, 128, 43), rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255),
        rgb(128, 128, 128), rgb(128, 128, 128), rgb(128, 128, 128)}},
      {0,
       {rgb(170, 255, 85), rgb(170, 255, 85), rgb(170, 255, 85), rgb(0, 0, 0), rgb(0, 0, 0),
        rgb(0, 0, 0), rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255), rgb(0, 0, 0),
        rgb(0, 0, 0), rgb(0, 0, 0)}},
      {80,  // 170 -> 136, 255 -> 204, 85 -> 68
       {rgb(170, 255, 85), rgb(170, 255, 85), rgb(170, 255, 85), rgb(136, 204, 68),
        rgb(136, 204, 68), rgb(136, 204, 68), rgb(255, 255, 255), rgb(255, 255, 255),
        rgb(255, 255, 255), rgb(204, 204, 204), rgb(204, 204, 204), rgb(204, 204, 204)}},
      {-1,  // off: the exact picture
       {rgb(170, 255, 85), rgb(170, 255, 85), rgb(170, 255, 85), rgb(170, 255, 85),
        rgb(170, 255, 85), rgb(170, 255, 85), rgb(255, 255, 255), rgb(255, 255, 255),
        rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255)}},
  };
  for (const auto& c : cases) {
    PictureSize size;
    size.width = 1600;
    size.height = 1200;
    size.scanlines = c.level;
    std::vector<std::uint32_t> source;
    Picture picture;
    render_picture(d, nullptr, size, source, picture);
    ASSERT_EQ(picture.height, 1200);
    std::vector<std::uint32_t> got;
    for (int y = 0; y < 12; ++y)
      got.push_back(picture.pixels[static_cast<std::size_t>(y) * 1600 + 800]);
    EXPECT_EQ(got, c.rows) << "level " << c.level;
  }
}

// At 1200 x 900 a line is 4.5 rows, a scan line 2.25, so rows are mixed
// across lines and dimmed in part: row 2 is 3/4 in scan line 1 (weight 160),
// row 3 wholly (128), row 4 mixes lines 0 and 1 half and half (213, 255, 170)
// and is half dimmed (192); row 6 is 1/4 dimmed (224), row 8 mixes line 1
// with line 2's black at 14/256 (241) and is wholly dimmed.
TEST(Scanlines, MixedRowsAreDimmedAfterTheirMix) {
  const vga::Display d = two_lines();
  PictureSize size;
  size.width = 1200;
  size.height = 900;
  size.scanlines = DEFAULT_SCANLINE_LEVEL;
  std::vector<std::uint32_t> source;
  Picture picture;
  render_picture(d, nullptr, size, source, picture);
  const std::vector<std::uint32_t> want = {
      rgb(170, 255, 85),  rgb(170, 255, 85),  rgb(106, 159, 53),
      rgb(85, 128, 43),   rgb(160, 191, 128), rgb(255, 255, 255),
      rgb(223, 223, 223), rgb(128, 128, 128), rgb(121, 121, 121)};
  std::vector<std::uint32_t> got;
  for (int y = 0; y < 9; ++y)
    got.push_back(picture.pixels[static_cast<std::size_t>(y) * 1200 + 600]);
  EXPECT_EQ(got, want);
}

// The dimming worked in the scaling's own pass, patch by patch as the window
// repaints, gives the pixels of the plain reading: the whole picture scaled,
// then each row dimmed.
TEST(Scanlines, DimmedInTheScalingAsAfterIt) {
  std::mt19937 gen(11);
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(320 * 200));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Equal neighbouring rows (copied, not scaled, by the scaler) among noise.
      entries[static_cast<std::size_t>(y * 320 + x)] =
          static_cast<std::uint8_t>(y % 10 < 3 ? 5 : gen());
    }
  }
  std::vector<std::uint32_t> lut(256);
  for (std::uint32_t& v : lut) v = 0xFF000000u | (gen() & 0xFFFFFFu);
  std::vector<std::uint32_t> pixels(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) pixels[i] = lut[entries[i]];
  const int sizes[][2] = {{1200, 900}, {1067, 800}, {1333, 1000}, {1600, 1200}, {1001, 851}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (int level : {DEFAULT_SCANLINE_LEVEL, 0, 80}) {
      const Scanlines lines = scanlines_for(vga::GRAPHICS_HEIGHT, h, level);
      ASSERT_FALSE(lines.weights.empty());
      std::vector<std::uint32_t> want(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      sharp_scale(pixels.data(), 320, 200, want.data(), w, h, w);
      dim_scanlines(lines, 0, h, w, want.data(), w);
      const SharpScale plan = make_sharp_scale(320, 200, w, h);
      std::vector<std::uint32_t> got(want.size(), 0);
      for (int y = -2; y < h; y += 9) {
        for (int x = -3; x < w;) {
          const int pw = 1 + static_cast<int>(gen() % 300);
          sharp_scale_indexed_region(plan, entries.data(), lut.data(), got.data(), w,
                                     Rect{x, y, pw, 9}, lines.dimming());
          x += pw;
        }
      }
      ASSERT_EQ(got, want) << w << "x" << h << " at " << level << " %";
    }
  }
}

// Rows per scan line that are not whole: a row across two scan lines is dimmed
// by the part the second covers (at 1000 rows, 2.5 a scan line, row 2 is half
// in each: 75 % at the default level, 255 -> 191).
TEST(Scanlines, RowsAcrossTwoScanLinesAndTooSmallPictures) {
  const struct {
    int height;
    std::vector<int> white_rows;  // rows 0 to 9 of white at the default level
  } cases[] = {
      {1000, {255, 255, 191, 128, 128, 255, 255, 191, 128, 128}},
      {800, {255, 255, 128, 128, 255, 255, 128, 128, 255, 255}},  // 2 rows a scan line
      {799, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},  // too few: not applied
      {720, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    const Scanlines s = scanlines_for(vga::GRAPHICS_HEIGHT, c.height, DEFAULT_SCANLINE_LEVEL);
    std::vector<std::uint32_t> column(10, 0xFFFFFFFFu);
    dim_scanlines(s, 0, 10, 1, column.data(), 1);
    std::vector<int> got;
    for (std::uint32_t v : column) got.push_back(static_cast<int>(v & 0xFF));
    EXPECT_EQ(got, c.white_rows) << c.height << " rows";
  }
  EXPECT_TRUE(scanlines_for(vga::TEXT_HEIGHT, 1200, 50).weights.empty()) << "text mode";
  PictureSize gif;
  gif.width = 640;
  gif.height = 480;
  gif.scanlines = 50;
  EXPECT_FALSE(scanlines_apply(gif));
  gif.width = 1600;
  gif.height = 1200;
  EXPECT_TRUE(scanlines_apply(gif));
}

}  // namespace
}  // namespace outward::host
