/*
 * Smooths a series with a level and a trend and extends the last pair over the horizon. init sizes
 * L, T and F from x and sets the first level and trend, which setInitValue may replace; calculate
 * then walks the series, and forecast appends the horizon to F and fills the interval widths W1
 * and W2. The damped variant runs the same code and differs through virtual functions such as
 * damping and trendMultipliers. calculate has to run before each forecast, because it cuts F back
 * to the length of x.
 */
#include "TimeSeries/Smooth/HoltExpSmooth.h"

#include <cmath>

#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

SmoothVector linearTrendMultipliers(std::uint32_t H, const SmoothVector& like) {
  SmoothVector m(static_cast<std::size_t>(H) + 1, 0.0, like.get_allocator());
  KibCancelCounter polls(1u << 20);  // a horizon of tens of millions takes seconds
  for (std::uint32_t h = 0; h <= H; ++h) {
    polls.add(1);
    m[h] = static_cast<double>(h);
  }
  return m;
}

SmoothVector dampedTrendMultipliers(double phi, std::uint32_t H, const SmoothVector& like) {
  SmoothVector m(static_cast<std::size_t>(H) + 1, 0.0, like.get_allocator());
  KibCancelCounter polls(1u << 20);
  for (std::uint32_t h = 1; h <= H; ++h) {
    polls.add(1);
    // With phi = 0.5 the entries are 0, 0.5, 0.75, 0.875: m[0] stays 0 and each later entry adds
    // one power.
    m[h] = m[h - 1] + std::pow(phi, static_cast<double>(h));
  }
  return m;
}

bool HoltExpSmooth::init(qtk::allocator& /*allocator*/) {
  const std::size_t n = x.size();
  if (n < 2) return false;
  L.assign(n, 0.0);
  T.assign(n, 0.0);
  F.assign(n, 0.0);
  L[0] = x[0];
  T[0] = x[1] - x[0];
  return true;
}

void HoltExpSmooth::getInitValue(std::vector<double>& out) const {
  out.push_back(L[0]);
  out.push_back(T[0]);
}

void HoltExpSmooth::setInitValue(const std::vector<double>& values) {
  // The smoothing parameters come first in the vector, two for Holt and three with phi; at()
  // raises std::out_of_range when the start values are missing.
  L[0] = values.at(initOffset());
  T[0] = values.at(initOffset() + 1);
}

void HoltExpSmooth::calculate() {
  const std::size_t n = x.size();
  const double phi = damping();
  F.resize(n);
  for (std::size_t i = 1; i < n; ++i) {
    const double base = L[i - 1] + phi * T[i - 1];
    F[i] = base;
    L[i] = alpha * x[i] + (1.0 - alpha) * base;
    T[i] = beta * (L[i] - L[i - 1]) + (1.0 - beta) * phi * T[i - 1];
  }
}

void HoltExpSmooth::forecast() {
  if (L.empty() || T.empty() || F.empty() || forecastNum == 0) return;
  const std::size_t m = F.size();
  double q1 = 0, q2 = 0;
  {
    KIBSubAllocator sub(allocatorName());
    initQuantiles(sub, q1, q2);
  }
  R.assign(m, 0.0);
  double sigma2 = 0.0;
  if (m > 2) {
    // With the start values of init, Holt's F[1] equals x[1], so residuals start at index 2. For a
    // series of two points sigma2 stays 0 and the intervals have no width.
    for (std::size_t i = 2; i < m; ++i) R[i] = F[i] - x[i];
    sigma2 = residualVariance(R, 2, m, static_cast<double>(m) - 3.0);
  }
  // each of a horizon of tens of millions takes a tenth of a second
  kibPollCancel();
  W1.assign(forecastNum, 0.0);
  kibPollCancel();
  W2.assign(forecastNum, 0.0);
  kibPollCancel();
  F.resize(m + forecastNum);
  const SmoothVector Phi = trendMultipliers(forecastNum);
  double c = 1.0;
  KibCancelCounter polls(1u << 20);
  for (std::uint32_t h = 1; h <= forecastNum; ++h) {
    polls.add(1);
    F[m - 1 + h] = L[m - 1] + Phi[h] * T[m - 1];
    const double v = sigma2 * c;
    W1[h - 1] = q1 * std::sqrt(v);
    W2[h - 1] = q2 * std::sqrt(v);
    // c is raised after its use, so step 1 has c = 1. With alpha = 0.5, beta = 0.2 and Phi(1) = 1,
    // w is 0.6 and step 2 uses c = 1.36.
    const double w = alpha * (1.0 + beta * Phi[h]);
    c += w * w;
  }
}

void HoltExpSmooth::getPredict(SmoothVector& observed, SmoothVector& fittedValues) const {
  observed.assign(x.begin() + 1, x.end());
  fittedValues.assign(F.begin() + 1, F.end());
}

}  // namespace ZFN_KIB
