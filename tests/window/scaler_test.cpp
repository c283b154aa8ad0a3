// Letterbox geometry and the partial sharp scaling the window redraws with.
#include "platform/host/picture/scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/picture/scaler_rows.h"

namespace outward::host {
namespace {

struct FitCase {
  int src_w, src_h, out_w, out_h;
  bool square, integer;
  Rect want;
};

TEST(FitPicture, CentresThePictureInAnyWindowShape) {
  const FitCase cases[] = {
      {320, 200, 960, 720, false, false, {0, 0, 960, 720}},
      {320, 200, 961, 721, false, false, {0, 0, 961, 721}},      // odd both ways
      {320, 200, 1001, 500, false, false, {167, 0, 667, 500}},   // wide: pillarbox
      {320, 200, 640, 1001, false, false, {0, 260, 640, 480}},   // tall: letterbox
      {320, 200, 641, 481, false, false, {0, 0, 641, 481}},      // rounds to nearest
      {720, 400, 1280, 1024, false, false, {0, 32, 1280, 960}},  // text mode at 4:3 too
      {320, 200, 800, 600, true, false, {0, 50, 800, 500}},      // square pixels
      // Whole factors within 5 % of 4:3, else square: for 320 x 200, 3 x 4
      // (1.2) is 10 % flat and 2 x 2 is square, 4 x 5 (1.28) 4 % flat.
      {320, 200, 1000, 800, false, true, {20, 100, 960, 600}},
      {320, 200, 960, 720, false, true, {0, 60, 960, 600}},
      {320, 200, 1700, 1250, false, true, {50, 25, 1600, 1200}},  // 5 x 6: exactly 4:3
      {320, 200, 3300, 2400, false, true, {50, 0, 3200, 2400}},   // 10 x 12
      // 720 x 400 needs 1.35 times as tall: 3 x 4 is 1 % off.
      {720, 400, 1600, 1200, false, true, {80, 200, 1440, 800}},
      {720, 400, 2200, 1700, false, true, {20, 50, 2160, 1600}},
      {720, 400, 1500, 900, true, true, {30, 50, 1440, 800}},
      {320, 200, 100, 100, false, true, {-110, -50, 320, 200}},  // never below 1x: cut
  };
  for (const FitCase& c : cases) {
    const Rect r = fit_picture(c.src_w, c.src_h, c.out_w, c.out_h, c.square, c.integer);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
              (std::vector<int>{c.want.x, c.want.y, c.want.w, c.want.h}))
        << c.src_w << "x" << c.src_h << " in " << c.out_w << "x" << c.out_h
        << (c.square ? " square" : "") << (c.integer ? " integer" : "");
  }
}

std::vector<std::uint32_t> noise(int w, int h, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& p : v) p = 0xFF000000u | (gen() & 0xFFFFFFu);
  return v;
}

std::vector<std::uint32_t> scaled(const std::vector<std::uint32_t>& src, int sw, int sh, int dw,
                                  int dh) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
  sharp_scale(src.data(), sw, sh, out.data(), dw, dh, dw);
  return out;
}

struct Sizes {
  int sw, sh, dw, dh;
};
const Sizes SIZES[] = {{320, 200, 960, 720}, {320, 200, 1001, 751}, {720, 400, 961, 721},
                       {320, 200, 640, 400}, {720, 400, 500, 300},  {320, 200, 320, 200}};

TEST(SharpScale, RegionsMatchTheWholeScaling) {
  for (const Sizes& s : SIZES) {
    const auto src = noise(s.sw, s.sh, 1);
    const auto whole = scaled(src, s.sw, s.sh, s.dw, s.dh);
    const SharpScale plan = make_sharp_scale(s.sw, s.sh, s.dw, s.dh);
    // Patches of every shape, some reaching past the edges, fill the output.
    std::vector<std::uint32_t> out(whole.size(), 0);
    std::mt19937 gen(2);
    for (int y = -3; y < s.dh; y += 7) {
      for (int x = -5; x < s.dw;) {
        const int w = 1 + static_cast<int>(gen() % 40);
        sharp_scale_region(plan, src.data(), out.data(), s.dw, Rect{x, y, w, 7});
        x += w;
      }
    }
    EXPECT_EQ(out, whole) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
  }
}

TEST(SharpScale, ReachHoldsEveryOutputPixelAChangeAlters) {
  for (const Sizes& s : SIZES) {
    const SharpScale plan = make_sharp_scale(s.sw, s.sh, s.dw, s.dh);
    auto src = noise(s.sw, s.sh, 3);
    const auto before = scaled(src, s.sw, s.sh, s.dw, s.dh);
    const int points[][2] = {{0, 0}, {s.sw - 1, s.sh - 1}, {s.sw / 2, 0}, {17, s.sh / 3}};
    for (const auto& p : points) {
      auto changed = src;
      changed[static_cast<std::size_t>(p[1] * s.sw + p[0])] ^= 0x808080u;
      const auto after = scaled(changed, s.sw, s.sh, s.dw, s.dh);
      const Rect r = sharp_scale_reach(plan, Rect{p[0], p[1], 1, 1});
      int differing = 0;
      for (int y = 0; y < s.dh; ++y) {
        for (int x = 0; x < s.dw; ++x) {
          const auto i = static_cast<std::size_t>(y * s.dw + x);
          if (before[i] == after[i]) continue;
          ++differing;
          EXPECT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
              << "(" << x << "," << y << ") outside the reach of (" << p[0] << "," << p[1]
              << ") at " << s.dw << "x" << s.dh;
        }
      }
      EXPECT_GT(differing, 0);
      // The reach is the pixel's own neighbourhood, not a band across the picture.
      EXPECT_LE(r.w, s.dw / s.sw + 3);
      EXPECT_LE(r.h, s.dh / s.sh + 3);
    }
  }
}

