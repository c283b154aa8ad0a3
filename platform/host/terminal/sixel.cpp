/*
 * Sizes and places the graphics screen in whole device pixels, then encodes it through libsixel.
 * sixel_place comes first, and its width and height are what encode_sixel is given. The screen's
 * bytes serve directly as palette indices, so colours are not reduced or matched again.
 */
#include "platform/host/terminal/sixel.h"

#include <sixel.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace outward::host {

namespace {

struct DitherUnref {
  void operator()(sixel_dither_t* d) const { sixel_dither_unref(d); }
};
struct OutputUnref {
  void operator()(sixel_output_t* o) const { sixel_output_unref(o); }
};

// libsixel hands its output over in pieces; priv is the string given to sixel_output_new.
int append_output(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return size;
}

}  // namespace

bool sixel_place(int cols, int rows, int pixel_w, int pixel_h, bool square, SixelPlace& place) {
  // A single row is refused because the last row is kept free, which would leave no height.
  if (cols <= 0 || rows <= 1 || pixel_w <= 0 || pixel_h <= 0) return false;
  const int cell_w = pixel_w / cols, cell_h = pixel_h / rows;
  // Fewer pixels than cells would give a zero cell size, and the placing below divides by it.
  if (cell_w <= 0 || cell_h <= 0) return false;
  const int avail_w = cell_w * cols, avail_h = cell_h * (rows - 1);
  // 4:3 from whole scales: k device pixels across, 1.2 k down (6 down for 5 across).
  const int unit_h = square ? vga::GRAPHICS_HEIGHT : vga::GRAPHICS_HEIGHT * 6 / 5;
  // On 80 x 25 cells covering 800 x 500 pixels, cells are 10 x 20 and 800 x 480 is usable. k is 2,
  // the image 640 x 480, at column 8, row 0.
  const int k = std::min(avail_w / vga::GRAPHICS_WIDTH, avail_h / unit_h);
  if (k < 1) return false;
  place.width = vga::GRAPHICS_WIDTH * k;
  place.height = unit_h * k;
  place.col = (avail_w - place.width) / 2 / cell_w;
  place.row = (avail_h - place.height) / 2 / cell_h;
  return true;
}

bool encode_sixel(const vga::Display& d, int width, int height, std::string& out,
                  std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "empty sixel image";
    return false;
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  std::vector<int> source_x(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    source_x[static_cast<std::size_t>(x)] = x * vga::GRAPHICS_WIDTH / width;
  for (int y = 0; y < height; ++y) {
    // The order matters: the division must cut to a whole source row before the multiplication by
    // the row width.
    const std::uint8_t* src = d.window + y * vga::GRAPHICS_HEIGHT / height * vga::GRAPHICS_WIDTH;
    unsigned char* dst =
        pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) dst[x] = src[source_x[static_cast<std::size_t>(x)]];
  }
  unsigned char palette[vga::PALETTE_SIZE];
  for (int i = 0; i < vga::PALETTE_SIZE; ++i) palette[i] = vga::dac_to_8bit(d.dac[i]);

  sixel_dither_t* raw_dither = nullptr;
  sixel_output_t* raw_output = nullptr;
  if (SIXEL_FAILED(sixel_dither_new(&raw_dither, 256, nullptr))) {
    error = "cannot make a sixel palette";
    return false;
  }
  std::unique_ptr<sixel_dither_t, DitherUnref> dither(raw_dither);
  // The encoder appends straight to out, so a failure further down can leave part of an image
  // there. The caller encodes into a scratch string and drops it on failure.
  if (SIXEL_FAILED(sixel_output_new(&raw_output, append_output, &out, nullptr))) {
    error = "cannot make a sixel encoder";
    return false;
  }
  std::unique_ptr<sixel_output_t, OutputUnref> output(raw_output);
  sixel_dither_set_palette(dither.get(), palette);
  // PAL8 means one byte per pixel, an index into the palette set above.
  sixel_dither_set_pixelformat(dither.get(), SIXEL_PIXELFORMAT_PAL8);
  if (SIXEL_FAILED(sixel_encode(pixels.data(), width, height, 8, dither.get(), output.get()))) {
    error = "sixel encoding failed";
    return false;
  }
  return true;
}

}  // namespace outward::host
