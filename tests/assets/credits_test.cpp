// The credits text: its bytes, and the screen it leaves once the intro has run
// to its end on the emulated console.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/host/app/options.h"
#include "platform/host/files/font_file.h"
#include "platform/vga/machine.h"
#include "platform/vga/render.h"
#include "sequence/intro.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

// An attribute byte holds the background in its high nibble and the foreground in its low one, so
// 0x4C is bright red (12) on red (4).
constexpr std::uint8_t WHITE = 0x0F, LIGHT = 0x07, DARK = 0x08;
constexpr std::uint8_t RED = 0x04, BRIGHT_RED = 0x0C, BRIGHT_ON_RED = 0x4C;
// Inclusive and 1-based, like the console's own coordinates: 5 rows by 21 columns.
constexpr int LOGO_TOP = 3, LOGO_BOTTOM = 7, LOGO_LEFT = 29, LOGO_RIGHT = 49;

// For ESC[0;1m, params is "0;1" and final is 'm'.
struct Sequence {
  std::string params;
  char final;
};

// Splits the text into escape sequences, failing on anything else that is
// not a printable code page 437 byte.
std::vector<Sequence> sequences_of(const std::string& text) {
  std::vector<Sequence> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Block and line characters lie above 0x7F. Where char is signed they would be negative and
    // fail the printable test below, hence the cast.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b != 0x1B) {
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << int{b} << " at " << i;
      continue;
    }
    // An escape as the very last byte does not read out of bounds: indexing a const string at
    // size() yields a null character. j then starts past the end, and the unfinished branch stops
    // the scan.
    EXPECT_LT(i + 1, text.size());
    EXPECT_EQ(text[i + 1], '[') << "at " << i;
    std::size_t j = i + 2;
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';'))
      ++j;
    // Must come before text[j] is used as the final byte, because the digit loop may have run to
    // the end of the text.
    if (j >= text.size()) {
      ADD_FAILURE() << "unfinished sequence at " << i;
      break;
    }
    found.push_back({text.substr(i + 2, j - i - 2), text[j]});
    // Leaves i on the final byte; the loop's own increment then steps to the first byte after the
    // sequence.
    i = j;
  }
  return found;
}

TEST(CreditsText, HoldsOnlyPrintableBytesAndTheConsoleSequencesItNeeds) {
  const std::string text = credits_text;
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("\x1b[40m\x1b[2J", 0), 0u) << "must open on black, cleared";
  // The closing string is 9 bytes, 5 for ESC[15H and 4 for ESC[0m. A shorter text would make
  // size() - 9 wrap round, so the test stops here instead.
  ASSERT_GE(text.size(), 9u);
  EXPECT_EQ(text.substr(text.size() - 9), "\x1b[15H\x1b[0m") << "must close at row 15, reset";

  // The colour changes the screen is drawn with, and nothing else.
  const std::set<std::string> colours = {"40",   "0;1",  "0",    "1;37", "1",
                                         "1;30", "0;31", "1;31", "1;41", "41"};
  for (const Sequence& s : sequences_of(text)) {
    switch (s.final) {
      case 'm':
        // Parameters are compared as literal text: "0;1" is accepted, while the same numbers
        // written "1;0" would fail.
        EXPECT_EQ(colours.count(s.params), 1u) << "ESC[" << s.params << "m";
        break;
      case 'J':
        EXPECT_EQ(s.params, "2");
        break;
      case 'H':
      case 'C': {
        // A single number is enough: "15" sets row to 15 and leaves col at 1. An empty parameter
        // matches nothing and fails the assertion.
        int row = 0, col = 1;
        ASSERT_GE(std::sscanf(s.params.c_str(), "%d;%d", &row, &col), 1) << s.params << s.final;
        EXPECT_TRUE(row >= 1 && row <= 80 && col >= 1 && col <= 80) << s.params << s.final;
        if (s.final == 'H') {
          EXPECT_LE(row, 25);
        } else {
          // For 'C' the number read into row is really a distance to the right, so a second
          // parameter has no meaning.
          EXPECT_EQ(s.params.find(';'), std::string::npos);
        }
        break;
      }
      default:
        ADD_FAILURE() << "sequence ESC[" << s.params << s.final;
    }
  }
}

// The intro run to its end once; every screen test reads the result.
class CreditsScreen : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so each test must leave the shared machine as it found it. The
  // palette test therefore changes a copy of the display.
  static void SetUpTestSuite() {
    vga::Config config;
    config.press_after = 0;
    test::start_machine(config);
    run_intro();
  }
  static const vga::Cell& cell(int row, int col) {  // 1-based, as the console counts
    return vga::machine.display.text[row - 1][col - 1];
  }
  static bool in_logo(int row, int col) {
    return row >= LOGO_TOP && row <= LOGO_BOTTOM && col >= LOGO_LEFT && col <= LOGO_RIGHT;
  }
};

