// The recording's own pieces on exact values: the LZW coder against giflib's
// decoder, GIF timing, frame-number patterns, the progress line, and the
// memory the video encoder gives back.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "platform/host/record/gif.h"
#include "platform/host/record/lzw.h"
#include "platform/host/record/png_frames.h"
#include "platform/host/record/progress.h"
#include "platform/host/record/video/zero_pages.h"

namespace outward::host {
namespace {

// Encodes pixels (given as runs) into a one-image GIF in memory and decodes it with giflib.
std::vector<std::uint8_t> round_trip(
    int bits, const std::vector<std::pair<std::uint8_t, std::uint32_t>>& runs, int width) {
  LzwEncoder lzw;
  // GIF codes start from at least 2 bits, even for two colours. giflib writes the code size byte
  // from the colour map with the same minimum, so the two must agree.
  lzw.begin(std::max(bits, 2));
  std::size_t total = 0;
  for (auto [pixel, count] : runs) {
    // Single pixels and runs take different entry points into the same stream, so a case that
    // mixes them also tests the change from one to the other.
    if (count == 1) {
      lzw.put(pixel);
    } else {
      lzw.put_run(pixel, count);
    }
    total += count;
  }
  const std::vector<std::uint8_t> codes = lzw.end();
  // Exact only when the runs fill whole rows; the caller pads the last row before calling.
  const int height = static_cast<int>(total / static_cast<std::size_t>(width));

  std::vector<std::uint8_t> file;
  int error = 0;
  GifFileType* out = EGifOpen(
      &file,
      [](GifFileType* g, const GifByteType* b, int n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(g->UserData);
        v->insert(v->end(), b, b + n);
        return n;
      },
      &error);
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  EXPECT_EQ(EGifPutScreenDesc(out, width, height, 8, 0, nullptr), GIF_OK);
  EXPECT_EQ(EGifPutImageDesc(out, 0, 0, width, height, false, map), GIF_OK);
  std::vector<std::uint8_t> block;
  // GIF data goes in sub-blocks of at most 255 bytes, each led by its length: 600 bytes become
  // blocks of 255, 255 and 90.
  for (std::size_t i = 0; i < codes.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - i);
    block.assign(1, static_cast<std::uint8_t>(n));
    block.insert(block.end(), codes.begin() + static_cast<long>(i),
                 codes.begin() + static_cast<long>(i + n));
    EXPECT_EQ(i == 0 ? EGifPutCode(out, 0, block.data()) : EGifPutCodeNext(out, block.data()),
              GIF_OK);
  }
  // A null block writes the zero-length sub-block that ends the image data; without it the decoder
  // would read on past the codes.
  EXPECT_EQ(EGifPutCodeNext(out, nullptr), GIF_OK);
  EGifCloseFile(out, &error);
  GifFreeMapObject(map);

  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
  } reader{&file, 0};
  GifFileType* in = DGifOpen(
      &reader,
      [](GifFileType* g, GifByteType* b, int n) {
        auto* r = static_cast<Reader*>(g->UserData);
        // Clamped to what is left, so reading past the end gives a short count instead of running
        // over the vector.
        const int k = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(n), r->bytes->size() - r->at));
        std::memcpy(b, r->bytes->data() + r->at, static_cast<std::size_t>(k));
        r->at += static_cast<std::size_t>(k);
        return k;
      },
      &error);
  EXPECT_NE(in, nullptr);
  EXPECT_EQ(DGifSlurp(in), GIF_OK) << GifErrorString(in->Error);
  std::vector<std::uint8_t> pixels;
  // Without exactly one decoded image the result stays empty, and the caller's comparison fails
  // instead of reading missing pixels.
  if (in->ImageCount == 1) {
    pixels.assign(in->SavedImages[0].RasterBits, in->SavedImages[0].RasterBits + total);
  }
  DGifCloseFile(in, &error);
  return pixels;
}

