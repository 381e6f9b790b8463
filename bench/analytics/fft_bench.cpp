// FFT<double> at 2^20 (radix-2) and 10^6 + 3 (Bluestein), real and complex
// input. BM_FFT: the mean of repeated transforms (memory reused);
// BM_FFTFirstCall: the first transform of the process (fresh memory), one
// case per process. fft.compare alternates both with numpy.fft (fft_numpy.py).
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

void BM_FFTFirstCall(benchmark::State& state) { BM_FFT(state); }

}  // namespace

BENCHMARK(BM_FFT)
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({1000003, 0})
    ->Args({1000003, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_FFTFirstCall)
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({1000003, 0})
    ->Args({1000003, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
