// FFT<double> at 2^20 (radix-2) and 10^6 + 3 (Bluestein), real and complex
// input. Compare with fft_numpy.py on the same machine (fft_compare.sh runs
// both).
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "Utilities/FFT/FFT.h"

namespace {

void BM_FFT(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  const bool complex = state.range(1) != 0;
  std::vector<double> re(n), im(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    re[j] = std::sin(0.001 * j) + 0.25 * std::cos(0.37 * j);
    im[j] = std::cos(0.002 * j);
  }
  for (auto _ : state) {
    ZFN_KIB::FFT<double> f(re.data(), complex ? im.data() : nullptr, n);
    f.solve(1);
    benchmark::DoNotOptimize(f.resultReal()[1]);
  }
}

}  // namespace

BENCHMARK(BM_FFT)
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({1000003, 0})
    ->Args({1000003, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
