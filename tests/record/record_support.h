// Reading back what a recording wrote, and running the program in the ways
// a recording can end: with a signal, or with a file size limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace outward::test {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

Image read_png(const std::string& path);

// A GIF as a viewer shows it: each image drawn over the ones before.
struct GifFrame {
  Image picture;
  int delay;       // hundredths
  int x, y, w, h;  // the rectangle the image covered
};
std::vector<GifFrame> read_gif(const std::string& path);
// The loop count of a GIF's NETSCAPE2.0 application block (0: for ever), or
// -1 when it has none.
int gif_loop_count(const std::string& path);

// The status and output of a run of argv[0] with argv (no shell); with
// signal_after_bytes set, SIGINT is sent once a file in dir whose name starts
// with watch has grown to that size; with file_limit set, files may not grow
// beyond it (RLIMIT_FSIZE, SIGXFSZ ignored so writes fail instead).
struct Spawned {
  int status;
  std::string out, err;
};
Spawned spawn(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& watch = "", std::uint64_t signal_after_bytes = 0,
              std::uint64_t file_limit = 0);

// The path of the built program.
std::string program();

}  // namespace outward::test
