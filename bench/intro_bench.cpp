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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double plain_median_seconds() {
  benchmark::IterationCount most = 0;
  for (const PlainRun& r : plain_runs) most = std::max(most, r.iterations);
  std::vector<double> s;
  for (const PlainRun& r : plain_runs) {
    if (r.iterations == most) s.push_back(r.seconds);
  }
  return median(s);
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

// The passes side by side in one run, so that a shift in the machine's load
// between benchmarks does not show as a ratio: each round times a batch of
// plain passes, then of SSE2 and of AVX2 passes, each on its own copy of the
// window and table, swapped in and out between the batches (untimed). The
// two vectorised paths share one copy, as they leave the same table and the
// same positions beside it. Reported: the plain pass's median time per pass
// and each path's median over the plain median; then the median of the
// rounds' own ratios (each against the plain batch just before it), and
// their spread.
constexpr int SIDE_BY_SIDE_PASSES = 100;  // per batch
constexpr int SIDE_BY_SIDE_ROUNDS = 301;

struct World {
  std::vector<std::uint8_t> window;
  std::vector<Star> stars;
};

World save_world() {
  const std::uint8_t* w = vga::machine.display.window;
  return {std::vector<std::uint8_t>(w, w + vga::WINDOW_SIZE),
          std::vector<Star>(star_table, star_table + STAR_COUNT)};
}

void save_world(World& w) {
  std::memcpy(w.window.data(), vga::machine.display.window, vga::WINDOW_SIZE);
  std::memcpy(w.stars.data(), star_table, sizeof star_table);
}

void load_world(const World& w) {
  std::memcpy(vga::machine.display.window, w.window.data(), vga::WINDOW_SIZE);
  std::memcpy(star_table, w.stars.data(), sizeof star_table);
}

// Seconds per pass over one batch, from world w, which is then updated.
template <class Pass>
double time_batch(World& w, Pass pass) {
  load_world(w);
  const double start = thread_seconds();
  for (int i = 0; i < SIDE_BY_SIDE_PASSES; ++i) {
    pass();
    benchmark::ClobberMemory();
  }
  const double seconds = (thread_seconds() - start) / SIDE_BY_SIDE_PASSES;
  save_world(w);
  return seconds;
}

void BM_StarPassSideBySide(benchmark::State& state) {
  const bool avx2 = star_pass_path_available(StarPassPath::AVX2);
  start_graphics();
  World plain = save_world(), fast = plain;
  for (int i = 0; i < WARM_UP_PASSES; ++i) plain_pass();
  plain = save_world();
  load_world(fast);
  for (int i = 0; i < WARM_UP_PASSES; ++i) run_star_pass_on(StarPassPath::SSE2);
  fast = save_world();
  std::vector<double> plain_s, sse2_s, avx2_s, sse2_x, avx2_x;
  for (auto _ : state) {
    const double p = time_batch(plain, plain_pass);
    const double s = time_batch(fast, [] { run_star_pass_on(StarPassPath::SSE2); });
    plain_s.push_back(p);
    sse2_s.push_back(s);
    sse2_x.push_back(s / p);
    if (avx2) {
      const double a = time_batch(fast, [] { run_star_pass_on(StarPassPath::AVX2); });
      avx2_s.push_back(a);
      avx2_x.push_back(a / p);
    }
  }
  const double plain_median = median(plain_s);
  state.counters["plain_us"] = plain_median * 1e6;
  state.counters["sse2_x"] = median(sse2_s) / plain_median;
  state.counters["sse2_x_rounds"] = median(sse2_x);
  state.counters["sse2_x_min"] = *std::min_element(sse2_x.begin(), sse2_x.end());
  state.counters["sse2_x_max"] = *std::max_element(sse2_x.begin(), sse2_x.end());
  if (avx2) {
    state.counters["avx2_x"] = median(avx2_s) / plain_median;
    state.counters["avx2_x_rounds"] = median(avx2_x);
    state.counters["avx2_x_min"] = *std::min_element(avx2_x.begin(), avx2_x.end());
    state.counters["avx2_x_max"] = *std::max_element(avx2_x.begin(), avx2_x.end());
  }
}
BENCHMARK(BM_StarPassSideBySide)->Iterations(SIDE_BY_SIDE_ROUNDS)->Unit(benchmark::kMillisecond);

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
