// The video frames: painted from the window between frames, they must be
// what painting afresh and what the window's scaler and a plain 4:2:0
// conversion give, and every block the painter calls untouched must be as
// it was (the encoder skips those without looking).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/app/options.h"
#include "platform/host/files/font_file.h"
#include "platform/host/record/video/yuv.h"
#include "sequence/intro.h"
#include "tests/support/test_frontend.h"

namespace outward::host {
namespace {

struct Planes {
  int w, h;
  std::vector<std::uint8_t> y, u, v;
  Planes(int width, int height)
      : w(width), h(height), y(static_cast<std::size_t>(w * h)), u(y.size() / 4), v(y.size() / 4) {}
  YuvPlanes view() { return YuvPlanes{y.data(), u.data(), v.data(), w, w / 2, 1}; }
  bool operator==(const Planes& o) const { return y == o.y && u == o.u && v == o.v; }
  // Whether the 16 x 16 block at (bx, by) and its chroma are the same in o.
  bool same_block(const Planes& o, int bx, int by) const {
    for (int row = by * 16; row < std::min(h, by * 16 + 16); ++row) {
      for (int col = bx * 16; col < std::min(w, bx * 16 + 16); ++col) {
        const auto i = static_cast<std::size_t>(row * w + col);
        const auto c = static_cast<std::size_t>(row / 2 * (w / 2) + col / 2);
        if (y[i] != o.y[i] || u[c] != o.u[c] || v[c] != o.v[c]) return false;
      }
    }
    return true;
  }
};

TEST(YuvPainter, FrameToFrameMatchesAFreshConversion) {
  vga::Font font;
  std::string error;
  ASSERT_TRUE(load_font(DEFAULT_FONT, font, error)) << error;
  // 5 x 6 (the default, chroma samples straddling pixels) and a size the
  // window's scaler smooths; letterboxed once; with scan lines, whose rows
  // the painter's bands of 16 cut across.
  const struct {
    int w, h, scanlines;
  } cases[] = {
      {1600, 1200, -1}, {800, 500, -1}, {2000, 1200, -1}, {1200, 900, 50}, {1332, 1000, 70}};
  for (const auto& c : cases) {
    const int w = c.w, h = c.h;
    PictureSize size;
    size.width = w;
    size.height = h;
    size.scanlines = c.scanlines;
    YuvPainter running(size);
    Planes kept(w, h);
    vga::Config config;
    config.press_after = 20;
    test::start_machine(config);
    int compared = 0, untouched = 0;
    test::on_frame = [&](vga::Machine& m) {
      const Planes before = kept;
      running.paint(m.display, &font, kept.view());
      const int across = running.blocks_across();
      for (std::size_t b = 0; b < running.touched().size(); ++b) {
        if (running.touched()[b] != 0) continue;
        const int bx = static_cast<int>(b) % across, by = static_cast<int>(b) / across;
        ASSERT_TRUE(kept.same_block(before, bx, by))
            << w << "x" << h << " frame " << m.display.frame << " block " << bx << "," << by;
        ++untouched;
      }
      if (m.display.frame % 3 != 0) return;  // the stars move every frame; a third will do
      Planes fresh(w, h), converted(w, h);
      YuvPainter(size).paint(m.display, &font, fresh.view());
      std::vector<std::uint32_t> source;
      Picture picture;
      render_picture(m.display, &font, size, source, picture);
      rgb_to_yuv420(picture.pixels.data(), w, h, converted.view());
      ASSERT_TRUE(kept == fresh) << w << "x" << h << " frame " << m.display.frame;
      ASSERT_TRUE(fresh == converted) << w << "x" << h << " frame " << m.display.frame;
      ++compared;
    };
    run_intro();
    vga::machine_release(vga::machine);
    test::on_frame = nullptr;
    EXPECT_EQ(compared, 217 / 3);
    // Most blocks of most frames are left alone: stars, fades of part of the picture.
    EXPECT_GT(untouched, 217 * static_cast<int>(running.touched().size()) / 2) << w << "x" << h;
  }
}

TEST(YuvPainter, ColoursAreBt709LimitedRange) {
  struct Case {
    std::uint32_t rgb;
    int y, u, v;
  };
  const Case cases[] = {{0xFF000000, 16, 128, 128}, {0xFFFFFFFF, 235, 128, 128},
                        {0xFFFF0000, 63, 102, 240}, {0xFF00FF00, 173, 42, 26},
                        {0xFF0000FF, 32, 240, 118}, {0xFFAAAAAA, 162, 128, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(luma(c.rgb), c.y) << std::hex << c.rgb;
    std::uint8_t u = 0, v = 0;
    const auto r = 4 * (c.rgb >> 16 & 255), g = 4 * (c.rgb >> 8 & 255), b = 4 * (c.rgb & 255);
    chroma(r, g, b, u, v);
    EXPECT_EQ(u, c.u) << std::hex << c.rgb;
    EXPECT_EQ(v, c.v) << std::hex << c.rgb;
  }
}

}  // namespace
}  // namespace outward::host
