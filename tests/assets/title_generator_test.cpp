// The title generator: a rerun remakes the committed files byte for byte, the
// lettering covers exactly its non-background pixels, and failures are loud.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/tools/title_art.h"
#include "tests/support/run_program.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace outward {
namespace {

namespace fs = std::filesystem;

std::string source_path(const std::string& name) {
  return std::string(OUTWARD_SOURCE_DIR "/") + name;
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// that.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator with args (no shell) and returns its exit status.
int run_generator(const std::vector<std::string>& args) {
  // Owns the strings that argv points into. The pointers are taken only after the last insertion,
  // since growing the vector would move the strings and leave them dangling.
  std::vector<std::string> argv_s = {TITLE_GENERATOR};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Discards the messages the generator prints, which the failure cases provoke on purpose.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Unlike posix_spawnp this does not search PATH, so TITLE_GENERATOR has to be a usable path.
  // Errors come back as the return value, with 0 for success.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit status is only defined for a normal exit; death by a signal is reported as -1, like a
  // failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TitleGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns before the folder is made, and the test body does not run.
    if (!fs::exists(tools::DEFAULT_TITLE_FONT)) {
      GTEST_SKIP() << "no " << tools::DEFAULT_TITLE_FONT << " (Debian package fonts-dejavu-core)";
    }
    // Named after the running test, so the tests of this class do not share a folder.
    dir_ = test::scratch_dir(std::string("title-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  fs::path dir_;
};

TEST_F(TitleGenerator, RerunReproducesTheCommittedFilesByteForByte) {
  ASSERT_EQ(run_generator({dir_.string()}), 0);
  for (const char* name : {"title.raw", "title.pal"}) {
    const std::vector<std::uint8_t> made = read_bytes((dir_ / name).string());
    const std::vector<std::uint8_t> committed =
        read_bytes(source_path(std::string("assets/") + name));
    // Two unreadable files would both be empty and compare equal, so an empty committed file fails
    // first.
    ASSERT_FALSE(committed.empty()) << name;
    EXPECT_TRUE(made == committed) << name << " differs from the committed file: run make assets";
  }
}

TEST_F(TitleGenerator, EveryPixelTheLetteringTouchesIsNonZeroAndNoOtherIs) {
  static tools::TitleArt art;
  std::string error;
  ASSERT_TRUE(tools::make_title_art(tools::DEFAULT_TITLE_FONT, art, error)) << error;
  int faint = 0;
  for (int i = 0; i < tools::TITLE_PIXELS; ++i) {
    // Pixels are stored row by row: index TITLE_WIDTH is x 0, y 1.
    const int x = i % tools::TITLE_WIDTH, y = i / tools::TITLE_WIDTH;
    if (art.coverage[static_cast<std::size_t>(i)] > 0) {
      EXPECT_NE(art.picture[static_cast<std::size_t>(i)], 0) << "lettering pixel " << x << "," << y;
      // Coverage from 1 to 15 is where rounding could turn lettering into background 0. Counting
      // such pixels proves the check above really met some.
      if (art.coverage[static_cast<std::size_t>(i)] < 16) ++faint;
    } else {
      EXPECT_EQ(art.picture[static_cast<std::size_t>(i)], 0)
          << "background pixel " << x << "," << y;
    }
  }
  EXPECT_GT(faint, 0) << "expected anti-aliased edges with faint pixels";
}

TEST_F(TitleGenerator, FailsWithoutWritingWhenItCannotMakeTheFiles) {
  const std::string out = dir_.string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  // The missing directory lies inside the scratch folder, so a generator that created it would
  // fail the emptiness check as well.
  const std::vector<Case> cases = {
      {"no directory", {}},
      {"missing font", {"--font", out + "/none.ttf", out}},
      {"not a font", {"--font", source_path("assets/title.pal"), out}},
      {"missing directory", {out + "/absent"}},
      {"unknown option", {"--size", "2", out}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(run_generator(c.args), 0) << c.what;
    // One folder serves every case, so files left by an early case also show up in the later ones.
    EXPECT_TRUE(fs::is_empty(dir_)) << c.what << " left files behind";
  }
}

}  // namespace
}  // namespace outward
