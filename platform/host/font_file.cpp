/*
 * Reads a whole font file through zlib, which passes uncompressed files on unchanged, and lets
 * vga::font_parse fill in font. Every failure returns false with a message that names the path.
 */
#include "platform/host/font_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/options.h"

namespace outward::host {

namespace {

// Larger than any 8 x 16 PSF font with a Unicode table.
constexpr std::size_t MAX_FONT_BYTES = 1 << 20;

}  // namespace

bool load_font(const std::string& path, vga::Font& font, std::string& error) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = "cannot read the font " + path + ": " + std::strerror(errno);
    if (path == DEFAULT_FONT) error += " (install console-data, or give --font FILE)";
    return false;
  }
  // The extra byte shows when a file exceeds the limit: gzread then returns MAX_FONT_BYTES + 1.
  std::vector<std::uint8_t> data(MAX_FONT_BYTES + 1);
  const int n = gzread(in, data.data(), static_cast<unsigned>(data.size()));
  gzclose(in);
  if (n < 0) {
    error = "cannot read the font " + path + ": not a readable PSF or gzip file";
    return false;
  }
  if (static_cast<std::size_t>(n) > MAX_FONT_BYTES) {
    error = "the font " + path + " is too large for an 8x16 PSF console font";
    return false;
  }
  // font_parse returns null on success and otherwise the reason, which goes into the message.
  if (const char* reason = vga::font_parse(data.data(), static_cast<std::size_t>(n), font)) {
    error = "the font " + path + " cannot be used: " + reason + " (give an 8x16 PSF font)";
    return false;
  }
  return true;
}

}  // namespace outward::host
