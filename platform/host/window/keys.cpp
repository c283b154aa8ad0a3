/*
 * Translates SDL keyboard input into the character and scan code pairs a PC program expects.
 * map_key_down deals with shortcuts, extended keys and control codes, and answers NONE for plain
 * printable keys; next_cp437_char turns UTF-8 text into code page 437 bytes, one character per
 * call. Nothing is remembered between calls, apart from the text pointer that the caller holds.
 */
#include "platform/host/window/keys.h"

#include "platform/vga/cp437.h"

namespace outward::host {

namespace {

namespace scan = vga::scan;

// Several SDL keys may share one PC code (Home and keypad 7, both Enter keys), so the table can be
// read only from SDL to PC.
struct ScanEntry {
  SDL_Scancode sdl;
  std::uint8_t pc;
};

// PC/XT scan codes (set 1) of the keys that type something or that DOS sees.
constexpr ScanEntry SCAN_CODES[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_F1, scan::F1},
    {SDL_SCANCODE_F2, scan::F2},
    {SDL_SCANCODE_F3, scan::F3},
    {SDL_SCANCODE_F4, scan::F4},
    {SDL_SCANCODE_F5, scan::F5},
    {SDL_SCANCODE_F6, scan::F6},
    {SDL_SCANCODE_F7, scan::F7},
    {SDL_SCANCODE_F8, scan::F8},
    {SDL_SCANCODE_F9, scan::F9},
    {SDL_SCANCODE_F10, scan::F10},
    {SDL_SCANCODE_F11, scan::F11},
    {SDL_SCANCODE_F12, scan::F12},
    {SDL_SCANCODE_HOME, scan::HOME},
    {SDL_SCANCODE_UP, scan::UP},
    {SDL_SCANCODE_PAGEUP, scan::PAGE_UP},
    {SDL_SCANCODE_LEFT, scan::LEFT},
    {SDL_SCANCODE_RIGHT, scan::RIGHT},
    {SDL_SCANCODE_END, scan::END},
    {SDL_SCANCODE_DOWN, scan::DOWN},
    {SDL_SCANCODE_PAGEDOWN, scan::PAGE_DOWN},
    {SDL_SCANCODE_INSERT, scan::INSERT},
    {SDL_SCANCODE_DELETE, scan::DEL},
    {SDL_SCANCODE_KP_7, scan::HOME},
    {SDL_SCANCODE_KP_8, scan::UP},
    {SDL_SCANCODE_KP_9, scan::PAGE_UP},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, scan::LEFT},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, scan::RIGHT},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, scan::END},
    {SDL_SCANCODE_KP_2, scan::DOWN},
    {SDL_SCANCODE_KP_3, scan::PAGE_DOWN},
    {SDL_SCANCODE_KP_0, scan::INSERT},
    {SDL_SCANCODE_KP_PERIOD, scan::DEL},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
};

// Keys that give 0 and then their scan code. The keypad's digits count only
// with Num Lock off; with it on they type digits.
bool is_extended(SDL_Scancode sc, std::uint16_t mod) {
  // Relies on SDL numbering F1 to F12 without gaps.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return true;
  switch (sc) {
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
      return true;
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_KP_PERIOD:
      // Keypad 5 is not in this list, so it never counts as extended, whatever Num Lock says.
      return (mod & KMOD_NUM) == 0;
    default:
      return false;
  }
}

KeyAction key(std::uint8_t ch, SDL_Scancode sc) {
  return KeyAction{KeyAction::KEY, {ch, pc_scan_code(sc)}};
}

}  // namespace

std::uint8_t pc_scan_code(SDL_Scancode scancode) {
  for (const ScanEntry& e : SCAN_CODES) {
    if (e.sdl == scancode) return e.pc;
  }
  // A key that is not in the table gets 0.
  return 0;
}

KeyAction map_key_down(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod) {
  const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
  // The shortcuts come before the general rules, which would otherwise claim them: F11 and Ctrl+F5
  // as extended keys, Alt+Enter as character 13 and Ctrl+C as character 3.
  if ((alt && enter) || sc == SDL_SCANCODE_F11) return {KeyAction::FULLSCREEN, {}};
  if (ctrl && sc == SDL_SCANCODE_F5) return {KeyAction::SCREENSHOT, {}};
  if (ctrl && (sym == SDLK_c || sc == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE)) {
    return {KeyAction::BREAK, {}};
  }
  // The modifiers are not reflected in the result: Shift+F1 gives the same pair as F1.
  if (is_extended(sc, mod)) return key(0, sc);
  if (enter) return key(ctrl ? 10 : 13, sc);
  switch (sc) {
    case SDL_SCANCODE_ESCAPE:
      return key(27, sc);
    case SDL_SCANCODE_BACKSPACE:
      return key(ctrl ? 127 : 8, sc);
    case SDL_SCANCODE_TAB:
      return key(9, sc);
    default:
      break;
  }
  // Ctrl together with Alt is left out because Windows reports AltGr that way, and on many layouts
  // AltGr types ordinary characters.
  if (ctrl && !alt) {
    // Control codes by the letter the layout puts on the key.
    if (sym >= SDLK_a && sym <= SDLK_z) return key(static_cast<std::uint8_t>(sym - SDLK_a + 1), sc);
    // These carry on from the letters, where Ctrl+A is 1 and Ctrl+Z is 26.
    if (sym == SDLK_LEFTBRACKET) return key(27, sc);
    if (sym == SDLK_BACKSLASH) return key(28, sc);
    if (sym == SDLK_RIGHTBRACKET) return key(29, sc);
  }
  return {KeyAction::NONE, {}};
}

// Moves utf8 past what it read and returns 0 both for a broken sequence and for a character the
// code page lacks, so 0 does not mean the end of the text. The caller must check for the
// terminating zero first, as a call made there would step over it.
std::uint8_t next_cp437_char(const char*& utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  std::uint32_t cp = *p++;
  // The lead byte tells how many continuation bytes follow; -1 marks a continuation byte with no
  // lead, which is consumed alone and rejected below.
  int more = cp < 0x80 ? 0 : cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : -1;
  // Strips the length bits from the lead byte, leaving 5, 4 or 3 payload bits for 1, 2 or 3
  // following bytes.
  if (more > 0) cp &= 0x3Fu >> more;
  // Stops at the first byte that is not a continuation, the terminating zero included, so a
  // cut-off sequence never runs past the end and the next call resumes at that byte. For C3 A9, 3
  // << 6 | 0x29 gives 0xE9, which is é.
  for (; more > 0 && (*p & 0xC0) == 0x80; --more) cp = cp << 6 | (*p++ & 0x3Fu);
  utf8 = reinterpret_cast<const char*>(p);
  if (more != 0) return 0;  // a broken sequence
  if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  // Only the upper half is searched, as printable ASCII has already been returned unchanged; é is
  // found at 0x82.
  for (int b = 0x80; b < 256; ++b) {
    if (vga::CP437_TO_UNICODE[b] == cp) return static_cast<std::uint8_t>(b);
  }
  return 0;
}

}  // namespace outward::host
