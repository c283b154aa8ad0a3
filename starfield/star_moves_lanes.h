// The arithmetic stage of the vectorised pass, written once over a set of
// lanes: Lanes4 (SSE2, here) and Lanes8 (AVX2, star_moves_avx2.cpp). Each
// lane does for one star exactly the integer and IEEE double operations of
// update_star, in the same order and with nothing fused, so it gives the same
// bits. Included by one source file per instruction set; everything here has
// internal linkage, so the linker never swaps one set's copy for another's.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "machine/framebuffer.h"
#include "starfield/star_moves.h"
#include "starfield/stars.h"

namespace outward {
namespace {

// The stages read and write each record as four 32-bit words.
static_assert(sizeof(Star) == 16);
static_assert(offsetof(Star, depth) == 0 && offsetof(Star, home_x) == 2);
static_assert(offsetof(Star, home_y) == 4 && offsetof(Star, delay) == 6);
static_assert(offsetof(Star, tick) == 8 && offsetof(Star, scale) == 12);

constexpr std::uint32_t LOW16 = 0xFFFF;
// The colour's byte of a record's third word.
constexpr std::uint32_t COLOUR_BITS = 0x00FF0000;
constexpr std::uint32_t RECYCLE_SCALE_BITS = std::bit_cast<std::uint32_t>(RECYCLE_SCALE);

// Words 0 to 3 of four records become four vectors, word k of each star in w[k];
// the same shuffle turns them back.
inline void transpose4(__m128i w[4]) {
  const __m128i a = _mm_unpacklo_epi32(w[0], w[1]), b = _mm_unpacklo_epi32(w[2], w[3]);
  const __m128i c = _mm_unpackhi_epi32(w[0], w[1]), d = _mm_unpackhi_epi32(w[2], w[3]);
  w[0] = _mm_unpacklo_epi64(a, b);
  w[1] = _mm_unpackhi_epi64(a, b);
  w[2] = _mm_unpacklo_epi64(c, d);
  w[3] = _mm_unpackhi_epi64(c, d);
}

struct Lanes4 {
  using V = __m128i;
  static constexpr std::uint16_t COUNT = 4;
  // Whether the pixel stage takes every star, or only those that move.
  static constexpr bool PAINTS_STILL_STARS = true;

  static V load(const std::uint32_t* p) { return _mm_load_si128(reinterpret_cast<const V*>(p)); }
  static void store(std::uint32_t* p, V v) { _mm_store_si128(reinterpret_cast<V*>(p), v); }
  static V splat(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static V add(V a, V b) { return _mm_add_epi32(a, b); }
  static V sub(V a, V b) { return _mm_sub_epi32(a, b); }
  static V band(V a, V b) { return _mm_and_si128(a, b); }
  static V bor(V a, V b) { return _mm_or_si128(a, b); }
  static V and_not(V m, V a) { return _mm_andnot_si128(m, a); }
  static V shift_left(V a, int n) { return _mm_slli_epi32(a, n); }
  static V shift_right(V a, int n) { return _mm_srli_epi32(a, n); }
  static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
  static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V saturated_sub16(V a, V b) { return _mm_subs_epu16(a, b); }
  static V multiply_add16(V a, V b) { return _mm_madd_epi16(a, b); }
  static V high16(V a) { return _mm_srli_epi32(a, 16); }
  static V to_high16(V a) { return _mm_slli_epi32(a, 16); }
  // (a * k) >> 16 for a and k below 65,536.
  static V high16_product(V a, std::uint16_t k) { return _mm_mulhi_epu16(a, _mm_set1_epi32(k)); }
  static V greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  static V times_twelve(V a) { return _mm_add_epi32(_mm_slli_epi32(a, 3), _mm_slli_epi32(a, 2)); }
  static V absolute(V a) {
    const V sign = _mm_srai_epi32(a, 31);
    return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
  }
  // a negated where s is negative.
  static V signed_like(V a, V s) {
    const V sign = _mm_srai_epi32(s, 31);
    return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
  }
  static V select(V m, V a, V b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  }
  static bool all(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }

  static void load_stars(const Star* s, V w[4]) {
    for (int k = 0; k < 4; ++k) w[k] = _mm_loadu_si128(reinterpret_cast<const V*>(s + k));
    transpose4(w);
  }
  static void store_stars(Star* s, V w[4]) {
    transpose4(w);
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<V*>(s + k), w[k]);
  }

