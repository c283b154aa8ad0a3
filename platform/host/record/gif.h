// --record FILE.gif: lossless, every second frame, changed regions only.
#pragma once

#include <memory>
#include <string>

#include "platform/host/app/frontend.h"
#include "platform/host/picture/picture.h"

namespace outward::host {

// GIF delays are whole hundredths of a second; a frame of the display lasts
// 800 x 449 / 25,175,000 s = 7184 / 5035 hundredths. Two frames make 2 or 3.
// The time at which display frame n (counted from the first recorded) starts,
// rounded to the nearest hundredth, so the total never drifts more than half one.
std::uint64_t gif_hundredths(std::uint64_t frames);

// Null with error set when path cannot be written. size.native is not allowed.
// A looping GIF carries the Netscape block that has viewers play it for ever.
std::unique_ptr<FrameSink> make_gif_recorder(const std::string& path, const PictureSize& size,
                                             bool loop, const vga::Font* font, std::string& error);

}  // namespace outward::host
