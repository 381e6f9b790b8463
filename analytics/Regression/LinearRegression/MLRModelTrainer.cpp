#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRModelTrainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/QR>

#include "Regression/LinearRegression/MLRENetRegularizer.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/SVDEigen.h"

namespace ZFN_KIB::MLR {

namespace {

// Pivoted QR least squares (columns beyond the numerical rank get 0); the
// factorised copy of A, the right-hand side, the solution and the solve's
// work vectors in `allocator`, asked for first.
Eigen::VectorXd mlrSolvePivotedQR(const Eigen::Ref<const Eigen::MatrixXd>& A,
                                  const Eigen::Ref<const Eigen::VectorXd>& b, qtk::allocator& allocator) {
  const std::uint64_t n = static_cast<std::uint64_t>(A.rows()), p = static_cast<std::uint64_t>(A.cols());
  const long double cells = static_cast<long double>(n) * static_cast<long double>(p);
  kibRequireMemory(allocator, 8.0L * (cells + 2.0L * static_cast<long double>(n) + 4.0L * static_cast<long double>(p)),
                   "linear regression QR of " + std::to_string(n) + " x " + std::to_string(p));
  LSEigen<DenseMatrixRM> qr(n, p, allocator);
  Eigen::Map<eigen_decomp::RowMatrix>(qr.heldMatrix(), A.rows(), A.cols()) = A;
  qr.compute();
  std::vector<double, qtk::stl_allocator<double>> values(n + p, 0.0, qtk::stl_allocator<double>(allocator));
  std::memcpy(values.data(), b.data(), sizeof(double) * n);
  const Vector rhs(values.data(), n);
  Vector x(values.data() + n, p);
  qr.solve(rhs, x);
  return Eigen::Map<const Eigen::VectorXd>(x.getData(), A.cols());
}

// Tall data (more than 511 rows and at least 1.6 rows per column) is first
// reduced to its d x d triangle by a Householder QR without pivoting of
// [A y] by row blocks in `threads` jobs (its last column w = Q'y); the
// pivoted QR then works on the triangle only. The triangle and the row
// blocks' work are held by `allocator`, asked for first.
Eigen::VectorXd mlrSolveQR(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::VectorXd>& b,
                           std::uint32_t threads, qtk::allocator& allocator) {
  const Eigen::Index n = A.rows(), d = A.cols();
  if (!(n > 511 && static_cast<double>(n) >= 1.6 * static_cast<double>(d))) return mlrSolvePivotedQR(A, b, allocator);
  const std::uint32_t jobs = std::max<std::uint32_t>(threads, 1);
  const auto rows = static_cast<std::uint64_t>(n), cols = static_cast<std::uint64_t>(d) + 1;
  const std::uint64_t r = std::min(rows, cols);
  kibRequireMemory(allocator,
                   8.0L * static_cast<long double>(r * cols) + eigen_decomp::blockedQrTriangleBytes(rows, cols, jobs),
                   "linear regression QR of " + std::to_string(n) + " x " + std::to_string(d));
  std::vector<double, qtk::stl_allocator<double>> triangle(r * cols, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::MatrixXd> Rw(triangle.data(), static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(cols));
  eigen_decomp::blockedQrTriangle(A, b, jobs, allocator, Rw);
  return mlrSolvePivotedQR(Rw.topLeftCorner(d, d), Rw.col(d).head(d), allocator);
}

}  // namespace

// Elastic net on the standardised data; the active list holds the intercept
// (when fitted) and the coefficients above 1e-7 in magnitude; with an
// intercept the coefficients go back to the scale of the data.
void MLRModelTrainer::fitElasticNet(const MLRTrainData& data, const MLR_ARGUMENT& argument, MLRModel& model) const {
  MLRENetSettings settings;
  settings.lambda = argument.enetLambda;
  settings.alpha = argument.enetAlpha;
  settings.maxIteration = argument.maxIteration;
  settings.threshold = argument.threshold;
  settings.rho = argument.pho;
  settings.noIntercept = argument.noIntercept == 1;
  settings.threads = argument.threadNumber;
  const bool admm = argument.algorithm == MLR_ALG_ENET_ADMM || argument.algorithm == MLR_ALG_ENET_ADMM_2;
  model.coefficients = admm ? MLRENetRegularizer::admmSolver(data.X, data.y(), settings, m_allocator)
                            : MLRENetRegularizer::cdSolver(data.X, data.y(), settings, m_allocator);
  Eigen::VectorXd& beta = model.coefficients;
  model.activeColumns.clear();
  Eigen::Index start = 0;
  if (argument.noIntercept == 0) {
    model.activeColumns.push_back(0);
    start = 1;
  }
  for (Eigen::Index j = start; j < beta.size(); ++j)
    if (std::fabs(beta[j]) > 1e-7) model.activeColumns.push_back(static_cast<std::uint64_t>(j));
  if (argument.noIntercept != 0 || beta.size() == 0) return;
  double shift = 0.0;
  for (std::size_t i = 0; i < data.columnMeans.size(); ++i) {
    if (!(data.columnScales[i] > 0)) continue;
    const auto k = static_cast<Eigen::Index>(i);
    beta[k] /= data.columnScales[i];
    shift += data.columnMeans[i] * beta[k];
  }
  beta[0] = beta[0] - shift + data.responseMean;
}

MLRModel MLRModelTrainer::operator()(const MLRTrainData& data, const MLR_ARGUMENT& argument) const {
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: model training begin";
  const auto& X = data.X;
  const Eigen::Index d = X.dense().cols();
  MLRModel model{decltype(MLRModel::activeColumns)(m_allocator), {}};
  if (argument.variableSelection > 0)
    model.activeColumns.assign(data.selectedColumns.begin(), data.selectedColumns.end());
  else
    for (std::uint64_t j = 0; j < X.cols(); ++j) model.activeColumns.push_back(j);
  switch (argument.algorithm) {
    case MLR_ALG_SVD: {
      // The decomposition's copies of the design (n x d each) in the
      // allocator, asked for first.
      const auto n = static_cast<std::uint64_t>(X.dense().rows()), p = static_cast<std::uint64_t>(d);
      kibRequireMemory(m_allocator, eigen_decomp::svdSolveBytes(n, p),
                       "linear regression SVD of " + std::to_string(n) + " x " + std::to_string(p) + " (ALG 2)");
      eigen_decomp::RowMatrix solution;
      eigen_decomp::svdSolve(X.dense(), data.y(), solution, m_allocator);
      model.coefficients = solution.col(0);
      break;
    }
    case MLR_ALG_LU:
    case MLR_ALG_LDLT: {
      Eigen::MatrixXd G;
      dense_sparse_matrix::DSMatrix::matrixProductATB(X, X, G, &m_allocator, argument.threadNumber);
      Eigen::VectorXd b;
      dense_sparse_matrix::DSMatrix::matrixVectorProductATV(X, data.y(), b, &m_allocator, argument.threadNumber);
      // The factorisation in the allocator.
      const Eigen::Index k = G.rows();
      kibRequireMemory(
          m_allocator,
          8.0L * static_cast<long double>(k) * static_cast<long double>(k + 1) + 4.0L * static_cast<long double>(k),
          "linear regression LDLT of " + std::to_string(k) + " coefficients");
      eigen_decomp::LdltSolver system(k, m_allocator);
      system.compute(G);
      model.coefficients.resize(k);
      system.solve(b, model.coefficients);
      break;
    }
    case MLR_ALG_ENET_CD:
    case MLR_ALG_ENET_ADMM:
    case MLR_ALG_ENET_ADMM_2:
    case MLR_ALG_ENET_CD_2:
      fitElasticNet(data, argument, model);
      break;
    default:
      model.coefficients =
          d > 0 ? mlrSolveQR(X.dense(), data.y(), argument.threadNumber, m_allocator) : Eigen::VectorXd();
      break;
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "Information: model train end";
  return model;
}

}  // namespace ZFN_KIB::MLR
