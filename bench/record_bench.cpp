// Recording speed: whole headless runs of the intro recorded in process (with
// the held credits that end a headless recording), the
// video frame painter on its three kinds of frame, and the video recorder
// (painter and encoder) fed one kind of frame after another. The ratio
// counters say how much faster than real time a run is (display time / time
// taken).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "platform/host/app/frontend.h"
#include "platform/host/app/rounds.h"
#include "platform/host/files/font_file.h"
#include "platform/host/record/gif.h"
#include "platform/host/record/video/yuv.h"
#include "platform/vga/frame_clock.h"
#include "sequence/intro.h"
#include "tests/support/test_frontend.h"

namespace outward {
namespace {

const vga::Font& font() {
  static vga::Font f;
  static bool loaded = [] {
    std::string error;
    return host::load_font(host::DEFAULT_FONT, f, error);
  }();
  (void)loaded;
  return f;
}

vga::Config headless_config() {
  vga::Config c;
  c.press_after = 700;
  c.clock = 0;
  return c;
}

void record_intro(benchmark::State& state, const char* file) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("outward-bench-" + std::to_string(::getpid()) + file))
                               .string();
  host::Options options;
  options.display = "none";
  options.record = path;
  double display_seconds = 0, taken = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::unique_ptr<host::FrameSink> sink = host::make_recorder(options, &font(), error);
    if (sink == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    test::start_machine(headless_config());
    test::on_frame = [&](vga::Machine& m) { sink->frame(m); };
    run_intro();
    vga::next_frame(vga::machine);
    // The program's end hold: the frame the run ends on, then the rest.
    for (std::uint64_t i = 1; i < host::recording_end_frames(options); ++i) {
      vga::next_frame(vga::machine);
    }
    vga::machine_release(vga::machine);
    if (!sink->finish(error)) state.SkipWithError(error.c_str());
    test::on_frame = nullptr;
    taken += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    display_seconds += static_cast<double>(vga::machine.display.frame) / vga::FRAME_RATE;
  }
  std::filesystem::remove(path);
  state.counters["times_real_time"] = display_seconds / taken;
  state.counters["frames"] = static_cast<double>(vga::machine.display.frame);
}

