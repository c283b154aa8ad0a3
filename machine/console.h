// Keyboard, calendar time, the intro's random-number generator and console output.
#pragma once

#include <cstdint>

namespace outward {

// Non-zero when a character is waiting; never waits, consumes nothing.
std::uint8_t key_pressed();
// Waits for one code and returns it without echo.
std::uint8_t read_key();

// Seconds since 1970. The intro reads it once, to seed the generator.
std::uint32_t time();

// The intro's own linear congruential generator; a seed fixes the star table.
void srand(std::uint16_t seed);
std::uint16_t rand();

// Hands a NUL-terminated byte string to standard output unchanged.
void write_text(const char* text);

}  // namespace outward
