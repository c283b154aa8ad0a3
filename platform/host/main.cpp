// outward: the intro on an emulated VGA PC, in a window, a terminal or headless.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "platform/host/font_file.h"
#include "platform/host/record_png.h"
#include "platform/host/rounds.h"
#include "platform/host/session.h"
#include "platform/host/text_dump.h"
#include "platform/host/trace.h"

namespace {

using namespace outward;
using namespace outward::host;

constexpr int WRITE_FAILED = 1, REFUSED = 2;
constexpr int READER_GONE = 128 + SIGPIPE;

int fail(const std::string& message) {
  std::fprintf(stderr, "outward: %s\n", message.c_str());
  return REFUSED;
}

// A descriptor 0 to 2 that is closed would be taken by the first file the
// program opens, and the credits written into it.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// Standard output flushed and closed, checked: false with the cause.
bool close_standard_output(int& err) {
  const bool ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!ok && err == 0) err = errno != 0 ? errno : EIO;
  if (std::fclose(stdout) != 0 && err == 0) err = errno;
  return err == 0;
}

// Prints text (help, version) to standard output; the exit status.
int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  int err = 0;
  if (close_standard_output(err)) return 0;
  if (err == EPIPE) return READER_GONE;
  std::fprintf(stderr, "outward: standard output: %s\n", cause_of(err).c_str());
  return WRITE_FAILED;
}

struct NamedOutput {
  std::string option;  // as it is given: "--trace t.jsonl"
  OutputTarget target;
};

// Every output the command line asks for, the file each would write; false
// with error when two are one file, or one cannot be looked at.
bool plan_outputs(const Options& o, std::vector<NamedOutput>& outputs, std::string& error) {
  std::vector<std::pair<std::string, std::string>> named;
  for (auto [option, path] :
       {std::pair{"--dump-window", &o.dump_window}, std::pair{"--dump-text", &o.dump_text},
        std::pair{"--trace", &o.trace}}) {
    if (!path->empty()) named.emplace_back(option, *path);
  }
  const std::optional<FramePattern> frames =
      o.record_format.empty() && has_extension(o.record, ".png") ? parse_frame_pattern(o.record)
                                                                 : std::nullopt;
  if (!o.record.empty() && !frames) named.emplace_back("--record", o.record);
  for (const Screenshot& shot : o.screenshots) {
    named.emplace_back("--screenshot " + std::to_string(shot.frame) + ":", shot.path);
  }
  for (const auto& [option, path] : named) {
    NamedOutput out;
    out.option = option.back() == ':' ? option + path : option + " " + path;
    if (!resolve_output(path, out.target, error)) {
      error = out.option + ": " + error;
      return false;
    }
    for (const NamedOutput& earlier : outputs) {
      if (same_output(earlier.target, out.target)) {
        error = earlier.option + " and " + out.option + " are the same file; give each its own";
        return false;
      }
    }
    outputs.push_back(out);
  }
  // A numbered frame of a PNG recording may not be another output's file.
  if (frames) {
    const std::optional<FramePattern> names = parse_frame_pattern(canonical_file_name(o.record));
    for (const NamedOutput& out : outputs) {
      if (out.target.kind != OutputTarget::NEW_FILE &&
          out.target.kind != OutputTarget::REGULAR_FILE) {
        continue;
      }
      if (names && frame_name_matches(*names, canonical_file_name(out.target.name))) {
        error =
            "--record " + o.record + " and " + out.option + " are the same file; give each its own";
        return false;
      }
    }
  }
  return true;
}

bool takes_standard_output(const std::vector<NamedOutput>& outputs, std::string& which) {
  for (const NamedOutput& out : outputs) {
    if (out.target.kind == OutputTarget::STANDARD_OUTPUT) {
      which = out.option;
      return true;
    }
  }
  return false;
}

std::string resolve_display(const Options& o, bool stdout_taken) {
  if (o.display != "auto") return o.display;
  if (window_available()) return "window";
  if (!stdout_taken && ::isatty(0) && ::isatty(1) && terminal_available()) return "terminal";
  return "none";
}

// One line on standard error for each line of error, except those of a
// reader that went away (the status tells that).
void report(const std::string& error) {
  const std::string gone = ": " + cause_of(EPIPE);
  std::size_t start = 0;
  while (start < error.size()) {
    std::size_t end = error.find('\n', start);
    if (end == std::string::npos) end = error.size();
    const std::string line = error.substr(start, end - start);
    if (!line.ends_with(gone)) std::fprintf(stderr, "outward: %s\n", line.c_str());
    start = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  const std::uint64_t start_ns = monotonic_ns();
  Options options;
  std::string message;
  if (const int status = parse_options(argc, argv, options, message); status >= 0) {
    if (status == 0) return print(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    return status;
  }

  // Before any output exists: a signal during the set-up then ends the run at
  // its first frame point, the outputs finished, instead of leaving temporaries.
  install_signal_handlers();
  std::string error;
  std::vector<NamedOutput> planned;
  if (!plan_outputs(options, planned, error)) return fail(error);
  std::string stdout_option;
  const bool stdout_taken = takes_standard_output(planned, stdout_option);
  const std::string display = resolve_display(options, stdout_taken);
  if (display == "terminal" && stdout_taken && ::isatty(1)) {
    return fail(stdout_option + ": standard output is the terminal that --display terminal uses");
  }
  if (display == "none" && options.press_after < 0) options.press_after = HEADLESS_PRESS_AFTER;

  // Everything that can fail is tried before the display changes.
  vga::Font font;
  const vga::Font* font_ptr = nullptr;
  if (display == "window" || !options.record.empty() || !options.screenshots.empty() ||
      !options.font.empty()) {
    if (!load_font(options.font.empty() ? DEFAULT_FONT : options.font, font, error)) {
      return fail(error);
    }
    font_ptr = &font;
  }
  OutputFile dump_window, dump_text, trace;
  const std::pair<OutputFile*, const char*> files[] = {
      {&dump_window, "--dump-window"}, {&dump_text, "--dump-text"}, {&trace, "--trace"}};
  const std::string* paths[] = {&options.dump_window, &options.dump_text, &options.trace};
  for (int i = 0; i < 3; ++i) {
    const std::string& path = *paths[i];
    if (!path.empty() && !files[i].first->open(path, error)) {
      return fail(std::string(files[i].second) + " " + path + ": " + error);
    }
  }
  std::unique_ptr<FrameSink> recorder, screenshots;
  try {
    recorder = make_recorder(options, font_ptr, error);
    if (!error.empty()) return fail(error);
    screenshots = make_screenshots(options, font_ptr, error);
    if (!error.empty()) return fail(error);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for a recording of this size; give a smaller --record-size");
  }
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
  // An output on standard output takes it instead of the credits.
  session.credits_to_stdout = !::isatty(1) && !stdout_taken;

  vga::Config config;
  config.realtime = display != "none";
  config.pass_rate = machine_pass_rate(options.pass_rate);
  config.press_after = options.press_after;
  config.clock = options.clock_set ? options.clock : static_cast<std::uint32_t>(std::time(nullptr));
  config.fail_alloc = options.fail_alloc;
  vga::Machine& m = vga::machine;
  vga::machine_start(m, config);
  session.frame_began_ns = monotonic_ns();  // frame 0: the machine at the DOS prompt

  int status = 0;
  std::string why;
  bool display_gone = false;
  try {
    play_rounds(m, options);
    // The screen as the intro left it, presented once.
    if (presenter == nullptr) vga::next_frame(m);
    if (presenter) presenter->finish(m, true);
  } catch (const Quit& quit) {
    status = quit.status;
    why = quit.why;
    display_gone = quit.display_gone;
    if (presenter) presenter->finish(m, false);
  }
  const bool credits_shown = presenter && presenter->leaves_credits_on_terminal();
  presenter.reset();
  session.presenter = nullptr;
  vga::machine_release(m);
  if (!why.empty()) std::fprintf(stderr, "outward: %s\n", why.c_str());

  if (dump_window.is_open()) {
    const std::uint8_t* bytes =
        session.window_taken ? session.window_at_key.data() : m.display.window;
    std::fwrite(bytes, 1, vga::WINDOW_SIZE, dump_window.file());
  }
  if (dump_text.is_open()) write_text_memory(dump_text.file(), m.display);
  if (session.trace != nullptr) trace_end(session.trace, m, session_seconds(m));
  // A headless recording ends on the finished credits, held; the trace and
  // dumps, which describe the machine's run, are the same with or without it.
  if (status == 0 && display == "none" && recorder) {
    try {
      hold_screen(m, recording_end_frames(options) - 1, false);
    } catch (const Quit& quit) {
      status = quit.status;
    }
  }
  // A run stopped before its first frame still records the screen as it stood.
  if (!session.sinks_fed) {
    for (FrameSink* sink : session.sinks) sink->frame(m);
  }
  bool written = true;
  std::string errors;
  for (FrameSink* sink : session.sinks) {
    error.clear();
    if (!sink->finish(error)) {
      written = false;
      errors += error + "\n";
    }
  }
  for (int i = 0; i < 3; ++i) {
    error.clear();
    if (!files[i].first->commit(error)) {
      written = false;
      errors += std::string(files[i].second) + " " + *paths[i] + ": " + error + "\n";
    }
  }
  if (status == 0 && ::isatty(1) && !stdout_taken && !credits_shown &&
      m.display.mode == vga::MODE_TEXT) {
    const std::string screen = text_screen_ansi(m.display, terminal_colour_depth(options));
    std::fwrite(screen.data(), 1, screen.size(), stdout);
  }
  int stdout_errno = session.stdout_errno;
  if (!close_standard_output(stdout_errno)) {
    errors += "standard output: " + cause_of(stdout_errno) + "\n";
    written = false;
  }
  report(errors);
  if (!written && status == 0) status = WRITE_FAILED;
  // The display server went with the window's resources (SDL's D-Bus
  // connection among them) still held; releasing them at exit would talk to
  // the server. Everything of ours is finished: the process ends here.
  if (display_gone) {
    std::fflush(stderr);
    std::_Exit(status);
  }
  if (output_reader_gone() && (status == 0 || status == READER_GONE)) return READER_GONE;
  return status;
}
