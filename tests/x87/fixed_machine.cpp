// The machine beneath the star code, reduced to what a run of passes touches:
// the 65,536-byte video window as an array and a calendar clock that stands
// still. Nothing is displayed, no key ever arrives.
#include "tests/x87/fixed_machine.h"

#include "machine/platform.h"

namespace outward::x87 {

std::uint8_t window[WINDOW_SIZE];
std::uint32_t fixed_clock;

}  // namespace outward::x87

namespace outward::platform {

using x87::window;

void set_mode(std::uint8_t) {
  for (std::uint32_t i = 0; i < x87::WINDOW_SIZE; ++i) window[i] = 0;
}

std::uint8_t window_read(std::uint16_t offset) {
  return window[offset];
}

void window_write(std::uint16_t offset, std::uint8_t value) {
  window[offset] = value;
}

void window_copy(std::uint16_t offset, const std::uint8_t* bytes, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i)
    window[static_cast<std::uint16_t>(offset + i)] = bytes[i];
}

bool key_waiting() {
  return false;
}

std::uint8_t key_read() {
  return 0;
}

std::uint32_t calendar_time() {
  return x87::fixed_clock;
}

void console_write(const char*) {}

}  // namespace outward::platform
