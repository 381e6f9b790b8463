/*
 * Reads the training settings from the parameter table, substituting defaults and checking ranges.
 * Integer and floating-point settings go through separate readers, and a name is registered with
 * its default and checker before its value is fetched. The thread count is resolved by a static
 * method of its own, so a caller can get it without building the whole set.
 */
#include "RecommenderSystem/FRM/FRMModelParameter.h"

#include <cmath>

#include "services/kibCommonFunction.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

FRMModelParameter::FRMModelParameter(const KoltCommonObjects::InternalTable* parameters) {
  KibParameters<int> ip(parameters);
  KibParameters<double> dp(parameters);
  // The trailing flags of a checker tell whether the bound itself is accepted.
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 3, true, true));
  ip.registerParameter("FACTOR_NUMBER", 8, new btChecker<int>(0, true));
  ip.registerParameter("MAX_ITERATION", 50, new btChecker<int>(1, true));
  dp.registerParameter("INITIALIZATION", 0.01, new btChecker<double>(0, false));
  // Zero has to pass the check, as it is the request for a pre-tuned step size.
  dp.registerParameter("LEARNING_RATE", 0.0, new btChecker<double>(0, true));
  dp.registerParameter("LINEAR_REGULARIZATION", 1e-10, new btChecker<double>(0, true));
  dp.registerParameter("REGULARIZATION", 1e-8, new btChecker<double>(0, true));
  dp.registerParameter("SGD_EXIT_THRESHOLD", 1e-5, new btChecker<double>(0, false));
  // The range is [0, 1): 0 is accepted, 1 is not.
  dp.registerParameter("MOMENTUM", 0.9, new rangeChecker<double>(0, 1, true, false));
  dp.registerParameter("EPSILON", 1.0, new rangeChecker<double>(1e-10, 1, true, true));
  ip.registerParameter("SGD_STEPSIZE_DECREASE_INTERVAL", 2, new btChecker<int>(0, true));
  ip.registerParameter("SGD_EXIT_INTERVAL", 5, new btChecker<int>(5, true));
  ip.registerParameter("SGD_PRETUNE_MAX_ITERATION", 10, new btChecker<int>(1, true));
  ip.registerParameter("SGD_PRETUNE_MAX_TRIAL", 10, new btChecker<int>(8, true));
  ip.registerParameter("SGD_PRETUNE_MIN_SAMPLE", 10000, new btChecker<int>(1, true));
  dp.registerParameter("SGD_PRETUNE_SAMPLE_PROPORTION", 0.125, new rangeChecker<double>(0, 1, false, true));
  dp.registerParameter("SGD_PRETUNE_STEPSIZE_INIT", 12.5, new btChecker<double>(0, false));
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  method = ip["METHOD"];
  factorNumber = ip["FACTOR_NUMBER"];
  maxIteration = ip["MAX_ITERATION"];
  initialization = dp["INITIALIZATION"];
  learningRate = dp["LEARNING_RATE"];
  linearRegularization = dp["LINEAR_REGULARIZATION"];
  regularization = dp["REGULARIZATION"];
  sgdExitThreshold = dp["SGD_EXIT_THRESHOLD"];
  momentum = dp["MOMENTUM"];
  epsilon = dp["EPSILON"];
  stepsizeDecreaseInterval = ip["SGD_STEPSIZE_DECREASE_INTERVAL"];
  sgdExitInterval = ip["SGD_EXIT_INTERVAL"];
  pretuneMaxIteration = ip["SGD_PRETUNE_MAX_ITERATION"];
  pretuneMaxTrial = ip["SGD_PRETUNE_MAX_TRIAL"];
  // The checker admits nothing below 1, so the cast to unsigned cannot turn a negative number into
  // a huge one.
  pretuneMinSample = static_cast<std::uint64_t>(ip["SGD_PRETUNE_MIN_SAMPLE"]);
  pretuneSampleProportion = dp["SGD_PRETUNE_SAMPLE_PROPORTION"];
  pretuneStepsizeInit = dp["SGD_PRETUNE_STEPSIZE_INIT"];
  seed = ip["SEED"];
  threadNumber = static_cast<std::int32_t>(readThreadNumber(parameters));
}

// A THREAD_RATIO in the table wins even when its value is unusable, and THREAD_NUMBER is then not
// looked at. On 16 cores a ratio of 0.3 gives ceil(4.8) = 5 threads.
std::uint32_t FRMModelParameter::readThreadNumber(const KoltCommonObjects::InternalTable* parameters) {
  KibParameters<double> dp(parameters);
  if (dp.checkItem("THREAD_RATIO")) {
    // No checker is registered, so a ratio outside (0, 1] falls through to one thread below and is
    // not rejected by a range check.
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    if (r > 0 && r <= 1) {
      const double cores = static_cast<double>(getSysNumsCore());
      const double n = std::ceil(cores * r);
      // The floor of 1 covers a reported core count of 0.
      return n < 1 ? 1u : static_cast<std::uint32_t>(n);
    }
    return 1;
  }
  KibParameters<int> ip(parameters);
  ip.registerParameter("THREAD_NUMBER", 1, new btChecker<int>(1, true));
  return static_cast<std::uint32_t>(ip["THREAD_NUMBER"]);
}

}  // namespace ZFN_KIB
