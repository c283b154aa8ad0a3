// Where the emulated picture goes on a larger surface, and the sharp scaling
// that gets it there: nearest-neighbour to the largest whole multiple, then a
// smooth step to the final size, so pixels stay crisp and evenly sized.
#pragma once

#include <cstdint>
#include <vector>

namespace outward::host {

struct Rect {
  int x, y, w, h;
};

// The picture's place, centred in an out_w x out_h area: shown at 4:3 as on a
// CRT (or with square pixels), and with integer_only at whole multiples of its
// size (never below 1): near 4:3 where whole factors come within 5 % of it
// in the area (5 x 6 for 320 x 200 is exact, 4 x 5 is 4 % flat), else square.
Rect fit_picture(int src_w, int src_h, int out_w, int out_h, bool square, bool integer_only);

// Whether whole factors can show src_w x src_h near 4:3 within out_w x out_h.
bool whole_factors_keep_4_3(int src_w, int src_h, int out_w, int out_h);

// A dimming of the scaled rows, worked in the scaling's own pass: per output
// row, each channel v of its scaled pixels becomes (v x d + 128) / 256 for its
// d (0 to 256), or the row is left as it is where d is negative. Null: none.
using RowDimming = const int*;

// Sharp-scales src (sw x sh, opaque 0xFFRRGGBB) to dw x dh into dst, whose rows
// are dst_stride pixels apart. Exact multiples come out as pure nearest-neighbour.
void sharp_scale(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, int dw, int dh,
                 int dst_stride, RowDimming dim = nullptr);

// One output position's sample: source pixels a and b, b weighing wb / 256.
struct ScaleTap {
  int a, b;
  std::uint32_t wb;
};

// A sharp scaling from one size to another, worked out once so that a
// presenter can redo only the parts of the output a change in the source
// reaches, with the same result as scaling the whole.
struct SharpScale {
  int sw = 0, sh = 0, dw = 0, dh = 0;
  std::vector<ScaleTap> tx, ty;       // per output column, per output row
  std::vector<std::uint16_t> xa, xb;  // per output column, its taps' source columns
  std::vector<std::uint16_t> wx;      // per output column, its weight four times over
  bool x_nearest = false;             // every column takes one source pixel
  // Per source column (row): the first and last output column (row) it feeds.
  std::vector<int> x_first, x_last, y_first, y_last;
};

SharpScale make_sharp_scale(int sw, int sh, int dw, int dh);

// Writes the output pixels inside region (output coordinates, clipped to the
// output) to dst, whose pixel (0, 0) is the output's top left; dim, where
// given, holds an entry for each of the dh output rows.
void sharp_scale_region(const SharpScale& s, const std::uint32_t* src, std::uint32_t* dst,
                        int dst_stride, Rect region, RowDimming dim = nullptr);

// The same from an indexed picture: source pixel i is lut[src[i]].
void sharp_scale_indexed_region(const SharpScale& s, const std::uint8_t* src,
                                const std::uint32_t* lut, std::uint32_t* dst, int dst_stride,
                                Rect region, RowDimming dim = nullptr);

// The output rectangle whose pixels depend on the source rectangle r.
Rect sharp_scale_reach(const SharpScale& s, Rect r);

}  // namespace outward::host
