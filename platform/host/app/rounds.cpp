#include "platform/host/app/rounds.h"

#include "assets/assets.h"
#include "platform/host/app/session.h"
#include "platform/host/files/trace.h"
#include "sequence/intro.h"

namespace outward::host {

void hold_screen(vga::Machine& m, std::uint64_t frames, bool key_ends) {
  vga::keyboard_clear(m.keyboard);
  for (std::uint64_t i = 0; i < frames; ++i) {
    vga::next_frame(m);
    if (key_ends && vga::keyboard_waiting(m.keyboard)) return;
  }
}

void play_rounds(vga::Machine& m, const Options& o) {
  // A reset reloads the intro as it was loaded: a round overwrites its
  // stored title palette with the text palette.
  const Palette title_palette = palette_store;
  const std::uint32_t first_clock = m.config.clock;
  for (std::uint64_t round = 1;; ++round) {
    if (round > 1) {
      palette_store = title_palette;
      vga::machine_reset(m, vga::clock_after(first_clock, m.display.frame));
      session.window_taken = false;  // --dump-window: the last round's
    }
    if (o.loop && session.trace != nullptr) {
      trace_round(session.trace, m, round, session_seconds(m));
    }
    run_intro();
    m.phase = vga::Phase::END;
    if (round == o.rounds) return;
    hold_screen(m, round_hold_frames(o), true);
  }
}

}  // namespace outward::host
