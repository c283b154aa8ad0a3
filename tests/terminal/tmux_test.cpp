// The program on a real terminal: runs in tmux (a private server each), read
// back with capture-pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/vga/cp437.h"
#include "platform/vga/display.h"
#include "platform/vga/render.h"
#include "tests/support/run_program.h"
#include "tests/support/trace_fields.h"

extern char** environ;

namespace outward::test {
namespace {

using namespace std::chrono_literals;

std::string utf8(std::uint8_t cp437) {
  char b[4];
  return std::string(b, vga::utf8_encode(vga::CP437_TO_UNICODE[cp437], b));
}

// What the pane's terminal says of itself: tmux's default-terminal (TERM
// there, empty for tmux's own default) and variables such as COLORTERM, which
// is otherwise unset.
struct PaneSetup {
  std::string terminal;
  std::vector<std::string> env;
};

// One tmux server of our own, with one pane running the program from a shell
// that records the terminal settings before and after, and the exit status;
// the program's standard error goes to a file.
class Tmux {
 public:
  Tmux(const std::string& name, int cols, int rows, const std::vector<std::string>& args,
       const PaneSetup& setup = {})
      : Tmux(name) {
    if (!setup.terminal.empty()) {
      config_ = dir_ + "/tmux.conf";
      std::ofstream(config_) << "set -g default-terminal \"" << setup.terminal << "\"\n";
    }
    std::vector<std::string> command = {"env", "-u", "COLORTERM"};
    command.insert(command.end(), setup.env.begin(), setup.env.end());
    // The paths reach the shell as arguments, never as part of its script.
    const std::vector<std::string> shell = {
        "sh", "-c",
        // One script in pieces. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "unset DISPLAY WAYLAND_DISPLAY; d=$1; p=$2; shift 2; stty -g > \"$d/before\"; \"$p\" "
        "\"$@\" 2> \"$d/stderr\"; s=$?; "
        "stty -g > \"$d/after\"; echo $s > \"$d/status\"; exec sleep 600",
        "sh", dir_, program()};
    command.insert(command.end(), shell.begin(), shell.end());
    command.insert(command.end(), args.begin(), args.end());
    start(cols, rows, command);
  }

  // An interactive shell with job control instead, the program as $OUTWARD_BIN
  // and the scratch folder as $D.
  struct Interactive {};
  Tmux(const std::string& name, int cols, int rows, Interactive) : Tmux(name) {
    start(cols, rows,
          {"env", "OUTWARD_BIN=" + program(), "D=" + dir_, "PS1=ready> ", "bash", "--norc",
           "--noprofile", "-i"});
  }

  ~Tmux() { tmux({"kill-server"}); }

  explicit Tmux(const std::string& name) : dir_(scratch_dir(name)), socket_(dir_ + "/tmux.sock") {}

  static std::string program() {
    const char* p = std::getenv("OUTWARD");
    if (p == nullptr) throw std::runtime_error("OUTWARD is not set");
    return p;
  }

  void start(int cols, int rows, const std::vector<std::string>& command) {
    std::vector<std::string> a = {
        "-f", config_, "new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows),
        "-s", "t"};
    a.insert(a.end(), command.begin(), command.end());
    if (tmux(a).status != 0) throw std::runtime_error("tmux does not start");
  }

  struct Result {
    int status;
    std::string out;
  };

  Result tmux(std::vector<std::string> args) const {
    // A socket in the scratch folder, not in /tmp/tmux-UID, where it would outlive the test.
    args.insert(args.begin(), {"tmux", "-S", socket_});
    const std::string out_path = dir_ + "/.tmux-out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    Result r{-1, ""};
    if (posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ) == 0) {
      int w = 0;
      waitpid(pid, &w, 0);
      r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
      r.out = read_file(out_path);
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
  }

  std::string capture(bool colours) const {
    std::vector<std::string> a = {"capture-pane", "-p", "-t", "t"};
    if (colours) a.push_back("-e");
    return tmux(a).out;
  }
  std::string show(const std::string& format) const {
    std::string s = tmux({"display-message", "-p", "-t", "t", format}).out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void keys(const std::string& key) const { tmux({"send-keys", "-t", "t", key}); }

  // The exit status once the program has ended, or -1 after the timeout.
  int wait_status(std::chrono::milliseconds timeout = 30s) const {
    for (auto end = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < end;) {
      const std::string s = read_file(dir_ + "/status");
      if (!s.empty() && s.back() == '\n') return std::stoi(s);
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  // Waits until the pane shows something for which done is true.
  bool wait_screen(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout = 15s) const {
    for (auto end = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < end;) {
      if (done(capture(false))) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  bool wait_stars() const {
    return wait_screen([](const std::string& s) { return s.find("\u2580") != std::string::npos; });
  }

  // The program's process: the one child of the pane's shell.
  pid_t program_pid() const {
    const std::string shell = show("#{pane_pid}");
    const std::string children = read_file("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
  }

  bool settings_kept() const {
    const std::string before = read_file(dir_ + "/before"), after = read_file(dir_ + "/after");
    return !before.empty() && before == after;
  }

  // Given back: main screen, cursor shown.
  void expect_terminal_given_back() const {
    EXPECT_TRUE(settings_kept()) << "stty -g before and after differ";
    EXPECT_EQ(show("#{alternate_on}"), "0");
    EXPECT_EQ(show("#{cursor_flag}"), "1");
  }

  const std::string& dir() const { return dir_; }
  std::string program_errors() const { return read_file(dir_ + "/stderr"); }

 private:
  std::string dir_;
  std::string socket_;
  std::string config_ = "/dev/null";
};

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

// The final text screen of a headless run with the same clock: what the
// terminal must show when the intro has ended.
struct TextScreen {
  vga::Cell cells[vga::TEXT_ROWS][vga::TEXT_COLS];
  int rows = 0;  // up to the last non-blank row

  std::string row_text(int r) const {
    std::string s;
    int end = vga::TEXT_COLS;
    while (end > 0 && (cells[r][end - 1].ch == ' ' || cells[r][end - 1].ch == 0)) --end;
    for (int c = 0; c < end; ++c) s += utf8(cells[r][c].ch);
    return s;
  }
};

TextScreen final_screen() {
  const std::string dir = scratch_dir("tmux-reference");
  const Run run =
      run_program({"--display", "none", "--clock", "1", "--dump-text", "text.bin"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string bytes = read_file(dir + "/text.bin");
  TextScreen t;
  EXPECT_EQ(bytes.size(), sizeof t.cells);
  for (int r = 0; r < vga::TEXT_ROWS; ++r) {
    for (int c = 0; c < vga::TEXT_COLS; ++c) {
      const std::size_t i = static_cast<std::size_t>((r * vga::TEXT_COLS + c) * 2);
      t.cells[r][c] =
          vga::Cell{static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1])};
    }
    if (!t.row_text(r).empty()) t.rows = r + 1;
  }
  return t;
}

// A colour as capture-pane -e gives it back.
struct Shown {
  enum Kind { DEFAULT, RGB, XTERM_256, SGR } kind = DEFAULT;
  std::uint32_t value = 0;  // 0xRRGGBB, the palette index, or the SGR code (30-37, 90-97, ...)
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& c) {
  const char* kinds[] = {"default", "rgb", "256", "sgr"};
  return os << kinds[c.kind] << " " << std::hex << c.value << std::dec;
}

struct ShownChar {
  std::string text;
  Shown fg, bg;
};

// The colours of each character of a capture-pane -e line; pen carries them
// from line to line, as capture-pane does.
std::vector<ShownChar> coloured_chars(const std::string& line, ShownChar& pen) {
  std::vector<ShownChar> out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < line.size() &&
             (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';'))
        ++j;
      std::vector<int> p;
      std::istringstream params(line.substr(i + 2, j - i - 2));
      for (std::string n; std::getline(params, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
      if (p.empty()) p.push_back(0);
      if (j < line.size() && line[j] == 'm') {
        for (std::size_t k = 0; k < p.size(); ++k) {
          const int n = p[k];
          if (n == 0) pen.fg = pen.bg = Shown{};
          if (n == 39) pen.fg = Shown{};
          if (n == 49) pen.bg = Shown{};
          if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) pen.fg = {Shown::SGR, std::uint32_t(n)};
          if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107))
            pen.bg = {Shown::SGR, std::uint32_t(n)};
          if ((n == 38 || n == 48) && k + 2 < p.size()) {
            Shown& c = n == 38 ? pen.fg : pen.bg;
            if (p[k + 1] == 5) {
              c = {Shown::XTERM_256, static_cast<std::uint32_t>(p[k + 2])};
              k += 2;
            } else if (p[k + 1] == 2 && k + 4 < p.size()) {
              c = {Shown::RGB,
                   static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4])};
              k += 4;
            }
          }
        }
      }
      i = j + 1;
      continue;
    }
    const auto b = static_cast<unsigned char>(line[i]);
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    out.push_back(ShownChar{line.substr(i, n), pen.fg, pen.bg});
    i += n;
  }
  return out;
}

TEST(Tmux, AScriptedRunLeavesTheCreditsInColourAndTheTerminalAsItWas) {
  const TextScreen want = final_screen();
  ASSERT_GT(want.rows, 0);
  // No display server in the pane: auto takes the terminal.
  Tmux t("scripted", 100, 30, {"--clock", "1", "--press-after", "70"},
         PaneSetup{"", {"COLORTERM=truecolor"}});
  ASSERT_EQ(t.wait_status(), 0);
  t.expect_terminal_given_back();
  // The credits are on the main screen from its top, the prompt right below.
  const std::vector<std::string> shown = lines(t.capture(false));
  ASSERT_GE(shown.size(), static_cast<std::size_t>(want.rows));
  for (int r = 0; r < want.rows; ++r) {
    std::string line = shown[static_cast<std::size_t>(r)];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_EQ(line, want.row_text(r)) << "row " << r + 1;
  }
  // Where the credits left the DOS cursor, at most: below the last row.
  EXPECT_EQ(t.show("#{cursor_x}"), "0");
  const int prompt_row = std::stoi(t.show("#{cursor_y}"));
  EXPECT_GE(prompt_row, want.rows);
  EXPECT_LT(prompt_row, vga::TEXT_ROWS);
  // Every character in its colour from the text palette.
  std::uint8_t dac[768];
  vga::standard_text_palette(dac);
  const std::vector<std::string> coloured = lines(t.capture(true));
  ShownChar pen;
  for (int r = 0; r < want.rows; ++r) {
    const auto chars = coloured_chars(coloured[static_cast<std::size_t>(r)], pen);
    for (std::size_t c = 0; c < chars.size() && c < vga::TEXT_COLS; ++c) {
      const vga::Cell cell = want.cells[r][c];
      if (cell.ch == ' ' || cell.ch == 0) continue;
      ASSERT_EQ(chars[c].text, utf8(cell.ch)) << "row " << r + 1 << " col " << c + 1;
      EXPECT_EQ(chars[c].fg,
                (Shown{Shown::RGB,
                       vga::dac_colour(dac, vga::TEXT_DAC_INDEX[cell.attr & 0x0F]) & 0xFFFFFF}))
          << "row " << r + 1 << " col " << c + 1;
    }
  }
}

enum class Depth { RGB, XTERM_256, ANSI_16 };

// The colour text colour n (a PC colour number) must arrive as, worked out
// apart from the program: the DAC's own at 24 bits; the xterm palette entry
// nearest by hand (16 + 36 r + 6 g + b over the cube levels 0, 95, 135, 175,
// 215, 255, or 232 + k for grey 8 + 10 k) for the credits' colours; the ANSI
// code of the same colour at 16.
Shown text_colour(Depth depth, int n, bool background) {
  switch (depth) {
    case Depth::RGB: {
      std::uint8_t dac[768];
      vga::standard_text_palette(dac);
      return {Shown::RGB, vga::dac_colour(dac, vga::TEXT_DAC_INDEX[n]) & 0xFFFFFF};
    }
    case Depth::XTERM_256:
      switch (n) {
        case 0:
          return {Shown::XTERM_256, 16};  // black: the cube's corner
        case 4:
          return {Shown::XTERM_256, 124};  // red (170, 0, 0): cube (3, 0, 0)
        case 7:
          return {Shown::XTERM_256, 248};  // light grey 170: grey 168
        case 8:
          return {Shown::XTERM_256, 240};  // dark grey 85: grey 88
        case 12:
          return {Shown::XTERM_256, 203};  // bright red (255, 85, 85): cube (5, 1, 1)
        case 15:
          return {Shown::XTERM_256, 231};  // white: cube (5, 5, 5)
      }
      ADD_FAILURE() << "the credits have no colour " << n;
      return {};
    case Depth::ANSI_16: {
      constexpr int SGR[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
      return {Shown::SGR, static_cast<std::uint32_t>(SGR[n] + (background ? 10 : 0))};
    }
  }
  return {};
}

Shown::Kind kind_of(Depth depth) {
  return depth == Depth::RGB         ? Shown::RGB
         : depth == Depth::XTERM_256 ? Shown::XTERM_256
                                     : Shown::SGR;
}

struct ColourCase {
  const char* name;
  PaneSetup setup;
  std::vector<std::string> args;
  Depth want;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class TmuxColours : public testing::TestWithParam<ColourCase> {};

// The stars and the credits in the colours the terminal takes, as tmux
// decodes them: every colour of the picture of that kind, every credits
// character in its colour on its background.
TEST_P(TmuxColours, PictureAndCreditsInTheTerminalsColours) {
  const ColourCase& how = GetParam();
  const TextScreen want = final_screen();
  ASSERT_GT(want.rows, 0);
  std::vector<std::string> args = {"--display", "terminal", "--clock", "1"};
  args.insert(args.end(), how.args.begin(), how.args.end());
  Tmux t(std::string("colours-") + how.name, 80, 25, args, how.setup);
  ASSERT_TRUE(t.wait_stars());
  std::this_thread::sleep_for(1200ms);  // the title faded in
  int lit = 0;
  ShownChar pen;
  for (const std::string& line : lines(t.capture(true))) {
    for (const ShownChar& c : coloured_chars(line, pen)) {
      for (const bool background : {false, true}) {
        const Shown& colour = background ? c.bg : c.fg;
        if (colour.kind == Shown::DEFAULT) continue;
        ASSERT_EQ(colour.kind, kind_of(how.want)) << colour;
        if (colour != text_colour(how.want, 0, background)) ++lit;
      }
    }
  }
  EXPECT_GT(lit, 100) << "the title and stars in colour";
  t.keys("x");
  ASSERT_EQ(t.wait_status(), 0);
  t.expect_terminal_given_back();
  EXPECT_EQ(t.program_errors(), "");
  const std::vector<std::string> coloured = lines(t.capture(true));
  ASSERT_GE(coloured.size(), static_cast<std::size_t>(want.rows));
  pen = ShownChar{};
  for (int r = 0; r < want.rows; ++r) {
    const auto chars = coloured_chars(coloured[static_cast<std::size_t>(r)], pen);
    for (std::size_t c = 0; c < chars.size() && c < vga::TEXT_COLS; ++c) {
      const vga::Cell cell = want.cells[r][c];
      ASSERT_EQ(chars[c].text, cell.ch == 0 ? " " : utf8(cell.ch))
          << "row " << r + 1 << " col " << c + 1;
      if (cell.ch == ' ' || cell.ch == 0) continue;
      EXPECT_EQ(chars[c].fg, text_colour(how.want, cell.attr & 0x0F, false))
          << "row " << r + 1 << " col " << c + 1;
      EXPECT_EQ(chars[c].bg, text_colour(how.want, (cell.attr >> 4) & 0x07, true))
          << "row " << r + 1 << " col " << c + 1;
    }
  }
}

// tmux's default-terminal sets TERM in the pane: tmux-256color has 256
// colours, screen 8.
INSTANTIATE_TEST_SUITE_P(
    Depths, TmuxColours,
    testing::Values(
        ColourCase{"colorterm", {"screen", {"COLORTERM=truecolor"}}, {}, Depth::RGB},
        ColourCase{"terminfo_256", {"tmux-256color", {}}, {}, Depth::XTERM_256},
        ColourCase{"terminfo_8", {"screen", {}}, {}, Depth::ANSI_16},
        ColourCase{"forced_24bit", {"screen", {}}, {"--terminal-colours", "24bit"}, Depth::RGB},
        ColourCase{"forced_256", {"screen", {}}, {"--terminal-colours", "256"}, Depth::XTERM_256},
        ColourCase{"forced_16",
                   {"tmux-256color", {"COLORTERM=truecolor"}},
                   {"--terminal-colours", "16"},
                   Depth::ANSI_16}),
    [](const testing::TestParamInfo<ColourCase>& i) { return std::string(i.param.name); });

// tmux 3.3 shows no sixels and says so in its device attributes: asked for
// sixels, the program says it once and draws half blocks.
TEST(Tmux, SixelsTheTerminalDoesNotListFallBackToHalfBlocks) {
  Tmux t("no-sixel", 80, 24,
         {"--display", "terminal", "--terminal-graphics", "sixel", "--clock", "2"});
  ASSERT_TRUE(t.wait_stars());
  EXPECT_EQ(t.program_errors(), "outward: this terminal shows no sixels; using half blocks\n");
  t.keys("x");
  ASSERT_EQ(t.wait_status(), 0);
  t.expect_terminal_given_back();
}

// The cells holding half blocks, as a box (right and bottom exclusive).
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void add(const std::string& screen) {
    const std::vector<std::string> rows = lines(screen);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const std::string& row = rows[static_cast<std::size_t>(r)];
      int col = 0;
      for (std::size_t i = 0; i < row.size(); ++col) {
        const auto b = static_cast<unsigned char>(row[i]);
        if (row.compare(i, 3, "\u2580") == 0) {
          x0 = std::min(x0, col);
          y0 = std::min(y0, r);
          x1 = std::max(x1, col + 1);
          y1 = std::max(y1, r + 1);
        }
        i += b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      }
    }
  }
};

struct LetterboxCase {
  int cols, rows;
  int x, y, w, h;  // the 4:3 box in cells: w columns by 2h half blocks
};

void PrintTo(const LetterboxCase& c, std::ostream* os) {
  *os << c.cols << "x" << c.rows;
}

class TmuxLetterbox : public testing::TestWithParam<LetterboxCase> {};

// The stars reach every edge of the picture: over a few seconds the half
// blocks fill the 4:3 box and never leave it.
TEST_P(TmuxLetterbox, ThePictureIsFourToThreeInCells) {
  const LetterboxCase& c = GetParam();
  Tmux t("letterbox-" + std::to_string(c.cols) + "x" + std::to_string(c.rows), c.cols, c.rows,
         {"--display", "terminal", "--clock", "11"});
  ASSERT_TRUE(t.wait_stars());
  Box box;
  const int slack = 2;  // the outermost cells may stay dark a while
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    box.add(t.capture(false));
    if (box.x0 <= c.x + slack && box.y0 <= c.y + slack && box.x1 >= c.x + c.w - slack &&
        box.y1 >= c.y + c.h - slack)
      break;
    std::this_thread::sleep_for(50ms);
  }
  std::cout << "seen " << box.x0 << "," << box.y0 << " to " << box.x1 << "," << box.y1 << "\n";
  EXPECT_GE(box.x0, c.x);
  EXPECT_GE(box.y0, c.y);
  EXPECT_LE(box.x1, c.x + c.w);
  EXPECT_LE(box.y1, c.y + c.h);
  EXPECT_LE(box.x0, c.x + slack);
  EXPECT_LE(box.y0, c.y + slack);
  EXPECT_GE(box.x1, c.x + c.w - slack);
  EXPECT_GE(box.y1, c.y + c.h - slack);
  t.keys("C-c");
  EXPECT_EQ(t.wait_status(15s), 130);
}

// Full size is 320 columns by 240 half blocks; smaller terminals are bound
// by their height (80 x 24: 64 x 48, 200 x 50: 133 x 100) or their width
// (60 x 40: 59 columns are 44 half blocks).
INSTANTIATE_TEST_SUITE_P(Sizes, TmuxLetterbox,
                         testing::Values(LetterboxCase{320, 120, 0, 0, 320, 120},
                                         LetterboxCase{330, 140, 5, 10, 320, 120},
                                         LetterboxCase{80, 24, 8, 0, 64, 24},
                                         LetterboxCase{200, 50, 33, 0, 133, 50},
                                         LetterboxCase{60, 40, 0, 9, 59, 22}),
                         [](const testing::TestParamInfo<LetterboxCase>& i) {
                           return std::to_string(i.param.cols) + "x" + std::to_string(i.param.rows);
                         });

TEST(Terminal, WithoutATerminalItFailsBeforeTouchingAnything) {
  const std::string dir = scratch_dir("no-terminal");
  const test::Run run = run_program({"--display", "terminal", "--clock", "1"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
}

class TmuxKey : public testing::TestWithParam<const char*> {};

TEST_P(TmuxKey, ARealKeyEndsTheAnimation) {
  Tmux t(std::string("key-") + GetParam(), 80, 24, {"--display", "terminal", "--clock", "7"});
  ASSERT_TRUE(t.wait_stars());
  EXPECT_EQ(t.show("#{alternate_on}"), "1");
  EXPECT_EQ(t.show("#{cursor_flag}"), "0") << "no cursor over the graphics";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(t.wait_status(0ms), -1) << "the stars run until a key";
  t.keys(GetParam());
  ASSERT_EQ(t.wait_status(15s), 0);
  t.expect_terminal_given_back();
  EXPECT_NE(t.capture(false).find(utf8(0xC4) + utf8(0xC4)), std::string::npos) << "credits shown";
}

// A character key, an extended key (two codes: 0 and the scan code), a
// function key, and Esc, which counts once nothing follows it.
INSTANTIATE_TEST_SUITE_P(Keys, TmuxKey, testing::Values("x", "Up", "F1", "Escape"));

// --loop 3: three rounds (each about 4.3 s: the fades, 35 passes ended by the
// scripted key, 1 s of credits), each on a later clock, then the credits left
// on the terminal as a single run leaves them.
TEST(TmuxLoop, ThreeRoundsThenTheCreditsStay) {
  const std::string trace = scratch_dir("loop-three-trace") + "/t.jsonl";
  Tmux t("loop-three", 80, 24,
         {"--display", "terminal", "--clock", "0", "--loop", "3", "--hold", "1", "--press-after",
          "35", "--trace", trace});
  ASSERT_EQ(t.wait_status(40s), 0) << t.program_errors();
  t.expect_terminal_given_back();
  EXPECT_NE(t.capture(false).find(utf8(0xC4) + utf8(0xC4)), std::string::npos) << "credits shown";
  const std::vector<long> clocks = round_clocks(read_file(trace));
  ASSERT_EQ(clocks.size(), 3u);
  EXPECT_EQ(clocks[0], 0);
  EXPECT_GT(clocks[1], clocks[0]);
  EXPECT_GT(clocks[2], clocks[1]);
}

// In an endless loop a key ends the stars as usual; Esc on the held credits
// ends the whole program, and Esc in the stars does without reaching the intro.
TEST(TmuxLoop, EscEndsEverything) {
  for (const bool in_stars : {false, true}) {
    const std::string name = in_stars ? "loop-esc-stars" : "loop-esc-hold";
    const std::string trace = scratch_dir(name + "-trace") + "/t.jsonl";
    Tmux t(name, 80, 24,
           {"--display", "terminal", "--clock", "5", "--loop", "--hold", "60", "--trace", trace});
    ASSERT_TRUE(t.wait_stars());
    std::this_thread::sleep_for(1200ms);  // past the fade-in
    if (!in_stars) {
      t.keys("x");
      ASSERT_TRUE(t.wait_screen([](const std::string& s) {
        return s.find(utf8(0xC4) + utf8(0xC4)) != std::string::npos;
      }));
    }
    EXPECT_EQ(t.wait_status(0ms), -1) << "the loop goes on until Esc";
    t.keys("Escape");
    ASSERT_EQ(t.wait_status(15s), 0) << name << ": " << t.program_errors();
    t.expect_terminal_given_back();
    const std::string events = read_file(trace);
    EXPECT_EQ(round_clocks(events).size(), 1u) << name;
    EXPECT_EQ(events.find("\"read_key\",\"code\":27"), std::string::npos) << name;
    EXPECT_EQ(events.find("\"read_key\",\"code\":120") != std::string::npos, !in_stars) << name;
  }
}

struct Interruption {
  const char* name;
  int signal;  // 0: Ctrl+C typed
  int status;
  bool crash;
};

void PrintTo(const Interruption& i, std::ostream* os) {
  *os << i.name;
}

class TmuxInterrupted : public testing::TestWithParam<Interruption> {};

TEST_P(TmuxInterrupted, TheTerminalIsGivenBack) {
  const Interruption& how = GetParam();
  if (how.crash && OUTWARD_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own handler reports the crash";
  Tmux t(std::string("stop-") + how.name, 80, 24, {"--display", "terminal", "--clock", "3"});
  ASSERT_TRUE(t.wait_stars());
  std::this_thread::sleep_for(1200ms);  // past the fade-in: the stars are moving
  if (how.signal == 0) {
    t.keys("C-c");
  } else {
    const pid_t pid = t.program_pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, how.signal);
  }
  EXPECT_EQ(t.wait_status(15s), how.status);
  t.expect_terminal_given_back();
  EXPECT_EQ(t.capture(false).find("\u2580"), std::string::npos)
      << "the stars went with the alternate screen";
}

INSTANTIATE_TEST_SUITE_P(Ways, TmuxInterrupted,
                         testing::Values(Interruption{"ctrl_c", 0, 130, false},
                                         Interruption{"sigterm", SIGTERM, 143, false},
                                         Interruption{"sighup", SIGHUP, 129, false},
                                         Interruption{"sigsegv", SIGSEGV, 128 + SIGSEGV, true},
                                         Interruption{"sigabrt", SIGABRT, 128 + SIGABRT, true}),
                         [](const testing::TestParamInfo<Interruption>& i) {
                           return std::string(i.param.name);
                         });

TEST(Tmux, AStoppedRunGivesTheTerminalBackUntilContinued) {
  Tmux t("stopped", 80, 24, Tmux::Interactive{});
  auto shows = [&](const char* format, const char* want) {
    for (int i = 0; i < 200 && t.show(format) != want; ++i) std::this_thread::sleep_for(25ms);
    return t.show(format) == want;
  };
  ASSERT_TRUE(
      t.wait_screen([](const std::string& s) { return s.find("ready>") != std::string::npos; }));
  t.keys("stty -g > \"$D/before\"");
  t.keys("Enter");
  t.keys("\"$OUTWARD_BIN\" --display terminal --clock 9");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_stars());
  const pid_t pid = t.program_pid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTSTP);
  EXPECT_TRUE(shows("#{alternate_on}", "0"));
  EXPECT_TRUE(shows("#{cursor_flag}", "1"));
  EXPECT_TRUE(
      t.wait_screen([](const std::string& s) { return s.find("Stopped") != std::string::npos; }));
  t.keys("fg");
  t.keys("Enter");
  EXPECT_TRUE(shows("#{alternate_on}", "1"));
  EXPECT_TRUE(t.wait_stars()) << "redrawn";
  t.keys("x");
  EXPECT_TRUE(shows("#{alternate_on}", "0"));
  t.keys("stty -g > \"$D/after\"; echo \"status $?\"");
  t.keys("Enter");
  EXPECT_TRUE(
      t.wait_screen([](const std::string& s) { return s.find("status 0") != std::string::npos; }));
  EXPECT_TRUE(t.settings_kept());
}

TEST(Tmux, APictureFollowsTheTerminalsSize) {
  Tmux t("resize", 80, 24, {"--display", "terminal", "--clock", "5"});
  ASSERT_TRUE(t.wait_stars());
  // 160 x 50 cells hold the picture as 133 x 50 at 4:3: columns 13 to 145.
  t.tmux({"resize-window", "-t", "t", "-x", "160", "-y", "50"});
  const bool wide = t.wait_screen([](const std::string& s) {
    const std::vector<std::string> rows = lines(s);
    if (rows.size() < 50) return false;
    // Half blocks well past the old 80 columns, none past the picture's edge.
    std::size_t last = 0;
    for (const std::string& row : rows) {
      std::size_t col = 0;
      for (std::size_t i = 0; i < row.size(); ++col) {
        const auto b = static_cast<unsigned char>(row[i]);
        if (row.compare(i, 3, "\u2580") == 0) last = std::max(last, col);
        i += b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      }
    }
    return last >= 120 && last <= 145;
  });
  EXPECT_TRUE(wide);
  t.keys("C-c");
  EXPECT_EQ(t.wait_status(15s), 130);
  t.expect_terminal_given_back();
}

}  // namespace
}  // namespace outward::test
