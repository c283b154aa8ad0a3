/*
 * Updates stars in table order, so later ones meet earlier pixels.
 */
#include "starfield/star_pass.h"

#include <cstdint>

#include "starfield/stars.h"

namespace outward {

void run_star_pass() {
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) update_star(star_table[i]);
}

}  // namespace outward
