// outward: the intro on an emulated VGA PC, in a window, a terminal or headless.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "platform/host/app/rounds.h"
#include "platform/host/app/session.h"
#include "platform/host/files/file_names.h"
#include "platform/host/files/font_file.h"
#include "platform/host/files/trace.h"
#include "platform/host/text/text_dump.h"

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
  std::string why;
  if (window_available(why)) return "window";
  const bool terminal = !stdout_taken && ::isatty(0) && ::isatty(1) && terminal_available();
  if (!why.empty()) {
    std::fprintf(stderr, "outward: %s; %s\n", why.c_str(),
                 terminal ? "showing the intro in the terminal" : "running headless");
  }
  return terminal ? "terminal" : "none";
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

// Everything one run holds, from the command line to its outputs.
struct Run {
  Options options;
  std::string display;  // none, window or terminal
  bool stdout_taken = false;
  std::string stdout_option;  // the output that takes standard output
  vga::Font font;
  const vga::Font* font_ptr = nullptr;
  struct Dump {
    OutputFile file;
    const char* option;
    const std::string* path;
  };
  Dump dumps[3] = {{{}, "--dump-window", &options.dump_window},
                   {{}, "--dump-text", &options.dump_text},
                   {{}, "--trace", &options.trace}};
  OutputFile& dump_window = dumps[0].file;
  OutputFile& dump_text = dumps[1].file;
  OutputFile& trace = dumps[2].file;
  std::unique_ptr<FrameSink> recorder, screenshots;
  std::unique_ptr<Presenter> presenter;
};

// How the intro ended.
struct Ending {
  int status = 0;
  std::string why;
  bool display_gone = false;
  bool credits_shown = false;  // the presenter left them on the terminal
};

// Where the run is shown, once the outputs are known not to clash.
bool choose_display(Run& r, std::string& error) {
  std::vector<NamedOutput> planned;
  if (!plan_outputs(r.options, planned, error)) return false;
  r.stdout_taken = takes_standard_output(planned, r.stdout_option);
  r.display = resolve_display(r.options, r.stdout_taken);
  if (r.display == "terminal" && r.stdout_taken && ::isatty(1)) {
    error = r.stdout_option + ": standard output is the terminal that --display terminal uses";
    return false;
  }
  // Nobody to press a key: headless, or in another program's window.
  if ((r.display == "none" || r.options.window_id != 0) && r.options.press_after < 0) {
    r.options.press_after = HEADLESS_PRESS_AFTER;
  }
  return true;
}

// The font, the dumps, the recorders and the presenter: everything that can
// fail, tried before the display changes.
bool open_outputs(Run& r, std::string& error) {
  const Options& o = r.options;
  if (r.display == "window" || !o.record.empty() || !o.screenshots.empty() || !o.font.empty()) {
    if (!load_font(o.font.empty() ? DEFAULT_FONT : o.font, r.font, error)) return false;
    r.font_ptr = &r.font;
  }
  for (Run::Dump& dump : r.dumps) {
    if (!dump.path->empty() && !dump.file.open(*dump.path, error)) {
      error = std::string(dump.option) + " " + *dump.path + ": " + error;
      return false;
    }
  }
  try {
    r.recorder = make_recorder(o, r.font_ptr, error);
    if (!error.empty()) return false;
    r.screenshots = make_screenshots(o, r.font_ptr, error);
    if (!error.empty()) return false;
  } catch (const std::bad_alloc&) {
    error = "not enough memory for a recording of this size; give a smaller --record-size";
    return false;
  }
  if (r.display == "window") {
    r.presenter = make_window(o, r.font_ptr, error);
  } else if (r.display == "terminal") {
    r.presenter = make_terminal(o, error);
  }
  return error.empty();
}

// The session the frame points act on, and the machine at the DOS prompt.
void start_machine(Run& r, std::uint64_t start_ns) {
  session.start_ns = start_ns;
  session.presenter = r.presenter.get();
  if (r.recorder) session.sinks.push_back(r.recorder.get());
  if (r.screenshots) session.sinks.push_back(r.screenshots.get());
  session.trace = r.trace.is_open() ? r.trace.file() : nullptr;
  // An output on standard output takes it instead of the credits.
  session.credits_to_stdout = !::isatty(1) && !r.stdout_taken;

  const Options& o = r.options;
  vga::Config config;
  config.realtime = r.display != "none";
  config.pass_rate = machine_pass_rate(o.pass_rate);
  config.press_after = o.press_after;
  config.clock = o.clock_set ? o.clock : static_cast<std::uint32_t>(std::time(nullptr));
  config.fail_alloc = o.fail_alloc;
  vga::machine_start(vga::machine, config);
  session.frame_began_ns = monotonic_ns();  // frame 0: the machine at the DOS prompt
}