TEST(SharpScale, WholeMultiplesArePureNearestNeighbour) {
  const auto src = noise(320, 200, 4);
  const auto out = scaled(src, 320, 200, 960, 800);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 960; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y * 960 + x)],
                src[static_cast<std::size_t>(y / 4 * 320 + x / 3)])
          << x << "," << y;
    }
  }
}

// The SSE2 mixes against the plain loops, every weight, lengths around the
// four-pixel step; and the plain mix against hand-worked channels.
TEST(RowMix, VectorLoopsEqualThePlainOnes) {
  EXPECT_EQ(mix(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF808080u);  // (255 x 128 + 128) / 256
  EXPECT_EQ(mix(0xFF0A1428u, 0xFF1E3C50u, 64), 0xFF0F1E32u);   // 10 + 5, 20 + 10, 40 + 10
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 960u}) {
    const auto p = noise(static_cast<int>(n), 1, 5), q = noise(static_cast<int>(n), 1, 6);
    std::vector<std::uint16_t> w4(4 * n);
    for (std::uint32_t w = 0; w <= 256; ++w) {
      std::vector<std::uint32_t> fast(n), plain(n);
      mix_rows(p.data(), q.data(), w, fast.data(), n);
      mix_rows_plain(p.data(), q.data(), w, plain.data(), n);
      ASSERT_EQ(fast, plain) << "rows, weight " << w << ", " << n << " pixels";
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 4; ++c)
          w4[4 * i + c] = static_cast<std::uint16_t>((w + 37 * i) % 257);
      }
      mix_columns(p.data(), q.data(), w4.data(), fast.data(), n);
      mix_columns_plain(p.data(), q.data(), w4.data(), plain.data(), n);
      ASSERT_EQ(fast, plain) << "columns, weight " << w << ", " << n << " pixels";
      // Dimming by every d, alone (in place too) and after a mix of weight w.
      const std::uint32_t d = (w * 101 + 7) % 257;
      dim_pixels(p.data(), w, fast.data(), n);
      dim_pixels_plain(p.data(), w, plain.data(), n);
      ASSERT_EQ(fast, plain) << "dimmed by " << w << ", " << n << " pixels";
      fast = p;
      dim_pixels(fast.data(), w, fast.data(), n);
      ASSERT_EQ(fast, plain) << "dimmed in place by " << w << ", " << n << " pixels";
      mix_rows_dimmed(p.data(), q.data(), w, d, fast.data(), n);
      mix_rows_dimmed_plain(p.data(), q.data(), w, d, plain.data(), n);
      ASSERT_EQ(fast, plain) << "rows, weight " << w << ", dimmed by " << d << ", " << n;
    }
  }
  // (v x d + 128) / 256 a channel: 170, 255, 85 by 128 is 85, 128, 43; by 0 black.
  EXPECT_EQ(dim(0xFFAAFF55u, 128), 0xFF55802Bu);
  EXPECT_EQ(dim(0xFFAAFF55u, 0), 0xFF000000u);
  EXPECT_EQ(dim(0xFFAAFF55u, 256), 0xFFAAFF55u);
  // Mixed first, then dimmed: 10, 20, 40 and 30, 60, 80 at 64 are 15, 30, 50;
  // by 192 that is 11, 23, 38 (dimmed first, then mixed, 12, 23, 38).
  std::uint32_t out = 0;
  const std::uint32_t p = 0xFF0A1428u, q = 0xFF1E3C50u;
  mix_rows_dimmed_plain(&p, &q, 64, 192, &out, 1);
  EXPECT_EQ(out, 0xFF0B1726u);
}

TEST(SharpScale, IndexedPicturesScaleAsTheirPixels) {
  for (const Sizes& s : SIZES) {
    std::mt19937 gen(7);
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(s.sw * s.sh));
    // Runs of equal rows, as on a text screen, beside rows of noise.
    for (int y = 0; y < s.sh; ++y) {
      for (int x = 0; x < s.sw; ++x) {
        entries[static_cast<std::size_t>(y * s.sw + x)] =
            static_cast<std::uint8_t>(y % 16 < 6 ? 3 : gen());
      }
    }
    const auto lut = noise(256, 1, 8);
    std::vector<std::uint32_t> pixels(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) pixels[i] = lut[entries[i]];
    const SharpScale plan = make_sharp_scale(s.sw, s.sh, s.dw, s.dh);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(s.dw * s.dh));
    sharp_scale_indexed_region(plan, entries.data(), lut.data(), out.data(), s.dw,
                               Rect{0, 0, s.dw, s.dh});
    EXPECT_EQ(out, scaled(pixels, s.sw, s.sh, s.dw, s.dh))
        << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
  }
}

}  // namespace
}  // namespace outward::host
