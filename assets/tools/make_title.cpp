// outward-make-title [--font FILE] DIR: renders the title lettering and writes
// DIR/title.raw (the 320 x 100 picture) and DIR/title.pal (its palette), the
// raw files the build embeds.
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/tools/title_art.h"
#include "platform/host/files/output_file.h"

namespace {

using namespace outward;

int fail(const std::string& message) {
  std::fprintf(stderr, "outward-make-title: %s\n", message.c_str());
  return 1;
}

// False means open or commit failed, with the reason left in error for the caller to print.
bool write_file(const std::string& path, const std::uint8_t* bytes, std::size_t size,
                std::string& error) {
  host::OutputFile out;
  if (!out.open(path, error)) return false;
  std::fwrite(bytes, 1, size, out.file());
  return out.commit(error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string font = tools::DEFAULT_TITLE_FONT, dir;
  for (int i = 1; i < argc; ++i) {
    // A trailing --font with no value fails this test, starts with a dash, and so ends in the
    // usage message.
    if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc) {
      font = argv[++i];
    } else if (argv[i][0] != '-' && dir.empty()) {
      dir = argv[i];
    } else {
      // Emptying dir makes an unknown option or a second directory reach the usage check below,
      // even after a valid DIR.
      dir.clear();
      break;
    }
  }
  if (dir.empty()) return fail("usage: outward-make-title [--font FILE] DIR");

  // Static keeps the 64,768 bytes of picture, palette and coverage off the stack.
  static tools::TitleArt art;
  std::string error;
  if (!tools::make_title_art(font, art, error)) return fail(error);
  // If title.raw fails, title.pal is not attempted.
  if (!write_file(dir + "/title.raw", art.picture.data(), art.picture.size(), error) ||
      !write_file(dir + "/title.pal", art.palette.data(), art.palette.size(), error)) {
    return fail(error);
  }
  return 0;
}
