/*
 * Turns the graphics screen into escape sequences that show it as one RGB image, and picks the
 * terminal's answer to the protocol query out of its input. A frame goes through scaled_rgb, zlib
 * and append_base64 before encode_kitty cuts the text into chunks. A ShownImage holds the last
 * frame sent: the caller asks image_differs before encoding, calls remember_image once the frame
 * is queued, and clears shown when the terminal's contents are lost.
 */
#include "platform/host/terminal/kitty.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace outward::host {

namespace {

// The protocol's chunk of base64 payload: a multiple of 4 bytes, at most 4096.
constexpr std::size_t CHUNK = 4096;
constexpr std::size_t VISIBLE = vga::GRAPHICS_WIDTH * vga::GRAPHICS_HEIGHT;

// Three bytes become four digits of 6 bits. A single last byte 4Dh gives digits 19 and 16, then
// padding: "TQ==".
void append_base64(const std::uint8_t* data, std::size_t size, std::string& out) {
  static constexpr char DIGITS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16 |
                            static_cast<std::uint32_t>(data[i + 1]) << 8 | data[i + 2];
    const char quad[4] = {DIGITS[v >> 18], DIGITS[(v >> 12) & 63], DIGITS[(v >> 6) & 63],
                          DIGITS[v & 63]};
    out.append(quad, 4);
  }
  // Padding may stand only at the very end, so the whole payload has to come in one call.
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16 |
                            (two ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0u);
    const char quad[4] = {DIGITS[v >> 18], DIGITS[(v >> 12) & 63],
                          two ? DIGITS[(v >> 6) & 63] : '=', '='};
    out.append(quad, 4);
  }
}

// The screen as RGB at width x height: each output row built once per
// source row and copied where rows repeat.
std::vector<std::uint8_t> scaled_rgb(const vga::Display& d, int width, int height) {
  std::uint8_t rgb[vga::PALETTE_SIZE];
  for (std::size_t i = 0; i < vga::PALETTE_SIZE; ++i) rgb[i] = vga::dac_to_8bit(d.dac[i]);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(height));
  // No source row is -1, so row 0 is always built and the copy below never reaches before the
  // buffer.
  int last_source = -1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = pixels.data() + row_bytes * static_cast<std::size_t>(y);
    // At height 480, output rows 0 to 2 come from source row 0 and rows 3 and 4 from row 1.
    const int source = y * vga::GRAPHICS_HEIGHT / height;
    if (source == last_source) {
      std::memcpy(dst, dst - row_bytes, row_bytes);
      continue;
    }
    last_source = source;
    const std::uint8_t* src = d.window + source * vga::GRAPHICS_WIDTH;
    for (int x = 0; x < width; ++x) {
      std::memcpy(dst + 3 * x, rgb + 3 * src[x * vga::GRAPHICS_WIDTH / width], 3);
    }
  }
  return pixels;
}

}  // namespace

const std::string KITTY_QUERY =
    "\x1b_Gi=" + std::to_string(KITTY_QUERY_ID) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
const std::string KITTY_DELETE = "\x1b_Ga=d,d=I,i=" + std::to_string(KITTY_IMAGE_ID) + ",q=2\x1b\\";

bool take_kitty_reply(std::string& bytes, bool& ok) {
  const std::string head = "\x1b_Gi=" + std::to_string(KITTY_QUERY_ID);
  for (std::size_t start = bytes.find(head); start != std::string::npos;
       start = bytes.find(head, start + 1)) {
    const std::size_t end = bytes.find("\x1b\\", start);
    // The bytes stay untouched, so the caller can append more input and call again.
    if (end == std::string::npos) return false;  // the rest is still to come
    const std::size_t keys_end = start + head.size();
    // A longer id that merely starts with the same digits, such as 70671, is passed over.
    if (keys_end < end && bytes[keys_end] != ';' && bytes[keys_end] != ',') continue;
    const std::size_t semi = bytes.find(';', start);
    // A missing semicolon is npos, which is never below end, so it counts as a refusal.
    ok = semi < end && bytes.compare(semi + 1, end - semi - 1, "OK") == 0;
    bytes.erase(start, end + 2 - start);
    return true;
  }
  return false;
}

void encode_kitty(const vga::Display& d, int width, int height, std::string& out) {
  const std::vector<std::uint8_t> pixels = scaled_rgb(d, width, height);
  // The worst-case size, so the output always fits; compress2 then sets packed_size to the length
  // really written.
  uLongf packed_size = compressBound(static_cast<uLong>(pixels.size()));
  std::vector<std::uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, pixels.data(), static_cast<uLong>(pixels.size()),
            Z_BEST_SPEED);
  std::string payload;
  append_base64(packed.data(), packed_size, payload);
  // A payload of 5000 characters goes as 4096 with m=1, then 904 with m=0. Testing at == 0 sends
  // the first command even for an empty payload.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += CHUNK) {
    const bool more = at + CHUNK < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=24,o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
             ",i=" + std::to_string(KITTY_IMAGE_ID) + ",p=" + std::to_string(KITTY_PLACEMENT_ID) +
             ",q=2,C=1";
      if (more) out += ",m=1";
    } else {
      out += more ? "m=1" : "m=0";
    }
    out += ';';
    out.append(payload, at, std::min(CHUNK, payload.size() - at));
    out += "\x1b\\";
  }
}

bool image_differs(const ShownImage& image, const vga::Display& d) {
  // shown is tested first because window is empty until an image is remembered. The DAC counts
  // too: a palette change alters the picture without touching the window.
  return !image.shown || !std::equal(d.window, d.window + VISIBLE, image.window.begin()) ||
         !std::equal(d.dac, d.dac + vga::PALETTE_SIZE, image.dac);
}

void remember_image(ShownImage& image, const vga::Display& d) {
  image.window.assign(d.window, d.window + VISIBLE);
  std::copy(d.dac, d.dac + vga::PALETTE_SIZE, image.dac);
  image.shown = true;
}

}  // namespace outward::host
