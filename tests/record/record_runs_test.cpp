// Recordings of short reproducible runs of the built program, read back with
// giflib, libpng and FFmpeg and held against the headless renderer's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/record/record_support.h"
#include "tests/support/run_program.h"

namespace outward::test {
namespace {

namespace fs = std::filesystem;

// --press-after 20: the picture fades in over frames 2 to 65, stars move
// until 86, it fades out, and the credits fade in over frames 153 to 217.
// The run ends on frame 217; headless, a recording then holds the finished
// credits for 3 s by default: round(3 x 70.086) = 210 frames, 217 to 426, the
// cursor blinking.
constexpr int RUN_END = 217;
constexpr int LAST_FRAME = 426;
constexpr int FADE_STEP = 31, STARS = 81, CREDITS_FADE = 185;
const std::vector<std::string> RUN = {"--display", "none", "--clock", "0", "--press-after", "20"};

std::vector<std::string> with(std::vector<std::string> extra) {
  std::vector<std::string> args = RUN;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

test::Run must_run(const std::vector<std::string>& args, const std::string& dir) {
  test::Run run = run_program(args, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no progress bar where standard error is no terminal
  return run;
}

// frame as shown at width x height by nearest neighbour, the GIF's scaling.
Image nearest(const Image& frame, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.pixels.push_back(frame.at(x * frame.width / width, y * frame.height / height));
    }
  }
  return out;
}

double hundredths(int frames) {
  return frames * 100 * (800.0 * 449.0 / 25175000.0);
}

TEST(GifRecording, EveryOtherFrameExactlyAndOnTime) {
  const std::string dir = scratch_dir("gif");
  fs::create_directory(dir + "/native");
  must_run(with({"--record", "native/%03d.png", "--record-size", "native"}), dir);
  for (const auto& [size, width, height] :
       {std::tuple{"", 640, 480}, std::tuple{"1600x1200", 1600, 1200}}) {
    std::vector<std::string> args = {"--record", "intro.gif"};
    if (*size != '\0') args.insert(args.end(), {"--record-size", size});
    must_run(with(args), dir);
    const std::vector<GifFrame> gif = read_gif(dir + "/intro.gif");

    // Frames 1, 3, 5, ... each as rendered, the same one twice kept as one.
    std::vector<int> shown;
    std::vector<Image> expected;
    for (int f = 1; f <= LAST_FRAME; f += 2) {
      char name[32];
      std::snprintf(name, sizeof name, "/native/%03d.png", f);
      Image picture = nearest(read_png(dir + name), width, height);
      if (!expected.empty() && picture.pixels == expected.back().pixels) continue;
      shown.push_back(f);
      expected.push_back(std::move(picture));
    }
    ASSERT_EQ(gif.size(), expected.size()) << size;
    int total = 0;
    for (std::size_t i = 0; i < gif.size(); ++i) {
      ASSERT_EQ(gif[i].picture.pixels, expected[i].pixels) << size << " frame " << shown[i];
      const int end = i + 1 < gif.size() ? shown[i + 1] - 1 : LAST_FRAME;
      const long start_cs = std::lround(hundredths(shown[i] - 1));
      EXPECT_EQ(gif[i].delay, std::lround(hundredths(end)) - start_cs)
          << size << " frame " << shown[i];
      total += gif[i].delay;
    }
    EXPECT_LE(std::abs(total - hundredths(LAST_FRAME)), 1.0);
    // After the first, only what changed: the fading picture's rows, one star's worth.
    EXPECT_EQ(gif[0].w * gif[0].h, width * height);
    const std::size_t fade = static_cast<std::size_t>((FADE_STEP - 1) / 2);
    EXPECT_LT(gif[fade].h, height * 6 / 10) << size;
  }
}

// How long the finished credits stay, and whether the GIF plays for ever.
// The default hold is 210 frames (3 s); --hold 1 is round(70.086) = 70, held
// also between the rounds of a loop (each 216 frames to the intro's end);
// --hold 0 ends the recording on the frame the intro ends on, 217.
TEST(GifRecording, EndsOnTheHeldCreditsAndLoopsWhenAsked) {
  const std::string dir = scratch_dir("gif-end");
  const struct {
    std::vector<std::string> args;
    int last_frame, loop_count;
  } cases[] = {
      {{}, 426, -1},
      {{"--hold", "0"}, 217, -1},
      {{"--hold", "1", "--record-loop"}, 286, 0},
      {{"--loop", "2", "--hold", "1", "--record-loop"}, 572, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--record", "end.gif", "--record-size", "320x240"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    must_run(with(args), dir);
    const std::string what = std::to_string(c.last_frame);
    const std::vector<GifFrame> gif = read_gif(dir + "/end.gif");
    int total = 0, credits_images = 0;
    for (const GifFrame& f : gif) {
      // Each image after the one of the credits' last fade step (frame 217).
      if (total > std::lround(hundredths(216))) ++credits_images;
      total += f.delay;
    }
    EXPECT_EQ(total, std::lround(hundredths(c.last_frame))) << what;
    EXPECT_EQ(gif_loop_count(dir + "/end.gif"), c.loop_count) << what;
    // The cursor blinks on the held screen: it turns at every 16th frame, 224
    // to 416, each seen on the odd frame after.
    if (c.last_frame == 426) {
      EXPECT_EQ(credits_images, 13);
    }
  }
}

TEST(PngRecording, FramesAreTheScreenshotsOfTheSameFrames) {
  const std::string dir = scratch_dir("png");
  fs::create_directory(dir + "/frames");
  for (const char* size : {"400x300", "native"}) {
    std::vector<std::string> args = {"--record", "frames/%d.png", "--record-size", size};
    for (int f : {FADE_STEP, STARS, CREDITS_FADE, LAST_FRAME}) {
      args.insert(args.end(),
                  {"--screenshot", std::to_string(f) + ":shot" + std::to_string(f) + ".png"});
    }
    must_run(with(args), dir);
    EXPECT_EQ(list_dir(dir + "/frames").size(), static_cast<std::size_t>(LAST_FRAME)) << size;
    for (int f : {FADE_STEP, STARS, CREDITS_FADE, LAST_FRAME}) {
      const std::string n = std::to_string(f);
      const Image frame = read_png(dir + "/frames/" + n + ".png");
      EXPECT_EQ(frame.pixels, read_png(dir + "/shot" + n + ".png").pixels) << size << " " << n;
      const int width = std::string(size) == "native"    ? (f < 150 ? 320 : 720)
                        : std::string(size) == "400x300" ? 400
                                                         : 1600;
      EXPECT_EQ(frame.width, width) << size << " " << n;
    }
  }
}

// The fields ffprobe gives for a file's video stream.
std::string probe(const std::string& dir, const std::string& file) {
  return spawn({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                "-of", "default=noprint_wrappers=1", file},
               dir)
      .out;
}

// The display's rate, as FFmpeg takes a frame rate.
const std::string DISPLAY_RATE = "35043/500";

// FFmpeg with its chatter off, given options.
std::vector<std::string> ffmpeg(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

// How many frames decoding file at the display's rate gives.
int frames_shown(const std::string& dir, const std::string& file) {
  const Spawned crc =
      spawn(ffmpeg({"-i", file, "-vf", "fps=" + DISPLAY_RATE, "-f", "framecrc", "-"}), dir);
  EXPECT_EQ(crc.status, 0) << crc.err;
  int frames = 0;
  for (std::size_t at = 0; at < crc.out.size();) {
    std::size_t end = crc.out.find('\n', at);
    if (end == std::string::npos) end = crc.out.size();
    if (crc.out[at] != '#') ++frames;
    at = end + 1;
  }
  return frames;
}

// Display frame n (1 the first) of a 1600 x 1200 video, decoded as it is shown then.
Image decoded_frame(const std::string& dir, const std::string& file, int n) {
  // Raw RGB, so that no colour tag of the file or a PNG can shift the values.
  const std::string raw = "decoded-" + std::to_string(n) + ".raw";
  const Spawned decode =
      spawn(ffmpeg({"-i", file, "-vf",
                    "fps=" + DISPLAY_RATE + ",select=eq(n\\," + std::to_string(n - 1) + ")",
                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", raw}),
            dir);
  EXPECT_EQ(decode.status, 0) << decode.err;
  Image video;
  const std::string bytes = read_file(dir + "/" + raw);
  if (bytes.size() != 1600u * 1200u * 4u) {
    ADD_FAILURE() << raw << ": " << bytes.size() << " bytes";
    return video;
  }
  video.width = 1600;
  video.height = 1200;
  video.pixels.resize(1600 * 1200);
  std::memcpy(video.pixels.data(), bytes.data(), bytes.size());
  return video;
}

double grey(std::uint32_t c) {
  return ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3.0;
}

// The peak signal-to-noise ratio of b against a (same size), in dB, on grey.
double psnr(const Image& a, const Image& b) {
  double error = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const double d = grey(a.at(x, y)) - grey(b.at(x, y));
      error += d * d;
    }
  }
  return 10 * std::log10(255.0 * 255.0 / (error / (a.width * a.height)));
}

TEST(VideoRecording, OneFramePerDisplayFrameAtTheDisplaysRate) {
  if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "ffprobe (Debian package ffmpeg) is missing";
  const std::string dir = scratch_dir("video");
  struct Case {
    const char* file;
    const char* codec;
    const char* rate;
  };
  // Matroska and WebM count time in milliseconds: there the rate is near, not exact.
  for (const Case& c :
       {Case{"v.mp4", "h264", "35043/500"}, Case{"v.mkv", "h264", ""}, Case{"v.webm", "vp9", ""}}) {
    must_run(with({"--record", c.file, "--record-size", "320x240"}), dir);
    const std::string fields = probe(dir, c.file);
    EXPECT_NE(fields.find(std::string("codec_name=") + c.codec), std::string::npos) << fields;
    EXPECT_NE(fields.find("width=320\nheight=240"), std::string::npos) << fields;
    EXPECT_EQ(frames_shown(dir, c.file), LAST_FRAME) << c.file;
    if (*c.rate != '\0') {
      EXPECT_NE(fields.find(std::string("r_frame_rate=") + c.rate), std::string::npos) << fields;
    }
    const std::size_t at = fields.find("r_frame_rate=");
    ASSERT_NE(at, std::string::npos) << fields;
    double num = 0, den = 1;
    std::sscanf(fields.c_str() + at, "r_frame_rate=%lf/%lf", &num, &den);
    EXPECT_NEAR(num / den, 25175000.0 / (800 * 449), 0.01) << fields;
  }
}

TEST(VideoRecording, SingleStarsStayVisible) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg (Debian package ffmpeg) is missing";
  const std::string dir = scratch_dir("stars");
  must_run(with({"--record", "v.mp4", "--screenshot", std::to_string(STARS) + ":shot.png"}), dir);
  const Image shot = read_png(dir + "/shot.png");
  const Image video = decoded_frame(dir, "v.mp4", STARS);
  // The screenshot at the default size, which is the video's.
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1200);
  ASSERT_EQ(video.width, 1600);
  // Stars above and below the title: each 5 x 6 block keeps most of its brightness.
  int stars = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      const double want = grey(shot.at(x, y)), got = grey(video.at(x, y));
      if ((y < 300 || y >= 900) && want > 60 && x % 5 == 2 && y % 6 == 3) {
        ++stars;
        EXPECT_GT(got, want * 0.7) << x << "," << y;
      }
    }
  }
  EXPECT_GT(stars, 50);
  EXPECT_GT(psnr(shot, video), 45.0);
}

