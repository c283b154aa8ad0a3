#include "platform/host/picture/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/picture/scaler_rows.h"

namespace outward::host {

namespace {

// How far from 4:3 whole factors may take the picture: 4 x 5 for 320 x 200
// (1280 x 1000, 4 % flat) keeps a 1920 x 1080 screen near a CRT's shape.
constexpr double WHOLE_4_3_TOLERANCE = 0.05;

// The largest whole factors kx x ky that show src near 4:3 within out, each
// ky the nearest to kx times the CRT's stretch; false when none fits.
bool factors_near_4_3(int src_w, int src_h, int out_w, int out_h, int& kx, int& ky) {
  const double stretch = 3.0 * src_w / (4.0 * src_h);  // 1.2 for 320 x 200
  for (kx = out_w / src_w; kx >= 1; --kx) {
    ky = std::max(1, static_cast<int>(kx * stretch + 0.5));
    const double shape = (kx * src_w) / (ky * static_cast<double>(src_h)) / (4.0 / 3.0);
    if (ky * src_h <= out_h && std::abs(shape - 1) <= WHOLE_4_3_TOLERANCE) return true;
  }
  return false;
}

}  // namespace

bool whole_factors_keep_4_3(int src_w, int src_h, int out_w, int out_h) {
  int kx, ky;
  return factors_near_4_3(src_w, src_h, out_w, out_h, kx, ky);
}

Rect fit_picture(int src_w, int src_h, int out_w, int out_h, bool square, bool integer_only) {
  // The displayed shape: 4:3, or the pixel grid itself.
  const double aspect_w = square ? src_w : 4.0, aspect_h = square ? src_h : 3.0;
  int w, h;
  if (integer_only) {
    // Whole multiples: at 4:3 the largest pair of factors that fits; where
    // none does (or with square pixels), the same factor both ways.
    int kx = 1, ky = 1;
    if (square || !factors_near_4_3(src_w, src_h, out_w, out_h, kx, ky)) {
      kx = ky = std::max(1, std::min(out_w / src_w, out_h / src_h));
    }
    w = kx * src_w;
    h = ky * src_h;
  } else {
    w = out_w;
    h = static_cast<int>(out_w * aspect_h / aspect_w + 0.5);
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

// For each output position, the two source pixels of a bilinear sample over a
// nearest-neighbour prescale of factor max(1, floor(dst / src)).
std::vector<ScaleTap> taps(int src, int dst) {
  const int k = std::max(1, dst / src);
  const int pre = src * k;
  std::vector<ScaleTap> t(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    double p = (i + 0.5) * pre / dst - 0.5;
    p = std::clamp(p, 0.0, static_cast<double>(pre - 1));
    const int p0 = static_cast<int>(p);
    const int p1 = std::min(p0 + 1, pre - 1);
    const double f = p - p0;
    const int a = p0 / k, b = p1 / k;
    t[static_cast<std::size_t>(i)] =
        ScaleTap{a, b, a == b ? 0u : static_cast<std::uint32_t>(f * 256 + 0.5)};
  }
  return t;
}

// The output span each source position feeds (taps rise monotonically).
void reach(const std::vector<ScaleTap>& t, int src, std::vector<int>& first,
           std::vector<int>& last) {
  first.assign(static_cast<std::size_t>(src), -1);
  last.assign(static_cast<std::size_t>(src), -1);
  for (int i = 0; i < static_cast<int>(t.size()); ++i) {
    const ScaleTap& tap = t[static_cast<std::size_t>(i)];
    const int used[2] = {tap.a, tap.wb != 0 ? tap.b : tap.a};
    for (int s : used) {
      const auto si = static_cast<std::size_t>(s);
      if (first[si] < 0) first[si] = i;
      last[si] = i;
    }
  }
  // A source position no output samples reaches nothing; give it an empty
  // span at its neighbour's place so ranges stay ordered.
  int next = static_cast<int>(t.size());
  for (int s = src - 1; s >= 0; --s) {
    const auto si = static_cast<std::size_t>(s);
    if (first[si] < 0) {
      first[si] = next;
      last[si] = next - 1;
    } else {
      next = first[si];
    }
  }
}

// The source's rows, as pixels: a picture of pixels, or of bytes through a table.
struct PixelRows {
  const std::uint32_t* src;
  int w;
  std::uint32_t at(int y, int x) const {
    return src[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x)];
  }
  // Rows y1 and y2 agree in columns c0 to c1.
  bool same(int y1, int y2, int c0, int c1) const {
    return std::memcmp(at_row(y1) + c0, at_row(y2) + c0,
                       static_cast<std::size_t>(c1 - c0 + 1) * sizeof *src) == 0;
  }
  const std::uint32_t* at_row(int y) const {
    return src + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
  }
};

struct IndexedRows {
  const std::uint8_t* src;
  const std::uint32_t* lut;
  int w;
  std::uint32_t at(int y, int x) const {
    return lut[src[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                   static_cast<std::size_t>(x)]];
  }
  bool same(int y1, int y2, int c0, int c1) const {
    return std::memcmp(at_row(y1) + c0, at_row(y2) + c0, static_cast<std::size_t>(c1 - c0 + 1)) ==
           0;
  }
  const std::uint8_t* at_row(int y) const {
    return src + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
  }
};

// The few pixels of a patch in a loop, a whole row by memcpy.
inline void copy_pixels(const std::uint32_t* from, std::uint32_t* to, std::size_t n) {
  if (n >= 32) {
    std::memcpy(to, from, n * sizeof *to);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Two source rows scaled horizontally, and the two gathered halves of a sample.
struct RowBuffers {
  static constexpr std::size_t SMALL = 256;  // a presenter's small patches fit on the stack
  std::uint32_t small[4][SMALL];
  std::vector<std::uint32_t> large;
  std::uint32_t* row[4];
  explicit RowBuffers(std::size_t n) {
    std::uint32_t* base = small[0];
    if (n > SMALL) {
      large.resize(4 * n);
      base = large.data();
    } else {
      n = SMALL;
    }
    for (std::size_t i = 0; i < 4; ++i) row[i] = base + i * n;
  }
};

// The output columns of a region, the source columns they sample, and the
// scratch rows for the two taps of each column.
struct RegionColumns {
  int x0, x1, s0, s1;
  std::size_t n;
  std::uint32_t* left;
  std::uint32_t* right;
};

// Source row y scaled across the region's columns into out.
template <typename Rows>
void scale_row(const SharpScale& s, const Rows& rows, const RegionColumns& c, int y,
               std::uint32_t* out) {
  if (s.x_nearest) {
    // Each source pixel fills the output columns it reaches.
    for (int col = c.s0; col <= c.s1; ++col) {
      const std::uint32_t v = rows.at(y, col);
      const int from = std::max(c.x0, s.x_first[static_cast<std::size_t>(col)]);
      const int to = std::min(c.x1 - 1, s.x_last[static_cast<std::size_t>(col)]);
      for (int x = from; x <= to; ++x) out[x - c.x0] = v;
    }
    return;
  }
  // (Pointers that cannot alias the taps, so that the loop keeps them in registers.)
  std::uint32_t* __restrict to_left = c.left - c.x0;
  std::uint32_t* __restrict to_right = c.right - c.x0;
  const std::uint16_t* __restrict xa = s.xa.data();
  const std::uint16_t* __restrict xb = s.xb.data();
  for (int x = c.x0; x < c.x1; ++x) {
    to_left[x] = rows.at(y, xa[x]);
    to_right[x] = rows.at(y, xb[x]);
  }
  mix_columns(c.left, c.right, s.wx.data() + 4 * static_cast<std::size_t>(c.x0), out, c.n);
}

// Scaling each source row once, then each output row as a copy of one scaled
// row or a mix of two.
template <typename Rows>
void scale_region(const SharpScale& s, const Rows& rows, std::uint32_t* dst, int dst_stride,
                  Rect region, RowDimming dim) {
  const int x0 = std::max(0, region.x), x1 = std::min(s.dw, region.x + region.w);
  const int y0 = std::max(0, region.y), y1 = std::min(s.dh, region.y + region.h);
  if (x0 >= x1 || y0 >= y1) return;
  const auto n = static_cast<std::size_t>(x1 - x0);
  RowBuffers buffers(n);
  std::uint32_t* row_a = buffers.row[0];
  std::uint32_t* row_b = buffers.row[1];
  const ScaleTap* tx = s.tx.data();
  // The source columns the region samples.
  const RegionColumns columns{
      x0, x1, tx[x0].a, std::max(tx[x1 - 1].a, tx[x1 - 1].b), n, buffers.row[2], buffers.row[3]};
  // A source row equal to the other one held (the blank lines of a text
  // screen) is copied, not scaled; two equal rows mix to either.
  int cached_a = -1, cached_b = -1;
  bool same_ab = false;
  auto take_row = [&](int y, std::uint32_t* out, int other_y, const std::uint32_t* other) {
    if (other_y >= 0 && rows.same(y, other_y, columns.s0, columns.s1)) {
      copy_pixels(other, out, n);
      return true;
    }
    scale_row(s, rows, columns, y, out);
    return false;
  };
  for (int y = y0; y < y1; ++y) {
    const ScaleTap& t = s.ty[static_cast<std::size_t>(y)];
    if (t.a != cached_a) {
      if (t.a == cached_b) {
        std::swap(row_a, row_b);
        std::swap(cached_a, cached_b);
      } else {
        same_ab = take_row(t.a, row_a, cached_b, row_b);
        cached_a = t.a;
      }
    }
    if (t.wb != 0 && t.b != cached_b) {
      same_ab = take_row(t.b, row_b, cached_a, row_a);
      cached_b = t.b;
    }
    std::uint32_t* d =
        dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(dst_stride) + x0;
    const int d_y = dim != nullptr ? dim[y] : -1;
    const bool one_row = t.wb == 0 || same_ab;
    if (d_y < 0) {
      if (one_row) {
        copy_pixels(row_a, d, n);
      } else {
        mix_rows(row_a, row_b, t.wb, d, n);
      }
    } else if (one_row) {
      dim_pixels(row_a, static_cast<std::uint32_t>(d_y), d, n);
    } else {
      mix_rows_dimmed(row_a, row_b, t.wb, static_cast<std::uint32_t>(d_y), d, n);
    }
  }
}

}  // namespace

SharpScale make_sharp_scale(int sw, int sh, int dw, int dh) {
  SharpScale s;
  s.sw = sw;
  s.sh = sh;
  s.dw = dw;
  s.dh = dh;
  s.tx = taps(sw, dw);
  s.ty = taps(sh, dh);
  reach(s.tx, sw, s.x_first, s.x_last);
  reach(s.ty, sh, s.y_first, s.y_last);
  s.wx.reserve(4 * s.tx.size());
  s.x_nearest = true;
  for (const ScaleTap& t : s.tx) {
    s.xa.push_back(static_cast<std::uint16_t>(t.a));
    s.xb.push_back(static_cast<std::uint16_t>(t.b));
    s.wx.insert(s.wx.end(), 4, static_cast<std::uint16_t>(t.wb));
    if (t.wb != 0) s.x_nearest = false;
  }
  return s;
}

Rect sharp_scale_reach(const SharpScale& s, Rect r) {
  const int x0 = std::max(0, r.x), x1 = std::min(s.sw, r.x + r.w) - 1;
  const int y0 = std::max(0, r.y), y1 = std::min(s.sh, r.y + r.h) - 1;
  if (x0 > x1 || y0 > y1) return Rect{0, 0, 0, 0};
  const int ox = s.x_first[static_cast<std::size_t>(x0)];
  const int oy = s.y_first[static_cast<std::size_t>(y0)];
  return Rect{ox, oy, std::max(0, s.x_last[static_cast<std::size_t>(x1)] - ox + 1),
              std::max(0, s.y_last[static_cast<std::size_t>(y1)] - oy + 1)};
}

void sharp_scale_region(const SharpScale& s, const std::uint32_t* src, std::uint32_t* dst,
                        int dst_stride, Rect region, RowDimming dim) {
  scale_region(s, PixelRows{src, s.sw}, dst, dst_stride, region, dim);
}

void sharp_scale_indexed_region(const SharpScale& s, const std::uint8_t* src,
                                const std::uint32_t* lut, std::uint32_t* dst, int dst_stride,
                                Rect region, RowDimming dim) {
  scale_region(s, IndexedRows{src, lut, s.sw}, dst, dst_stride, region, dim);
}

void sharp_scale(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, int dw, int dh,
                 int dst_stride, RowDimming dim) {
  sharp_scale_region(make_sharp_scale(sw, sh, dw, dh), src, dst, dst_stride, Rect{0, 0, dw, dh},
                     dim);
}

}  // namespace outward::host
