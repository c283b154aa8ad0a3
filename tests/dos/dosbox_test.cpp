// OUTWARD.COM and STARTEST.COM in DOSBox, against the native program and the
// independent reference of the starfield.
#include "tests/dos/dosbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

namespace outward::dostest {
namespace {

namespace fs = std::filesystem;

const std::string OUTWARD = OUTWARD_PROGRAM;
const std::string DOS_DIR = OUTWARD_DOS_DIR;
const std::string SOURCE = OUTWARD_SOURCE_DIR;
const std::string REFERENCE = OUTWARD_REFERENCE;
const std::string DOSBOX_RUN = SOURCE + "/tools/dosbox-run";  // what make dos-run runs

// A scratch folder with drive C (the two programs), captures and a home.
struct Stage {
  Scratch scratch;
  std::string c = scratch.path() + "/c";
  std::string captures = scratch.path() + "/captures";
  std::string config = scratch.path() + "/dosbox.conf";

  explicit Stage(const std::vector<std::string>& autoexec) {
    fs::create_directory(c);
    fs::create_directory(captures);
    for (const char* program : {"OUTWARD.COM", "STARTEST.COM"}) {
      fs::copy_file(DOS_DIR + "/" + program, c + "/" + program);
    }
    write_file(config, dosbox_config(c, captures, autoexec));
  }
};

// The native program's headless run; its standard output.
std::string run_host(const std::vector<std::string>& args, const std::string& dir) {
  Spawn s;
  s.argv = {OUTWARD, "--display", "none"};
  s.argv.insert(s.argv.end(), args.begin(), args.end());
  s.stdout_path = dir + "/host.out";
  EXPECT_EQ(run(s, 60), 0) << "outward failed";
  return read_file(s.stdout_path);
}

std::string first_difference(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return "first difference at offset " + std::to_string(i);
  }
  return "";
}

TEST(DosBox, StarWindowMatchesTheHostByteForByte) {
  struct Case {
    std::uint32_t clock;
    std::uint32_t passes;
  };
  // Seeds through the low 16 bits (0 and 1 give the same seed, 4294967295
  // the highest); passes from none (the bare title) to long enough that every
  // star has been recycled many times.
  const Case cases[] = {{0, 0}, {1, 1}, {12345, 700}, {1766361600, 150}, {4294967295u, 3000}};
  std::vector<std::string> autoexec;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    autoexec.push_back("STARTEST.COM " + std::to_string(cases[i].clock) + " " +
                       std::to_string(cases[i].passes) + " W" + std::to_string(i) + ".BIN");
  }
  autoexec.push_back("exit");
  Stage stage(autoexec);
  Spawn dosbox;
  dosbox.argv = {"dosbox", "-conf", stage.config};
  dosbox.env = dosbox_env(stage.scratch.path(), true);
  ASSERT_EQ(run(dosbox, 240), 0) << "DOSBox did not finish";

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("clock " + std::to_string(c.clock) + ", passes " + std::to_string(c.passes));
    const std::string dos = read_file(stage.c + "/W" + std::to_string(i) + ".BIN");
    ASSERT_EQ(dos.size(), 65536u) << "STARTEST wrote no window";
    const std::string host_file = stage.scratch.path() + "/host" + std::to_string(i) + ".bin";
    run_host({"--clock", std::to_string(c.clock), "--press-after", std::to_string(c.passes),
              "--dump-window", host_file},
             stage.scratch.path());
    EXPECT_EQ(first_difference(dos, read_file(host_file)), "") << "against the native program";
    // The same sources built twice would share a misread rule; the reference shares none.
    Spawn reference;
    reference.argv = {REFERENCE, SOURCE + "/assets/title.raw", std::to_string(c.clock),
                      std::to_string(c.passes)};
    reference.stdout_path = stage.scratch.path() + "/reference" + std::to_string(i) + ".bin";
    ASSERT_EQ(run(reference, 60), 0) << "the reference failed";
    EXPECT_EQ(first_difference(dos, read_file(reference.stdout_path)), "")
        << "against the reference";
  }
}

TEST(DosBox, DosClockGivesTheHostsCalendarTime) {
  // DOSBox sets its DOS clock from the host's local time, here UTC; the
  // seeded stars after one pass tell which second the program read.
  Stage stage({"STARTEST.COM NOW 1 W.BIN", "exit"});
  Spawn dosbox;
  dosbox.argv = {"dosbox", "-conf", stage.config};
  dosbox.env = dosbox_env(stage.scratch.path(), true);
  dosbox.env.push_back("TZ=UTC");
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(run(dosbox, 120), 0) << "DOSBox did not finish";
  const std::time_t after = std::time(nullptr);
  const std::string dos = read_file(stage.c + "/W.BIN");
  ASSERT_EQ(dos.size(), 65536u);
  bool found = false;
  // Only the low 16 bits with bit 0 set seed: one host run per two seconds.
  for (std::time_t t = (before - 2) | 1; t <= after + 2 && !found; t += 2) {
    const std::string host_file = stage.scratch.path() + "/host.bin";
    run_host({"--clock", std::to_string(t), "--press-after", "1", "--dump-window", host_file},
             stage.scratch.path());
    found = read_file(host_file) == dos;
  }
  EXPECT_TRUE(found) << "no second from " << before - 2 << " to " << after + 2 << " matches";
}

TEST(DosBox, RedirectedCreditsAreTheHostsBytes) {
  // The key comes from standard input, which DOS's console calls read too.
  Stage stage({"OUTWARD.COM < KEY.TXT > CREDITS.ANS", "exit"});
  write_file(stage.c + "/KEY.TXT", " ");
  Spawn dosbox;
  dosbox.argv = {"dosbox", "-conf", stage.config};
  dosbox.env = dosbox_env(stage.scratch.path(), true);
  ASSERT_EQ(run(dosbox, 120), 0) << "DOSBox did not finish";
  const std::string dos = read_file(stage.c + "/CREDITS.ANS");
  const std::string host = run_host({"--clock", "1"}, stage.scratch.path());
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(first_difference(dos, host), "");
}

// The sixteen standard colours as a capture shows them (6-bit DAC values
// 0, 21, 42, 63 scaled to 8 bits).
constexpr std::uint32_t STANDARD_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

std::uint32_t dac_rgb(const std::string& palette, std::uint8_t index) {
  auto eight = [&](int i) {
    const int v = static_cast<std::uint8_t>(palette[static_cast<std::size_t>(3 * index + i)]);
    return static_cast<std::uint32_t>((v * 255 + 31) / 63);
  };
  return eight(0) << 16 | eight(1) << 8 | eight(2);
}

bool close_colour(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        1) {
      return false;
    }
  }
  return true;
}

// The graphics screen during the animation: every non-zero pixel of the
// title in place in its full colour, and stars (colours 7, 8, 15) only on
// background. Empty when it holds, else what is wrong.
std::string check_animation(const Image& shot, const std::string& picture,
                            const std::string& palette) {
  if (shot.width != 320 || shot.height != 200) {
    return "not the graphics mode: " + std::to_string(shot.width) + "x" +
           std::to_string(shot.height);
  }
  int stars = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint32_t got = shot.at(x, y);
      const bool in_title = y >= 50 && y < 150;
      const std::uint8_t index =
          in_title
              ? static_cast<std::uint8_t>(picture[static_cast<std::size_t>((y - 50) * 320 + x)])
              : 0;
      if (index != 0) {
        if (!close_colour(got, dac_rgb(palette, index))) {
          return "title pixel " + std::to_string(x) + "," + std::to_string(y) + " wrong";
        }
      } else if (got != 0) {
        if (!close_colour(got, dac_rgb(palette, 7)) && !close_colour(got, dac_rgb(palette, 8)) &&
            !close_colour(got, dac_rgb(palette, 15))) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " neither star nor black";
        }
        ++stars;
      }
    }
  }
  if (stars < 50) return "only " + std::to_string(stars) + " star pixels";
  return "";
}

