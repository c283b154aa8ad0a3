#include "platform/host/picture/scanlines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace outward::host {

namespace {

constexpr std::int64_t WHOLE = 256;  // a weight that keeps a value as it is

// Dims width pixels by weight w (0 to 256), the alpha byte left opaque.
void dim_row(std::uint32_t* p, int width, int w) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i weight = _mm_set1_epi16(static_cast<short>(w));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i lo =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight), half), 8);
    const __m128i hi =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight), half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x),
                     _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  const auto uw = static_cast<std::uint32_t>(w);
  for (; x < width; ++x) {
    const std::uint32_t v = p[x];
    const std::uint32_t r = ((v >> 16 & 0xFF) * uw + 128) >> 8;
    const std::uint32_t g = ((v >> 8 & 0xFF) * uw + 128) >> 8;
    const std::uint32_t b = ((v & 0xFF) * uw + 128) >> 8;
    p[x] = 0xFF000000u | r << 16 | g << 8 | b;
  }
}

}  // namespace

Scanlines make_scanlines(int picture_h, int level) {
  Scanlines s;
  s.level = level;
  s.weights.assign(static_cast<std::size_t>(std::max(picture_h, 0)), -1);
  const std::int64_t h = picture_h;
  for (std::int64_t y = 0; y < h; ++y) {
    // Row y covers [y * SCAN_LINES, (y + 1) * SCAN_LINES) in units of 1 / h
    // scan line; scan line k covers [k h, (k + 1) h).
    const std::int64_t top = y * SCAN_LINES, bottom = (y + 1) * SCAN_LINES;
    std::int64_t dimmed = 0;  // of the row's SCAN_LINES units
    for (std::int64_t k = top / h; k * h < bottom; ++k) {
      if (k % 2 == 0) continue;
      dimmed += std::min(bottom, (k + 1) * h) - std::max(top, k * h);
    }
    if (dimmed == 0) continue;
    // WHOLE where bright, level percent of it where wholly dimmed, rounded.
    const std::int64_t scale = 100 * SCAN_LINES;
    const std::int64_t kept = WHOLE * scale - WHOLE * (100 - level) * dimmed;
    s.weights[static_cast<std::size_t>(y)] = static_cast<int>((kept + scale / 2) / scale);
  }
  return s;
}

void dim_scanlines(const Scanlines& s, int y0, int rows, int width, std::uint32_t* at, int stride) {
  const int count = static_cast<int>(s.weights.size());
  for (int i = 0; i < rows; ++i, at += stride) {
    const int y = y0 + i;
    if (y < 0 || y >= count) continue;
    const int w = s.weights[static_cast<std::size_t>(y)];
    if (w >= 0) dim_row(at, width, w);
  }
}

Scanlines scanlines_for(int sh, int picture_h, int level) {
  if (level < 0 || sh != vga::GRAPHICS_HEIGHT || !scanlines_fit(picture_h)) return Scanlines{};
  return make_scanlines(picture_h, level);
}

}  // namespace outward::host
