// The intro's built-in data: the title picture, its palette and the credits.
#pragma once

#include <cstdint>

#include "machine/palette.h"

namespace outward {

// 320 x 100 colour indices, row-major from the top-left; index 0 is background.
extern const std::uint8_t title_picture[32000];

// Holds the title palette from start; the sequence later overwrites it with the
// text palette it captures.
extern Palette palette_store;

// Code page 437 with ANSI escapes, NUL-terminated.
extern const char credits_text[];

}  // namespace outward