TEST_F(CreditsScreen, EveryCellOutsideTheLogoMatchesTheLayout) {
  // tones: W white, l light grey, d dark grey, one per character.
  struct Run {
    int row, col;
    std::string text, tones;
  };
  // 0xC4 is the horizontal line of code page 437. The rule is 79 wide, so column 80 of its rows is
  // expected to stay blank.
  const std::string rule(79, '\xc4');
  // Row and column are 1-based. In row 12 the first tones literal covers 18 characters, including
  // the two spaces after the name, and the second starts with 13 light ones, so its white letter
  // is at index 31, column 51.
  const std::vector<Run> runs = {
      {1, 38, "An", "Wl"},
      {9, 35, "Production", "Wldddddddd"},
      {11, 1, rule, std::string(79, 'd')},
      {12, 20, "Coding: Brindlow  VGA Artwork: Pelkaris",
       "llllllllWldddddddd"
       "lllllllllllllWldddddd"},
      {13, 1, rule, std::string(79, 'd')},
  };
  // Starts as a blank light grey screen, so a stray character or a changed attribute on any cell
  // no run covers is caught too.
  vga::Cell expected[25][80];
  for (auto& row : expected) {
    for (vga::Cell& c : row) c = {' ', LIGHT};
  }
  for (const Run& r : runs) {
    // The loop indexes tones by the position in text, so unequal lengths have to stop the test
    // before it reads past the end.
    ASSERT_EQ(r.text.size(), r.tones.size()) << "row " << r.row;
    for (std::size_t i = 0; i < r.text.size(); ++i) {
      const char t = r.tones[i];
      expected[r.row - 1][r.col - 1 + static_cast<int>(i)] = {static_cast<std::uint8_t>(r.text[i]),
                                                              t == 'W'   ? WHITE
                                                              : t == 'l' ? LIGHT
                                                                         : DARK};
    }
  }
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (in_logo(row, col)) continue;
      const vga::Cell& want = expected[row - 1][col - 1];
      EXPECT_EQ(cell(row, col).ch, want.ch) << "row " << row << " col " << col;
      EXPECT_EQ(cell(row, col).attr, want.attr) << "row " << row << " col " << col;
    }
  }
}

TEST_F(CreditsScreen, LogoIsBlockArtInTheThreeRedsOnFiveRows) {
  // Full block, lower half, upper half, then the three shades of code page 437.
  const std::string blocks = "\xdb\xdc\xdf\xb0\xb1\xb2";
  std::set<std::uint8_t> kinds;
  for (int row = LOGO_TOP; row <= LOGO_BOTTOM; ++row) {
    int inked = 0;
    for (int col = LOGO_LEFT; col <= LOGO_RIGHT; ++col) {
      const vga::Cell& c = cell(row, col);
      // A space on a coloured background still shows as a solid cell, so only spaces on black are
      // passed over. With attribute 0x4C a space counts as ink.
      if (c.ch == ' ' && (c.attr & 0xF0) == 0) continue;  // shows as background
      ++inked;
      kinds.insert(c.ch);
      EXPECT_TRUE(c.ch == ' ' || blocks.find(static_cast<char>(c.ch)) != std::string::npos)
          << "row " << row << " col " << col << " char " << int{c.ch};
      EXPECT_TRUE(c.attr == RED || c.attr == BRIGHT_RED || c.attr == BRIGHT_ON_RED)
          << "row " << row << " col " << col << " attribute " << int{c.attr};
    }
    EXPECT_GT(inked, 0) << "row " << row << " of the logo is empty";
    // The logo is 21 columns wide, so a row passes with 1 to 20 inked cells.
    EXPECT_LT(inked, LOGO_RIGHT - LOGO_LEFT + 1) << "row " << row << " is a solid bar";
  }
  EXPECT_GE(kinds.size(), 3u) << "a drawing needs more than one kind of block";
}

TEST_F(CreditsScreen, LeavesTheCursorAtRowFifteenWithAttributesReset) {
  // The display counts from 0, so console row 15 is 14 here. The closing ESC[15H names no column,
  // which means the first.
  EXPECT_EQ(vga::machine.display.cursor_row, 14);
  EXPECT_EQ(vga::machine.display.cursor_col, 0);
  EXPECT_EQ(vga::console_attribute(vga::machine.console), LIGHT);
}

// With the six credit entries black and every other entry white, a colour
// that reached the screen any other way would show.
TEST_F(CreditsScreen, EveryColourPassesThroughTheSixCreditEntries) {
  vga::Font font;
  std::string error;
  if (!host::load_font(host::DEFAULT_FONT, font, error)) GTEST_SKIP() << error;
  // Works on a copy, so the real palette survives for the second rendering below.
  vga::Display probe = vga::machine.display;
  std::memset(probe.dac, 63, sizeof probe.dac);
  // Text colours 0, 4, 7, 8, 12 and 15 reach the DAC through the standard text palette as entries
  // 0, 4, 7, 56, 60 and 63. Each entry is three bytes, hence entry * 3.
  for (const int entry : {0, 4, 7, 56, 60, 63}) std::memset(&probe.dac[entry * 3], 0, 3);
  std::vector<std::uint32_t> pixels(vga::MAX_RENDER_PIXELS);
  vga::render_text(probe, &font, true, pixels.data());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], 0xFF000000u)
        << "pixel " << i % vga::TEXT_WIDTH << "," << i / vga::TEXT_WIDTH << " uses another entry";
  }
  // And the screen is not black for lack of anything drawn.
  vga::render_text(vga::machine.display, &font, true, pixels.data());
  // Six credit colours, black among them, should give at least six distinct pixel values.
  std::set<std::uint32_t> shown(pixels.begin(), pixels.end());
  EXPECT_GE(shown.size(), 6u);
}

}  // namespace
}  // namespace outward
