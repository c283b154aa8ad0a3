// PNG output of recordings: a numbered file per frame (--record
// frames/%05d.png) and single frames (--screenshot FRAME:FILE.png).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/app/frontend.h"
#include "platform/host/files/file_names.h"
#include "platform/host/picture/picture.h"

namespace outward::host {

// Every frame as pattern's file for its number (path: the pattern as given,
// for messages). Null with error set when the first file cannot be made; a
// series that fails removes the frames it wrote.
std::unique_ptr<FrameSink> make_png_recorder(const FramePattern& pattern, const std::string& path,
                                             const PictureSize& size, const vga::Font* font,
                                             std::string& error);

// The frames shots name. Null with error set when one of the files cannot be made.
std::unique_ptr<FrameSink> make_screenshot_taker(const std::vector<Screenshot>& shots,
                                                 const PictureSize& size, const vga::Font* font,
                                                 std::string& error);

}  // namespace outward::host
