// Scanlines: each graphics line as two scan lines, the second dimmed, with
// the values worked out by hand from the rule.
#include "platform/host/picture/scanlines.h"

#include <gtest/gtest.h>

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
