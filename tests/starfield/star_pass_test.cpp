// The native build's vectorised star pass against the plain one: the loop of
// update_star over the table in index order, which DOS and the web run. Each
// path the CPU offers runs in lockstep with the plain pass from the same
// window and table, and after every pass both must be identical, byte for
// byte and field for field.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "machine/console.h"
#include "machine/framebuffer.h"
#include "platform/vga/machine.h"
#include "starfield/star_pass_fast.h"
#include "starfield/stars.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

// One copy of what a pass reads and writes.
struct World {
  std::vector<std::uint8_t> window;
  std::vector<Star> stars;
};

std::uint8_t* live_window() {
  return vga::machine.display.window;
}

World save() {
  return {std::vector<std::uint8_t>(live_window(), live_window() + vga::WINDOW_SIZE),
          std::vector<Star>(star_table, star_table + STAR_COUNT)};
}

void save(World& w) {
  std::memcpy(w.window.data(), live_window(), vga::WINDOW_SIZE);
  std::memcpy(w.stars.data(), star_table, sizeof star_table);
}

void load(const World& w) {
  std::memcpy(live_window(), w.window.data(), vga::WINDOW_SIZE);
  std::memcpy(star_table, w.stars.data(), sizeof star_table);
}

void plain_pass() {
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) update_star(star_table[i]);
}

// "" when the two worlds agree, else where they first differ.
std::string difference(const World& plain, const World& fast) {
  if (plain.window == fast.window &&
      // Bit for bit, the scales included: the passes must agree exactly.
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
      std::memcmp(plain.stars.data(), fast.stars.data(), sizeof star_table) == 0) {
    return "";
  }
  for (std::uint32_t i = 0; i < vga::WINDOW_SIZE; ++i) {
    if (plain.window[i] != fast.window[i]) {
      return "window byte " + std::to_string(i) + ": " + std::to_string(plain.window[i]) +
             " plain, " + std::to_string(fast.window[i]) + " fast";
    }
  }
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
    const Star& p = plain.stars[i];
    const Star& f = fast.stars[i];
    if (p.depth != f.depth || p.home_x != f.home_x || p.home_y != f.home_y || p.delay != f.delay ||
        p.tick != f.tick || p.colour != f.colour || p.drawn != f.drawn ||
        std::bit_cast<std::uint32_t>(p.scale) != std::bit_cast<std::uint32_t>(f.scale)) {
      return "star " + std::to_string(i) + ": depth " + std::to_string(p.depth) + "/" +
             std::to_string(f.depth) + ", tick " + std::to_string(p.tick) + "/" +
             std::to_string(f.tick) + ", drawn " + std::to_string(p.drawn) + "/" +
             std::to_string(f.drawn) + ", scale " + std::to_string(p.scale) + "/" +
             std::to_string(f.scale) + " (plain/fast)";
    }
  }
  return "the records' bytes";
}

// The graphics screen with the title picture, whose coloured pixels block
// stars, and the table seeded as the intro seeds it for that clock.
void start_intro_screen(std::uint32_t clock) {
  test::start_machine(vga::Config{});
  set_video_mode(MODE_GRAPHICS);
  blit_title(title_picture);
  srand(static_cast<std::uint16_t>((clock & 0xFFFFu) | 1u));
  seed_stars();
}

class StarPassPaths : public testing::TestWithParam<StarPassPath> {
 protected:
  void SetUp() override {
    if (!star_pass_path_available(GetParam())) GTEST_SKIP() << "this CPU lacks the instructions";
  }

  // Runs passes on both sides from the live world; observe(plain world) sees
  // every pass. Stops at the first difference.
  template <class Observe>
  void lockstep(int passes, Observe observe) {
    World plain = save(), fast = plain;
    for (int pass = 1; pass <= passes; ++pass) {
      load(plain);
      plain_pass();
      save(plain);
      load(fast);
      run_star_pass_on(GetParam());
      save(fast);
      const std::string d = difference(plain, fast);
      ASSERT_EQ(d, "") << "after pass " << pass;
      observe(plain);
    }
  }
  void lockstep(int passes) {
    lockstep(passes, [](const World&) {});
  }
};

// Long runs over the title picture, for several clocks. Some moves must find
// their pixel taken, by the picture or by another star, for the run to show
// that case.
TEST_P(StarPassPaths, AgreesWithPlainOverLongRuns) {
  for (std::uint32_t clock : {0u, 12345u, 1700000000u, 4294967295u}) {
    SCOPED_TRACE("clock " + std::to_string(clock));
    start_intro_screen(clock);
    int blocked = 0, recycled = 0;
    lockstep(20000, [&](const World& w) {
      for (const Star& s : w.stars) {
        if (s.tick == 0 && s.drawn == 0) ++blocked;
        if (s.tick == 0 && s.depth == RECYCLE_DEPTH) ++recycled;
      }
    });
    if (HasFatalFailure()) return;
    EXPECT_GT(blocked, 0);
    EXPECT_GT(recycled, 0);
  }
}

