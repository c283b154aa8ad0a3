// The native front end's parts: presenters show the emulated display and
// gather keys; frame sinks (recorders, screenshots) take every presented frame.
// All run inside the machine's frame points, on the one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/app/options.h"
#include "platform/host/system/clock.h"
#include "platform/host/system/signals.h"
#include "platform/host/text/terminal_colour.h"
#include "platform/vga/font.h"
#include "platform/vga/machine.h"

namespace outward::host {

// Thrown from a frame point to end the run early: the window was closed, a
// break or a signal arrived. status is the process's exit status.
struct Quit {
  int status;
  std::string why;    // one line for standard error, or empty
  bool display_gone;  // the presenter's resources cannot be released
};

// A keystroke a presenter does not pass on, as it ends the whole program:
// Esc in an attract loop (--loop).
constexpr std::uint8_t ESC_KEY = 27;
inline bool ends_program(const Options& o, const vga::Keystroke& k) {
  return o.loop && k.ch == ESC_KEY;
}

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows frame m.display.frame and puts the keys typed since into m.keyboard.
  virtual void present(vga::Machine& m) = 0;
  // Waits until the monotonic time t_ns (CLOCK_MONOTONIC), handling input meanwhile.
  virtual void wait_until(std::uint64_t t_ns) { sleep_until_ns(t_ns); }
  // The intro has returned (completed) or was ended: what the screen does at the
  // DOS prompt, and giving the terminal or desktop back. May call next_frame.
  virtual void finish(vga::Machine& /*m*/, bool /*completed*/) {}
  // Whether the final text screen still needs printing to a terminal standard output.
  virtual bool leaves_credits_on_terminal() const { return false; }
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Frame m.display.frame as presented.
  virtual void frame(const vga::Machine& m) = 0;
  // Completes the output and renames it into place; false with error on failure.
  virtual bool finish(std::string& error) = 0;
};

// A display server answers (the window presenter could open). Where one is
// named but none answers, why says so in one line.
bool window_available(std::string& why);
// Null with error set when the window cannot be made.
std::unique_ptr<Presenter> make_window(const Options& options, const vga::Font* font,
                                       std::string& error);

// Standard input and output are terminals that can be driven.
bool terminal_available();
std::unique_ptr<Presenter> make_terminal(const Options& options, std::string& error);
// The colours to send to the terminal on standard output (--terminal-colours).
ColourDepth terminal_colour_depth(const Options& options);

// --record and --screenshot. Null with an empty error when not asked for; null
// with error set when the output cannot be made (then no file is left).
std::unique_ptr<FrameSink> make_recorder(const Options& options, const vga::Font* font,
                                         std::string& error);
std::unique_ptr<FrameSink> make_screenshots(const Options& options, const vga::Font* font,
                                            std::string& error);

}  // namespace outward::host
