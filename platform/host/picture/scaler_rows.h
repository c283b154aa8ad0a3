// The inner loops of the sharp scaling: two rows of opaque 0xFFRRGGBB pixels
// mixed channel by channel, (p x (256 - w) + q x w + 128) / 256, w from 0 to
// 256, and a row dimmed, each channel v becoming (v x d + 128) / 256, d from 0
// to 256. The plain loops are the reference; the others give the same pixels
// with SSE2 where the build has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outward::host {

// One pixel: w = 0 gives p, w = 256 gives q.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  if (w == 0) return p;
  if (w == 256) return q;
  const std::uint32_t rb = ((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w + 0x800080) >> 8;
  const std::uint32_t g = ((p & 0x00FF00) * (256 - w) + (q & 0x00FF00) * w + 0x008000) >> 8;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

// One pixel dimmed by d, its alpha byte left opaque.
inline std::uint32_t dim(std::uint32_t v, std::uint32_t d) {
  const std::uint32_t r = ((v >> 16 & 0xFF) * d + 128) >> 8;
  const std::uint32_t g = ((v >> 8 & 0xFF) * d + 128) >> 8;
  const std::uint32_t b = ((v & 0xFF) * d + 128) >> 8;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// out[i] = mix(p[i], q[i], w): one weight for the row (a vertical step).
void mix_rows(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w, std::uint32_t* out,
              std::size_t n);
void mix_rows_plain(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                    std::uint32_t* out, std::size_t n);

// out[i] = dim(p[i], d): a row copied dimmed (out may be p).
void dim_pixels(const std::uint32_t* p, std::uint32_t d, std::uint32_t* out, std::size_t n);
void dim_pixels_plain(const std::uint32_t* p, std::uint32_t d, std::uint32_t* out, std::size_t n);

// out[i] = dim(mix(p[i], q[i], w), d): a vertical step on a dimmed row, in one
// pass, rounded as the mix and then the dimming each are.
void mix_rows_dimmed(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                     std::uint32_t d, std::uint32_t* out, std::size_t n);
void mix_rows_dimmed_plain(const std::uint32_t* p, const std::uint32_t* q, std::uint32_t w,
                           std::uint32_t d, std::uint32_t* out, std::size_t n);

// out[i] = mix(p[i], q[i], w4[4 i]): a weight per pixel (a horizontal step),
// each given four times over, once per channel.
void mix_columns(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                 std::uint32_t* out, std::size_t n);
void mix_columns_plain(const std::uint32_t* p, const std::uint32_t* q, const std::uint16_t* w4,
                       std::uint32_t* out, std::size_t n);

}  // namespace outward::host
