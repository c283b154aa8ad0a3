// The graphics screen through the kitty graphics protocol: exact 24-bit
// pixels, scaled by whole device pixels, sent as one image that each changed
// frame replaces in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/display.h"

namespace outward::host {

// The id of the one image the program shows, and of its one placement.
constexpr std::uint32_t KITTY_IMAGE_ID = 7068;
constexpr std::uint32_t KITTY_PLACEMENT_ID = 1;

// A one-pixel query the terminal answers with ESC _ G i=KITTY_QUERY_ID ; OK
// ESC \ when it speaks the protocol; sent before a device-attributes query,
// whose reply every terminal gives, so that no answer can be told from a slow one.
constexpr std::uint32_t KITTY_QUERY_ID = 7067;
extern const std::string KITTY_QUERY;
// Deletes the image and its placement, freeing its data. Made before main, so
// a signal handler may write it.
extern const std::string KITTY_DELETE;

// Finds the reply to KITTY_QUERY in bytes and removes it. True when found;
// ok is set when the terminal accepted the query.
bool take_kitty_reply(std::string& bytes, bool& ok);

// Appends the commands that transmit the graphics screen as a width x height
// image (nearest neighbour from 320 x 200), zlib-compressed RGB, and place it
// at the cursor without moving the cursor and without replies. Sent again,
// the same ids replace the image and its placement.
void encode_kitty(const vga::Display& d, int width, int height, std::string& out);

// What an image on the terminal shows, so that a frame the same as the one
// shown is not sent again.
struct ShownImage {
  bool shown = false;
  std::vector<std::uint8_t> window;  // the 64,000 visible bytes
  std::uint8_t dac[vga::PALETTE_SIZE] = {};
};

// Whether the graphics screen differs from what image shows (or nothing is shown).
bool image_differs(const ShownImage& image, const vga::Display& d);
void remember_image(ShownImage& image, const vga::Display& d);

}  // namespace outward::host
