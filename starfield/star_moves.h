// What the two stages of the vectorised pass share, and the arithmetic stage
// for each instruction set (star_moves_sse2.cpp, star_moves_avx2.cpp).
#pragma once

#include <cstdint>

#include "starfield/stars.h"

namespace outward {

// A position as one word: x | y << 16.
inline std::uint16_t position_x(std::uint32_t p) {
  return static_cast<std::uint16_t>(p);
}
inline std::uint16_t position_y(std::uint32_t p) {
  return static_cast<std::uint16_t>(p >> 16);
}

// Steps 4 and 10 of one star as bytes, so that they take no branch: the old
// pixel becomes itself AND keep_was, the new one is found empty or not after
// AND keep_now (which repeats keep_was where the two are the same byte), and
// an empty one gets ink.
struct Paint {
  std::uint8_t keep_was;  // 0 to erase the old pixel, 0xFF to leave it
  std::uint8_t keep_now;
  std::uint8_t ink;   // the colour, for a star that moves; else 0
  std::uint8_t held;  // drawn, for a star that stays; else 0
};
static_assert(sizeof(Paint) == 4);

struct StarMoves {
  // Where project_star put each star last, and the words of its record that
  // position follows from (depth | home_x << 16, home_y | delay << 16, scale):
  // the position holds while those words are unchanged, whoever else writes
  // the table between passes.
  alignas(32) std::uint32_t position[STAR_COUNT];
  alignas(32) std::uint32_t from_depth_home_x[STAR_COUNT];
  alignas(32) std::uint32_t from_home_y_delay[STAR_COUNT];
  alignas(32) std::uint32_t from_scale[STAR_COUNT];
  // The home point as doubles, which the words above also vouch for.
  alignas(32) double home_x[STAR_COUNT];
  alignas(32) double home_y[STAR_COUNT];
  // From the first arithmetic loop to the second, per star: the scale after
  // the move and the offsets its depth gives (horizontal and vertical), all
  // ones for a star that stays, and the paint so far (keep_was, ink, held).
  alignas(32) std::uint32_t next_scale[STAR_COUNT];
  alignas(32) std::uint32_t offset_x[STAR_COUNT];
  alignas(32) std::uint32_t offset_y[STAR_COUNT];
  alignas(32) std::uint32_t still[STAR_COUNT];
  // From the arithmetic stage to the pixel stage: the window offsets of each
  // star's position before and after this pass (in pairs, the same twice
  // for a star that stays, so that each is one plain load), and its paint.
  alignas(32) std::uint16_t offsets[2 * STAR_COUNT];
  alignas(32) Paint paint[STAR_COUNT];
  alignas(32) std::uint32_t moving[STAR_COUNT];  // 1 for a star that moves, else 0
};

// Projects star i afresh into the remembered position and its words.
void remember_position(StarMoves& m, std::uint16_t i);

// Steps 1 to 3 and 5 to 9 of update_star for every star of star_table: the
// records updated, the moves and positions before and after them in m. Two
// loops over the table, the move and then the projection, so that each
// group's chain of dependent steps is short and many groups overlap.
void prepare_moves_sse2(StarMoves& m);
void prepare_moves_avx2(StarMoves& m);

// The AVX2 pass's pixel stage, over the stars its arithmetic stage found
// moving.
void draw_moves_avx2();

}  // namespace outward
