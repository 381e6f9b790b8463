/*
 * Computes the lagged products of two centred series and scales them into covariances and
 * correlations. calcSampleCCF picks between direct sums and a Fourier transform; both centre the
 * series with the same helper, share the rule for series without variation, and fill acv and acf
 * with 2L + 1 entries in the same lag order.
 */
#include "TimeSeries/CorrelationFunction/CrossCorrelation.h"

#include <cmath>

#include "Utilities/FFT/FFT.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"
#include "Utilities/TimeSeriesKit/LagSums.h"

namespace ZFN_KIB {

namespace cross_correlation_impl {

// Centred copy of v and its sum of squares.
double centre(std::span<const double> v, qtk::vector<double>& out) {
  // v must not be empty. out may be longer than v: only the first v.size() entries are written, so
  // zero padding behind them survives.
  double mean = 0;
  for (double a : v) mean += a;
  mean /= static_cast<double>(v.size());
  double ss = 0;
  for (std::size_t t = 0; t < v.size(); ++t) {
    out[t] = v[t] - mean;
    ss += out[t] * out[t];
  }
  return ss;
}

// Fills in the fixed answer and returns true when either series is flat. Its norm would be 0, so
// callers must check this before dividing.
bool flatPair(std::span<const double> x, std::span<const double> y, std::uint64_t L, qtk::vector<double>& acv,
              qtk::vector<double>& acf) {
  if (!AutoCorrelation::isFlat(x) && !AutoCorrelation::isFlat(y)) return false;
  acv.assign(2 * L + 1, 0.0);
  acf.assign(2 * L + 1, 1.0);
  return true;
}

}  // namespace cross_correlation_impl

void CrossCorrelation::calcSampleCCF(std::span<const double> x, std::span<const double> y, std::uint64_t L,
                                     qtk::vector<double>& acv, qtk::vector<double>& acf, int method) const {
  const std::uint64_t n = x.size();
  // A method that names neither algorithm leaves the choice to useTransform, which is given the
  // number of lags as well as n and L.
  const bool transform = method == AutoCorrelation::Transform ||
                         (method != AutoCorrelation::BruteForce && AutoCorrelation::useTransform(n, L, 2 * L + 1));
  if (transform)
    calcSampleCCF_FFT(x, y, L, acv, acf);
  else
    calcSampleCCF_BF(x, y, L, acv, acf);
}

void CrossCorrelation::calcSampleCCF_BF(std::span<const double> x, std::span<const double> y, std::uint64_t L,
                                        qtk::vector<double>& acv, qtk::vector<double>& acf) const {
  const std::uint64_t n = x.size();
  qtk::vector<double> xc(n, 0.0, m_allocator), yc(n, 0.0, m_allocator);
  const double norm = std::sqrt(cross_correlation_impl::centre(x, xc) * cross_correlation_impl::centre(y, yc));
  const std::uint64_t z = 2 * L + 1;
  acv.assign(z, 0.0);
  acf.assign(z, 0.0);
  // the lag jobs run for every pair of series, one without variation too
  crossLagSums(xc, yc, -static_cast<std::int64_t>(L), z, m_threadCount, acv.data(), "ParaCCFJob");
  // Overwrites the lag sums just computed, so it has to come after them and before the division by
  // norm.
  if (cross_correlation_impl::flatPair(x, y, L, acv, acf)) return;
  for (std::uint64_t i = 0; i < z; ++i) {
    acf[i] = acv[i] / norm;
    acv[i] /= static_cast<double>(n);
  }
}

void CrossCorrelation::calcSampleCCF_FFT(std::span<const double> x, std::span<const double> y, std::uint64_t L,
                                         qtk::vector<double>& acv, qtk::vector<double>& acf) const {
  if (cross_correlation_impl::flatPair(x, y, L, acv, acf)) return;
  const std::uint64_t n = x.size();
  // At least L zeros follow the n samples, so products that wrap round the circle for lags up to L
  // meet zeros instead of real samples.
  const std::uint64_t m = AutoCorrelation::paddedLength(n + L);
  qtk::vector<double> xc(m, 0.0, m_allocator), yc(m, 0.0, m_allocator);
  const double norm = std::sqrt(cross_correlation_impl::centre(x, xc) * cross_correlation_impl::centre(y, yc));
  FFT<double> fx(xc.data(), nullptr, m);
  FFT<double> fy(yc.data(), nullptr, m);
  fx.solve(1);
  fy.solve(1);
  // cross spectrum conj(X) * Y, then its inverse: the circular cross products
  qtk::vector<double> pr(m, 0.0, m_allocator), pi(m, 0.0, m_allocator);
  for (std::uint64_t k = 0; k < m; ++k) {
    const double xr = fx.resultReal()[k], xi = fx.resultImag()[k];
    const double yr = fy.resultReal()[k], yi = fy.resultImag()[k];
    pr[k] = xr * yr + xi * yi;
    // Conjugating X rather than Y makes positive lags shift y forward; the other way round would
    // mirror the output.
    pi[k] = xr * yi - xi * yr;
  }
  FFT<double> back(pr.data(), pi.data(), m);
  back.solve(-1);
  const double* r = back.resultReal();
  const std::uint64_t z = 2 * L + 1;
  acv.assign(z, 0.0);
  acf.assign(z, 0.0);
  for (std::uint64_t i = 0; i < z; ++i) {
    // Negative lags sit at the end of the circular result. With L = 2 and m = 8, i = 0 is lag -2
    // and reads r[6], while i = 2 is lag 0 and reads r[0].
    const double g = i >= L ? r[i - L] : r[m - (L - i)];
    acf[i] = g / norm;
    acv[i] = g / static_cast<double>(n);
  }
}

}  // namespace ZFN_KIB
