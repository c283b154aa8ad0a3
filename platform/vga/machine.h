// The emulated PC beneath machine/platform.h: display, console, keyboard and
// the frame pacing of every blocking call. A front end drives it through the
// hooks below, which each front end defines once (bound at link time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vga/ansi.h"
#include "platform/vga/display.h"
#include "platform/vga/keyboard.h"
#include "platform/vga/phase.h"

namespace outward::vga {

// How the animation's passes are paced: one per displayed frame, back to
// back as the original machine ran them, or a given number a second.
struct PassRate {
  enum Pacing : std::uint8_t { PER_FRAME, UNPACED, PER_SECOND };
  Pacing pacing;
  double per_second;  // for PER_SECOND
};
constexpr PassRate PASS_RATE_PER_FRAME{PassRate::PER_FRAME, 0};
constexpr PassRate PASS_RATE_UNPACED{PassRate::UNPACED, 0};

struct Config {
  bool realtime = false;  // real deadlines, or a virtual clock that jumps at once
  PassRate pass_rate = PASS_RATE_PER_FRAME;  // the animation's pacing
  std::int64_t press_after = -1;             // a space key arrives after this many passes; -1 never
  std::uint32_t clock = 0;                   // the calendar time the intro reads
  std::int32_t fail_alloc = 0;               // test seam: the n-th heap allocation fails; 0 none
};

struct Event {
  enum Op : std::uint8_t { SET_VIDEO_MODE, SET_PALETTE, GET_PALETTE, READ_KEY, WRITE_TEXT };
  Op op;
  std::uint32_t value;      // the mode, the key code or the text length
  const std::uint8_t* rgb;  // the DAC's bytes for the palette operations
};

// The intro never holds more than two blocks at once (the work palette and a
// fade's copy); they are tracked so a run ended early can release them.
constexpr int MAX_LIVE_BLOCKS = 4;

// Unpaced passes between two polls of the front end in a virtual-time run.
constexpr std::uint64_t POLL_PASSES = 1024;

struct Machine {
  Config config;
  Display display;
  Console console;
  Keyboard keyboard;
  Phase phase;                       // as the events and polls so far show it
  std::uint64_t passes;              // animation passes run
  bool key_sent;                     // the scripted key has been pressed
  std::uint64_t epoch_ns;            // real time of frame 0's start (real-time runs)
  bool polled;                       // the keyboard has been polled
  std::uint64_t animation_start_ns;  // frame clock time of the first poll
  std::int32_t allocations;          // heap allocations asked for so far
  void* blocks[MAX_LIVE_BLOCKS];     // heap blocks not yet released
};

// The one machine the platform functions act on.
extern Machine machine;

void machine_start(Machine& m, const Config& config);

// Resets the machine for another round of the intro, the calendar reading
// clock: as machine_start, except that the display's frame count and the
// frame clock go on, as a monitor's would through a reset.
void machine_reset(Machine& m, std::uint32_t clock);

// Waits for the next frame boundary (real or virtual), counts it and lets the
// front end present it. Front ends call it to keep the display running after
// the intro has returned.
void next_frame(Machine& m);

// Releases the heap blocks a run ended early left behind.
void machine_release(Machine& m);

// Front-end hooks.
void frontend_frame(Machine& m);  // frame m.display.frame has begun: present it, gather keys
std::uint64_t frontend_now_ns();  // a monotonic clock; asked only in real-time runs
void frontend_sleep_until_ns(std::uint64_t t);
void frontend_output(const char* bytes, std::size_t count);  // the intro's standard output
void frontend_event(const Machine& m, const Event& e);
void frontend_poll(Machine& m);  // unpaced virtual-time passes: a chance to stop the run

}  // namespace outward::vga
