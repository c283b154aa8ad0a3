// The hot paths: a pass of 300 stars, a fade step, rendering a frame, a PNG.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "machine/console.h"
#include "machine/framebuffer.h"
#include "machine/palette.h"
#include "platform/host/app/options.h"
#include "platform/host/files/font_file.h"
#include "platform/host/files/png_file.h"
#include "platform/host/picture/scaler.h"
#include "platform/vga/ansi.h"
#include "platform/vga/machine.h"
#include "platform/vga/render.h"
#include "starfield/star_pass_fast.h"
#include "starfield/stars.h"

namespace {

using namespace outward;

void start_graphics() {
  vga::machine_start(vga::machine, vga::Config{});
  outward::srand(1);
  seed_stars();
  set_video_mode(MODE_GRAPHICS);
  blit_title(title_picture);
  vga::machine.display.dac[0] = 0;
}

// The animation's pass over the real emulated window: the plain loop of
// update_star that DOS and the web run, and each path of the native build's
// vectorised pass. From a seeded table, 1000 passes of the same kind first
// bring the field to its steady state; the timed loop is one whole pass (300
// stars, with their pixel operations) per iteration and nothing else.
constexpr int WARM_UP_PASSES = 1000;

void plain_pass() {
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) update_star(star_table[i]);
}

// The plain pass's runs so far: iterations and CPU seconds per pass (the
// thread's CPU time, as the benchmark library's own). The runs with the most
// iterations are the reported repetitions (the others size them); the fast
// paths, run after it, report their time over those runs' median as x_plain.
struct PlainRun {
  benchmark::IterationCount iterations;
  double seconds;
};
std::vector<PlainRun> plain_runs;

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double plain_median_seconds() {
  benchmark::IterationCount most = 0;
  for (const PlainRun& r : plain_runs) most = std::max(most, r.iterations);
  std::vector<double> s;
  for (const PlainRun& r : plain_runs) {
    if (r.iterations == most) s.push_back(r.seconds);
  }
  std::sort(s.begin(), s.end());
  const std::size_t n = s.size();
  return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

void BM_StarPass(benchmark::State& state) {
  start_graphics();
  for (int i = 0; i < WARM_UP_PASSES; ++i) plain_pass();
  const double start = thread_seconds();
  for (auto _ : state) {
    plain_pass();
    benchmark::ClobberMemory();
  }
  plain_runs.push_back(
      {state.iterations(), (thread_seconds() - start) / static_cast<double>(state.iterations())});
}
BENCHMARK(BM_StarPass);

void BM_StarPassFast(benchmark::State& state, StarPassPath path) {
  if (!star_pass_path_available(path)) {
    state.SkipWithError("this CPU lacks the instructions");
    return;
  }
  start_graphics();
  for (int i = 0; i < WARM_UP_PASSES; ++i) run_star_pass_on(path);
  const double start = thread_seconds();
  for (auto _ : state) {
    run_star_pass_on(path);
    benchmark::ClobberMemory();
  }
  const double seconds = (thread_seconds() - start) / static_cast<double>(state.iterations());
  // This run's CPU time per pass as a fraction of the plain pass's median.
  if (!plain_runs.empty()) state.counters["x_plain"] = seconds / plain_median_seconds();
}
BENCHMARK_CAPTURE(BM_StarPassFast, sse2, StarPassPath::SSE2);
BENCHMARK_CAPTURE(BM_StarPassFast, avx2, StarPassPath::AVX2);

// One step of a fade: the 768 channels moved and the palette loaded.
void BM_FadeStep(benchmark::State& state) {
  start_graphics();
  Palette work{};
  for (auto _ : state) {
    fade_step_in(work, palette_store);
    set_palette(work);
    if (work.rgb[3 * 255] == palette_store.rgb[3 * 255]) work = Palette{};
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FadeStep);

void BM_RenderGraphics(benchmark::State& state) {
  start_graphics();
  for (int pass = 0; pass < 200; ++pass) plain_pass();
  std::vector<std::uint32_t> out(vga::MAX_RENDER_PIXELS);
  for (auto _ : state) {
    vga::render_graphics(vga::machine.display, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderGraphics);

void start_text(vga::Font& font) {
  vga::machine_start(vga::machine, vga::Config{});
  set_video_mode(MODE_TEXT);
  vga::console_write(vga::machine.display, vga::machine.console,
                     reinterpret_cast<const std::uint8_t*>(credits_text),
                     std::strlen(credits_text));
  std::string error;
  if (!host::load_font(host::DEFAULT_FONT, font, error))
    std::fprintf(stderr, "%s\n", error.c_str());
}

void BM_RenderText(benchmark::State& state) {
  static vga::Font font;
  start_text(font);
  std::vector<std::uint32_t> out(vga::MAX_RENDER_PIXELS);
  for (auto _ : state) {
    vga::render_text(vga::machine.display, &font, true, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderText);

// A graphics frame scaled 5 x 6 to 1600 x 1200, as recordings and windows do.
void BM_ScaleGraphicsFrame(benchmark::State& state) {
  start_graphics();
  std::vector<std::uint32_t> frame(vga::MAX_RENDER_PIXELS), big(1600 * 1200);
  vga::render_graphics(vga::machine.display, frame.data());
  for (auto _ : state) {
    host::sharp_scale(frame.data(), 320, 200, big.data(), 1600, 1200, 1600);
    benchmark::DoNotOptimize(big.data());
  }
}
BENCHMARK(BM_ScaleGraphicsFrame);

// One fade frame of the default 960 x 720 window: the whole picture from its
// DAC entries through a new table (the title picture; the credits screen).
void paint_fade_frame(benchmark::State& state, const std::uint8_t* entries, int sw, int sh) {
  std::uint32_t lut[256];
  vga::dac_pixels(palette_store.rgb, lut);
  const host::SharpScale plan = host::make_sharp_scale(sw, sh, 960, 720);
  std::vector<std::uint32_t> canvas(960 * 720);
  for (auto _ : state) {
    host::sharp_scale_indexed_region(plan, entries, lut, canvas.data(), 960,
                                     host::Rect{0, 0, 960, 720});
    benchmark::DoNotOptimize(canvas.data());
  }
}

void BM_PaintFadeFrameGraphics(benchmark::State& state) {
  start_graphics();
  paint_fade_frame(state, vga::machine.display.window, 320, 200);
}
BENCHMARK(BM_PaintFadeFrameGraphics)->Unit(benchmark::kMicrosecond);

void BM_PaintFadeFrameText(benchmark::State& state) {
  static vga::Font font;
  start_text(font);
  std::vector<std::uint8_t> entries(vga::MAX_RENDER_PIXELS);
  vga::render_text_entries(vga::machine.display, &font, true, entries.data());
  paint_fade_frame(state, entries.data(), vga::TEXT_WIDTH, vga::TEXT_HEIGHT);
}
BENCHMARK(BM_PaintFadeFrameText)->Unit(benchmark::kMicrosecond);

void BM_EncodePngFrame(benchmark::State& state) {
  start_graphics();
  for (int pass = 0; pass < 200; ++pass) plain_pass();
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> frame(vga::MAX_RENDER_PIXELS), big(static_cast<std::size_t>(w * h));
  vga::render_graphics(vga::machine.display, frame.data());
  host::sharp_scale(frame.data(), 320, 200, big.data(), w, h, w);
  for (auto _ : state) {
    std::FILE* out = std::tmpfile();
    std::string error;
    host::write_png(out, big.data(), w, h, error);
    std::fclose(out);
  }
}
BENCHMARK(BM_EncodePngFrame)->Args({320, 200})->Args({1600, 1200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
