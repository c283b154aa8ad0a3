#include "platform/vga/display.h"

namespace outward::vga {

const std::uint8_t TEXT_DAC_INDEX[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

namespace {

// The sixteen standard colours: black, blue, green, cyan, red, magenta, brown,
// light grey, then their bright forms.
const std::uint8_t STANDARD_COLOURS[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

void put(std::uint8_t* rgb, int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  rgb[entry * 3] = r;
  rgb[entry * 3 + 1] = g;
  rgb[entry * 3 + 2] = b;
}

// The 24-hue wheel of the VGA default palette at one intensity and saturation:
// levels[0] is the low end, levels[4] the high end.
void hue_wheel(std::uint8_t* rgb, int first, const std::uint8_t levels[5]) {
  const std::uint8_t lo = levels[0], hi = levels[4];
  int e = first;
  for (int i = 0; i < 4; ++i) put(rgb, e++, levels[i], lo, hi);  // blue to magenta
  for (int i = 4; i > 0; --i) put(rgb, e++, hi, lo, levels[i]);  // magenta to red
  for (int i = 0; i < 4; ++i) put(rgb, e++, hi, levels[i], lo);  // red to yellow
  for (int i = 4; i > 0; --i) put(rgb, e++, levels[i], hi, lo);  // yellow to green
  for (int i = 0; i < 4; ++i) put(rgb, e++, lo, hi, levels[i]);  // green to cyan
  for (int i = 4; i > 0; --i) put(rgb, e++, lo, levels[i], hi);  // cyan to blue
}

}  // namespace

void standard_graphics_palette(std::uint8_t* rgb) {
  for (int i = 0; i < 16; ++i) {
    put(rgb, i, STANDARD_COLOURS[i][0], STANDARD_COLOURS[i][1], STANDARD_COLOURS[i][2]);
  }
  static const std::uint8_t GREYS[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) put(rgb, 16 + i, GREYS[i], GREYS[i], GREYS[i]);
  static const std::uint8_t WHEELS[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int w = 0; w < 9; ++w) hue_wheel(rgb, 32 + w * 24, WHEELS[w]);
  for (int i = 248; i < 256; ++i) put(rgb, i, 0, 0, 0);
}

void standard_text_palette(std::uint8_t* rgb) {
  // The 64 EGA colours: bits 0 to 2 add 2/3 of blue, green, red; bits 3 to 5 add 1/3.
  for (int i = 0; i < 64; ++i) {
    const auto level = [i](int hi_bit, int lo_bit) {
      return static_cast<std::uint8_t>(((i >> hi_bit) & 1) * 42 + ((i >> lo_bit) & 1) * 21);
    };
    put(rgb, i, level(2, 5), level(1, 4), level(0, 3));
  }
  for (int i = 64; i < 256; ++i) put(rgb, i, 0, 0, 0);
}

void set_mode(Display& d, std::uint8_t mode) {
  d.mode = mode;
  if (mode == MODE_GRAPHICS) {
    for (std::uint32_t i = 0; i < WINDOW_SIZE; ++i) d.window[i] = 0;
    standard_graphics_palette(d.dac);
  } else {
    for (auto& row : d.text) {
      for (auto& cell : row) cell = {' ', TEXT_ATTRIBUTE};
    }
    d.cursor_row = d.cursor_col = 0;
    standard_text_palette(d.dac);
  }
}

void power_on(Display& d) {
  set_mode(d, MODE_TEXT);
  d.saved_row = d.saved_col = 0;
  d.frame = 0;
}

}  // namespace outward::vga
