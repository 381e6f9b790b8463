// Residual tests of a least-squares fit with an intercept, each appending
// (statistic, p-value) to the statistics list: Durbin-Watson (normal
// approximation with the exact moments, two-sided), Ramsey's RESET (F test
// on the powers 2 .. P of the fitted values) and Breusch-Pagan (studentized,
// n R2 of the regression of the squared residuals on the design) and the
// Kolmogorov-Smirnov test of normal residuals with estimated mean and
// standard deviation (Lilliefors).
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Regression/LinearRegression/MLRStatistic.h"
#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB::MLR {

// The row work runs in jobs over the ranges of Regression/RegressionJobs.h
// (threads of them from 1000 rows on); the products over X are the matrix
// layer's with `threads` jobs.
void doDWTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted,
              const Eigen::Ref<const Eigen::VectorXd>& y, MLRStatisticList& out, std::uint32_t threads,
              qtk::allocator& allocator);
void doRESETTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted,
                 const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t power, MLRStatisticList& out,
                 std::uint32_t threads, qtk::allocator& allocator);
void doBPTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted,
              const Eigen::Ref<const Eigen::VectorXd>& y, MLRStatisticList& out, std::uint32_t threads,
              qtk::allocator& allocator);

// The statistic is max(D+, D-) of the sorted residuals against the normal
// distribution of their mean and sample standard deviation. p-value: the
// Dallal-Wilkinson approximation where it is 0.1 or less; above, a piecewise
// quartic in Stephens' modified statistic (sqrt(N) - 0.01 + 0.85 / sqrt(N)) D
// (both with N = 100 and D (n / 100)^0.49 for n > 100), held to [0, 1].
// Equal residuals (a standard deviation below 1e-10 times the response's
// root mean square) give -1 for both values.
void doKSTest(const Eigen::VectorXd& fitted, const Eigen::Ref<const Eigen::VectorXd>& y, MLRStatisticList& out,
              std::uint32_t threads, qtk::allocator& allocator);
// The p-value of a Lilliefors statistic d of n residuals (as above).
double lillieforsPValue(double d, std::uint64_t n);

}  // namespace ZFN_KIB::MLR
