// Which colours the terminal gets: the option, COLORTERM and terminfo.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/host/terminal/terminfo.h"
#include "platform/host/text/terminal_colour.h"
#include "tests/support/run_program.h"

// Tests the choice of colour depth in two halves: made-up inputs go straight to
// choose_colour_depth, and terminfo_colours reads real entries. For the second half a small source
// is compiled with tic into a scratch directory, and TERM and TERMINFO are pointed at one entry
// after another. Both variables belong to the whole process and keep the last case's values, so
// code run afterwards sees them.
extern char** environ;

namespace outward::host {
namespace {

constexpr ColourDepth DIRECT = ColourDepth::DIRECT, XTERM_256 = ColourDepth::XTERM_256,
                      ANSI_16 = ColourDepth::ANSI_16;

// A named depth beats the other inputs: "16" gives ANSI_16 even with truecolor and an RGB entry.
// Under "auto", 88 colours are too few for XTERM_256 and fall to ANSI_16.
TEST(ColourDepth, ChosenFromTheOptionThenColortermThenTerminfo) {
  struct Case {
    const char* option;
    const char* colorterm;
    TermColours terminfo;
    ColourDepth want;
  } cases[] = {
      {"auto", "truecolor", {8, false}, DIRECT},
      {"auto", "24bit", {-1, false}, DIRECT},
      {"auto", "yes", {256, false}, XTERM_256},  // another COLORTERM says nothing
      {"auto", nullptr, {256, true}, DIRECT},    // RGB or Tc
      {"auto", nullptr, {0x1000000, false}, DIRECT},
      {"auto", nullptr, {256, false}, XTERM_256},
      {"auto", nullptr, {88, false}, ANSI_16},
      {"auto", nullptr, {16, false}, ANSI_16},
      {"auto", nullptr, {8, false}, ANSI_16},
      {"auto", nullptr, {-1, false}, ANSI_16},  // no entry for TERM
      {"24bit", nullptr, {8, false}, DIRECT},
      {"256", "truecolor", {-1, false}, XTERM_256},
      {"16", "truecolor", {256, true}, ANSI_16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_colour_depth(c.option, c.colorterm, c.terminfo), c.want)
        << c.option << " " << (c.colorterm ? c.colorterm : "(unset)") << " colors "
        << c.terminfo.colors << (c.terminfo.rgb ? " RGB" : "");
  }
}

// Compiles a terminfo source into dir with tic; true when it worked.
bool compile_terminfo(const std::string& dir, const std::string& source) {
  const std::string path = dir + "/test.ti";
  // The temporary stream closes at the end of this statement, so the source is on disk before tic
  // opens it.
  std::ofstream(path) << source;
  // Without -x tic ignores capability names it doesn't know, and Tc and RGB would be missing from
  // the entries.
  std::vector<std::string> args = {"tic", "-x", "-o", dir, path};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "tic", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The real database for TERM: the system's entries, and entries with each
// form of RGB (flag, number, string) and tmux's Tc, compiled for the test.
TEST(Terminfo, ColoursAndDirectColourFromTheEntry) {
  const std::string dir = test::scratch_dir("terminfo");
  ASSERT_TRUE(compile_terminfo(dir,
                               "outward-tc|with Tc,\n\tTc, use=tmux-256color,\n"
                               "outward-rgb|with RGB,\n\tRGB, use=xterm-256color,\n"
                               "outward-rgb-number|with RGB#8,\n\tRGB#8, use=xterm-256color,\n"
                               "outward-rgb-string|with RGB=8/8/8,\n\tRGB=8/8/8, use=xterm,\n"));
  struct Case {
    const char* term;
    bool ours;
    int colors;
    bool rgb;
  } cases[] = {
      {"tmux-256color", false, 256, false},
      {"screen", false, 8, false},
      {"vt100", false, -1, false},
      {"no-such-terminal", false, -1, false},
      {"outward-tc", true, 256, true},
      {"outward-rgb", true, 256, true},
      {"outward-rgb-number", true, 256, true},
      {"outward-rgb-string", true, 8, true},
  };
  for (const Case& c : cases) {
    setenv("TERM", c.term, 1);
    // TERMINFO is searched before the system's database, so it is set just for the compiled
    // entries.
    if (c.ours) {
      setenv("TERMINFO", dir.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
    const TermColours got = terminfo_colours();
    EXPECT_EQ(got.colors, c.colors) << c.term;
    EXPECT_EQ(got.rgb, c.rgb) << c.term;
  }
}

}  // namespace
}  // namespace outward::host
