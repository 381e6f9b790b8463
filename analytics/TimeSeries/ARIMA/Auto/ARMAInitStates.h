// A starting model for the stepwise order search, guessed from the sample
// autocorrelations (q, Q) and partial autocorrelations (p, P) of the working
// series (the differenced response less its regression on the differenced
// regressors, or less its mean): a lag counts as significant outside
// +-1.96 / sqrt(n). p is one below the first lag 1 .. W - 1 (W = s when
// 2 <= s <= L, else L + 1) whose partial autocorrelation is not significant,
// unless two or more of the lags from there to W - 1 are significant or p
// would exceed maxP; q likewise. With 2 <= s <= L, P and Q by the same rule
// over the seasonal lags s, 2s, ... <= L. An order that cannot be guessed
// keeps its value in `order`.
#pragma once

#include <cstdint>
#include <span>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::kib_arima {

struct ARMAGuessLimits {
  std::uint32_t maxP = 0, maxQ = 0, maxSeasonalP = 0, maxSeasonalQ = 0;
};

class ARMAInitStates {
public:
  // series: n values; X: n ones then the regressors, n values each (column 0
  // the intercept; one column or none: no regressors); L: the largest lag.
  ARMAInitStates(std::span<const double> series, std::span<const double> X, std::uint32_t s,
                 const ARMAGuessLimits& limits, std::uint32_t threads, std::uint64_t L, qtk::allocator& allocator)
      : m_series(series), m_X(X), m_s(s), m_limits(limits), m_threads(threads), m_L(L), m_allocator(allocator) {}

  // order: p, q, P, Q; the guessed ones are written. The residual series
  // and the correlations are held in the allocator.
  void guess(std::uint32_t (&order)[4]) const;

  // The largest lag the auto-ARIMA driver examines: min(n - 1, max(s (maxSeasonalP + 2),
  // s (maxSeasonalQ + 2), 10 floor(log10 n), max(maxP, maxQ) + 2)), n - 1 when that is 0.
  static std::uint64_t largestLag(std::size_t n, std::uint32_t s, const ARMAGuessLimits& limits);

private:
  std::span<const double> m_series;
  std::span<const double> m_X;
  std::uint32_t m_s;
  ARMAGuessLimits m_limits;
  std::uint32_t m_threads;
  std::uint64_t m_L;
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB::kib_arima
