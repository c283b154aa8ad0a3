// The intro's sixteen steps, run in-process on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "assets/assets.h"
#include "platform/vga/keyboard.h"
#include "sequence/intro.h"
#include "starfield/stars.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

using test::events;
using Op = vga::Event::Op;

Palette title_palette;  // palette_store as the program starts

class Sequence : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { title_palette = palette_store; }
  // The run overwrites palette_store with the text palette; later suites in
  // this process expect the title palette there.
  void SetUp() override { palette_store = title_palette; }
  void TearDown() override { palette_store = title_palette; }
  void run(vga::Config config) {
    test::start_machine(config);
    if (press_at_frame >= 0) {
      test::on_frame = [this](vga::Machine& m) {
        if (m.display.frame == static_cast<std::uint64_t>(press_at_frame)) {
          for (auto [ch, scan] : keys) vga::keyboard_push(m.keyboard, ch, scan);
        }
      };
    }
    run_intro();
  }
  std::vector<Op> ops() const {
    std::vector<Op> out;
    for (const auto& e : events) out.push_back(e.op);
    return out;
  }
  std::int64_t press_at_frame = -1;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;
};

bool any_star_pixel() {
  const auto& w = vga::machine.display.window;
  for (int i = 0; i < 64000; ++i) {
    const bool in_title = i >= 16000 && i < 48000;
    if (w[i] != (in_title ? title_picture[i - 16000] : 0)) return true;
  }
  return false;
}

TEST_F(Sequence, KeyTypedDuringTheFadeEndsTheAnimationAtTheFirstCheck) {
  press_at_frame = 10;  // inside the picture fade-in
  keys = {{'x', 0x2D}};
  run(vga::Config{});
  EXPECT_EQ(vga::machine.passes, 0u);
  // The window as the key was read: the picture and nothing else.
  ASSERT_GE(events.size(), 67u);
  EXPECT_EQ(events[66].op, Op::READ_KEY);
  EXPECT_EQ(events[66].value, 'x');
  EXPECT_FALSE(any_star_pixel());
}

TEST_F(Sequence, ExtendedKeyLeavesItsScanCodeWaiting) {
  press_at_frame = 100;
  keys = {{0, vga::scan::UP}, {'q', 0x10}};
  run(vga::Config{});
  for (const auto& e : events) {
    if (e.op == Op::READ_KEY) {
      EXPECT_EQ(e.value, 0u);
    }
  }
  EXPECT_EQ(vga::keyboard_read(vga::machine.keyboard), vga::scan::UP);
  EXPECT_EQ(vga::keyboard_read(vga::machine.keyboard), 'q');
  EXPECT_FALSE(vga::keyboard_waiting(vga::machine.keyboard));
}

TEST_F(Sequence, SeedIsTheClocksLow16BitsWithBit0Set) {
  // Star 0's home is (second draw % 320, first draw % 200). Seed 1 draws 41
  // and 18467 first, seed 3 draws 48 and 7196, seed 8001h 8744 and 31784.
  struct Case {
    std::uint32_t clock;
    std::uint16_t home_x, home_y;
  } cases[] = {
      {0, 227, 41}, {1, 227, 41}, {0x10000, 227, 41}, {0xFFFF0001, 227, 41},
      {2, 156, 48}, {3, 156, 48}, {0x8000, 104, 144}, {0x28001, 104, 144},
  };
  for (const Case& c : cases) {
    vga::Config config;
    config.clock = c.clock;
    config.press_after = 0;
    run(config);
    EXPECT_EQ(star_table[0].home_x, c.home_x) << c.clock;
    EXPECT_EQ(star_table[0].home_y, c.home_y) << c.clock;
  }
}

TEST_F(Sequence, ScriptedKeyAfterExactlyThatManyPasses) {
  for (std::int64_t passes : {0, 1, 37}) {
    vga::Config config;
    config.press_after = passes;
    run(config);
    EXPECT_EQ(vga::machine.passes, static_cast<std::uint64_t>(passes));
    EXPECT_EQ(any_star_pixel(), passes > 0) << passes;
  }
}

