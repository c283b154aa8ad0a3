// Whole headless runs of the built program against the golden record, whose
// window digests come from an independent reading of the starfield
// (reference.cpp); one test per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace outward {
namespace {

struct GoldenRun {
  std::string clock, press_after, window, text, trace;
  std::string line;  // as written in the record
};

std::vector<GoldenRun> golden_runs() {
  std::vector<GoldenRun> runs;
  std::ifstream in(OUTWARD_GOLDEN_RUNS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    GoldenRun run;
    std::istringstream(line) >> run.clock >> run.press_after >> run.window >> run.text >> run.trace;
    run.line = line;
    runs.push_back(run);
  }
  return runs;
}

bool is_digest(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// coreutils' sha256sum, so that the digest is no code of this project either.
std::string sha256_of(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::FILE* pipe = ::popen(("sha256sum < " + quoted).c_str(), "r");
  if (pipe == nullptr) return "cannot run sha256sum";
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  while (std::fgetc(pipe) != EOF) {
  }
  const int status = ::pclose(pipe);
  return got == 64 && status == 0 ? std::string(digest) : "sha256sum failed on " + path;
}

void PrintTo(const GoldenRun& g, std::ostream* os) {
  *os << "clock " << g.clock << " for " << g.press_after << " passes";
}

class Golden : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(Golden, RunMatchesTheRecord) {
  const GoldenRun& g = GetParam();
  ASSERT_TRUE(is_digest(g.window) && is_digest(g.text) && is_digest(g.trace))
      << "malformed row: " << g.line;
  const std::string dir = test::scratch_dir("golden-" + g.clock + "-" + g.press_after);
  const test::Run r = test::run_program(
      {"--display", "none", "--clock", g.clock, "--press-after", g.press_after, "--dump-window",
       "window", "--dump-text", "text", "--trace", "trace.jsonl"},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sha256_of(dir + "/window"), g.window)
      << "the window after " << g.press_after << " passes; compare it with the reference's: "
      << "outward_golden_reference assets/title.raw " << g.clock << " " << g.press_after
      << " | cmp - window";
  EXPECT_EQ(sha256_of(dir + "/text"), g.text) << "the text screen";
  EXPECT_EQ(sha256_of(dir + "/trace.jsonl"), g.trace) << "the trace";
}

// The last round of a loop is the run of its own clock: at 300 passes the
// intro returns 496 frames (196 + 300) into a round and --hold 2 adds 140
// (round(2 x 70.086)), so round 3 starts at frame 1272, 18.149 s of display
// (800 x 449 / 25,175,000 s a frame): from clock 1699999982 it reads
// 1700000000, a row of the record. --dump-window is that round's window.
TEST(GoldenLoop, LastRoundIsTheRunOfItsClock) {
  const std::vector<GoldenRun> runs = golden_runs();
  const auto row = std::find_if(runs.begin(), runs.end(), [](const GoldenRun& g) {
    return g.clock == "1700000000" && g.press_after == "300";
  });
  ASSERT_NE(row, runs.end()) << "the record has no row for clock 1700000000 at 300 passes";
  const std::string dir = test::scratch_dir("golden-loop");
  const test::Run r = test::run_program(
      {"--display", "none", "--clock", "1699999982", "--press-after", "300", "--loop", "3",
       "--hold", "2", "--dump-window", "window", "--dump-text", "text"},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sha256_of(dir + "/window"), row->window);
  EXPECT_EQ(sha256_of(dir + "/text"), row->text);
}

INSTANTIATE_TEST_SUITE_P(Record, Golden, ::testing::ValuesIn(golden_runs()),
                         [](const ::testing::TestParamInfo<GoldenRun>& run) {
                           std::string name =
                               "clock_" + run.param.clock + "_passes_" + run.param.press_after;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace outward
