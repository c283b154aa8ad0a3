// The display as terminal cells, and the bytes that update a terminal.
#include "platform/host/terminal/cells.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "sequence/intro.h"
#include "tests/support/test_frontend.h"

namespace outward::host {
namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF, DARK_GREY = 0x555555, RED = 0xAA0000;
constexpr ColourDepth DIRECT = ColourDepth::DIRECT;

// A graphics screen with the standard colours, all black.
vga::Display& graphics_display() {
  static vga::Display d;
  vga::set_mode(d, 0x13);
  return d;
}

void plot(vga::Display& d, int x, int y, std::uint8_t colour) {
  d.window[y * vga::GRAPHICS_WIDTH + x] = colour;
}

// The pen the ANSI SGR code p (30-37, 40-47, 90-97, 100-107) selects.
Pen sgr_pen(int p) {
  const int bright = p >= 90 ? 8 : 0;
  return ANSI_16_PEN | static_cast<Pen>(p % 10 + bright);
}

// What a cell looks like: a space (or a half block of one colour) shows only
// its background.
TermCell look(const TermCell& c) {
  if (c.ch == ' ' || (c.ch == UPPER_HALF_BLOCK && c.fg == c.bg)) return TermCell{' ', 0, c.bg};
  return c;
}

// A terminal that understands what update_cells sends: CUP, CUF, SGR colours
// (24-bit, 256 and the 16 ANSI ones) and UTF-8 characters, with autowrap off.
// Palette colours are kept as their pens: XTERM_256_PEN or ANSI_16_PEN with
// the index.
struct FakeTerminal {
  CellGrid screen;
  int col = 0, row = 0;
  Pen fg = 0x123456, bg = 0x654321;

  FakeTerminal(int cols, int rows) {
    screen.cols = cols;
    screen.rows = rows;
    screen.cells.assign(static_cast<std::size_t>(cols * rows), TermCell{'?', 1, 2});
  }

  void feed(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        ASSERT_EQ(s[i + 1], '[');
        std::size_t j = i + 2;
        std::vector<int> params{0};
        while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
          if (s[j] == ';') {
            params.push_back(0);
          } else {
            params.back() = params.back() * 10 + (s[j] - '0');
          }
          ++j;
        }
        ASSERT_LT(j, s.size());
        const bool given = j > i + 2;
        switch (s[j]) {
          case 'H':
            ASSERT_EQ(params.size(), 2u);
            row = params[0] - 1;
            col = params[1] - 1;
            break;
          case 'C':
            col = std::min(screen.cols - 1, col + (given ? params[0] : 1));
            break;
          case 'm':
            for (std::size_t k = 0; k < params.size();) {
              const int p = params[k];
              Pen c = 0;
              if (p == 38 || p == 48) {
                ASSERT_LT(k + 2, params.size());
                if (params[k + 1] == 5) {
                  c = XTERM_256_PEN | static_cast<Pen>(params[k + 2]);
                  k += 3;
                } else {
                  ASSERT_EQ(params[k + 1], 2);
                  ASSERT_LE(k + 5, params.size());
                  c = static_cast<Pen>(params[k + 2] << 16 | params[k + 3] << 8 | params[k + 4]);
                  k += 5;
                }
                (p == 38 ? fg : bg) = c;
                continue;
              }
              const bool background = (p >= 40 && p <= 47) || (p >= 100 && p <= 107);
              const bool foreground = (p >= 30 && p <= 37) || (p >= 90 && p <= 97);
              ASSERT_TRUE(background || foreground) << "SGR " << p;
              (background ? bg : fg) = sgr_pen(p);
              ++k;
            }
            break;
          default:
            FAIL() << "unexpected sequence final " << s[j];
        }
        i = j + 1;
        continue;
      }
      std::uint32_t cp = b;
      std::size_t n = 1;
      if (b >= 0xE0) {
        cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
             (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
        n = 3;
      } else if (b >= 0xC0) {
        cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        n = 2;
      }
      ASSERT_GE(row, 0);
      ASSERT_LT(row, screen.rows);
      screen.at(col, row) = TermCell{cp, fg, bg};
      if (col < screen.cols - 1) ++col;
      i += n;
    }
  }

  void expect_shows(const CellGrid& g) const {
    ASSERT_EQ(g.cells.size(), screen.cells.size());
    for (int r = 0; r < g.rows; ++r) {
      for (int c = 0; c < g.cols; ++c) {
        ASSERT_EQ(look(screen.at(c, r)), look(g.at(c, r))) << "cell " << c << "," << r;
      }
    }
  }
};

