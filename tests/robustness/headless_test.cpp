// Headless runs of the built program cut short by a signal, starved of
// memory, or left running for millions of passes: each ends cleanly and
// leaves finished outputs.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/robustness/checks.h"
#include "tests/robustness/child.h"
#include "tests/support/run_program.h"

namespace outward::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const TRACE = "t.jsonl";

std::vector<std::string> outward_with(std::vector<std::string> args) {
  args.insert(args.begin(), outward_path());
  return args;
}

// Headless, only the animation lasts: unpaced, it never reaches its key.
TEST(HeadlessSignals, EndTheRunWithFinishedOutputs) {
  struct Case {
    int sig;
    const char* record;
  };
  const Case cases[] = {
      {SIGINT, "x.gif"},  {SIGTERM, "frames/%05d.png"}, {SIGHUP, "x.gif"},
      {SIGQUIT, "x.gif"}, {SIGUSR1, "frames/%05d.png"}, {SIGUSR2, "x.gif"},
      {SIGALRM, "x.gif"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(strsignal(c.sig)) + " recording " + c.record;
    const std::string dir = scratch_dir("headless-signal");
    fs::create_directory(dir + "/frames");
    std::vector<std::string> args = {"--display",   "none",  "--clock",       "0",
                                     "--pass-rate", "0",     "--press-after", "1000000000000",
                                     "--trace",     TRACE,   "--dump-text",   "d.bin",
                                     "--record",    c.record};
    if (std::string(c.record).ends_with(".png")) {
      args.insert(args.end(), {"--record-size", "native"});
    }
    const pid_t pid = start_child(outward_with(args), dir);
    // The fade-in's palette loads flushed: the run is in its animation.
    const bool animating = wait_for_trace(
        dir, TRACE, [](const std::string& t) { return count_of(t, "set_palette") >= 62; }, 60s);
    std::this_thread::sleep_for(100ms);
    ::kill(pid, c.sig);
    const Ended ended = wait_child(pid, dir);
    EXPECT_TRUE(animating) << what;
    EXPECT_EQ(ended.status, 128 + c.sig) << what << ": " << ended.err;
    EXPECT_EQ(ended.err, "") << what;
    const std::vector<TraceLine> trace = committed_trace(dir, TRACE, what);
    EXPECT_EQ(phase_of(trace), Phase::animation) << what;
    EXPECT_EQ(read_file(dir + "/d.bin").size(), 4000u) << what;
    if (!trace.empty()) {
      expect_finished_recording(dir, c.record, trace.back().frame, palettes_near_end(trace), what);
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{}) << what;
    fs::remove_all(dir);
  }
}

// The n-th heap allocation fails (1: the work palette, 2 and 3: the fades'
// copies; 4: none does). The run still ends in text mode, the screen either
// blank or the whole credits, and every output is finished.
TEST(AllocationFaults, EndCleanlyInTextMode) {
  const std::vector<std::string> run = {"--display",     "none", "--clock", "0",
                                        "--press-after", "20",   "--trace", TRACE,
                                        "--dump-text",   "d.bin"};
  struct Case {
    int fail;
    const char* record;
    bool credits;  // the credits are on the screen at the end
  };
  const Case cases[] = {
      {4, "x.gif", true},           {1, "x.gif", false},           {2, "x.gif", true},
      {3, "x.gif", true},           {1, "frames/%05d.png", false}, {2, "frames/%05d.png", true},
      {3, "frames/%05d.png", true},
  };
  std::string credits_text, credits_dac;
  for (const Case& c : cases) {
    const std::string what = "--fail-alloc " + std::to_string(c.fail) + " recording " + c.record;
    const std::string dir = scratch_dir("alloc");
    fs::create_directory(dir + "/frames");
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--fail-alloc", std::to_string(c.fail), "--record", c.record});
    if (std::string(c.record).ends_with(".png")) {
      args.insert(args.end(), {"--record-size", "native"});
    }
    const Ended ended = wait_child(start_child(outward_with(args), dir), dir);
    EXPECT_EQ(ended.status, 0) << what << ": " << ended.err;
    EXPECT_EQ(ended.err, "") << what;
    const std::vector<TraceLine> trace = committed_trace(dir, TRACE, what);
    int mode = -1;
    for (const TraceLine& t : trace) {
      if (t.op == "set_video_mode") mode = t.mode;
    }
    EXPECT_EQ(mode, 3) << what << ": it did not end in text mode";
    const std::string text = read_file(dir + "/d.bin");
    const std::vector<std::uint8_t> dac = palette_at(trace, trace.empty() ? 0 : trace.back().frame);
    if (c.fail == 4) {
      credits_text = text;
      credits_dac.assign(dac.begin(), dac.end());
    }
    if (c.credits) {
      EXPECT_EQ(text, credits_text) << what << ": the credits are not whole";
      EXPECT_EQ(std::string(dac.begin(), dac.end()), credits_dac) << what;
    } else {
      std::string blank;
      for (int i = 0; i < 2000; ++i) blank += "\x20\x07";
      EXPECT_EQ(text, blank) << what;
      EXPECT_EQ(count_of(read_file(dir + "/" + TRACE), "set_palette"), 0) << what;
    }
    if (!trace.empty()) {
      // A run that completed shows its last screen to the end, which a
      // headless recording holds for 3 s: 210 frames (round(3 x 70.086)),
      // the trace's end frame the first of them.
      expect_finished_recording(dir, c.record, trace.back().frame + 209, {dac}, what);
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{}) << what;
    fs::remove_all(dir);
  }
}

#ifndef OUTWARD_LONG_PASSES
#define OUTWARD_LONG_PASSES 8000000
#endif

// Millions of unpaced passes, so every star's depth wraps many times: nothing
// reported, and the peak memory no higher than a short run's.
TEST(LongRun, ReportsNothingAndKeepsMemoryFlat) {
  const std::string dir = scratch_dir("long");
  auto run = [&](std::int64_t passes) {
    const Ended ended = wait_child(
        start_child(outward_with({"--display", "none", "--clock", "0", "--pass-rate", "0",
                                  "--press-after", std::to_string(passes), "--trace", TRACE}),
                    dir),
        dir, 600s);
    EXPECT_EQ(ended.status, 0) << passes << " passes: " << ended.err;
    EXPECT_EQ(ended.err, "") << passes << " passes";
    const std::vector<TraceLine> trace = committed_trace(dir, TRACE, "long run");
    EXPECT_EQ(phase_of(trace), Phase::hold) << passes << " passes";
    EXPECT_NE(read_file(dir + "/" + TRACE).find("\"passes\":" + std::to_string(passes) + ","),
              std::string::npos);
    return ended.max_rss_kb;
  };
  const long short_kb = run(10000);
  const long long_kb = run(OUTWARD_LONG_PASSES);
  EXPECT_LE(long_kb, short_kb + 2048)
      << "peak memory grew from " << short_kb << " KiB to " << long_kb << " KiB over "
      << OUTWARD_LONG_PASSES << " passes";
  RecordProperty("short_run_max_rss_kb", std::to_string(short_kb));
  RecordProperty("long_run_max_rss_kb", std::to_string(long_kb));
}

}  // namespace
}  // namespace outward::test
