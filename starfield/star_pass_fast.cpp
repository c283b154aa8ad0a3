#include "starfield/star_pass_fast.h"

#include <cstring>

#include "machine/platform.h"
#include "starfield/star_moves.h"
#include "starfield/star_pass.h"
#include "starfield/stars.h"

namespace outward {

namespace {

StarMoves moves;
bool remembered = false;  // every star's position has been projected once

// Steps 4 and 10 of update_star for each star in index order, so that a star
// sees the pixels of the stars before it in this pass. A star that stays
// rewrites the bytes it reads, and no branch depends on the stars. Both bytes
// are read before either is written: a load that follows a store to the same
// byte would teach the CPU to hold every star's loads until the star before
// it has stored.
void draw_moves(const StarMoves& m) {
#pragma GCC unroll 2
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
    const Paint paint = m.paint[i];
    const std::uint16_t was = m.offsets[2 * i], now = m.offsets[2 * i + 1];
    const std::uint8_t under = platform::window_read(was), before = platform::window_read(now);
    const std::uint8_t there = before & paint.keep_now;
    const std::uint8_t empty = there == 0;
    platform::window_write(was, under & paint.keep_was);
    platform::window_write(now, there | (paint.ink & -empty));
    star_table[i].drawn = static_cast<std::uint8_t>((empty & m.moving[i]) | paint.held);
  }
}

}  // namespace

void remember_position(StarMoves& m, std::uint16_t i) {
  const Star& star = star_table[i];
  const ScreenPoint p = project_star(star);
  m.position[i] = static_cast<std::uint32_t>(p.x) | static_cast<std::uint32_t>(p.y) << 16;
  std::uint32_t words[4];
  std::memcpy(words, &star, sizeof words);
  m.from_depth_home_x[i] = words[0];
  m.from_home_y_delay[i] = words[1];
  m.from_scale[i] = words[3];
  m.home_x[i] = star.home_x;
  m.home_y[i] = star.home_y;
}

bool star_pass_path_available(StarPassPath path) {
  if (path == StarPassPath::SSE2) return true;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

StarPassPath star_pass_best_path() {
  return star_pass_path_available(StarPassPath::AVX2) ? StarPassPath::AVX2 : StarPassPath::SSE2;
}

void run_star_pass_on(StarPassPath path) {
  if (!remembered) {
    for (std::uint16_t i = 0; i < STAR_COUNT; ++i) remember_position(moves, i);
    remembered = true;
  }
  if (path == StarPassPath::AVX2) {
    prepare_moves_avx2(moves);
    draw_moves_avx2();
  } else {
    prepare_moves_sse2(moves);
    draw_moves(moves);
  }
}

void run_star_pass() {
  static const StarPassPath best = star_pass_best_path();
  run_star_pass_on(best);
}

}  // namespace outward
