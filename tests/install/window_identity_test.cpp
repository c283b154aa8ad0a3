// The window as a desktop sees it, on a private Xvfb: the class the desktop
// entry names (StartupWMClass=outward) and an icon.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/install/shell.h"
#include "tests/support/run_program.h"

namespace {

using namespace outward::test;

TEST(WindowIdentity, HasTheDesktopEntrysClassAndAnIcon) {
  const std::string script =
      quote(std::getenv("OUTWARD")) +
      " --display window --clock 0 --press-after 100000 >/dev/null 2>&1 & pid=$!\n"
      "id=$(timeout 20 xdotool search --sync --onlyvisible --class '^outward$' | head -1)\n"
      "xprop -id \"$id\" WM_CLASS _NET_WM_ICON | head -n 2\n"
      "kill $pid; wait $pid\n";
  const Shell s = shell("timeout 60 xvfb-run -a sh -c " + quote(script), scratch_dir("window"));
  EXPECT_NE(s.out.find("WM_CLASS(STRING) = \"outward\", \"outward\""), std::string::npos)
      << s.out << s.err;
  EXPECT_NE(s.out.find("Icon (64 x 64)"), std::string::npos) << s.out;
}

}  // namespace
