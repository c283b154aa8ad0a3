// The video frames: painted from the window between frames, they must be
// what painting afresh and what the window's scaler and a plain 4:2:0
// conversion give.
#include "platform/host/record_yuv.h"

#include <gtest/gtest.h>

#include "platform/host/font_file.h"
#include "platform/host/options.h"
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
};

TEST(YuvPainter, FrameToFrameMatchesAFreshConversion) {
  vga::Font font;
  std::string error;
  ASSERT_TRUE(load_font(DEFAULT_FONT, font, error)) << error;
  // 5 x 6 (the default, chroma samples straddling pixels) and a size the
  // window's scaler smooths; letterboxed once.
  for (auto [w, h] : {std::pair{1600, 1200}, std::pair{800, 500}, std::pair{2000, 1200}}) {
    PictureSize size;
    size.width = w;
    size.height = h;
    YuvPainter running(size);
    Planes kept(w, h);
    vga::Config config;
    config.press_after = 20;
    test::start_machine(config);
    int compared = 0;
    test::on_frame = [&](vga::Machine& m) {
      running.paint(m.display, &font, kept.view());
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