// The held credits change only where the cursor blinks: an MP4 leaves out the
// frames that repeat the one before, and the picture shown at their times, up
// to the last frame, is still the display's.
TEST(VideoRecording, StillFramesShowTheDisplayAtTheirTimes) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg (Debian package ffmpeg) is missing";
  const std::string dir = scratch_dir("still");
  const int held[] = {RUN_END + 1, (RUN_END + LAST_FRAME) / 2, LAST_FRAME};
  std::vector<std::string> args = {"--record", "v.mp4"};
  for (int n : held) {
    args.insert(args.end(), {"--screenshot", std::to_string(n) + ":" + std::to_string(n) + ".png"});
  }
  must_run(with(args), dir);
  for (int n : held) {
    const Image shot = read_png(dir + "/" + std::to_string(n) + ".png");
    const Image video = decoded_frame(dir, "v.mp4", n);
    ASSERT_EQ(video.width, shot.width) << n;
    EXPECT_GT(psnr(shot, video), 40.0) << n;
  }
}

TEST(Recording, AnInterruptedRunFinishesTheFile) {
  const std::string dir = scratch_dir("interrupted");
  for (const char* file : {"long.gif", "long.mp4"}) {
    const Spawned run = spawn({program(), "--display", "none", "--clock", "0", "--press-after",
                               "100000000", "--record", file, "--record-size", "320x240"},
                              dir, std::string(file) + ".tmp", 100000);
    EXPECT_EQ(run.status, 128 + 2) << run.err;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{file});
    if (std::string(file).ends_with(".gif")) {
      EXPECT_GT(read_gif(dir + "/" + file).size(), 10u);
    } else if (fs::exists("/usr/bin/ffprobe")) {
      EXPECT_NE(probe(dir, file).find("nb_read_frames="), std::string::npos);
    }
    fs::remove(dir + "/" + file);
  }
}

