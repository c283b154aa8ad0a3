/*
 * Sends the platform's window reads, writes and copies to the segment held in window_segment, so
 * changing that one variable redirects them together.
 */
#include "platform/dos/window.h"

#include "machine/platform.h"
#include "platform/dos/dos.h"

namespace outward::dos {

// A program that keeps its window in ordinary memory must replace this before the first access.
std::uint16_t window_segment = 0xA000;

}  // namespace outward::dos

namespace outward::platform {

std::uint8_t window_read(std::uint16_t offset) {
  return dos::far_read(dos::window_segment, offset);
}

void window_write(std::uint16_t offset, std::uint8_t value) {
  dos::far_write(dos::window_segment, offset, value);
}

void window_copy(std::uint16_t offset, const std::uint8_t* bytes, std::uint16_t count) {
  dos::far_copy(dos::window_segment, offset, bytes, count);
}

}  // namespace outward::platform
