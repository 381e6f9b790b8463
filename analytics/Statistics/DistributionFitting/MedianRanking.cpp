// Median-rank regression of the Weibull fit (DistrFit::medianRanking).
#include "Utilities/EigenCommon/EigenCommon.h"

#include <cmath>

#include <Eigen/Dense>

#include "Statistics/DistributionFitting/DistrFitting.h"
#include "Utilities/StatisticKernels/BasicStatFunc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// Fits a line to the Weibull plot: log(-log S) = SHAPE * log t - SHAPE * log SCALE, with S the
// survival probability at time t. Ranks come from the row index, so rows must already be in
// ascending order of time.
void DistrFit::medianRanking() {
  const double n = static_cast<double>(rows);
  DistrFitValues xs(left.get_allocator()), ys(left.get_allocator());
  xs.reserve(rows);
  ys.reserve(rows);
  double previousRank = 0.0;
  for (std::uint32_t j = 0; j < rows; ++j) {
    double F;
    if (!censored) {
      F = (j + 1 - 0.3) / (n + 0.4);
    } else {
      if (nullRight.count(j) != 0 || nullLeft.count(j) != 0) continue;
      if (std::fabs(left[j] - right[j]) > 1e-7) KIB_RAISE(ERR_KIB_DISTRIBUTION_WEIBULL_CENSORED);
      // A skipped row gets no rank but still uses up its index, which widens the later steps: with
      // n = 4 and row 0 skipped, the ranks are 5 / 4 = 1.25, then 7.5 / 3 = 2.5, then 3.75.
      const double reverse = n - j;
      const double rank = (previousRank * reverse + n + 1.0) / (reverse + 1.0);
      previousRank = rank;
      F = (rank - 0.3) / (n + 0.4);
    }
    if (!(left[j] > 0)) KIB_RAISE(ERR_KIB_DISTRIBUTION_INVALID_INPUTDATA);
    // an infinite time has no place on the probability plot: refused as the
    // maximum-likelihood fits refuse it (its mean overflows)
    if (!std::isfinite(left[j])) STAT::raiseSumOverflow("statParallelMean");
    const double u = 1.0 - F;
    // (u - 1) + F is the rounding error of u; dividing it by u corrects the logarithm to first
    // order, which matters for small F.
    const double logSurvival = std::log(u) - ((u - 1.0) + F) / u;
    xs.push_back(std::log(left[j]));
    ys.push_back(std::log(-logSurvival));
  }
  double b0 = 0.0, b1 = 0.0;
  // If every row was skipped, both coefficients stay 0 and the slope check below raises.
  if (!xs.empty()) {
    const Eigen::Index m = static_cast<Eigen::Index>(xs.size());
    Eigen::MatrixXd design(m, 2);
    Eigen::VectorXd y(m);
    for (Eigen::Index i = 0; i < m; ++i) {
      design(i, 0) = xs[static_cast<std::size_t>(i)];
      design(i, 1) = 1.0;
      y(i) = ys[static_cast<std::size_t>(i)];
    }
    const Eigen::VectorXd b = design.colPivHouseholderQr().solve(y);
    b0 = b(0);
    b1 = b(1);
  }
  if (std::fabs(b0) <= 1e-7) KIB_RAISE(ERR_KIB_COMM_DIVISOR_BY_ZERO, "ZERO_THRESHOLD", "0.000001");
  result["SHAPE"] = b0;
  result["SCALE"] = std::exp(-b1 / b0);
}

}  // namespace ZFN_KIB