TEST(Lzw, DecodesToTheSamePixels) {
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 random(7);
  struct Case {
    const char* name;
    int bits;
    int width;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> runs;
  };
  std::vector<Case> cases;
  // Makes runs of random colours, each 1 to longest pixels long, that add up to exactly n. With
  // longest 1 every run is a single pixel; neighbouring runs may share a colour.
  auto noise = [&](int bits, std::size_t n, std::uint32_t longest) {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> runs;
    std::size_t total = 0;
    while (total < n) {
      const auto pixel = static_cast<std::uint8_t>(random() % (1u << bits));
      // The last run is cut to what remains, which keeps n - total from wrapping below zero.
      const std::uint32_t count =
          std::min<std::uint32_t>(static_cast<std::uint32_t>(1 + random() % longest),
                                  static_cast<std::uint32_t>(n - total));
      runs.push_back({pixel, count});
      total += count;
    }
    return runs;
  };
  // Single pixels of every alphabet, enough for several dictionary resets.
  cases.push_back({"one colour bit", 1, 100, noise(1, 100 * 100, 1)});
  cases.push_back({"eight bits", 8, 640, noise(8, 640 * 100, 1)});
  cases.push_back({"short runs", 4, 640, noise(4, 640 * 200, 12)});
  // A transparent background with sparse changes, as a starfield frame.
  std::vector<std::pair<std::uint8_t, std::uint32_t>> stars;
  for (int i = 0; i < 3000; ++i) {
    // 50 to 449 background pixels, then 2 or 3 pixels of a colour from 1 to 3.
    stars.push_back({0, 50 + random() % 400});
    stars.push_back({static_cast<std::uint8_t>(1 + random() % 3), 2 + random() % 2});
  }
  cases.push_back({"sparse changes", 2, 640, stars});
  cases.push_back({"one long run", 3, 640, {{5, 640 * 480}}});
  cases.push_back(
      {"alternating long runs",
       2,
       64,
       {{1, 1000}, {2, 3000}, {1, 5000}, {3, 7}, {1, 8}, {2, 9}, {0, 1}, {1, 3}, {2, 4}, {3, 4}}});
  for (Case& c : cases) {
    std::vector<std::uint8_t> expected;
    for (auto [pixel, count] : c.runs) expected.insert(expected.end(), count, pixel);
    // Whole rows: the last one completed with colour 0.
    const auto width = static_cast<std::size_t>(c.width);
    if (const std::size_t rest = expected.size() % width; rest != 0) {
      // The same pixels go into the input and the expectation. The alternating case has 9036
      // pixels, 12 past a multiple of 64, so 52 are added to make 142 rows.
      c.runs.push_back({0, static_cast<std::uint32_t>(width - rest)});
      expected.insert(expected.end(), width - rest, 0);
    }
    EXPECT_EQ(round_trip(c.bits, c.runs, c.width), expected) << c.name;
  }
}

TEST(GifTiming, StartsRoundToTheNearestHundredth) {
  // A frame lasts 7184 / 5035, about 1.427 hundredths: frame 2 starts at 2.85, rounded to 3, and
  // frame 4 at 5.71, rounded to 6.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 1}, {2, 3}, {4, 6}, {70, 100}, {5035, 7184}, {10070 + 2, 14368 + 3}};
  for (auto [frames, hundredths] : cases) EXPECT_EQ(gif_hundredths(frames), hundredths) << frames;
  // Every second frame lasts 2 or 3 hundredths and the sum never drifts half a hundredth.
  for (std::uint64_t n = 0; n < 200000; n += 2) {
    // Two frames last about 2.854 hundredths. Starts 0, 3, 6, 9, 11 give steps of 3, 3, 3, 2; a
    // constant step of 3 would be 0.59 ahead after four steps.
    const std::uint64_t d = gif_hundredths(n + 2) - gif_hundredths(n);
    ASSERT_TRUE(d == 2 || d == 3) << n;
    ASSERT_LE(
        std::abs(static_cast<double>(gif_hundredths(n)) - static_cast<double>(n) * 7184.0 / 5035.0),
        0.5)
        << n;
  }
}

TEST(FramePattern, ParsesOneNumber) {
  struct Case {
    const char* text;
    bool valid;
    std::uint64_t frame;
    const char* name;
  };
  // A valid pattern has one %d, optionally with a width and zero padding, and %% stands for a
  // percent sign. The width is a minimum, so 123 survives %02d. Rejected are no number, two
  // numbers, another conversion, a missing d, a lone percent sign and a three-digit width.
  const Case cases[] = {
      {"frames/%05d.png", true, 42, "frames/00042.png"},
      {"%d.png", true, 1234567, "1234567.png"},
      {"a%%b/%3d.png", true, 7, "a%b/  7.png"},
      {"%02d.png", true, 123, "123.png"},
      {"frames.png", false, 0, ""},
      {"%d-%d.png", false, 0, ""},
      {"%s.png", false, 0, ""},
      {"%5.png", false, 0, ""},
      {"100%.png", false, 0, ""},
      {"%123d.png", false, 0, ""},
  };
  for (const Case& c : cases) {
    const auto p = parse_frame_pattern(c.text);
    ASSERT_EQ(p.has_value(), c.valid) << c.text;
    if (p) {
      EXPECT_EQ(frame_file_name(*p, c.frame), c.name) << c.text;
    }
  }
}

