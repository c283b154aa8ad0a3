/*
 * Carries out the platform calls on the one shared machine and paces them by its frame counter.
 * Waiting for a retrace or a key goes through next_frame, which hands the new frame to the front
 * end; polling for a key takes its pace from the configuration. Deadlines are epoch_ns plus a time
 * computed from a running count, so rounding does not add up. Mode, palette, key and text calls
 * also report an event, which may move the phase.
 */
#include "platform/vga/machine.h"

#include <cstdlib>

#include "machine/platform.h"
#include "platform/vga/frame_clock.h"

namespace outward::vga {

Machine machine;

namespace {

// Behind by more than this (a suspended process, a stalled terminal), the
// clock starts afresh instead of racing to catch up.
constexpr std::uint64_t RESYNC_NS = 250000000;
constexpr std::uint8_t SPACE = 32, SPACE_SCAN = 0x39;

// The phase moves first, so the hook already sees the one this event leads to.
void emit(Event::Op op, std::uint32_t value, const std::uint8_t* rgb = nullptr) {
  const Event e{op, value, rgb};
  machine.phase = phase_after(machine.phase, e);
  frontend_event(machine, e);
}

// A lag within RESYNC_NS returns at once, and later frames go unslept until the clock is caught
// up. Beyond it the epoch moves so that t is now, which shifts the later deadlines too.
void sleep_until_frame_time(Machine& m, std::uint64_t t) {
  const std::uint64_t deadline = m.epoch_ns + t;
  const std::uint64_t now = frontend_now_ns();
  if (now > deadline + RESYNC_NS) {
    m.epoch_ns = now - t;
  } else if (now < deadline) {
    frontend_sleep_until_ns(deadline);
  }
}

// Presents, without waiting, every frame whose deadline has already passed.
void catch_up_frames(Machine& m) {
  // Read once, so frames falling due during the loop are left for the next call.
  const std::uint64_t now = frontend_now_ns();
  while (now >= m.epoch_ns + frame_time_ns(m.display.frame + 1)) {
    ++m.display.frame;
    frontend_frame(m);
  }
}

void pace_pass(Machine& m) {
  switch (m.config.pass_rate.pacing) {
    case PassRate::PER_FRAME:
      next_frame(m);
      break;
    case PassRate::UNPACED:
      if (m.config.realtime) {
        catch_up_frames(m);
      } else if (m.passes % POLL_PASSES == 0) {
        frontend_poll(m);
      }
      break;
    case PassRate::PER_SECOND: {
      const double rate = m.config.pass_rate.per_second;
      // Worked out from the total passes, not the last deadline. At 100 a second pass 7 is due 70
      // ms after the first poll; if that came in frame 0, frames 1 to 4 have begun (the fourth at
      // about 57.1 ms).
      const std::uint64_t due =
          m.animation_start_ns +
          static_cast<std::uint64_t>(static_cast<double>(m.passes) * 1e9 / rate);
      while (frame_time_ns(m.display.frame + 1) <= due) next_frame(m);
      if (m.config.realtime) sleep_until_frame_time(m, due);
      break;
    }
  }
}

}  // namespace

// Forgets the block pointers without freeing them, so a machine that still holds blocks needs
// machine_release first.
void machine_start(Machine& m, const Config& config) {
  m.config = config;
  power_on(m.display);
  console_reset(m.console);
  keyboard_clear(m.keyboard);
  m.phase = Phase::SEEDING;
  m.passes = 0;
  m.key_sent = false;
  m.epoch_ns = config.realtime ? frontend_now_ns() : 0;
  m.polled = false;
  m.animation_start_ns = 0;
  m.allocations = 0;
  for (void*& b : m.blocks) b = nullptr;
}

void machine_reset(Machine& m, std::uint32_t clock) {
  // Frame count and epoch are kept as a pair: with only one restored, the next deadline would be
  // off by the whole run so far.
  const std::uint64_t frame = m.display.frame, epoch_ns = m.epoch_ns;
  Config config = m.config;
  config.clock = clock;
  machine_release(m);
  machine_start(m, config);
  m.display.frame = frame;
  m.epoch_ns = epoch_ns;
}

void machine_release(Machine& m) {
  for (void*& b : m.blocks) {
    std::free(b);
    b = nullptr;
  }
}

void next_frame(Machine& m) {
  if (m.config.realtime) sleep_until_frame_time(m, frame_time_ns(m.display.frame + 1));
  ++m.display.frame;
  frontend_frame(m);
}

}  // namespace outward::vga