void BM_RecordGif(benchmark::State& state) {
  record_intro(state, ".gif");
}
void BM_RecordMp4(benchmark::State& state) {
  record_intro(state, ".mp4");
}
void BM_RecordWebm(benchmark::State& state) {
  record_intro(state, ".webm");
}
BENCHMARK(BM_RecordGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecordWebm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The painter on frame pairs taken from a run: a fade step, a starfield
// frame and a credits fade step, at the default 1600 x 1200.
void paint(benchmark::State& state, std::uint64_t frame) {
  vga::Display before{}, after{};
  test::start_machine(headless_config());
  test::on_frame = [&](vga::Machine& m) {
    if (m.display.frame == frame - 1) before = m.display;
    if (m.display.frame == frame) after = m.display;
  };
  run_intro();
  vga::machine_release(vga::machine);
  test::on_frame = nullptr;
  host::PictureSize size;
  size.width = 1600;
  size.height = 1200;
  std::vector<std::uint8_t> y(1600 * 1200), u(800 * 600), v(800 * 600);
  const host::YuvPlanes planes{y.data(), u.data(), v.data(), 1600, 800, 1};
  for (auto _ : state) {
    state.PauseTiming();
    host::YuvPainter painter(size);
    painter.paint(before, &font(), planes);
    state.ResumeTiming();
    painter.paint(after, &font(), planes);
  }
}

void BM_PaintFadeStep(benchmark::State& state) {
  paint(state, 31);
}
void BM_PaintStars(benchmark::State& state) {
  paint(state, 400);
}
void BM_PaintCreditsFade(benchmark::State& state) {
  paint(state, 860);
}
BENCHMARK(BM_PaintFadeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintStars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintCreditsFade)->Unit(benchmark::kMicrosecond);

// The displays of frames a and b of a run.
std::pair<vga::Display, vga::Display> displays(std::uint64_t a, std::uint64_t b) {
  std::pair<vga::Display, vga::Display> d{};
  test::start_machine(headless_config());
  test::on_frame = [&](vga::Machine& m) {
    if (m.display.frame == a) d.first = m.display;
    if (m.display.frame == b) d.second = m.display;
  };
  run_intro();
  vga::machine_release(vga::machine);
  test::on_frame = nullptr;
  return d;
}

// The video recorder at 1600 x 1200 fed FRAMES frames of one kind, finished
// inside the timed part: a still frame again and again (an MP4 leaves out all
// but the last of those), two starfield frames in turn (a few hundred stars
// move each time), two steps of the title fade in turn (the title's every
// pixel changes colour), two steps of the credits fade. The first frame, a
// key frame, is made before the timed part; FRAMES stay under x264's key
// frame interval, so the rest are predicted frames.
void encode_video(benchmark::State& state, const char* file, std::uint64_t a, std::uint64_t b) {
  constexpr int FRAMES = 200;
  static vga::Machine m;
  const auto [first, second] = displays(a, b);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("outward-bench-" + std::to_string(::getpid()) + file))
                               .string();
  host::Options options;
  options.display = "none";
  options.record = path;
  for (auto _ : state) {
    state.PauseTiming();
    std::string error;
    std::unique_ptr<host::FrameSink> sink = host::make_recorder(options, &font(), error);
    if (sink == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    m.display = first;
    m.display.frame = 0;
    sink->frame(m);
    state.ResumeTiming();
    for (int i = 1; i <= FRAMES; ++i) {
      m.display = i % 2 != 0 ? second : first;
      m.display.frame = static_cast<std::uint64_t>(i);
      sink->frame(m);
    }
    if (!sink->finish(error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.counters["seconds_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EncodeMp4Still(benchmark::State& state) {
  encode_video(state, ".mp4", 400, 400);
}
void BM_EncodeMp4Stars(benchmark::State& state) {
  encode_video(state, ".mp4", 400, 401);
}
void BM_EncodeMp4Fade(benchmark::State& state) {
  encode_video(state, ".mp4", 31, 32);
}
void BM_EncodeMp4CreditsFade(benchmark::State& state) {
  encode_video(state, ".mp4", 860, 861);
}
void BM_EncodeWebmStill(benchmark::State& state) {
  encode_video(state, ".webm", 400, 400);
}
void BM_EncodeWebmStars(benchmark::State& state) {
  encode_video(state, ".webm", 400, 401);
}
void BM_EncodeWebmFade(benchmark::State& state) {
  encode_video(state, ".webm", 31, 32);
}
BENCHMARK(BM_EncodeMp4Still)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeMp4Stars)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeMp4Fade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeMp4CreditsFade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeWebmStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EncodeWebmStars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EncodeWebmFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One GIF frame of the starfield at 640 x 480: two displays two frames apart
// (the GIF keeps every second frame), fed in turn, each a changed region.
void BM_EncodeGifFrame(benchmark::State& state) {
  static vga::Machine m;
  vga::Display a{}, b{};
  test::start_machine(headless_config());
  test::on_frame = [&](vga::Machine& run) {
    if (run.display.frame == 400) a = run.display;
    if (run.display.frame == 402) b = run.display;
  };
  run_intro();
  vga::machine_release(vga::machine);
  test::on_frame = nullptr;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("outward-bench-" + std::to_string(::getpid()) + "-frame.gif"))
                               .string();
  host::PictureSize size;
  size.width = 640;
  size.height = 480;
  std::string error;
  std::unique_ptr<host::FrameSink> sink =
      host::make_gif_recorder(path, size, false, &font(), error);
  if (sink == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::uint64_t frame = 1;
  m.display = a;
  m.display.frame = frame;
  sink->frame(m);
  for (auto _ : state) {
    frame += 2;
    m.display = (frame / 2) % 2 != 0 ? b : a;
    m.display.frame = frame;
    sink->frame(m);
  }
  sink->finish(error);
  std::filesystem::remove(path);
}
BENCHMARK(BM_EncodeGifFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace outward

BENCHMARK_MAIN();
