/*
 * Converts 32-bit RGB to BT.709 4:2:0 and keeps one YUV picture up to date from display to
 * display, rewriting what may have changed and flagging the blocks it lies in. Each paint clears
 * the flags, then goes straight from palette indices if the graphics picture scales by whole
 * numbers without scanlines, or else through the renderer and the sharp scaler. Both paths compare
 * with the last display, kept in the painter, so the caller must pass the same planes again with
 * their contents untouched. A change of path or mode repaints everything.
 */
#include "platform/host/record/video/yuv.h"

#include <algorithm>
#include <cstring>

#include "platform/vga/render.h"

namespace outward::host {

namespace {

constexpr std::uint32_t BLACK = 0xFF000000u;

// BT.709 with 8-bit limited range, in 1/65536: Y spans 16 to 235, U and V 16 to 240.
constexpr double KR = 0.2126, KB = 0.0722, KG = 1 - KR - KB;
// The cast cuts towards zero, so half is added away from zero first: KR * 219 / 255 * 65536 is
// 11965.95 and gives 11966.
constexpr int fixed(double v) {
  return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5));
}
constexpr int YR = fixed(KR * 219 / 255), YG = fixed(KG * 219 / 255), YB = fixed(KB * 219 / 255);
constexpr int UR = fixed(-KR / (2 * (1 - KB)) * 224 / 255),
              UG = fixed(-KG / (2 * (1 - KB)) * 224 / 255);
// Rounded on its own UB would be 28784; as the remainder of 6596 and 22189 it is 28785, and the
// three sum to exactly zero.
constexpr int UB = -UR - UG;  // so that greys have no colour
constexpr int VG = fixed(-KG / (2 * (1 - KR)) * 224 / 255),
              VB = fixed(-KB / (2 * (1 - KR)) * 224 / 255);
constexpr int VR = -VG - VB;

inline int red(std::uint32_t c) {
  return static_cast<int>(c >> 16 & 0xFF);
}
inline int green(std::uint32_t c) {
  return static_cast<int>(c >> 8 & 0xFF);
}
inline int blue(std::uint32_t c) {
  return static_cast<int>(c & 0xFF);
}

// A colour's channels 21 bits apart, so that four can be summed in one add.
inline std::uint64_t pack(std::uint32_t c) {
  return static_cast<std::uint64_t>(red(c)) << 42 | static_cast<std::uint64_t>(green(c)) << 21 |
         static_cast<std::uint64_t>(blue(c));
}

inline void chroma_of_sum(std::uint64_t sum, std::uint8_t& u, std::uint8_t& v) {
  chroma(static_cast<std::uint32_t>(sum >> 42), static_cast<std::uint32_t>(sum >> 21 & 0x1FFFFF),
         static_cast<std::uint32_t>(sum & 0x1FFFFF), u, v);
}

inline std::ptrdiff_t at(int row, int stride) {
  return static_cast<std::ptrdiff_t>(row) * stride;
}

