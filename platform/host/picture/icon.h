// The program's icon, made from the title picture: its first letter with the
// sparkle on its shoulder, on black, shaped as the CRT shows the picture.
#pragma once

#include <cstdint>
#include <vector>

namespace outward::host {

// size x size pixels, 0xFFRRGGBB, row by row. Reads the title's palette from
// palette_store, so it must run before the intro replaces it.
std::vector<std::uint32_t> make_icon(int size);

}  // namespace outward::host
