// Where the emulated picture goes on a larger surface, and the sharp scaling
// that gets it there: nearest-neighbour to the largest whole multiple, then a
// smooth step to the final size, so pixels stay crisp and evenly sized.
#pragma once

#include <cstdint>

namespace outward::host {

struct Rect {
  int x, y, w, h;
};

// The picture's place, centred in an out_w x out_h area: shown at 4:3 as on a
// CRT (or with square pixels), and with integer_only at a whole multiple of
// its size (never below 1).
Rect fit_picture(int src_w, int src_h, int out_w, int out_h, bool square, bool integer_only);

// Sharp-scales src (sw x sh, 0xAARRGGBB) to dw x dh into dst, whose rows are
// dst_stride pixels apart. Exact multiples come out as pure nearest-neighbour.
void sharp_scale(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, int dw, int dh,
                 int dst_stride);

}  // namespace outward::host