// The rows and columns of r rounded out to whole chroma samples, inside w x h.
Rect even(Rect r, int w, int h) {
  // Near edges round down and far ones up: x 5 and w 4 cover columns 5 to 8 and become 4 to 9. A
  // far edge cut off at w or h is even if that size is.
  const int x0 = std::max(0, r.x) & ~1, y0 = std::max(0, r.y) & ~1;
  const int x1 = std::min(w, (r.x + r.w + 1) & ~1), y1 = std::min(h, (r.y + r.h + 1) & ~1);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::uint8_t luma(std::uint32_t c) {
  return static_cast<std::uint8_t>(16 +
                                   ((YR * red(c) + YG * green(c) + YB * blue(c) + 32768) >> 16));
}

void chroma(std::uint32_t r4, std::uint32_t g4, std::uint32_t b4, std::uint8_t& u,
            std::uint8_t& v) {
  // Sums of four (at most 1020) times coefficients below 2^13: well inside 32 bits.
  // Divided by 4 x 65536 with rounding.
  const auto r = static_cast<int>(r4), g = static_cast<int>(g4), b = static_cast<int>(b4);
  // Pure blue gives 1020 x 28785, which is 112 after the shift and makes U 240; pure yellow gives
  // -112 and 16.
  u = static_cast<std::uint8_t>(128 + ((UR * r + UG * g + UB * b + (1 << 17)) >> 18));
  v = static_cast<std::uint8_t>(128 + ((VR * r + VG * g + VB * b + (1 << 17)) >> 18));
}

void rgb_to_yuv420(const std::uint32_t* rgb, int width, int height, const YuvPlanes& out) {
  rgb_to_yuv420(rgb, width, Rect{0, 0, width, height}, out);
}

// The region's four numbers must be even: the chroma loop takes rows and columns in pairs, so an
// odd width would lose its last column and an odd height would read a row past the region.
void rgb_to_yuv420(const std::uint32_t* rgb, int width, Rect region, const YuvPlanes& out) {
  if (region.w <= 0 || region.h <= 0) return;
  // Plain loops over rows, which the compiler vectorises; a row the same as
  // the one above (scaled pictures repeat rows) is copied.
  const auto n = static_cast<std::size_t>(region.w);
  const auto row_of = [&](int y) {
    return rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(region.x);
  };
  for (int y = region.y; y < region.y + region.h; ++y) {
    const std::uint32_t* p = row_of(y);
    std::uint8_t* o = out.y + at(y, out.y_stride) + region.x;
    // The first row is left out: convert passes a band with nothing before its row 0, and the luma
    // above was not written by this call.
    if (y > region.y && std::memcmp(p, p - width, n * sizeof *p) == 0) {
      std::memcpy(o, o - out.y_stride, n);
      continue;
    }
    for (std::size_t x = 0; x < n; ++x) o[x] = luma(p[x]);
  }
  std::vector<std::uint32_t> r(n / 2), g(r.size()), b(r.size());
  for (int y = region.y; y < region.y + region.h; y += 2) {
    const std::uint32_t* p = row_of(y);
    const std::uint32_t* q = p + width;
    for (std::size_t x = 0; x < n / 2; ++x) {
      const std::uint32_t a = p[2 * x], c = p[2 * x + 1], d = q[2 * x], e = q[2 * x + 1];
      r[x] = (a >> 16 & 0xFF) + (c >> 16 & 0xFF) + (d >> 16 & 0xFF) + (e >> 16 & 0xFF);
      g[x] = (a >> 8 & 0xFF) + (c >> 8 & 0xFF) + (d >> 8 & 0xFF) + (e >> 8 & 0xFF);
      b[x] = (a & 0xFF) + (c & 0xFF) + (d & 0xFF) + (e & 0xFF);
    }
    const std::ptrdiff_t row = at(y / 2, out.chroma_stride) + region.x / 2 * out.chroma_step;
    std::uint8_t* u = out.u + row;
    std::uint8_t* v = out.v + row;
    for (std::size_t x = 0; x < n / 2; ++x) {
      chroma(r[x], g[x], b[x], u[x * static_cast<std::size_t>(out.chroma_step)],
             v[x * static_cast<std::size_t>(out.chroma_step)]);
    }
  }
}

// A part block at the right or bottom edge counts as one: 350 rows in blocks of 16 make 22.
// touched_ takes its size from the two counts, so the class must declare them before it.
YuvPainter::YuvPainter(const PictureSize& size)
    : size_(size),
      blocks_x_((size.width + BLOCK - 1) / BLOCK),
      blocks_y_((size.height + BLOCK - 1) / BLOCK),
      touched_(static_cast<std::size_t>(blocks_x_) * static_cast<std::size_t>(blocks_y_)) {}

void YuvPainter::paint(const vga::Display& d, const vga::Font* font, const YuvPlanes& out) {
  std::fill(touched_.begin(), touched_.end(), 0);
  if (d.mode == vga::MODE_GRAPHICS) {
    const Rect r = picture_rect(vga::GRAPHICS_WIDTH, vga::GRAPHICS_HEIGHT, size_);
    // Scanlines dim rows the direct path would paint from the window alone.
    if (r.w % vga::GRAPHICS_WIDTH == 0 && r.h % vga::GRAPHICS_HEIGHT == 0 &&
        !scanlines_apply(size_)) {
      // The maps, the window copy and the palette tables are kept by the direct path alone, so
      // after a scaled display they are out of date. direct_ implies graphics mode, so the mode
      // needs no check here.
      const bool everything = !painted_ || !direct_;
      if (everything) {
        const int w = size_.width, h = size_.height;
        rect_ = r;
        kx_ = r.w / vga::GRAPHICS_WIDTH;
        ky_ = r.h / vga::GRAPHICS_HEIGHT;
        // -1 marks the bars. With kx_ 5 and the picture at column 10, columns 10 to 14 map to
        // source column 0 and column 17 to 1.
        source_x_.assign(static_cast<std::size_t>(w), -1);
        source_y_.assign(static_cast<std::size_t>(h), -1);
        for (int x = 0; x < r.w; ++x) source_x_[static_cast<std::size_t>(r.x + x)] = x / kx_;
        for (int y = 0; y < r.h; ++y) source_y_[static_cast<std::size_t>(r.y + y)] = y / ky_;
      }
      paint_window(d, out, everything);
      painted_ = direct_ = true;
      mode_ = d.mode;
      return;
    }
  }
  paint_scaled(d, font, out, !painted_ || direct_ || mode_ != d.mode);
  painted_ = true;
  direct_ = false;
  mode_ = d.mode;
}

void YuvPainter::touch(Rect r) {
  if (r.w <= 0 || r.h <= 0) return;
  // r must lie inside the picture, or the flags would run into the next row of blocks. The last
  // pixel counts, not the edge after it: in blocks of 16, x 30 and w 2 stay in block 1, while w 3
  // reaches block 2.
  const int bx0 = r.x / BLOCK, bx1 = (r.x + r.w - 1) / BLOCK;
  for (int by = r.y / BLOCK; by <= (r.y + r.h - 1) / BLOCK; ++by) {
    std::memset(touched_.data() + static_cast<std::ptrdiff_t>(by) * blocks_x_ + bx0, 1,
                static_cast<std::size_t>(bx1 - bx0 + 1));
  }
}

// Repaints the pixels whose index or whose index's colour changed, in runs
// along each row; everything repaints all (after a change of mode or geometry).
void YuvPainter::paint_window(const vga::Display& d, const YuvPlanes& out, bool everything) {
  constexpr int W = vga::GRAPHICS_WIDTH;
  const int w = size_.width, h = size_.height;
  bool recoloured[256];
  bool any = everything;
  // Palette first: the spans below read lumas_ and packed_, also for neighbours that did not
  // change, so all entries must be current before anything is painted.
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = vga::dac_colour(d.dac, i);
    recoloured[i] = everything || c != colours_[i];
    if (!recoloured[i]) continue;
    any = true;
    colours_[i] = c;
    lumas_[i] = luma(c);
    packed_[i] = pack(c);
  }
  if (everything) {
    // The copy now equals the window, so rows are repainted because every index counts as
    // recoloured, not because they differ.
    window_.assign(d.window, d.window + W * vga::GRAPHICS_HEIGHT);
    // Black first, for the bars; the picture is painted over it.
    std::uint8_t u = 0, v = 0;
    chroma_of_sum(4 * pack(BLACK), u, v);
    for (int y = 0; y < h; ++y) {
      std::memset(out.y + at(y, out.y_stride), luma(BLACK), static_cast<std::size_t>(w));
    }
    for (int cy = 0; cy < h / 2; ++cy) {
      for (int cx = 0; cx < w / 2; ++cx) {
        const std::ptrdiff_t i = at(cy, out.chroma_stride) + cx * out.chroma_step;
        out.u[i] = u;
        out.v[i] = v;
      }
    }
    touch(Rect{0, 0, w, h});
  }
  for (int sy = 0; sy < vga::GRAPHICS_HEIGHT; ++sy) {
    const std::uint8_t* now = d.window + sy * W;
    std::uint8_t* was = window_.data() + sy * W;
    // Equal indices prove a row unchanged only while no colour changed.
    if (!any && std::memcmp(now, was, W) == 0) continue;
    auto stale = [&](int sx) { return now[sx] != was[sx] || recoloured[now[sx]]; };
    for (int sx = 0; sx < W;) {
      if (!stale(sx)) {
        ++sx;
        continue;
      }
      int end = sx + 1;
      while (end < W && stale(end)) ++end;
      std::memcpy(was + sx, now + sx, static_cast<std::size_t>(end - sx));
      paint_span(d, sy, sx, end, out);
      sx = end;
    }
  }
}

