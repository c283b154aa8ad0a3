// The text screen as files and as terminal output.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/text/terminal_colour.h"
#include "platform/vga/display.h"

namespace outward::host {

// The 4,000 bytes of text memory at B800h: character then attribute, row by row.
void write_text_memory(std::FILE* out, const vga::Display& d);

// The screen as UTF-8 with the DAC's colours at the terminal's depth (rows
// end in the screen's black, also on a light terminal), from row 1 down to
// the row above the cursor (or the last non-blank row below it), so a shell
// prompt appears where DOS would put it.
std::string text_screen_ansi(const vga::Display& d, ColourDepth depth = ColourDepth::DIRECT);

}  // namespace outward::host
