// The attract loop: rounds of the intro with the credits held between them,
// each round on the clock the display's time has reached; and the hold that
// ends a headless recording.
#pragma once

#include <cstdint>

#include "platform/host/app/options.h"
#include "platform/vga/frame_clock.h"
#include "platform/vga/machine.h"

namespace outward::host {

// The hold between rounds, and the frames a headless recording shows the
// finished credits for at its end (at least the one frame every run ends on).
inline std::uint64_t round_hold_frames(const Options& o) {
  return vga::frames_in(o.hold >= 0 ? o.hold : DEFAULT_ROUND_HOLD);
}
inline std::uint64_t recording_end_frames(const Options& o) {
  const std::uint64_t frames = vga::frames_in(o.hold >= 0 ? o.hold : DEFAULT_RECORDING_HOLD);
  return frames > 0 ? frames : 1;
}

// Plays o.rounds rounds of the intro (0: until the run is ended), the last
// one left where the intro returns, as a single run. Throws Quit as the
// frame points do.
void play_rounds(vga::Machine& m, const Options& o);

// Keeps the display going for frames frames, or until a key is typed when
// key_ends, the keys typed before cleared first.
void hold_screen(vga::Machine& m, std::uint64_t frames, bool key_ends);

}  // namespace outward::host