TEST(GraphicsLayout, FitsAtFourToThreeAndNeverPastOneColumnPerPixel) {
  struct Case {
    int cols, rows;
    bool square;
    double half_aspect;
    CellRect want;
  } cases[] = {
      {400, 150, false, 1.0, {40, 15, 320, 120}},  // full size: 320 columns, 240 halves
      {320, 120, false, 1.0, {0, 0, 320, 120}},    // fills it exactly
      {400, 150, true, 1.0, {40, 25, 320, 100}},   // square: one pixel per half block
      {320, 100, true, 1.0, {0, 0, 320, 100}},
      {320, 100, false, 1.0, {26, 0, 267, 100}},  // 4:3 narrows it
      {80, 24, false, 1.0, {8, 0, 64, 24}},
      {200, 50, false, 1.0, {33, 0, 133, 50}},
      {60, 40, false, 1.0, {0, 9, 59, 22}},    // width-bound: 22 rows are 58.7 columns
      {80, 24, false, 1.2, {13, 0, 53, 24}},   // wider cells, fewer columns
      {100, 24, false, 0.8, {10, 0, 80, 24}},  // narrower cells, more
      {1, 1, false, 1.0, {0, 0, 1, 1}},
      {0, 24, false, 1.0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CellRect r = graphics_layout(c.cols, c.rows, c.square, c.half_aspect);
    EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::tie(c.want.x, c.want.y, c.want.w, c.want.h))
        << c.cols << "x" << c.rows << (c.square ? " square" : " 4:3") << " " << c.half_aspect;
  }
}

// Every size: inside the terminal, 4:3 to within half a column (where even
// one row is not too wide), and as large as whole rows allow.
TEST(GraphicsLayout, KeepsFourToThreeAtEverySize) {
  for (const double half_aspect : {1.0, 0.9, 1.25}) {
    for (int cols = 1; cols <= 400; cols += 3) {
      for (int rows = 1; rows <= 160; rows += 1) {
        const CellRect r = graphics_layout(cols, rows, false, half_aspect);
        const std::string where = std::to_string(cols) + "x" + std::to_string(rows) + " at " +
                                  std::to_string(half_aspect);
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= cols && r.y + r.h <= rows) << where;
        ASSERT_LE(r.w, 320) << where;
        const double exact_w = 4.0 / 3.0 * 2 * r.h / half_aspect;  // columns for 4:3
        const int widest = std::min(cols, 320);
        if (exact_w <= widest) {
          ASSERT_LE(std::abs(r.w - exact_w), 0.5) << where;
        }
        const double taller_w = 4.0 / 3.0 * 2 * (r.h + 1) / half_aspect;
        ASSERT_TRUE(r.h == rows || taller_w > widest) << where;
      }
    }
  }
}

TEST(GraphicsCells, FullSizeIsOnePixelPerHalfBlock) {
  vga::Display& d = graphics_display();
  plot(d, 5, 6, 15);  // top half of cell row 3
  plot(d, 6, 7, 4);   // bottom half of cell row 3, next column
  plot(d, 319, 199, 8);
  CellGrid g;
  const CellRect rect{40, 25, 320, 100};
  graphics_cells(d, DIRECT, rect, 400, 150, g);
  EXPECT_EQ(g.at(45, 28), (TermCell{UPPER_HALF_BLOCK, WHITE, 0}));
  EXPECT_EQ(g.at(46, 28), (TermCell{UPPER_HALF_BLOCK, 0, RED}));
  EXPECT_EQ(g.at(359, 124), (TermCell{UPPER_HALF_BLOCK, 0, DARK_GREY}));
  EXPECT_EQ(g.at(40, 25), (TermCell{UPPER_HALF_BLOCK, 0, 0}));
  EXPECT_EQ(g.at(0, 0), (TermCell{' ', 0, 0})) << "margins are black";
  EXPECT_EQ(g.at(399, 149), (TermCell{' ', 0, 0}));
}

