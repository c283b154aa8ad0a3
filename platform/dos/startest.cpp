// STARTEST.COM CLOCK PASSES FILE: the intro over a window in ordinary memory,
// with the calendar time fixed at CLOCK (or NOW: the DOS clock) and a key
// arriving after exactly PASSES animation passes, as the host's --clock and
// --press-after give them. At the
// key read it writes the 65,536-byte window to FILE, as --dump-window does, so
// the two can be compared byte for byte: that proves the x87 star arithmetic
// here against the host's. Nothing is shown; the exit status is 0 once FILE
// is written, 1 otherwise.
#include "machine/platform.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "platform/dos/window.h"
#include "sequence/intro.h"

extern "C" const unsigned char dos_command_tail[128];  // in the PSP, placed by the linker

namespace outward::dos {

namespace {

constexpr std::uint16_t PARAGRAPHS_64K = 0x1000;
constexpr std::uint16_t HALF_WINDOW = 0x8000;

struct Run {
  bool clock_now;
  std::uint32_t clock;
  std::uint32_t press_after;
  char file[128];
  std::uint32_t passes;
  bool dumped;
  std::uint8_t dac[platform::PALETTE_SIZE];
};

Run run;

// The decimal number at text[i], advancing i; false if there is none.
bool parse_number(const char* text, std::uint16_t& i, std::uint32_t& value) {
  while (text[i] == ' ') ++i;
  if (text[i] < '0' || text[i] > '9') return false;
  value = 0;
  while (text[i] >= '0' && text[i] <= '9')
    value = value * 10 + static_cast<std::uint32_t>(text[i++] - '0');
  return true;
}

bool parse_arguments() {
  char text[128];
  const std::uint16_t length = dos_command_tail[0] < 127 ? dos_command_tail[0] : 127;
  for (std::uint16_t i = 0; i < length; ++i) text[i] = static_cast<char>(dos_command_tail[1 + i]);
  text[length] = '\0';
  std::uint16_t i = 0;
  while (text[i] == ' ') ++i;
  run.clock_now = text[i] == 'N' && text[i + 1] == 'O' && text[i + 2] == 'W';
  if (run.clock_now) {
    i += 3;
  } else if (!parse_number(text, i, run.clock)) {
    return false;
  }
  if (!parse_number(text, i, run.press_after)) return false;
  while (text[i] == ' ') ++i;
  std::uint16_t n = 0;
  while (text[i] != '\0' && text[i] != ' ' && text[i] != '\r') run.file[n++] = text[i++];
  run.file[n] = '\0';
  return n > 0;
}

// A .COM owns all free memory: shrink it to its 64 KiB, then take another
// 64 KiB for the window. Returns the window's segment, or 0.
std::uint16_t take_window_segment() {
  std::uint16_t ax = 0x4A00;
  bool failed;
  asm volatile(
      "pushw %%es\n\t"
      "movw %%ds, %%dx\n\t"
      "movw %%dx, %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax), "=@ccc"(failed)
      : "b"(PARAGRAPHS_64K)
      : "edx", "memory");
  if (failed) return 0;
  ax = 0x4800;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(PARAGRAPHS_64K) : "memory");
  return failed ? 0 : ax;
}

bool dump_window() {
  std::uint16_t ax = 0x3C00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(0), "d"(near(run.file)) : "memory");
  if (failed) return false;
  const std::uint16_t handle = ax;
  const bool written = dos_write(handle, window_segment, 0, HALF_WINDOW) == HALF_WINDOW &&
                       dos_write(handle, window_segment, HALF_WINDOW, HALF_WINDOW) == HALF_WINDOW;
  ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle) : "memory");
  return written && !failed;
}

}  // namespace

int dos_main() {
  if (!parse_arguments()) return 1;
  window_segment = take_window_segment();
  if (window_segment == 0) return 1;
  run_intro();
  return run.dumped ? 0 : 1;
}

}  // namespace outward::dos

// The machine as the host's headless run models it, minus the display.
namespace outward::platform {

using dos::run;

void set_mode(std::uint8_t mode) {
  if (mode == MODE_GRAPHICS) {
    dos::far_fill(dos::window_segment, 0, 0, 0x8000);
    dos::far_fill(dos::window_segment, 0x8000, 0, 0x8000);
  }
}

void wait_retrace() {}

void dac_load(const std::uint8_t* rgb) {
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) run.dac[i] = rgb[i];
}

void dac_read(std::uint8_t* rgb) {
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) rgb[i] = run.dac[i];
}

// Like --press-after: the key is waiting at the check after that many passes.
bool key_waiting() {
  if (run.passes >= run.press_after) return true;
  ++run.passes;
  return false;
}

std::uint8_t key_read() {
  if (!run.dumped) run.dumped = dos::dump_window();
  return ' ';
}

std::uint32_t calendar_time() {
  return run.clock_now ? dos::clock_seconds() : run.clock;
}

void console_write(const char*) {}

}  // namespace outward::platform
