/*
 * Smooths a series twice and extrapolates a straight line from the last level and trend. init
 * sizes the vectors and sets step 0, calculate fills the later steps, and forecast appends the
 * horizon to F, so they must run in this order.
 */
#include "TimeSeries/Smooth/BrownExpSmooth.h"

#include <cmath>

#include "services/kibCancel.h"

namespace ZFN_KIB {

bool BrownExpSmooth::init(qtk::allocator& /*allocator*/) {
  const std::size_t n = x.size();
  if (n < 2) return false;
  for (auto* v : {&S1, &S2, &F, &A, &B}) v->assign(n, 0.0);
  S1[0] = S2[0] = x[0];
  A[0] = 2.0 * S1[0] - S2[0];
  B[0] = (S1[0] - S2[0]) * alpha / (1.0 - alpha);
  F[1] = A[0] + B[0];
  return true;
}

void BrownExpSmooth::getInitValue(std::vector<double>& out) const {
  out.push_back(A[0]);
  out.push_back(B[0]);
}

void BrownExpSmooth::setInitValue(const std::vector<double>& values) {
  A[0] = values.at(2);
  B[0] = values.at(3);
}

void BrownExpSmooth::step(std::size_t i) {
  S1[i] = alpha * x[i] + (1.0 - alpha) * S1[i - 1];
  S2[i] = alpha * S1[i] + (1.0 - alpha) * S2[i - 1];
  A[i] = 2.0 * S1[i] - S2[i];
  B[i] = alpha == 1.0 ? 0.0 : (S1[i] - S2[i]) * alpha / (1.0 - alpha);
}

void BrownExpSmooth::calculate() {
  const std::size_t n = x.size();
  F.resize(n);
  if (!adaptive) {
    for (std::size_t i = 1; i < n; ++i) {
      S1[i] = alpha * x[i] + (1.0 - alpha) * S1[i - 1];
      S2[i] = alpha * S1[i] + (1.0 - alpha) * S2[i - 1];
      A[i] = 2.0 * S1[i] - S2[i];
      B[i] = (S1[i] - S2[i]) * alpha / (1.0 - alpha);
      F[i] = A[i - 1] + B[i - 1];
    }
    return;
  }
  auto clamp = [&] {
    if (alpha < 1e-11) alpha = 0.0;
    if (alpha >= 1.0) alpha = 1.0;
  };
  double E = 0.0, M = 0.0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // From step 4 on the rate is the smoothed error over the smoothed absolute error: errors 1 and
    // -1 with delta 0.2 give E = -0.04, M = 0.36 and a rate near 0.11. Errors of one sign give 1,
    // where step avoids dividing by zero.
    if (i > 3 && std::fabs(M) > 1e-11) alpha = std::fabs(E / M);
    clamp();
    step(i);
    F[i + 1] = A[i] + B[i];
    const double e = x[i] - F[i];
    E = delta * e + (1.0 - delta) * E;
    M = delta * std::fabs(e) + (1.0 - delta) * M;
  }
  if (std::fabs(M) > 1e-11) {
    alpha = std::fabs(E / M);
    clamp();
  }
  // The loop stops one step early because it writes F[i + 1]; the last level and trend, which
  // forecast needs, are computed here.
  step(n - 1);
}

void BrownExpSmooth::forecast() {
  if (A.empty() || B.empty() || F.empty() || forecastNum == 0) return;
  const std::size_t m = F.size();
  F.resize(m + forecastNum);
  KibCancelCounter polls(1u << 20);  // a horizon of tens of millions takes seconds
  for (std::uint32_t h = 1; h <= forecastNum; ++h) {
    polls.add(1);
    // A level of 50 and a trend of 2 give 52, 54, 56. m - 1 also indexes A and B, so F must still
    // have the length calculate gave it.
    F[m - 1 + h] = A[m - 1] + h * B[m - 1];
  }
}

void BrownExpSmooth::getPredict(SmoothVector& observed, SmoothVector& fittedValues) const {
  observed.assign(x.begin() + 1, x.end());
  fittedValues.assign(F.begin() + 1, F.end());
}

}  // namespace ZFN_KIB
