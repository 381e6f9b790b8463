/*
 * Smooths a series into one-step forecasts and extends them by a flat horizon with interval
 * offsets. init seeds S, calculate fills it to the length of x, and forecast appends to it, so
 * calculate has to run again before another forecast. S[i] is the forecast of x[i] made from
 * earlier values; slot 0 carries no forecast.
 */
#include "TimeSeries/Smooth/SingleExpSmooth.h"

#include <cmath>

#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

bool SingleExpSmooth::init(qtk::allocator& /*allocator*/) {
  const std::size_t n = x.size();
  if (n < 2) return false;
  S.assign(n, 0.0);
  S[1] = x[0];
  return true;
}

void SingleExpSmooth::calculate() {
  const std::size_t n = x.size();
  S.resize(n);
  if (!adaptive) {
    for (std::size_t i = 2; i < n; ++i) S[i] = alpha * x[i - 1] + (1.0 - alpha) * S[i - 1];
    return;
  }
  double E = 0.0, M = 0.0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double e = x[i] - S[i];
    const double nextE = delta * e + (1.0 - delta) * E;
    const double nextM = delta * std::fabs(e) + (1.0 - delta) * M;
    // E and M still hold the averages up to step i - 1 here, so a new error moves the rate one
    // step later. Up to i = 3 the rate isn't adapted, which lets the averages build up.
    if (i > 3 && std::fabs(M) >= 1e-11) alpha = std::fabs(E / M);
    if (alpha < 1e-11) alpha = 0.0;
    if (alpha >= 1.0) alpha = 1.0;
    S[i + 1] = alpha * x[i] + (1.0 - alpha) * S[i];
    E = nextE;
    M = nextM;
  }
  // The last step's averages give the rate that forecast applies to the last value.
  if (std::fabs(M) >= 1e-11) alpha = std::fabs(E / M);
}

void SingleExpSmooth::forecast() {
  if (forecastNum == 0 || S.empty()) return;
  double q1 = 0, q2 = 0;
  {
    KIBSubAllocator sub("KIBSingletExpSmoothingAlloc");
    initQuantiles(sub, q1, q2);
  }
  const std::size_t m = S.size();
  R.assign(m, 0.0);
  for (std::size_t i = 1; i < m; ++i) R[i] = S[i] - x[i];
  const double sigma2 = residualVariance(R, 1, m, static_cast<double>(m) - 2.0);
  // each of a horizon of tens of millions takes a tenth of a second
  kibPollCancel();
  W1.assign(forecastNum, 0.0);
  kibPollCancel();
  W2.assign(forecastNum, 0.0);
  kibPollCancel();
  const double next = alpha * x[m - 1] + (1.0 - alpha) * S[m - 1];
  S.resize(m + forecastNum, next);
  KibCancelCounter polls(1u << 20);  // a horizon of tens of millions takes seconds
  for (std::uint32_t h = 1; h <= forecastNum; ++h) {
    polls.add(1);
    // With alpha 0.5, h = 3 gives sigma2 * (1 + 2 * 0.25) = 1.5 sigma2.
    const double v = sigma2 * (1.0 + static_cast<double>(h - 1) * alpha * alpha);
    W1[h - 1] = q1 * std::sqrt(v);
    W2[h - 1] = q2 * std::sqrt(v);
  }
}

void SingleExpSmooth::getPredict(SmoothVector& observed, SmoothVector& fittedValues) const {
  observed.assign(x.begin() + 1, x.end());
  fittedValues.assign(S.begin() + 1, S.end());
}

}  // namespace ZFN_KIB
