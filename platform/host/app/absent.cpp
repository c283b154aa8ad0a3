// The parts a build leaves out (OUTWARD_FEATURES): each says so when asked
// for, and auto never chooses it.
#include "platform/host/app/frontend.h"

#if !OUTWARD_WITH_TERMINAL
#include <cstdlib>
#endif

namespace outward::host {

#if !OUTWARD_WITH_WINDOW
// The string is left untouched, so a caller gets no reason along with the false.
bool window_available(std::string&) {
  return false;
}

// Null together with a set error marks a failure, and the message names a display choice to use
// instead.
std::unique_ptr<Presenter> make_window(const Options&, const vga::Font*, std::string& error) {
  error = "this build has no window presenter; use --display none";
  return nullptr;
}
#endif

#if !OUTWARD_WITH_TERMINAL
bool terminal_available() {
  return false;
}

// Without terminfo, from what COLORTERM says.
ColourDepth terminal_colour_depth(const Options& options) {
  // The default-constructed TermColours stands in for a terminfo lookup. getenv gives null when
  // COLORTERM is unset, and that null is passed on as it is.
  return choose_colour_depth(options.terminal_colours, std::getenv("COLORTERM"), TermColours{});
}

std::unique_ptr<Presenter> make_terminal(const Options&, std::string& error) {
  error = "this build has no terminal presenter; use --display none";
  return nullptr;
}
#endif

#if !OUTWARD_WITH_RECORD
std::unique_ptr<FrameSink> make_recorder(const Options& options, const vga::Font*,
                                         std::string& error) {
  // Null with error untouched means recording was not requested, so this test must come before
  // error is set; otherwise a run without --record would look like a failure.
  if (options.record.empty()) return nullptr;
  error = "--record " + options.record + ": this build has no recording";
  return nullptr;
}

std::unique_ptr<FrameSink> make_screenshots(const Options& options, const vga::Font*,
                                            std::string& error) {
  // The same two outcomes as make_recorder: error stays as it was unless screenshots were
  // requested.
  if (options.screenshots.empty()) return nullptr;
  error = "--screenshot: this build has no recording";
  return nullptr;
}
#endif

}  // namespace outward::host
