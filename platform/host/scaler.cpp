/*
 * Places a picture on a larger surface and scales it there. fit_picture computes only the
 * rectangle; sharp_scale fills pixels and knows nothing of the placement, so the caller joins the
 * two. Scaling is separable: taps works out two source indices and a weight for each output column
 * and row, and mix blends first along rows, then between them.
 */
#include "platform/host/scaler.h"

#include <algorithm>
#include <vector>

namespace outward::host {

Rect fit_picture(int src_w, int src_h, int out_w, int out_h, bool square, bool integer_only) {
  // The displayed shape: 4:3, or the pixel grid itself.
  const double aspect_w = square ? src_w : 4.0, aspect_h = square ? src_h : 3.0;
  int w, h;
  if (integer_only) {
    // Whole multiples in each direction; 4:3 then needs the vertical factor
    // 1.2 times the horizontal for 320 x 200 (5 x 6, 10 x 12, ...).
    const double ratio = (aspect_h / aspect_w) * src_w / src_h;  // vertical per horizontal
    // Stays 1 when nothing fits; the picture is then larger than the area and the centred x or y
    // turns negative.
    int best = 1;
    for (int k = 1; k * src_w <= out_w; ++k) {
      // For 320 x 200 at 4:3 in 1920 x 1200, k = 5 gives kv = 6 and 1200 rows, which fits; k = 6
      // gives 7 and 1400, which does not. The result is 1600 x 1200 at x = 160.
      const int kv = std::max(1, static_cast<int>(k * ratio + 0.5));
      if (kv * src_h <= out_h) best = k;
    }
    w = best * src_w;
    h = std::max(1, static_cast<int>(best * ratio + 0.5)) * src_h;
  } else {
    w = out_w;
    h = static_cast<int>(out_w * aspect_h / aspect_w + 0.5);
    // Full width is tried first: 1920 x 1080 at 4:3 would need 1440 rows, so height limits instead
    // and the width becomes 1440.
    if (h > out_h) {
      h = out_h;
      w = static_cast<int>(out_h * aspect_w / aspect_h + 0.5);
    }
    w = std::max(1, w);
    h = std::max(1, h);
  }
  return Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

namespace {

struct Tap {
  int a, b;       // source indices
  std::uint32_t wb;  // weight of b in 1/256
};

// For each output position, the two source pixels of a bilinear sample over a
// nearest-neighbour prescale of factor max(1, floor(dst / src)).
std::vector<Tap> taps(int src, int dst) {
  const int k = std::max(1, dst / src);
  const int pre = src * k;
  std::vector<Tap> t(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    // Pixel centres are aligned. For src 2 and dst 5, k is 2 and pre 4: output 2 falls at 1.5,
    // between the two pixels, and gets weight 128, while the others take one pixel unmixed.
    double p = (i + 0.5) * pre / dst - 0.5;
    p = std::clamp(p, 0.0, static_cast<double>(pre - 1));
    const int p0 = static_cast<int>(p);
    const int p1 = std::min(p0 + 1, pre - 1);
    const double f = p - p0;
    const int a = p0 / k, b = p1 / k;
    t[static_cast<std::size_t>(i)] = Tap{a, b, a == b ? 0u : static_cast<std::uint32_t>(f * 256 + 0.5)};
  }
  return t;
}

inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  if (w == 0) return p;
  // Rounding in taps can bring a weight up to 256.
  if (w == 256) return q;
  // Red and blue share one multiplication: blue peaks at 0xFF80 with rounding, so it never carries
  // into red, and red still fits 32 bits.
  const std::uint32_t rb = ((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w + 0x800080) >> 8;
  const std::uint32_t g = ((p & 0x00FF00) * (256 - w) + (q & 0x00FF00) * w + 0x008000) >> 8;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

void sharp_scale(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, int dw, int dh,
                 int dst_stride) {
  const std::vector<Tap> tx = taps(sw, dw), ty = taps(sh, dh);
  std::vector<std::uint32_t> row_a(static_cast<std::size_t>(dw)), row_b(static_cast<std::size_t>(dw));
  int cached_a = -1, cached_b = -1;
  auto scale_row = [&](int y, std::vector<std::uint32_t>& out) {
    const std::uint32_t* s = src + static_cast<std::size_t>(y) * static_cast<std::size_t>(sw);
    for (int x = 0; x < dw; ++x) {
      const Tap& t = tx[static_cast<std::size_t>(x)];
      out[static_cast<std::size_t>(x)] = mix(s[t.a], s[t.b], t.wb);
    }
  };
  for (int y = 0; y < dh; ++y) {
    const Tap& t = ty[static_cast<std::size_t>(y)];
    if (t.a != cached_a) {
      // Going down, the lower row of one blend often becomes the upper row of the next; swapping
      // the buffers saves scaling it again.
      if (t.a == cached_b) {
        std::swap(row_a, row_b);
        std::swap(cached_a, cached_b);
      } else {
        scale_row(t.a, row_a);
        cached_a = t.a;
      }
    }
    if (t.wb != 0 && t.b != cached_b) {
      scale_row(t.b, row_b);
      cached_b = t.b;
    }
    std::uint32_t* d = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(dst_stride);
    if (t.wb == 0) {
      std::copy(row_a.begin(), row_a.end(), d);
    } else {
      for (int x = 0; x < dw; ++x) {
        d[x] = mix(row_a[static_cast<std::size_t>(x)], row_b[static_cast<std::size_t>(x)], t.wb);
      }
    }
  }
}

}  // namespace outward::host
