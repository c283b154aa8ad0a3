// The table of stars: seeding, projection and motion.
#pragma once

#include <cstdint>

namespace outward {

constexpr std::uint16_t STAR_COUNT = 300;

// The motion's constants.
constexpr std::uint16_t CENTRE_DEPTH = 99;
constexpr double HORIZONTAL_FACTOR = 3.2;
constexpr double SCALE_STEP = 0.01;
constexpr float RECYCLE_SCALE = 0.5f;
constexpr std::uint16_t RECYCLE_DEPTH = 50;
// On screen is 1 <= X < OFF_SCREEN_X and 1 <= Y < OFF_SCREEN_Y; a move from
// anywhere else recycles the star.
constexpr std::uint16_t OFF_SCREEN_X = 319;
constexpr std::uint16_t OFF_SCREEN_Y = 200;

struct Star {
  std::uint16_t depth;   // 100 at seeding, +1 per move, 50 after a recycle; wraps
  std::uint16_t home_x;  // 0 to 319
  std::uint16_t home_y;  // 0 to 199
  std::uint16_t delay;   // speed class 0, 1 or 2
  std::uint16_t tick;    // passes since the last move
  std::int8_t colour;    // 7, 8 or 15
  std::uint8_t drawn;    // 1 while the star owns the pixel at its position
  float scale;           // 1.0 at seeding, +0.01 per move, 0.5 after a recycle
};

struct ScreenPoint {
  std::uint16_t x;
  std::uint16_t y;
};

extern Star star_table[STAR_COUNT];

// Draws four random numbers per star, in index order. Needs srand first.
void seed_stars();

ScreenPoint project_star(const Star& star);

// One pass for one star: erase, move, recycle if it had left the screen, draw.
void update_star(Star& star);

}  // namespace outward