// Source pixels sx0 to sx1 - 1 of row sy, and the chroma samples over them;
// a sample at either end also covers a neighbour, read from the window as it is now.
void YuvPainter::paint_span(const vga::Display& d, int sy, int sx0, int sx1, const YuvPlanes& out) {
  constexpr int W = vga::GRAPHICS_WIDTH;
  const int x0 = rect_.x + sx0 * kx_, x1 = rect_.x + sx1 * kx_;
  const int y0 = rect_.y + sy * ky_, y1 = y0 + ky_;
  const std::uint8_t* src = d.window + sy * W;
  std::uint8_t* first = out.y + at(y0, out.y_stride);
  for (int sx = sx0; sx < sx1; ++sx) {
    std::memset(first + rect_.x + sx * kx_, lumas_[src[sx]], static_cast<std::size_t>(kx_));
  }
  for (int y = y0 + 1; y < y1; ++y) {
    std::memcpy(out.y + at(y, out.y_stride) + x0, first + x0, static_cast<std::size_t>(x1 - x0));
  }
  // Rounded outwards: with kx_ 5 and no bar, source pixel 1 covers columns 5 to 9, so samples 2 to
  // 4 are redone, and sample 2 also takes in column 4 of source pixel 0.
  const int cx0 = x0 / 2, cx1 = (x1 + 1) / 2;
  const auto bytes = static_cast<std::size_t>((cx1 - cx0) * out.chroma_step);
  for (int cy = y0 / 2; cy < (y1 + 1) / 2; ++cy) {
    // The source rows under the sample's two output rows differ where it straddles an edge. The
    // picture's height must be even for 2 * cy + 1 to stay in the map.
    const int sa = source_y_[static_cast<std::size_t>(2 * cy)];
    const int sb = source_y_[static_cast<std::size_t>(2 * cy + 1)];
    std::uint8_t* u = out.u + at(cy, out.chroma_stride);
    std::uint8_t* v = out.v + at(cy, out.chroma_stride);
    // A chroma row over the same two source rows as the one above is the same.
    if (cy > y0 / 2 && sa == source_y_[static_cast<std::size_t>(2 * cy - 2)] &&
        sb == source_y_[static_cast<std::size_t>(2 * cy - 1)]) {
      const std::ptrdiff_t from = cx0 * out.chroma_step;
      std::memcpy(u + from, u + from - out.chroma_stride, bytes);
      // Interleaved, the copy from u has already brought V along.
      if (out.chroma_step == 1) std::memcpy(v + from, v + from - out.chroma_stride, bytes);
      continue;
    }
    const std::uint8_t* row_a = sa < 0 ? nullptr : d.window + sa * W;
    const std::uint8_t* row_b = sb < 0 ? nullptr : d.window + sb * W;
    const std::uint64_t bar = pack(BLACK);
    for (int cx = cx0; cx < cx1; ++cx) {
      const int xa = source_x_[static_cast<std::size_t>(2 * cx)];
      const int xb = source_x_[static_cast<std::size_t>(2 * cx + 1)];
      const std::uint64_t sum = (row_a == nullptr || xa < 0 ? bar : packed_[row_a[xa]]) +
                                (row_a == nullptr || xb < 0 ? bar : packed_[row_a[xb]]) +
                                (row_b == nullptr || xa < 0 ? bar : packed_[row_b[xa]]) +
                                (row_b == nullptr || xb < 0 ? bar : packed_[row_b[xb]]);
      chroma_of_sum(sum, u[cx * out.chroma_step], v[cx * out.chroma_step]);
    }
  }
  touch(even(Rect{x0, y0, x1 - x0, y1 - y0}, size_.width, size_.height));
}

