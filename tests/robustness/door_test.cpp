// Bad outputs and fonts are refused before anything runs: one line on
// standard error, status 2, no trace, no file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/run_program.h"

namespace outward::test {
namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The PSF2 header of an 8x16 font of 256 glyphs and a few glyphs of it.
std::string truncated_psf() {
  std::string h = {'\x72', '\xb5', '\x4a', '\x86', 0,  0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                   0,      1,      0,      0,      16, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0};
  return h + std::string(16 * 5, '\x18');
}

void write_gz(const std::string& path, const std::string& bytes) {
  gzFile gz = gzopen(path.c_str(), "wb");
  gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
}

TEST(BadInput, IsRefusedBeforeTheRun) {
  const std::string dir = scratch_dir("door");
  fs::create_directory(dir + "/folder");
  fs::create_directory(dir + "/shots.png");
  write(dir + "/afile", "a file where a folder should be");
  write(dir + "/empty.psf", "");
  write(dir + "/short.psf", truncated_psf());
  write_gz(dir + "/short.psf.gz", truncated_psf());
  const std::vector<std::string> fixture = {"afile",     "empty.psf",    "folder",
                                            "short.psf", "short.psf.gz", "shots.png"};
  // Each case runs with a trace and a text dump asked for, and after the
  // first word a good recording, so a refusal must also take those back.
  const std::vector<std::vector<std::string>> cases = {
      {"--record", "folder"},
      {"--record", "folder/"},
      {"--record", "afile/intro.gif"},
      {"--record", "/proc/outward-test.gif"},
      {"--record", "/proc/outward-test/%05d.png"},
      {"--record", "intro.bmp"},
      {"--record", "intro"},
      {"--record", "frames-%s.png"},
      {"--record", "frames-%d-%d.png"},
      {"--screenshot", "5:shots.png"},
      {"--screenshot", "5:/proc/outward-test.png"},
      {"--screenshot", "5:afile/shot.png"},
      {"--record-size", "640x"},
      {"--record-size", "x480"},
      {"--record-size", "640*480"},
      {"--record-size", "-640x480"},
      {"--record-size", "0x0"},
      {"--record-size", "640x480x2"},
      {"--record-size", "16385x100"},
      {"--record-size", "99999999999x480"},
      {"--font", "folder"},
      {"--font", "empty.psf"},
      {"--font", "short.psf"},
      {"--font", "short.psf.gz"},
      {"--font", "afile"},
      {"--font", "/dev/null"},
  };
  for (const auto& bad : cases) {
    std::vector<std::string> args = {"--display", "none",    "--press-after", "5",
                                     "--trace",   "t.jsonl", "--dump-text",   "d.bin"};
    if (bad[0] != "--record") args.insert(args.end(), {"--record", "good.gif"});
    args.insert(args.end(), bad.begin(), bad.end());
    const std::string what = bad[0] + " " + bad[1];
    const test::Run run = run_program(args, dir);
    EXPECT_EQ(run.status, 2) << what;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(run.err.rfind("outward: ", 0), 0u) << what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
    std::vector<std::string> left = list_dir(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, fixture) << what << " left a file";
    EXPECT_TRUE(fs::is_empty(dir + "/folder") && fs::is_empty(dir + "/shots.png")) << what;
  }
}

}  // namespace
}  // namespace outward::test
