#include "platform/host/picture/scaler_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace outward::host {

void mix_rows_plain(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                    std::uint32_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = mix(p[i], q[i], w);
}

void mix_columns_plain(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                       std::uint32_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = mix(p[i], q[i], w4[4 * i]);
}

#if defined(__SSE2__)

namespace {

// Four pixels at once, each channel widened to 16 bits: p x (256 - w) + q x w
// is at most 255 x 256 and the rounding 128 more, so nothing overflows; the
// alpha channel of opaque pixels mixes to 255 by the same sum.
inline __m128i mix4(__m128i p, __m128i q, __m128i w_lo, __m128i w_hi) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
  const __m128i p_lo = _mm_unpacklo_epi8(p, zero), p_hi = _mm_unpackhi_epi8(p, zero);
  const __m128i q_lo = _mm_unpacklo_epi8(q, zero), q_hi = _mm_unpackhi_epi8(q, zero);
  const __m128i lo =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p_lo, _mm_sub_epi16(full, w_lo)),
                                                 _mm_mullo_epi16(q_lo, w_lo)),
                                   half),
                     8);
  const __m128i hi =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p_hi, _mm_sub_epi16(full, w_hi)),
                                                 _mm_mullo_epi16(q_hi, w_hi)),
                                   half),
                     8);
  return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

}  // namespace

void mix_rows(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w, std::uint32_t* out,
              std::size_t n) {
  std::size_t i = 0;
  const __m128i wv = _mm_set1_epi16(static_cast<short>(w));
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mix4(a, b, wv, wv));
  }
  mix_rows_plain(p + i, q + i, w, out + i, n - i);
}

void mix_columns(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                 std::uint32_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    const __m128i w_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w4 + 4 * i));
    const __m128i w_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w4 + 4 * i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mix4(a, b, w_lo, w_hi));
  }
  mix_columns_plain(p + i, q + i, w4 + 4 * i, out + i, n - i);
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

#endif

}  // namespace outward::host
