// What the window shows of the emulated display: DAC colours and text cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/vga/render.h"

namespace outward::vga {
namespace {

TEST(DacColour, SixBitsWidenRoundingToNearest) {
  const struct {
    std::uint8_t v, want;
  } cases[] = {{0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  for (const auto& c : cases) EXPECT_EQ(dac_to_8bit(c.v), c.want) << int{c.v};
  std::uint8_t dac[768] = {};
  dac[3 * 5] = 63;
  dac[3 * 5 + 1] = 42;
  dac[3 * 5 + 2] = 1;
  EXPECT_EQ(dac_colour(dac, 5), 0xFFFFAA04u);
}

// A font whose every glyph is one full line, so the ninth column shows the rule.
TEST(TextCells, NinthColumnRepeatsTheEighthOnlyForLineCharacters) {
  Font font = {};
  for (auto& glyph : font.glyphs) glyph[7] = 0xFF;
  static Display d;
  power_on(d);
  const std::uint8_t chars[] = {0xBF, 0xC0, 0xC4, 0xDF, 0xE0, 'A'};
  for (int i = 0; i < 6; ++i) d.text[0][i] = Cell{chars[i], 0x07};
  d.cursor_row = 5;
  std::vector<std::uint32_t> out(MAX_RENDER_PIXELS);
  render_text(d, &font, false, out.data());
  const std::uint32_t fg = dac_colour(d.dac, TEXT_DAC_INDEX[7]), bg = dac_colour(d.dac, 0);
  for (int i = 0; i < 6; ++i) {
    const bool joins = chars[i] >= 0xC0 && chars[i] <= 0xDF;
    const std::uint32_t* line = out.data() + 7 * TEXT_WIDTH + i * CELL_WIDTH;
    EXPECT_EQ(line[7], fg) << std::hex << int{chars[i]};
    EXPECT_EQ(line[8], joins ? fg : bg) << std::hex << int{chars[i]};
    EXPECT_EQ(out[static_cast<std::size_t>(6 * TEXT_WIDTH + i * CELL_WIDTH + 8)], bg);
  }
}

// The window's text picture: DAC entries that render_text's colours come from,
// a cell rendered alone (a blink, a written character) as in the whole screen.
TEST(TextCells, EntriesAreTheDacEntriesOfTheColours) {
  Font font = {};
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < GLYPH_HEIGHT; ++line)
      font.glyphs[c][line] = static_cast<std::uint8_t>(c * 7 + line * 13);
  }
  static Display d;
  power_on(d);
  for (int i = 0; i < 16; ++i)
    d.text[2][i] =
        Cell{static_cast<std::uint8_t>(0xB0 + i), static_cast<std::uint8_t>(i * 17 & 0x7F)};
  d.cursor_row = 2;
  d.cursor_col = 3;
  for (int i = 0; i < 768; ++i) d.dac[i] = static_cast<std::uint8_t>(i * 5 % 64);
  std::vector<std::uint32_t> pixels(MAX_RENDER_PIXELS);
  std::vector<std::uint8_t> entries(MAX_RENDER_PIXELS), cells(MAX_RENDER_PIXELS);
  render_text(d, &font, true, pixels.data());
  render_text_entries(d, &font, true, entries.data());
  for (int i = 0; i < TEXT_WIDTH * TEXT_HEIGHT; ++i)
    ASSERT_EQ(pixels[static_cast<std::size_t>(i)],
              dac_colour(d.dac, entries[static_cast<std::size_t>(i)]))
        << i;
  // Entries only ever name the sixteen text colours' DAC entries.
  for (std::uint8_t e : entries)
    ASSERT_NE(std::find(TEXT_DAC_INDEX, TEXT_DAC_INDEX + 16, e), TEXT_DAC_INDEX + 16) << int{e};
  render_text_entries(d, &font, false, cells.data());
  for (int col = 0; col < 16; ++col) render_cell_entries(d, &font, true, 2, col, cells.data());
  EXPECT_EQ(cells, entries);
}

}  // namespace
}  // namespace outward::vga
