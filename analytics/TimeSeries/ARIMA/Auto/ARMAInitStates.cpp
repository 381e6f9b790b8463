/*
 * Guesses starting ARMA orders by looking for the lag at which sample correlations drop inside a
 * significance band. The series is first reduced to residuals, then autocovariances feed the
 * partial autocorrelations, and one cutoff rule is applied to plain and to seasonal lags. Orders
 * are written one by one, so an early return or a failed guess leaves the caller's values in
 * place.
 */
#include "TimeSeries/ARIMA/Auto/ARMAInitStates.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <qtk/containers.h>

#include "TimeSeries/ARIMA/ARIMAKits.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB::kib_arima {

namespace {

// The order one below the first of `lags` whose value is not significant;
// false (no guess) when every lag is significant, when two or more from the
// first insignificant one on are, or when that lag exceeds `maxLag`.
bool armaGuessFrom(const qtk::vector<double>& values, const std::vector<std::uint64_t>& lags, double band,
                   std::uint64_t maxLag, std::uint64_t& lagFound) {
  auto significant = [&](std::uint64_t lag) { return values[lag] > band || values[lag] < -band; };
  std::size_t first = 0;
  while (first < lags.size() && significant(lags[first])) ++first;
  // Also taken when lags is empty.
  if (first == lags.size()) return false;
  std::size_t count = 0;
  for (std::size_t i = first; i < lags.size(); ++i) count += significant(lags[i]) ? 1 : 0;
  // One later spike is tolerated as chance. If lags 1 and 2 are significant, 3 is not and only 7
  // is again, count is 1 and lag 3 is found, giving order 2.
  if (count >= 2 || lags[first] > maxLag) return false;
  lagFound = lags[first];
  return true;
}

}  // namespace

std::uint64_t ARMAInitStates::largestLag(std::size_t n, std::uint32_t s, const ARMAGuessLimits& l) {
  if (n == 0) return 0;
  const std::uint64_t logTerm = 10 * static_cast<std::uint64_t>(std::floor(std::log10(static_cast<double>(n))));
  using U = std::uint64_t;
  // Operands are widened to 64 bits before multiplying, so a long season cannot overflow. For n =
  // 144, s = 12, seasonal limits 2 and plain limits 5, the terms are 48, 48, 20 and 7, giving 48.
  const U L = std::max<U>(
      {U{s} * (U{l.maxSeasonalP} + 2), U{s} * (U{l.maxSeasonalQ} + 2), logTerm, U{std::max(l.maxP, l.maxQ)} + 2});
  const std::uint64_t capped = std::min<std::uint64_t>(n - 1, L);
  return capped == 0 ? n - 1 : capped;
}

void ARMAInitStates::guess(std::uint32_t (&order)[4]) const {
  const std::size_t n = m_series.size();
  // The zero test on n precedes n - 1, which would wrap, and also protects the division by n
  // below.
  if (m_L == 0 || n == 0 || m_L > n - 1) return;
  // The residual series.
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(n), "ARIMA start orders");
  qtk::vector<double> r(m_series.begin(), m_series.end(), m_allocator);
  const std::size_t cols = m_X.size() / n;
  // Column 0 is the intercept, so a regression needs two columns; otherwise subtracting the mean
  // does the same as fitting an intercept alone.
  if (cols >= 2) {
    qtk::vector<double> beta(m_allocator);
    lfit(m_series, m_X.first(n * cols), beta, r, m_allocator);
  } else {
    double mean = 0;
    for (double v : m_series) mean += v;
    mean /= static_cast<double>(n);
    for (double& v : r) v -= mean;
  }
  const double band = 1.96 / std::sqrt(static_cast<double>(n));
  qtk::vector<double> acv(m_allocator), acf(m_allocator), pacf(m_allocator);
  AutoCorrelation ac(m_threads, m_allocator);
  if (!ac.calcSampleACF(std::span<const double>(r.data(), n), m_L, acv, acf, AutoCorrelation::Automatic)) return;
  if (!AutoCorrelation::calcSamplePACF(std::span<const double>(acv.data(), acv.size()), m_L, pacf)) return;
  const bool seasonal = m_s >= 2 && m_s <= m_L;
  // W is exclusive: a season of 12 leaves lags 1 to 11 here.
  const std::uint64_t W = seasonal ? m_s : m_L + 1;
  std::vector<std::uint64_t> lags;
  for (std::uint64_t i = 1; i < W; ++i) lags.push_back(i);
  std::uint64_t lag = 0;
  // An autoregression cuts off in the partial autocorrelations, a moving average in the plain
  // ones.
  if (armaGuessFrom(pacf, lags, band, m_limits.maxP, lag)) order[0] = static_cast<std::uint32_t>(lag - 1);
  if (armaGuessFrom(acf, lags, band, m_limits.maxQ, lag)) order[1] = static_cast<std::uint32_t>(lag - 1);
  if (!seasonal) return;
  lags.clear();
  for (std::uint64_t b = m_s; b <= m_L; b += m_s) lags.push_back(b);
  // Lags are multiples of the season: a cutoff at 24 with s = 12 gives 24 / 12 - 1 = 1.
  if (armaGuessFrom(pacf, lags, band, static_cast<std::uint64_t>(m_s) * m_limits.maxSeasonalP, lag))
    order[2] = static_cast<std::uint32_t>(lag / m_s - 1);
  if (armaGuessFrom(acf, lags, band, static_cast<std::uint64_t>(m_s) * m_limits.maxSeasonalQ, lag))
    order[3] = static_cast<std::uint32_t>(lag / m_s - 1);
}

}  // namespace ZFN_KIB::kib_arima
