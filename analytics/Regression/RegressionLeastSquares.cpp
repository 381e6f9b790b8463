#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/RegressionLeastSquares.h"

#include <cstring>

#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/SVDEigen.h"

namespace ZFN_KIB::RegressionHelper {

namespace {

Eigen::VectorXd lsSolveQR(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
  const auto n = static_cast<std::uint64_t>(X.rows()), p = static_cast<std::uint64_t>(X.cols());
  if (p == 0) return Eigen::VectorXd();
  DenseMatrixRM a(n, p);
  Eigen::Map<eigen_decomp::RowMatrix>(a.getData(), X.rows(), X.cols()) = X;
  Vector rhs(n), x(p);
  std::memcpy(rhs.getData(), y.data(), sizeof(double) * n);
  LSEigen<DenseMatrixRM>(a).solve(rhs, x);
  return Eigen::Map<const Eigen::VectorXd>(x.getData(), X.cols());
}

}  // namespace

Eigen::VectorXd solveLeastSquares(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, int method) {
  switch (method) {
    case LS_SVD: {
      eigen_decomp::RowMatrix solution;
      eigen_decomp::svdSolve(X, y, solution);
      return solution.col(0);
    }
    case LS_LDLT: {
      Eigen::VectorXd beta;
      eigen_decomp::ldltSolve(X.transpose() * X, X.transpose() * y, beta);
      return beta;
    }
    case LS_LU: {
      const eigen_decomp::RowMatrix gram = X.transpose() * X;
      const Eigen::VectorXd beta = eigen_decomp::luInverse(gram) * (X.transpose() * y);
      if (eigen_decomp::luDeterminant(gram) != 0.0 && beta.allFinite()) return beta;
      return lsSolveQR(X, y);
    }
    default:
      return lsSolveQR(X, y);
  }
}

}  // namespace ZFN_KIB::RegressionHelper
