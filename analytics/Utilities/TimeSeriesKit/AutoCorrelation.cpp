#include "Utilities/TimeSeriesKit/AutoCorrelation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Utilities/FFT/FFT.h"
#include "Utilities/TimeSeriesKit/LagSums.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace autocorrelation_impl {

double seriesMean(std::span<const double> y) {
  double s = 0;
  for (double v : y) s += v;
  return s / static_cast<double>(y.size());
}

void setFlatResult(std::uint64_t L, qtk::vector<double>& acv, qtk::vector<double>& acf) {
  acv.assign(L + 1, 0.0);
  acf.assign(L + 1, 1.0);
}

}  // namespace autocorrelation_impl

std::uint64_t AutoCorrelation::paddedLength(std::uint64_t v) {
  std::uint64_t m = 1;
  while (m < v) m <<= 1;
  return m;
}

bool AutoCorrelation::useTransform(std::uint64_t n, std::uint64_t L, std::uint64_t outputs) {
  const std::uint64_t m = paddedLength(n + L);
  const double p = std::log2(static_cast<double>(m));
  return 7.0 * static_cast<double>(m) * p < static_cast<double>(outputs) * static_cast<double>(n);
}

bool AutoCorrelation::isFlat(std::span<const double> y) {
  if (y.empty()) return true;
  const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
  const double scale = std::max(std::fabs(*lo), std::fabs(*hi));
  return *hi - *lo <= 64.0 * std::numeric_limits<double>::epsilon() * scale;
}

bool AutoCorrelation::calcSampleACF(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                                    qtk::vector<double>& acf, int method) {
  const std::uint64_t n = y.size();
  if (n == 0 || n - 1 < L) return false;
  m_threadCount = std::min(m_threadCount, L + 1);
  const bool transform = method == Transform || (method != BruteForce && useTransform(n, L, L + 1));
  if (transform) return calcSampleACF_FFT(y, L, acv, acf);
  calcSampleACF_BF(y, L, acv, acf);
  return true;
}

bool AutoCorrelation::calcSampleACV(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv) {
  qtk::vector<double> acf(m_allocator);
  return calcSampleACF(y, L, acv, acf, Automatic);
}

void AutoCorrelation::calcSampleACF_BF(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                                       qtk::vector<double>& acf) const {
  const std::uint64_t n = y.size();
  const double mean = autocorrelation_impl::seriesMean(y);
  qtk::vector<double> c(n, 0.0, m_allocator);
  double s0 = 0;
  for (std::uint64_t t = 0; t < n; ++t) {
    c[t] = y[t] - mean;
    s0 += c[t] * c[t];
  }
  acv.assign(L + 1, 0.0);
  acf.assign(L + 1, 0.0);
  acv[0] = s0;
  // threadCount jobs (at most L + 1) claim the lags 1 .. L, for L = 0 or a
  // flat series too
  lagSumsInJobs(c, c, 1, L, m_threadCount, acv.data() + 1, "ParaACFJob");
  if (isFlat(y)) {
    autocorrelation_impl::setFlatResult(L, acv, acf);
    return;
  }
  const double dn = static_cast<double>(n);
  for (std::uint64_t k = 0; k <= L; ++k) {
    acf[k] = acv[k] / s0;
    acv[k] /= dn;
  }
  acf[0] = 1.0;
}

bool AutoCorrelation::calcSampleACF_FFT(std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
                                        qtk::vector<double>& acf) const {
  const std::uint64_t n = y.size();
  if (n == 0) return false;
  if (isFlat(y)) {
    autocorrelation_impl::setFlatResult(L, acv, acf);
    return true;
  }
  const std::uint64_t m = paddedLength(n + L);
  const double mean = autocorrelation_impl::seriesMean(y);
  qtk::vector<double> work(m, 0.0, m_allocator);
  for (std::uint64_t t = 0; t < n; ++t) work[t] = y[t] - mean;
  FFT<double> forward(work.data(), nullptr, m);
  if (!forward.solve(1)) return false;
  const double* re = forward.resultReal();
  const double* im = forward.resultImag();
  for (std::uint64_t k = 0; k < m; ++k) work[k] = re[k] * re[k] + im[k] * im[k];
  FFT<double> inverse(work.data(), nullptr, m);
  if (!inverse.solve(-1)) return false;
  const double* r = inverse.resultReal();
  const double s0 = r[0];
  const double dn = static_cast<double>(n);
  acv.assign(L + 1, 0.0);
  acf.assign(L + 1, 0.0);
  for (std::uint64_t k = 0; k <= L; ++k) {
    acf[k] = r[k] / s0;
    acv[k] = r[k] / dn;
  }
  acf[0] = 1.0;
  return true;
}

bool AutoCorrelation::calcSamplePACF(std::span<const double> gamma, std::uint64_t L, qtk::vector<double>& pacf) {
  if (gamma.size() < L + 1) return false;
  pacf.assign(L + 1, 0.0);
  pacf[0] = 1.0;
  if (L == 0) return true;
  std::vector<double> phi(L + 1, 0.0), prev(L + 1, 0.0);
  double v = gamma[0];
  double e = gamma[1];
  // step i costs three passes over i coefficients: L^2 of them in all
  KibCancelCounter cancel(std::uint64_t{1} << 22);
  for (std::uint64_t i = 1; i <= L; ++i) {
    cancel.add(i);
    const double a = e / v;
    pacf[i] = a;
    prev = phi;
    for (std::uint64_t j = 1; j < i; ++j) phi[j] = prev[j] - a * prev[i - j];
    phi[i] = a;
    v *= 1.0 - a * a;
    if (i < L) {
      double s = gamma[i + 1];
      for (std::uint64_t j = 1; j <= i; ++j) s -= phi[j] * gamma[i + 1 - j];
      e = s;
    }
  }
  return true;
}

}  // namespace ZFN_KIB