// The intro, to its end or until a frame point ends it; the presenter is
// finished and gone afterwards.
Ending play(Run& r) {
  vga::Machine& m = vga::machine;
  Ending ending;
  try {
    play_rounds(m, r.options);
    // The screen as the intro left it, presented once.
    if (r.presenter == nullptr) vga::next_frame(m);
    if (r.presenter) r.presenter->finish(m, true);
  } catch (const Quit& quit) {
    ending.status = quit.status;
    ending.why = quit.why;
    ending.display_gone = quit.display_gone;
    if (r.presenter) r.presenter->finish(m, false);
  }
  ending.credits_shown = r.presenter && r.presenter->leaves_credits_on_terminal();
  r.presenter.reset();
  session.presenter = nullptr;
  vga::machine_release(m);
  if (!ending.why.empty()) std::fprintf(stderr, "outward: %s\n", ending.why.c_str());
  return ending;
}

// A headless recording ends on the finished credits, held; the trace and
// dumps, which describe the machine's run, are the same with or without it.
void hold_recording_end(Run& r, Ending& ending) {
  if (ending.status != 0 || r.display != "none" || !r.recorder) return;
  try {
    hold_screen(vga::machine, recording_end_frames(r.options) - 1, false);
  } catch (const Quit& quit) {
    ending.status = quit.status;
  }
}

// The dumps and recordings completed and put in place, and the final credits
// printed to a terminal; false with one line per failure in errors.
bool finish_outputs(Run& r, Ending& ending, std::string& errors) {
  const vga::Machine& m = vga::machine;
  if (r.dump_window.is_open()) {
    const std::uint8_t* bytes =
        session.window_taken ? session.window_at_key.data() : m.display.window;
    std::fwrite(bytes, 1, vga::WINDOW_SIZE, r.dump_window.file());
  }
  if (r.dump_text.is_open()) write_text_memory(r.dump_text.file(), m.display);
  if (session.trace != nullptr) trace_end(session.trace, m, session_seconds(m));
  hold_recording_end(r, ending);
  // A run stopped before its first frame still records the screen as it stood.
  if (!session.sinks_fed) {
    for (FrameSink* sink : session.sinks) sink->frame(m);
  }
  bool written = true;
  std::string error;
  for (FrameSink* sink : session.sinks) {
    error.clear();
    if (!sink->finish(error)) {
      written = false;
      errors += error + "\n";
    }
  }
  for (Run::Dump& dump : r.dumps) {
    error.clear();
    if (!dump.file.commit(error)) {
      written = false;
      errors += std::string(dump.option) + " " + *dump.path + ": " + error + "\n";
    }
  }
  if (ending.status == 0 && ::isatty(1) && !r.stdout_taken && !ending.credits_shown &&
      m.display.mode == vga::MODE_TEXT) {
    const std::string screen = text_screen_ansi(m.display, terminal_colour_depth(r.options));
    std::fwrite(screen.data(), 1, screen.size(), stdout);
  }
  int stdout_errno = session.stdout_errno;
  if (!close_standard_output(stdout_errno)) {
    errors += "standard output: " + cause_of(stdout_errno) + "\n";
    written = false;
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  const std::uint64_t start_ns = monotonic_ns();
  Run r;
  std::string message;
  if (const int status = parse_options(argc, argv, r.options, message); status >= 0) {
    if (status == 0) return print(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    return status;
  }

  // Before any output exists: a signal during the set-up then ends the run at
  // its first frame point, the outputs finished, instead of leaving temporaries.
  install_signal_handlers();
  std::string error;
  if (!choose_display(r, error) || !open_outputs(r, error)) return fail(error);
  start_machine(r, start_ns);
  Ending ending = play(r);
  std::string errors;
  const bool written = finish_outputs(r, ending, errors);
  report(errors);
  int status = ending.status;
  if (!written && status == 0) status = WRITE_FAILED;
  // The display server went with the window's resources (SDL's D-Bus
  // connection among them) still held; releasing them at exit would talk to
  // the server. Everything of ours is finished: the process ends here.
  if (ending.display_gone) {
    std::fflush(stderr);
    std::_Exit(status);
  }
  if (output_reader_gone() && (status == 0 || status == READER_GONE)) return READER_GONE;
  return status;
}
