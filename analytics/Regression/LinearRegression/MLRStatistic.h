// Goodness-of-fit statistics of a fitted linear model from its fitted values
// and the observed response, appended as (name, value) pairs in the order
// R2, F, [AIC, BIC], [Adjusted R2], MSE, RMSE, MAE, MAPE, [F_PVALUE].
// -1 marks a value that cannot be computed, -infinity an AIC or BIC of a
// degenerate fit (n = p or a perfect fit).
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <qtk/allocator.h>

namespace ZFN_KIB::MLR {

using MLRStatisticList = std::vector<std::pair<std::string, double>>;

struct MLRStatisticOptions {
  bool informationCriteria = true;  // AIC and BIC
  bool adjustedR2 = false;
  bool fPValue = true;
  bool noIntercept = false;
  // The row sums run as StatisticsJob jobs over these many row ranges (see
  // Regression/RegressionJobs.h).
  std::uint32_t threads = 1;
  // The jobs and their partial sums are made in this allocator (the general
  // heap without one).
  qtk::allocator* allocator = nullptr;
};

// p: the number of estimated coefficients, the intercept included.
void computeStatistics(const Eigen::Ref<const Eigen::VectorXd>& fitted, const Eigen::Ref<const Eigen::VectorXd>& y,
                       std::uint32_t p, const MLRStatisticOptions& options, MLRStatisticList& out);

}  // namespace ZFN_KIB::MLR
