// The DAC palette, read and written at the vertical retrace, and the fades.
#pragma once

#include <cstdint>

#include "machine/platform.h"

namespace outward {

using platform::PALETTE_SIZE;
constexpr std::uint16_t FADE_STEPS = 64;  // a channel is at most 63, so 64 steps always finish

// 256 entries of red, green, blue; each byte a 6-bit DAC intensity.
struct Palette {
  std::uint8_t rgb[PALETTE_SIZE];
};

void wait_retrace();
void set_palette(const Palette& p);
void get_palette(Palette& p);

// Both fade one unit per channel per step, one step per frame, and leave their
// argument unchanged.
void fade_in(const Palette& target);
void fade_out(const Palette& source);

// One fade step towards target / towards black, on a working copy.
void fade_step_in(Palette& work, const Palette& target);
void fade_step_out(Palette& work);

}  // namespace outward
