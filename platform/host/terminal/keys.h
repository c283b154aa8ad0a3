// What a terminal sends for keys, turned into PC keystrokes: printable and
// control bytes as themselves, cursor and function keys as extended keys
// (character 0 and the scan code), a lone Esc as 27 once nothing follows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga/keyboard.h"

namespace outward::host {

// How long an Esc waits for the rest of a sequence before it counts alone.
constexpr std::uint64_t ESC_TIMEOUT_NS = 50'000'000;

constexpr std::uint8_t CTRL_C = 3;

struct KeyDecoder {
  std::string pending;  // the start of a sequence not yet complete
  std::uint64_t pending_since_ns = 0;
};

// Decodes bytes that arrived at now_ns, appending keystrokes to out. An
// unfinished sequence waits in d for more bytes.
void decode_keys(KeyDecoder& d, std::string_view bytes, std::uint64_t now_ns,
                 std::vector<vga::Keystroke>& out);

// An unfinished sequence older than ESC_TIMEOUT_NS is taken as typed: a lone
// Esc is 27. Returns when the decoder next needs a look (0: nothing waits).
std::uint64_t expire_keys(KeyDecoder& d, std::uint64_t now_ns, std::vector<vga::Keystroke>& out);

// The PC scan code of a printable ASCII character on a US keyboard (0 if none).
std::uint8_t ascii_scan_code(std::uint8_t ch);

// Finds a primary device-attributes reply (ESC [ ? params c) in bytes and
// removes it. True when found; sixel is set when the parameters include 4.
bool take_device_attributes(std::string& bytes, bool& sixel);

// Finds a reply to the cell size query (ESC [ 6 ; height ; width t) in bytes
// and removes it. True when found, with the size of a cell in pixels.
bool take_cell_size(std::string& bytes, int& width, int& height);

}  // namespace outward::host
