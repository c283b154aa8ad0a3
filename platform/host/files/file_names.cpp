/*
 * Tests file extensions and handles numbered frame names. parse_frame_pattern splits a template
 * into the text before the number, the text after it, and the number's width and padding.
 * frame_file_name joins them again around a frame number. frame_name_matches goes backwards by
 * extracting the number, formatting it anew and comparing, so both directions share one formatting
 * rule.
 */
#include "platform/host/files/file_names.h"

#include <cctype>
#include <cstring>

namespace outward::host {

// Only path is lowered before the comparison, so extension has to be passed in lower case. A path
// that is nothing but the extension does not match.
bool has_extension(const std::string& path, const char* extension) {
  const std::size_t n = std::strlen(extension);
  if (path.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(path[path.size() - n + i]);
    if (std::tolower(c) != static_cast<unsigned char>(extension[i])) return false;
  }
  return true;
}

std::optional<FramePattern> parse_frame_pattern(const std::string& text) {
  FramePattern p;
  bool found = false;
  // Literal text goes to before until the number is found, then to after. For "shot%05d.png" that
  // gives "shot", zeros, width 5 and ".png".
  std::string* part = &p.before;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    if (found) return std::nullopt;
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '0') {
      p.zeros = true;
      ++j;
    }
    const std::size_t digits = j;
    // At most two digits are taken, so width stays within 99; a third digit fails the test for 'd'
    // below.
    while (j < text.size() && j - digits < 2 && std::isdigit(static_cast<unsigned char>(text[j]))) {
      p.width = p.width * 10 + (text[j] - '0');
      ++j;
    }
    if (j >= text.size() || text[j] != 'd') return std::nullopt;
    found = true;
    part = &p.after;
    i = j;
  }
  if (!found) return std::nullopt;
  return p;
}

std::string frame_file_name(const FramePattern& pattern, std::uint64_t frame) {
  std::string number = std::to_string(frame);
  if (number.size() < static_cast<std::size_t>(pattern.width)) {
    number.insert(0, static_cast<std::size_t>(pattern.width) - number.size(),
                  pattern.zeros ? '0' : ' ');
  }
  return pattern.before + number + pattern.after;
}

bool frame_name_matches(const FramePattern& pattern, const std::string& name) {
  const std::size_t fixed = pattern.before.size() + pattern.after.size();
  if (name.size() <= fixed || name.compare(0, pattern.before.size(), pattern.before) != 0 ||
      name.compare(name.size() - pattern.after.size(), pattern.after.size(), pattern.after) != 0) {
    return false;
  }
  std::string number = name.substr(pattern.before.size(), name.size() - fixed);
  if (!pattern.zeros) number.erase(0, number.find_first_not_of(' '));
  // Nineteen digits always fit in 64 bits, so stoull cannot overflow.
  if (number.empty() || number.size() > 19 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // Formatting again rejects wrong padding: with %05d, "007" parses as 7 but would be written
  // "00007".
  return frame_file_name(pattern, std::stoull(number)) == name;
}

}  // namespace outward::host
