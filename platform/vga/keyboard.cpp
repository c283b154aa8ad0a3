/*
 * A ring buffer: head is the oldest keystroke, and head + count, modulo the size, the next free
 * slot. Reading turns a keystroke into one or two codes.
 */
#include "platform/vga/keyboard.h"

namespace outward::vga {

void keyboard_clear(Keyboard& k) {
  k.head = 0;
  k.count = 0;
  k.pending_scan = 0;
  k.scan_pending = false;
}

bool keyboard_push(Keyboard& k, std::uint8_t ch, std::uint8_t scan) {
  if (k.count == KEY_BUFFER_SIZE) return false;
  k.buffer[(k.head + k.count) % KEY_BUFFER_SIZE] = {ch, scan};
  ++k.count;
  return true;
}

bool keyboard_waiting(const Keyboard& k) {
  return k.scan_pending || k.count > 0;
}

std::uint8_t keyboard_read(Keyboard& k) {
  if (k.scan_pending) {
    k.scan_pending = false;
    return k.pending_scan;
  }
  if (k.count == 0) return 0;
  const Keystroke key = k.buffer[k.head];
  k.head = static_cast<std::uint8_t>((k.head + 1) % KEY_BUFFER_SIZE);
  --k.count;
  // The key has already left the ring, so pending_scan alone holds its second code.
  if (key.ch == 0) {
    k.pending_scan = key.scan;
    k.scan_pending = true;
  }
  return key.ch;
}

}  // namespace outward::vga
