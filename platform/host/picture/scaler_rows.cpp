/*
 * Mixes and dims rows of pixels, four at a time where SSE2 is compiled in and one at a time
 * otherwise. The vector loops widen bytes to 16-bit lanes, work on those, pack them back, and hand
 * the last zero to three pixels to the plain loop of the same kind. Without SSE2 the plain loops
 * do the whole row. One row can pass through both paths, so their rounding must agree to the bit.
 * Nothing is kept between calls.
 */
#include "platform/host/picture/scaler_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace outward::host {

void mix_rows_plain(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                    std::uint32_t* out, std::size_t n) {
  // mix returns p or q untouched at w 0 and 256, while the vector path forces alpha to 255, so the
  // two agree only for opaque input.
  for (std::size_t i = 0; i < n; ++i) out[i] = mix(p[i], q[i], w);
}

void mix_columns_plain(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                       std::uint32_t* out, std::size_t n) {
  // Only the first of a pixel's four weights is read here; the vector loop uses all four, so they
  // must be equal.
  for (std::size_t i = 0; i < n; ++i) out[i] = mix(p[i], q[i], w4[4 * i]);
}

void dim_pixels_plain(const std::uint32_t* p, std::uint32_t d, std::uint32_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = dim(p[i], d);
}

void mix_rows_dimmed_plain(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                           std::uint32_t d, std::uint32_t* out, std::size_t n) {
  // Two roundings, not one combined: channels 0 and 1 with w = 128 mix to 1, and d = 128 keeps it
  // at 1, where a single product of 0.25 would round to 0.
  for (std::size_t i = 0; i < n; ++i) out[i] = dim(mix(p[i], q[i], w), d);
}

#if defined(__SSE2__)

namespace {

// Two pixels' channels, 16 bits each: the low or high half of four pixels.
struct Wide {
  __m128i lo, hi;
};

inline Wide widen(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  return Wide{_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
}

inline __m128i narrow(Wide v) {
  // Packing saturates to 0 to 255, but the shifted lanes never exceed 255, so nothing is clamped.
  return _mm_or_si128(_mm_packus_epi16(v.lo, v.hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Four pixels mixed, each channel widened to 16 bits: p x (256 - w) + q x w
// is at most 255 x 256 and the rounding 128 more, so nothing overflows.
inline Wide mix4(__m128i p, __m128i q, __m128i w_lo, __m128i w_hi) {
  const __m128i full = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
  const Wide a = widen(p), b = widen(q);
  // Products can pass 32767, yet the low 16 bits are right unsigned, and the logical shift reads
  // them so; an arithmetic shift would not. For 10 and 20 at w = 64: (1920 + 1280 + 128) >> 8 =
  // 13.
  const __m128i lo =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a.lo, _mm_sub_epi16(full, w_lo)),
                                                 _mm_mullo_epi16(b.lo, w_lo)),
                                   half),
                     8);
  const __m128i hi =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a.hi, _mm_sub_epi16(full, w_hi)),
                                                 _mm_mullo_epi16(b.hi, w_hi)),
                                   half),
                     8);
  return Wide{lo, hi};
}

// Widened channels dimmed by d: v x d + 128 is at most 255 x 256 + 128.
inline Wide dim4(Wide v, __m128i d) {
  const __m128i half = _mm_set1_epi16(128);
  // Alpha is dimmed along with the colours, 255 at d = 128 becoming 128, so the result must go
  // through narrow.
  return Wide{_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v.lo, d), half), 8),
              _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v.hi, d), half), 8)};
}

inline __m128i load(const std::uint32_t* p) {
  // Unaligned access, so a row may start at any pixel.
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(std::uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

void mix_rows(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w, std::uint32_t* out,
              std::size_t n) {
  std::size_t i = 0;
  const __m128i wv = _mm_set1_epi16(static_cast<short>(w));
  for (; i + 4 <= n; i += 4) store(out + i, narrow(mix4(load(p + i), load(q + i), wv, wv)));
  // For n = 10 the loop above does eight pixels and this the last two.
  mix_rows_plain(p + i, q + i, w, out + i, n - i);
}

void mix_columns(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                 std::uint32_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Pixels i and i + 1 take eight weights here, i + 2 and i + 3 the next eight.
    const __m128i w_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w4 + 4 * i));
    const __m128i w_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w4 + 4 * i + 8));
    store(out + i, narrow(mix4(load(p + i), load(q + i), w_lo, w_hi)));
  }
  mix_columns_plain(p + i, q + i, w4 + 4 * i, out + i, n - i);
}

void dim_pixels(const std::uint32_t* p, std::uint32_t d, std::uint32_t* out, std::size_t n) {
  std::size_t i = 0;
  const __m128i dv = _mm_set1_epi16(static_cast<short>(d));
  // Each group is loaded whole before it is stored, which lets out be p.
  for (; i + 4 <= n; i += 4) store(out + i, narrow(dim4(widen(load(p + i)), dv)));
  dim_pixels_plain(p + i, d, out + i, n - i);
}

void mix_rows_dimmed(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                     std::uint32_t d, std::uint32_t* out, std::size_t n) {
  std::size_t i = 0;
  const __m128i wv = _mm_set1_epi16(static_cast<short>(w));
  const __m128i dv = _mm_set1_epi16(static_cast<short>(d));
  // The mix's alpha channel is 255, as the plain mix gives it, before the
  // dimming; narrow makes it opaque again.
  for (; i + 4 <= n; i += 4)
    store(out + i, narrow(dim4(mix4(load(p + i), load(q + i), wv, wv), dv)));
  mix_rows_dimmed_plain(p + i, q + i, w, d, out + i, n - i);
}

#else

void mix_rows(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w, std::uint32_t* out,
              std::size_t n) {
  mix_rows_plain(p, q, w, out, n);
}

void mix_columns(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                 std::uint32_t* out, std::size_t n) {
  mix_columns_plain(p, q, w4, out, n);
}

void dim_pixels(const std::uint32_t* p, std::uint32_t d, std::uint32_t* out, std::size_t n) {
  dim_pixels_plain(p, d, out, n);
}

void mix_rows_dimmed(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                     std::uint32_t d, std::uint32_t* out, std::size_t n) {
  mix_rows_dimmed_plain(p, q, w, d, out, n);
}

#endif

}  // namespace outward::host
