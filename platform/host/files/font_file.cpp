/*
 * Loads a console font in three stages: open and check the file, unpack it into memory through
 * zlib, and hand the bytes to vga::font_parse. Each stage that fails fills error with the path and
 * a cause and returns false. Characters missing from a usable font only cause a warning.
 */
#include "platform/host/files/font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/files/output_file.h"

namespace outward::host {

namespace {

// Larger than any 8 x 16 PSF font with a Unicode table.
constexpr std::size_t MAX_FONT_BYTES = 1 << 20;

}  // namespace

bool load_font(const std::string& path, vga::Font& font, std::string& error) {
  // Not blocking: a FIFO or a device is refused, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = "cannot read the font " + path + ": " + cause_of(errno);
    if (path == DEFAULT_FONT) error += " (install console-data, or give --font FILE)";
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The check is made on the open descriptor, so it holds for the very file that is read next.
  if (!S_ISREG(st.st_mode)) {
    error = "the font " + path + " is not a regular file (give a PSF font file)";
    ::close(fd);
    return false;
  }
  // From here gzclose also closes fd; only when gzdopen fails is it still ours to close.
  gzFile in = gzdopen(fd, "rb");
  if (in == nullptr) {
    ::close(fd);
    error = "cannot read the font " + path + ": out of memory";
    return false;
  }
  // One byte more than the limit, so that a full buffer tells a file that is too large from one of
  // exactly MAX_FONT_BYTES.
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
  vga::FontInfo info;
  if (const char* reason = vga::font_parse(data.data(), static_cast<std::size_t>(n), font, info)) {
    error = "the font " + path + " cannot be used: " + reason;
    // The size found is added only when the parser reported one and it differs from the glyph
    // size, as in " but 8 x 14".
    if (info.width != 0 && (info.width != vga::GLYPH_WIDTH || info.height != vga::GLYPH_HEIGHT)) {
      error += " but " + std::to_string(info.width) + " x " + std::to_string(info.height);
    }
    error += " (give an 8 x 16 PSF font)";
    return false;
  }
  if (info.missing > 0) {
    std::fprintf(stderr,
                 "outward: %s: %d of the 256 code page 437 characters are not in this font; "
                 "shown as %s\n",
                 path.c_str(), info.missing, info.stand_in);
  }
  return true;
}

}  // namespace outward::host