TEST(GraphicsCells, DownscaleKeepsASingleStarWherever) {
  struct Place {
    int x, y;
  } places[] = {{0, 0}, {319, 199}, {160, 100}, {3, 2}, {317, 1}, {1, 198}, {201, 77}};
  for (const auto& [cols, rows] : {std::pair{80, 24}, std::pair{20, 6}, std::pair{133, 41}}) {
    const CellRect rect = graphics_layout(cols, rows, false, 1.0);
    for (const Place& p : places) {
      vga::Display& d = graphics_display();
      plot(d, p.x, p.y, 7);
      CellGrid g;
      graphics_cells(d, DIRECT, rect, cols, rows, g);
      int lit = 0, lit_col = -1, lit_row = -1;
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          const TermCell& cell = g.at(c, r);
          for (std::uint32_t half : {cell.fg, cell.bg}) {
            if (half == 0) continue;
            EXPECT_EQ(half, 0xAAAAAAu);
            ++lit;
            lit_col = c;
            lit_row = r;
          }
        }
      }
      EXPECT_EQ(lit, 1) << cols << "x" << rows << " star at " << p.x << "," << p.y;
      // Where the star is, as near as the cells can say.
      EXPECT_NEAR(lit_col, rect.x + p.x * rect.w / 320, 1);
      EXPECT_NEAR(lit_row, rect.y + p.y * rect.h / 200, 1);
    }
  }
}

TEST(GraphicsCells, TheBrightestPixelOfABlockWins) {
  // At 80 x 24 a half block covers 5 x 4.17 pixels: (0..4, 0..3) is one block.
  struct Case {
    std::uint8_t first, second;
    std::uint32_t want;
  } cases[] = {{8, 15, WHITE}, {15, 8, WHITE}, {4, 7, 0xAAAAAA}, {4, 1, RED}, {1, 14, 0xFFFF55}};
  for (const Case& c : cases) {
    vga::Display& d = graphics_display();
    plot(d, 0, 0, c.first);
    plot(d, 4, 3, c.second);
    CellGrid g;
    const CellRect rect = graphics_layout(80, 24, false, 1.0);
    graphics_cells(d, DIRECT, rect, 80, 24, g);
    EXPECT_EQ(g.at(rect.x, rect.y).fg, c.want) << int(c.first) << " with " << int(c.second);
    EXPECT_EQ(g.at(rect.x, rect.y).bg, 0u);
  }
}

TEST(GraphicsCells, ColoursComeFromTheDac) {
  vga::Display& d = graphics_display();
  plot(d, 0, 0, 200);
  d.dac[600] = 63;
  d.dac[601] = 42;
  d.dac[602] = 1;
  CellGrid g;
  graphics_cells(d, DIRECT, CellRect{0, 0, 320, 100}, 320, 100, g);
  EXPECT_EQ(g.at(0, 0).fg, 0xFFAA04u);
}

// DAC colours at each depth, worked out by hand: 8-bit channels as
// (v * 255 + 31) / 63; for 256 colours each channel's nearest cube level
// (0, 95, 135, 175, 215, 255) gives 16 + 36 r + 6 g + b, unless the grey ramp
// (232 + k for grey 8 + 10 k) is nearer; for 16 the nearest standard colour
// as its SGR code.
struct DepthCase {
  std::uint8_t dac[3];
  std::uint32_t rgb;
  int xterm;
  int sgr_fg;
};
constexpr DepthCase DEPTH_CASES[] = {
    {{60, 2, 3}, 0xF3080C, 196, 31},    // cube (5, 0, 0); red, far from bright red
    {{63, 63, 21}, 0xFFFF55, 227, 93},  // yellow: cube (5, 5, 1)
    {{42, 21, 0}, 0xAA5500, 130, 33},   // brown: cube (3, 1, 0)
    {{10, 10, 50}, 0x2828CA, 20, 34},   // cube (0, 0, 4); blue
    {{42, 42, 42}, 0xAAAAAA, 248, 37},  // grey 168 is nearer than cube 175
    {{25, 26, 25}, 0x656965, 241, 90},  // grey 98 beats cube 95 for (101, 105, 101)
    {{23, 23, 23}, 0x5D5D5D, 59, 90},   // cube 95 beats greys 88 and 98 for 93
    {{63, 63, 63}, 0xFFFFFF, 231, 97},  // white is the cube's corner
};

