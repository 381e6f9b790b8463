// CrossCorrelation: sample cross-covariances and cross-correlations of two
// series of equal length N for the lags -L .. L. With g(k) the sum over t
// of (x[t] - x̄)(y[t + k] - ȳ) (every t with both indices inside the series)
// and norm = sqrt(Sxx * Syy), output index i stands for lag k = i - L:
//   acv[i] = g(k) / N,  acf[i] = g(k) / norm.
// Brute force (lags spread over host jobs) or by Fourier transform, chosen
// by the same cost rule as AutoCorrelation. When x or y has no variation
// (AutoCorrelation::isFlat) both methods give acv all 0 and acf all 1.
#pragma once

#include <cstdint>
#include <span>

#include <qtk/containers.h>

namespace ZFN_KIB {

class CrossCorrelation {
public:
  CrossCorrelation(std::uint64_t threadCount, qtk::allocator& allocator)
      : m_threadCount(threadCount == 0 ? 1 : threadCount), m_allocator(allocator) {}

  // x and y of one length N >= 1, L <= N - 1; method 0 brute force, 1
  // transform, any other value the cheaper one.
  void calcSampleCCF(std::span<const double> x, std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                     qtk::vector<double>& acf, int method) const;
  void calcSampleCCF_BF(std::span<const double> x, std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                        qtk::vector<double>& acf) const;
  void calcSampleCCF_FFT(std::span<const double> x, std::span<const double> y, std::uint64_t L,
                         qtk::vector<double>& acv, qtk::vector<double>& acf) const;

private:
  std::uint64_t m_threadCount;
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB
