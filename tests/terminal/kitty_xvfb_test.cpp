// The kitty graphics protocol in a real kitty (Debian's, on a private Xvfb,
// Mesa's software OpenGL): the picture it shows, read back from the server,
// is the headless frame pixel for pixel, and a still picture is not sent again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/trace_fields.h"
#include "tests/support/xvfb.h"

namespace outward {
namespace {

using test::read_file;

// In dir, under a private X server: kitty runs the program with args,
// dumping every byte it receives to bytes.bin; at 3 s the window is captured
// (shot.rgb, its size in size.txt) and the stream copied (early.bin); 1.5 s
// later the program gets SIGTERM.
void run_in_kitty(const std::string& dir, const std::string& args) {
  const std::string script = R"sh(set -u
cd "$DIR"
LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o remember_window_size=no \
  -o initial_window_width=1100 -o initial_window_height=900 -o window_padding_width=0 \
  --dump-bytes bytes.bin sh -c 'echo $$ >pid; exec "$OUTWARD" )sh" +
                             args + R"sh( 2>stderr.txt' >kitty.log 2>&1 &
kitty=$!
# kitty's first frames through software OpenGL are slow on a busy machine,
# and its window may be made again before it settles: the last one, found
# again just before the capture.
timeout 60 xdotool search --sync --onlyvisible --class kitty >/dev/null
sleep 3
id=$(xdotool search --onlyvisible --class kitty | tail -1)
import -window "$id" -depth 8 rgb:shot.rgb
xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p' >size.txt
cp bytes.bin early.bin
sleep 1.5
kill -TERM "$(cat pid)"
timeout 20 tail --pid=$kitty -f /dev/null
)sh";
  {
    std::FILE* f = std::fopen((dir + "/script.sh").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  ::setenv("DIR", dir.c_str(), 1);
  const int rc = test::run_script_under_xvfb(dir, 180);
  ASSERT_EQ(rc, 0) << read_file(dir + "/x.log");
}

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

// --pass-rate 0.001 holds the picture still after the first animation pass,
// which the headless run with --press-after 1 dumps. auto finds kitty by its
// reply to the query.
TEST(KittyTerminal, ShowsTheExactFrameAndSendsAStillPictureOnce) {
  if (std::system("command -v kitty >/dev/null && command -v xvfb-run >/dev/null && "
                  "command -v import >/dev/null && command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "kitty, xvfb-run, import or xdotool is missing";
  }
  const std::string dir = test::scratch_dir("kitty-real");
  const test::Run headless =
      test::run_program({"--display", "none", "--clock", "0", "--press-after", "1", "--dump-window",
                         "w.bin", "--trace", "t.jsonl"},
                        dir);
  ASSERT_EQ(headless.status, 0) << headless.err;
  const std::string window = read_file(dir + "/w.bin");
  const std::string trace = read_file(dir + "/t.jsonl");
  ASSERT_EQ(window.size(), 65536u);
  // The palette the fade-in ended on: the last load before the key was read.
  std::uint8_t dac[768];
  ASSERT_TRUE(test::last_palette(trace, trace.find("\"read_key\""), dac));
  int rgb[768];
  for (std::size_t i = 0; i < 768; ++i) rgb[i] = (dac[i] * 255 + 31) / 63;

  run_in_kitty(dir, "--display terminal --terminal-graphics auto --clock 0 --pass-rate 0.001");
  EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(read_file(dir + "/size.txt").c_str(), "%dx%d", &w, &h), 2);
  const std::string shot = read_file(dir + "/shot.rgb");
  ASSERT_EQ(shot.size(), static_cast<std::size_t>(w * h * 3));
  auto got = [&](int x, int y, int ch) {
    return static_cast<unsigned char>(shot[static_cast<std::size_t>((y * w + x) * 3 + ch)]);
  };
  // The image at its size as sent: the largest whole scale at 4:3.
  const std::string early = read_file(dir + "/early.bin");
  const std::size_t keys = early.rfind("a=T,");
  ASSERT_NE(keys, std::string::npos) << "no image was sent";
  int iw = 0, ih = 0;
  ASSERT_EQ(std::sscanf(early.c_str() + early.find("s=", keys), "s=%d,v=%d", &iw, &ih), 2);
  EXPECT_EQ(iw * 3, ih * 4);
  auto want = [&](int x, int y, int ch) {
    const int entry = static_cast<unsigned char>(
        window[static_cast<std::size_t>((y * 200 / ih) * 320 + x * 320 / iw)]);
    return rgb[entry * 3 + ch];
  };
  // Where kitty put it: the one place where the frame matches.
  int best_wrong = -1, at_x = 0, at_y = 0;
  for (int oy = 0; oy + ih <= h && best_wrong != 0; ++oy) {
    for (int ox = 0; ox + iw <= w && best_wrong != 0; ++ox) {
      int wrong = 0;
      for (int y = 0; y < ih && wrong <= 100; y += 7) {
        for (int x = 0; x < iw; x += 5) {
          for (int ch = 0; ch < 3; ++ch) wrong += got(ox + x, oy + y, ch) != want(x, y, ch);
        }
      }
      if (best_wrong < 0 || wrong < best_wrong) {
        best_wrong = wrong;
        at_x = ox;
        at_y = oy;
      }
    }
  }
  int wrong = 0;
  for (int y = 0; y < ih; ++y) {
    for (int x = 0; x < iw; ++x) {
      for (int ch = 0; ch < 3; ++ch) wrong += got(at_x + x, at_y + y, ch) != want(x, y, ch);
    }
  }
  EXPECT_EQ(wrong, 0) << iw << "x" << ih << " at " << at_x << "," << at_y;

  // Held still for the last 1.5 s: no image sent meanwhile. Then SIGTERM:
  // the image deleted and the main screen back.
  const std::string bytes = read_file(dir + "/bytes.bin");
  EXPECT_EQ(count_of(bytes, "a=T,"), count_of(early, "a=T,"));
  const std::string delete_image = "\x1b_Ga=d,d=I,i=7068,q=2\x1b\\";
  const std::size_t deleted = bytes.rfind(delete_image);
  ASSERT_NE(deleted, std::string::npos);
  EXPECT_NE(bytes.find("\x1b[?1049l", deleted), std::string::npos);
}

}  // namespace
}  // namespace outward
