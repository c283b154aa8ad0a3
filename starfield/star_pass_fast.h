// The vectorised star pass of the native build, by instruction set. It keeps
// beside star_table each star's last projected position, so a pass projects a
// moving star once instead of twice, and moves the stars in two stages: the
// arithmetic of every star in vector lanes, then the pixel operations one star
// after another in index order, as update_star does them (on the AVX2 path,
// of the stars that move; the others' pixels stay as they are).
#pragma once

#include <cstdint>

namespace outward {

enum class StarPassPath : std::uint8_t { SSE2, AVX2 };

// Whether this CPU runs the path: SSE2 always (the x86-64 baseline).
bool star_pass_path_available(StarPassPath path);

// The path run_star_pass takes: the widest one available.
StarPassPath star_pass_best_path();

// One pass on the given path, which must be available.
void run_star_pass_on(StarPassPath path);

}  // namespace outward
