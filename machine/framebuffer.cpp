/*
 * Passes mode changes, the title copy and single-pixel access to the platform's video window, with
 * coordinates turned into 16-bit offsets first.
 */
#include "machine/framebuffer.h"

#include "machine/platform.h"

namespace outward {

void set_video_mode(std::uint8_t mode) {
  platform::set_mode(mode);
}

void blit_title(const std::uint8_t* picture) {
  platform::window_copy(TITLE_OFFSET, picture, TITLE_SIZE);
}

// The window itself records which pixels are taken, so plotting colour 0 returns 1 yet leaves the
// pixel empty.
std::uint8_t plot_if_empty(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  const std::uint16_t offset = pixel_offset(x, y);
  if (platform::window_read(offset) != 0) return 0;
  platform::window_write(offset, colour);
  return 1;
}

void erase_pixel(std::uint16_t x, std::uint16_t y) {
  platform::window_write(pixel_offset(x, y), 0);
}

}  // namespace outward