// The text screen against the host's final text memory, cell by cell: each
// cell shows only its attribute's two colours at full brightness; blank cells
// only the background (the cursor may blink in the lowest lines of one),
// full blocks only the foreground, other characters both.
std::string check_credits(const Image& shot, const std::string& text_memory) {
  if (shot.width % 80 != 0 || shot.height != 400) {
    return "not the text mode: " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  const int cell_width = shot.width / 80, cell_height = 16;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const std::size_t i = 2 * static_cast<std::size_t>(row * 80 + col);
      const std::uint8_t ch = static_cast<std::uint8_t>(text_memory[i]);
      const std::uint8_t attr = static_cast<std::uint8_t>(text_memory[i + 1]);
      const std::uint32_t fg = STANDARD_RGB[attr & 0x0F], bg = STANDARD_RGB[(attr >> 4) & 0x07];
      const bool blank = ch == ' ' || ch == 0 || ch == 0xFF;
      int fg_pixels = 0, bg_pixels = 0;
      for (int y = 0; y < cell_height; ++y) {
        for (int x = 0; x < cell_width; ++x) {
          const std::uint32_t got = shot.at(col * cell_width + x, row * cell_height + y);
          const bool cursor_line = blank && y >= 12;
          if (got == fg && !(blank && !cursor_line)) {
            ++fg_pixels;
          } else if (got == bg) {
            ++bg_pixels;
          } else {
            std::ostringstream s;
            s << "row " << row + 1 << " column " << col + 1 << " shows colour " << std::hex << got;
            return s.str();
          }
        }
      }
      const bool ok = blank        ? bg_pixels > 0
                      : ch == 0xDB ? bg_pixels == 0
                                   : fg_pixels > 0 && bg_pixels > 0;
      if (!ok) {
        return "row " + std::to_string(row + 1) + " column " + std::to_string(col + 1) +
               " does not show character " + std::to_string(ch);
      }
    }
  }
  return "";
}

// An X server of its own on a free display, and DOSBox in it.
class XSession {
 public:
  XSession() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    Spawn x;
    x.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    x.fd3 = fds[1];
    xvfb_ = start(x);
    close(fds[1]);
    // The number and its newline come in two writes: read up to the newline.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && number.size() < 16 &&
           poll(&p, 1, 20000) == 1) {
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      number += c;
    }
    if (number.size() > 1 && number.back() == '\n')
      display_ = ":" + number.substr(0, number.size() - 1);
    close(fds[0]);
  }
  ~XSession() {
    stop(dosbox_);
    stop(xvfb_);
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ready() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  void start_dosbox(const Stage& stage) {
    Spawn s;
    s.argv = {"timeout", "-k", "5", "200", "dosbox", "-conf", stage.config};
    s.env = dosbox_env(stage.scratch.path(), false);
    s.env.push_back("DISPLAY=" + display_);
    dosbox_ = start(s);
  }

  // Runs xdotool with args, its standard output to the file out; true if it succeeded.
  bool xdotool(const std::vector<std::string>& args, const std::string& out = "") {
    Spawn s;
    s.argv = {"xdotool"};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = {"DISPLAY=" + display_};
    s.stdout_path = out;
    return run(s, 30) == 0;
  }

 private:
  static void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (finish(pid, 5) == -1) kill(pid, SIGKILL);
  }
  pid_t xvfb_ = -1, dosbox_ = -1;
  std::string display_;
};

// Presses Ctrl+F5 and waits for DOSBox's capture; its path, or "".
std::string capture(XSession& x, const Stage& stage) {
  const std::vector<std::string> before = list_files(stage.captures, ".png");
  if (!x.xdotool({"key", "ctrl+F5"})) return "";
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& f : list_files(stage.captures, ".png")) {
      if (std::find(before.begin(), before.end(), f) != before.end()) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it finish writing
      return f;
    }
  }
  return "";
}

