// The intro's star code on this machine's x87, compiled as the DOS build
// compiles it and run with the DOS start-up's control word, against the native
// SSE2 build of the same sources: the window and the star table must agree at
// every checkpoint of every run. Builds with a wrong control word must not,
// which shows the comparison can see an x87 that rounds differently.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string SSE2 = OUTWARD_X87_SSE2;
const std::string X87 = OUTWARD_X87_387;
const std::string X87_SINGLE = OUTWARD_X87_SINGLE;
const std::string X87_CHOP = OUTWARD_X87_CHOP;

// star_run's table lines, field by field.
const std::vector<std::string> TABLE_FIELDS = {
    "index", "depth", "home_x", "home_y", "delay", "tick", "colour", "drawn", "scale", "x", "y"};

// A seed whose star 70 has home (160, 100) and delay 1: it moves on every
// pass and never leaves the screen, so its depth goes from 100 to 65,535 and
// wraps to 0 on pass 65,436, and the pass after that recycles it.
constexpr std::uint32_t CENTRE_CLOCK = 149;
constexpr int CENTRE_STAR = 70;
constexpr std::uint32_t CENTRE_WRAP_PASS = 65536 - 100;

std::string run(const std::string& program, const std::string& args) {
  const std::string command = "'" + program + "' " + args;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command + " failed (status " + std::to_string(status) + ")");
  }
  return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

std::string digests_args(std::uint32_t passes, std::uint32_t every,
                         const std::vector<std::uint32_t>& clocks) {
  std::string args = "digests " + std::to_string(passes) + " " + std::to_string(every);
  for (std::uint32_t c : clocks) args += " " + std::to_string(c);
  return args;
}

std::size_t first_mismatch(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// Where the runs of programs a and b first part: empty if they never do, else
// the clock, the pass and the first star and field that differ after it.
std::string first_difference(const std::string& a, const std::string& b, std::uint32_t passes,
                             std::uint32_t every, const std::vector<std::uint32_t>& clocks) {
  const auto checkpoints_a = split(run(a, digests_args(passes, every, clocks)), '\n');
  const auto checkpoints_b = split(run(b, digests_args(passes, every, clocks)), '\n');
  const std::size_t line = first_mismatch(checkpoints_a, checkpoints_b);
  if (line == checkpoints_a.size() && line == checkpoints_b.size()) return "";
  if (line == checkpoints_a.size() || line == checkpoints_b.size()) return "one run ends early";
  const auto at = split(checkpoints_a[line], ' ');
  const auto clock = static_cast<std::uint32_t>(std::stoul(at[0]));
  const auto checkpoint = static_cast<std::uint32_t>(std::stoul(at[1]));

  // Pass by pass up to that checkpoint, then the two tables after the first
  // pass that differs.
  const auto passes_a = split(run(a, digests_args(checkpoint, 1, {clock})), '\n');
  const auto passes_b = split(run(b, digests_args(checkpoint, 1, {clock})), '\n');
  const std::size_t pass = first_mismatch(passes_a, passes_b) + 1;
  const std::string table_args = "table " + std::to_string(clock) + " " + std::to_string(pass);
  const auto table_a = split(run(a, table_args), '\n');
  const auto table_b = split(run(b, table_args), '\n');
  std::string where = "clock " + std::to_string(clock) + ", pass " + std::to_string(pass) + ": ";
  const std::size_t star = first_mismatch(table_a, table_b);
  if (star == table_a.size() || star == table_b.size()) return where + "the window only";
  const auto fields_a = split(table_a[star], ' '), fields_b = split(table_b[star], ' ');
  const std::size_t field = first_mismatch(fields_a, fields_b);
  if (field >= TABLE_FIELDS.size() || field >= fields_a.size() || field >= fields_b.size()) {
    return where + "star " + std::to_string(star) + ": unexpected line";
  }
  return where + "star " + std::to_string(star) + " " + TABLE_FIELDS[field] + " " +
         fields_a[field] + " against " + fields_b[field];
}

struct Case {
  std::string name;
  std::uint32_t passes;
  std::uint32_t every;
  std::vector<std::uint32_t> clocks;
};

// Short runs over many seeds, in shards that ctest runs side by side; long
// runs in which every star is recycled many times, one through the centre
// star's depth wrap.
std::vector<Case> cases() {
  constexpr std::uint32_t SHARDS = 8, CLOCKS_PER_SHARD = 32, CLOCK_STRIDE = 255;
  std::vector<Case> all;
  for (std::uint32_t shard = 0; shard < SHARDS; ++shard) {
    Case c{"ManySeeds" + std::to_string(shard), 1000, 250, {}};
    for (std::uint32_t i = 0; i < CLOCKS_PER_SHARD; ++i) {
      c.clocks.push_back((shard * CLOCKS_PER_SHARD + i) * CLOCK_STRIDE);
    }
    all.push_back(c);
  }
  all.push_back({"CentreStarPastItsDepthWrap", 70000, 1000, {CENTRE_CLOCK}});
  all.push_back({"LongRunSeed1", 70000, 1000, {0}});
  all.push_back({"LongRunRecentDate", 70000, 1000, {1700000000}});
  return all;
}

// Test names as ctest lists them: the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class X87Matches : public testing::TestWithParam<Case> {};

TEST_P(X87Matches, Sse2AtEveryCheckpoint) {
  const Case& c = GetParam();
  EXPECT_EQ(first_difference(SSE2, X87, c.passes, c.every, c.clocks), "")
      << "first field is the SSE2 build's, second the x87 build's";
}

INSTANTIATE_TEST_SUITE_P(Runs, X87Matches, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& run) { return run.param.name; });

