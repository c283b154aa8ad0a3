// The console font: PSF files put in code page 437 order, stand-ins for what a
// font lacks, and the messages about both.
#include "platform/vga/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/files/font_file.h"
#include "tests/support/run_program.h"

namespace outward::vga {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_utf8(Bytes& b, std::uint32_t cp) {
  if (cp < 0x80) {
    b.push_back(static_cast<std::uint8_t>(cp));
  } else if (cp < 0x800) {
    b.push_back(static_cast<std::uint8_t>(0xC0 | cp >> 6));
    b.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    b.push_back(static_cast<std::uint8_t>(0xE0 | cp >> 12));
    b.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F)));
    b.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  }
}

// Glyph g of a fixture: every row 0x80 | g, so each glyph is inked and unique.
std::uint8_t fixture_row(int g) {
  return static_cast<std::uint8_t>(0x80 | g);
}

struct Glyph {
  std::vector<std::uint32_t> codes;     // its single code points
  std::vector<std::uint32_t> sequence;  // a combining sequence it also shows
  bool blank = false;
};

Bytes psf2(const std::vector<Glyph>& glyphs, bool table, std::uint32_t width = 8,
           std::uint32_t height = 16) {
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  put32(b, 0);
  put32(b, 32);
  put32(b, table ? 1 : 0);
  put32(b, static_cast<std::uint32_t>(glyphs.size()));
  put32(b, height * ((width + 7) / 8));
  put32(b, height);
  put32(b, width);
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    for (std::uint32_t row = 0; row < height * ((width + 7) / 8); ++row) {
      b.push_back(glyphs[g].blank ? 0 : fixture_row(static_cast<int>(g)));
    }
  }
  if (table) {
    for (const Glyph& g : glyphs) {
      for (std::uint32_t cp : g.codes) put_utf8(b, cp);
      if (!g.sequence.empty()) {
        b.push_back(0xFE);
        for (std::uint32_t cp : g.sequence) put_utf8(b, cp);
      }
      b.push_back(0xFF);
    }
  }
  return b;
}

// A font in no code page's order: Latin-1's A-umlaut where code page 437 has
// its horizontal line and the line where 437 has A-umlaut; 'C' first only
// inside a combining sequence.
std::vector<Glyph> shuffled_glyphs() {
  return {
      {{0xFFFD}, {}},          // 0: the replacement character
      {{0x00C4}, {}},          // 1: A-umlaut, CP437 8Eh
      {{0x2500}, {}},          // 2: the horizontal line, CP437 C4h
      {{0x2588}, {}},          // 3: the full block, CP437 DBh
      {{0x0042, 0x00DF}, {}},  // 4: 'B', and sharp s (CP437 E1h)
      {{}, {0x0043, 0x0327}},  // 5: C-cedilla as a sequence only
      {{0x0043}, {}},          // 6: 'C'
      {{0x003F}, {}},          // 7: '?'
      {{0x0020}, {}, true},    // 8: space
      {{0x263A}, {}},          // 9: the smiling face, CP437 01h
  };
}

bool shows(const Font& font, int c, int glyph) {
  for (int row = 0; row < GLYPH_HEIGHT; ++row) {
    if (font.glyphs[c][row] != fixture_row(glyph)) return false;
  }
  return true;
}

bool blank(const Font& font, int c) {
  for (int row = 0; row < GLYPH_HEIGHT; ++row) {
    if (font.glyphs[c][row] != 0) return false;
  }
  return true;
}

TEST(FontTable, PutsGlyphsInCodePage437Order) {
  const Bytes file = psf2(shuffled_glyphs(), true);
  Font font;
  FontInfo info;
  ASSERT_EQ(font_parse(file.data(), file.size(), font, info), nullptr);
  struct {
    int c, glyph;
  } const found[] = {{0x8E, 1}, {0xC4, 2}, {0xDB, 3}, {0x42, 4},
                     {0xE1, 4}, {0x43, 6}, {0x3F, 7}, {0x01, 9}};
  for (auto [c, glyph] : found) EXPECT_TRUE(shows(font, c, glyph)) << std::hex << c;
  EXPECT_TRUE(blank(font, 0x20));
  EXPECT_TRUE(blank(font, 0x00)) << "NUL shows as the space does";
  // The other 246: the U+FFFD glyph, the raw glyph at their index never.
  EXPECT_EQ(info.missing, 246);
  EXPECT_STREQ(info.stand_in, "its U+FFFD glyph");
  for (int c : {0x02, 0x04, 0x41, 0x80, 0xFF}) EXPECT_TRUE(shows(font, c, 0)) << std::hex << c;
}

TEST(FontTable, StandInIsAlwaysVisible) {
  std::vector<Glyph> glyphs = shuffled_glyphs();
  glyphs[0].blank = true;  // a blank U+FFFD, as some console fonts have
  Bytes file = psf2(glyphs, true);
  Font font;
  FontInfo info;
  ASSERT_EQ(font_parse(file.data(), file.size(), font, info), nullptr);
  EXPECT_STREQ(info.stand_in, "its ? glyph");
  EXPECT_TRUE(shows(font, 0x41, 7));

  glyphs[7].codes = {0x0021};  // and no '?' either
  file = psf2(glyphs, true);
  ASSERT_EQ(font_parse(file.data(), file.size(), font, info), nullptr);
  EXPECT_STREQ(info.stand_in, "a hollow box");
  EXPECT_EQ(info.missing, 246);
  const std::uint8_t box[GLYPH_HEIGHT] = {0,    0,    0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                          0x42, 0x42, 0x42, 0x42, 0x7E, 0,    0,    0};
  for (int c : {0x3F, 0x41}) {
    for (int row = 0; row < GLYPH_HEIGHT; ++row) EXPECT_EQ(font.glyphs[c][row], box[row]);
  }
}

