// Code page 437 to Unicode, for front ends that show the text screen as
// characters, and UTF-8 encoding for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outward::vga {

// The Unicode code point of each CP437 byte, with the display's glyphs for the
// control codes (1 is a smiling face) and a space for 0.
extern const std::uint16_t CP437_TO_UNICODE[256];

// Writes the UTF-8 form of code point cp to out (room for 3 bytes); returns its length.
std::size_t utf8_encode(std::uint16_t cp, char* out);

}  // namespace outward::vga
