// Residual tests of a least-squares fit with an intercept, each appending
// (statistic, p-value) to the statistics list: Durbin-Watson (normal
// approximation with the exact moments, two-sided), Ramsey's RESET (F test
// on the powers 2 .. P of the fitted values) and Breusch-Pagan (studentized,
// n R2 of the regression of the squared residuals on the design).
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Regression/LinearRegression/MLRStatistic.h"
#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB::MLR {

void doDWTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted, const Eigen::VectorXd& y,
              MLRStatisticList& out);
void doRESETTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted, const Eigen::VectorXd& y,
                 std::uint32_t power, MLRStatisticList& out);
void doBPTest(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& fitted, const Eigen::VectorXd& y,
              MLRStatisticList& out);

}  // namespace ZFN_KIB::MLR