TEST_F(Sequence, StepsInOrder) {
  vga::Config config;
  config.press_after = 5;
  config.clock = 12345;
  run(config);
  const std::pair<Op, int> steps[] = {
      {Op::SET_VIDEO_MODE, 1}, {Op::SET_PALETTE, 65},  // black, then the fade-in
      {Op::READ_KEY, 1},       {Op::SET_PALETTE, 64}, {Op::SET_VIDEO_MODE, 1}, {Op::GET_PALETTE, 1},
      {Op::SET_PALETTE, 1},    {Op::WRITE_TEXT, 1},   {Op::SET_PALETTE, 64}};
  std::vector<Op> expected;
  for (auto [op, count] : steps)
    expected.resize(expected.size() + static_cast<std::size_t>(count), op);
  EXPECT_EQ(ops(), expected);
  EXPECT_EQ(test::output, credits_text);
  // The credits are written while the palette is black.
  for (std::uint8_t v : events[133].rgb) ASSERT_EQ(v, 0);
  EXPECT_EQ(events[134].op, Op::WRITE_TEXT);
  // It ends in text mode with the captured palette fully restored.
  EXPECT_EQ(vga::machine.display.mode, 0x03);
  EXPECT_EQ(std::memcmp(vga::machine.display.dac, events[132].rgb.data(), 768), 0);
  EXPECT_EQ(std::memcmp(palette_store.rgb, events[132].rgb.data(), 768), 0);
}

// The palette goes black before the title is drawn: no frame shows the
// picture in the mode's standard colours, only as the fade brings it in.
TEST_F(Sequence, TitleIsNeverShownBeforeItsFade) {
  vga::Config config;
  config.press_after = 0;
  test::start_machine(config);
  bool title_seen = false, title_seen_in_colour = false;
  test::on_frame = [&](vga::Machine& m) {
    if (m.display.mode != vga::MODE_GRAPHICS || title_seen) return;
    const std::uint8_t* rows = m.display.window + 50 * 320;  // rows 50 to 149
    title_seen = std::any_of(rows, rows + 100 * 320, [](std::uint8_t v) { return v != 0; });
    if (title_seen) {
      title_seen_in_colour =
          std::any_of(m.display.dac, m.display.dac + 768, [](std::uint8_t v) { return v != 0; });
    }
  };
  run_intro();
  EXPECT_TRUE(title_seen);
  EXPECT_FALSE(title_seen_in_colour) << "the first frame with the title has a black palette";
}

TEST_F(Sequence, AllocationFailuresEndCleanly) {
  // Allocation 1 is the work palette, 2 and 3 the fades' working copies.
  {
    vga::Config config;
    config.fail_alloc = 1;
    config.press_after = 3;
    run(config);
    EXPECT_EQ(ops(), (std::vector<Op>{Op::SET_VIDEO_MODE, Op::SET_VIDEO_MODE}));
    EXPECT_EQ(events[1].value, 0x03u);
    EXPECT_EQ(vga::machine.display.mode, 0x03);
    EXPECT_EQ(test::output, "");
  }
  for (int failing : {2, 3}) {
    vga::Config config;
    config.fail_alloc = failing;
    config.press_after = 3;
    run(config);
    int loads = 0;
    for (const auto& e : events) loads += e.op == Op::SET_PALETTE;
    EXPECT_EQ(loads, 1 + 64 + 64 + 1 + 64 - 63) << "one fade loads its end palette once";
    EXPECT_EQ(test::output, credits_text);
    EXPECT_EQ(std::memcmp(vga::machine.display.dac, palette_store.rgb, 768), 0);
    for (void* block : vga::machine.blocks) EXPECT_EQ(block, nullptr) << "all released";
  }
}

}  // namespace
}  // namespace outward