// A star homed at (160, 100) never leaves the screen, so its depth climbs to
// 65,535 and wraps to 0; that move draws it far off to the side, wrapped into
// the window, and the next move recycles it.
TEST_P(StarPassPaths, AgreesThroughACentreStarsDepthWrap) {
  test::start_machine(vga::Config{});
  set_video_mode(MODE_GRAPHICS);
  blit_title(title_picture);
  std::uint16_t centre = STAR_COUNT;
  for (std::uint16_t seed = 1; seed < 0xFFFF && centre == STAR_COUNT; seed += 2) {
    srand(seed);
    seed_stars();
    for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
      const Star& s = star_table[i];
      if (s.home_x == 160 && s.home_y == 100 && s.delay < 2) centre = i;
    }
  }
  ASSERT_LT(centre, STAR_COUNT) << "no seed gives a centre star that moves every pass";

  // It moves on every pass: depth 100 + k after k moves.
  bool wrapped = false, recycled_after_wrap = false;
  std::uint16_t last_depth = star_table[centre].depth;
  lockstep(65536 - 100 + 2, [&](const World& w) {
    const Star& s = w.stars[centre];
    if (last_depth == 65535 && s.depth == 0) wrapped = true;
    if (wrapped && last_depth == 0 && s.depth == RECYCLE_DEPTH && s.scale == RECYCLE_SCALE) {
      recycled_after_wrap = true;
    }
    last_depth = s.depth;
  });
  if (HasFatalFailure()) return;
  EXPECT_TRUE(wrapped);
  EXPECT_TRUE(recycled_after_wrap);
}

// Every depth from 0 to 65,535, at scales that put positions past every edge
// of the screen and beyond 16 bits either way, half of them drawn, all moving;
// the table is rewritten between the blocks, and each block runs two passes,
// so that the positions kept beside the table are found stale and then used.
TEST_P(StarPassPaths, AgreesAtEveryDepth) {
  start_intro_screen(0);
  const float scales[] = {0.5f, 1.0f, 1.37f, 3.0f, 41.9f, 655.36f};
  for (std::uint32_t block = 0; block * STAR_COUNT < 65536; ++block) {
    for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
      Star& s = star_table[i];
      const std::uint32_t n = block * STAR_COUNT + i;
      s.depth = static_cast<std::uint16_t>(n);
      s.home_x = static_cast<std::uint16_t>(n * 7 % 320);
      s.home_y = static_cast<std::uint16_t>(n * 13 % 200);
      s.delay = static_cast<std::uint16_t>(n % 2);
      s.tick = 0;
      s.scale = scales[n % 6];
      s.drawn = static_cast<std::uint8_t>(n / 6 % 2);
      s.colour = static_cast<std::int8_t>(n % 3 == 0 ? 7 : n % 3 == 1 ? 8 : 15);
    }
    SCOPED_TRACE("depths from " + std::to_string(block * STAR_COUNT));
    lockstep(2);
    if (HasFatalFailure()) return;
  }
}

// Stars in pairs with the same home and state aim at the same pixel on every
// move: the second of a pair must see the first one's pixel, drawn or erased
// earlier in the same pass. Delays 0, 1 and 2 mix moving and waiting stars.
TEST_P(StarPassPaths, AgreesWhenStarsShareAPixel) {
  start_intro_screen(12345);
  for (std::uint16_t i = 1; i < STAR_COUNT; i += 2) star_table[i] = star_table[i - 1];
  lockstep(3000);
}

// Every star with delay 2 and the same tick: the passes alternate between
// none moving and all moving, the two ends of the stars a pass's pixel stage
// may be given. Flags other than 0 and 1 (a table written from outside) and
// colour 0 must pass through a waiting star untouched and make a moving one
// erase, as update_star does.
TEST_P(StarPassPaths, AgreesWhenNoStarOrEveryStarMoves) {
  start_intro_screen(1700000000u);
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
    Star& s = star_table[i];
    s.delay = 2;
    s.tick = 0;
    s.drawn = static_cast<std::uint8_t>(i % 5 == 0 ? 0x80 + i % 128 : 0);
    if (i % 7 == 0) s.colour = 0;
  }
  lockstep(3000);
}

INSTANTIATE_TEST_SUITE_P(, StarPassPaths, testing::Values(StarPassPath::SSE2, StarPassPath::AVX2),
                         [](const testing::TestParamInfo<StarPassPath>& p) {
                           return p.param == StarPassPath::AVX2 ? "avx2" : "sse2";
                         });

TEST(StarPass, TakesTheWidestPathTheCpuHas) {
  EXPECT_TRUE(star_pass_path_available(StarPassPath::SSE2));
  EXPECT_EQ(star_pass_best_path(),
            star_pass_path_available(StarPassPath::AVX2) ? StarPassPath::AVX2 : StarPassPath::SSE2);
}

// The horizontal offset trunc(o * 3.2 / 2) is the integer (8 * o) / 5 for
// every 16-bit o, so lanes may compute it either way.
TEST(StarPass, HorizontalOffsetIsEightFifthsTruncated) {
  for (std::uint32_t o = 0; o < 65536; ++o) {
    ASSERT_EQ(static_cast<std::int32_t>(o * HORIZONTAL_FACTOR / 2),
              static_cast<std::int32_t>(8 * o / 5))
        << "o = " << o;
  }
}

}  // namespace
}  // namespace outward