// The graphics screen at each depth, through the bytes: column i shows colour
// i on top of black in the first cell row and under black in the second.
TEST(ColourDepths, TheStreamCarriesTheNearestColourOfEachDepth) {
  for (const ColourDepth depth :
       {ColourDepth::DIRECT, ColourDepth::XTERM_256, ColourDepth::ANSI_16}) {
    vga::Display& d = graphics_display();
    for (std::size_t i = 0; i < std::size(DEPTH_CASES); ++i) {
      const int entry = 100 + static_cast<int>(i);
      std::copy(DEPTH_CASES[i].dac, DEPTH_CASES[i].dac + 3, d.dac + 3 * entry);
      plot(d, static_cast<int>(i), 0, static_cast<std::uint8_t>(entry));
      plot(d, static_cast<int>(i), 3, static_cast<std::uint8_t>(entry));
    }
    CellGrid g;
    graphics_cells(d, depth, CellRect{0, 0, 320, 100}, 320, 100, g);
    TermState s;
    FakeTerminal term(320, 100);
    std::string out;
    update_cells(s, g, out);
    term.feed(out);
    const Pen black = depth == ColourDepth::DIRECT      ? 0
                      : depth == ColourDepth::XTERM_256 ? XTERM_256_PEN | 16
                                                        : sgr_pen(30);
    for (std::size_t i = 0; i < std::size(DEPTH_CASES); ++i) {
      const DepthCase& c = DEPTH_CASES[i];
      const Pen want = depth == ColourDepth::DIRECT      ? c.rgb
                       : depth == ColourDepth::XTERM_256 ? XTERM_256_PEN | static_cast<Pen>(c.xterm)
                                                         : sgr_pen(c.sgr_fg);
      const int col = static_cast<int>(i);
      EXPECT_EQ(term.screen.at(col, 0), (TermCell{UPPER_HALF_BLOCK, want, black}))
          << "depth " << static_cast<int>(depth) << " case " << i;
      EXPECT_EQ(term.screen.at(col, 1), (TermCell{UPPER_HALF_BLOCK, black, want}))
          << "depth " << static_cast<int>(depth) << " case " << i;
    }
    EXPECT_EQ(look(term.screen.at(319, 99)), (TermCell{' ', 0, black})) << "black is the depth's";
  }
}

// In 16 colours a bright background is SGR 100 to 107.
TEST(ColourDepths, SixteenColoursSendTheAnsiCodes) {
  vga::Display& d = graphics_display();
  plot(d, 0, 0, 14);  // yellow over bright blue
  plot(d, 0, 1, 9);
  plot(d, 1, 0, 6);  // brown over red
  plot(d, 1, 1, 4);
  CellGrid g;
  graphics_cells(d, ColourDepth::ANSI_16, CellRect{0, 0, 320, 100}, 320, 100, g);
  TermState s;
  std::string out;
  update_cells(s, g, out);
  EXPECT_EQ(
      out.substr(0, out.find("\x1b[2;1H")),
      "\x1b[1;1H\x1b[93;104m\xe2\x96\x80\x1b[33;41m\xe2\x96\x80\x1b[40m" + std::string(318, ' '))
      << "a space needs only its background";
}

// The credits' colours in 16 colours are the attribute's own ANSI colours,
// in the PC's order (blue is bit 0, red bit 2); a fade step shows the nearest.
TEST(ColourDepths, TextAttributesBecomeTheirAnsiColours) {
  constexpr int FG[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  constexpr int BG[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  vga::Display d;
  vga::set_mode(d, 0x03);
  for (int i = 0; i < 16; ++i) {
    d.text[0][i] = vga::Cell{'X', static_cast<std::uint8_t>(i | ((7 - i % 8) << 4))};
  }
  CellGrid g;
  int col, row;
  text_cells(d, ColourDepth::ANSI_16, 80, 25, g, col, row);
  TermState s;
  FakeTerminal term(80, 25);
  std::string out;
  update_cells(s, g, out);
  term.feed(out);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(term.screen.at(i, 0), (TermCell{'X', sgr_pen(FG[i]), sgr_pen(BG[7 - i % 8])}))
        << "attribute colour " << i;
  }
  // White (DAC 63) on its way in: 21 (85) is dark grey, 42 (170) light grey,
  // 50 (202) still nearer light grey, 55 (223) nearer white.
  for (const auto& [level, sgr] :
       {std::pair{21, 90}, std::pair{42, 37}, std::pair{50, 37}, std::pair{55, 97}}) {
    std::fill(d.dac + 63 * 3, d.dac + 63 * 3 + 3, static_cast<std::uint8_t>(level));
    text_cells(d, ColourDepth::ANSI_16, 80, 25, g, col, row);
    EXPECT_EQ(g.at(15, 0).fg, sgr_pen(sgr)) << "white at " << level;
  }
}

TEST(TextCells, CodePage437BecomesUnicode) {
  struct Case {
    std::uint8_t byte;
    std::uint32_t cp;
  } cases[] = {{'A', 'A'},     {' ', ' '},     {0x00, ' '},    {0x01, 0x263A}, {0x7F, 0x2302},
               {0xB0, 0x2591}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDF, 0x2580},
               {0xE1, 0x00DF}, {0x9B, 0x00A2}, {0xFB, 0x221A}, {0xFF, 0x00A0}, {0x10, 0x25BA}};
  vga::Display d;
  vga::set_mode(d, 0x03);
  for (std::size_t i = 0; i < std::size(cases); ++i) d.text[0][i].ch = cases[i].byte;
  CellGrid g;
  int col, row;
  text_cells(d, DIRECT, 80, 25, g, col, row);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(g.at(static_cast<int>(i), 0).ch, cases[i].cp) << std::hex << int(cases[i].byte);
  }
}

