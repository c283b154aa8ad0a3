// The generator, the seeding and the star arithmetic, on exact values.
#include <gtest/gtest.h>

#include "machine/console.h"
#include "machine/framebuffer.h"
#include "machine/platform.h"
#include "starfield/stars.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

// Follows the star field from the random generator to the pixels. srand fixes the sequence,
// seed_stars turns four draws per star into star_table, project_star computes a screen point from
// home, depth and scale, and update_star erases the old pixel, moves or recycles the star and
// draws it again. Exact expected numbers are possible because each stage depends only on the one
// before it and on the seed. The motion tests build their stars by hand and read the result from
// the display window.
TEST(Generator, KnownSequence) {
  srand(1);
  const std::uint16_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (std::uint16_t v : expected) EXPECT_EQ(rand(), v);
  // Only bits 16 to 30: the top bit of the state never shows.
  srand(0xFFFF);
  for (int i = 0; i < 10000; ++i) EXPECT_LE(rand(), 0x7FFF);
}

TEST(Seeding, FourDrawsPerStarInOrder) {
  srand(1);
  seed_stars();
  // Seed 1 draws 41, 18467, 6334, 26500 for star 0 and 19169, 15724, 11478, 29358 for star 1.
  const Star& s0 = star_table[0];
  // The draws go to home_y first, then home_x, delay and colour; swapping two of them would change
  // the whole sky for a given seed. For star 0 that gives Y 41, X 18467 % 320 = 227 and delay 6334
  // % 3 = 1.
  EXPECT_EQ(s0.home_y, 41 % 200);
  EXPECT_EQ(s0.home_x, 18467 % 320);
  EXPECT_EQ(s0.delay, 6334 % 3);
  EXPECT_EQ(s0.colour, 8);  // 26500 % 9 = 4
  const Star& s1 = star_table[1];
  EXPECT_EQ(s1.home_y, 19169 % 200);
  EXPECT_EQ(s1.home_x, 15724 % 320);
  EXPECT_EQ(s1.delay, 11478 % 3);
  EXPECT_EQ(s1.colour, 7);  // 29358 % 9 = 0
  for (const Star& s : star_table) {
    EXPECT_EQ(s.depth, 100);
    EXPECT_EQ(s.tick, 0);
    EXPECT_EQ(s.drawn, 0);
    EXPECT_EQ(s.scale, 1.0f);
    EXPECT_LT(s.home_x, 320);
    EXPECT_LT(s.home_y, 200);
    EXPECT_LT(s.delay, 3);
  }
  // The table follows from the seed alone, and all draws happen in seeding.
  Star first[STAR_COUNT];
  // Saves the first seeding, since the second one overwrites star_table in place.
  std::copy(std::begin(star_table), std::end(star_table), first);
  srand(1);
  seed_stars();
  for (int i = 0; i < STAR_COUNT; ++i) {
    EXPECT_EQ(star_table[i].home_x, first[i].home_x);
    EXPECT_EQ(star_table[i].home_y, first[i].home_y);
    EXPECT_EQ(star_table[i].delay, first[i].delay);
    EXPECT_EQ(star_table[i].colour, first[i].colour);
  }
  // The draw after seeding must equal draw number 4 x STAR_COUNT + 1 from the same seed. An extra
  // or missing call to rand inside seed_stars would shift it.
  const std::uint16_t after_seeding = rand();
  srand(1);
  for (int i = 0; i < 4 * STAR_COUNT; ++i) rand();
  EXPECT_EQ(after_seeding, rand());
}

TEST(Seeding, ColoursComeWhiteDarkLightAsTwoThreeFour) {
  int count[16] = {};
  int total = 0;
  // The odd seeds from 1 to 1999 give 1000 skies, enough stars to hold the shares to within 0.005
  // of 2/9, 3/9 and 4/9.
  for (std::uint32_t seed = 1; seed < 2000; seed += 2) {
    srand(static_cast<std::uint16_t>(seed));
    seed_stars();
    for (const Star& s : star_table) {
      ASSERT_TRUE(s.colour == 7 || s.colour == 8 || s.colour == 15);
      ++count[s.colour];
      ++total;
    }
  }
  EXPECT_NEAR(count[15] / double(total), 2 / 9.0, 0.005);
  EXPECT_NEAR(count[8] / double(total), 3 / 9.0, 0.005);
  EXPECT_NEAR(count[7] / double(total), 4 / 9.0, 0.005);
}

