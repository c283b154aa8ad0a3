// The window's keys as the DOS program reads them, and the host's hot-keys.
#include "platform/host/window/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace outward::host {
namespace {

// One row of the key table: sc, sym and mod go into map_key_down, and the remaining fields are
// what must come back. A row whose kind is not KEY carries zeros in ch and scan only as filler,
// since the loop compares them for KEY alone.
struct KeyCase {
  const char* what;
  SDL_Scancode sc;
  SDL_Keycode sym;
  std::uint16_t mod;
  KeyAction::Kind kind;
  // Keys without a character have ch 0 and are told apart by scan: F1 is 0 and 0x3B, Left 0 and
  // 0x4B.
  std::uint8_t ch, scan;
};

TEST(WindowKeys, MapKeyPressesToDosCodesOrHotKeys) {
  using K = KeyAction;
  // Several rows differ in one input to pin down what decides the result: keypad 8 is a KEY until
  // KMOD_NUM is set, F5 a KEY until Ctrl makes it SCREENSHOT. The AZERTY row parts sym from sc: ch
  // 1 comes from SDLK_a, while scan stays 0x10, the code of Q's place, not the 0x1E of the plain
  // Ctrl+A row.
  const KeyCase cases[] = {
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, K::KEY, 13, 0x1C},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, K::KEY, 13, 0x1C},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, K::KEY, 27, 0x01},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, K::KEY, 8, 0x0E},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, K::KEY, 9, 0x0F},
      {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, K::KEY, 1, 0x1E},
      {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, K::KEY, 26, 0x2C},
      // On an AZERTY layout the key at Q's place is A: the control code follows the letter.
      {"Ctrl+A on AZERTY", SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, K::KEY, 1, 0x10},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, K::KEY, 0, 0x3B},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, K::KEY, 0, 0x44},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, K::KEY, 0, 0x86},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, K::KEY, 0, 0x4B},
      {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, K::KEY, 0, 0x51},
      {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, K::KEY, 0, 0x47},
      {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, K::KEY, 0, 0x52},
      {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, K::KEY, 0, 0x53},
      {"keypad 8, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, K::KEY, 0, 0x48},
      {"keypad 8, Num Lock on: types", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, K::NONE, 0, 0},
      {"a: types", SDL_SCANCODE_A, SDLK_a, 0, K::NONE, 0, 0},
      {"Shift+a: types", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, K::NONE, 0, 0},
      {"Space: types", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, K::NONE, 0, 0},
      {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, K::NONE, 0, 0},
      {"Ctrl alone", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, K::NONE, 0, 0},
      {"Alt alone", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, K::NONE, 0, 0},
      {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, K::BREAK, 0, 0},
      {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL, K::BREAK, 0, 0},
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, K::FULLSCREEN, 0, 0},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, K::FULLSCREEN, 0, 0},
      {"Ctrl+F5", SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL, K::SCREENSHOT, 0, 0},
      {"F5", SDL_SCANCODE_F5, SDLK_F5, 0, K::KEY, 0, 0x3F},
  };
  for (const KeyCase& c : cases) {
    const KeyAction a = map_key_down(c.sc, c.sym, c.mod);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    if (c.kind == K::KEY) {
      EXPECT_EQ(a.key.ch, c.ch) << c.what;
      EXPECT_EQ(a.key.scan, c.scan) << c.what;
    }
  }
}

TEST(WindowKeys, TypedTextBecomesCodePage437) {
  const struct {
    // The euro row splits its literal because a hex escape takes every hex digit that follows, so
    // the 'a' would otherwise join \xAC.
    const char* utf8;
    // Rows expecting a 0 byte pass an explicit length; built from the bare literal, the string
    // would end at that zero.
    std::string want;  // one byte per character, 0 where CP437 has none
  } cases[] = {
      {"a", "a"},
      {"Q~ ", "Q~ "},
      {"\xC3\xA9", "\x82"},              // é
      {"\xC2\xA3\xC3\x9F", "\x9C\xE1"},  // £ß
      {"\xE2\x96\x92", "\xB1"},          // ▒
      {"\xE2\x82\xAC"
       "a",
       std::string("\0a", 2)},                     // € has no CP437 form
      {"\xF0\x9F\x98\x80", std::string("\0", 1)},  // nor an emoji
      {"\xC3", std::string("\0", 1)},              // cut short
      {"\xA9x", std::string("\0x", 2)},            // a stray continuation byte
  };
  for (const auto& c : cases) {
    std::string got;
    // The loop has no step of its own: next_cp437_char must move p past what it read, by at least
    // one byte, yet never beyond the terminating zero. C2 A3 C3 9F thus takes two calls, giving 9C
    // and E1, and the lone C3 must stop at the terminator after one 0.
    for (const char* p = c.utf8; *p != '\0';) got += static_cast<char>(next_cp437_char(p));
    EXPECT_EQ(got, c.want) << c.utf8;
  }
}

}  // namespace
}  // namespace outward::host
