#include "Utilities/TimeSeriesKit/Decomposer.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include <Execution/JobExecutor.h>
#include <qtk/allocator.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "Utilities/TimeSeriesKit/JobRange.h"

namespace ZFN_KIB {

namespace decomposer_impl {

constexpr double kZero = 1e-8;

// The best model of the candidate periods claimed from range, one at a time.
SeasonalityCandidate identifyClaimed(std::span<const double> series, JobRange& range, DecomposeMode mode,
                                     qtk::allocator& allocator) {
  qtk::vector<double> average(series.size(), 0.0, allocator);
  qtk::vector<double> additive(series.size(), 0.0, allocator);
  qtk::vector<double> multiplicative(series.size(), 0.0, allocator);
  SeasonalityCandidate best;
  best.acf = -1.1;
  std::uint64_t begin = 0, end = 0;
  while (range.claim(begin, end))
    for (std::uint64_t p = begin; p < end; ++p) {
      kibPollCancel();  // each candidate period is a pass over the series
      Decomposer::bestCandidate(series, mode, p, average, additive, multiplicative, best);
    }
  return best;
}

}  // namespace decomposer_impl

void Decomposer::calcMovingAverage(std::span<const double> x, std::uint32_t period, qtk::vector<double>& out) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  out.assign(x.size(), 0.0);
  if (n == 0 || period == 0) return;
  const std::int64_t h = period / 2;
  auto ext = [&](std::int64_t j) { return x[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, n - 1))]; };
  const long double p = period;
  if (period % 2 == 1) {
    long double s = 0;
    for (std::int64_t j = -h; j <= h; ++j) s += ext(j);
    for (std::int64_t i = 0; i < n; ++i) {
      out[static_cast<std::size_t>(i)] = static_cast<double>(s / p);
      s += static_cast<long double>(ext(i + h + 1)) - ext(i - h);
    }
    return;
  }
  // even period: the inner 2h - 1 values in full, the two ends by half
  long double s = 0;
  for (std::int64_t j = -h + 1; j <= h - 1; ++j) s += ext(j);
  for (std::int64_t i = 0; i < n; ++i) {
    const long double ends = 0.5L * (static_cast<long double>(ext(i - h)) + ext(i + h));
    out[static_cast<std::size_t>(i)] = static_cast<double>((s + ends) / p);
    s += static_cast<long double>(ext(i + h)) - ext(i - h + 1);
  }
}

double Decomposer::ACV(const double* data, std::uint64_t n, std::uint64_t lag) {
  if (lag >= n) return 0.0;
  double mean = 0;
  for (std::uint64_t j = 0; j < n; ++j) mean += data[j];
  mean /= static_cast<double>(n);
  double s = 0;
  for (std::uint64_t j = 0; j + lag < n; ++j) s += (data[j] - mean) * (data[j + lag] - mean);
  return s;
}

void Decomposer::bestCandidate(std::span<const double> x, DecomposeMode mode, std::uint64_t period,
                               qtk::vector<double>& m, qtk::vector<double>& d, qtk::vector<double>& q,
                               SeasonalityCandidate& best) {
  // Two passes over the series instead of one per quantity: the first makes
  // the residuals of both models and their sums, the second the lag-0 and
  // lag-p autocovariances of both. Every sum runs over the same terms in the
  // same order as ACV, so each value is the one ACV gives to the last bit.
  const std::uint64_t n = x.size();
  const bool additive = mode == DecomposeMode::Both || mode == DecomposeMode::AdditiveOnly;
  const bool multiplicative = mode == DecomposeMode::Both || mode == DecomposeMode::MultiplicativeOnly;
  if (!additive && !multiplicative) return;
  calcMovingAverage(x, static_cast<std::uint32_t>(period), m);
  double sumD = 0, sumQ = 0;
  bool zeroAverage = false;
  for (std::uint64_t j = 0; j < n; ++j) {
    d[j] = x[j] - m[j];
    sumD += d[j];
    if (std::fabs(m[j]) < decomposer_impl::kZero) {
      zeroAverage = true;
      q[j] = 0;
    } else {
      q[j] = x[j] / m[j];
    }
    sumQ += q[j];
  }
  const bool withQ = multiplicative && !zeroAverage;
  const double meanD = sumD / static_cast<double>(n), meanQ = sumQ / static_cast<double>(n);
  double d0 = 0, dp = 0, q0 = 0, qp = 0;
  const std::uint64_t lagged = period < n ? n - period : 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    const double a = d[j] - meanD, b = q[j] - meanQ;
    d0 += a * a;
    q0 += b * b;
    if (j < lagged) {
      dp += a * (d[j + period] - meanD);
      qp += b * (q[j + period] - meanQ);
    }
  }
  auto consider = [&](double a0, double ap, SeasonalityType type, bool strictZero) {
    const double zero = decomposer_impl::kZero;
    const bool usable = strictZero ? std::fabs(a0) > zero : std::fabs(a0) >= zero;
    if (!usable) return;
    const double r = ap / a0;
    if (r > best.acf) {
      best.acf = r;
      best.period = static_cast<std::uint32_t>(period);
      best.type = type;
    }
  };
  if (additive) consider(d0, dp, SeasonalityType::Additive, false);
  if (withQ) consider(q0, qp, SeasonalityType::Multiplicative, true);
}

