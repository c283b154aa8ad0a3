// The window's row mixes, hand-written (SSE2) beside the plain loops they
// must equal; and scan lines dimmed after the scaling or in its own pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/picture/scaler.h"
#include "platform/host/picture/scaler_rows.h"
#include "platform/host/picture/scanlines.h"

namespace {

using namespace outward::host;

constexpr std::size_t ROW = 960;  // a row of the default window

std::vector<std::uint32_t> opaque_noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint32_t> v(n);
  for (auto& p : v) p = 0xFF000000u | (gen() & 0xFFFFFFu);
  return v;
}

template <void (*Mix)(const std::uint32_t*, const std::uint32_t*, std::uint32_t, std::uint32_t*,
                      std::size_t)>
void BM_MixRows(benchmark::State& state) {
  const auto p = opaque_noise(ROW, 1), q = opaque_noise(ROW, 2);
  std::vector<std::uint32_t> out(ROW);
  for (auto _ : state) {
    Mix(p.data(), q.data(), 77, out.data(), ROW);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixRows<mix_rows_plain>)->Name("BM_MixRows/plain");
BENCHMARK(BM_MixRows<mix_rows>)->Name("BM_MixRows/sse2");

template <void (*Mix)(const std::uint32_t*, const std::uint32_t*, const std::uint16_t*,
                      std::uint32_t*, std::size_t)>
void BM_MixColumns(benchmark::State& state) {
  const auto p = opaque_noise(ROW, 1), q = opaque_noise(ROW, 2);
  std::vector<std::uint16_t> w4(4 * ROW);
  for (std::size_t i = 0; i < ROW; ++i)
    for (std::size_t c = 0; c < 4; ++c) w4[4 * i + c] = static_cast<std::uint16_t>(i * 85 % 257);
  std::vector<std::uint32_t> out(ROW);
  for (auto _ : state) {
    Mix(p.data(), q.data(), w4.data(), out.data(), ROW);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixColumns<mix_columns_plain>)->Name("BM_MixColumns/plain");
BENCHMARK(BM_MixColumns<mix_columns>)->Name("BM_MixColumns/sse2");

// A frame of the stars at 1200 x 900 with scan lines: 300 patches of a star's
// reach (12 x 8 output pixels), or the whole picture (a fade frame), scaled
// and dimmed, a second pass after the scaling or within it.
constexpr int SCAN_W = 1200, SCAN_H = 900, STARS = 300;

template <bool IN_PASS>
void BM_ScanlinePatches(benchmark::State& state) {
  const bool whole = state.range(0) != 0;
  std::mt19937 gen(3);
  std::vector<std::uint8_t> entries(320 * 200);
  for (auto& e : entries) e = static_cast<std::uint8_t>(gen());
  const auto lut = opaque_noise(256, 4);
  const SharpScale plan = make_sharp_scale(320, 200, SCAN_W, SCAN_H);
  const Scanlines lines = scanlines_for(200, SCAN_H, DEFAULT_SCANLINE_LEVEL);
  std::vector<Rect> patches;
  if (whole) {
    patches.push_back(Rect{0, 0, SCAN_W, SCAN_H});
  } else {
    for (int i = 0; i < STARS; ++i) {
      patches.push_back(Rect{static_cast<int>(gen() % (SCAN_W - 12)),
                             static_cast<int>(gen() % (SCAN_H - 8)), 12, 8});
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(SCAN_W) * SCAN_H);
  for (auto _ : state) {
    for (const Rect& r : patches) {
      if (IN_PASS) {
        sharp_scale_indexed_region(plan, entries.data(), lut.data(), out.data(), SCAN_W, r,
                                   lines.dimming());
      } else {
        sharp_scale_indexed_region(plan, entries.data(), lut.data(), out.data(), SCAN_W, r);
        dim_scanlines(lines, r.y, r.h, r.w, out.data() + r.y * SCAN_W + r.x, SCAN_W);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScanlinePatches<false>)->Name("BM_Scanlines/after")->Arg(0)->Arg(1);
BENCHMARK(BM_ScanlinePatches<true>)->Name("BM_Scanlines/in_pass")->Arg(0)->Arg(1);

}  // namespace
