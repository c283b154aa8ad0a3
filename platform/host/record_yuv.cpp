/*
 * Turns display frames into limited-range Y, U and V planes that keep their content between calls.
 * paint picks one of two routes: graphics whose picture is a whole multiple of the source go to
 * paint_window, which works from palette indices, and the rest is rendered to RGB and handed to
 * rgb_to_yuv420. Both routes end in luma and chroma, so they share one colour conversion. The
 * painter records the route, mode, palette and source behind the planes' content; partial repaints
 * and skipped frames rest on that record, so the caller must pass the same planes each time.
 */
#include "platform/host/record_yuv.h"

#include <algorithm>
#include <cstring>

#include "platform/vga/render.h"

namespace outward::host {

namespace {

constexpr std::uint32_t BLACK = 0xFF000000u;

// BT.709 with 8-bit limited range, in 1/65536: Y spans 16 to 235, U and V 16 to 240.
constexpr double KR = 0.2126, KB = 0.0722, KG = 1 - KR - KB;
// The cast cuts towards zero, so the half is added away from zero first: 11965.95 becomes 11966
// and -6595.8 becomes -6596.
constexpr int fixed(double v) {
  return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5));
}
// These add up to 56284, so white gives (56284 * 255 + 32768) >> 16 = 219 and luma returns 235,
// while black returns 16.
constexpr int YR = fixed(KR * 219 / 255), YG = fixed(KG * 219 / 255), YB = fixed(KB * 219 / 255);
constexpr int UR = fixed(-KR / (2 * (1 - KB)) * 224 / 255),
              UG = fixed(-KG / (2 * (1 - KB)) * 224 / 255);
constexpr int UB = -UR - UG;  // so that greys have no colour
constexpr int VG = fixed(-KG / (2 * (1 - KR)) * 224 / 255),
              VB = fixed(-KB / (2 * (1 - KR)) * 224 / 255);
// The remainder again, so the V weights sum to zero: with equal r, g and b only the rounding term
// is left, it shifts to 0, and chroma returns 128.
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

// Puts the channels in separate 21-bit lanes so that one addition sums all three. Four pixels
// reach at most 1020 per channel, which needs 10 bits, so no lane carries into the next.
inline std::uint64_t pack(std::uint32_t c) {
  return static_cast<std::uint64_t>(red(c)) << 42 | static_cast<std::uint64_t>(green(c)) << 21 |
         static_cast<std::uint64_t>(blue(c));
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
  // The weighted sum may be negative; the shift rounds down, so adding half of 2^18 first gives
  // the nearest value. Pure blue (b = 1020) yields 112, hence U = 240, the top of the range.
  u = static_cast<std::uint8_t>(128 + ((UR * r + UG * g + UB * b + (1 << 17)) >> 18));
  v = static_cast<std::uint8_t>(128 + ((VR * r + VG * g + VB * b + (1 << 17)) >> 18));
}

void rgb_to_yuv420(const std::uint32_t* rgb, int width, int height, const YuvPlanes& out) {
  // Plain loops over rows, which the compiler vectorises; a row the same as
  // the one above (scaled pictures repeat rows) is copied.
  const auto row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* p = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    std::uint8_t* o = out.y + static_cast<std::ptrdiff_t>(y) * out.y_stride;
    // The copy takes the output row written just before, so rows must be done from top to bottom;
    // row 0 has nothing above it to compare with.
    if (y > 0 && std::memcmp(p, p - width, row_bytes) == 0) {
      std::memcpy(o, o - out.y_stride, static_cast<std::size_t>(width));
      continue;
    }
    for (int x = 0; x < width; ++x) o[x] = luma(p[x]);
  }
  std::vector<std::uint32_t> r(static_cast<std::size_t>(width / 2)), g(r.size()), b(r.size());
  for (int y = 0; y < height; y += 2) {
    const std::uint32_t* p = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    // The second row of the pair; it exists for the last pair only because height is even.
    const std::uint32_t* q = p + width;
    for (int x = 0; x < width / 2; ++x) {
      const std::uint32_t a = p[2 * x], c = p[2 * x + 1], d = q[2 * x], e = q[2 * x + 1];
      r[static_cast<std::size_t>(x)] =
          (a >> 16 & 0xFF) + (c >> 16 & 0xFF) + (d >> 16 & 0xFF) + (e >> 16 & 0xFF);
      g[static_cast<std::size_t>(x)] =
          (a >> 8 & 0xFF) + (c >> 8 & 0xFF) + (d >> 8 & 0xFF) + (e >> 8 & 0xFF);
      b[static_cast<std::size_t>(x)] = (a & 0xFF) + (c & 0xFF) + (d & 0xFF) + (e & 0xFF);
    }
    std::uint8_t* u = out.u + static_cast<std::ptrdiff_t>(y / 2) * out.chroma_stride;
    std::uint8_t* v = out.v + static_cast<std::ptrdiff_t>(y / 2) * out.chroma_stride;
    for (int x = 0; x < width / 2; ++x) {
      const auto i = static_cast<std::size_t>(x);
      chroma(r[i], g[i], b[i], u[x * out.chroma_step], v[x * out.chroma_step]);
    }
  }
}

