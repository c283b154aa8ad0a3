// The native front end's own parts: options, outputs, the scaler, the font.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/app/options.h"
#include "platform/host/files/font_file.h"
#include "platform/host/files/output_file.h"
#include "platform/host/files/trace.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/text/text_dump.h"
#include "platform/vga/ansi.h"
#include "tests/support/run_program.h"

namespace outward::host {
namespace {

// Covers separate parts of the native front end: option values, the trace lines, the scaler,
// output files, the text screen dump and the font loader. This helper puts the program name in
// front, as in a real argv, and returns the parser's result, where -1 means the options were
// accepted. The message is dropped, so tests of refusals need another helper. The pointers in argv
// belong to args, which lives until the call returns.
int parse(std::vector<std::string> args, Options& o) {
  std::vector<const char*> argv = {"outward"};
  for (const auto& a : args) argv.push_back(a.c_str());
  std::string message;
  return parse_options(static_cast<int>(argv.size()), argv.data(), o, message);
}

TEST(Options, Values) {
  Options o;
  ASSERT_EQ(parse({"--display", "none", "--clock", "4294967295", "--press-after", "0",
                   "--pass-rate", "0", "--window-size", "800x600", "--record-size", "native",
                   "--screenshot", "10:a.png", "--screenshot", "20:b.png", "--aspect", "square"},
                  o),
            -1);
  EXPECT_EQ(o.display, "none");
  EXPECT_TRUE(o.clock_set);
  // 4294967295 is the largest 32-bit value, so the upper end must survive parsing unchanged.
  EXPECT_EQ(o.clock, 4294967295u);
  EXPECT_EQ(o.press_after, 0);
  EXPECT_EQ(o.pass_rate, 0);
  EXPECT_EQ(o.window_width, 800);
  EXPECT_EQ(o.window_height, 600);
  EXPECT_TRUE(o.record_native);
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[1].frame, 20u);
  EXPECT_EQ(o.screenshots[1].path, "b.png");
  EXPECT_TRUE(o.square_pixels);
  Options defaults;
  ASSERT_EQ(parse({}, defaults), -1);
  EXPECT_EQ(defaults.display, "auto");
  EXPECT_FALSE(defaults.clock_set);
  // The default is -1 so that it differs from an explicit 0, which is a valid frame count.
  EXPECT_EQ(defaults.press_after, -1);
  EXPECT_EQ(defaults.pass_rate, 70);
}

TEST(Trace, TimeStampsOnlyInRealTime) {
  vga::Machine m{};
  m.display.frame = 42;
  m.passes = 7;
  m.display.cursor_row = 14;
  std::FILE* out = std::tmpfile();
  // A negative time leaves out the t field; from 0.0 up it would be a number with six decimals, as
  // 1.5 is below.
  trace_event(out, m, vga::Event{vga::Event::READ_KEY, 32, nullptr}, -1);
  trace_event(out, m, vga::Event{vga::Event::WRITE_TEXT, 559, nullptr}, 1.5);
  // The closing line counts the cursor from 1, so row 14 and column 0 of the display come out as
  // 15 and 1.
  trace_end(out, m, 2.25);
  std::rewind(out);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, n),
            "{\"frame\":42,\"op\":\"read_key\",\"code\":32}\n"
            "{\"frame\":42,\"t\":1.500000,\"op\":\"write_text\",\"length\":559}\n"
            "{\"frame\":42,\"t\":2.250000,\"op\":\"end\",\"passes\":7,\"cursor\":[15,1]}\n");
}

// Without square pixels the picture is shown at 4:3. In 1920 x 1080 the height limits it: 1080 x 4
// / 3 = 1440 wide, leaving (1920 - 1440) / 2 = 240 at the left. With square pixels 320 x 200 keeps
// its own shape, so 1000 wide gives 625 high. In whole steps a window smaller than the picture
// gets negative offsets: (100 - 320) / 2 = -110.
TEST(Scaler, Letterbox) {
  struct Case {
    int sw, sh, ow, oh;
    bool square, integer;
    Rect r;
  } cases[] = {
      {320, 200, 960, 720, false, false, {0, 0, 960, 720}},
      {320, 200, 1920, 1080, false, false, {240, 0, 1440, 1080}},
      {320, 200, 1001, 333, false, false, {278, 0, 444, 333}},
      {320, 200, 640, 1000, false, false, {0, 260, 640, 480}},
      {720, 400, 1600, 1200, false, false, {0, 0, 1600, 1200}},
      {320, 200, 1000, 1000, true, false, {0, 187, 1000, 625}},
      {320, 200, 1920, 1080, false, true, {320, 40, 1280, 1000}},  // 4 x 4.8 is not whole: 4 x 5
      {320, 200, 1600, 1200, false, true, {0, 0, 1600, 1200}},     // 5 x 6
      {320, 200, 100, 100, false, true, {-110, -50, 320, 200}},    // never below 1
      {320, 200, 1000, 700, true, true, {20, 50, 960, 600}},
  };
  for (const Case& c : cases) {
    const Rect r = fit_picture(c.sw, c.sh, c.ow, c.oh, c.square, c.integer);
    EXPECT_EQ(r.x, c.r.x) << c.ow << "x" << c.oh;
    EXPECT_EQ(r.y, c.r.y) << c.ow << "x" << c.oh;
    EXPECT_EQ(r.w, c.r.w) << c.ow << "x" << c.oh;
    EXPECT_EQ(r.h, c.r.h) << c.ow << "x" << c.oh;
  }
}