  // The pixel stage's input: each star's offsets (was | now << 16) and paint.
  static void keep_moves(StarMoves& m, std::uint16_t first, V offsets, V paint, V) {
    store(reinterpret_cast<std::uint32_t*>(m.offsets + 2 * first), offsets);
    store(reinterpret_cast<std::uint32_t*>(m.paint + first), paint);
  }

  // Stars 0, 1 and 2, 3 as pairs of doubles.
  static __m128d low_doubles(V i) { return _mm_cvtepi32_pd(i); }
  static __m128d high_doubles(V i) { return _mm_cvtepi32_pd(_mm_shuffle_epi32(i, 0xEE)); }
  static V truncate(__m128d lo, __m128d hi) {
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
  }

  // scale + SCALE_STEP in double, rounded to float.
  static V next_scale(V scale) {
    const __m128 f = _mm_castsi128_ps(scale);
    const __m128d step = _mm_set1_pd(SCALE_STEP);
    const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(f), step));
    const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), step));
    return _mm_castps_si128(_mm_movelh_ps(lo, hi));
  }
  // trunc(home * scale + offset), the scale a float widened to double.
  static V project(const double* home, V scale, V offset) {
    const __m128 f = _mm_castsi128_ps(scale);
    const __m128d lo =
        _mm_add_pd(_mm_mul_pd(_mm_load_pd(home), _mm_cvtps_pd(f)), low_doubles(offset));
    const __m128d hi = _mm_add_pd(
        _mm_mul_pd(_mm_load_pd(home + 2), _mm_cvtps_pd(_mm_movehl_ps(f, f))), high_doubles(offset));
    return truncate(lo, hi);
  }
};

// Two groups of lanes side by side, each operation done on both: the two
// groups' long chains of dependent steps then run interleaved.
template <class L>
struct Twice {
  struct V {
    typename L::V a, b;
  };
  static constexpr std::uint16_t COUNT = 2 * L::COUNT;
  static constexpr bool PAINTS_STILL_STARS = L::PAINTS_STILL_STARS;
  using U = typename L::V;

  template <U (*op)(U, U)>
  static V both(V x, V y) {
    return {op(x.a, y.a), op(x.b, y.b)};
  }
  static V load(const std::uint32_t* p) { return {L::load(p), L::load(p + L::COUNT)}; }
  static void store(std::uint32_t* p, V v) {
    L::store(p, v.a);
    L::store(p + L::COUNT, v.b);
  }
  static V splat(std::uint32_t v) { return {L::splat(v), L::splat(v)}; }
  static V add(V x, V y) { return both<L::add>(x, y); }
  static V sub(V x, V y) { return both<L::sub>(x, y); }
  static V band(V x, V y) { return both<L::band>(x, y); }
  static V bor(V x, V y) { return both<L::bor>(x, y); }
  static V bxor(V x, V y) { return both<L::bxor>(x, y); }
  static V and_not(V x, V y) { return both<L::and_not>(x, y); }
  static V greater(V x, V y) { return both<L::greater>(x, y); }
  static V equal(V x, V y) { return both<L::equal>(x, y); }
  static V sub16(V x, V y) { return both<L::sub16>(x, y); }
  static V saturated_sub16(V x, V y) { return both<L::saturated_sub16>(x, y); }
  static V multiply_add16(V x, V y) { return both<L::multiply_add16>(x, y); }
  static V shift_left(V x, int n) { return {L::shift_left(x.a, n), L::shift_left(x.b, n)}; }
  static V shift_right(V x, int n) { return {L::shift_right(x.a, n), L::shift_right(x.b, n)}; }
  static V absolute(V x) { return {L::absolute(x.a), L::absolute(x.b)}; }
  static V times_twelve(V x) { return {L::times_twelve(x.a), L::times_twelve(x.b)}; }
  static V signed_like(V x, V y) { return both<L::signed_like>(x, y); }
  static V high16(V x) { return {L::high16(x.a), L::high16(x.b)}; }
  static V to_high16(V x) { return {L::to_high16(x.a), L::to_high16(x.b)}; }
  static V high16_product(V x, std::uint16_t k) {
    return {L::high16_product(x.a, k), L::high16_product(x.b, k)};
  }
  static V select(V m, V x, V y) { return {L::select(m.a, x.a, y.a), L::select(m.b, x.b, y.b)}; }
  static bool all(V m) { return L::all(L::band(m.a, m.b)); }
  static void load_stars(const Star* s, V w[4]) {
    U a[4], b[4];
    L::load_stars(s, a);
    L::load_stars(s + L::COUNT, b);
    for (int k = 0; k < 4; ++k) w[k] = {a[k], b[k]};
  }
  static void store_stars(Star* s, V w[4]) {
    U a[4], b[4];
    for (int k = 0; k < 4; ++k) {
      a[k] = w[k].a;
      b[k] = w[k].b;
    }
    L::store_stars(s, a);
    L::store_stars(s + L::COUNT, b);
  }
  static void keep_moves(StarMoves& m, std::uint16_t first, V offsets, V paint, V still) {
    L::keep_moves(m, first, offsets.a, paint.a, still.a);
    L::keep_moves(m, first + L::COUNT, offsets.b, paint.b, still.b);
  }
  static V next_scale(V x) { return {L::next_scale(x.a), L::next_scale(x.b)}; }
  static V project(const double* h, V s, V o) {
    return {L::project(h, s.a, o.a), L::project(h + L::COUNT, s.b, o.b)};
  }
};

