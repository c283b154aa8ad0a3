// outward: the intro on an emulated VGA PC, in a window, a terminal or headless.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/host/font_file.h"
#include "platform/host/session.h"
#include "platform/host/text_dump.h"
#include "platform/host/trace.h"
#include "sequence/intro.h"

namespace {

using namespace outward;
using namespace outward::host;

int fail(const std::string& message) {
  std::fprintf(stderr, "outward: %s\n", message.c_str());
  return 2;
}

std::string resolve_display(const Options& o) {
  if (o.display != "auto") return o.display;
  if (window_available()) return "window";
  if (::isatty(0) && ::isatty(1) && terminal_available()) return "terminal";
  return "none";
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t start_ns = monotonic_ns();
  Options options;
  std::string message;
  if (const int status = parse_options(argc, argv, options, message); status >= 0) {
    std::fputs(message.c_str(), status == 0 ? stdout : stderr);
    if (status != 0) std::fputc('\n', stderr);
    return status;
  }

  // Before any output exists: a signal during the set-up then ends the run at
  // its first frame point, the outputs finished, instead of leaving temporaries.
  install_signal_handlers();
  const std::string display = resolve_display(options);
  if (display == "none" && options.press_after < 0) options.press_after = HEADLESS_PRESS_AFTER;

  // Everything that can fail is tried before the display changes.
  vga::Font font;
  const vga::Font* font_ptr = nullptr;
  if (display == "window" || !options.record.empty() || !options.screenshots.empty() ||
      !options.font.empty()) {
    std::string error;
    if (!load_font(options.font.empty() ? DEFAULT_FONT : options.font, font, error)) {
      return fail(error);
    }
    font_ptr = &font;
  }
  OutputFile dump_window, dump_text, trace;
  for (auto [file, path] : {std::pair{&dump_window, &options.dump_window},
                            std::pair{&dump_text, &options.dump_text},
                            std::pair{&trace, &options.trace}}) {
    std::string error;
    if (!path->empty() && !file->open(*path, error)) return fail(error);
  }
  std::string error;
  std::unique_ptr<FrameSink> recorder = make_recorder(options, font_ptr, error);
  if (!error.empty()) return fail(error);
  std::unique_ptr<FrameSink> screenshots = make_screenshots(options, font_ptr, error);
  if (!error.empty()) return fail(error);
  std::unique_ptr<Presenter> presenter;
  if (display == "window") {
    presenter = make_window(options, font_ptr, error);
  } else if (display == "terminal") {
    presenter = make_terminal(options, error);
  }
  if (!error.empty()) return fail(error);

  session.start_ns = start_ns;
  session.presenter = presenter.get();
  if (recorder) session.sinks.push_back(recorder.get());
  if (screenshots) session.sinks.push_back(screenshots.get());
  session.trace = trace.is_open() ? trace.file() : nullptr;
  session.credits_to_stdout = !::isatty(1);

  vga::Config config;
  config.realtime = display != "none";
  config.pass_rate = options.pass_rate;
  config.press_after = options.press_after;
  config.clock = options.clock_set ? options.clock : static_cast<std::uint32_t>(std::time(nullptr));
  config.fail_alloc = options.fail_alloc;
  vga::Machine& m = vga::machine;
  vga::machine_start(m, config);
  session.frame_began_ns = monotonic_ns();  // frame 0: the machine at the DOS prompt

  int status = 0;
  try {
    run_intro();
    m.phase = vga::Phase::END;
    // The screen as the intro left it, presented once.
    if (presenter == nullptr) vga::next_frame(m);
    if (presenter) presenter->finish(m, true);
  } catch (const Quit& quit) {
    status = quit.status;
    if (presenter) presenter->finish(m, false);
  }
  const bool credits_shown = presenter && presenter->leaves_credits_on_terminal();
  presenter.reset();
  vga::machine_release(m);

  if (dump_window.is_open()) {
    const std::uint8_t* bytes = session.window_taken ? session.window_at_key.data() : m.display.window;
    std::fwrite(bytes, 1, vga::WINDOW_SIZE, dump_window.file());
  }
  if (dump_text.is_open()) write_text_memory(dump_text.file(), m.display);
  if (session.trace != nullptr) trace_end(session.trace, m, session_seconds(m));
  // A run stopped before its first frame still records the screen as it stood.
  if (!session.sinks_fed) {
    for (FrameSink* sink : session.sinks) sink->frame(m);
  }
  bool written = true;
  for (FrameSink* sink : session.sinks) written = sink->finish(error) && written;
  for (OutputFile* file : {&dump_window, &dump_text, &trace}) {
    written = file->commit(error) && written;
  }
  if (!written) {
    std::fprintf(stderr, "outward: %s\n", error.c_str());
    if (status == 0) status = 1;
  }
  if (status == 0 && ::isatty(1) && !credits_shown && m.display.mode == 0x03) {
    const std::string screen = text_screen_ansi(m.display, terminal_colour_depth(options));
    std::fwrite(screen.data(), 1, screen.size(), stdout);
  }
  return status;
}