// Through the window's scaler: only the output a changed band of source rows
// reaches is scaled and converted again.
void YuvPainter::paint_scaled(const vga::Display& d, const vga::Font* font, const YuvPlanes& out,
                              bool everything) {
  const int w = size_.width, h = size_.height;
  int sw = 0, sh = 0;
  vga::render_size(d, sw, sh);
  source_.resize(vga::MAX_RENDER_PIXELS);
  vga::render(d, font, source_.data());
  if (everything) {
    // Worked out here alone and reused until the next full repaint, so sw and sh must stay the
    // same while the mode does.
    rect_ = picture_rect(sw, sh, size_);
    scale_ = make_sharp_scale(sw, sh, rect_.w, rect_.h);
    band_scale_ = scale_;
    scanlines_ = scanlines_for(sh, rect_.h, size_.scanlines);
    convert(Rect{0, 0, w, h}, out);
    std::swap(source_, last_source_);
    return;
  }
  const auto row_bytes = static_cast<std::size_t>(sw) * sizeof(std::uint32_t);
  auto row_now = [&](int y) { return source_.data() + at(y, sw); };
  auto row_was = [&](int y) { return last_source_.data() + at(y, sw); };
  auto changed = [&](int y) { return std::memcmp(row_now(y), row_was(y), row_bytes) != 0; };
  for (int y = 0; y < sh;) {
    if (!changed(y)) {
      ++y;
      continue;
    }
    int c0 = sw, c1 = 0, end = y;
    for (; end < sh && changed(end); ++end) {
      const std::uint32_t *now = row_now(end), *was = row_was(end);
      // The row is known to differ, so both scans stop without a bound check; changes in columns 3
      // and 7 give a 3 and b 8.
      int a = 0, b = sw;
      while (now[a] == was[a]) ++a;
      while (now[b - 1] == was[b - 1]) --b;
      c0 = std::min(c0, a);
      c1 = std::max(c1, b);
    }
    const Rect reach = sharp_scale_reach(scale_, Rect{c0, y, c1 - c0, end - y});
    convert(even(Rect{rect_.x + reach.x, rect_.y + reach.y, reach.w, reach.h}, w, h), out);
    y = end;
  }
  // Swapped last, as convert scales from source_; this display then becomes the one the next is
  // compared with.
  std::swap(source_, last_source_);
}