namespace outward::platform {

using vga::machine;

void set_mode(std::uint8_t mode) {
  vga::set_mode(machine.display, mode);
  vga::emit(vga::Event::SET_VIDEO_MODE, mode);
}

std::uint8_t window_read(std::uint16_t offset) {
  return machine.display.window[offset];
}

void window_write(std::uint16_t offset, std::uint8_t value) {
  machine.display.window[offset] = value;
}

// The index wraps at 16 bits: from offset 0xFFFF the second byte goes to 0.
void window_copy(std::uint16_t offset, const std::uint8_t* bytes, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    machine.display.window[static_cast<std::uint16_t>(offset + i)] = bytes[i];
  }
}

void wait_retrace() {
  vga::next_frame(machine);
}

void dac_load(const std::uint8_t* rgb) {
  for (int i = 0; i < PALETTE_SIZE; ++i) machine.display.dac[i] = rgb[i];
  vga::emit(vga::Event::SET_PALETTE, PALETTE_SIZE, machine.display.dac);
}

void dac_read(std::uint8_t* rgb) {
  for (int i = 0; i < PALETTE_SIZE; ++i) rgb[i] = machine.display.dac[i];
  vga::emit(vga::Event::GET_PALETTE, PALETTE_SIZE, machine.display.dac);
}

// Only polls that find nothing count as passes. With press_after 3 and no other key, three polls
// return false and the fourth queues the space and returns true.
bool key_waiting() {
  vga::Machine& m = machine;
  if (!m.polled) {  // the passes are paced from the first poll
    m.polled = true;
    m.animation_start_ns = vga::frame_time_ns(m.display.frame);
  }
  m.phase = vga::phase_after_poll(m.phase);
  if (m.config.press_after >= 0 && !m.key_sent &&
      m.passes >= static_cast<std::uint64_t>(m.config.press_after)) {
    vga::keyboard_push(m.keyboard, vga::SPACE, vga::SPACE_SCAN);
    m.key_sent = true;
  }
  vga::pace_pass(m);
  const bool waiting = vga::keyboard_waiting(m.keyboard);
  if (!waiting) ++m.passes;
  return waiting;
}

std::uint8_t key_read() {
  vga::Machine& m = machine;
  while (!vga::keyboard_waiting(m.keyboard)) vga::next_frame(m);
  const std::uint8_t code = vga::keyboard_read(m.keyboard);
  vga::emit(vga::Event::READ_KEY, code);
  return code;
}

std::uint32_t calendar_time() {
  return machine.config.clock;
}

void console_write(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  vga::console_write(machine.display, machine.console, bytes, n);
  vga::frontend_output(text, n);
  vga::emit(vga::Event::WRITE_TEXT, static_cast<std::uint32_t>(n));
}

void* heap_alloc(std::size_t size) {
  // The first call counts as 1, so a fail_alloc of 0 fails none.
  if (++machine.allocations == machine.config.fail_alloc) return nullptr;
  void* block = std::malloc(size);
  for (void*& b : machine.blocks) {
    if (b == nullptr) {
      b = block;
      break;
    }
  }
  return block;
}

// The slot is emptied so that machine_release cannot free the block again.
void heap_free(void* block) {
  for (void*& b : machine.blocks) {
    if (b == block) b = nullptr;
  }
  std::free(block);
}

}  // namespace outward::platform
