// --record FILE.mp4|.mkv|.webm: one video frame per display frame, at the
// display's own rate (time base 1000 / 70086 s), through FFmpeg's libraries.
#pragma once

#include <memory>
#include <string>

#include "platform/host/app/frontend.h"
#include "platform/host/picture/picture.h"

namespace outward::host {

// The container for a file name's extension ("mp4", "matroska", "webm"), or null.
const char* video_format(const std::string& path);

// Null with error set when the file or the encoder cannot be made. FFmpeg's
// libraries bring some 130 shared libraries with them, a good part of the
// program's start-up time, so the program keeps the encoder in a module of
// its own (outward-video.so beside it, or in ../lib/outward) and loads it only
// for a video; programs that link the encoder in (the tests) use it directly.
// format is the container video_format names.
std::unique_ptr<FrameSink> make_video_recorder(const std::string& path, const char* format,
                                               const PictureSize& size, const vga::Font* font,
                                               std::string& error);

// Loads the encoder module if need be; false with error (what to do) if it cannot.
bool video_encoder_ready(std::string& error);

// The encoder itself (record_video.cpp).
using VideoRecorderMaker = std::unique_ptr<FrameSink> (*)(const std::string&, const char*,
                                                          const PictureSize&, const vga::Font*,
                                                          std::string&);
std::unique_ptr<FrameSink> make_ffmpeg_recorder(const std::string& path, const char* format,
                                                const PictureSize& size, const vga::Font* font,
                                                std::string& error) __attribute__((weak));

}  // namespace outward::host