TEST(TextCells, ColoursFollowTheDacAndTheScreenIsCentred) {
  vga::Display d;
  vga::set_mode(d, 0x03);
  d.text[0][0] = vga::Cell{'X', 0x1E};    // yellow on blue
  d.text[24][79] = vga::Cell{'Y', 0x4F};  // white on red
  d.cursor_row = 3;
  d.cursor_col = 4;
  CellGrid g;
  int col, row;
  text_cells(d, DIRECT, 100, 30, g, col, row);
  EXPECT_EQ(g.at(10, 2), (TermCell{'X', 0xFFFF55, 0x0000AA}));
  EXPECT_EQ(g.at(89, 26), (TermCell{'Y', WHITE, RED}));
  EXPECT_EQ(g.at(9, 2), (TermCell{' ', 0, 0}));
  EXPECT_EQ(std::pair(col, row), std::pair(14, 5));
  // A fade step lowers DAC entry 62 (yellow): the cell follows.
  d.dac[62 * 3] = 30;
  text_cells(d, DIRECT, 100, 30, g, col, row);
  EXPECT_EQ(g.at(10, 2).fg, 0x79FF55u);
  // A small terminal shows the top left, and the cursor only when on it.
  text_cells(d, DIRECT, 40, 10, g, col, row);
  EXPECT_EQ(g.at(0, 0).ch, 'X');
  EXPECT_EQ(std::pair(col, row), std::pair(4, 3));
  d.cursor_col = 60;
  text_cells(d, DIRECT, 40, 10, g, col, row);
  EXPECT_EQ(std::pair(col, row), std::pair(-1, -1));
}

CellGrid grid(int cols, int rows, TermCell fill) {
  CellGrid g;
  g.cols = cols;
  g.rows = rows;
  g.cells.assign(static_cast<std::size_t>(cols * rows), fill);
  return g;
}