void Decomposer::identifySeasonality() {
  if (series.size() <= 3 || minPeriod > maxPeriod) {
    KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 3) << "Length of series less than 4. No seasonality.";
    return;
  }
  const std::uint64_t candidates = static_cast<std::uint64_t>(maxPeriod) - minPeriod + 1;
  threadCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(threadCount, 1u), candidates));
  JobRange range(minPeriod, candidates);
  std::vector<SeasonalityCandidate> records(threadCount);
  // one job per record in the parallel context, a lone one included
  runRanges(threadCount, threadCount, namedJob("ParaIndentifyJob"), [&](std::uint64_t, std::uint64_t, std::uint64_t j) {
    records[j] = decomposer_impl::identifyClaimed(series, range, mode, allocator);
  });
  for (const SeasonalityCandidate& r : records) {
    if (r.acf > bestAcf && r.period > 1) {
      bestAcf = r.acf;
      period = r.period;
      seasonalityType = r.type;
    }
  }
  if (alpha > bestAcf && !forceSeasonal) {
    period = 0;
    seasonalityType = SeasonalityType::None;
  }
}

void Decomposer::decompose() {
  const std::uint64_t n = series.size();
  const std::uint32_t p = period;
  if (p > 1 && seasonalityType != SeasonalityType::None) {
    KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 3) << "Decompose time series";
    const bool additive = seasonalityType == SeasonalityType::Additive;
    calcMovingAverage(series, p, trend);
    seasonal.assign(p, 0.0);
    random.assign(n, 0.0);
    for (std::uint64_t j = 0; j < n; ++j) random[j] = additive ? series[j] - trend[j] : series[j] / trend[j];
    const std::uint64_t h = p / 2;
    double total = 0;
    for (std::uint32_t i = 0; i < p; ++i) {
      double s = 0;
      std::uint64_t count = 0;
      for (std::uint64_t k = i < h ? i + p : i; k + h < n; k += p) {
        s += random[k];
        ++count;
      }
      seasonal[i] = count > 0 ? s / static_cast<double>(count) : 0.0;
      total += seasonal[i];
    }
    const double mean = total / p;
    for (double& v : seasonal) v = additive ? v - mean : v / mean;
    for (std::uint64_t j = 0; j < n; ++j)
      random[j] = additive ? random[j] - seasonal[j % p] : random[j] / seasonal[j % p];
    return;
  }
  period = 0;
  seasonalityType = SeasonalityType::None;
  seasonal.clear();
  trend.assign(n, 0.0);
  random.assign(n, 0.0);
  if (n <= 1) return;
  double tMean = 0, xMean = 0;
  for (std::uint64_t t = 0; t < n; ++t) {
    tMean += static_cast<double>(t);
    xMean += series[t];
  }
  tMean /= static_cast<double>(n);
  xMean /= static_cast<double>(n);
  double stt = 0, sxx = 0, sxt = 0;
  for (std::uint64_t t = 0; t < n; ++t) {
    const double dt = static_cast<double>(t) - tMean;
    const double dx = series[t] - xMean;
    stt += dt * dt;
    sxx += dx * dx;
    sxt += dx * dt;
  }
  const double slope = sxx >= decomposer_impl::kZero ? sxt / stt : 0.0;
  const double intercept = xMean - tMean * slope;
  for (std::uint64_t t = 0; t < n; ++t) {
    trend[t] = intercept + static_cast<double>(t) * slope;
    random[t] = series[t] - trend[t];
  }
}

}  // namespace ZFN_KIB
