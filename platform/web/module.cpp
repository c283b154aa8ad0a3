// The browser front end's half inside the module: the emulated machine's
// hooks, and the few exports the page's script drives it by. The script only
// paces frames, feeds keys and copies the pixels rendered here to a canvas.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vga/cp437.h"
#include "platform/vga/font.h"
#include "platform/vga/frame_clock.h"
#include "platform/vga/keyboard.h"
#include "platform/vga/machine.h"
#include "platform/vga/render.h"
#include "sequence/intro.h"

#define WEB_IMPORT(name) __attribute__((import_module("env"), import_name(name)))
#define WEB_EXPORT(name) extern "C" __attribute__((export_name(name)))

// The page's side. sleep_until is the one call that blocks: it suspends the
// module (Asyncify) until a timer fires at the given performance.now() time.
WEB_IMPORT("now") double web_now_ms();
WEB_IMPORT("sleep_until") void web_sleep_until_ms(double t);
WEB_IMPORT("present") void web_present(const std::uint32_t* rgba, int width, int height);
WEB_IMPORT("output") void web_output(const char* bytes, std::size_t count);

namespace {

using namespace outward;

// A module that falls behind never reaches a sleep; past this it yields
// anyway so the page stays responsive.
constexpr std::uint64_t MAX_BUSY_NS = 100000000;

vga::Font font;
bool font_loaded = false;
std::uint32_t pixels[vga::MAX_RENDER_PIXELS];
std::uint64_t last_yield_ns = 0;
std::uint64_t key_window_hash = 0;
bool key_window_taken = false;

// FNV-1a, 64 bits: cheap, and reproducible in a test script.
std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001b3u;
  return h;
}

std::uint64_t to_ns(double ms) {
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms * 1e6);
}

void sleep_until_ns(std::uint64_t t) {
  web_sleep_until_ms(static_cast<double>(t) / 1e6);
  last_yield_ns = to_ns(web_now_ms());
}

}  // namespace

namespace outward::vga {

void frontend_frame(Machine& m) {
  int width = 0, height = 0;
  render_size(m.display, width, height);
  render(m.display, font_loaded ? &font : nullptr, pixels);
  // 0xAARRGGBB to the byte order of canvas ImageData: R, G, B, A.
  for (int i = 0; i < width * height; ++i) {
    const std::uint32_t p = pixels[i];
    pixels[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  }
  web_present(pixels, width, height);
  const std::uint64_t now = to_ns(web_now_ms());
  if (now > last_yield_ns + MAX_BUSY_NS) sleep_until_ns(now);
}

std::uint64_t frontend_now_ns() {
  return to_ns(web_now_ms());
}

void frontend_sleep_until_ns(std::uint64_t t) {
  sleep_until_ns(t);
}

void frontend_output(const char* bytes, std::size_t count) {
  web_output(bytes, count);
}

void frontend_event(const Machine& m, const Event& e) {
  if (e.op == Event::READ_KEY && !key_window_taken) {
    key_window_hash = fnv1a(m.display.window, WINDOW_SIZE);
    key_window_taken = true;
  }
}

void frontend_poll(Machine&) {}

}  // namespace outward::vga

// clock: the calendar time the intro reads; press_after: passes before a
// scripted space key, or negative for none.
WEB_EXPORT("start") void web_start(double clock, double press_after) {
  vga::Config config;
  config.realtime = true;
  config.clock = static_cast<std::uint32_t>(clock);
  config.press_after = press_after < 0 ? -1 : static_cast<std::int64_t>(press_after);
  key_window_taken = false;
  last_yield_ns = to_ns(web_now_ms());
  vga::machine_start(vga::machine, config);
}

// Runs the intro, then keeps the display going (the cursor blinks): for good
// when hold_frames is negative, else for that many frames or until a key is
// typed, and returns (a round of a loop is over). Resumable: it also returns
// whenever the module suspends at a sleep; call it again with the same value.
WEB_EXPORT("run") void web_run(double hold_frames) {
  run_intro();
  vga::Machine& m = vga::machine;
  m.phase = vga::Phase::END;
  if (hold_frames < 0) {
    for (;;) vga::next_frame(m);
  }
  vga::keyboard_clear(m.keyboard);
  const auto frames = static_cast<std::uint64_t>(hold_frames);
  for (std::uint64_t i = 0; i < frames && !vga::keyboard_waiting(m.keyboard); ++i) {
    vga::next_frame(m);
  }
}

// A loop's timing, as the native program keeps it: seconds as whole frames,
// and the clock a round reads when it starts frames after the first round.
WEB_EXPORT("frames_in") double web_frames_in(double seconds) {
  return static_cast<double>(vga::frames_in(seconds));
}
WEB_EXPORT("clock_after") double web_clock_after(double clock, double frames) {
  return vga::clock_after(static_cast<std::uint32_t>(clock), static_cast<std::uint64_t>(frames));
}

// The font arrives as a PSF file the script has fetched and unpacked into a
// buffer from font_buffer; font_load returns null or the reason it was refused.
WEB_EXPORT("font_buffer") void* web_font_buffer(std::size_t size) {
  return std::malloc(size);
}

WEB_EXPORT("font_load") const char* web_font_load(std::uint8_t* data, std::size_t size) {
  vga::FontInfo info;
  const char* error = vga::font_parse(data, size, font, info);
  std::free(data);
  font_loaded = error == nullptr;
  return error;
}

// A keystroke as the BIOS stores it; false when the buffer is full.
WEB_EXPORT("key") bool web_key(int ch, int scan) {
  return vga::keyboard_push(vga::machine.keyboard, static_cast<std::uint8_t>(ch),
                            static_cast<std::uint8_t>(scan));
}

// The code page 437 byte that shows code point cp, or -1.
WEB_EXPORT("cp437") int web_cp437(int cp) {
  for (int c = 1; c < 256; ++c) {
    if (vga::CP437_TO_UNICODE[c] == cp) return c;
  }
  return -1;
}

// What tests and the page's status read.
WEB_EXPORT("frame") double web_frame() {
  return static_cast<double>(vga::machine.display.frame);
}
WEB_EXPORT("phase") const char* web_phase() {
  return vga::phase_name(vga::machine.phase);
}
WEB_EXPORT("mode") int web_mode() {
  return vga::machine.display.mode;
}
WEB_EXPORT("window_hash") std::uint64_t web_window_hash() {
  return fnv1a(vga::machine.display.window, vga::WINDOW_SIZE);
}
// The window as the key read found it (the end of the animation), or 0 before.
WEB_EXPORT("key_window_hash") std::uint64_t web_key_window_hash() {
  return key_window_hash;
}
WEB_EXPORT("dac") const std::uint8_t* web_dac() {
  return vga::machine.display.dac;
}
WEB_EXPORT("text") const vga::Cell* web_text() {
  return &vga::machine.display.text[0][0];
}

// Where Asyncify keeps the suspended call stack: a header of two pointers
// (next free byte, end), then the saved frames. A few hundred bytes are used.
namespace {
struct AsyncData {
  std::uint8_t* next;
  std::uint8_t* end;
  std::uint8_t bytes[4096];
};
AsyncData async_data;
}  // namespace

// Resets the area for a new suspension and returns it.
WEB_EXPORT("async_data") AsyncData* web_async_data() {
  async_data.next = async_data.bytes;
  async_data.end = async_data.bytes + sizeof async_data.bytes;
  return &async_data;
}