// Scales region (even) a band of rows at a time and converts it, so that the
// scaled picture is never held whole; the bars around it are black.
void YuvPainter::convert(Rect region, const YuvPlanes& out) {
  // Even, so that each band starts on a whole chroma row; a region of 40 rows goes as 16, 16 and
  // 8.
  constexpr int ROWS = 16;
  const int w = size_.width;
  band_.resize(static_cast<std::size_t>(w) * ROWS);
  for (int y = region.y; y < region.y + region.h; y += ROWS) {
    const int rows = std::min(ROWS, region.y + region.h - y);
    // What the scaler does not write stays black and becomes the bar; without this the band before
    // would show through.
    std::fill(band_.begin(), band_.end(), BLACK);
    const int top = std::max(y, rect_.y), bottom = std::min(y + rows, rect_.y + rect_.h);
    const int left = std::max(region.x, rect_.x);
    const int right = std::min(region.x + region.w, rect_.x + rect_.w);
    if (top < bottom && left < right) {
      // The scaling of just these rows: the band's own row taps.
      const auto taps = scale_.ty.begin() + (top - rect_.y);
      // Row 0 of the band's scale must be the picture's row top - rect_.y: with rect_.y 60 and a
      // full band at 64, taps 4 to 19 are taken.
      band_scale_.ty.assign(taps, taps + (bottom - top));
      band_scale_.dh = bottom - top;
      RowDimming dim = scanlines_.dimming();
      // Shifted by the same rows as the taps, or the scanlines would start afresh in each band.
      if (dim != nullptr) dim += top - rect_.y;
      sharp_scale_region(band_scale_, source_.data(), band_.data() + at(top - y, w) + rect_.x, w,
                         Rect{left - rect_.x, 0, right - left, bottom - top}, dim);
    }
    // The band is read from its own row 0, so the planes are moved down to row y instead; y is
    // even, so y / 2 is exact.
    YuvPlanes rows_out = out;
    rows_out.y = out.y + at(y, out.y_stride);
    rows_out.u = out.u + at(y / 2, out.chroma_stride);
    rows_out.v = out.v + at(y / 2, out.chroma_stride);
    rgb_to_yuv420(band_.data(), w, Rect{region.x, 0, region.w, rows}, rows_out);
  }
  touch(region);
}

}  // namespace outward::host
