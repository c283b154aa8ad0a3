// The console font, read from the system (plain or gzip-compressed PSF).
#pragma once

#include <string>

#include "platform/vga/font.h"

namespace outward::host {

// Debian's console-data font, the one --font replaces.
constexpr const char* DEFAULT_FONT = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads and parses the font at path; on failure error says what to do next.
// Code page 437 characters the font lacks are drawn as a stand-in, with one
// warning line on standard error that counts them.
bool load_font(const std::string& path, vga::Font& font, std::string& error);

}  // namespace outward::host
