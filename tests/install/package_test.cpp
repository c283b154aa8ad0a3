// The Debian package unpacked into a scratch root, run from there, and
// checked by lintian.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/install/installed_files.h"
#include "tests/install/shell.h"
#include "tests/support/run_program.h"

namespace {

using namespace outward::test;
namespace fs = std::filesystem;

const std::string BUILD = OUTWARD_BUILD_DIR;

// Finds a file in the build's deb folder by its ending, or gives "" when none fits. The underscore
// in "outward_" keeps out packages whose longer names merely start with outward, such as
// outward-dbgsym_1.0_amd64.deb. With several matches, the folder's unspecified order decides.
std::string deb_path(const std::string& suffix) {
  for (const auto& e : fs::directory_iterator(BUILD + "/deb")) {
    const std::string name = e.path().filename().string();
    // The length test comes first because name.size() - suffix.size() is unsigned and would wrap
    // round for a shorter name.
    if (name.rfind("outward_", 0) == 0 && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return e.path().string();
    }
  }
  return "";
}

// Each test gets the package unpacked afresh. dpkg -x only extracts the files: it installs no
// dependencies and runs no maintainer scripts, so the libraries must already be on the machine.
class Package : public testing::Test {
 protected:
  void SetUp() override {
    deb_ = deb_path(".deb");
    // A fatal failure in SetUp keeps the test's body from running, so the tests can rely on deb_
    // and root_.
    ASSERT_NE(deb_, "") << "no package in " << BUILD << "/deb";
    dir_ = scratch_dir("package");
    // The relative "root" falls inside dir_, because shell changes to that folder first.
    const Shell unpack = shell("dpkg -x " + quote(deb_) + " root", dir_);
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    root_ = dir_ + "/root";
  }
  std::string deb_, dir_, root_;
};

TEST_F(Package, RunsAsTheBuiltProgramDoes) {
  const std::string args = " --display none --clock 0";
  const Shell installed = shell(quote(root_ + "/usr/bin/outward") + args, dir_);
  // OUTWARD must be set in the environment: getenv's result goes straight into a string, which
  // cannot be made from null.
  const Shell built = shell(quote(std::getenv("OUTWARD")) + args, dir_);
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.err, "");
  EXPECT_NE(installed.out.find("Coding:"), std::string::npos);  // the credits bytes
  EXPECT_EQ(installed.out, built.out);
  const Shell version = shell(quote(root_ + "/usr/bin/outward") + " --version", dir_);
  EXPECT_EQ(version.out, shell(quote(std::getenv("OUTWARD")) + " --version", dir_).out);
  // The video module, from /usr/lib/outward.
  const Shell record = shell(quote(root_ + "/usr/bin/outward") + args +
                                 " --press-after 5 --record-size 320x240 --record run.webm",
                             dir_);
  EXPECT_EQ(record.status, 0) << record.err;
  EXPECT_GT(fs::file_size(dir_ + "/run.webm"), 0u);
}

TEST_F(Package, HasItsManualPageAndFilesWhereTheirUsersLook) {
  // A fixed width keeps the page's line breaks from depending on the terminal.
  const Shell man =
      shell("MANWIDTH=80 man -l " + quote(root_ + "/usr/share/man/man1/outward.1.gz"), dir_);
  EXPECT_EQ(man.status, 0) << man.err;
  EXPECT_NE(man.out.find("--display auto|none|window|terminal"), std::string::npos);
  for (const std::string& f : installed_files("share/zsh/vendor-completions")) {
    EXPECT_TRUE(fs::exists(root_ + "/usr/" + f)) << f;
  }
  for (const char* f : {"copyright", "README.md.gz", "changelog.gz"}) {
    EXPECT_TRUE(fs::exists(root_ + "/usr/share/doc/outward/" + f)) << f;
  }
  // An if rather than GTEST_SKIP, so that without the validator the checks above still count.
  if (have_command("desktop-file-validate")) {
    const Shell desktop = shell(
        "desktop-file-validate " + quote(root_ + "/usr/share/applications/outward.desktop"), dir_);
    EXPECT_EQ(desktop.status, 0) << desktop.out;
  }
}

// The font package by name, and the libraries as the program and its module
// link them (found by dh_shlibdeps, not written down).
TEST_F(Package, DependsOnTheFontAndWhatItLinks) {
  const Shell depends = shell("dpkg-deb -f " + quote(deb_) + " Depends", dir_);
  ASSERT_EQ(depends.status, 0);
  // Names without their version numbers, matched as substrings: "libavcodec" is found in
  // "libavcodec59" and in a later one alike.
  for (const char* name : {"console-data", "libavformat", "libavcodec", "libavutil", "libx264",
                           "libvpx", "libsdl2", "libsixel", "libgif", "libpng", "libc6"}) {
    EXPECT_NE(depends.out.find(name), std::string::npos) << name << " in " << depends.out;
  }
}

TEST_F(Package, PassesLintian) {
  if (!have_command("lintian")) GTEST_SKIP() << "lintian is not installed";
  const Shell lintian = shell("lintian --fail-on error " + quote(deb_path(".changes")), dir_);
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  // --fail-on error lets warnings through with status 0; asking for empty output makes them fail
  // the test as well.
  EXPECT_EQ(lintian.out, "");
}

}  // namespace
