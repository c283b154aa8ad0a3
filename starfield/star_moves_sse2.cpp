/*
 * Instantiates the shared preparation on doubled Lanes4 plus single Lanes4.
 */
#include "starfield/star_moves_lanes.h"

namespace outward {

void prepare_moves_sse2(StarMoves& m) {
  prepare_all<Twice<Lanes4>, Lanes4>(m);
}

}  // namespace outward