TEST(DosBox, WholeIntroWithARealKeyEndsOnTheCredits) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "Xvfb did not start";
  // After the intro a silent wait keeps DOS's prompt off the final screen.
  Stage stage({"OUTWARD.COM", "copy OUTWARD.COM DONE.TXT > nul", "pause > nul"});
  x.start_dosbox(stage);
  const std::string window_id = stage.scratch.path() + "/window";
  ASSERT_TRUE(x.xdotool({"search", "--sync", "--name", "DOSBox"}, window_id));
  std::string id = read_file(window_id);
  id = id.substr(0, id.find('\n'));
  ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", id}));

  const std::string picture = read_file(SOURCE + "/assets/title.raw");
  const std::string palette = read_file(SOURCE + "/assets/title.pal");
  ASSERT_EQ(picture.size(), 32000u);
  ASSERT_EQ(palette.size(), 768u);
  // Waits for the faded-in title with stars moving behind it.
  std::string problem = "no capture";
  for (int tries = 0; tries < 60 && !problem.empty(); ++tries) {
    const std::string shot_path = capture(x, stage);
    Image shot;
    if (shot_path.empty() || !load_png(shot_path, shot)) continue;
    problem = check_animation(shot, picture, palette);
    if (!problem.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_EQ(problem, "") << "the animation never showed";

  ASSERT_TRUE(x.xdotool({"key", "space"}));
  bool done = false;
  for (int i = 0; i < 600 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = file_exists(stage.c + "/DONE.TXT");
  }
  ASSERT_TRUE(done) << "OUTWARD.COM did not end after the key";

  const std::string text_path = stage.scratch.path() + "/text.bin";
  run_host({"--clock", "1", "--dump-text", text_path}, stage.scratch.path());
  const std::string text_memory = read_file(text_path);
  ASSERT_EQ(text_memory.size(), 4000u);
  const std::string shot_path = capture(x, stage);
  Image shot;
  ASSERT_TRUE(!shot_path.empty() && load_png(shot_path, shot)) << "no final capture";
  EXPECT_EQ(check_credits(shot, text_memory), "") << shot_path;
}

// The newest DOSBox window's id and size ("960x720"); "" when there is none.
// DOSBox makes a new window at each mode switch.
struct DosBoxWindow {
  std::string id, size;
};
DosBoxWindow dosbox_window(XSession& x, const std::string& scratch) {
  const std::string ids = scratch + "/ids", geometry = scratch + "/geometry";
  DosBoxWindow w;
  if (!x.xdotool({"search", "--name", "DOSBox"}, ids)) return w;
  std::istringstream lines(read_file(ids));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) w.id = line;
  }
  if (w.id.empty() || !x.xdotool({"getwindowgeometry", w.id}, geometry)) return {};
  const std::string g = read_file(geometry);
  const std::size_t at = g.find("Geometry: ");
  if (at != std::string::npos) w.size = g.substr(at + 10, g.find('\n', at) - at - 10);
  return w;
}

// Waits up to seconds for the DOSBox window to have the size given.
DosBoxWindow wait_for_window(XSession& x, const std::string& scratch, const std::string& size,
                             double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  DosBoxWindow w;
  while (std::chrono::steady_clock::now() < deadline) {
    w = dosbox_window(x, scratch);
    if (w.size == size) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return w;
}

bool still_running(pid_t pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) == 0;
}

// Ends a child the test started, if the test failed before it ended.
struct Child {
  pid_t pid;
  ~Child() {
    if (pid > 0 && still_running(pid)) {
      kill(pid, SIGTERM);
      finish(pid, 10);
    }
  }
};

// Sends key to the DOSBox window w until DOSBox remakes its window at size,
// at most three times; the window then. A key sent while DOSBox remakes its
// window is lost, so another is sent only once the first has clearly not
// arrived.
DosBoxWindow press_until_window(XSession& x, const std::string& scratch, DosBoxWindow w,
                                const std::string& key, const std::string& size) {
  for (int tries = 0; tries < 3 && w.size != size; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.xdotool({"windowfocus", "--sync", w.id});
    x.xdotool({"key", key});
    w = wait_for_window(x, scratch, size, 15);
  }
  return w;
}

