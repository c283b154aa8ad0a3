// The BIOS keyboard buffer (15 keystrokes) and the DOS read semantics over it:
// an extended key reads as 0, then its scan code on the next read.
#pragma once

#include <cstdint>

namespace outward::vga {

constexpr int KEY_BUFFER_SIZE = 15;

struct Keystroke {
  std::uint8_t ch;    // the character, or 0 for an extended key
  std::uint8_t scan;  // the PC scan code
};

struct Keyboard {
  Keystroke buffer[KEY_BUFFER_SIZE];
  std::uint8_t head;
  std::uint8_t count;
  std::uint8_t pending_scan;  // second code of an extended key already half read
  bool scan_pending;
};

void keyboard_clear(Keyboard& k);
// Adds a keystroke; false (the BIOS would beep) when the buffer is full.
bool keyboard_push(Keyboard& k, std::uint8_t ch, std::uint8_t scan);
// int 21h AH = 0Bh: is a code waiting?
bool keyboard_waiting(const Keyboard& k);
// int 21h AH = 08h: the next code; call only when one is waiting.
std::uint8_t keyboard_read(Keyboard& k);

// PC scan codes of the extended keys front ends map.
namespace scan {
constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                       F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr std::uint8_t HOME = 0x47, UP = 0x48, PAGE_UP = 0x49, LEFT = 0x4B, RIGHT = 0x4D,
                       END = 0x4F, DOWN = 0x50, PAGE_DOWN = 0x51, INSERT = 0x52, DEL = 0x53;
}  // namespace scan

}  // namespace outward::vga
