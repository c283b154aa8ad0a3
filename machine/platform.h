// The one boundary between the intro and the machine beneath it. Every platform
// (the emulated VGA PC, real DOS, the browser) defines these functions; the
// platform is chosen at link time, so nothing above this header knows which.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outward::platform {

// The two modes set_mode is given, and the DAC's size in bytes: named here, at
// the one boundary every platform and the intro include.
constexpr std::uint8_t MODE_GRAPHICS = 0x13;  // 320 x 200, 256 colours
constexpr std::uint8_t MODE_TEXT = 0x03;      // 80 x 25 colour text
constexpr std::uint16_t PALETTE_SIZE = 768;   // 256 entries of red, green, blue

// BIOS video service int 10h, AH = 00h: switch mode (13h or 03h), clearing the
// screen and loading the mode's standard DAC palette.
void set_mode(std::uint8_t mode);

// The 65,536-byte video window at segment A000h, reached only by 16-bit offset.
std::uint8_t window_read(std::uint16_t offset);
void window_write(std::uint16_t offset, std::uint8_t value);
void window_copy(std::uint16_t offset, const std::uint8_t* bytes, std::uint16_t count);

// Returns at the next vertical retrace: once per displayed frame.
void wait_retrace();

// The 256-entry DAC: 768 six-bit intensities from entry 0, red, green, blue.
void dac_load(const std::uint8_t* rgb);
void dac_read(std::uint8_t* rgb);

// DOS console input: int 21h AH = 0Bh (a character waiting?) and AH = 08h
// (read one code without echo, waiting for it).
bool key_waiting();
std::uint8_t key_read();

// Calendar time in seconds since 1 January 1970.
std::uint32_t calendar_time();

// Standard output, through the console and its ANSI driver.
void console_write(const char* text);

// The heap. heap_alloc returns null when the memory cannot be had.
void* heap_alloc(std::size_t size);
void heap_free(void* block);

}  // namespace outward::platform
