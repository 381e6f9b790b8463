/*
 * Turns a caller's parameter table into a checked ALSModelParameter. Integer and double names go
 * through two readers over the same table: each name is first registered with its default, then
 * read into its field by the same name. quietTrace has no table name and keeps its initialiser.
 * The defaults repeat those of the header, so both places must change together.
 */
#include "Utilities/FactorModel/ALSModelParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/kibCommonFunction.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

int alsThreadNumber(double ratio) {
  // The negated test sends NaN, as well as ratios outside the interval, to one thread. With 8
  // cores, 0.3 gives ceil(2.4) = 3 threads.
  if (!(ratio > 0.0 && ratio <= 1.0)) return 1;
  return std::max(1, static_cast<int>(std::ceil(getSysNumsCore() * ratio)));
}

ALSModelParameter::ALSModelParameter(const KoltCommonObjects::InternalTable* table) {
  KibParameters<int> ip(table);
  KibParameters<double> dp(table);
  ip.registerParameter("FACTOR_NUMBER", 8, new btChecker<int>(1, true));
  // The largest finite double bounds them: an infinite weight is no model.
  constexpr double kLargest = std::numeric_limits<double>::max();
  dp.registerParameter("REGULARIZATION", 0.01, new rangeChecker<double>(0.0, kLargest, true, true));
  // Registered without a checker: alsThreadNumber maps an out-of-range ratio to one thread.
  dp.registerParameter("THREAD_RATIO", 0.0);
  ip.registerParameter("PARALLEL_BLOCK_SIZE", 1, new btChecker<int>(1, true));
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  ip.registerParameter("MAX_ITERATION", 20, new btChecker<int>(1, true));
  dp.registerParameter("EXIT_THRESHOLD", 0.0, new btChecker<double>(0.0, true));
  ip.registerParameter("EXIT_INTERVAL", 5, new btChecker<int>(1, true));
  ip.registerParameter("IMPLICIT_TRAIN", 0, new rangeChecker<int>(0, 1, true, true));
  dp.registerParameter("ALPHA", 1.0, new rangeChecker<double>(0.0, kLargest, true, true));
  ip.registerParameter("LINEAR_SYSTEM_SOLVER", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("CG_MAX_ITERATION", 3, new btChecker<int>(1, true));
  dp.registerParameter("CG_EXIT_THRESHOLD", 1e-8, new btChecker<double>(0.0, true));
  factorNumber = ip["FACTOR_NUMBER"];
  regularization = dp["REGULARIZATION"];
  threadNumber = alsThreadNumber(dp["THREAD_RATIO"]);
  parallelBlockSize = ip["PARALLEL_BLOCK_SIZE"];
  seed = ip["SEED"];
  maxIteration = ip["MAX_ITERATION"];
  exitThreshold = dp["EXIT_THRESHOLD"];
  exitInterval = ip["EXIT_INTERVAL"];
  implicitTrain = ip["IMPLICIT_TRAIN"] == 1;
  alpha = dp["ALPHA"];
  // The 0 to 1 check above keeps this cast within the enum's two values.
  linearSystemSolver = static_cast<LinearSystemSolver>(ip["LINEAR_SYSTEM_SOLVER"]);
  cgMaxIteration = ip["CG_MAX_ITERATION"];
  cgExitThreshold = dp["CG_EXIT_THRESHOLD"];
}

}  // namespace ZFN_KIB
