// Output file names: extensions, and the numbered names of a series of frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace outward::host