TEST(FontTable, Psf1SixteenBitTable) {
  // 256 glyphs; only glyph 0 (U+2588) and glyph 1 (U+FFFD) have code points.
  Bytes file = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g) file.insert(file.end(), 16, fixture_row(g & 0x7F));
  const std::uint16_t codes[] = {0x2588, 0xFFFF, 0xFFFD, 0xFFFF};
  for (std::uint16_t v : codes) file.insert(file.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  for (int g = 2; g < 256; ++g) file.insert(file.end(), {0xFF, 0xFF});
  Font font;
  FontInfo info;
  ASSERT_EQ(font_parse(file.data(), file.size(), font, info), nullptr);
  EXPECT_TRUE(shows(font, 0xDB, 0));
  EXPECT_TRUE(shows(font, 0x00, 1));
  EXPECT_EQ(info.missing, 255);
}

TEST(FontTable, WithoutTableTakenAsCodePage437) {
  std::vector<Glyph> glyphs(256);
  Bytes psf2_file = psf2(glyphs, false);
  Bytes psf1_file = {0x36, 0x04, 0x00, 16};
  for (int g = 0; g < 256; ++g) psf1_file.insert(psf1_file.end(), 16, fixture_row(g & 0x7F));
  for (const Bytes* file : {&psf2_file, &psf1_file}) {
    Font font;
    FontInfo info;
    ASSERT_EQ(font_parse(file->data(), file->size(), font, info), nullptr);
    EXPECT_EQ(info.missing, 0);
    for (int c : {0x00, 0x41, 0x7F}) EXPECT_TRUE(shows(font, c, c));
  }
}

TEST(FontTable, Refusals) {
  const std::vector<Glyph> few(10);
  Bytes cut = psf2(shuffled_glyphs(), true);
  cut.resize(32 + 5 * 16);
  struct {
    Bytes file;
    const char* reason;
  } const cases[] = {
      {{'h', 'e', 'l', 'l', 'o'}, "it is not a PSF console font"},
      {psf2(few, true, 8, 8), "its glyphs are not 8 x 16 dots"},
      {psf2(few, true, 9, 16), "its glyphs are not 8 x 16 dots"},
      {psf2(few, true, 16, 32), "its glyphs are not 8 x 16 dots"},
      {{0x36, 0x04, 0x02, 8}, "its glyphs are not 8 x 16 dots"},
      {cut, "it is cut short"},
      {psf2(few, false), "it has fewer than 256 glyphs and no Unicode table"},
  };
  for (const auto& t : cases) {
    Font font;
    FontInfo info;
    const char* reason = font_parse(t.file.data(), t.file.size(), font, info);
    EXPECT_STREQ(reason, t.reason);
  }
}

// The program's own lines: the warning counts what is missing; a wrong size
// is refused naming both sizes.
TEST(FontFile, Messages) {
  const std::string dir = test::scratch_dir("font_messages");
  const struct {
    const char* name;
    Bytes file;
    int status;
    std::string err;
  } cases[] = {
      {"shuffled.psf", psf2(shuffled_glyphs(), true), 0,
       ": 246 of the 256 code page 437 characters are not in this font; shown as its U+FFFD "
       "glyph\n"},
      {"small.psf", psf2(std::vector<Glyph>(10), true, 8, 8), 2,
       " cannot be used: its glyphs are not 8 x 16 dots but 8 x 8 (give an 8 x 16 PSF font)\n"},
  };
  for (const auto& t : cases) {
    const std::string path = dir + "/" + t.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(t.file.data()), static_cast<long>(t.file.size()));
    const test::Run run = test::run_program(
        {"--display", "none", "--clock", "0", "--press-after", "0", "--font", path}, dir);
    EXPECT_EQ(run.status, t.status) << run.err;
    const std::string prefix = t.status == 0 ? "outward: " : "outward: the font ";
    EXPECT_EQ(run.err, prefix + path + t.err);
  }
}

// A Latin-1 console font from the system: through its table the credits'
// block and line characters get their shapes, not the accented letters that
// sit at those indices in Latin-1.
TEST(FontFile, SystemLatin1Font) {
  const std::string path = "/usr/share/consolefonts/lat1-16.psf.gz";
  if (!test::file_exists(path)) GTEST_SKIP() << path << " is missing (Debian's console-data)";
  Font font;
  std::string error;
  ASSERT_TRUE(host::load_font(path, font, error)) << error;
  int full_rows = 0;
  for (int row = 0; row < GLYPH_HEIGHT; ++row) {
    EXPECT_EQ(font.glyphs[0xDB][row], 0xFF);
    const std::uint8_t line = font.glyphs[0xC4][row];
    full_rows += line == 0xFF;
    EXPECT_TRUE(line == 0xFF || line == 0) << "C4h row " << row;
  }
  EXPECT_EQ(full_rows, 1) << "C4h is one line";
  EXPECT_EQ(font.glyphs[0xDC][0], 0);
  EXPECT_EQ(font.glyphs[0xDC][GLYPH_HEIGHT - 1], 0xFF);
  EXPECT_EQ(font.glyphs[0xDF][0], 0xFF);
  EXPECT_EQ(font.glyphs[0xDF][GLYPH_HEIGHT - 1], 0);
  for (int row = 0; row + 1 < GLYPH_HEIGHT; ++row) {
    EXPECT_EQ(font.glyphs[0xB1][row] ^ font.glyphs[0xB1][row + 1], 0xFF) << "B1h is a checkerboard";
  }
}

}  // namespace
}  // namespace outward::vga
