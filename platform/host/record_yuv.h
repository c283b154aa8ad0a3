// Frames for the video encoder: the display as 4:2:0 YUV (BT.709, limited
// range) at the recording's size. Graphics at a whole multiple of 320 x 200
// are painted straight from the video window through the DAC, and between
// frames with the same DAC only the pixels that changed are repainted: a
// starfield frame then costs its few hundred stars, not two million pixels.
// Everything else goes through the window's scaler, then a 4:2:0 conversion.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/record_picture.h"

namespace outward::host {

// U and V are separate planes (step 1) or interleaved in one (step 2, U first).
struct YuvPlanes {
  std::uint8_t *y, *u, *v;
  int y_stride, chroma_stride, chroma_step;
};

// Y of an 0xFFRRGGBB colour, and U and V of the sum of four such colours.
std::uint8_t luma(std::uint32_t rgb);
void chroma(std::uint32_t r4, std::uint32_t g4, std::uint32_t b4, std::uint8_t& u, std::uint8_t& v);

// A width x height picture (both even) to 4:2:0, each chroma sample from its 2 x 2 pixels.
void rgb_to_yuv420(const std::uint32_t* rgb, int width, int height, const YuvPlanes& out);

class YuvPainter {
 public:
  explicit YuvPainter(const PictureSize& size) : size_(size) {}
  // Brings out, which holds the last frame painted (untouched by anyone else),
  // up to date with d.
  void paint(const vga::Display& d, const vga::Font* font, const YuvPlanes& out);

 private:
  void paint_window(const vga::Display& d, const YuvPlanes& out, bool everything);
  void paint_chroma(int cx, int cy, const YuvPlanes& out) const;

  PictureSize size_;
  bool painted_ = false;
  bool direct_ = false;  // the last frame was painted from the window
  std::uint8_t mode_ = 0;
  std::uint8_t dac_[768] = {};
  std::vector<std::uint8_t> window_;
  std::uint32_t colours_[256] = {};
  Rect rect_{};
  int kx_ = 0, ky_ = 0;
  std::vector<int> source_x_, source_y_;  // output column / row to source, -1 in the bars
  std::vector<std::uint32_t> source_, last_source_;
  Picture picture_;
};

}  // namespace outward::host