TEST(Recording, BadPathsAreRefusedBeforeTheRun) {
  const std::string dir = scratch_dir("bad");
  fs::create_directory(dir + "/folder.gif");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", "missing/intro.gif"}, "there is no folder missing; create it first"},
      {{"--record", "missing/%05d.png"}, "there is no folder missing"},
      {{"--screenshot", "5:missing/shot.png"}, "there is no folder missing"},
      {{"--record", "folder.gif"}, "that is a folder"},
      {{"--record", "/sys/outward-test.gif"}, "choose a place you can write to"},
      {{"--record", "frames.png"}, "needs one frame number in the name"},
      {{"--record", "intro.avi"}, "give a .gif, .mp4, .mkv or .webm file"},
      {{"--record", "intro.gif", "--record-size", "native"}, "native is for PNG frames only"},
      {{"--record", "intro.mp4", "--record-size", "321x240"}, "even width and height"},
  };
  for (const Case& c : cases) {
    const test::Run run = run_program(with(c.args), dir);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"folder.gif"}) << c.args[1];
    EXPECT_TRUE(fs::is_empty(dir + "/folder.gif"));
  }
}

TEST(Recording, AFailedWriteLeavesNoFile) {
  const std::string dir = scratch_dir("failed");
  struct Case {
    std::vector<std::string> args;
    std::uint64_t file_limit;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", "intro.gif"}, 100000, "--record intro.gif: file too large"},
      {{"--record", "intro.mp4"}, 100000, "--record intro.mp4: file too large"},
      {{"--screenshot", "99999:late.png"}, 0, "the run ended at frame 217, before frame 99999"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = with(c.args);
    args.insert(args.begin(), program());
    const Spawned run = spawn(args, dir, "", 0, c.file_limit);
    EXPECT_EQ(run.status, 1) << c.args[1];
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{}) << c.args[1];
  }
}

