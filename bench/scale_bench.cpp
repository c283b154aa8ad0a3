// The window's row mixes, hand-written (SSE2) beside the plain loops they
// must equal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/picture/scaler.h"
#include "platform/host/picture/scaler_rows.h"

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
    for (int c = 0; c < 4; ++c) w4[4 * i + c] = static_cast<std::uint16_t>(i * 85 % 257);
  std::vector<std::uint32_t> out(ROW);
  for (auto _ : state) {
    Mix(p.data(), q.data(), w4.data(), out.data(), ROW);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixColumns<mix_columns_plain>)->Name("BM_MixColumns/plain");
BENCHMARK(BM_MixColumns<mix_columns>)->Name("BM_MixColumns/sse2");

}  // namespace