TEST(Progress, CountsAndBar) {
  // 197 frames are fixed, and the 700 scale with 70 over the second argument: at 35 they become
  // 1400, giving 1597. A second argument of 0 leaves just the 197, and a negative first one gives
  // 0.
  EXPECT_EQ(expected_frames(700, 70), 897u);
  EXPECT_EQ(expected_frames(700, 35), 1597u);
  EXPECT_EQ(expected_frames(700, 0), 197u);
  EXPECT_EQ(expected_frames(-1, 70), 0u);
  // A recording's: 896 frames to the intro's end, then the credits held, 210
  // frames by default (3 s), as many as --hold gives between rounds (1 s: 70).
  const struct {
    std::int64_t press_after;
    std::uint64_t rounds;
    double hold;
    std::uint64_t frames;
  } recordings[] = {
      {700, 1, -1, 896 + 210},
      {700, 1, 0, 897},
      {700, 2, 1, 896 + 70 + 896 + 70},
      {700, 3, -1, 3 * 896 + 2 * 350 + 210},
      {700, 0, 1, 0},
      {-1, 1, -1, 0},
  };
  for (const auto& r : recordings) {
    Options o;
    o.press_after = r.press_after;
    o.rounds = r.rounds;
    // Every count but 1 loops. With 0 rounds, or without a key press (-1), no total is expected. A
    // hold of -1 picks the defaults: three rounds take 3 * 896, two holds of 350 between them and
    // 210 at the end, 3598 in all. A hold of 0 still leaves one frame, hence 897.
    o.loop = r.rounds != 1;
    o.hold = r.hold;
    EXPECT_EQ(expected_recording_frames(o), r.frames) << r.rounds << " rounds, hold " << r.hold;
  }
  // Half of the frames fill 15 of the bar's 30 places, and the rate is shown without decimals.
  EXPECT_EQ(progress_line(449, 898, 3210.4),
            "recording [###############...............]  50% 449/898 frames, 3210 frames/s");
  // More frames than expected stop the bar and the percentage at 100, while the counts are shown
  // as they are.
  EXPECT_EQ(progress_line(1000, 898, 10),
            "recording [##############################] 100% 1000/898 frames, 10 frames/s");
  // A total of 0 means it is unknown, so there is no bar or percentage to work out.
  EXPECT_EQ(progress_line(12, 0, 5), "recording: 12 frames, 5 frames/s");
}

// Memory mapped after the snapshot gives back its resident all-zero pages,
// which then read as zeros; a page holding data, and memory mapped before,
// stay resident; while another thread runs, nothing is given back.
TEST(ZeroPages, OnlyNewPagesOfZerosAreGivenBack) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t PAGES = 4;
  auto resident_zeros = [&] {
    void* p =
        mmap(nullptr, PAGES * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    std::memset(p, 0, PAGES * page);  // written, so resident
    return static_cast<std::uint8_t*>(p);
  };
  auto resident = [&](std::uint8_t* p) {
    std::vector<unsigned char> pages(PAGES);
    EXPECT_EQ(mincore(p, PAGES * page, pages.data()), 0);
    std::string flags;
    // Only the lowest bit of each mincore byte tells whether the page is resident, so the others
    // are masked off.
    for (unsigned char v : pages) flags += (v & 1) != 0 ? 'R' : '-';
    return flags;
  };
  std::uint8_t* old = resident_zeros();
  // The snapshot has to fall between the two mappings: it is what makes one old and the other new.
  const std::vector<AddressRange> before = anonymous_mappings();
  std::uint8_t* fresh = resident_zeros();
  // One non-zero byte in the second page must keep that whole page, which gives the pattern -R--
  // below.
  fresh[page + 100] = 7;
  // A lower bound, since other memory mapped after the snapshot may hold zero pages too.
  EXPECT_GE(release_zero_pages(before), 3 * page);
  EXPECT_EQ(resident(old), "RRRR");
  EXPECT_EQ(resident(fresh), "-R--");
  // Comes after the residency check, because reading a released page maps it in again.
  for (std::size_t i = 0; i < PAGES * page; ++i) {
    ASSERT_EQ(fresh[i], i == page + 100 ? 7 : 0) << i;
  }
  munmap(old, PAGES * page);

  // Another thread could write a page between its check and its release.
  const std::vector<AddressRange> again = anonymous_mappings();
  std::uint8_t* raced = resident_zeros();
  std::promise<void> checked;
  // The thread blocks on the future, so it is certain to exist during the release call below.
  std::thread other([done = checked.get_future()] { done.wait(); });
  EXPECT_EQ(release_zero_pages(again), 0u);
  // Must come before the join, which would otherwise wait for ever on the blocked thread.
  checked.set_value();
  other.join();
  // These pages are new and all zero, so only the second thread can have kept them resident.
  EXPECT_EQ(resident(raced), "RRRR");
  munmap(raced, PAGES * page);
  munmap(fresh, PAGES * page);
}

}  // namespace
}  // namespace outward::host