void YuvPainter::paint(const vga::Display& d, const vga::Font* font, const YuvPlanes& out) {
  const int w = size_.width, h = size_.height;
  if (d.mode == 0x13) {
    const Rect r = picture_rect(vga::GRAPHICS_WIDTH, vga::GRAPHICS_HEIGHT, size_);
    if (r.w % vga::GRAPHICS_WIDTH == 0 && r.h % vga::GRAPHICS_HEIGHT == 0) {
      // Partial repainting needs planes that came from this route with this palette. After a frame
      // by the other route window_ no longer describes the planes, so direct_ has to be checked
      // too.
      const bool same =
          painted_ && direct_ && mode_ == d.mode && std::memcmp(dac_, d.dac, sizeof dac_) == 0;
      if (!same) {
        rect_ = r;
        kx_ = r.w / vga::GRAPHICS_WIDTH;
        ky_ = r.h / vga::GRAPHICS_HEIGHT;
        // Everything starts as bar (-1), then the picture's span is filled in. With kx_ = 4,
        // output columns r.x to r.x + 3 all map to source column 0.
        source_x_.assign(static_cast<std::size_t>(w), -1);
        source_y_.assign(static_cast<std::size_t>(h), -1);
        for (int x = 0; x < r.w; ++x) source_x_[static_cast<std::size_t>(r.x + x)] = x / kx_;
        for (int y = 0; y < r.h; ++y) source_y_[static_cast<std::size_t>(r.y + y)] = y / ky_;
        std::memcpy(dac_, d.dac, sizeof dac_);
        for (int i = 0; i < 256; ++i) colours_[i] = vga::dac_colour(d.dac, i);
      }
      paint_window(d, out, !same);
      painted_ = direct_ = true;
      mode_ = d.mode;
      return;
    }
  }
  // The window's scaler; nothing to do when the picture has not changed.
  render_picture(d, font, size_, source_, picture_);
  // Equal sources are not enough: if the direct route painted last, the planes hold another
  // picture and must be converted again.
  if (painted_ && !direct_ && mode_ == d.mode && source_ == last_source_) return;
  rgb_to_yuv420(picture_.pixels.data(), w, h, out);
  // Keeps the source of the frame now in the planes for the next comparison, without copying it;
  // the old buffer is reused by the next render.
  std::swap(source_, last_source_);
  painted_ = true;
  direct_ = false;
  mode_ = d.mode;
}

