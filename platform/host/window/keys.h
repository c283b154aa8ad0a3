// What the window's key presses mean to the emulated PC: DOS key codes for the
// intro, or the host's own hot-keys, which never reach it.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "platform/vga/keyboard.h"

namespace outward::host {

struct KeyAction {
  enum Kind : std::uint8_t {
    NONE,        // nothing of its own: a modifier, or a key whose character comes as text
    KEY,         // key goes into the keyboard buffer
    BREAK,       // Ctrl+C, Ctrl+Break: DOS's default break ends the program
    FULLSCREEN,  // Alt+Enter, F11
    SCREENSHOT,  // Ctrl+F5
  };
  Kind kind;
  vga::Keystroke key;
};

// A key going down. Keys that type a printable character give NONE: their
// character arrives as text input, which follows the key press.
KeyAction map_key_down(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod);

// The PC scan code of a physical key, or 0 when the PC keyboard has none.
std::uint8_t pc_scan_code(SDL_Scancode scancode);

// The code page 437 byte of one typed character (UTF-8, the first code point
// of utf8), stepping utf8 past it; 0 when the character has no CP437 form.
std::uint8_t next_cp437_char(const char*& utf8);

}  // namespace outward::host