TEST(Scaler, SharpScaling) {
  const std::uint32_t src[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF};
  // Whole multiples are pure nearest-neighbour.
  std::vector<std::uint32_t> out(10 * 6);
  sharp_scale(src, 2, 2, out.data(), 10, 6, 10);
  for (int y = 0; y < 6; ++y) {
    // Each source pixel becomes a block 5 wide and 3 high, hence x / 5 and y / 3.
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(out[static_cast<std::size_t>(y * 10 + x)], src[(y / 3) * 2 + x / 5]);
  }
  // Otherwise only the pixels at a seam are blended: at most one a side.
  std::vector<std::uint32_t> wide(11);
  // Two pixels over 11 are 5.5 each, so the seam falls inside output pixel 5, and that one alone
  // may be a mixture.
  sharp_scale(src, 2, 1, wide.data(), 11, 1, 11);
  int blended = 0;
  for (std::uint32_t p : wide) blended += p != src[0] && p != src[1];
  EXPECT_LE(blended, 1);
  EXPECT_EQ(wide.front(), src[0]);
  EXPECT_EQ(wide.back(), src[1]);
}

TEST(OutputFile, NothingAtThePathUntilCommitted) {
  const std::string dir = test::scratch_dir("outputfile");
  const std::string path = dir + "/out.bin";
  {
    // The inner block ends the life of this file without a commit. The empty directory afterwards
    // shows that its working file is gone too, not just that the final name is absent.
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.open(path, error)) << error;
    std::fputs("half", f.file());
    EXPECT_FALSE(test::file_exists(path));
  }
  EXPECT_TRUE(test::list_dir(dir).empty()) << "an abandoned output leaves nothing";
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.open(path, error));
  std::fputs("whole", f.file());
  ASSERT_TRUE(f.commit(error));
  EXPECT_EQ(test::read_file(path), "whole");
  // One entry means that no working file is left beside the committed one.
  EXPECT_EQ(test::list_dir(dir).size(), 1u);
  EXPECT_FALSE(OutputFile().open(dir, error)) << "a directory";
  EXPECT_NE(error.find("directory"), std::string::npos);
}

TEST(TextScreen, PrintedAsUtf8WithDacColours) {
  vga::Display d{};
  vga::Console c{};
  vga::set_mode(d, 0x03);
  vga::console_reset(c);
  // DBh is the full block and C4h the horizontal line; both must come out as their Unicode
  // characters in UTF-8. They are written from column 3, so two grey blanks precede them.
  const std::string credits = "\x1b[2;3H\x1b[1;31m\xdb\xc4\x1b[4;1H";
  vga::console_write(d, c, reinterpret_cast<const std::uint8_t*>(credits.data()), credits.size());
  const std::string s = text_screen_ansi(d);
  // Rows 1 to 3 (the cursor is on row 4), bright red from DAC entry 60.
  const std::string black_rest = "\x1b[48;2;0;0;0m\x1b[K\x1b[0m\n";
  // DAC channels of 0 to 63 are widened to 0 to 255: 42 becomes 170, 21 becomes 85 and 63 becomes
  // 255. Colours are sent again only where they change, and the blank end of a row is left to the
  // erase sequence.
  EXPECT_EQ(
      s, black_rest +
             "\x1b[38;2;170;170;170m\x1b[48;2;0;0;0m  \x1b[38;2;255;85;85m\xe2\x96\x88\xe2\x94\x80"
             "\x1b[K\x1b[0m\n" +
             black_rest);
}

TEST(Font, SystemConsoleFont) {
  vga::Font font;
  std::string error;
  if (!test::file_exists(DEFAULT_FONT)) GTEST_SKIP() << "console-data is not installed";
  // One byte is one line of eight dots, so FFh is a line set from edge to edge.
  ASSERT_TRUE(load_font(DEFAULT_FONT, font, error)) << error;
  // The full block is solid; the horizontal line C4h reaches the eighth dot.
  for (int line = 0; line < vga::GLYPH_HEIGHT; ++line) EXPECT_EQ(font.glyphs[0xDB][line], 0xFF);
  // The stroke fills only some lines of the glyph, so the results are joined and one full line is
  // enough.
  bool line_reaches_edge = false;
  for (int line = 0; line < vga::GLYPH_HEIGHT; ++line)
    line_reaches_edge |= font.glyphs[0xC4][line] == 0xFF;
  EXPECT_TRUE(line_reaches_edge);
  EXPECT_FALSE(load_font("/nonexistent/font.psf", font, error));
  EXPECT_NE(error.find("/nonexistent/font.psf"), std::string::npos);
}

}  // namespace
}  // namespace outward::host