// trunc(o * HORIZONTAL_FACTOR / 2) for o from 0 to 65,535 is (8 * o) / 5,
// which is (12 * o + (o * 0xCCCD >> 16)) >> 3: 0xCCCD / 65,536 is 0.8 plus
// less than 0.2 / 65,536, too little to reach the next integer.
template <class L>
typename L::V horizontal_offset(typename L::V o) {
  return L::shift_right(L::add(L::times_twelve(o), L::high16_product(o, 0xCCCD)), 3);
}

// Positions are x | y << 16 in each lane.
constexpr std::uint32_t ONE_EACH = 1 | 1u << 16;
// x - 1 and y - 1 at most these when on screen.
constexpr std::uint32_t ON_SCREEN_LAST = (OFF_SCREEN_X - 2) | (OFF_SCREEN_Y - 2) << 16;
// Multiplied by the halves of a position and summed: x + y * 320, whose low
// 16 bits are pixel_offset's even where the halves count as negative.
constexpr std::uint32_t OFFSET_FACTORS = 1 | SCREEN_WIDTH << 16;

// update_star's steps 1 to 3 and 5 to 8 for stars first to first + L::COUNT - 1:
// the records moved, and what the projection needs.
template <class L>
void advance_group(StarMoves& m, std::uint16_t first) {
  using V = typename L::V;
  Star* const stars = star_table + first;
  V w[4];
  L::load_stars(stars, w);
  const V same = L::band(L::band(L::equal(w[0], L::load(m.from_depth_home_x + first)),
                                 L::equal(w[1], L::load(m.from_home_y_delay + first))),
                         L::equal(w[3], L::load(m.from_scale + first)));
  if (!L::all(same)) {
    for (std::uint16_t k = 0; k < L::COUNT; ++k) remember_position(m, first + k);
  }
  const V low16 = L::splat(LOW16);
  const V delay = L::high16(w[1]);
  const V tick = L::band(L::add(w[2], L::splat(1)), low16);
  const V still = L::greater(delay, tick);

  // Step 7 looks at the position before the move: on screen, both halves of
  // (x - 1, y - 1) are at most ON_SCREEN_LAST, and subtracting it leaves zero.
  const V was = L::load(m.position + first);
  const V zero = L::splat(0);
  const V on_screen = L::equal(
      L::saturated_sub16(L::sub16(was, L::splat(ONE_EACH)), L::splat(ON_SCREEN_LAST)), zero);
  const V scale = L::select(on_screen, L::next_scale(w[3]), L::splat(RECYCLE_SCALE_BITS));
  const V depth =
      L::select(on_screen, L::band(L::add(w[0], L::splat(1)), low16), L::splat(RECYCLE_DEPTH));

  // With u = 99 - depth, the vertical offset is u on both sides of the centre
  // depth, o is |u|, and the horizontal offset takes the sign of u.
  const V u = L::sub(L::splat(CENTRE_DEPTH), depth);
  const V t = L::band(horizontal_offset<L>(L::absolute(u)), low16);
  L::store(m.next_scale + first, scale);
  L::store(m.offset_x + first, L::signed_like(t, u));
  L::store(m.offset_y + first, u);
  L::store(m.still + first, still);

  const V byte = L::splat(0xFF);
  const V undrawn = L::equal(L::shift_right(w[2], 24), zero);
  // Colour is byte 2 of the record's third word and drawn byte 3, where Paint
  // has ink and held.
  if constexpr (L::PAINTS_STILL_STARS) {
    const V keep_was = L::band(L::bor(still, undrawn), byte);
    const V ink_or_held =
        L::band(w[2], L::bxor(L::splat(COLOUR_BITS), L::band(still, L::splat(0xFFFF0000))));
    L::store(reinterpret_cast<std::uint32_t*>(m.paint + first), L::bor(keep_was, ink_or_held));
    L::store(m.moving + first, L::and_not(still, L::splat(1)));
  } else {
    // The paint of a star that moves.
    L::store(reinterpret_cast<std::uint32_t*>(m.paint + first),
             L::bor(L::band(undrawn, byte), L::band(w[2], L::splat(COLOUR_BITS))));
  }

  w[0] = L::select(still, w[0], L::bor(depth, L::and_not(low16, w[0])));
  w[2] = L::bor(L::and_not(low16, w[2]), L::band(still, tick));
  w[3] = L::select(still, w[3], scale);
  L::store(m.from_depth_home_x + first, w[0]);
  L::store(m.from_scale + first, w[3]);
  L::store_stars(stars, w);
}

