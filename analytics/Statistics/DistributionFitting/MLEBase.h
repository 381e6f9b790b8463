// Bases of the maximum-likelihood estimators of the distribution fit. An
// estimator reads the sample (plain values, or censored bounds), writes the
// estimates into the result map under the distribution's parameter names
// and the log-likelihood at the estimate into the statistics map under
// LOGLIKELIHOOD. The fit calls checkInputData(), getStartPos(), optimize()
// in this order; closed forms do their work in getStartPos().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/AheadOptimizer/ForecastModel.h"

namespace ZFN_KIB {

// Estimates, statistics and start values by name, in the driver's allocator
// (the host's default allocator when made without one).
using DistrFitMap =
    std::map<std::string, double, std::less<>, qtk::stl_allocator<std::pair<const std::string, double>>>;
// The sample or bounds of a fit and its NULL rows, in the driver's allocator.
using DistrFitValues = std::vector<double, qtk::stl_allocator<double>>;
using DistrFitRows = std::set<std::uint32_t, std::less<std::uint32_t>, qtk::stl_allocator<std::uint32_t>>;

class MLEBase {
public:
  // startValues: the user's start values, or null when none were given.
  MLEBase(const DistrFitValues& sample, DistrFitMap& result, DistrFitMap& statistics, const DistrFitMap* startValues)
      : m_sample(sample),
        m_result(result),
        m_statistics(statistics),
        m_startValues(startValues),
        m_workingStart(result.get_allocator()) {}
  virtual ~MLEBase() = default;
  virtual void checkInputData() {}
  virtual void getStartPos() {}
  virtual void optimize() {}

protected:
  const DistrFitValues& m_sample;
  DistrFitMap& m_result;
  DistrFitMap& m_statistics;
  const DistrFitMap* m_startValues;
  DistrFitMap m_workingStart;
};

// Censored samples: per row a left and a right bound (0 where NULL) and the
// sets of rows whose left or right bound is NULL.
class MLEBaseCensored {
public:
  MLEBaseCensored(const DistrFitValues& left, const DistrFitRows& nullLeft, const DistrFitValues& right,
                  const DistrFitRows& nullRight, DistrFitMap& result, DistrFitMap& statistics,
                  const DistrFitMap* startValues, std::uint32_t rows)
      : m_left(left),
        m_nullLeft(nullLeft),
        m_right(right),
        m_nullRight(nullRight),
        m_result(result),
        m_statistics(statistics),
        m_startValues(startValues),
        m_workingStart(result.get_allocator()),
        m_rows(rows) {}
  virtual ~MLEBaseCensored() = default;
  virtual void checkInputData() {}
  virtual void getStartPos() {}
  virtual void optimize() {}

protected:
  const DistrFitValues& m_left;
  const DistrFitRows& m_nullLeft;
  const DistrFitValues& m_right;
  const DistrFitRows& m_nullRight;
  DistrFitMap& m_result;
  DistrFitMap& m_statistics;
  const DistrFitMap* m_startValues;
  DistrFitMap m_workingStart;
  std::uint32_t m_rows;
};

// Shared steps of the GAMMA and WEIBULL fits.
namespace DistrFitSteps {
// Start values SHAPE and SCALE of the user: each must be above 0
// (ERR_KIB_DISTRIBUTION_INVALID_STARTPOSITION).
void takeUserStart(const DistrFitMap& user, DistrFitMap& working);
// Log moments start of a Weibull fit from log values: SHAPE = 1.2 / sd,
// SCALE = exp(0.572 / SHAPE + mean). A variance not above 0 raises
// ERR_KIB_COMM_PARAMETER_INVALID (PARA "mean or variance").
void weibullLogMomentStart(const DistrFitValues& logValues, DistrFitMap& working);
// Raises the "mean or variance" error for the variance v.
[[noreturn]] void raiseZeroVariance(double v);
// Nelder-Mead search of the negative log-likelihood `objective` (an adapter
// of DistrFitAdaptedModels.h) from (SHAPE, SCALE) within [lower, max double]
// per parameter, its optimiser's node under `allocator` (the call's);
// returns the best point.
std::vector<double> searchShapeScale(const std::shared_ptr<ForecastModel>& objective, const DistrFitMap& working,
                                     double lower, std::uint64_t budgetMicroseconds, qtk::allocator& allocator);
}  // namespace DistrFitSteps

}  // namespace ZFN_KIB
