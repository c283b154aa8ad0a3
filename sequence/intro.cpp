/*
 * Plays the intro in one blocking call, with one heap palette that is black while the title is
 * drawn and later holds the rising colours of the credits, and palette_store as what the fades
 * work from.
 */
#include "sequence/intro.h"

#include <cstdint>

#include "assets/assets.h"
#include "machine/console.h"
#include "machine/framebuffer.h"
#include "machine/palette.h"
#include "machine/platform.h"
#include "starfield/star_pass.h"
#include "starfield/stars.h"

namespace outward {

namespace {

void clear_palette(Palette& p) {
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) p.rgb[i] = 0;
}

}  // namespace

void run_intro() {
  // The low bit is forced on, so the seed is never zero: low bits of 0x0000 give 1.
  srand(static_cast<std::uint16_t>((time() & 0xFFFFu) | 1u));
  seed_stars();

  set_video_mode(MODE_GRAPHICS);
  Palette* work_palette = static_cast<Palette*>(platform::heap_alloc(sizeof(Palette)));
  if (work_palette == nullptr) {
    // Nothing is written through a failed allocation: give the screen back and end.
    set_video_mode(MODE_TEXT);
    return;
  }
  clear_palette(*work_palette);
  set_palette(*work_palette);
  blit_title(title_picture);
  fade_in(palette_store);

  while (key_pressed() == 0) run_star_pass();
  read_key();
  fade_out(palette_store);

  set_video_mode(MODE_TEXT);
  clear_palette(*work_palette);
  // Taken before black is set below, or the credits would fade towards black.
  get_palette(palette_store);
  set_palette(*work_palette);
  write_text(credits_text);
  for (std::uint16_t step = 0; step < FADE_STEPS; ++step) {
    fade_step_in(*work_palette, palette_store);
    set_palette(*work_palette);
  }

  platform::heap_free(work_palette);
}

}  // namespace outward
