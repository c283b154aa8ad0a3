#include "platform/host/terminal/terminfo.h"

// term.h defines many short macros (lines, columns, ...): kept to this file.
#include <term.h>

#include <cstdint>

namespace outward::host {

namespace {

// RGB may be a flag, a number or a string (the bits per colour); Tc is tmux's flag.
bool has_rgb() {
  const char* s = tigetstr("RGB");
  const bool string_given = s != nullptr && s != reinterpret_cast<char*>(std::intptr_t{-1});
  return tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || string_given || tigetflag("Tc") > 0;
}

}  // namespace

TermColours terminfo_colours() {
  TermColours c;
  int status = 0;
  // fd 1 is only asked its window size: nothing is sent or changed.
  if (setupterm(nullptr, 1, &status) != 0) return c;
  c.colors = tigetnum("colors");
  c.rgb = has_rgb();
  del_curterm(cur_term);
  return c;
}

}  // namespace outward::host
