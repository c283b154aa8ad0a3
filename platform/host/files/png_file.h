// PNG output of rendered frames (0xAARRGGBB pixels, written as RGB).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/files/output_file.h"

namespace outward::host {

// Writes a width x height image to an open file; false with error on failure.
bool write_png(std::FILE* out, const std::uint32_t* pixels, int width, int height,
               std::string& error);

// Writes it to an opened output and commits it; false with the cause on failure.
bool save_png(OutputFile& file, const std::uint32_t* pixels, int width, int height,
              std::string& error);
// The same to path, by the rule every output follows.
bool save_png(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error);

}  // namespace outward::host
