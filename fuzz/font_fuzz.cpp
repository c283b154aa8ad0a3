// Any file as a console font: a clear reason or a font, never a crash.
#include <cstdlib>
#include <cstring>

#include "platform/vga/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  outward::vga::Font font;
  outward::vga::FontInfo info;
  const char* reason = outward::vga::font_parse(data, size, font, info);
  if (reason != nullptr && std::strlen(reason) == 0) std::abort();
  return 0;
}
