/*
 * Both solvers minimise the elastic-net objective on the Gram matrix alone: mlrGram forms it once
 * and the iterations do not go back to X or y, so a pass costs O(p^2) whatever the row count.
 * cdSolver updates one coefficient at a time, while admmSolver factorises a shifted Gram matrix
 * once and then repeats solve, shrink and multiplier update. They share mlrSoftThreshold, the
 * source of exact zeros, and mlrConverged. Reaching maxIteration is not an error: the last iterate
 * is returned.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/MLRENetRegularizer.h"

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <qtk/random.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/GramProduct.h"

namespace ZFN_KIB::MLR {

namespace {

// The work between two polls of the host's cancel in the solvers' loops:
// about a million cells of the Gram matrix read.
constexpr std::uint64_t kMlrCellsBetweenPolls = 1u << 20;

// Moves v towards 0 by k and gives 0 when |v| <= k: with k = 0.2, 0.5 becomes 0.3, -0.5 becomes
// -0.3 and 0.1 becomes 0.
double mlrSoftThreshold(double v, double k) {
  if (v - k > 0) return v - k;
  if (v + k < 0) return v + k;
  return 0.0;
}

void mlrGram(const dense_sparse_matrix::DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t threads,
             qtk::allocator& allocator, Eigen::MatrixXd& G, Eigen::VectorXd& c) {
  if (X.sparseCols() == 0)
    eigen_matrix_impl::matrixProductATA(X.dense(), G, threads);
  else
    dense_sparse_matrix::DSMatrix::matrixProductATB(X, X, G, &allocator, threads);
  dense_sparse_matrix::DSMatrix::matrixVectorProductATV(X, y, c, &allocator, threads);
  const double n = static_cast<double>(X.rows());
  G /= n;
  c /= n;
}

// With threshold 1e-5, a scale norm of 50 accepts a change below 5e-4 and a norm of 0.1 one below
// 1e-5. The test is strict, so a threshold of 0 never ends a loop early.
bool mlrConverged(const Eigen::Ref<const Eigen::VectorXd>& previous, const Eigen::Ref<const Eigen::VectorXd>& next,
                  const Eigen::Ref<const Eigen::VectorXd>& scale, double threshold) {
  const double s = scale.norm();
  return (previous - next).norm() < (s > 1 ? s * threshold : threshold);
}

}  // namespace

Eigen::VectorXd MLRENetRegularizer::cdSolver(const dense_sparse_matrix::DSMatrix& X,
                                             const Eigen::Ref<const Eigen::VectorXd>& y,
                                             const MLRENetSettings& settings, qtk::allocator& allocator) {
  Eigen::MatrixXd G;
  Eigen::VectorXd c;
  mlrGram(X, y, settings.threads, allocator, G, c);
  const Eigen::Index p = G.rows();
  const double l1 = settings.lambda * settings.alpha, l2 = (1.0 - settings.alpha) * settings.lambda;
  // The three coefficient vectors and the coordinate order, taken once for
  // the fit from the allocator; each vector starts at an even offset, so it
  // keeps the store's 16-byte alignment.
  const Eigen::Index stride = (p + 1) / 2 * 2;
  kibRequireMemory(allocator, 8.0L * 3.0L * static_cast<long double>(stride) + 8.0L * static_cast<long double>(p),
                   "linear regression coordinate descent of " + std::to_string(p) + " coefficients");
  std::vector<double, qtk::stl_allocator<double>> store(static_cast<std::size_t>(3 * stride), 0.0,
                                                        qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::VectorXd> work(store.data(), p), next(store.data() + stride, p), old(store.data() + 2 * stride, p);
  std::vector<Eigen::Index, qtk::stl_allocator<Eigen::Index>> order(static_cast<std::size_t>(p),
                                                                    qtk::stl_allocator<Eigen::Index>(allocator));
  std::iota(order.begin(), order.end(), Eigen::Index(0));
  // With index 0 out of the order no pass writes the intercept; it keeps the 0 the store was
  // filled with, and the trainer sets it afterwards from the column and response means.
  if (!settings.noIntercept && !order.empty()) order.erase(order.begin());
  int iter = 0;
  // a pass is O(p^2): the host's cancel is polled every million cells of G read
  KibCancelCounter cancel(kMlrCellsBetweenPolls);
  while (iter < settings.maxIteration) {
    cancel.add(static_cast<std::uint64_t>(p) * static_cast<std::uint64_t>(p) + 1);
    qtk::rng_48 rng(4711);
    // The generator restarts but the order does not: the same swaps are applied to the order the
    // last pass left, so passes can differ while a rerun repeats them exactly.
    for (std::size_t i = 1; i < order.size(); ++i) {
      const auto k = static_cast<std::size_t>(rng.dRand() * static_cast<double>(i + 1));
      std::swap(order[i], order[k]);
    }
    for (Eigen::Index j : order) {
      if (!(G(j, j) + l2 > 0)) {  // a column without values (a level no row holds) stays 0
        next[j] = work[j] = 0.0;
        continue;
      }
      // G is symmetric, so column j serves as row j; h is the share of the other coefficients.
      // With G(j,j) = 1, l2 = 1, c[j] = 0.8, h = 0.3 and l1 = 0.1, z is 0.25, the threshold 0.05
      // and the new coefficient 0.2.
      const double h = G.col(j).dot(work) - G(j, j) * work[j];
      const double z = (c[j] - h) / (G(j, j) + l2);
      next[j] = mlrSoftThreshold(z, l1 / (l2 + G(j, j)));
      // Stored at once, so coordinates later in this pass already work with the new value.
      work[j] = next[j];
    }
    // Leaves before the count goes up, so the traced number excludes the converged pass;
    // admmSolver includes it.
    if (mlrConverged(old, next, next, settings.threshold)) break;
    old = next;
    ++iter;
  }
  KIB_TRACE(TRACE_KIB_TEST, 1) << "final iter: " << iter;
  return Eigen::VectorXd(next);
}

Eigen::VectorXd MLRENetRegularizer::admmSolver(const dense_sparse_matrix::DSMatrix& X,
                                               const Eigen::Ref<const Eigen::VectorXd>& y,
                                               const MLRENetSettings& settings, qtk::allocator& allocator) {
  Eigen::MatrixXd A;
  Eigen::VectorXd c;
  mlrGram(X, y, settings.threads, allocator, A, c);
  const Eigen::Index p = A.rows();
  const double l1 = settings.lambda * settings.alpha, l2 = (1.0 - settings.alpha) * settings.lambda;
  const double rho = settings.rho;
  A.diagonal().array() += l2 + rho;
  // The system's factorisation and the iteration's vectors, taken once for
  // the fit from the allocator; each vector starts at an even offset, so it
  // keeps the store's 16-byte alignment.
  const Eigen::Index stride = (p + 1) / 2 * 2;
  kibRequireMemory(allocator,
                   8.0L * static_cast<long double>(p) * static_cast<long double>(p + 1) +
                       8.0L * 8.0L * static_cast<long double>(stride) + 4.0L * static_cast<long double>(p),
                   "linear regression ADMM of " + std::to_string(p) + " coefficients");
  eigen_decomp::LdltSolver system(p, allocator);
  std::vector<double, qtk::stl_allocator<double>> store(static_cast<std::size_t>(8 * stride), 0.0,
                                                        qtk::stl_allocator<double>(allocator));
  const auto slot = [&](Eigen::Index k) { return Eigen::Map<Eigen::VectorXd>(store.data() + k * stride, p); };
  Eigen::Map<Eigen::VectorXd> w = slot(0), x = slot(1), z = slot(2), u = slot(3), zOld = slot(4), rhs = slot(5),
                              relaxed = slot(6), v = slot(7);
  w.setOnes();
  if (!settings.noIntercept && p > 0) {
    // Takes back the l2 added to the whole diagonal; together with weight 0, which makes the
    // threshold 0, this leaves the intercept unpenalised. It must happen before the factorisation.
    A(0, 0) -= l2;
    w[0] = 0.0;
  }
  // One factorisation serves all iterations, because only the right-hand side changes.
  system.compute(A);
  int i = 0;
  KibCancelCounter cancel(kMlrCellsBetweenPolls);
  while (i < settings.maxIteration) {
    cancel.add(static_cast<std::uint64_t>(p) * static_cast<std::uint64_t>(p) + 1);
    zOld = z;
    // u is the multiplier not divided by rho, hence u / rho below.
    rhs = c + rho * zOld - u;
    system.solve(rhs, x);
    relaxed = 1.5 * x - 0.5 * zOld;
    v = relaxed + u / rho;
    // With l1 = 0.18 and rho = 1.8 a penalised coefficient is shrunk by 0.1.
    for (Eigen::Index k = 0; k < p; ++k) z[k] = mlrSoftThreshold(v[k], w[k] * l1 / rho);
    u += rho * (relaxed - z);
    ++i;
    if (mlrConverged(zOld, z, zOld, settings.threshold)) break;
  }
  KIB_TRACE(TRACE_KIB_TEST, 1) << "final iter: " << i;
  // z is returned, not x, because only z went through the threshold and can hold exact zeros.
  return Eigen::VectorXd(z);
}

}  // namespace ZFN_KIB::MLR