TEST(UpdateCells, SendsOnlyWhatChanged) {
  TermState s;
  CellGrid g = grid(6, 3, TermCell{' ', 0, 0});
  std::string out;
  update_cells(s, g, out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;0;0;0;48;2;0;0;0m" + std::string(6, ' ') + "\x1b[2;1H" +
                     std::string(6, ' ') + "\x1b[3;1H" + std::string(6, ' '));
  out.clear();
  update_cells(s, g, out);
  EXPECT_EQ(out, "") << "an unchanged frame sends nothing";

  g.at(2, 1) = TermCell{UPPER_HALF_BLOCK, WHITE, 0};
  update_cells(s, g, out);
  EXPECT_EQ(out, "\x1b[2;3H\x1b[38;2;255;255;255m\xe2\x96\x80");
  out.clear();
  // Same colours: no colour change, and a one-cell gap is rewritten, not jumped.
  g.at(3, 1) = TermCell{'a', WHITE, 0};
  g.at(5, 1) = TermCell{'b', WHITE, 0};
  update_cells(s, g, out);
  EXPECT_EQ(out, "\x1b[2;4Ha b");
  out.clear();
  g.at(2, 1) = TermCell{UPPER_HALF_BLOCK, 0, WHITE};
  update_cells(s, g, out);
  EXPECT_EQ(out, "\x1b[2;3H\x1b[38;2;0;0;0;48;2;255;255;255m\xe2\x96\x80");
  out.clear();
  // A half block of one colour goes out as a space, which needs no foreground.
  g.at(0, 2) = TermCell{UPPER_HALF_BLOCK, 0, 0};
  g.at(5, 2) = TermCell{'Z', WHITE, 0};
  update_cells(s, g, out);
  EXPECT_EQ(out, "\x1b[3;1H\x1b[48;2;0;0;0m \x1b[4C\x1b[38;2;255;255;255mZ");
  out.clear();
  // A longer gap is jumped.
  g.at(0, 0) = TermCell{'c', WHITE, 0};
  g.at(5, 0) = TermCell{'d', WHITE, 0};
  update_cells(s, g, out);
  EXPECT_EQ(out, "\x1b[1;1Hc\x1b[4Cd");
}

TEST(UpdateCells, AFakeTerminalFedTheBytesShowsEveryFrame) {
  std::mt19937 random(12345);
  const TermCell palette[] = {{' ', 0, 0},
                              {UPPER_HALF_BLOCK, WHITE, 0},
                              {UPPER_HALF_BLOCK, 0, RED},
                              {UPPER_HALF_BLOCK, RED, RED},
                              {0x2554, WHITE, RED},
                              {'a', DARK_GREY, 0}};
  for (const auto& [cols, rows] : {std::pair{7, 4}, std::pair{1, 1}, std::pair{30, 2}}) {
    TermState s;
    FakeTerminal term(cols, rows);
    CellGrid g = grid(cols, rows, palette[0]);
    for (int frame = 0; frame < 300; ++frame) {
      const int changes = static_cast<int>(random() % 6);
      for (int k = 0; k < changes; ++k) {
        g.cells[random() % g.cells.size()] = palette[random() % std::size(palette)];
      }
      if (frame == 150) s = TermState{};  // forgotten, as after a resize
      std::string out;
      update_cells(s, g, out);
      term.feed(out);
      ASSERT_NO_FATAL_FAILURE(term.expect_shows(g)) << cols << "x" << rows << " frame " << frame;
    }
  }
}

TEST(UpdateCells, ASizeChangeRedrawsEverything) {
  TermState s;
  FakeTerminal term(5, 2);
  std::string out;
  update_cells(s, grid(4, 2, TermCell{'x', WHITE, 0}), out);
  term.feed(out);
  out.clear();
  const CellGrid wider = grid(5, 2, TermCell{'x', WHITE, 0});
  update_cells(s, wider, out);
  term.feed(out);
  term.expect_shows(wider);
  EXPECT_EQ(out.find("\x1b[1;1Hxxxxx"), 0u) << "every cell again, the first included";
}

// Bytes sent per frame while the stars move, over a scripted run of the
// intro; an unchanged picture sends nothing, so this is the stars' cost.
double starfield_bytes_per_frame(int cols, int rows, ColourDepth depth) {
  TermState s;
  CellGrid g;
  const CellRect rect = graphics_layout(cols, rows, false, 1.0);
  std::uint64_t bytes = 0, frames = 0;
  test::start_machine(vga::Config{false, vga::PASS_RATE_PER_FRAME, 400, 4660, 0});
  test::on_frame = [&](vga::Machine& m) {
    if (m.display.mode != 0x13) return;
    graphics_cells(m.display, depth, rect, cols, rows, g);
    std::string out;
    update_cells(s, g, out);
    if (m.phase == vga::Phase::ANIMATION && m.passes > 100) {
      bytes += out.size();
      ++frames;
    }
  };
  run_intro();
  test::on_frame = nullptr;
  vga::machine_release(vga::machine);
  return frames == 0 ? 0 : static_cast<double>(bytes) / static_cast<double>(frames);
}

TEST(UpdateCells, AStarfieldFrameIsAFewKilobytes) {
  const std::pair<ColourDepth, const char*> depths[] = {
      {DIRECT, "24-bit"}, {ColourDepth::XTERM_256, "256"}, {ColourDepth::ANSI_16, "16"}};
  for (const auto& [cols, rows, limit] :
       {std::tuple{320, 120, 10000.0}, std::tuple{80, 24, 4000.0}}) {
    for (const auto& [depth, name] : depths) {
      const double per_frame = starfield_bytes_per_frame(cols, rows, depth);
      std::cout << cols << "x" << rows << " " << name << ": " << per_frame
                << " bytes per starfield frame\n";
      EXPECT_GT(per_frame, 100.0);
      EXPECT_LT(per_frame, limit) << cols << "x" << rows << " " << name;
    }
  }
}

}  // namespace
}  // namespace outward::host
