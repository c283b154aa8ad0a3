// The command line: what configures the machine beneath the intro, as an
// emulator's settings would. The intro itself takes no arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/files/font_file.h"  // DEFAULT_FONT, --font's default
#include "platform/vga/machine.h"

namespace outward::host {

constexpr std::int64_t HEADLESS_PRESS_AFTER = 700;
// The largest window and recording: a 4096 x 4096 picture is 64 MiB of
// pixels, and a fade redraws all of them every frame.
constexpr int MAX_SIDE = 4096;
// Passes a second, besides 0 (unpaced): within these, a pass's deadline in
// nanoseconds stays an exact whole number for 2^53 ns (104 days) of passes.
constexpr double MIN_PASS_RATE = 0.001, MAX_PASS_RATE = 1e6;
// --pass-rate's default: one pass per displayed frame, whatever the frame rate.
constexpr double DEFAULT_PASS_RATE = 70;
// --hold's defaults: the credits between the rounds of a loop, and at the end
// of a headless recording; and its largest value, a day.
constexpr double DEFAULT_ROUND_HOLD = 5, DEFAULT_RECORDING_HOLD = 3, MAX_HOLD = 86400;
// "-": standard output, for --trace, --dump-window, --dump-text and --record.
constexpr const char* STANDARD_OUTPUT = "-";

struct Screenshot {
  std::uint64_t frame;
  std::string path;
};

struct Options {
  std::string display = "auto";  // auto, none, window, terminal
  bool clock_set = false;
  std::uint32_t clock = 0;
  std::int64_t press_after = -1;  // -1: not given
  double pass_rate = DEFAULT_PASS_RATE;
  std::string dump_window;
  std::string dump_text;
  std::string trace;
  // The attract loop: rounds to play, 0 for no end (--loop alone).
  bool loop = false;
  std::uint64_t rounds = 1;
  double hold = -1;  // seconds; -1: not given
  // Presentation.
  bool square_pixels = false;  // --aspect square; 4:3 otherwise
  bool integer_scale = false;
  // --scanlines: the second scan line's brightness in percent; -1: off.
  int scanlines = -1;
  int window_width = 0, window_height = 0;  // 0: the default size
  bool fullscreen = false;
  bool vsync = false;
  // --window-id or XSCREENSAVER_WINDOW: an X window of another program's to
  // draw into; 0: a window of our own.
  std::uint64_t window_id = 0;
  // --renderer: auto, software or accelerated.
  std::string renderer = "auto";
  std::string font;                        // empty: DEFAULT_FONT
  std::string terminal_graphics = "auto";  // auto, blocks, sixel, kitty
  std::string terminal_colours = "auto";   // auto, 24bit, 256, 16
  // Recording.
  std::string record;
  std::string record_format;  // gif, mp4, mkv, webm; empty: from the name
  std::vector<Screenshot> screenshots;
  bool record_native = false;
  int record_width = 0, record_height = 0;  // 0: the default for the kind
  bool record_loop = false;                 // a GIF that plays for ever
  // Test seam: the n-th heap allocation fails.
  std::int32_t fail_alloc = 0;
};

// Parses the command line into options. Returns -1 when the program should
// run; otherwise the exit status, with the text to print in message (the help
// or version for status 0, one line of error for status 2).
int parse_options(int argc, const char* const* argv, Options& options, std::string& message);

const char* help_text();

// The machine's pacing for --pass-rate's value: the default paces a pass to
// each frame, 0 runs the passes back to back.
vga::PassRate machine_pass_rate(double per_second);

}  // namespace outward::host
