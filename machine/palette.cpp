#include "machine/palette.h"

#include "machine/platform.h"

namespace outward {

namespace {

// Where a fade's working copy cannot be had, it loads its end palette once
// instead, so the screen still ends where the fade would have left it.
const Palette BLACK = {};

Palette* take_palette() {
  return static_cast<Palette*>(platform::heap_alloc(sizeof(Palette)));
}

}  // namespace

void wait_retrace() {
  platform::wait_retrace();
}

void set_palette(const Palette& p) {
  wait_retrace();
  platform::dac_load(p.rgb);
}

void get_palette(Palette& p) {
  wait_retrace();
  platform::dac_read(p.rgb);
}

void fade_step_in(Palette& work, const Palette& target) {
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) {
    if (work.rgb[i] < target.rgb[i]) ++work.rgb[i];
  }
}

void fade_step_out(Palette& work) {
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) {
    if (work.rgb[i] > 0) --work.rgb[i];
  }
}

void fade_in(const Palette& target) {
  Palette* work = take_palette();
  if (work == nullptr) {
    set_palette(target);
    return;
  }
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) work->rgb[i] = 0;
  for (std::uint16_t step = 0; step < FADE_STEPS; ++step) {
    fade_step_in(*work, target);
    set_palette(*work);
  }
  platform::heap_free(work);
}

void fade_out(const Palette& source) {
  Palette* work = take_palette();
  if (work == nullptr) {
    set_palette(BLACK);
    return;
  }
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) work->rgb[i] = source.rgb[i];
  for (std::uint16_t step = 0; step < FADE_STEPS; ++step) {
    fade_step_out(*work);
    set_palette(*work);
  }
  platform::heap_free(work);
}

}  // namespace outward
