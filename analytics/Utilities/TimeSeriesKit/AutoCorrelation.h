// AutoCorrelation: sample autocovariances (ACV), autocorrelations (ACF) and
// partial autocorrelations (PACF) of one series up to a maximum lag L. Used
// by CORRELATIONFUNCTION, the white-noise test and the ARIMA estimators.
//
//   AutoCorrelation ac(threads, allocator);
//   qtk::vector<double> acv(allocator), acf(allocator), pacf(allocator);
//   if (!ac.calcSampleACF(y, L, acv, acf, AutoCorrelation::Automatic)) ... // n - 1 < L
//   AutoCorrelation::calcSamplePACF(acv, L, pacf);
//
// With x̄ the mean of all n values and g(k) = sum over t < n - k of
// (y[t] - x̄)(y[t + k] - x̄): ACV[k] = g(k) / n and ACF[k] = g(k) / g(0) for
// k = 0 .. L (divisor n at every lag, as statsmodels' acf(adjusted=False)).
// A series without variation (isFlat) gives ACV all 0 and ACF all 1 in both
// kernels, so the result never depends on which kernel the cost rule picks
// (a threshold on g(0) would give a series of tiny but real variation ACF 1).
// The brute force sums lags 1 .. L in as many "ParaACFJob" jobs as the
// thread count, a flat series included.
#pragma once

#include <cstdint>
#include <span>

#include <qtk/containers.h>

namespace ZFN_KIB {

class AutoCorrelation {
public:
  enum Method { BruteForce = 0, Transform = 1, Automatic = -1 };

  AutoCorrelation(std::uint64_t threadCount, qtk::allocator& allocator)
      : m_threadCount(threadCount == 0 ? 1 : threadCount), m_allocator(allocator) {}

  // Lags 0 .. L into acv and acf (resized to L + 1). False, writing
  // nothing, when the series is empty or n - 1 < L. Lowers the thread count
  // to L + 1 when it is larger. method: 0 brute force, 1 transform, any
  // other value the cheaper by useTransform.
  bool calcSampleACF(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv, qtk::vector<double>& acf,
                     int method);
  // The autocovariances alone (automatic choice).
  bool calcSampleACV(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv);

  // Partial autocorrelations of lags 0 .. L by the Durbin-Levinson
  // recursion on gamma (autocovariances or autocorrelations: the result is
  // invariant to their scale); pacf[0] = 1. False, writing nothing, when
  // gamma holds fewer than L + 1 values.
  static bool calcSamplePACF(std::span<const double> gamma, std::uint64_t L, qtk::vector<double>& pacf);

  // The two kernels; callers go through calcSampleACF (which checks
  // 1 <= n and L <= n - 1 first).
  void calcSampleACF_BF(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                        qtk::vector<double>& acf) const;
  bool calcSampleACF_FFT(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                         qtk::vector<double>& acf) const;

  // The cost rule: the transform route when 7 m log2(m) < outputs * n, m
  // the smallest power of two >= n + L (the brute force costs outputs * n
  // multiply-adds).
  static bool useTransform(std::uint64_t n, std::uint64_t L, std::uint64_t outputs);
  // Smallest power of two >= v (v >= 1).
  static std::uint64_t paddedLength(std::uint64_t v);
  // A series without variation at working precision: max - min is at most
  // 64 ulps of its largest magnitude (an empty or all-zero series too).
  // Every correlation routine treats such a series as constant.
  static bool isFlat(std::span<const double> y);

  std::uint64_t threadCount() const { return m_threadCount; }
  qtk::allocator& allocator() const { return m_allocator; }

private:
  std::uint64_t m_threadCount;
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB
