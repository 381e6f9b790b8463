// One distribution fit: the sample as read by the fitting driver and the
// choice between maximum likelihood (mle) and median ranking (WEIBULL only).
// Both fill the result map (estimates by parameter name); mle also the
// statistics map (LOGLIKELIHOOD).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "Utilities/StatisticKernels/DistributionCommon.h"
#include "Statistics/DistributionFitting/MLEBase.h"

namespace ZFN_KIB {

struct DistrFit {
  // The vectors and sets in `allocator` (the driver's).
  explicit DistrFit(qtk::allocator& allocator)
      : left(allocator),
        nullLeft(std::less<std::uint32_t>(), allocator),
        right(allocator),
        nullRight(std::less<std::uint32_t>(), allocator),
        result(allocator),
        statistics(allocator) {}
  // left: the sample (plain fits) or the left bounds, in row order (NULL as 0)
  DistrFitValues left;
  DistrFitRows nullLeft;
  DistrFitValues right;
  DistrFitRows nullRight;
  DistrFitMap result;
  DistrFitMap statistics;
  int optimalMethod = 0;
  int modeMethod = 0;
  std::uint32_t rows = 0;
  DistributionType type = DistributionRandomType::UNKNOWN;
  bool censored = false;
  // the user's start values, or null
  const DistrFitMap* startValues = nullptr;
  std::uint64_t budgetMicroseconds = 0;

  // Censored: WEIBULL only; plain: EXPONENTIAL, GAMMA, NORMAL, POISSON,
  // TRIANGULAR, UNIFORM, WEIBULL. Other names raise
  // ERR_KIB_DISTRIBUTION_UNKNOWN_NAME.
  void mle();
  // Least squares of ln(-ln(1 - F)) on ln t over the failures in ascending
  // order (Bernard's median ranks; Johnson's adjusted ranks when censored):
  // SHAPE = slope, SCALE = exp(-intercept / slope). A censored row with
  // different bounds raises ERR_KIB_DISTRIBUTION_WEIBULL_CENSORED, a failure
  // time not above 0 ERR_KIB_DISTRIBUTION_INVALID_INPUTDATA, a slope within
  // 1e-7 of 0 ERR_KIB_COMM_DIVISOR_BY_ZERO.
  void medianRanking();
};

}  // namespace ZFN_KIB
