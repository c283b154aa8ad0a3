#include "platform/vga/phase.h"

#include "platform/vga/machine.h"

namespace outward::vga {

const char* phase_name(Phase p) {
  static const char* const NAMES[] = {
      "seeding",          "graphics-setup", "picture-fade-in", "animation",
      "picture-fade-out", "text-setup",     "credits-fade-in", "end"};
  return NAMES[static_cast<int>(p)];
}

Phase phase_after(Phase p, const Event& e) {
  switch (e.op) {
    case Event::SET_VIDEO_MODE:
      return e.value == MODE_GRAPHICS ? Phase::GRAPHICS_SETUP : Phase::TEXT_SETUP;
    case Event::SET_PALETTE:
      // The set-up's one load blacks the screen; the title copied after it
      // stays unseen until the fade's first load, a frame later.
      return p == Phase::GRAPHICS_SETUP ? Phase::PICTURE_FADE_IN : p;
    case Event::READ_KEY:
      return p == Phase::ANIMATION ? Phase::PICTURE_FADE_OUT : p;
    case Event::WRITE_TEXT:
      return p == Phase::TEXT_SETUP ? Phase::CREDITS_FADE_IN : p;
    case Event::GET_PALETTE:
      break;
  }
  return p;
}

Phase phase_after_poll(Phase p) {
  return p < Phase::ANIMATION ? Phase::ANIMATION : p;
}

}  // namespace outward::vga
