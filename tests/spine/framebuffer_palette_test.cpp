// Mode switches, the pixel addresses, the title copy and the palette fades.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/framebuffer.h"
#include "machine/palette.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

using test::events;

// Checks the graphics and palette routines by their effect on the emulated display and by the
// events the test front end records. The fixture calls start_machine before each test, and
// display() gives direct access to the window, text cells and DAC that the routines change.
// Palette tests filter the recorded events through loads() to see each step of a fade, since the
// DAC itself shows only the last one.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override { test::start_machine(vga::Config{}); }
  vga::Display& display() { return vga::machine.display; }
};

// Channels run from 0 to 63. Colours 8 to 15 are 0 to 7 with 21 added to each channel: red 42,0,0
// becomes 63,21,21. Brown, colour 6, is the exception, with green at 21 instead of 42, so yellow
// is not brown plus 21.
constexpr std::uint8_t STANDARD[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

TEST_F(Machine, ModeSwitchEffects) {
  display().window[100] = 9;
  display().window[65000] = 9;
  set_video_mode(MODE_GRAPHICS);
  EXPECT_EQ(display().mode, 0x13);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(display().window[i], 0) << i;
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(display().dac[3 * c + k], STANDARD[c][k]) << c;
  }
  // Dirties one cell so that the check for blanks after the switch has something to catch.
  display().text[3][3] = {'x', 0x4F};
  set_video_mode(MODE_TEXT);
  EXPECT_EQ(display().mode, 0x03);
  for (const auto& row : display().text) {
    for (const vga::Cell& cell : row) {
      ASSERT_EQ(cell.ch, ' ');
      ASSERT_EQ(cell.attr, 0x07);
    }
  }
  EXPECT_EQ(display().cursor_row, 0);
  EXPECT_EQ(display().cursor_col, 0);
  // Text colour n shows through DAC entry TEXT_DAC_INDEX[n], holding colour n.
  const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(vga::TEXT_DAC_INDEX[c], entries[c]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(display().dac[3 * entries[c] + k], STANDARD[c][k]) << c;
  }
}

// The offset is y x 320 + x kept to 16 bits, so an X of 65535 acts as -1: at row 5 it gives 5 x
// 320 - 1 = 1599, the end of row 4. An X of 320 runs on into the next row, and row 205 wraps round
// to offset 64. Nothing is clipped.
TEST_F(Machine, PixelAddresses) {
  set_video_mode(MODE_GRAPHICS);
  struct Case {
    std::uint16_t x, y;
    std::uint32_t offset;
  } cases[] = {
      {0, 0, 0},          {319, 199, 63999},        {320, 10, 11 * 320},
      {0xFFFF, 0, 65535}, {0xFFFF, 5, 5 * 320 - 1}, {0, 200, 64000},
      {319, 200, 64319},  {0, 205, 65600 - 65536},  {0xFFFF, 0xFFFF, 65536 - 321},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel_offset(c.x, c.y), c.offset) << c.x << "," << c.y;
    // The return value tells whether the pixel was 0 and is now drawn. An occupied pixel keeps its
    // value, so the caller must remember a 0 and not erase there later.
    EXPECT_EQ(plot_if_empty(c.x, c.y, 7), 1);
    EXPECT_EQ(display().window[c.offset], 7);
    EXPECT_EQ(plot_if_empty(c.x, c.y, 15), 0) << "occupied: unchanged";
    EXPECT_EQ(display().window[c.offset], 7);
    erase_pixel(c.x, c.y);
    EXPECT_EQ(display().window[c.offset], 0);
  }
}

TEST_F(Machine, TitleCopyFillsRows50To149Only) {
  set_video_mode(MODE_GRAPHICS);
  // 100 rows of 320 bytes. They land at offset 50 x 320 = 16000 and end before 48000, so the rows
  // above and below must stay 0.
  std::uint8_t picture[32000];
  for (int i = 0; i < 32000; ++i)
    picture[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 16 + i % 240);
  blit_title(picture);
  for (int i = 0; i < 16000; ++i) ASSERT_EQ(display().window[i], 0);
  for (int i = 0; i < 32000; ++i) ASSERT_EQ(display().window[16000 + i], picture[i]);
  for (int i = 48000; i < 64000; ++i) ASSERT_EQ(display().window[i], 0);
  EXPECT_EQ(plot_if_empty(1, 50, 15), 0) << "a picture pixel blocks a star";
  EXPECT_EQ(plot_if_empty(0, 50, 15), 1) << "index 0 inside the picture lets it show";
}

