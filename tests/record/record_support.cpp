/*
 * Decodes PNG and GIF files into 32-bit pixels and runs a child process while watching the files
 * it writes. A file that cannot be opened or decoded becomes a std::runtime_error, and giflib's
 * handle is closed before a decoding error is thrown. The launcher starts the child, waits until
 * it has ended, by itself or after SIGINT, and only then turns the wait status and the captured
 * output into its result.
 */
#include "tests/record/record_support.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/run_program.h"

namespace outward::test {

namespace fs = std::filesystem;

Image read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read " + path);
  }
  // On a little-endian machine the bytes B, G, R, A read as one 32-bit number give 0xAARRGGBB, the
  // layout of Image, so an opaque pixel starts with 0xFF.
  image.format = PNG_FORMAT_BGRA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot decode " + path);
  }
  return out;
}

std::vector<GifFrame> read_gif(const std::string& path) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) throw std::runtime_error("cannot open " + path);
  if (DGifSlurp(gif) == GIF_ERROR) {
    DGifCloseFile(gif, &code);
    throw std::runtime_error("cannot decode " + path);
  }
  std::vector<GifFrame> frames;
  Image canvas;
  canvas.width = gif->SWidth;
  canvas.height = gif->SHeight;
  // Starts at 0 rather than opaque black (0xFF000000), so a pixel that no image has drawn differs
  // from a black one.
  canvas.pixels.assign(
      static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height), 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& s = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    // An image without a graphics control block keeps this preset, which no index from 0 to 255
    // equals, so all its pixels are drawn.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map =
        s.ImageDesc.ColorMap != nullptr ? s.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = s.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = s.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        canvas.pixels[static_cast<std::size_t>(d.Top + y) * static_cast<std::size_t>(canvas.width) +
                      static_cast<std::size_t>(d.Left + x)] =
            0xFF000000u | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
      }
    }
    // Stores a copy of the whole canvas; the canvas itself is not cleared, so the next image is
    // drawn over this one.
    frames.push_back(GifFrame{canvas, gcb.DelayTime, d.Left, d.Top, d.Width, d.Height});
  }
  DGifCloseFile(gif, &code);
  return frames;
}

int gif_loop_count(const std::string& path) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) throw std::runtime_error("cannot open " + path);
  if (DGifSlurp(gif) == GIF_ERROR || gif->ImageCount == 0) {
    DGifCloseFile(gif, &code);
    throw std::runtime_error("cannot decode " + path);
  }
  // Blocks before the first image are kept with it: the name, then its data.
  const SavedImage& first = gif->SavedImages[0];
  int count = -1;
  // Stops one block early because each step also looks at the block after it.
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& name = first.ExtensionBlocks[i];
    const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
    if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
        std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 &&
        data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes[0] == 1) {
      // The count is stored low byte first: data bytes 1, 44, 1 give 44 | 1 << 8 = 300.
      count = data.Bytes[1] | data.Bytes[2] << 8;
    }
  }
  DGifCloseFile(gif, &code);
  return count;
}

std::string program() {
  const char* p = std::getenv("OUTWARD");
  if (p == nullptr) throw std::runtime_error("OUTWARD is not set");
  return p;
}

Spawned spawn(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& watch, std::uint64_t signal_after_bytes,
              std::uint64_t file_limit) {
  const pid_t pid = start_child(argv, dir, {}, {}, file_limit);
  int wstatus = 0;
  if (signal_after_bytes != 0) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool sent = false;
    // WNOHANG makes waitpid return 0 while the child still runs. If the child ends by itself, this
    // call has already reaped it and filled wstatus.
    while (!sent && ::waitpid(pid, &wstatus, WNOHANG) == 0) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        // rfind with position 0 can only match at the start, so this is a prefix test; an empty
        // watch matches every name.
        if (entry.path().filename().string().rfind(watch, 0) == 0 &&
            entry.file_size(ec) >= signal_after_bytes) {
          ::kill(pid, SIGINT);
          sent = true;
        }
      }
      // After 60 seconds the signal is sent whatever the file sizes, so a child that writes too
      // little does not keep the loop going.
      if (std::chrono::steady_clock::now() > give_up) {
        ::kill(pid, SIGINT);
        sent = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a signalled child is still to be reaped; one that ended during the polling must not be
    // waited for twice.
    if (sent) ::waitpid(pid, &wstatus, 0);
  } else {
    ::waitpid(pid, &wstatus, 0);
  }
  Spawned s;
  s.status = exit_status(wstatus);
  take_child_output(dir, s.out, s.err);
  return s;
}

}  // namespace outward::test
