// Built with -mavx2 and called only where the CPU has it.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "machine/platform.h"
#include "starfield/star_moves_lanes.h"

namespace outward {
namespace {

// Each 128-bit half of a vector holds four stars: stars 0 to 3 below, 4 to 7 above.
inline void transpose4x2(__m256i w[4]) {
  const __m256i a = _mm256_unpacklo_epi32(w[0], w[1]), b = _mm256_unpacklo_epi32(w[2], w[3]);
  const __m256i c = _mm256_unpackhi_epi32(w[0], w[1]), d = _mm256_unpackhi_epi32(w[2], w[3]);
  w[0] = _mm256_unpacklo_epi64(a, b);
  w[1] = _mm256_unpackhi_epi64(a, b);
  w[2] = _mm256_unpacklo_epi64(c, d);
  w[3] = _mm256_unpackhi_epi64(c, d);
}

constexpr std::uint16_t LANES = 8;
constexpr int STAR_SIZE_SHIFT = std::countr_zero(sizeof(Star));
static_assert(sizeof(Star) == 1u << STAR_SIZE_SHIFT);

// The stars that move in this pass, in index order, packed by the
// arithmetic stage (the spare entries take a whole vector's store past the
// last): where each one's drawn flag is in star_table, its window offsets
// before and after the move, and its paint. A star that stays rewrites its
// pixels and flag unchanged, so the pixel stage leaves it out.
struct Moved {
  std::uint16_t count;
  alignas(32) std::uint32_t flag_at[STAR_COUNT + LANES];
  alignas(32) std::uint16_t offsets[2 * (STAR_COUNT + LANES)];
  alignas(32) Paint paint[STAR_COUNT + LANES];
};
Moved moved;

// For each set of moving lanes (a bit per lane), their lane numbers in
// order, a byte each, from the lowest byte.
constexpr auto MOVING_LANES = [] {
  std::array<std::uint64_t, 1 << LANES> lanes{};
  for (std::uint32_t set = 0; set < lanes.size(); ++set) {
    int n = 0;
    for (std::uint32_t lane = 0; lane < LANES; ++lane) {
      if (set >> lane & 1) lanes[set] |= static_cast<std::uint64_t>(lane) << (8 * n++);
    }
  }
  return lanes;
}();

struct Lanes8 {
  using V = __m256i;
  static constexpr std::uint16_t COUNT = LANES;
  static constexpr bool PAINTS_STILL_STARS = false;

  static V load(const std::uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
  static void store(std::uint32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
  static V splat(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V band(V a, V b) { return _mm256_and_si256(a, b); }
  static V bor(V a, V b) { return _mm256_or_si256(a, b); }
  static V and_not(V m, V a) { return _mm256_andnot_si256(m, a); }
  static V shift_left(V a, int n) { return _mm256_slli_epi32(a, n); }
  static V shift_right(V a, int n) { return _mm256_srli_epi32(a, n); }
  static V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V saturated_sub16(V a, V b) { return _mm256_subs_epu16(a, b); }
  static V multiply_add16(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V high16(V a) { return _mm256_srli_epi32(a, 16); }
  static V to_high16(V a) { return _mm256_slli_epi32(a, 16); }
  static V high16_product(V a, std::uint16_t k) {
    return _mm256_mulhi_epu16(a, _mm256_set1_epi32(k));
  }
  static V greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static V absolute(V a) { return _mm256_abs_epi32(a); }
  // Where s is 0, so is the horizontal offset: o is 0 there.
  static V signed_like(V a, V s) { return _mm256_sign_epi32(a, s); }
  // By each lane's sign bit: the masks are whole lanes, and the byte form
  // had the compiler remake each mask from its bytes first.
  static V select(V m, V a, V b) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), _mm256_castsi256_ps(m)));
  }
  static V times_twelve(V a) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(12)); }
  static bool all(V m) { return _mm256_movemask_epi8(m) == -1; }

