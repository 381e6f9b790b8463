/*
 * Picks the estimator that matches the censoring flag and the distribution type, then runs it to
 * the end within the one call. Estimators are local to that call, and they are handed the result
 * and statistics members to work with.
 */
#include "Statistics/DistributionFitting/DistrFitting.h"

#include <memory>

#include "Statistics/DistributionFitting/MLE.h"
#include "Statistics/DistributionFitting/MLECensored.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void DistrFit::mle() {
  using namespace DistributionRandomType;
  if (censored) {
    // Censored data is accepted for one distribution only; any other type raises before an
    // estimator is built.
    if (type != WEIBULL) KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
    MLEWeibullCensored estimator(left, nullLeft, right, nullRight, result, statistics, startValues, rows,
                                 budgetMicroseconds);
    estimator.getStartPos();
    estimator.optimize();
    return;
  }
  std::unique_ptr<MLEBase> estimator;
  switch (type) {
    case EXPONENTIAL:
      estimator = std::make_unique<MLEExponential>(left, result, statistics, startValues);
      break;
    case GAMMA:
      estimator = std::make_unique<MLEGamma>(left, result, statistics, startValues, budgetMicroseconds);
      break;
    case NORMAL:
      estimator = std::make_unique<MLENormal>(left, result, statistics, startValues);
      break;
    case POISSON:
      estimator = std::make_unique<MLEPoisson>(left, result, statistics, startValues);
      break;
    case TRIANGULAR:
      // This is the only estimator given modeMethod; the time budget goes only to the gamma and
      // Weibull ones.
      estimator = std::make_unique<MLETriangular>(left, result, statistics, startValues, modeMethod);
      break;
    case UNIFORM:
      estimator = std::make_unique<MLEUniform>(left, result, statistics, startValues);
      break;
    case WEIBULL:
      estimator = std::make_unique<MLEWeibull>(left, result, statistics, startValues, budgetMicroseconds);
      break;
    default:
      KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
  }
  // The default case raises, so the pointer is set here. The input check runs before the start
  // position and the search.
  estimator->checkInputData();
  estimator->getStartPos();
  estimator->optimize();
}

}  // namespace ZFN_KIB
