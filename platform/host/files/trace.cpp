/*
 * Writes machine events as lines of JSON. begin starts an object with the fields common to all
 * lines, and each caller adds its own fields, the closing brace and the newline. Nothing is kept
 * between calls; frame, clock and cursor are read from the machine at that moment.
 */
#include "platform/host/files/trace.h"

#include <cinttypes>

namespace outward::host {

namespace {

// Leaves the object open for the caller. op is not escaped, so it must be plain text, as the
// literals passed here are.
void begin(std::FILE* out, const vga::Machine& m, const char* op, double t) {
  std::fprintf(out, "{\"frame\":%" PRIu64 ",", m.display.frame);
  if (t >= 0) std::fprintf(out, "\"t\":%.6f,", t);
  std::fprintf(out, "\"op\":\"%s\"", op);
}

// Reads PALETTE_SIZE bytes and writes two digits for each, high half first: 63 becomes "3f". The
// text has no terminating zero, hence fwrite.
void hex(std::FILE* out, const std::uint8_t* rgb) {
  static const char DIGITS[] = "0123456789abcdef";
  char text[vga::PALETTE_SIZE * 2];
  for (int i = 0; i < vga::PALETTE_SIZE; ++i) {
    text[2 * i] = DIGITS[rgb[i] >> 4];
    text[2 * i + 1] = DIGITS[rgb[i] & 15];
  }
  std::fwrite(text, 1, sizeof text, out);
}

}  // namespace

void trace_event(std::FILE* out, const vga::Machine& m, const vga::Event& e, double t) {
  switch (e.op) {
    case vga::Event::SET_VIDEO_MODE:
      begin(out, m, "set_video_mode", t);
      std::fprintf(out, ",\"mode\":%u}\n", e.value);
      break;
    case vga::Event::SET_PALETTE:
    case vga::Event::GET_PALETTE:
      begin(out, m, e.op == vga::Event::SET_PALETTE ? "set_palette" : "get_palette", t);
      std::fputs(",\"rgb\":\"", out);
      hex(out, e.rgb);
      std::fputs("\"}\n", out);
      break;
    case vga::Event::READ_KEY:
      begin(out, m, "read_key", t);
      std::fprintf(out, ",\"code\":%u}\n", e.value);
      break;
    case vga::Event::WRITE_TEXT:
      begin(out, m, "write_text", t);
      std::fprintf(out, ",\"length\":%u}\n", e.value);
      break;
  }
}

void trace_round(std::FILE* out, const vga::Machine& m, std::uint64_t round, double t) {
  begin(out, m, "round", t);
  std::fprintf(out, ",\"round\":%" PRIu64 ",\"clock\":%" PRIu32 "}\n", round, m.config.clock);
}

void trace_end(std::FILE* out, const vga::Machine& m, double t) {
  begin(out, m, "end", t);
  // The machine counts the cursor from 0, so the top left corner is written as [1,1].
  std::fprintf(out, ",\"passes\":%" PRIu64 ",\"cursor\":[%d,%d]}\n", m.passes,
               m.display.cursor_row + 1, m.display.cursor_col + 1);
}

}  // namespace outward::host