// Repeats four values over the 768 channels. An entry has three channels, so the pattern shifts
// against the entries and each value turns up as red, green and blue.
Palette ramp(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  Palette p{};
  for (int i = 0; i < 768; i += 4) {
    p.rgb[i] = a;
    p.rgb[i + 1] = b;
    p.rgb[i + 2] = c;
    p.rgb[i + 3] = d;
  }
  return p;
}

// Keeps the palette loads in the order they happened and drops other events, such as palette
// reads.
std::vector<test::Recorded> loads() {
  std::vector<test::Recorded> out;
  for (const auto& e : events) {
    if (e.op == vga::Event::SET_PALETTE) out.push_back(e);
  }
  return out;
}

TEST_F(Machine, FadeInStepByStep) {
  const Palette target = ramp(0, 1, 30, 63);
  const std::uint64_t start = display().frame;
  fade_in(target);
  const auto l = loads();
  ASSERT_EQ(l.size(), 64u);
  // Load k + 1 shows each channel at k + 1 or at its target, whichever is less. A target of 30 is
  // reached on load 30 and then holds; 63 is reached on load 63, and load 64 repeats it.
  for (std::size_t k = 0; k < l.size(); ++k) {
    EXPECT_EQ(l[k].frame, start + k + 1) << "one load per frame";
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(l[k].rgb[static_cast<std::size_t>(i)],
                std::min<int>(static_cast<int>(k) + 1, target.rgb[i]))
          << "step " << k << " channel " << i;
    }
  }
  EXPECT_EQ(std::memcmp(display().dac, target.rgb, 768), 0);
}

TEST_F(Machine, FadeOutStepByStep) {
  const Palette source = ramp(0, 1, 30, 63);
  // Kept to prove that the fade counts down in a copy of its own and not in the caller's palette.
  const Palette copy = source;
  fade_out(source);
  const auto l = loads();
  ASSERT_EQ(l.size(), 64u);
  for (std::size_t k = 0; k < l.size(); ++k) {
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(l[k].rgb[static_cast<std::size_t>(i)],
                std::max<int>(source.rgb[i] - static_cast<int>(k) - 1, 0))
          << "step " << k << " channel " << i;
    }
  }
  // Channels of 63 reach 0 on step 63 and load 0 again on step 64.
  EXPECT_EQ(l[61].rgb[3], 1);
  EXPECT_EQ(l[62].rgb[3], 0);
  EXPECT_EQ(l[63].rgb[3], 0);
  EXPECT_EQ(std::memcmp(source.rgb, copy.rgb, 768), 0) << "the source is unchanged";
}

TEST_F(Machine, FadeInToBlackLoadsBlack64Times) {
  fade_in(Palette{});
  const auto l = loads();
  ASSERT_EQ(l.size(), 64u);
  for (const auto& e : l) {
    for (std::uint8_t v : e.rgb) ASSERT_EQ(v, 0);
  }
}

TEST_F(Machine, GetAfterSetReadsBackTheDac) {
  Palette p = ramp(5, 17, 42, 63);
  set_palette(p);
  Palette q{};
  get_palette(q);
  EXPECT_EQ(std::memcmp(p.rgb, q.rgb, 768), 0);
  set_palette(q);
  EXPECT_EQ(std::memcmp(display().dac, p.rgb, 768), 0);
  // Three events: the set, the get and the second set. Each takes its own frame.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].op, vga::Event::GET_PALETTE);
  EXPECT_EQ(events[1].frame, events[0].frame + 1) << "each access waits for a retrace";
}

TEST_F(Machine, FadeWithoutItsWorkingCopyLoadsTheEndPaletteOnce) {
  const Palette target = ramp(0, 1, 30, 63);
  for (bool in : {true, false}) {
    vga::Config config;
    config.fail_alloc = 1;
    // Starts the machine again with the failing allocation, once per direction, because SetUp has
    // already started it with the default settings.
    test::start_machine(config);
    set_palette(target);
    // Drops the load made by set_palette just above, so that the count of one covers the fade
    // alone.
    events.clear();
    if (in) {
      fade_in(target);
    } else {
      fade_out(target);
    }
    const auto l = loads();
    ASSERT_EQ(l.size(), 1u);
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(l[0].rgb[static_cast<std::size_t>(i)], in ? target.rgb[i] : 0);
    }
  }
}

}  // namespace
}  // namespace outward