// Builds a star without the generator. Its tick and drawn stay 0, so its first update has no pixel
// of its own to erase.
Star star(std::uint16_t hx, std::uint16_t hy, std::uint16_t depth, float scale,
          std::uint16_t delay = 0) {
  Star s{};
  s.home_x = hx;
  s.home_y = hy;
  s.depth = depth;
  s.scale = scale;
  s.delay = delay;
  s.colour = 15;
  return s;
}

// With n the distance of the depth from 99, the Y offset is n and the X offset is t = trunc(n x
// 1.6). Above 99 they are subtracted from home x scale, below 99 added. Depth 200 gives n = 101
// and t = 161, so home 10,20 at scale 2 lands on 20 - 161 = -141, stored as 65395, and 40 - 101 =
// -61, stored as 65475. Truncation comes after the offset is applied, so 0.5 - 1 gives 0.
TEST(ProjectStar, ExactPositions) {
  struct Case {
    const char* what;
    Star s;
    std::uint16_t x, y;
  } cases[] = {
      {"fresh star: home - 1", star(200, 120, 100, 1.0f), 199, 119},
      {"fresh star at home 0 wraps to 65535", star(0, 0, 100, 1.0f), 65535, 65535},
      {"recycled: trunc(home/2 + 78), trunc(home/2 + 49)", star(101, 77, 50, 0.5f), 128, 87},
      {"depth 99: no offset", star(10, 20, 99, 2.0f), 20, 40},
      {"below 99: offsets added, t = trunc(49 x 1.6) = 78", star(100, 60, 50, 0.5f), 128, 79},
      {"above 99: offsets subtracted, negative wraps", star(10, 20, 200, 2.0f), 65395, 65475},
      {"truncation toward zero: -0.5 gives 0, not 65535", star(1, 1, 100, 0.5f), 0, 0},
      {"t keeps its low 16 bits past 65535", star(0, 0, 50099, 1.0f), 51072, 15536},
      {"the scale is the float 1.00999999, not 1.01", star(100, 100, 99, 1.01f), 100, 100},
  };
  for (const Case& c : cases) {
    const ScreenPoint p = project_star(c.s);
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
  }
}

class StarMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    test::start_machine(vga::Config{});
    set_video_mode(MODE_GRAPHICS);
  }
  // Returns a reference, so tests can plant a pixel as well as read one. The address is computed
  // as for drawing, so an X past 319 means a pixel of the next row.
  std::uint8_t& pixel(std::uint16_t x, std::uint16_t y) {
    return vga::machine.display.window[pixel_offset(x, y)];
  }
};

