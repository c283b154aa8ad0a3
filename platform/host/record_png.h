// PNG output of recordings: a numbered file per frame (--record
// frames/%05d.png) and single frames (--screenshot FRAME:FILE.png).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/host/record_picture.h"

namespace outward::host {

// Whether path ends with extension (".png"), in any case.
bool has_extension(const std::string& path, const char* extension);

// A file name with one printf-style number in it: %d, %5d or %05d; %% is a
// percent sign. Parsed here, never handed to printf.
struct FramePattern {
  std::string before, after;
  int width = 0;
  bool zeros = false;
};

// The pattern in text, or nothing when it has no number or more than one.
std::optional<FramePattern> parse_frame_pattern(const std::string& text);
std::string frame_file_name(const FramePattern& pattern, std::uint64_t frame);

// Whether name is one of pattern's file names.
bool frame_name_matches(const FramePattern& pattern, const std::string& name);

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
