// The real machine beneath the intro: the VGA through the BIOS and its ports,
// the keyboard, clock and console through DOS.
#include "machine/platform.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos.h"

namespace outward::platform {

namespace {

constexpr std::uint16_t INPUT_STATUS = 0x3DA, DAC_READ_INDEX = 0x3C7, DAC_WRITE_INDEX = 0x3C8,
                        DAC_DATA = 0x3C9;
constexpr std::uint8_t VERTICAL_RETRACE = 0x08;
constexpr std::uint16_t STANDARD_OUTPUT = 1;

}  // namespace

void set_mode(std::uint8_t mode) {
  dos::bios_set_mode(mode);
}

void wait_retrace() {
  while ((dos::port_in(INPUT_STATUS) & VERTICAL_RETRACE) == 0) {
  }
}

void dac_load(const std::uint8_t* rgb) {
  dos::port_out(DAC_WRITE_INDEX, 0);
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) dos::port_out(DAC_DATA, rgb[i]);
}

void dac_read(std::uint8_t* rgb) {
  dos::port_out(DAC_READ_INDEX, 0);
  for (std::uint16_t i = 0; i < PALETTE_SIZE; ++i) rgb[i] = dos::port_in(DAC_DATA);
}

bool key_waiting() {
  return dos::dos_al(0x0B) != 0;
}

std::uint8_t key_read() {
  return dos::dos_al(0x08);
}

std::uint32_t calendar_time() {
  return dos::clock_seconds();
}

// Through handle 1, so DOS redirection and the console's ANSI driver both see
// the bytes; a short write (a full disk) ends it.
void console_write(const char* text) {
  std::uint16_t length = 0;
  while (text[length] != '\0') ++length;
  std::uint16_t done = 0;
  while (done < length) {
    const std::int32_t n =
        dos::dos_write(STANDARD_OUTPUT, dos::own_segment(), dos::near(text + done), length - done);
    if (n <= 0) break;
    done = static_cast<std::uint16_t>(done + n);
  }
}

}  // namespace outward::platform