  static void load_stars(const Star* s, V w[4]) {
    for (int k = 0; k < 4; ++k) {
      w[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + k + 4),
                                 reinterpret_cast<const __m128i*>(s + k));
    }
    transpose4x2(w);
  }
  static void store_stars(Star* s, V w[4]) {
    transpose4x2(w);
    for (int k = 0; k < 4; ++k) {
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(s + k + 4), reinterpret_cast<__m128i*>(s + k),
                           w[k]);
    }
  }

  // The moving stars' offsets and paint, and where their flags are, packed
  // onto the end of moved.
  static void keep_moves(StarMoves&, std::uint16_t first, V offsets, V paint, V still) {
    const auto set = static_cast<std::uint32_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(still))) &
                     ((1u << COUNT) - 1);
    const V order =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&MOVING_LANES[set])));
    const V lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const V flag_at = add(_mm256_slli_epi32(add(lane, splat(first)), STAR_SIZE_SHIFT),
                          splat(offsetof(Star, drawn)));
    const std::uint16_t n = moved.count;
    const auto pack = [&](void* to, V v) {
      _mm256_storeu_si256(static_cast<V*>(to), _mm256_permutevar8x32_epi32(v, order));
    };
    pack(moved.flag_at + n, flag_at);
    pack(moved.offsets + 2 * n, offsets);
    pack(moved.paint + n, paint);
    moved.count = static_cast<std::uint16_t>(n + std::popcount(set));
  }

  static __m256d low_doubles(V i) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(i)); }
  static __m256d high_doubles(V i) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(i, 1)); }
  static V truncate(__m256d lo, __m256d hi) {
    return _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
  }
  static __m256d low_scale(V s) {
    return _mm256_cvtps_pd(_mm256_castps256_ps128(_mm256_castsi256_ps(s)));
  }
  static __m256d high_scale(V s) {
    return _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_castsi256_ps(s), 1));
  }

  static V next_scale(V scale) {
    const __m256d step = _mm256_set1_pd(SCALE_STEP);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(low_scale(scale), step));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(high_scale(scale), step));
    return _mm256_castps_si256(_mm256_set_m128(hi, lo));
  }
  static V project(const double* home, V scale, V offset) {
    const __m256d lo =
        _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(home), low_scale(scale)), low_doubles(offset));
    const __m256d hi = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(home + 4), high_scale(scale)),
                                     high_doubles(offset));
    return truncate(lo, hi);
  }
};

// The stars after the last whole group of eight, whose offsets and paint
// Lanes4 left in m, onto the end of moved, the missing lanes as stars that
// stay.
void keep_last_moves(StarMoves& m) {
  constexpr std::uint16_t first = STAR_COUNT / LANES * LANES;
  if constexpr (first < STAR_COUNT) {
    static_assert(STAR_COUNT - first == Lanes4::COUNT);
    const auto four = [](const void* p) {
      return _mm256_zextsi128_si256(_mm_load_si128(static_cast<const __m128i*>(p)));
    };
    const __m256i still = _mm256_set_m128i(
        _mm_set1_epi32(-1), _mm_load_si128(reinterpret_cast<const __m128i*>(m.still + first)));
    Lanes8::keep_moves(m, first, four(m.offsets + 2 * first), four(m.paint + first), still);
  }
}

}  // namespace

// Steps 4 and 10 for the stars that move, as draw_moves does them for all.
void draw_moves_avx2() {
  auto* const table = reinterpret_cast<std::uint8_t*>(star_table);
#pragma GCC unroll 2
  for (std::uint16_t k = 0; k < moved.count; ++k) {
    const Paint paint = moved.paint[k];
    const std::uint16_t was = moved.offsets[2 * k], now = moved.offsets[2 * k + 1];
    const std::uint8_t under = platform::window_read(was), before = platform::window_read(now);
    const std::uint8_t there = before & paint.keep_now;
    const std::uint8_t empty = there == 0;
    platform::window_write(was, under & paint.keep_was);
    platform::window_write(now, there | (paint.ink & -empty));
    table[moved.flag_at[k]] = empty;
  }
}

// Two groups of eight side by side, all of it inlined into one function, so
// that the loops make their constants once per pass (the SSE2 pass, whose
// groups hold fewer registers, is faster left as the compiler builds it).
// The upper halves are cleared on the way out, as the compiler's link-time
// build leaves them dirty, and every legacy SSE instruction after that (the
// rest of the program's) runs slower: the plain pass, timed just after it,
// took twice as long.
[[gnu::flatten]] void prepare_moves_avx2(StarMoves& m) {
  moved.count = 0;
  prepare_all<Twice<Lanes8>, Lanes8>(m);
  keep_last_moves(m);
  _mm256_zeroupper();
}

}  // namespace outward
