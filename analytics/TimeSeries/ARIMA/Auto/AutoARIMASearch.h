// The automatic order search: candidate seasonal ARMA orders (p, q)(P, Q),
// for given differencing orders, fitted with fitARIMA and compared by AICc,
// AIC or BIC. Exhaustive (every order within the limits and MAX_ORDER) or
// stepwise (from the user's model, a start order and the usual starting
// models, moving P, Q, p, q by one, or two together, while the criterion
// drops). With d + D < 2 the search runs without and with a mean; the mean
// stays only when it wins strictly. A fit that fails is a candidate with an
// infinite criterion.
//
// With more than one thread (the control record's threadNumber) the
// exhaustive search runs min(threads, candidates) searchers as host jobs:
// they share only the read-only candidate list, in a shuffled order that
// spreads the expensive high orders over the jobs, and an atomic counter from
// which each takes its next candidate; each keeps its own best. Equal
// criteria go to the candidate first in the serial enumeration (p outermost,
// then q, P, Q), so the winner is the serial search's at any thread count.
// The stepwise search runs its two searchers (without and with a mean) as two
// jobs.
#pragma once

#include <cstdint>
#include <optional>

#include "TimeSeries/ARIMA/ARIMAFit.h"

namespace ZFN_KIB::kib_arima {

enum class SearchCriterion : int { AIC = 0, AICc = 1, BIC = 2 };

struct AutoARIMALimits {
  std::uint32_t maxP = 5, maxQ = 5, maxSeasonalP = 2, maxSeasonalQ = 2;
  std::uint32_t initialP = 0, initialQ = 0, initialSeasonalP = 0, initialSeasonalQ = 0;
  std::uint32_t startP = 0, startQ = 0, startSeasonalP = 0, startSeasonalQ = 0;
  std::uint32_t maxOrder = 10;
  std::uint32_t maxSearchIterations = 0;
  bool stepwise = true;
  bool allowLinear = true;
  SearchCriterion criterion = SearchCriterion::AICc;
  // The exhaustive search's shuffle seed; 0: the clock in seconds.
  std::uint64_t shuffleSeed = 0;
};

// `in` carries d, D, s, the data and the forecast method; its orders and
// includeMean are set per candidate. Empty when no candidate could be fitted.
// Raises ERR_KIB_ARIMA_INVALID_PARAMETERS when a stepwise search's limits
// span more than 20000 orders.
std::optional<ARIMAFitResult> searchARIMA(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl,
                                          const AutoARIMALimits& limits, qtk::allocator& allocator);

}  // namespace ZFN_KIB::kib_arima
