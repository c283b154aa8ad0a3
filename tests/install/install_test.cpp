// make install's layout under a scratch DESTDIR and make uninstall taking it
// back; debian/ against what the build says of itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/install/installed_files.h"
#include "tests/install/shell.h"
#include "tests/support/run_program.h"

namespace {

using namespace outward::test;
namespace fs = std::filesystem;

const std::string SOURCE = OUTWARD_SOURCE_DIR;
const std::string BUILD = OUTWARD_BUILD_DIR;

// Lists whatever is not a folder, as paths relative to root. The iterator throws when root does
// not exist, so root itself must outlast the uninstall for the check below to run.
std::vector<std::string> files_under(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), root).string());
  }
  return files;
}

TEST(Install, PutsEverythingUnderThePrefixAndUninstallTakesItBack) {
  const std::string dir = scratch_dir("install");
  // DESTDIR goes in front of the prefix, so bin/outward lands in dir +
  // "/root/opt/outward-test/bin/outward".
  const std::string prefix = "/opt/outward-test", root = dir + "/root", at = root + prefix;
  const Shell install = shell(
      "DESTDIR=" + quote(root) + " cmake --install " + quote(BUILD) + " --prefix " + prefix, dir);
  ASSERT_EQ(install.status, 0) << install.err;
  for (const std::string& f : installed_files("share/zsh/site-functions")) {
    EXPECT_TRUE(fs::exists(at + "/" + f)) << f;
  }
  for (const char* f :
       {"share/man/man1/outward.1", "share/doc/outward/README.md", "share/doc/outward/LICENSE"}) {
    EXPECT_TRUE(fs::exists(at + "/" + f)) << f;
  }
  // The installed program finds its video module beside it.
  const Shell run = shell(quote(at + "/bin/outward") +
                              " --display none --clock 0 --press-after 5 --record-size 320x240"
                              " --record run.mp4",
                          dir);
  EXPECT_EQ(run.status, 0) << run.err;
  // file_size throws when the file is missing, so a run that records nothing fails here too.
  EXPECT_GT(fs::file_size(dir + "/run.mp4"), 0u);

  // The script gets the same prefix and root the install used, since it has to find the same files
  // again.
  const Shell uninstall = shell(
      quote(SOURCE + "/dist/uninstall") + " " + quote(BUILD) + " " + prefix + " " + quote(root),
      dir);
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_EQ(files_under(root), std::vector<std::string>{});
  // files_under passes over folders, so an empty one left behind shows up only in these two
  // checks.
  EXPECT_FALSE(fs::exists(at + "/lib/outward"));
  EXPECT_FALSE(fs::exists(at + "/share/doc/outward"));
}

// debian/ says again what tools/packages says the program needs; these keep
// them the same: the build dependencies, and the version.
TEST(PackageSource, BuildDependsOnWhatTheProgramBuildsWith) {
  // Sets, so neither the order nor a repeated name matters, and EXPECT_EQ catches a package
  // missing from either side.
  std::set<std::string> control, table;
  std::istringstream in(read_file(SOURCE + "/debian/control"));
  bool in_field = false;
  for (std::string line; std::getline(in, line);) {
    // The field starts on its own line, whose 14 characters of "Build-Depends:" are cut off, and
    // goes on over lines that begin with a space. Any other line, an empty one included, ends it.
    if (line.rfind("Build-Depends:", 0) == 0) {
      in_field = true;
      line = line.substr(14);
    } else if (line.empty() || line[0] != ' ') {
      in_field = false;
    }
    if (!in_field) continue;
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, ',');) {
      std::istringstream name(item);
      std::string n;
      // Reading one word drops a version bound: " cmake (>= 3.25)" gives "cmake". The blank piece
      // around a trailing comma gives no word and is passed over.
      if (name >> n && n != "debhelper-compat") control.insert(n);
    }
  }
  std::istringstream rows(read_file(SOURCE + "/tools/packages"));
  for (std::string line; std::getline(rows, line);) {
    std::istringstream fields(line);
    std::string group, package;
    // Only the first two words of a row count; a blank row leaves group empty and matches nothing
    // below.
    fields >> group >> package;
    // The compiler is build-essential, which every Debian build has.
    if ((group == "build" || group == "window" || group == "terminal" || group == "record") &&
        package != "g++") {
      table.insert(package);
    }
  }
  EXPECT_EQ(control, table);
  const std::string changelog = read_file(SOURCE + "/debian/changelog");
  // Only the first line, the newest entry's heading, is compared, and it must match to the letter.
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
            std::string("outward (") + OUTWARD_VERSION + ") unstable; urgency=medium");
}

}  // namespace