// Step 9 for the same stars, and the window offsets and paint of steps 4
// and 10.
template <class L>
void project_group(StarMoves& m, std::uint16_t first) {
  using V = typename L::V;
  const V low16 = L::splat(LOW16);
  const V scale = L::load(m.next_scale + first);
  const V now =
      L::bor(L::band(L::project(m.home_x + first, scale, L::load(m.offset_x + first)), low16),
             L::to_high16(L::project(m.home_y + first, scale, L::load(m.offset_y + first))));
  const V was = L::load(m.position + first);
  const V still = L::load(m.still + first);
  const V position = L::select(still, was, now);
  L::store(m.position + first, position);

  const V offset_factors = L::splat(OFFSET_FACTORS);
  const V was_offset = L::band(L::multiply_add16(was, offset_factors), low16);
  const V now_offset = L::band(L::multiply_add16(position, offset_factors), low16);
  const V so_far = L::load(reinterpret_cast<const std::uint32_t*>(m.paint + first));
  const V byte = L::splat(0xFF);
  const V keep_now =
      L::bor(L::band(so_far, byte), L::and_not(L::equal(was_offset, now_offset), byte));
  L::keep_moves(m, first, L::bor(was_offset, L::to_high16(now_offset)),
                L::bor(so_far, L::shift_left(keep_now, 8)), still);
}

// One stage over whole groups of Wide, then of Narrow, then of four.
template <template <class> class Stage, class Wide, class Narrow>
void run_stage(StarMoves& m) {
  static_assert(STAR_COUNT % Lanes4::COUNT == 0);
  std::uint16_t first = 0;
  for (; first + Wide::COUNT <= STAR_COUNT; first += Wide::COUNT) Stage<Wide>::run(m, first);
  for (; first + Narrow::COUNT <= STAR_COUNT; first += Narrow::COUNT) {
    Stage<Narrow>::run(m, first);
  }
  for (; first < STAR_COUNT; first += Lanes4::COUNT) Stage<Lanes4>::run(m, first);
}

template <class L>
struct Advance {
  static void run(StarMoves& m, std::uint16_t first) { advance_group<L>(m, first); }
};
template <class L>
struct Project {
  static void run(StarMoves& m, std::uint16_t first) { project_group<L>(m, first); }
};

template <class Wide, class Narrow>
void prepare_all(StarMoves& m) {
  run_stage<Advance, Wide, Narrow>(m);
  run_stage<Project, Wide, Narrow>(m);
}

}  // namespace
}  // namespace outward