void YuvPainter::paint_window(const vga::Display& d, const YuvPlanes& out, bool everything) {
  constexpr int PIXELS = vga::GRAPHICS_WIDTH * vga::GRAPHICS_HEIGHT;
  const int w = size_.width, h = size_.height;
  window_.resize(PIXELS);
  if (everything) {
    // Later partial repaints compare against this copy, so it must match what the planes show.
    std::memcpy(window_.data(), d.window, PIXELS);
    std::uint8_t lumas[256];
    for (int i = 0; i < 256; ++i) lumas[i] = luma(colours_[i]);
    const std::uint8_t black = luma(BLACK);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = out.y + static_cast<std::ptrdiff_t>(y) * out.y_stride;
      const int sy = source_y_[static_cast<std::size_t>(y)];
      // Tested before the bar case, so repeated bar rows (-1 after -1) are copied as well and only
      // the first of a run is filled.
      if (y > 0 && sy == source_y_[static_cast<std::size_t>(y) - 1]) {
        std::memcpy(row, row - out.y_stride, static_cast<std::size_t>(w));
        continue;
      }
      if (sy < 0) {
        std::memset(row, black, static_cast<std::size_t>(w));
        continue;
      }
      const std::uint8_t* src = d.window + sy * vga::GRAPHICS_WIDTH;
      for (int x = 0; x < w; ++x) {
        const int sx = source_x_[static_cast<std::size_t>(x)];
        row[x] = sx < 0 ? black : lumas[src[sx]];
      }
    }
    // Colour sums of the four pixels of each sample, the channels packed 21 bits apart.
    std::uint64_t packed[256];
    for (int i = 0; i < 256; ++i) packed[i] = pack(colours_[i]);
    const std::uint64_t bar = pack(BLACK);
    // With ky_ = 4 and no top bar, chroma rows 0 and 1 cover output rows 0 to 3, all from source
    // row 0, so the second is a copy of the first.
    for (int cy = 0; cy < h / 2; ++cy) {
      // Chroma rows over the same two source rows as the last are the same.
      const int sa = source_y_[static_cast<std::size_t>(2 * cy)];
      const int sb = source_y_[static_cast<std::size_t>(2 * cy + 1)];
      if (cy > 0 && sa == source_y_[static_cast<std::size_t>(2 * cy - 2)] &&
          sb == source_y_[static_cast<std::size_t>(2 * cy - 1)]) {
        for (std::uint8_t* plane : {out.u, out.v}) {
          std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(cy) * out.chroma_stride;
          std::memcpy(row, row - out.chroma_stride,
                      static_cast<std::size_t>(w / 2 * out.chroma_step));
          if (out.chroma_step == 2) break;  // one interleaved row holds both
        }
        continue;
      }
      // A null row marks a bar; the sums below test it before indexing, so a bar row never reads
      // the window.
      const std::uint8_t* row_a = sa < 0 ? nullptr : d.window + sa * vga::GRAPHICS_WIDTH;
      const std::uint8_t* row_b = sb < 0 ? nullptr : d.window + sb * vga::GRAPHICS_WIDTH;
      std::uint8_t* u = out.u + static_cast<std::ptrdiff_t>(cy) * out.chroma_stride;
      std::uint8_t* v = out.v + static_cast<std::ptrdiff_t>(cy) * out.chroma_stride;
      for (int cx = 0; cx < w / 2; ++cx) {
        const int xa = source_x_[static_cast<std::size_t>(2 * cx)];
        const int xb = source_x_[static_cast<std::size_t>(2 * cx + 1)];
        const std::uint64_t sum = (row_a == nullptr || xa < 0 ? bar : packed[row_a[xa]]) +
                                  (row_a == nullptr || xb < 0 ? bar : packed[row_a[xb]]) +
                                  (row_b == nullptr || xa < 0 ? bar : packed[row_b[xa]]) +
                                  (row_b == nullptr || xb < 0 ? bar : packed[row_b[xb]]);
        // Red is the top lane and needs no mask; green and blue must be cut free of the lanes
        // above them.
        chroma(static_cast<std::uint32_t>(sum >> 42),
               static_cast<std::uint32_t>(sum >> 21 & 0x1FFFFF),
               static_cast<std::uint32_t>(sum & 0x1FFFFF), u[cx * out.chroma_step],
               v[cx * out.chroma_step]);
      }
    }
    return;
  }
  for (int sy = 0; sy < vga::GRAPHICS_HEIGHT; ++sy) {
    const std::uint8_t* now = d.window + sy * vga::GRAPHICS_WIDTH;
    std::uint8_t* was = window_.data() + sy * vga::GRAPHICS_WIDTH;
    if (std::memcmp(now, was, vga::GRAPHICS_WIDTH) == 0) continue;
    for (int sx = 0; sx < vga::GRAPHICS_WIDTH; ++sx) {
      if (now[sx] == was[sx]) continue;
      // window_ has to be updated before the chroma below, because paint_chroma reads its colours
      // from there. A neighbour not yet reached still has its old value, but repaints the samples
      // it shares when its own turn comes.
      was[sx] = now[sx];
      const int x0 = rect_.x + sx * kx_, y0 = rect_.y + sy * ky_;
      const std::uint8_t y = luma(colours_[now[sx]]);
      for (int j = 0; j < ky_; ++j) {
        std::memset(out.y + static_cast<std::ptrdiff_t>(y0 + j) * out.y_stride + x0, y,
                    static_cast<std::size_t>(kx_));
      }
      // Covers every sample the block touches, even partly. With kx_ = 3, rect_.x = 0 and sx = 1
      // the block is columns 3 to 5, so samples 1 and 2 are redone, and sample 1 also takes in
      // column 2 of the pixel to the left.
      for (int cy = y0 / 2; cy <= (y0 + ky_ - 1) / 2; ++cy) {
        for (int cx = x0 / 2; cx <= (x0 + kx_ - 1) / 2; ++cx) paint_chroma(cx, cy, out);
      }
    }
  }
}

// One chroma sample from the four pixels it covers, as rgb_to_yuv420 makes it.
void YuvPainter::paint_chroma(int cx, int cy, const YuvPlanes& out) const {
  std::uint32_t r = 0, g = 0, b = 0;
  for (int j = 0; j < 2; ++j) {
    // Going back through the maps lets a sample straddle two source pixels or the edge of a bar
    // and still get the right four colours.
    const int sy = source_y_[static_cast<std::size_t>(2 * cy + j)];
    for (int i = 0; i < 2; ++i) {
      const int sx = source_x_[static_cast<std::size_t>(2 * cx + i)];
      const std::uint32_t c =
          sx < 0 || sy < 0
              ? BLACK
              : colours_[window_[static_cast<std::size_t>(sy * vga::GRAPHICS_WIDTH + sx)]];
      r += static_cast<std::uint32_t>(red(c));
      g += static_cast<std::uint32_t>(green(c));
      b += static_cast<std::uint32_t>(blue(c));
    }
  }
  // One offset serves both planes, so when they are interleaved out.v must already point at the
  // first V byte.
  const std::ptrdiff_t at =
      static_cast<std::ptrdiff_t>(cy) * out.chroma_stride + cx * out.chroma_step;
  chroma(r, g, b, out.u[at], out.v[at]);
}

}  // namespace outward::host