// Screenshot frames are counted as the trace counts them: frame 1 is the
// first shown (the title's black palette), the last is the trace's end.
TEST(Screenshot, FramesAreNumberedAsInTheTrace) {
  const std::string dir = scratch_dir("shot-frames");
  const std::vector<std::string> args =
      with({"--trace", "t.jsonl", "--screenshot", "1:first.png", "--screenshot",
            std::to_string(RUN_END) + ":last.png", "--screenshot",
            std::to_string(RUN_END + 1) + ":late.png"});
  const test::Run run = run_program(args, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "outward: --screenshot 218:late.png: the run ended at frame 217, before "
            "frame 218\n");
  const std::string trace = read_file(dir + "/t.jsonl");
  EXPECT_EQ(trace.rfind("{\"frame\":0,\"op\":\"set_video_mode\"", 0), 0u);
  EXPECT_NE(trace.find("\n{\"frame\":1,\"op\":\"set_palette\""), std::string::npos);
  EXPECT_NE(trace.find("\n{\"frame\":217,\"op\":\"end\""), std::string::npos);
  const Image first = read_png(dir + "/first.png");
  ASSERT_FALSE(first.pixels.empty());
  for (std::uint32_t p : first.pixels) ASSERT_EQ(p, 0xFF000000u);
  std::vector<std::string> left = list_dir(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"first.png", "last.png", "t.jsonl"}));
}

// The video module is loaded only to record a video. A module that is there
// but will not load is what the message tells of, not a place it was not.
TEST(VideoModule, ItsOwnLoadErrorIsTheOneShown) {
  const std::string dir = scratch_dir("module");
  fs::create_directories(dir + "/bin");
  fs::copy_file(std::getenv("OUTWARD"), dir + "/bin/outward");
  fs::permissions(dir + "/bin/outward", fs::perms::owner_all);
  auto record = [&] {
    const std::string program = dir + "/bin/outward";
    const std::string saved = std::getenv("OUTWARD");
    ::setenv("OUTWARD", program.c_str(), 1);
    test::Run run = run_program({"--display", "none", "--record", "intro.mp4"}, dir);
    ::setenv("OUTWARD", saved.c_str(), 1);
    return run;
  };
  const test::Run none = record();
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("outward-video.so is in neither " + dir + "/bin/outward-video.so"),
            std::string::npos)
      << none.err;
  fs::create_directories(dir + "/lib/outward");
  std::ofstream(dir + "/lib/outward/outward-video.so") << "not a shared object";
  const test::Run broken = record();
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find(dir + "/bin/../lib/outward/outward-video.so"), std::string::npos)
      << broken.err;
  EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
  EXPECT_FALSE(fs::exists(dir + "/intro.mp4"));
}

}  // namespace
}  // namespace outward::test
