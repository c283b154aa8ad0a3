/*
 * Renders the display at its mode's own size, then scales it into the recording's frame, with
 * black around it where the shapes differ. Drawing and the scanline decision both place the
 * picture with picture_rect. The caller's vectors are resized in place, so passing them again
 * reuses their memory.
 */
#include "platform/host/picture/picture.h"

#include <algorithm>

#include "platform/vga/render.h"

namespace outward::host {

Rect picture_rect(int sw, int sh, const PictureSize& size) {
  Rect r = fit_picture(sw, sh, size.width, size.height, size.square, size.integer);
  // Smaller than one whole multiple: scale to fit instead of cropping.
  if (r.w > size.width || r.h > size.height) {
    // 720 x 400 in 640 x 480 at 4:3: the whole factor is at least 1, so w is 720; this fit gives
    // 640 x 480.
    r = fit_picture(sw, sh, size.width, size.height, size.square, false);
  }
  return r;
}

bool scanlines_apply(const PictureSize& size) {
  return size.scanlines >= 0 && !size.native &&
         scanlines_fit(picture_rect(vga::GRAPHICS_WIDTH, vga::GRAPHICS_HEIGHT, size).h);
}

void render_picture(const vga::Display& d, const vga::Font* font, const PictureSize& size,
                    std::vector<std::uint32_t>& source, Picture& picture) {
  int sw = 0, sh = 0;
  vga::render_size(d, sw, sh);
  const int w = size.native ? sw : size.width, h = size.native ? sh : size.height;
  picture.width = w;
  picture.height = h;
  picture.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (size.native) {
    vga::render(d, font, picture.pixels.data());
    return;
  }
  source.resize(vga::MAX_RENDER_PIXELS);
  vga::render(d, font, source.data());
  const Rect r = picture_rect(sw, sh, size);
  // A reused picture still holds the previous frame's pixels, which would show in the borders.
  if (r.x != 0 || r.y != 0 || r.w != w || r.h != h) {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u);
  }
  std::uint32_t* origin =
      picture.pixels.data() + static_cast<std::size_t>(r.y) * static_cast<std::size_t>(w) + r.x;
  const Scanlines lines = scanlines_for(sh, r.h, size.scanlines);
  sharp_scale(source.data(), sw, sh, origin, r.w, r.h, w, lines.dimming());
}

}  // namespace outward::host
