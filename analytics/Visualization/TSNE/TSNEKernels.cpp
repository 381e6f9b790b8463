/*
 * Holds the numeric core of the embedding: squared distances, the per-row search for a kernel
 * width that meets the perplexity, and a gradient and KL objective for each of two methods. The
 * exact pair works on dense N x N matrices, and its gradient leaves in D the distances its
 * objective takes. The tree pair works on a sparse joint P and gets the repulsion and its
 * normaliser z from the tree. That P is built from per-row neighbour similarities, so it must be
 * ready before the first tree gradient.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Visualization/TSNE/TSNEKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace TSNE {

// Expands |a - b|^2 into |a|^2 + |b|^2 - 2ab, so the work becomes matrix products that take a
// thread count. For rows (1, 2) and (4, 6): 5 + 52 - 2 x 16 = 25, which is 9 + 16.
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
  // Rounding in the three terms can leave a small nonzero value, even a negative one, where a row
  // meets itself.
  for (Eigen::Index i = 0; i < n; ++i) D(i, i) = 0.0;
}

// Searches for each row the beta at which the entropy of exp(-beta D) equals log(perplexity), then
// divides the row by its sum. D enters the exponent as given, with no squaring here. With
// allPairs, column i of row i is the point itself and is masked; otherwise columns are neighbour
// slots and none is skipped. Returns how many rows hit the pass cap; those keep the values of
// their last pass.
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
      // Keeps the division and the logarithm finite when all exponentials underflow to 0; H is
      // then far below the target and beta is lowered.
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
      // Doubles beta until an upper bound is known, then bisects: from 1, too high an entropy
      // leads to 2, and if that proves too low the next try is 1.5. Without a lower bound, the
      // line below halves instead.
      beta = betaMax == DBL_MAX ? beta * 2.0 : (betaMax + betaMin) * 0.5;
      if (betaMin == -DBL_MAX) beta = betaMax * 0.5;
    }
    longest = std::max(longest, pass);
    for (Eigen::Index j = 0; j < k; ++j) P(i, j) /= sum;
  }
  // The passes of the search that ended without convergence (the rows run
  // side by side, so the slowest row's count); a search that reached the cap
  // of 200 passes shows 0.
  KIB_TRACE(TRACE_KIB_TSNE, 5) << "====MAX_ITER====";
  KIB_TRACE(TRACE_KIB_TSNE, 5) << std::to_string(longest >= 200 ? 0 : longest);
  return unconverged;
}

// Weights each pair by (P - Q) x num, where num = 1 / (1 + squared distance) and Q = num / z. D is
// an output too: it holds the distances of this Y afterwards.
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
  // Without this, each point would add 1 to z for its distance 0 to itself.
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
      // FLT_MIN keeps the logarithm finite when p or q is 0; a pair with p = 0 adds nothing.
      kl += p * std::log((p + FLT_MIN) / (q(i, j) + FLT_MIN));
    }
  return kl;
}

double evaluateError(const SPTree& tree, const RowSpRef& P, const ConstRowMap& Y, std::uint32_t threads,
                     qtk::allocator& allocator) {
  const std::uint64_t n = static_cast<std::uint64_t>(Y.rows());
  const Eigen::Index d = Y.cols();
  TsneBuffer forces(n * static_cast<std::uint64_t>(d), 0.0, qtk::stl_allocator<double>(allocator));
  double z = 0.0;
  // Only z is used; the forces computed with it are dropped. The tree must hold the same positions
  // as Y, since the distances below come from Y and their normaliser from the tree.
  tree.parallelComputeNegF(n, forces.data(), &z, threads);
  double kl = 0.0;
  for (Eigen::Index i = 0; i < P.outerSize(); ++i)
    for (RowSpRef::InnerIterator it(P, i); it; ++it) {
      const double dist = (Y.row(i) - Y.row(it.col())).squaredNorm();
      const double q = 1.0 / (1.0 + dist);
      const double p = it.value();
      kl += p * std::log((p + FLT_MIN) / (q / z + FLT_MIN));
    }
  return kl;
}

// Adds each conditional entry to its mirror and scales the total to the exaggeration factor. Each
// row is sorted by column, the matrix is transposed by counting, and the two sorted forms are
// merged, which avoids a dense N x N matrix.
void buildJointProbabilities(const TsneBuffer& similarities, const TsneIndexBuffer& neighbours, std::uint64_t N,
                             std::uint64_t K, double exaggeration, TsneSparseRows& P, qtk::allocator& allocator) {
  const qtk::stl_allocator<int> ints(allocator);
  const qtk::stl_allocator<double> doubles(allocator);
  // the conditional rows, columns ascending
  TsneOffsetBuffer condOuter(N + 1, 0, ints), condInner(ints);
  TsneBuffer condValue(doubles);
  condInner.reserve(N * K);
  condValue.reserve(N * K);
  using Slot = std::pair<std::uint32_t, std::uint32_t>;  // (column, slot)
  std::vector<Slot, qtk::stl_allocator<Slot>> order(K, Slot{}, qtk::stl_allocator<Slot>(allocator));
  for (std::uint64_t i = 0; i < N; ++i) {
    for (std::uint64_t j = 0; j < K; ++j) order[j] = Slot{neighbours[i * K + j], static_cast<std::uint32_t>(j)};
    std::sort(order.begin(), order.end());
    const std::size_t rowStart = condInner.size();
    for (const Slot& s : order) {
      const double v = similarities[i * K + s.second];
      // Equal columns are adjacent after the sort and are summed, so columns stay strictly
      // ascending for the later merge: neighbours 7, 3, 7 with 0.2, 0.5, 0.3 become 3 and 7 with
      // 0.5 each.
      if (condInner.size() > rowStart && condInner.back() == static_cast<int>(s.first))
        condValue.back() += v;
      else {
        condInner.push_back(static_cast<int>(s.first));
        condValue.push_back(v);
      }
    }
    condOuter[i + 1] = static_cast<int>(condInner.size());
  }
  kibPollCancel();
  // their transpose, rows ascending within a column
  const std::size_t nnz = condInner.size();
  TsneOffsetBuffer tOuter(N + 1, 0, ints), tInner(nnz, 0, ints);
  TsneBuffer tValue(nnz, 0.0, doubles);
  // Counts go one place ahead so that the running sum turns them into column starts: counts 2, 0,
  // 1 give 0, 2, 2, 3.
  for (std::size_t k = 0; k < nnz; ++k) ++tOuter[static_cast<std::size_t>(condInner[k]) + 1];
  for (std::uint64_t i = 0; i < N; ++i) tOuter[i + 1] += tOuter[i];
  TsneOffsetBuffer cursor(tOuter.begin(), tOuter.end() - 1, ints);
  for (std::uint64_t i = 0; i < N; ++i)
    for (int k = condOuter[i]; k < condOuter[i + 1]; ++k) {
      const int at = cursor[static_cast<std::size_t>(condInner[k])]++;
      tInner[at] = static_cast<int>(i);
      tValue[at] = condValue[k];
    }
  TsneOffsetBuffer(ints).swap(cursor);
  kibPollCancel();
  // their sum, row by row (an entry of one side alone plus 0)
  P.rows = static_cast<Eigen::Index>(N);
  P.outer.assign(N + 1, 0);
  P.inner.clear();
  P.value.clear();
  P.inner.reserve(2 * nnz);
  P.value.reserve(2 * nnz);
  for (std::uint64_t i = 0; i < N; ++i) {
    int a = condOuter[i], b = tOuter[i];
    const int aEnd = condOuter[i + 1], bEnd = tOuter[i + 1];
    while (a < aEnd || b < bEnd) {
      if (a < aEnd && b < bEnd && condInner[a] == tInner[b]) {
        P.inner.push_back(condInner[a]);
        P.value.push_back(condValue[a++] + tValue[b++]);
      } else if (a < aEnd && (b == bEnd || condInner[a] < tInner[b])) {
        P.inner.push_back(condInner[a]);
        P.value.push_back(condValue[a++] + 0.0);
      } else {
        P.inner.push_back(tInner[b]);
        P.value.push_back(0.0 + tValue[b++]);
      }
    }
    P.outer[i + 1] = static_cast<int>(P.inner.size());
  }
  kibPollCancel();
  const double sum = Eigen::Map<const Eigen::Matrix<double, 1, Eigen::Dynamic>>(
                         P.value.data(), static_cast<Eigen::Index>(P.value.size()))
                         .sum();
  // The mirrored sums need no halving, as the total is divided out: 0.3 and 0.1 give 0.4 on both
  // sides, and with a total of 200 and exaggeration 12 that becomes 0.024.
  for (double& v : P.value) v = v / sum * exaggeration;
}

void computeBarnesHutGradient(const SPTree& tree, const RowSpRef& P, const ConstRowMap& Y, RowMap& dY,
                              std::uint32_t threads, qtk::allocator& allocator) {
  const std::uint64_t n = static_cast<std::uint64_t>(Y.rows());
  const std::uint64_t size = n * static_cast<std::uint64_t>(Y.cols());
  const qtk::stl_allocator<double> memory(allocator);
  TsneBuffer pos(size, 0.0, memory), neg(size, 0.0, memory);
  tree.parallelComputePosF(n, pos.data(), P, threads);
  double z = 0.0;
  tree.parallelComputeNegF(n, neg.data(), &z, threads);
  // z covers all points only once the repulsion pass has ended, so the division waits until here.
  for (std::uint64_t k = 0; k < size; ++k) dY.data()[k] = pos[k] - neg[k] / z;
}

}  // namespace TSNE
}  // namespace ZFN_KIB