TEST_F(StarMotion, SpeedClasses) {
  // Delays 0 and 1 both move on every pass and only 2 skips every other one, so the three delay
  // values make two speeds.
  for (int delay_value : {0, 1, 2}) {
    const auto delay = static_cast<std::uint16_t>(delay_value);
    Star s = star(200, 120, 100, 1.0f, delay);
    std::vector<int> moved;
    for (int pass = 1; pass <= 6; ++pass) {
      const std::uint16_t before = s.depth;
      update_star(s);
      if (s.depth != before) moved.push_back(pass);
    }
    const std::vector<int> expected =
        delay == 2 ? std::vector<int>{2, 4, 6} : std::vector<int>{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(moved, expected) << "delay " << delay;
  }
}

TEST_F(StarMotion, MoveErasesDrawsAndAdvances) {
  Star s = star(200, 120, 100, 1.0f);
  update_star(s);
  EXPECT_EQ(s.depth, 101);
  // The sum is made in double and rounded once to float, as the star stores it.
  EXPECT_EQ(s.scale, static_cast<float>(1.0 + 0.01));
  EXPECT_EQ(s.tick, 0);
  EXPECT_EQ(s.drawn, 1);
  const ScreenPoint p = project_star(s);
  EXPECT_EQ(pixel(p.x, p.y), 15);
  update_star(s);
  EXPECT_EQ(pixel(p.x, p.y), 0) << "the old pixel is erased";
  const ScreenPoint q = project_star(s);
  EXPECT_EQ(pixel(q.x, q.y), 15);
}

TEST_F(StarMotion, OffScreenStarIsRecycled) {
  // home_x 0 is at X = 65535 before its first move: recycled, drawn at X = 78.
  Star s = star(0, 61, 100, 1.0f);
  update_star(s);
  // Exactly 50 and not 51: a recycled star is drawn at its restart depth and does not advance in
  // the same pass.
  EXPECT_EQ(s.depth, 50);
  EXPECT_EQ(s.scale, 0.5f);
  EXPECT_EQ(s.drawn, 1);
  EXPECT_EQ(pixel(78, 79), 15);  // trunc(0 x 0.5 + 78), trunc(61 x 0.5 + 49)
}

// The bounds are tested on the place before the move, and they are not symmetric: column 319 and
// row 0 count as outside, yet row 199 is inside. A star that stays goes from depth 99 to 100 with
// a scale of 1.01 as a float.
TEST_F(StarMotion, RecycledExactlyWhenItStoodOutside1To318And1To199) {
  // At depth 99 the offsets are 0, so with scale 1 the star stands at its home.
  struct Case {
    std::uint16_t x, y;
    bool recycled;
  } cases[] = {
      {1, 100, false},   {318, 100, false},  {160, 1, false},    {160, 199, false}, {0, 100, true},
      {319, 100, true},  {160, 0, true},     {160, 200, true},   {320, 100, true},  {1, 1, false},
      {318, 199, false}, {65535, 100, true}, {160, 65535, true},
  };
  for (const Case& c : cases) {
    Star s = star(c.x, c.y, 99, 1.0f);
    ASSERT_EQ(project_star(s).x, c.x);
    ASSERT_EQ(project_star(s).y, c.y);
    update_star(s);
    EXPECT_EQ(s.depth, c.recycled ? 50 : 100) << c.x << "," << c.y;
    EXPECT_EQ(s.scale, c.recycled ? 0.5f : 0x1.028f5cp+0f) << c.x << "," << c.y;
  }
}

TEST_F(StarMotion, ScaleIsRoundedToAFloatAfterEveryMove) {
  // Expected values worked out apart from this code: each move adds the double
  // 0.01 and rounds to the nearest float. Kept in double, the scale would be
  // 101.0 and 1.5 instead.
  struct Case {
    float start;
    int moves;
    float scale;
  } cases[] = {
      {1.0f, 1, 0x1.028f5cp+0f},
      {1.0f, 10000, 0x1.94033ep+6f},
      {0.5f, 100, 0x1.7ffffp+0f},
      {0.5f, 1000, 0x1.50013p+3f},
  };
  for (const Case& c : cases) {
    // At the centre the star never leaves the bounds, so nothing recycles it.
    Star s = star(160, 100, 100, c.start);
    for (int i = 0; i < c.moves; ++i) update_star(s);
    EXPECT_EQ(s.scale, c.scale) << c.start << " after " << c.moves;
    // 100 + 10000 = 10100 is well below 65536, so the depth does not wrap in these cases.
    EXPECT_EQ(s.depth, static_cast<std::uint16_t>(100 + c.moves));
  }
}

TEST_F(StarMotion, BlockedPixelHidesTheStarAndIsNeverErased) {
  Star s = star(200, 120, 100, 1.0f);
  // A copy moved by hand to the depth and scale the real star will have after one update, so its
  // target pixel is known, and can be filled, beforehand.
  Star probe = s;
  probe.depth = 101;
  probe.scale = static_cast<float>(1.0 + 0.01);
  const ScreenPoint target = project_star(probe);
  pixel(target.x, target.y) = 200;  // a picture pixel
  update_star(s);
  EXPECT_EQ(s.drawn, 0);
  EXPECT_EQ(pixel(target.x, target.y), 200);
  update_star(s);
  EXPECT_EQ(pixel(target.x, target.y), 200) << "a star that drew nothing erases nothing";
}

TEST_F(StarMotion, DrawnJustPastTheEdgeThenRecycled) {
  // A star at X = 318 is still on screen; its move lands on X = 320, column 0
  // of the next row; the move after that erases that pixel and recycles.
  Star s{};
  bool found = false;
  // Not each home passes from 318 straight to 320, so the loop tries homes until one does. The
  // move is made on the copy next, which leaves s standing at 318.
  for (std::uint16_t hx = 250; hx < 320 && !found; ++hx) {
    s = star(hx, 100, 100, 1.0f);
    for (int move = 0; move < 1000 && project_star(s).x < 318; ++move) update_star(s);
    Star next = s;
    update_star(next);
    found = project_star(s).x == 318 && project_star(next).x == 320;
  }
  ASSERT_TRUE(found);
  // The search drew stars all over the window. Setting the mode again clears it, and drawn goes
  // back to 0 because the star's own pixel went with the rest.
  set_video_mode(MODE_GRAPHICS);
  s.drawn = 0;
  update_star(s);
  const ScreenPoint p = project_star(s);
  ASSERT_EQ(p.x, 320);
  // Row y with X 320 has offset y x 320 + 320, which is column 0 of row y + 1.
  const std::uint16_t next_row = static_cast<std::uint16_t>(p.y + 1);
  EXPECT_EQ(pixel(0, next_row), 15);
  EXPECT_NE(s.depth, 50);
  update_star(s);
  EXPECT_EQ(pixel(0, next_row), 0);
  EXPECT_EQ(s.depth, 50);
  EXPECT_EQ(s.scale, 0.5f);
}

TEST_F(StarMotion, CentreStarDriftsAndWrapsItsDepth) {
  Star s = star(160, 100, 100, 1.0f);
  EXPECT_EQ(project_star(s).x, 159);
  EXPECT_EQ(project_star(s).y, 99);
  // Each move adds about 160 x 0.01 = 1.6 to X through the scale and takes about 1.6 away through
  // the offset; for Y it is 1 against 1. The two nearly cancel, so the star stays within two
  // pixels of 158,98.
  for (int move = 1; move <= 10000; ++move) {
    update_star(s);
    const ScreenPoint p = project_star(s);
    ASSERT_LE(std::abs(p.x - 158), 2) << "move " << move;
    ASSERT_LE(std::abs(p.y - 98), 2) << "move " << move;
  }
  // It never leaves the bounds, so its depth runs on up to the wrap.
  while (s.depth != 65535) {
    update_star(s);
    ASSERT_NE(s.depth, 50) << "recycled before the wrap";
  }
  // At depth 0 the offsets are added instead of subtracted, while the scale is still large from
  // all the moves, so the star jumps far to the right.
  update_star(s);  // depth 65535 -> 0: drawn far beyond the screen
  ASSERT_EQ(s.depth, 0);
  const ScreenPoint far = project_star(s);
  EXPECT_GE(far.x, 320);
  const std::uint16_t offset = pixel_offset(far.x, far.y);
  EXPECT_EQ(offset / 320, 49) << "the address wraps to a visible pixel of row 49";
  EXPECT_EQ(vga::machine.display.window[offset], 15);
  // The star now stands outside the bounds, so this pass erases the wrapped pixel and starts it
  // again at depth 50.
  update_star(s);
  EXPECT_EQ(s.depth, 50);
  EXPECT_EQ(s.scale, 0.5f);
  EXPECT_EQ(vga::machine.display.window[offset], 0);
}

}  // namespace
}  // namespace outward
