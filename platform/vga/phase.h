// The intro's phases as the machine's outputs show them: the mode switches,
// palette loads, key read and text it reports to the front end, and its
// keyboard being polled. Nothing here follows the order of the platform
// calls; a front end reads the result in Machine::phase.
#pragma once

#include <cstdint>

namespace outward::vga {

enum class Phase : std::uint8_t {
  SEEDING,
  GRAPHICS_SETUP,
  PICTURE_FADE_IN,
  ANIMATION,
  PICTURE_FADE_OUT,
  TEXT_SETUP,
  CREDITS_FADE_IN,
  END
};
const char* phase_name(Phase p);

struct Event;

// The phase once the machine has reported e.
Phase phase_after(Phase p, const Event& e);

// The phase once the keyboard is polled: the animation polls it before each pass.
Phase phase_after_poll(Phase p);

}  // namespace outward::vga
