#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRModelTrainer.h"

#include <cstring>

#include "Regression/LinearRegression/MLRTrainData.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/SVDEigen.h"

namespace ZFN_KIB::MLR {

namespace {

Eigen::VectorXd mlrSolveQR(const Eigen::MatrixXd& A, const Eigen::VectorXd& b) {
  const std::uint64_t n = static_cast<std::uint64_t>(A.rows()), p = static_cast<std::uint64_t>(A.cols());
  DenseMatrixRM a(n, p);
  Eigen::Map<eigen_decomp::RowMatrix>(a.getData(), A.rows(), A.cols()) = A;
  Vector rhs(n), x(p);
  std::memcpy(rhs.getData(), b.data(), sizeof(double) * n);
  LSEigen<DenseMatrixRM>(a).solve(rhs, x);
  return Eigen::Map<const Eigen::VectorXd>(x.getData(), A.cols());
}

}  // namespace

MLRModel MLRModelTrainer::operator()(const MLRTrainData& data, const MLR_ARGUMENT& argument) const {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: model training begin";
  const auto& X = data.X;
  const Eigen::Index d = X.colDense.cols();
  MLRModel model;
  for (std::uint64_t j = 0; j < X.cols(); ++j) model.activeColumns.push_back(j);
  switch (argument.algorithm) {
    case MLR_ALG_SVD: {
      eigen_decomp::RowMatrix solution;
      eigen_decomp::svdSolve(X.colDense, data.y, solution);
      model.coefficients = solution.col(0);
      break;
    }
    case MLR_ALG_LU:
    case MLR_ALG_LDLT: {
      Eigen::MatrixXd G;
      dense_sparse_matrix::DSMatrix::matrixProductATB(X, X, G, &m_allocator, argument.threadNumber);
      Eigen::VectorXd b;
      dense_sparse_matrix::DSMatrix::matrixVectorProductATV(X, data.y, b, &m_allocator, argument.threadNumber);
      eigen_decomp::ldltSolve(G, b, model.coefficients);
      break;
    }
    case MLR_ALG_ENET_CD:
    case MLR_ALG_ENET_ADMM:
    case MLR_ALG_ENET_ADMM_2:
    case MLR_ALG_ENET_CD_2:
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "the elastic-net solvers (ALG 4, 6, 7, 8) are not available");
    default:
      model.coefficients = d > 0 ? mlrSolveQR(X.colDense, data.y) : Eigen::VectorXd();
      break;
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: model train end";
  return model;
}

}  // namespace ZFN_KIB::MLR
