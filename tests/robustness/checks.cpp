/*
 * Holds what a run left behind against its own trace. Replaying the trace's mode switches and
 * palette loads gives the colours the screen could show near the end. The recording is then
 * decoded and must last until the expected frame and close on a picture drawn in those colours.
 * Failures go to gtest rather than to the caller, so these helpers belong inside a running test.
 */
#include "tests/robustness/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/vga/display.h"
#include "platform/vga/render.h"
#include "tests/record/record_support.h"
#include "tests/support/run_program.h"

namespace outward::test {

namespace fs = std::filesystem;

// Starts from an all-zero palette and stops at the first line of this frame or later, so the trace
// must be in frame order.
std::vector<std::uint8_t> palette_at(const std::vector<TraceLine>& trace, std::uint64_t frame) {
  std::vector<std::uint8_t> dac(768, 0);
  for (const TraceLine& t : trace) {
    if (t.frame >= frame) break;
    // A mode switch loads the mode's standard palette, as the BIOS does.
    if (t.op == "set_video_mode" && t.mode == 0x13) vga::standard_graphics_palette(dac.data());
    if (t.op == "set_video_mode" && t.mode == 0x03) vga::standard_text_palette(dac.data());
    // A load replaces the whole palette, so its line must carry all 768 bytes: expect_colours_of
    // reads 256 colours from the result.
    if (t.op == "set_palette") dac = t.rgb;
  }
  return dac;
}

std::vector<std::vector<std::uint8_t>> palettes_near_end(const std::vector<TraceLine>& trace) {
  const std::uint64_t end = trace.empty() ? 0 : trace.back().frame;
  std::vector<std::vector<std::uint8_t>> dacs;
  // The second bound keeps the unsigned subtraction from wrapping: a trace ending in frame 1 gives
  // the palettes for frames 1 and 0 only.
  for (std::uint64_t back = 0; back <= 2 && back <= end; ++back) {
    dacs.push_back(palette_at(trace, end - back));
  }
  return dacs;
}

namespace {

void expect_colours_of(const Image& frame, const std::vector<std::vector<std::uint8_t>>& dacs,
                       const std::string& what) {
  // Each palette is tried on the whole picture and one alone must explain every pixel; a mix of
  // two fails.
  std::size_t fewest = frame.pixels.size();
  for (const std::vector<std::uint8_t>& dac : dacs) {
    std::set<std::uint32_t> allowed;
    for (int i = 0; i < 256; ++i) allowed.insert(vga::dac_colour(dac.data(), i));
    std::size_t strays = 0;
    for (std::uint32_t p : frame.pixels) strays += allowed.count(p | 0xFF000000u) == 0;
    fewest = std::min(fewest, strays);
  }
  EXPECT_EQ(fewest, 0u) << what << ": the last frame is not the screen at the end";
}

}  // namespace

void expect_finished_recording(const std::string& dir, const std::string& file,
                               std::uint64_t end_frame,
                               const std::vector<std::vector<std::uint8_t>>& dacs,
                               const std::string& what) {
  if (file.ends_with(".gif")) {
    ASSERT_TRUE(fs::exists(dir + "/" + file)) << what << ": " << file << " was not renamed";
    const std::vector<GifFrame> frames = read_gif(dir + "/" + file);
    ASSERT_FALSE(frames.empty()) << what;
    // The delays add up to the run's length: the last frame was not dropped.
    double hundredths = 0;
    for (const GifFrame& f : frames) hundredths += f.delay;
    // About 1.427 hundredths of a second, so 700 frames last about 999; the tolerance of 2.5
    // frames is about 3.6.
    const double frame_hundredths = 100 * (800.0 * 449.0 / 25175000.0);
    EXPECT_NEAR(hundredths, static_cast<double>(end_frame) * frame_hundredths,
                2.5 * frame_hundredths)
        << what;
    expect_colours_of(frames.back().picture, dacs, what);
    return;
  }
  // A PNG per frame, named by frame number: the last is the frame at the end.
  const fs::path pattern = fs::path(dir) / file;
  char name[64];
  std::snprintf(name, sizeof name, pattern.filename().c_str(), static_cast<int>(end_frame));
  const std::string last = (pattern.parent_path() / name).string();
  ASSERT_TRUE(fs::exists(last)) << what << ": no " << last;
  // With %05d.png and end_frame 229, 00229.png must exist and 00230.png must not.
  std::snprintf(name, sizeof name, pattern.filename().c_str(), static_cast<int>(end_frame + 1));
  EXPECT_FALSE(fs::exists(pattern.parent_path() / name)) << what;
  expect_colours_of(read_png(last), dacs, what);
}

std::vector<TraceLine> committed_trace(const std::string& dir, const std::string& name,
                                       const std::string& what) {
  const std::string text = read_file(dir + "/" + name);
  // Checked on the raw text because parse_trace silently drops a last line that has no newline.
  EXPECT_TRUE(text.ends_with("\n")) << what << ": the trace is cut short";
  std::vector<TraceLine> trace = parse_trace(text);
  EXPECT_FALSE(trace.empty()) << what;
  if (!trace.empty()) {
    EXPECT_EQ(trace.back().op, "end") << what;
  }
  return trace;
}

}  // namespace outward::test
