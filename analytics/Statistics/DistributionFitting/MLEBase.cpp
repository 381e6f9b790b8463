/*
 * Holds the steps shared by the shape and scale fits: obtaining a starting point and searching
 * from it. The start comes from the user's values or from log moments and is left in the working
 * map under SHAPE and SCALE. searchShapeScale() reads both keys, so one of the starts must have
 * filled them.
 */
#include "Statistics/DistributionFitting/MLEBase.h"

#include <cmath>
#include <limits>

#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/AheadOptimizer/NelderMead.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace DistrFitSteps {

// Both entries are tested before either is stored, so a refused start leaves `working` untouched.
// NaN fails the test too.
void takeUserStart(const DistrFitMap& user, DistrFitMap& working) {
  const auto shape = user.find("SHAPE"), scale = user.find("SCALE");
  if (shape == user.end() || scale == user.end() || !(shape->second > 0) || !(scale->second > 0))
    KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_STARTPOSITION);
  working["SHAPE"] = shape->second;
  working["SCALE"] = scale->second;
}

void raiseZeroVariance(double v) {
  KIB_TRACE(TRACE_KIB_DISTRIBUTIONFIT, 1) << "The mean or variance is invalid (equals to zero), please try to add "
                                             "start values of SHAPE and SCALE in the parameter table.";
  std::string text;
  convert(v, text);
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", "mean or variance", "APPEND",
            "(equals to zero), please try to add start values of SHAPE and SCALE in the parameter table.");
}

void weibullLogMomentStart(const DistrFitValues& logValues, DistrFitMap& working) {
  double m = 0.0, v = 0.0;
  const double* first = logValues.data();
  const double* last = first + logValues.size();
  if (!STAT::statParallelMean(first, last, 1, m)) m = 0.0;
  // A failed variance counts as 0 and so ends in the error below.
  if (!STAT::statParallelVarianceWithSampleMean(first, last, 1, m, v)) v = 0.0;
  // one value has variance 0 as well
  if (!(v > 0) || logValues.size() < 2) raiseZeroVariance(v);
  // The spread of ln x shrinks as 1 / SHAPE, and its mean lies below ln SCALE by a constant over
  // SHAPE. With variance 0.36 and mean 1, SHAPE = 1.2 / 0.6 = 2 and SCALE = exp(0.286 + 1) = 3.62.
  const double shape = 1.2 / std::sqrt(v);
  working["SHAPE"] = shape;
  working["SCALE"] = std::exp(0.572 / shape + m);
}

std::vector<double> searchShapeScale(const std::shared_ptr<ForecastModel>& objective, const DistrFitMap& working,
                                     double lower, std::uint64_t budgetMicroseconds, qtk::allocator& allocator) {
  const double upper = std::numeric_limits<double>::max();
  // One lower and upper pair per parameter, in the order of `start`; callers read the returned
  // point in that order as well.
  const std::vector<double> bounds{lower, upper, lower, upper};
  const std::vector<double> start{working.at("SHAPE"), working.at("SCALE")};
  NelderMead search(objective, 0.1, true, 1e-10, 1e-12, allocator, bounds);
  // The narrowing is lossless up to 4294967295 microseconds; a larger budget would wrap to a
  // shorter one.
  search.setTimeBudget(static_cast<std::uint32_t>(budgetMicroseconds));
  search.optimize(start, 0);
  return std::vector<double>(search.bestPoint.begin(), search.bestPoint.end());
}

}  // namespace DistrFitSteps
}  // namespace ZFN_KIB