// The hex words as the DOS start-up loads them; fnstcw reads them back whole.
TEST(X87, EachBuildRunsWithItsControlWord) {
  EXPECT_EQ(run(SSE2, "fpu"), "sse2\n");
  EXPECT_EQ(run(X87, "fpu"), "x87 027f\n");
  EXPECT_EQ(run(X87_SINGLE, "fpu"), "x87 007f\n");
  EXPECT_EQ(run(X87_CHOP, "fpu"), "x87 0e7f\n");
}

TEST(X87, CentreStarCaseWrapsItsDepth) {
  const auto star = [](std::uint32_t pass) {
    const auto table = split(
        run(SSE2, "table " + std::to_string(CENTRE_CLOCK) + " " + std::to_string(pass)), '\n');
    return split(table.at(CENTRE_STAR), ' ');
  };
  const auto wrapped = star(CENTRE_WRAP_PASS);
  EXPECT_EQ(wrapped[2], "160");  // home_x
  EXPECT_EQ(wrapped[3], "100");  // home_y
  EXPECT_EQ(wrapped[4], "1");    // delay
  EXPECT_EQ(wrapped[1], "0");    // depth: 100 + 65,436 moves, wrapped
  const auto recycled = star(CENTRE_WRAP_PASS + 1);
  EXPECT_EQ(recycled[1], "50");        // depth
  EXPECT_EQ(recycled[8], "3f000000");  // scale 0.5
}

struct Fault {
  std::string name;
  const std::string* program;
};

void PrintTo(const Fault& f, std::ostream* out) {
  *out << f.name;
}

class X87Fault : public testing::TestWithParam<Fault> {};

TEST_P(X87Fault, IsSeenOnTheCentreStarSeed) {
  const std::string where = first_difference(SSE2, *GetParam().program, 1000, 100, {CENTRE_CLOCK});
  EXPECT_NE(where, "");
  std::printf("%s first differs at %s\n", GetParam().name.c_str(), where.c_str());
}

INSTANTIATE_TEST_SUITE_P(ControlWords, X87Fault,
                         testing::Values(Fault{"SinglePrecision", &X87_SINGLE},
                                         Fault{"RoundTowardZero", &X87_CHOP}),
                         [](const testing::TestParamInfo<Fault>& fault) {
                           return fault.param.name;
                         });

}  // namespace
