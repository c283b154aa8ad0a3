// The ANSI console driver and the keyboard buffer of the emulated machine.
#include <gtest/gtest.h>

#include <string>

#include "platform/vga/ansi.h"
#include "platform/vga/keyboard.h"

namespace outward::vga {
namespace {

// Runs byte strings through the ANSI console onto an 80 x 25 text display and checks the cursor,
// the cells and their attributes, then checks the keyboard buffer by pushing keys and reading them
// back. A Screen holds the two halves that console_write needs: the display it changes and the
// console state it carries from one write to the next. The constructor sets the mode and resets
// the console first, so a test starts with blank cells and the cursor at home.
struct Screen {
  Display d{};
  Console c{};
  Screen() {
    set_mode(d, 0x03);
    console_reset(c);
  }
  // The length goes along with the pointer, so a string that contains zero bytes is written whole;
  // the byte sweep below depends on that.
  void write(const std::string& s) {
    console_write(d, c, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  // Rows and columns from 1.
  Cell at(int row, int col) const { return d.text[row - 1][col - 1]; }
  // The display counts from 0 and the escape sequences from 1; adding 1 lets the tables use the
  // same numbers as the sequences.
  int row() const { return d.cursor_row + 1; }
  int col() const { return d.cursor_col + 1; }
};

const std::string ESC = "\x1b";

// Rows that print nothing expect 1,1 or the place they set, so a leaked byte would show as a
// column too far right. For C, 10 + 12 gives column 22, while 70 + 99 is held at 80. Of twenty
// parameters H uses the first two, row 1 and column 2.
TEST(Ansi, CursorRules) {
  struct Case {
    const char* what;
    std::string input;
    int row, col;
  } cases[] = {
      {"a character moves one right", "A", 1, 2},
      {"past column 80 to the next row", std::string(80, 'x'), 2, 1},
      {"H with one parameter: row n, column 1", ESC + "[7H", 7, 1},
      {"H with two", ESC + "[7;33H", 7, 33},
      {"f is the same as H", ESC + "[3;4f", 3, 4},
      {"H without parameters: home", "abc" + ESC + "[H", 1, 1},
      {"C moves forward", ESC + "[5;10H" + ESC + "[12C", 5, 22},
      {"C stops at column 80", ESC + "[5;70H" + ESC + "[99C", 5, 80},
      {"C without a parameter moves one", ESC + "[C", 1, 2},
      {"positions are clamped to the screen", ESC + "[99;200H", 25, 80},
      {"row 0 counts as 1", ESC + "[0;0H", 1, 1},
      {"2J clears and homes", ESC + "[9;9H" + ESC + "[2J", 1, 1},
      {"u returns to the saved place", ESC + "[4;5H" + ESC + "[s" + ESC + "[9;9Hxy" + ESC + "[u", 4,
       5},
      {"s then u changes nothing", ESC + "[6;6H" + ESC + "[s" + ESC + "[u", 6, 6},
      {"a later positioning wins", ESC + "[3;3H" + ESC + "[8;2H", 8, 2},
      {"unknown sequences are consumed", ESC + "[?25l" + ESC + "[5n" + ESC + "[1;2;3z", 1, 1},
      {"huge parameters stay on screen", ESC + "[99999999999;99999999999H", 25, 80},
      {"many parameters are consumed", ESC + "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20H",
       1, 2},
  };
  // A new Screen for each case keeps the cursor, saved place and colours of one row out of the
  // next.
  for (const Case& k : cases) {
    Screen s;
    s.write(k.input);
    EXPECT_EQ(s.row(), k.row) << k.what;
    EXPECT_EQ(s.col(), k.col) << k.what;
  }
}

TEST(Ansi, SequencesPrintNothing) {
  Screen s;
  s.write(ESC + "[40m" + ESC + "[2J" + ESC + "[3;3H" + ESC + "[?7h" + ESC + "[0;1;31m");
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.at(r, c).ch, ' ') << r << "," << c;
  }
}

// The attribute byte has the background in its high four bits and the foreground in the low four,
// with 8 for bright. After 0;31 and 1;41 that is 4 x 16 + 8 + 4 = 0x4C. ANSI numbers red 1 and
// blue 4, the attribute the other way round, so 31 gives 4 and 34 gives 1.
TEST(Ansi, Attributes) {
  struct Case {
    const char* what;
    std::string sgr;
    std::uint8_t attr;
  } cases[] = {
      {"0: light grey on black", "[0m", 0x07},
      {"0;31: red on black", "[0;31m", 0x04},
      {"1;30: bright black, dark grey", "[1;30m", 0x08},
      {"1 after 0;31: bright red", "[0;31m" + ESC + "[1m", 0x0C},
      {"1 after 0: white", "[0m" + ESC + "[1m", 0x0F},
      {"0;1: white", "[0;1m", 0x0F},
      {"1;37: white", "[1;37m", 0x0F},
      {"1;41: bright foreground on red", "[0;31m" + ESC + "[1;41m", 0x4C},
      {"41 then 40: back to black", "[41m" + ESC + "[40m", 0x07},
      {"0 after 44: the background back to black", "[44m" + ESC + "[0m", 0x07},
      {"0 last in one sequence", "[1;41;0m", 0x07},
      {"colour order: 32 green, 33 brown, 34 blue", "[32m" + ESC + "[33m" + ESC + "[34m", 0x01},
      {"35 magenta, 36 cyan", "[35m" + ESC + "[36m", 0x03},
      {"background 46 cyan, 43 brown", "[46m" + ESC + "[43m", 0x67},
      {"empty m resets", "[1;31m" + ESC + "[m", 0x07},
      {"unknown parameters are ignored", "[1;31;5;99m", 0x0C},
  };
  for (const Case& k : cases) {
    Screen s;
    // The table text starts at the bracket, so the first escape is added here. An attribute is
    // seen only in a cell written after it, hence the X.
    s.write(ESC + k.sgr + "X");
    EXPECT_EQ(s.at(1, 1).ch, 'X') << k.what;
    EXPECT_EQ(s.at(1, 1).attr, k.attr) << k.what;
  }
}

TEST(Ansi, ClearUsesTheCurrentAttribute) {
  Screen s;
  // Blue background 1 and light grey 7 make 0x17; the last cell shows that the clear fills the
  // whole screen with it.
  s.write("junk" + ESC + "[44m" + ESC + "[2J");
  EXPECT_EQ(s.at(1, 1).ch, ' ');
  EXPECT_EQ(s.at(25, 80).attr, 0x17);
}

// The cuts fall inside the numbers 12 and 40, so the half-read parameter has to survive in the
// console state between calls.
TEST(Ansi, SequenceSplitAcrossWrites) {
  Screen s;
  s.write(ESC + "[1");
  s.write("2;4");
  s.write("0HZ");
  EXPECT_EQ(s.at(12, 40).ch, 'Z');
}

TEST(Ansi, AnyBytesKeepTheCursorOnScreen) {
  // A cheap sweep of hostile input: every byte after every escape prefix.
  for (int b = 0; b < 256; ++b) {
    Screen s;
    std::string in = ESC + "[" + std::string(1, static_cast<char>(b)) + ESC +
                     std::string(1, static_cast<char>(b));
    // Steps of 7 modulo 256 pass through all 256 byte values before repeating, so 3000 bytes hold
    // each value at least eleven times; b only shifts the starting point.
    for (int i = 0; i < 3000; ++i) in += static_cast<char>((b * 31 + i * 7) & 0xFF);
    s.write(in);
    ASSERT_LT(s.d.cursor_row, TEXT_ROWS);
    ASSERT_LT(s.d.cursor_col, TEXT_COLS);
    // The saved place is checked too, because u would put the cursor there later.
    ASSERT_LT(s.d.saved_row, TEXT_ROWS);
    ASSERT_LT(s.d.saved_col, TEXT_COLS);
  }
}

TEST(Keyboard, ReadSemantics) {
  Keyboard k;
  keyboard_clear(k);
  EXPECT_FALSE(keyboard_waiting(k));
  keyboard_push(k, 'a', 0x1E);
  keyboard_push(k, 0, scan::F1);
  keyboard_push(k, 27, 0x01);
  EXPECT_TRUE(keyboard_waiting(k));
  EXPECT_EQ(keyboard_read(k), 'a');
  EXPECT_EQ(keyboard_read(k), 0) << "an extended key gives 0 first";
  EXPECT_TRUE(keyboard_waiting(k)) << "then its scan code waits";
  EXPECT_EQ(keyboard_read(k), scan::F1);
  EXPECT_EQ(keyboard_read(k), 27);
  EXPECT_FALSE(keyboard_waiting(k));
  // Alone in the buffer, the extended key's scan code still waits.
  keyboard_push(k, 0, scan::F1);
  EXPECT_EQ(keyboard_read(k), 0);
  EXPECT_TRUE(keyboard_waiting(k)) << "a half-read extended key is waiting";
  EXPECT_EQ(keyboard_read(k), scan::F1);
  EXPECT_FALSE(keyboard_waiting(k));
}

// Reading back a to o in order, with no z, also shows that the refused push disturbed nothing
// already queued.
TEST(Keyboard, HoldsFifteenKeystrokes) {
  Keyboard k;
  keyboard_clear(k);
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(keyboard_push(k, static_cast<std::uint8_t>('a' + i), 0)) << i;
  }
  EXPECT_FALSE(keyboard_push(k, 'z', 0)) << "the sixteenth is refused";
  for (int i = 0; i < 15; ++i) EXPECT_EQ(keyboard_read(k), 'a' + i);
  EXPECT_FALSE(keyboard_waiting(k));
  EXPECT_TRUE(keyboard_push(k, 'q', 0)) << "room again after reading";
}

}  // namespace
}  // namespace outward::vga
