// The window presenter as a user meets it: real windows on a private Xvfb
// server, real key events from xdotool (XTest), the picture read back from the
// server. Each case is one scripted run of the program.
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/app/options.h"
#include "platform/host/files/font_file.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/picture/scanlines.h"
#include "platform/vga/render.h"
#include "tests/support/run_program.h"
#include "tests/support/trace_fields.h"

namespace outward {
namespace {

using test::keys_read;
using test::last_palette;
using test::read_file;
using test::round_clocks;

// Runs script (bash) under its own X server, in dir, with $OUTWARD, $CLOSE and
// the helpers below; returns the program's exit status as the script saw it.
int run_in_x(const std::string& dir, const std::string& script) {
  const std::string prologue = R"(set -u
cd "$DIR"
key() { xdotool key --delay 40 "$@"; }
alive() { if kill -0 $pid 2>/dev/null; then echo alive; else echo gone; fi >>alive.txt; }
start() {
  "$OUTWARD" --display window --clock 0 --trace trace.jsonl "$@" >stdout.txt 2>stderr.txt &
  pid=$!
  id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Outward$' | head -1)
  xdotool windowfocus --sync "$id"
}
# The last key, typed again should it come before the credits screen waits
# (a loaded machine runs the fades late); keys typed before are discarded.
end_with() { for i in $(seq 20); do kill -0 $pid 2>/dev/null || break; key "$@"; sleep 0.5; done; }
# Captures the window once it has stopped changing.
still() {
  import -window $id -depth 8 rgb:last.rgb
  for i in $(seq 30); do
    sleep 0.3; import -window $id -depth 8 rgb:"$1"; cmp -s last.rgb "$1" && break; mv "$1" last.rgb
  done
}
finish() { timeout 20 tail --pid=$pid -f /dev/null; wait $pid; echo $? >status; }
)";
  {
    std::FILE* f = std::fopen((dir + "/script.sh").c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return -1;
    std::fputs((prologue + script + "\n").c_str(), f);
    std::fclose(f);
  }
  ::setenv("DIR", dir.c_str(), 1);
  ::setenv("CLOSE", CLOSE_WINDOW, 1);
  ::setenv("HOST_WINDOW", HOST_WINDOW, 1);
  const int rc = test::run_script_under_xvfb(dir, 120);
  EXPECT_EQ(rc, 0) << read_file(dir + "/x.log");
  const std::string status = read_file(dir + "/status");
  return status.empty() ? -1 : std::atoi(status.c_str());
}

struct Case {
  const char* name;
  const char* script;  // after the prologue
  int status;
  std::vector<long> keys;  // read by the intro
  const char* alive;       // what alive() wrote
  std::size_t rounds = 0;  // of --loop, each marked in the trace
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class WindowRun : public ::testing::TestWithParam<Case> {};

TEST_P(WindowRun, EndsAsTheKeysSay) {
  const Case& c = GetParam();
  const std::string dir = test::scratch_dir(std::string("window-") + c.name);
  EXPECT_EQ(run_in_x(dir, c.script), c.status) << read_file(dir + "/stderr.txt");
  EXPECT_EQ(keys_read(read_file(dir + "/trace.jsonl")), c.keys);
  EXPECT_EQ(read_file(dir + "/alive.txt"), c.alive);
  // Each round on a later clock (the first is --clock 0), so with other stars.
  const std::vector<long> clocks = round_clocks(read_file(dir + "/trace.jsonl"));
  EXPECT_EQ(clocks.size(), c.rounds);
  for (std::size_t i = 0; i < clocks.size(); ++i) EXPECT_EQ(clocks[i] > 0, i > 0) << i;
  for (std::size_t i = 1; i < clocks.size(); ++i) EXPECT_GT(clocks[i], clocks[i - 1]) << i;
  if (c.status == 0 && read_file(dir + "/trace.jsonl").find("write_text") != std::string::npos) {
    // The credits also go to a standard output that is not a terminal.
    EXPECT_NE(read_file(dir + "/stdout.txt").find("\x1b[2J"), std::string::npos);
  }
}

const Case CASES[] = {
    // A character key ends the animation; the credits then stay, the program
    // waiting, until another key.
    {"character_key",
     "start; sleep 1.5; key x; sleep 3.5; alive; sleep 1; alive; end_with space; finish",
     0,
     {'x'},
     "alive\nalive\n"},
    // An extended key gives 0 then its scan code; the intro reads the 0 and
    // the scan code left over does not end the credits screen.
    {"extended_key",
     "start; sleep 1.5; key F1; sleep 3.5; alive; end_with Left; finish",
     0,
     {0},
     "alive\n"},
    // Host hot-keys never reach the intro: still animating after them, and
    // the key it then reads is the next one typed. Ctrl+F5 saves a screenshot.
    {"hot_keys",
     "start; sleep 1.5; key alt+Return; sleep 0.3; key ctrl+F5; key F11; sleep 0.3; key F11;"
     " sleep 0.5; alive; key q; sleep 3.5; end_with space; finish",
     0,
     {'q'},
     "alive\n"},
    // Modifiers alone give nothing.
    {"modifiers_alone",
     "start; sleep 1.5; key shift ctrl alt; sleep 0.5; alive; key Escape; sleep 3.5; end_with "
     "Return;"
     " finish",
     0,
     {27},
     "alive\n"},
    // Closing the window ends the program at once with status 0, in the
    // animation or on the credits.
    {"close_in_animation",
     "start; sleep 1.5; \"$CLOSE\" $id; sleep 1.5; alive; finish",
     0,
     {},
     "gone\n"},
    {"close_on_credits",
     "start; sleep 1; key 7; sleep 3.5; \"$CLOSE\" $id; sleep 1.5; alive; finish",
     0,
     {'7'},
     "gone\n"},
    // Destroyed by another client: ended as if closed, without Xlib's report.
    {"destroyed_in_animation",
     "start; sleep 1.5; \"$CLOSE\" --destroy $id; sleep 1.5; alive; finish",
     0,
     {},
     "gone\n"},
    {"destroyed_on_credits",
     "start; sleep 1; key 7; sleep 3.5; \"$CLOSE\" --destroy $id; sleep 1.5; alive; finish",
     0,
     {'7'},
     "gone\n"},
    // An ending signal on the held credits, which sleep between blinks: at once, 128 + 15.
    {"terminated_on_credits",
     "start; sleep 1; key 7; sleep 3.5; kill -TERM $pid; sleep 0.5; alive; finish",
     143,
     {'7'},
     "gone\n"},
    // Ctrl+C is DOS's break.
    {"ctrl_c", "start; sleep 1.5; key ctrl+c; sleep 1.5; alive; finish", 130, {}, "gone\n"},
    // --loop 3: three rounds, each ended by the scripted key after 35 passes
    // and held 1 s (about 4.3 s a round); the last waits for a key as a single run does.
    {"loop_three_rounds",
     "start --loop 3 --hold 1 --press-after 35; sleep 14; alive; end_with space; finish",
     0,
     {32, 32, 32},
     "alive\n",
     3},
    // In a loop a key ends the stars as usual; Esc then ends the whole program.
    {"loop_escape_in_a_round",
     "start --loop; sleep 1.5; key x; sleep 0.5; key Escape; sleep 1.5; alive; finish",
     0,
     {'x'},
     "gone\n",
     1},
    // A round takes about 2.8 s at --press-after 0: at 4.5 s its credits are
    // held (for 60 s). A key cuts the hold short and the next round starts;
    // Esc in a hold, Ctrl+C and closing the window end everything.
    {"loop_key_ends_the_hold",
     "start --loop 2 --hold 60 --press-after 0; sleep 4.5; key space; sleep 4.5; alive;"
     " end_with space; finish",
     0,
     {32, 32},
     "alive\n",
     2},
    {"loop_escape_in_the_hold",
     "start --loop --hold 60 --press-after 0; sleep 4.5; key Escape; sleep 1.5; alive; finish",
     0,
     {32},
     "gone\n",
     1},
    {"loop_ctrl_c",
     "start --loop --hold 60 --press-after 0; sleep 4.5; key ctrl+c; sleep 1.5; alive; finish",
     130,
     {32},
     "gone\n",
     1},
    {"loop_close",
     "start --loop --press-after 0; sleep 4.5; \"$CLOSE\" $id; sleep 1.5; alive; finish",
     0,
     {32},
     "gone\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Xvfb, WindowRun, ::testing::ValuesIn(CASES),
                         [](const auto& run) { return std::string(run.param.name); });

TEST(WindowHotKeys, CtrlF5SavesTheFrameAt4To3) {
  const std::string dir = test::scratch_dir("window-screenshot");
  // Names already taken, by a file and by a dangling link, are passed over and left alone.
  { std::ofstream(dir + "/outward-0001.png") << "mine"; }
  ASSERT_EQ(::symlink("nowhere.png", (dir + "/outward-0002.png").c_str()), 0);
  ASSERT_EQ(run_in_x(dir,
                     "start; sleep 1.5; key ctrl+F5; sleep 0.5; key ctrl+F5; sleep 0.5;"
                     " key space; sleep 3.5; end_with space; finish"),
            0);
  const std::string err = read_file(dir + "/stderr.txt");
  EXPECT_NE(err.find("outward-0003.png"), std::string::npos) << err;
  EXPECT_NE(err.find("outward-0004.png"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir + "/outward-0001.png"), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere.png"));
  const std::string png = read_file(dir + "/outward-0003.png");
  ASSERT_GT(png.size(), 24u);
  // The PNG header's size: 1600 x 1200.
  auto be32 = [&](std::size_t at) {
    return static_cast<unsigned char>(png[at]) << 24 |
           static_cast<unsigned char>(png[at + 1]) << 16 |
           static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 1600);
  EXPECT_EQ(be32(20), 1200);
}

// The window at the desktop's edges, on a 1280 x 1024 screen with no window
// manager unless the script starts one: the window's place and size as the X
// server has them, and what was said on standard error.
struct EdgeCase {
  const char* name;
  const char* script;  // after the prologue; writes geometry.txt with where()
  const char* geometry;
  const char* err;  // standard error, exactly
};

const EdgeCase EDGE_CASES[] = {
    // An asked size larger than the desktop is shrunk to it at its own shape.
    {"too_large", "start --window-size 3000x2000; sleep 1; where; key x; sleep 3.5; end_with space",
     "0 85 1280 853\n",
     "outward: a 3000x2000 window does not fit the desktop (1280x1024); it is 1280x853\n"},
    // Fullscreen without a window manager: a borderless window over the
    // display; F11 brings the window back as it was.
    {"fullscreen_alone",
     "start --fullscreen; sleep 1; where; key F11; sleep 0.5; where; key x; sleep 3.5;"
     " end_with space",
     "0 0 1280 1024\n160 152 960 720\n", ""},
    {"fullscreen_managed",
     "openbox >/dev/null 2>&1 & sleep 1; start --fullscreen; sleep 1; where; key F11; sleep 0.5;"
     " key x; sleep 3.5; end_with space",
     "0 0 1280 1024\n", ""},
    // Whole pixels at 4:3 need 1600 x 1200 for the graphics: said once, for
    // the graphics and the credits alike.
    {"integer_square", "start --integer-scale; sleep 1; key x; sleep 3.5; end_with space", "",
     "outward: a 960x720 window is too small for 4:3 in whole pixels; the 320x200 picture is "
     "shown with square pixels\n"},
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(WindowEdge, PlacesTheWindowAndSaysWhatItDid) {
  const EdgeCase& c = GetParam();
  const std::string dir = test::scratch_dir(std::string("window-edge-") + c.name);
  const std::string where =
      "where() { xwininfo -id $id | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left "
      "Y/{y=$4}"
      " /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}' >>geometry.txt; }\n";
  EXPECT_EQ(run_in_x(dir, where + c.script + "; finish"), 0) << read_file(dir + "/stderr.txt");
  EXPECT_EQ(read_file(dir + "/geometry.txt"), c.geometry);
  EXPECT_EQ(read_file(dir + "/stderr.txt"), c.err);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, WindowEdge, ::testing::ValuesIn(EDGE_CASES),
                         [](const auto& edge) { return std::string(edge.param.name); });

// A display named but not answering: said in one line; auto goes on without
// a window, --display window is refused.
TEST(WindowOpen, NamedDisplayThatDoesNotAnswer) {
  const std::string dir = test::scratch_dir("window-silent");
  ::setenv("DISPLAY", ":1999", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  const test::Run autodetect = test::run_program({"--clock", "0"}, dir);
  EXPECT_EQ(autodetect.status, 0);
  EXPECT_EQ(autodetect.err,
            "outward: no display server answers at DISPLAY=:1999; running headless\n");
  const test::Run window = test::run_program({"--display", "window"}, dir);
  EXPECT_EQ(window.status, 2);
  EXPECT_EQ(window.err,
            "outward: cannot open a window: no display server answers at DISPLAY=:1999\n");
  ::unsetenv("DISPLAY");
}

// Without a display server: --display window is one clear error before
// anything runs; auto falls back to a headless run.
TEST(WindowOpen, NoDisplayServer) {
  const std::string dir = test::scratch_dir("window-none");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const test::Run window = test::run_program({"--display", "window", "--trace", "t.jsonl"}, dir);
  EXPECT_EQ(window.status, 2);
  EXPECT_EQ(window.err.rfind("outward: cannot open a window: ", 0), 0u) << window.err;
  EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << window.err;
  EXPECT_FALSE(test::file_exists(dir + "/t.jsonl"));
  const test::Run autodetect = test::run_program({"--clock", "0"}, dir);
  EXPECT_EQ(autodetect.status, 0) << autodetect.err;
  EXPECT_NE(autodetect.out.find("\x1b[2J"), std::string::npos);
}

// With no session bus to be found, the window starts none: libdbus would run
// dbus-launch from PATH (a daemon left behind where it is installed); here a
// stand-in that leaves a mark.
TEST(WindowOpen, StartsNoSessionBus) {
  const std::string dir = test::scratch_dir("window-no-bus");
  EXPECT_EQ(run_in_x(dir,
                     "mkdir bin; printf '#!/bin/sh\\ntouch \"$DIR/launched\"\\nexit 1\\n' "
                     ">bin/dbus-launch; chmod +x bin/dbus-launch; PATH=\"$DIR/bin:$PATH\";"
                     " unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR;"
                     " start; sleep 1; key x; sleep 3.5; end_with space; finish"),
            0)
      << read_file(dir + "/stderr.txt");
  EXPECT_FALSE(test::file_exists(dir + "/launched"));
  EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
}

// Empty when the window's RGB capture shows one of the frames sharp-scaled
// and letterboxed in black (each channel within tolerance; the scan lines of
// that level dimmed after the scaling, row by row), else where it first differs.
std::string wrong_pixels(const std::string& shot,
                         const std::vector<std::vector<std::uint32_t>>& frames, int sw, int sh,
                         int w, int h, int tolerance = 0, int scanlines = -1) {
  if (shot.size() != static_cast<std::size_t>(w * h * 3)) return "no capture of the window";
  const host::Rect r = host::fit_picture(sw, sh, w, h, false, false);
  std::string result = "no frame given";
  for (const auto& frame : frames) {
    std::vector<std::uint32_t> want(static_cast<std::size_t>(w * h), 0xFF000000u);
    host::sharp_scale(frame.data(), sw, sh, want.data() + r.y * w + r.x, r.w, r.h, w);
    host::dim_scanlines(host::scanlines_for(sh, r.h, scanlines), 0, r.h, r.w,
                        want.data() + r.y * w + r.x, w);
    int wrong = 0, first = -1;
    for (int i = 0; i < w * h; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(shot.data()) + 3 * i;
      const std::uint32_t v = want[static_cast<std::size_t>(i)];
      const int off = std::max({std::abs(p[0] - static_cast<int>(v >> 16 & 0xFF)),
                                std::abs(p[1] - static_cast<int>(v >> 8 & 0xFF)),
                                std::abs(p[2] - static_cast<int>(v & 0xFF))});
      if (off > tolerance && wrong++ == 0) first = i;
    }
    if (wrong == 0) return "";
    result = std::to_string(wrong) + " pixels differ, the first at (" + std::to_string(first % w) +
             "," + std::to_string(first / w) + ")";
  }
  return result;
}

// Both ways of drawing, each as the script starts the program: the CPU into
// shared memory, and the GPU scaling the picture (here Mesa's software OpenGL,
// which Xvfb offers, for the picture only: it is no faster).
const char* const RENDERERS[] = {
    "start --renderer software",
    "LIBGL_ALWAYS_SOFTWARE=1 SDL_RENDER_DRIVER=opengl start --renderer accelerated"};

// The window shows exactly the headless render of the same frame, sharp-scaled
// and letterboxed. --pass-rate 0.001 holds the picture still after the first
// animation pass (no key check comes for 1,000 s, so the window is closed),
// which the headless run with --press-after 1 dumps.
TEST(WindowPicture, EqualsTheHeadlessFrameScaledTheSameWay) {
  const std::string dir = test::scratch_dir("window-picture");
  const test::Run headless =
      test::run_program({"--display", "none", "--clock", "0", "--press-after", "1", "--dump-window",
                         "w.bin", "--trace", "t.jsonl"},
                        dir);
  ASSERT_EQ(headless.status, 0) << headless.err;
  const std::string window = read_file(dir + "/w.bin");
  const std::string trace = read_file(dir + "/t.jsonl");
  ASSERT_EQ(window.size(), 65536u);
  static vga::Display d;
  vga::power_on(d);
  d.mode = 0x13;
  // The palette the fade-in ended on: the last load before the key was read.
  ASSERT_TRUE(last_palette(trace, trace.find("\"read_key\""), d.dac));
  for (std::size_t i = 0; i < window.size(); ++i)
    d.window[i] = static_cast<std::uint8_t>(window[i]);
  std::vector<std::uint32_t> frame(320 * 200);
  vga::render_graphics(d, frame.data());

  // The GPU weighs the smooth step's two pixels its own way: exact in the
  // default window, one level off in a few hundred channels at 1001 x 657 on
  // Mesa (2026-12-24). Scan lines (1200 x 900: rows mixed across two lines,
  // and dimmed in part) are checked as the CPU draws them.
  const struct {
    int w, h, gpu_tolerance, scanlines;
  } sizes[] = {{960, 720, 0, -1}, {1001, 657, 1, -1}, {1200, 900, -1, 50}};
  for (const char* renderer : RENDERERS) {
    for (const auto& size : sizes) {
      const bool gpu = renderer == RENDERERS[1];
      if (gpu && size.gpu_tolerance < 0) continue;
      const int tolerance = gpu ? size.gpu_tolerance : 0;
      const std::string geometry = std::to_string(size.w) + "x" + std::to_string(size.h);
      const std::string lines =
          size.scanlines < 0 ? "" : " --scanlines=" + std::to_string(size.scanlines);
      ASSERT_EQ(
          run_in_x(dir, std::string(renderer) + " --pass-rate 0.001 --window-size " + geometry +
                            lines + "; sleep 1.5; still shot.rgb; \"$CLOSE\" $id; finish"),
          0);
      EXPECT_EQ(wrong_pixels(read_file(dir + "/shot.rgb"), {frame}, 320, 200, size.w, size.h,
                             tolerance, size.scanlines),
                "")
          << geometry << lines << " " << renderer;
    }
  }
}

// The credits screen likewise, in a window taller than 4:3, the cursor on or off.
TEST(WindowPicture, CreditsEqualTheHeadlessTextScreen) {
  const std::string dir = test::scratch_dir("window-credits");
  const test::Run headless = test::run_program(
      {"--display", "none", "--clock", "0", "--dump-text", "t.bin", "--trace", "t.jsonl"}, dir);
  ASSERT_EQ(headless.status, 0) << headless.err;
  const std::string cells = read_file(dir + "/t.bin");
  const std::string trace = read_file(dir + "/t.jsonl");
  ASSERT_EQ(cells.size(), 4000u);
  static vga::Display d;
  vga::power_on(d);
  ASSERT_TRUE(last_palette(trace, trace.size(), d.dac));
  for (int i = 0; i < 2000; ++i) {
    d.text[i / 80][i % 80] =
        vga::Cell{static_cast<std::uint8_t>(cells[2 * static_cast<std::size_t>(i)]),
                  static_cast<std::uint8_t>(cells[2 * static_cast<std::size_t>(i) + 1])};
  }
  const std::size_t cursor = trace.find("\"cursor\":[");
  ASSERT_NE(cursor, std::string::npos);
  d.cursor_row = static_cast<std::uint8_t>(std::atoi(trace.c_str() + cursor + 10) - 1);
  d.cursor_col =
      static_cast<std::uint8_t>(std::atoi(trace.c_str() + trace.find(',', cursor) + 1) - 1);
  vga::Font font;
  std::string error;
  ASSERT_TRUE(host::load_font(host::DEFAULT_FONT, font, error)) << error;
  std::vector<std::uint32_t> on(vga::MAX_RENDER_PIXELS), off(vga::MAX_RENDER_PIXELS);
  vga::render_text(d, &font, true, on.data());
  vga::render_text(d, &font, false, off.data());
  // Held, the cursor goes on blinking (on and off 16 frames each, 0.23 s):
  // captures over a second see it both ways.
  constexpr int BLINK_SHOTS = 10;
  for (const char* renderer : RENDERERS) {
    ASSERT_EQ(run_in_x(dir, std::string(renderer) +
                                " --window-size 800x700; sleep 1; key x; sleep 3; still shot.rgb;"
                                " for i in $(seq " +
                                std::to_string(BLINK_SHOTS) +
                                "); do import -window $id -depth 8 rgb:blink$i.rgb; sleep 0.1;"
                                " done; end_with space; finish"),
              0);
    EXPECT_EQ(wrong_pixels(read_file(dir + "/shot.rgb"), {on, off}, 720, 400, 800, 700), "")
        << renderer;
    int shown_on = 0, shown_off = 0;
    for (int i = 1; i <= BLINK_SHOTS; ++i) {
      const std::string shot = read_file(dir + "/blink" + std::to_string(i) + ".rgb");
      shown_on += wrong_pixels(shot, {on}, 720, 400, 800, 700).empty() ? 1 : 0;
      shown_off += wrong_pixels(shot, {off}, 720, 400, 800, 700).empty() ? 1 : 0;
    }
    EXPECT_GT(shown_on, 0) << renderer;
    EXPECT_GT(shown_off, 0) << renderer;
    EXPECT_EQ(shown_on + shown_off, BLINK_SHOTS) << renderer;
  }
}

// Fullscreen without a window manager shows the whole picture at 4:3 over
// the whole display, not the window's old size cut from it.
// The title after one animation pass, as the headless run renders it: what a
// window run at --pass-rate 0.001 shows still (no key check comes for 1,000 s).
std::vector<std::uint32_t> title_after_one_pass(const std::string& dir) {
  const test::Run headless =
      test::run_program({"--display", "none", "--clock", "0", "--press-after", "1", "--dump-window",
                         "w.bin", "--trace", "t.jsonl"},
                        dir);
  EXPECT_EQ(headless.status, 0) << headless.err;
  const std::string window = read_file(dir + "/w.bin");
  const std::string trace = read_file(dir + "/t.jsonl");
  static vga::Display d;
  vga::power_on(d);
  d.mode = vga::MODE_GRAPHICS;
  EXPECT_TRUE(last_palette(trace, trace.find("\"read_key\""), d.dac));
  for (std::size_t i = 0; i < window.size() && i < vga::WINDOW_SIZE; ++i)
    d.window[i] = static_cast<std::uint8_t>(window[i]);
  std::vector<std::uint32_t> frame(320 * 200);
  vga::render_graphics(d, frame.data());
  return frame;
}

TEST(WindowPicture, FullscreenWithoutAWindowManagerFillsTheDisplay) {
  const std::string dir = test::scratch_dir("window-fullscreen");
  const std::vector<std::uint32_t> frame = title_after_one_pass(dir);
  ASSERT_EQ(run_in_x(dir,
                     "start --renderer software --pass-rate 0.001 --fullscreen; sleep 1.5;"
                     " still shot.rgb; \"$CLOSE\" $id; finish"),
            0);
  EXPECT_EQ(wrong_pixels(read_file(dir + "/shot.rgb"), {frame}, 320, 200, 1280, 1024), "");
}

// As a screensaver: drawn into a window another program made (here
// host_window, as a screensaver host does), given by --window-id or by
// XSCREENSAVER_WINDOW; the picture as in a window of our own, and an end,
// status 0 and nothing said, when that window goes away.
TEST(WindowHost, DrawsIntoAnotherProgramsWindowUntilItGoes) {
  const std::string dir = test::scratch_dir("window-host");
  const std::vector<std::uint32_t> frame = title_after_one_pass(dir);
  const std::string host =
      "\"$HOST_WINDOW\" 640x480 >hid.txt & host=$!; sleep 0.5; id=$(cat hid.txt);\n";
  ASSERT_EQ(run_in_x(dir, host + "\"$OUTWARD\" --window-id $id --clock 0 --pass-rate 0.001"
                                 " --trace trace.jsonl 2>stderr.txt & pid=$!; sleep 2;"
                                 " still shot.rgb; kill $host; finish"),
            0);
  EXPECT_EQ(wrong_pixels(read_file(dir + "/shot.rgb"), {frame}, 320, 200, 640, 480), "");
  EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
  EXPECT_NE(read_file(dir + "/trace.jsonl").find("\"op\":\"end\""), std::string::npos);

  // From the environment: rounds on their own, the stars ended by the
  // scripted space, keys typed into the window (Esc would end a loop) not
  // taken.
  ASSERT_EQ(
      run_in_x(dir, host + "XSCREENSAVER_WINDOW=$id \"$OUTWARD\" --clock 0 --press-after 20"
                           " --hold 0.5 --trace trace.jsonl 2>stderr.txt & pid=$!; sleep 1;"
                           " xdotool windowfocus $id; key Escape x; sleep 7; alive; kill $host;"
                           " finish"),
      0);
  EXPECT_EQ(read_file(dir + "/alive.txt"), "alive\n");
  EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
  const std::string trace = read_file(dir + "/trace.jsonl");
  EXPECT_NE(trace.find("\"round\":2"), std::string::npos) << "a loop, without --loop";
  for (long code : keys_read(trace)) EXPECT_EQ(code, 32);
}

}  // namespace
}  // namespace outward
