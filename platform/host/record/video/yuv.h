// Frames for the video encoder: the display as 4:2:0 YUV (BT.709, limited
// range) at the recording's size, brought up to date from the frame before
// with only what changed repainted: a starfield frame costs its few hundred
// stars, a fade the pixels whose colour moved, a still frame nothing. Graphics
// at a whole multiple of 320 x 200 are painted straight from the video window
// through the DAC; everything else goes through the window's scaler, then a
// 4:2:0 conversion. The painter says which 16 x 16 blocks it wrote, so that
// the encoder can skip the others without looking at them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/picture/picture.h"

namespace outward::host {

// U and V are separate planes (step 1) or interleaved in one (step 2, U first).
struct YuvPlanes {
  std::uint8_t *y, *u, *v;
  int y_stride, chroma_stride, chroma_step;
};

constexpr int BLOCK = 16;  // the encoders' macroblock, in pixels

// Y of an 0xFFRRGGBB colour, and U and V of the sum of four such colours.
std::uint8_t luma(std::uint32_t rgb);
void chroma(std::uint32_t r4, std::uint32_t g4, std::uint32_t b4, std::uint8_t& u, std::uint8_t& v);

// A width x height picture (both even) to 4:2:0, each chroma sample from its 2 x 2 pixels.
void rgb_to_yuv420(const std::uint32_t* rgb, int width, int height, const YuvPlanes& out);
// The same for the pixels in region only (x, y, w and h even).
void rgb_to_yuv420(const std::uint32_t* rgb, int width, Rect region, const YuvPlanes& out);

class YuvPainter {
 public:
  explicit YuvPainter(const PictureSize& size);
  // Brings out, which holds the last frame painted (untouched by anyone else),
  // up to date with d.
  void paint(const vga::Display& d, const vga::Font* font, const YuvPlanes& out);
  // After paint: one byte per 16 x 16 block, row by row, non-zero where it wrote.
  const std::vector<std::uint8_t>& touched() const { return touched_; }
  int blocks_across() const { return blocks_x_; }

 private:
  void paint_window(const vga::Display& d, const YuvPlanes& out, bool everything);
  void paint_span(const vga::Display& d, int sy, int sx0, int sx1, const YuvPlanes& out);
  void paint_scaled(const vga::Display& d, const vga::Font* font, const YuvPlanes& out,
                    bool everything);
  void convert(Rect region, const YuvPlanes& out);
  void touch(Rect region);

  PictureSize size_;
  int blocks_x_, blocks_y_;
  std::vector<std::uint8_t> touched_;
  bool painted_ = false;
  bool direct_ = false;  // the last frame was painted from the window
  std::uint8_t mode_ = 0;
  // Painting from the window: the window and DAC last painted, and per colour
  // its Y and its channels packed 21 bits apart for summing.
  std::vector<std::uint8_t> window_;
  std::uint32_t colours_[256] = {};
  std::uint8_t lumas_[256] = {};
  std::uint64_t packed_[256] = {};
  Rect rect_{};
  int kx_ = 0, ky_ = 0;
  std::vector<int> source_x_, source_y_;  // output column / row to source, -1 in the bars
  // Through the scaler: the frame rendered now and last time, the scaling,
  // and a band of rows of the scaled picture with the scaling of those rows.
  std::vector<std::uint32_t> source_, last_source_, band_;
  SharpScale scale_, band_scale_;
};

}  // namespace outward::host
