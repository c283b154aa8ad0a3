// The committed title picture and palette: the raw format, what the build
// embeds, and how they reach the emulated screen and DAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "machine/framebuffer.h"
#include "machine/palette.h"
#include "platform/vga/machine.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

constexpr int W = 320, H = 100;

// A missing file reads as empty, which the size assertions of the caller then report.
std::vector<std::uint8_t> read_source_file(const std::string& name) {
  std::ifstream in(std::string(OUTWARD_SOURCE_DIR "/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TitleFiles, AreHeaderlessRawDataAndExactlyWhatTheProgramCarries) {
  const std::vector<std::uint8_t> raw = read_source_file("assets/title.raw");
  const std::vector<std::uint8_t> pal = read_source_file("assets/title.pal");
  // 320 x 100 pixels of one byte, and 256 entries of three bytes. These must be assertions that
  // stop the test: the comparisons below walk the embedded arrays for as many bytes as the files
  // hold.
  ASSERT_EQ(raw.size(), 32000u);
  ASSERT_EQ(pal.size(), 768u);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), title_picture));
  EXPECT_TRUE(std::equal(pal.begin(), pal.end(), palette_store.rgb));
  EXPECT_TRUE(std::all_of(pal.begin(), pal.end(), [](std::uint8_t v) { return v <= 63; }))
      << "a DAC intensity has 6 bits";
}

TEST(TitlePalette, StartsWithTheSixteenStandardColoursThenAGreyRampToWhite) {
  // In 6-bit DAC units the sixteen colours use only 0, 21, 42 and 63. Entry 6 is brown, with its
  // green halved to 21, not dark yellow.
  const std::uint8_t standard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  const std::uint8_t* p = palette_store.rgb;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[i * 3 + c], standard[i][c]) << "entry " << i;
  }
  // There are 240 ramp entries but only 64 pure greys in 6 bits, so channels may differ by one to
  // give steps in between: {20, 20, 21} sums to 61, between 60 and 63. Comparing sums orders
  // these, and equal neighbours are allowed.
  int previous = 0;
  for (int i = 16; i < 256; ++i) {
    const std::uint8_t* e = &p[i * 3];
    const int lo = std::min({e[0], e[1], e[2]}), hi = std::max({e[0], e[1], e[2]});
    EXPECT_LE(hi - lo, 1) << "entry " << i << " is not grey";
    const int level = e[0] + e[1] + e[2];
    EXPECT_GE(level, previous) << "entry " << i << " breaks the ramp";
    previous = level;
  }
  // After the loop this is the sum of entry 255, which must be 189.
  EXPECT_EQ(previous, 3 * 63) << "the ramp ends short of white";
}

TEST(TitlePicture, LargeLetteringInsideABackgroundMargin) {
  // The bounds start inside out, so the first inked pixel sets all four. A blank picture keeps
  // them that way, giving a width of -1 - 320 + 1 = -320, and fails the size checks.
  int left = W, right = -1, top = H, bottom = -1, inked = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (title_picture[y * W + x] == 0) continue;
      ++inked;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // Nothing touches the picture's edge: the lettering is whole, not clipped.
  EXPECT_GT(left, 0);
  EXPECT_LT(right, W - 1);
  EXPECT_GT(top, 0);
  EXPECT_LT(bottom, H - 1);
  // Capitals across most of the picture, not a thin line or a speck.
  EXPECT_GE(right - left + 1, W * 8 / 10);
  // With these sizes the lettering must span at least 256 columns and 50 rows, and ink 6400 of the
  // 32000 pixels.
  EXPECT_GE(bottom - top + 1, H / 2);
  EXPECT_GE(inked, W * H / 5);
}

TEST(TitleOnScreen, FillsRowsFiftyToOneFortyNineAndNothingElse) {
  test::start_machine(vga::Config{});
  set_video_mode(MODE_GRAPHICS);
  blit_title(title_picture);
  const std::uint8_t* window = vga::machine.display.window;
  // The window is 320 bytes a row, so the title runs from offset 16000 to 47999. Checking both
  // ends first gives a clearer failure than the whole comparison.
  EXPECT_EQ(window[50 * W], title_picture[0]);
  EXPECT_EQ(window[150 * W - 1], title_picture[TITLE_SIZE - 1]);
  EXPECT_TRUE(std::equal(title_picture, title_picture + TITLE_SIZE, window + 50 * W));
  EXPECT_TRUE(std::all_of(window, window + 50 * W, [](std::uint8_t v) { return v == 0; }))
      << "rows 0 to 49 must stay background";
  EXPECT_TRUE(std::all_of(window + 150 * W, window + 200 * W, [](std::uint8_t v) {
    return v == 0;
  })) << "rows 150 to 199 must stay background";
}

TEST(TitleFade, EndsOnThePicturePaletteWithTheStarGreysInPlace) {
  test::start_machine(vga::Config{});
  set_video_mode(MODE_GRAPHICS);
  // Value-initialised to zeros, so the fade starts from black and the colours found afterwards
  // come from fade_in.
  const Palette black{};
  set_palette(black);
  fade_in(palette_store);
  const std::uint8_t* dac = vga::machine.display.dac;
  // The last step has to land exactly on the stored palette; a rounding error of one in any of the
  // 768 bytes fails.
  EXPECT_TRUE(std::equal(dac, dac + 768, palette_store.rgb));
  struct Grey {
    int entry, level;
  };
  // Entries 7, 8 and 15 are the colours seed_stars hands out, so a title palette that changed them
  // would recolour the stars.
  for (const Grey g : {Grey{7, 42}, Grey{8, 21}, Grey{15, 63}}) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dac[g.entry * 3 + c], g.level) << "entry " << g.entry;
  }
}

}  // namespace
}  // namespace outward
