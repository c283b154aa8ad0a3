// --record FILE.mp4|.mkv|.webm: one video frame per display frame, at the
// display's own rate (time base 1000 / 70086 s), through FFmpeg's libraries.
#pragma once

#include <memory>
#include <string>

#include "platform/host/frontend.h"
#include "platform/host/record_picture.h"

namespace outward::host {

// The container for a file name's extension ("mp4", "matroska", "webm"), or null.
const char* video_format(const std::string& path);

// Null with error set when the file or the encoder cannot be made.
std::unique_ptr<FrameSink> make_video_recorder(const std::string& path, const PictureSize& size,
                                               const vga::Font* font, std::string& error);

}  // namespace outward::host
