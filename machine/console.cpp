/*
 * Forwards keyboard, clock and text calls to the linked platform layer, and keeps the generator's
 * 32-bit state, which srand replaces and rand advances.
 */
#include "machine/console.h"

#include "machine/platform.h"

namespace outward {

namespace {
std::uint32_t rand_state = 0;
}

std::uint8_t key_pressed() {
  return platform::key_waiting() ? 0xFF : 0;
}

std::uint8_t read_key() {
  return platform::key_read();
}

std::uint32_t time() {
  return platform::calendar_time();
}

void srand(std::uint16_t seed) {
  rand_state = seed;
}

std::uint16_t rand() {
  // Unsigned arithmetic wraps modulo 2^32. From seed 0 the state becomes 2531011, whose upper half
  // gives 38 as the first result.
  rand_state = rand_state * 214013u + 2531011u;
  return static_cast<std::uint16_t>((rand_state >> 16) & 0x7FFFu);
}

void write_text(const char* text) {
  platform::console_write(text);
}

}  // namespace outward
