// The terminal presenter: the display as half blocks (or an image) and text
// cells on the terminal's alternate screen, keys read raw, and the terminal
// given back as it was on every way out.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/app/frontend.h"
#include "platform/host/terminal/cells.h"
#include "platform/host/terminal/keys.h"
#include "platform/host/terminal/kitty.h"
#include "platform/host/terminal/sixel.h"
#include "platform/host/terminal/terminfo.h"
#include "platform/host/text/text_dump.h"

namespace outward::host {

namespace {

constexpr int IN = 0, OUT = 1;
constexpr std::size_t WRITE_CHUNK = 16384;
constexpr int REPLY_TIMEOUT_MS = 200;    // a terminal that answers does so at once
constexpr int RESTORE_TIMEOUT_MS = 300;  // for output still queued at the end

// Alternate screen, no autowrap (the last column never scrolls), no cursor.
constexpr char ENTER[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// CAN first ends any sequence a cut-off write left open.
constexpr char RESTORE[] = "\x18\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// What the signal handlers need to give the terminal back: written before
// they are installed, read only by them.
// armed: 0 nothing to give back, 1 the settings, 2 the screen as well.
termios saved_termios;
termios raw_termios;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t kitty_image_sent = 0;  // an image to delete on the way out
volatile std::sig_atomic_t resized = 0;

// SIGINT, SIGTERM and SIGHUP are here only until the run's own handlers
// replace them: they turn into a normal end at the next frame point.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT, SIGQUIT,
                                 SIGSYS,  SIGTRAP, SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t FATAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];

struct sigaction previous_action[FATAL_COUNT];

void restore_now() {
  if (armed == 2) {
    if (kitty_image_sent) {
      const ssize_t ignored = ::write(OUT, KITTY_DELETE.data(), KITTY_DELETE.size());
      (void)ignored;
    }
    const ssize_t ignored = ::write(OUT, RESTORE, sizeof RESTORE - 1);
    (void)ignored;
  }
  if (armed != 0) ::tcsetattr(IN, TCSANOW, &saved_termios);
  armed = 0;
}

// Async-signal-safe: give the terminal back, then let the signal do what it
// did before (die, or a sanitizer's report): that action is put back and the
// signal raised again, delivered once this handler returns. A fault that is
// not raised simply happens again on return.
void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  restore_now();
  for (std::size_t i = 0; i < FATAL_COUNT; ++i) {
    if (FATAL_SIGNALS[i] == sig) ::sigaction(sig, &previous_action[i], nullptr);
  }
  ::raise(sig);
  errno = saved_errno;
}

void on_resize(int) {
  resized = 1;
}

// A stop asked from outside (Ctrl+Z arrives as a key): the shell gets its
// terminal back while the program is stopped, and the program takes it again,
// redrawing everything, once continued.
void on_stop(int sig) {
  const int saved_errno = errno;
  const int level = armed;
  restore_now();
  struct sigaction dfl = {}, mine = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);  // stops here until SIGCONT
  ::sigaction(sig, &mine, nullptr);
  if (level != 0) ::tcsetattr(IN, TCSANOW, &raw_termios);
  if (level == 2) {
    const ssize_t ignored = ::write(OUT, ENTER, sizeof ENTER - 1);
    (void)ignored;
  }
  armed = level;
  resized = 1;
  errno = saved_errno;
}

bool write_all(const char* bytes, std::size_t count, int timeout_ms) {
  std::size_t done = 0;
  while (done < count) {
    pollfd p{OUT, POLLOUT, 0};
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    const ssize_t n = ::write(OUT, bytes + done, std::min(count - done, WRITE_CHUNK));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
  return true;
}

class Terminal final : public Presenter {
  enum class Image { none, sixel, kitty };

 public:
  Terminal(const Options& options)
      : options_(options), square_(options.square_pixels), depth_(terminal_colour_depth(options)) {}

  ~Terminal() override {
    restore();
    for (std::size_t i = 0; i < FATAL_COUNT; ++i) {
      give_back_handler(FATAL_SIGNALS[i], previous_action[i]);
    }
    give_back_handler(SIGWINCH, old_winch_);
    give_back_handler(SIGTSTP, old_stop_);
  }

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the terminal over. False with error when it cannot be driven; the
  // destructor gives back whatever was changed.
  bool open(const std::string& graphics, std::string& error) {
    if (::tcgetattr(IN, &saved_termios) != 0) {
      error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      return false;
    }
    if (!read_size()) {
      error = "cannot read the terminal's size";
      return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (std::size_t i = 0; i < FATAL_COUNT; ++i) {
      ::sigaction(FATAL_SIGNALS[i], nullptr, &previous_action[i]);
      // An ignored signal (SIGHUP under nohup) stays ignored.
      if (previous_action[i].sa_handler != SIG_IGN) ::sigaction(FATAL_SIGNALS[i], &sa, nullptr);
    }
    struct sigaction winch = {};
    winch.sa_handler = on_resize;
    sigemptyset(&winch.sa_mask);
    ::sigaction(SIGWINCH, &winch, &old_winch_);
    struct sigaction stop = {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &old_stop_);
    handlers_installed_ = true;

    termios raw = saved_termios;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_termios = raw;
    armed = 1;
    if (::tcsetattr(IN, TCSANOW, &raw) != 0) {
      error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
      return false;
    }
    if (graphics != "blocks") image_ = query_images(graphics);
    if (image_ != Image::none && (pixel_w_ == 0 || pixel_h_ == 0)) query_cell_size();
    armed = 2;
    out_ += ENTER;
    flush_some();
    return true;
  }

  void present(vga::Machine& m) override {
    if (resized) {
      resized = 0;
      read_size();
      forget_screen();
    }
    read_input();
    expire_keys(keys_, monotonic_ns(), typed_);
    for (const vga::Keystroke& k : typed_) {
      if (k.ch == CTRL_C) break_ = true;
      if (ends_program(options_, k)) escaped_ = true;
      if (break_ || escaped_) break;
      vga::keyboard_push(m.keyboard, k.ch, k.scan);
    }
    typed_.clear();
    if (break_) throw Quit{128 + SIGINT, {}, false};
    if (escaped_) throw Quit{0, {}, false};
    if (hangup_) throw Quit{128 + SIGHUP, {}, false};
    // Still sending an earlier frame: this one is skipped, so a slow terminal
    // shows fewer frames instead of slowing the run.
    if (pending()) flush_some();
    if (pending()) return;
    draw(m.display);
    flush_some();
  }

  void wait_until(std::uint64_t t_ns) override {
    for (;;) {
      const std::uint64_t now = monotonic_ns();
      if (now >= t_ns || pending_signal() != 0 || break_ || hangup_) return;
      std::uint64_t until = t_ns;
      if (const std::uint64_t esc = expire_keys(keys_, now, typed_); esc != 0) {
        until = std::min(until, esc);
      }
      for (const vga::Keystroke& k : typed_) {
        if (k.ch == CTRL_C || ends_program(options_, k)) return;
      }
      pollfd fds[2] = {{IN, POLLIN, 0}, {OUT, POLLOUT, 0}};
      const nfds_t count = pending() ? 2 : 1;
      const std::uint64_t wait = until > now ? until - now : 0;
      const timespec ts{static_cast<time_t>(wait / 1000000000u),
                        static_cast<long>(wait % 1000000000u)};
      const int r = ::ppoll(fds, count, &ts, nullptr);
      if (r < 0) {
        if (errno == EINTR) continue;
        sleep_until_ns(t_ns);
        return;
      }
      if (fds[0].revents != 0) read_input();
      if (count == 2 && fds[1].revents != 0) flush_some();
    }
  }

  void finish(vga::Machine& m, bool completed) override {
    restore();
    // The credits stay on the main screen, the prompt below them, as on DOS.
    if (completed && m.display.mode == vga::MODE_TEXT) {
      const std::string screen = text_screen_ansi(m.display, depth_);
      write_all(screen.data(), screen.size(), RESTORE_TIMEOUT_MS);
    }
  }

  bool leaves_credits_on_terminal() const override { return true; }

 private:
  bool read_size() {
    winsize ws = {};
    if (::ioctl(OUT, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
    pixel_w_ = ws.ws_xpixel;
    pixel_h_ = ws.ws_ypixel;
    if ((pixel_w_ == 0 || pixel_h_ == 0) && cell_w_ > 0) {
      pixel_w_ = cell_w_ * cols_;
      pixel_h_ = cell_h_ * rows_;
    }
    // Half blocks are square on cells twice as tall as wide; the pixel size,
    // where the terminal tells it, says how far off that is.
    half_aspect_ = 1.0;
    if (pixel_w_ > 0 && pixel_h_ > 0) {
      half_aspect_ =
          (static_cast<double>(pixel_w_) / cols_) / (static_cast<double>(pixel_h_) / rows_ / 2);
    }
    return true;
  }

  // The terminal's contents are unknown (resized, mode switched): clear it
  // to black, as the margins of a sixel image stay, and draw everything next time.
  void forget_screen() {
    out_ += "\x1b[0;";
    append_pen(out_, true, pen_for(depth_, 0));
    out_ += "m\x1b[2J\x1b[?25l";
    cursor_shown_ = false;
    state_ = TermState{};
    if (shown_.shown && image_ == Image::kitty) out_ += KITTY_DELETE;
    shown_.shown = false;
    cursor_col_ = cursor_row_ = -1;
  }

  // Sends a query and reads until take finds the reply in what came back or
  // the short timeout passes. Keys typed meanwhile are kept.
  template <class Take>
  bool ask(const char* query, Take take) {
    if (!write_all(query, std::strlen(query), REPLY_TIMEOUT_MS)) return false;
    std::string bytes;
    bool answered = false;
    const std::uint64_t deadline = monotonic_ns() + REPLY_TIMEOUT_MS * 1000000ull;
    while (!answered) {
      const std::uint64_t now = monotonic_ns();
      if (now >= deadline) break;
      pollfd p{IN, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>((deadline - now + 999999) / 1000000));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & POLLIN) == 0) break;
      char buf[256];
      const ssize_t n = ::read(IN, buf, sizeof buf);
      if (n <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
      answered = take(bytes);
    }
    decode_keys(keys_, bytes, monotonic_ns(), typed_);
    return answered;
  }

  // How the terminal can show exact pixels: a terminal with sixels lists 4
  // among its device attributes; one with the kitty protocol answers its
  // query first. A kind asked for but not acknowledged would never show.
  Image query_images(const std::string& graphics) {
    // The Linux console prints what it does not know of the kitty query.
    const char* term = std::getenv("TERM");
    const bool ask_kitty =
        graphics == "kitty" || (graphics == "auto" && !(term && std::strcmp(term, "linux") == 0));
    bool kitty = false, sixel = false;
    const std::string query = (ask_kitty ? KITTY_QUERY : std::string()) + "\x1b[c";
    ask(query.c_str(), [&](std::string& b) {
      while (take_kitty_reply(b, kitty)) {
      }
      return take_device_attributes(b, sixel);
    });
    if (graphics == "kitty" && !kitty) {
      std::fprintf(stderr, "outward: this terminal shows no kitty graphics; using half blocks\n");
    }
    if (graphics == "sixel" && !sixel) {
      std::fprintf(stderr, "outward: this terminal shows no sixels; using half blocks\n");
    }
    if (kitty && graphics != "sixel") return Image::kitty;
    if (sixel && graphics != "kitty") return Image::sixel;
    return Image::none;
  }

  // Where the window size gives no pixels, the terminal may still tell the
  // size of a cell.
  void query_cell_size() {
    int w = 0, h = 0;
    if (ask("\x1b[16t", [&](std::string& b) { return take_cell_size(b, w, h); })) {
      cell_w_ = w;
      cell_h_ = h;
      read_size();
    }
  }

  void read_input() {
    char buf[4096];
    for (;;) {
      pollfd p{IN, POLLIN, 0};
      const int r = ::poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      if ((p.revents & POLLIN) == 0) {
        hangup_ = true;  // POLLHUP or POLLERR: the terminal has gone
        return;
      }
      const ssize_t n = ::read(IN, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        hangup_ = true;
        return;
      }
      decode_keys(keys_, std::string_view(buf, static_cast<std::size_t>(n)), monotonic_ns(),
                  typed_);
    }
  }

  bool pending() const { return sent_ < out_.size(); }

  // Writes what the terminal takes without waiting for it. Once a signal's
  // handler has given the terminal back, the rest of a frame would land on
  // the main screen: it is dropped.
  void flush_some() {
    while (pending()) {
      if (armed != 2) {
        out_.clear();
        sent_ = 0;
        return;
      }
      pollfd p{OUT, POLLOUT, 0};
      const int r = ::poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        drop_output();
        return;
      }
      const ssize_t n =
          ::write(OUT, out_.data() + sent_, std::min(out_.size() - sent_, WRITE_CHUNK));
      if (n > 0) {
        sent_ += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        drop_output();
        return;
      }
    }
    if (!pending()) {
      out_.clear();
      sent_ = 0;
    }
  }

  void drop_output() {
    out_.clear();
    sent_ = 0;
    hangup_ = true;
  }

  void show_cursor(int col, int row) {
    if (col < 0) {
      if (cursor_shown_) out_ += "\x1b[?25l";
      cursor_shown_ = false;
      return;
    }
    move_cursor(out_, col, row);
    if (!cursor_shown_) out_ += "\x1b[?25h";
    cursor_shown_ = true;
  }

  void draw(const vga::Display& d) {
    if (d.mode != mode_) {
      mode_ = d.mode;
      forget_screen();
    }
    if (d.mode == vga::MODE_GRAPHICS) {
      show_cursor(-1, -1);
      SixelPlace place;
      if (image_ != Image::none && sixel_place(cols_, rows_, pixel_w_, pixel_h_, square_, place)) {
        draw_image(d, place);
        return;
      }
      if (shown_.shown) forget_screen();
      graphics_cells(d, depth_, graphics_layout(cols_, rows_, square_, half_aspect_), cols_, rows_,
                     next_);
      update_cells(state_, next_, out_);
      return;
    }
    int col = -1, row = -1;
    text_cells(d, depth_, cols_, rows_, next_, col, row);
    const std::size_t before = out_.size();
    update_cells(state_, next_, out_);
    if (out_.size() != before || col != cursor_col_ || row != cursor_row_) show_cursor(col, row);
    cursor_col_ = col;
    cursor_row_ = row;
  }

  // Only a changed frame is sent again: a sixel image drawn over the last,
  // or the kitty image replaced in its placement.
  void draw_image(const vga::Display& d, const SixelPlace& place) {
    if (!shown_.shown) {
      state_ = TermState{};  // half blocks drawn before are under the image now
    } else if (!image_differs(shown_, d)) {
      return;
    }
    std::string image;
    if (image_ == Image::kitty) {
      encode_kitty(d, place.width, place.height, image);
      kitty_image_sent = 1;
    } else if (std::string error; !encode_sixel(d, place.width, place.height, image, error)) {
      image_ = Image::none;  // blocks from the next frame on
      return;
    }
    move_cursor(out_, place.col, place.row);
    out_ += image;
    remember_image(shown_, d);
  }

  void restore() {
    const int level = armed;  // cleared at the end: a crash meanwhile still restores
    if (level == 2) {
      // Let a frame already on its way finish, so no sequence is left open.
      if (pending()) write_all(out_.data() + sent_, out_.size() - sent_, RESTORE_TIMEOUT_MS);
      if (kitty_image_sent) write_all(KITTY_DELETE.data(), KITTY_DELETE.size(), RESTORE_TIMEOUT_MS);
      kitty_image_sent = 0;
      write_all(RESTORE, sizeof RESTORE - 1, RESTORE_TIMEOUT_MS);
    }
    out_.clear();
    sent_ = 0;
    if (level != 0) ::tcsetattr(IN, TCSADRAIN, &saved_termios);
    armed = 0;
  }

  // Puts back a handler replaced at open, unless someone has replaced it since.
  void give_back_handler(int sig, const struct sigaction& old) {
    if (!handlers_installed_) return;
    struct sigaction now = {};
    ::sigaction(sig, nullptr, &now);
    if (now.sa_handler == on_fatal_signal || now.sa_handler == on_resize ||
        now.sa_handler == on_stop) {
      ::sigaction(sig, &old, nullptr);
    }
  }

  const Options& options_;
  bool square_;
  ColourDepth depth_;
  Image image_ = Image::none;  // how the graphics mode shows as exact pixels
  ShownImage shown_;
  bool handlers_installed_ = false;
  int cols_ = 0, rows_ = 0, pixel_w_ = 0, pixel_h_ = 0;
  int cell_w_ = 0, cell_h_ = 0;  // from the cell size query, when asked
  double half_aspect_ = 1.0;
  std::uint8_t mode_ = 0;
  TermState state_;
  CellGrid next_;
  std::string out_;       // bytes for the terminal
  std::size_t sent_ = 0;  // of which written
  KeyDecoder keys_;
  std::vector<vga::Keystroke> typed_;
  bool break_ = false, hangup_ = false;
  bool escaped_ = false;  // Esc ended a loop
  bool cursor_shown_ = false;
  int cursor_col_ = -1, cursor_row_ = -1;
  struct sigaction old_winch_ = {};
  struct sigaction old_stop_ = {};
};

}  // namespace

bool terminal_available() {
  if (!::isatty(IN) || !::isatty(OUT)) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  // A background job would be stopped by its first change to the terminal.
  return ::tcgetpgrp(IN) == ::getpgrp();
}

ColourDepth terminal_colour_depth(const Options& options) {
  return choose_colour_depth(options.terminal_colours, std::getenv("COLORTERM"),
                             terminfo_colours());
}

std::unique_ptr<Presenter> make_terminal(const Options& options, std::string& error) {
  if (!::isatty(IN) || !::isatty(OUT)) {
    error = "--display terminal needs standard input and output to be a terminal";
    return nullptr;
  }
  auto terminal = std::make_unique<Terminal>(options);
  if (!terminal->open(options.terminal_graphics, error)) return nullptr;
  return terminal;
}

}  // namespace outward::host
