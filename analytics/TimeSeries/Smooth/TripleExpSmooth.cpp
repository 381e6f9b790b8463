/*
 * Fits level, trend and season to a series step by step and carries them past its end, with
 * interval offsets for each forecast. init places the starting state, calculate runs the recursion
 * from it, and forecast reads the last level, the last trend and the last cycle of S. The starting
 * state sits in slots that calculate reads but doesn't overwrite, so calculate can run again with
 * other weights or after setInitValue. forecast lengthens F, and calculate cuts it back to the
 * length of x.
 */
#include "TimeSeries/Smooth/TripleExpSmooth.h"

#include <cmath>

#include "TimeSeries/Decompose/Decompose.h"
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/LRModel.h"
#include "TimeSeries/Smooth/HoltExpSmooth.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {
constexpr double kSeasonalZero = 1e-10;

// A user's starting level: exactly 0 becomes 1e-10.
double givenLevel(SmoothVector& initValues) {
  // 1e-10 is not below kSeasonalZero, so a given level of 0 still passes the divisor check in
  // init.
  if (initValues[0] == 0.0) initValues[0] = 1e-10;
  return initValues[0];
}
}  // namespace

SmoothVector TripleExpSmooth::trendMultipliers(std::uint32_t H) const { return linearTrendMultipliers(H, x); }
SmoothVector AdditiveDampedSeasonal::trendMultipliers(std::uint32_t H) const {
  return dampedTrendMultipliers(phi, H, x);
}

// Level and trend go to slot c - 1, where the first fitted step, i = c, looks for its predecessor.
// This reads x up to index 2c - 1, which init has made sure exists.
void TripleExpSmooth::initFromCycles() {
  const std::size_t c = cycle;
  for (std::size_t i = 0; i + 1 < c; ++i) L[i] = T[i] = 1.0;
  double mean = 0.0;
  for (std::size_t j = 0; j < c; ++j) mean += x[j];
  L[c - 1] = mean / static_cast<double>(c);
  if (initValues.size() > 0 && initValues[0] != kSmoothAbsent) L[c - 1] = givenLevel(initValues);
  double trend = 0.0;
  // x[c + j] - x[j] spans c steps, so the first division gives a slope per step and the second
  // averages the c slopes. For c = 2 and x = 10, 20, 14, 24 the level is 15, the trend (2 + 2) / 2
  // = 2 and the additive season -5, 5.
  for (std::size_t j = 0; j < c; ++j) trend += (x[c + j] - x[j]) / static_cast<double>(c);
  T[c - 1] = trend / static_cast<double>(c);
  if (initValues.size() > 1 && initValues[1] != kSmoothAbsent) T[c - 1] = initValues[1];
  for (std::size_t j = 0; j < c; ++j) S[j] = additive ? x[j] - L[c - 1] : x[j] / L[c - 1];
}

void TripleExpSmooth::initFromDecomposition() {
  const std::size_t c = cycle;
  const std::size_t N = c * (x.size() / c);
  Decompose d(SmoothVector(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(N), x.get_allocator()), cycle,
              additive ? DecomposeType::Additive : DecomposeType::Multiplicative);
  d.run();
  SmoothVector px(x.get_allocator()), py(x.get_allocator());
  for (std::size_t k = 0; k < N; ++k)
    if (d.hasTrend[k]) {
      // Time counts from 1, so the intercept is the level just before x[0], which is what step 0
      // of calculate expects in L0.
      px.push_back(static_cast<double>(k + 1));
      py.push_back(d.trend[k]);
    }
  LRModel line(x.get_allocator().get_allocator(), px, py);
  line.calcCoefficients();
  L0 = line.intercept;
  T0 = line.slope;
  if (initValues.size() > 0 && initValues[0] != kSmoothAbsent) L0 = givenLevel(initValues);
  if (initValues.size() > 1 && initValues[1] != kSmoothAbsent) T0 = initValues[1];
  for (std::size_t j = 0; j < c; ++j) S[j] = d.figure[j];
}

// Returns false, before anything is sized, for a series shorter than two cycles, such as 7 values
// with cycle 4.
bool TripleExpSmooth::init(qtk::allocator& /*allocator*/) {
  const std::size_t n = x.size();
  if (n < 2 || cycle < 2 || 2 * static_cast<std::size_t>(cycle) > n) return false;
  for (auto* v : {&T, &S, &L, &F}) v->assign(n, 0.0);
  if (initialMethod)
    initFromDecomposition();
  else
    initFromCycles();
  // A given season replaces the computed one as a whole: keys 1 to cycle must all be present, and
  // key 1 goes to S[0].
  if (!seasonStart.empty()) {
    for (std::uint64_t j = 1; j <= cycle; ++j) {
      const auto it = seasonStart.find(j);
      if (it == seasonStart.end())
        KIB_RAISE(ERR_KIB_TRIPLESMOOTH_SEASON_START_INVALID, "VAL", static_cast<int>(j), "PARA", "SEASON_START");
      S[j - 1] = it->second;
    }
  }
  const double level = initialMethod ? L0 : L[cycle - 1];
  if (std::fabs(level) < kSeasonalZero && !additive)
    KIB_RAISE(ERR_KIB_COMM_DIVISOR_BY_ZERO, "ZERO_THRESHOLD", ",the raw datasets are required to be non-zero.");
  return true;
}

void TripleExpSmooth::getInitValue(std::vector<double>& out) const {
  out.push_back(initialMethod ? L0 : L[cycle - 1]);
  out.push_back(initialMethod ? T0 : T[cycle - 1]);
  for (std::size_t j = 0; j < cycle; ++j) out.push_back(S[j]);
}

// Takes level, trend and season in the order getInitValue appends them, after skipping
// initOffset() leading entries. With offset 3 and cycle 4, values[3] is the level, values[4] the
// trend and values[5] to values[8] the season. init must have sized the vectors.
void TripleExpSmooth::setInitValue(const std::vector<double>& values) {
  const std::size_t k = initOffset();
  (initialMethod ? L0 : L[cycle - 1]) = values.at(k);
  (initialMethod ? T0 : T[cycle - 1]) = values.at(k + 1);
  for (std::size_t i = k + 2; i < values.size(); ++i) S[i - k - 2] = values[i];
}

void TripleExpSmooth::calculate() {
  const std::size_t n = x.size();
  const std::size_t c = cycle;
  const std::size_t o = firstOutput();
  F.resize(n);
  if (n == o) {
    mse = std::nan("");
    return;
  }
  const double phi = damping();
  // Last previous level above 1e-10, kept as a divisor for the multiplicative season when the new
  // level is near 0.
  double fallback = L0;
  double errors = 0.0;
  for (std::size_t i = o; i < n; ++i) {
    // With initial method 1 the first cycle reads its own slots and leaves them unchanged, so the
    // starting season serves steps j and c + j alike.
    const double s = i >= c ? S[i - c] : S[i];
    const double lp = i == 0 ? L0 : L[i - 1];
    const double tp = i == 0 ? T0 : T[i - 1];
    if (lp > kSeasonalZero) fallback = lp;
    const double base = lp + phi * tp;
    F[i] = additive ? base + s : base * s;
    // Continuing the additive example of initFromCycles with all weights 0.5 and no damping: step
    // 2 has base 17 and F = 12, then L = 0.5 * 19 + 0.5 * 17 = 18, T = 2.5 and S[2] = 0.5 * (14 -
    // 18) + 0.5 * -5 = -4.5. A multiplicative season near 0 can't serve as a divisor, so the level
    // stays at lp.
    if (additive)
      L[i] = alpha * (x[i] - s) + (1.0 - alpha) * base;
    else
      L[i] = std::fabs(s) < kSeasonalZero ? lp : alpha * x[i] / s + (1.0 - alpha) * base;
    T[i] = beta * (L[i] - lp) + (1.0 - beta) * phi * tp;
    if (i >= c) {
      if (additive)
        S[i] = gamma * (x[i] - L[i]) + (1.0 - gamma) * s;
      else if (std::fabs(L[i]) < kSeasonalZero)
        S[i] = gamma * x[i] / (dampedFallback() ? lp : fallback) + (1.0 - gamma) * s;
      else
        S[i] = gamma * x[i] / L[i] + (1.0 - gamma) * s;
    }
    errors += (x[i] - F[i]) * (x[i] - F[i]);
  }
  mse = errors / static_cast<double>(n - o);
}

void TripleExpSmooth::forecast() {
  if (L.empty() || T.empty() || S.empty() || F.empty() || forecastNum == 0) return;
  const std::size_t m = F.size();
  const std::size_t c = cycle;
  F.resize(m + forecastNum);
  double q1 = 0, q2 = 0;
  {
    KIBSubAllocator sub("KIBTripleExpSmoothingAlloc");
    initQuantiles(sub, q1, q2);
  }
  R.assign(m, 0.0);
  double sigma2 = 0.0;
  // The first cycle stays out of the variance even when method 1 has fitted it. With one residual
  // or none, sigma2 stays 0.
  if (c < m) {
    for (std::size_t i = c; i < m; ++i) R[i] = F[i] - x[i];
    if (m - c > 1) sigma2 = residualVariance(R, c, m, static_cast<double>(m - c) - 1.0);
  }
  // each of a horizon of tens of millions takes a tenth of a second
  kibPollCancel();
  W1.assign(forecastNum, 0.0);
  kibPollCancel();
  W2.assign(forecastNum, 0.0);
  kibPollCancel();
  // P[0] is the season of the first step past the end, wherever in a cycle the series stops,
  // because step m shares its season with step m - c.
  const SmoothVector P(S.begin() + static_cast<std::ptrdiff_t>(m - c), S.begin() + static_cast<std::ptrdiff_t>(m),
                       x.get_allocator());
  const SmoothVector Phi = trendMultipliers(forecastNum);
  // psi(0) is the class's own-error weight (alpha + (1 - alpha) gamma, or
  // 1 + (1 - alpha) gamma for the damped class); only the multiplicative
  // variance reads it.
  const double psi0 = ownErrorWeight();
  auto psi = [&](std::uint32_t j) {
    if (j == 0) return psi0;
    return alpha * (1.0 + beta * Phi[j]) + (j % c == 0 ? (1.0 - alpha) * gamma : 0.0);
  };
  // Running sums keep the variances linear in H: the additive sum of
  // psi(j)^2, and for the multiplicative season the sums of psi(j)^2 by
  // j mod c (the divisor of the term j is P[(h - 1 - j) mod c]).
  double additiveSum = 1.0;
  SmoothVector byResidue(c, 0.0, x.get_allocator());
  KibCancelCounter polls(1u << 20);  // a horizon of tens of millions takes seconds
  for (std::uint32_t h = 1; h <= forecastNum; ++h) {
    polls.add(additive ? 1 : c);
    const double p = P[(h - 1) % c];
    const double base = L[m - 1] + Phi[h] * T[m - 1];
    F[m - 1 + h] = additive ? base + p : base * p;
    // The starting value 1 stands for j = 0, so psi is added only from h = 2 on.
    if (h > 1) additiveSum += psi(h - 1) * psi(h - 1);
    byResidue[(h - 1) % c] += psi(h - 1) * psi(h - 1);
    double v = 0.0;
    if (additive) {
      v = sigma2 * additiveSum;
    } else {
      double sum = 0.0;
      for (std::size_t k = 0; k < c; ++k) {
        // Adding c before subtracting k keeps the unsigned index from wrapping. For c = 2 and h =
        // 2, k = 0 divides by P[1] and k = 1 by P[0], so after the factor p * p the sum is
        // psi(0)^2 + psi(1)^2 (P[1] / P[0])^2.
        const double divisor = P[(h - 1 + c - k % c) % c];
        if (divisor == 0.0) continue;
        sum += byResidue[k] / (divisor * divisor);
      }
      v = sigma2 * sum * p * p;
    }
    W1[h - 1] = q1 * std::sqrt(v);
    W2[h - 1] = q2 * std::sqrt(v);
  }
}

// The two vectors line up while F has the length of x, that is, before forecast extends it.
void TripleExpSmooth::getPredict(SmoothVector& observed, SmoothVector& fittedValues) const {
  const std::size_t o = firstOutput();
  observed.assign(x.begin() + static_cast<std::ptrdiff_t>(o), x.end());
  fittedValues.assign(F.begin() + static_cast<std::ptrdiff_t>(o), F.end());
}

double TripleExpSmooth::getMAPE() const {
  const std::size_t o = firstOutput();
  const std::size_t n = x.size();
  return n > o ? mapeMeasure(x.data() + o, F.data() + o, n - o) : 0.0;
}

}  // namespace ZFN_KIB
