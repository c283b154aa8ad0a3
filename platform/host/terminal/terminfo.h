// What the terminfo database says of the terminal named by TERM.
#pragma once

#include "platform/host/text/terminal_colour.h"

namespace outward::host {

// The colour capabilities of TERM's entry; colors -1 when there is none.
TermColours terminfo_colours();

}  // namespace outward::host