// make dos-run under Xvfb, the animation ended by a plain key and by an
// extended one (whose second code stays waiting after the program): the
// graphics mode in a 4:3 window, the credits kept until a further key, and
// that key closes DOSBox with status 0.
TEST(DosRun, FourThreeWindowThenCreditsUntilAKeyThenDosBoxCloses) {
  XSession x;
  ASSERT_TRUE(x.ready()) << "Xvfb did not start";
  for (const char* ending_key : {"space", "Right"}) {
    SCOPED_TRACE(ending_key);
    Scratch scratch;
    Spawn s;
    s.argv = {"timeout", "-k", "5", "150", DOSBOX_RUN, DOS_DIR + "/OUTWARD.COM"};
    s.env = {"HOME=" + scratch.path(), "TMPDIR=" + scratch.path(), "DISPLAY=" + x.display(),
             "SDL_AUDIODRIVER=dummy"};
    s.stderr_path = scratch.path() + "/err";
    Child run{start(s)};
    ASSERT_GT(run.pid, 0);

    DosBoxWindow w = wait_for_window(x, scratch.path(), "960x720", 60);
    ASSERT_EQ(w.size, "960x720") << "the graphics mode's window, 320 x 200 shown at 4:3; "
                                 << (still_running(run.pid) ? "" : "DOSBox has ended; ")
                                 << "its standard error: " << read_file(s.stderr_path);
    // DOSBox 0.74 corrects no text mode: its 640 x 400 text shows at 960 x 600.
    w = press_until_window(x, scratch.path(), w, ending_key, "960x600");
    ASSERT_EQ(w.size, "960x600") << "the text mode's window";
    // The credits fade in (64 frames), then stay.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(still_running(run.pid))
        << "DOSBox closed before a key on the credits: " << read_file(s.stderr_path);
    int status = -1;
    for (int tries = 0; tries < 3 && status == -1; ++tries) {
      x.xdotool({"windowfocus", "--sync", w.id});
      x.xdotool({"key", "x"});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (status == -1 && std::chrono::steady_clock::now() < deadline) {
        int raw;
        if (waitpid(run.pid, &raw, WNOHANG) == run.pid)
          status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (status != -1) run.pid = -1;
    EXPECT_EQ(status, 0) << "DOSBox did not close after the key on the credits";
    EXPECT_EQ(read_file(s.stderr_path), "");
  }
}

// make dos-run where DOSBox cannot open a window, and with what it needs
// missing: one line and a failure, quickly, never DOSBox drawing in the
// terminal and waiting there.
TEST(DosRun, WithoutAWindowSaysSoInOneLineAndFails) {
  Scratch scratch;
  const std::string lone = scratch.path() + "/LONE.COM";  // no KEYWAIT.COM beside it
  write_file(lone, "\xC3");
  // A display number no server here listens on.
  const std::string silent = ":4093";
  ASSERT_FALSE(file_exists("/tmp/.X11-unix/X4093")) << "a server listens on " << silent;
  const struct {
    const char* why;
    std::string program, display, wayland;
    int status;
    std::string says;  // the whole line, or its start when it ends in DOSBox's words
  } cases[] = {
      {"no display", DOS_DIR + "/OUTWARD.COM", "", "", 1,
       "outward: make dos-run needs a display (DISPLAY is not set); run it on a desktop\n"},
      {"Wayland only", DOS_DIR + "/OUTWARD.COM", "", "wayland-0", 1,
       "outward: make dos-run needs an X display: DOSBox draws through X11 (XWayland), and "
       "DISPLAY is not set\n"},
      {"a display that does not answer", DOS_DIR + "/OUTWARD.COM", silent, "", 1,
       "outward: DOSBox could not open a window on display " + silent + ": "},
      {"no KEYWAIT.COM", lone, silent, "", 2,
       "outward: " + scratch.path() + "/KEYWAIT.COM is missing; make dos builds it\n"},
  };
  for (const auto& c : cases) {
    const std::string home = scratch.path() + "/home";
    fs::create_directory(home);
    Spawn s;
    s.argv = {DOSBOX_RUN, c.program};
    s.env = {"HOME=" + home, "TMPDIR=" + scratch.path(), "DISPLAY=" + c.display,
             "WAYLAND_DISPLAY=" + c.wayland};
    s.stderr_path = scratch.path() + "/err";
    EXPECT_EQ(run(s, 20), c.status) << c.why;
    const std::string said = read_file(s.stderr_path);
    EXPECT_EQ(said.substr(0, c.says.size()), c.says) << c.why;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.why << ": " << said;
    if (c.display.empty()) {
      EXPECT_FALSE(file_exists(home + "/.dosbox")) << c.why << ": DOSBox was started";
    }
    fs::remove_all(home);
  }
}

}  // namespace
}  // namespace outward::dostest
