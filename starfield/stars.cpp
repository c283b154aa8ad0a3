#include "starfield/stars.h"

#include "machine/console.h"
#include "machine/framebuffer.h"

namespace outward {

Star star_table[STAR_COUNT];

namespace {

// Truncation toward zero to a 32-bit integer, then its low 16 bits.
inline std::uint16_t low16(double v) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

inline bool off_screen(ScreenPoint p) {
  return p.x >= OFF_SCREEN_X || p.x == 0 || p.y >= OFF_SCREEN_Y || p.y == 0;
}

}  // namespace

void seed_stars() {
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
    Star& s = star_table[i];
    s.home_y = static_cast<std::uint16_t>(rand() % 200u);
    s.home_x = static_cast<std::uint16_t>(rand() % 320u);
    s.delay = static_cast<std::uint16_t>(rand() % 3u);
    s.tick = 0;
    s.depth = 100;
    s.scale = 1.0f;
    const std::uint16_t c = static_cast<std::uint16_t>(rand() % 9u);
    s.drawn = 0;
    s.colour = c > 6 ? 15 : c > 3 ? 8 : 7;
  }
}

ScreenPoint project_star(const Star& star) {
  const double hx = static_cast<double>(star.home_x) * static_cast<double>(star.scale);
  const double hy = static_cast<double>(star.home_y) * static_cast<double>(star.scale);
  // Below the centre depth the offsets are added, above it subtracted; adding
  // the negated offset is exactly the same as subtracting it, and keeps the
  // inner loop free of an unpredictable branch.
  const bool near = star.depth <= CENTRE_DEPTH;
  const std::uint16_t o =
      static_cast<std::uint16_t>(near ? CENTRE_DEPTH - star.depth : star.depth - CENTRE_DEPTH);
  const std::uint16_t t = low16(o * HORIZONTAL_FACTOR / 2);
  const double dx = near ? t : -static_cast<double>(t);
  const double dy = near ? o : -static_cast<double>(o);
  return {low16(hx + dx), low16(hy + dy)};
}

void update_star(Star& star) {
  ++star.tick;
  const ScreenPoint was = project_star(star);
  if (star.tick < star.delay) return;
  if (star.drawn != 0) erase_pixel(was.x, was.y);
  star.scale = static_cast<float>(static_cast<double>(star.scale) + SCALE_STEP);
  ++star.depth;
  if (off_screen(was)) {
    star.scale = RECYCLE_SCALE;
    star.depth = RECYCLE_DEPTH;
  }
  star.tick = 0;
  const ScreenPoint now = project_star(star);
  star.drawn = plot_if_empty(now.x, now.y, static_cast<std::uint8_t>(star.colour));
}

}  // namespace outward
