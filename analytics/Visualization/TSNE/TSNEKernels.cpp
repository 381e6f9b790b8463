#include "Utilities/EigenCommon/EigenCommon.h"

#include "Visualization/TSNE/TSNEKernels.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace TSNE {

void computeSquaredEuclideanDistance(const ConstRowMap& X, RowMap& D, std::uint32_t threads,
                                     qtk::allocator* allocator) {
  using namespace eigen_matrix_impl;
  const Eigen::Index n = X.rows();
  eigen_assert(D.rows() == n && D.cols() == n);
  matrixProductnAB(-2.0, X, X.transpose(), D, threads, allocator);
  Eigen::MatrixXd s(n, 1);
  matrixProductnAB(1.0, X.array().square().matrix(), Eigen::MatrixXd::Ones(X.cols(), 1), s, threads, allocator);
  matrixProductAddnAB(1.0, s, Eigen::MatrixXd::Ones(1, n), D, threads, allocator);
  const Eigen::MatrixXd st = s.transpose();
  matrixProductAddnAB(1.0, Eigen::MatrixXd::Ones(n, 1), st, D, threads, allocator);
  for (Eigen::Index i = 0; i < n; ++i) D(i, i) = 0.0;
}

std::uint64_t computeProbWithPerplexity(const ConstRowMap& D, RowMap& P, double perplexity, bool allPairs) {
  const Eigen::Index n = D.rows(), k = D.cols();
  const double target = std::log(perplexity);
  std::uint64_t unconverged = 0;
  std::uint64_t longest = 0;
  // Rows are independent: a converged row keeps its beta and its values in
  // every later pass, so each row stops at its own convergence.
  for (Eigen::Index i = 0; i < n; ++i) {
    kibPollCancel();
    double beta = 1.0, betaMin = -DBL_MAX, betaMax = DBL_MAX, sum = 0.0;
    std::uint64_t pass = 0;
    for (;;) {
      double weighted = 0.0;
      sum = 0.0;
      for (Eigen::Index j = 0; j < k; ++j) {
        double p = std::exp(-beta * D(i, j));
        if (allPairs && j == i) p = DBL_MIN;
        P(i, j) = p;
        sum += p;
        weighted += D(i, j) * p;
      }
      sum += DBL_MIN;
      const double H = beta * weighted / sum + std::log(sum);
      const double delta = H - target;
      if (std::fabs(delta) <= 1e-5) break;
      if (++pass == 200) {
        ++unconverged;
        break;
      }
      if (!(delta < -1e-5)) betaMin = beta;
      if (!(delta > 1e-5)) betaMax = beta;
      beta = betaMax == DBL_MAX ? beta * 2.0 : (betaMax + betaMin) * 0.5;
      if (betaMin == -DBL_MAX) beta = betaMax * 0.5;
    }
    longest = std::max(longest, pass);
    for (Eigen::Index j = 0; j < k; ++j) P(i, j) /= sum;
  }
  // The passes of the search that ended without convergence (the rows run
  // side by side, so the slowest row's count); a search that reached the cap
  // of 200 passes shows 0.
  standardOutputLine("====MAX_ITER====");
  standardOutputLine(std::to_string(longest >= 200 ? 0 : longest));
  return unconverged;
}

void computeExactGradient(const ConstRowMap& P, const ConstRowMap& Y, RowMap& D, RowMap& dY, std::uint32_t threads,
                          qtk::allocator& allocator) {
  using namespace eigen_matrix_impl;
  const Eigen::Index n = Y.rows();
  dY.setZero();
  computeSquaredEuclideanDistance(Y, D, threads, &allocator);
  // Num and Q (then M, in place of Q): N x N each, in the call's allocator
  const qtk::stl_allocator<double> memory(allocator);
  TsneBuffer numBuffer(static_cast<std::size_t>(n * n), memory), mBuffer(static_cast<std::size_t>(n * n), memory);
  Eigen::Map<Eigen::MatrixXd> num(numBuffer.data(), n, n), m(mBuffer.data(), n, n);
  num = (1.0 + D.array()).inverse().matrix();
  num.diagonal().setZero();
  const double z = num.sum();
  m = num / z;
  arrayProductnAB(1.0, P - m, num, m, threads, &allocator);
  calculatedCMat(m, Y, dY, threads, &allocator);
}

double evaluateError(const ConstRowMap& P, const ConstRowMap& D, qtk::allocator& allocator) {
  const Eigen::Index n = D.rows();
  TsneBuffer qBuffer(static_cast<std::size_t>(n * n), qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::MatrixXd> q(qBuffer.data(), n, n);
  q = (1.0 + D.array()).inverse().matrix();
  q.diagonal().setConstant(DBL_MIN);
  const double z = q.sum() - q.diagonal().sum() + DBL_MIN;
  q /= z;
  double kl = 0.0;
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j < n; ++j) {
      const double p = P(i, j);
      kl += p * std::log((p + FLT_MIN) / (q(i, j) + FLT_MIN));
    }
  return kl;
}

double evaluateError(const SPTree& tree, const RowSpMatrixXd& P, const ConstRowMap& Y, std::uint32_t threads,
                     qtk::allocator& allocator) {
  const std::uint64_t n = static_cast<std::uint64_t>(Y.rows());
  const Eigen::Index d = Y.cols();
  TsneBuffer forces(n * static_cast<std::uint64_t>(d), 0.0, qtk::stl_allocator<double>(allocator));
  double z = 0.0;
  tree.parallelComputeNegF(n, forces.data(), &z, threads);
  double kl = 0.0;
  for (Eigen::Index i = 0; i < P.outerSize(); ++i)
    for (RowSpMatrixXd::InnerIterator it(P, i); it; ++it) {
      const double dist = (Y.row(i) - Y.row(it.col())).squaredNorm();
      const double q = 1.0 / (1.0 + dist);
      const double p = it.value();
      kl += p * std::log((p + FLT_MIN) / (q / z + FLT_MIN));
    }
  return kl;
}

void computeBarnesHutGradient(const SPTree& tree, const RowSpMatrixXd& P, const ConstRowMap& Y, RowMap& dY,
                              std::uint32_t threads, qtk::allocator& allocator) {
  const std::uint64_t n = static_cast<std::uint64_t>(Y.rows());
  const std::uint64_t size = n * static_cast<std::uint64_t>(Y.cols());
  const qtk::stl_allocator<double> memory(allocator);
  TsneBuffer pos(size, 0.0, memory), neg(size, 0.0, memory);
  tree.parallelComputePosF(n, pos.data(), P, threads);
  double z = 0.0;
  tree.parallelComputeNegF(n, neg.data(), &z, threads);
  for (std::uint64_t k = 0; k < size; ++k) dY.data()[k] = pos[k] - neg[k] / z;
}

}  // namespace TSNE
}  // namespace ZFN_KIB
