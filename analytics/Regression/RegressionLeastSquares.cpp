/*
 * Solves the least-squares problem min |X b - y| by a chosen method and returns b with one value
 * per column of X. SVD and QR work on X itself, while LDLT and LU first form X'X and X'y, on the
 * given number of threads, and solve that p by p system. LU checks its result and falls back to
 * QR; an unlisted method code goes to QR directly. Each path exists twice, once with its working
 * storage drawn from the caller's allocator and once without one, and the byte estimate describes
 * the storage of the first, so a change to that storage has to be repeated in the estimate.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/RegressionLeastSquares.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "services/kibCancel.h"

namespace ZFN_KIB::RegressionHelper {

namespace {

Eigen::VectorXd lsSolveQR(const LsMatrix& X, const LsVector& y) {
  const auto n = static_cast<std::uint64_t>(X.rows()), p = static_cast<std::uint64_t>(X.cols());
  // With no columns there is nothing to fit, so the result is an empty vector and no decomposition
  // is built.
  if (p == 0) return Eigen::VectorXd();
  DenseMatrixRM a(n, p);
  Eigen::Map<eigen_decomp::RowMatrix>(a.getData(), X.rows(), X.cols()) = X;
  Vector rhs(n), x(p);
  std::memcpy(rhs.getData(), y.data(), sizeof(double) * n);
  LSEigen<DenseMatrixRM>(a).solve(rhs, x);
  return Eigen::Map<const Eigen::VectorXd>(x.getData(), X.cols());
}

// The normal equations' products X'X and X'y run as the matrix layer's
// "matrixProductJob" jobs (column ranges of X).
constexpr const char* kLsProductJob = "matrixProductJob";

// X'X and X'y of the normal equations.
void lsNormalEquations(const LsMatrix& X, const LsVector& y, std::uint32_t threads, Eigen::MatrixXd& gram,
                       Eigen::VectorXd& moment) {
  // Both outputs are sized before the products are formed: p by p for X'X and p for X'y.
  gram.resize(X.cols(), X.cols());
  moment.resize(X.cols());
  eigen_matrix_impl::matrixProductATB(X, X, gram, threads, nullptr, kLsProductJob);
  eigen_matrix_impl::matrixProductATB(X, y, moment, threads, nullptr, kLsProductJob);
}

using HeldValues = std::vector<double, qtk::stl_allocator<double>>;

// Same solve as above, but X is written straight into the decomposition's own row-major storage,
// which avoids a second full copy of the design.
Eigen::VectorXd lsSolveQR(const LsMatrix& X, const LsVector& y, qtk::allocator& work) {
  const auto n = static_cast<std::uint64_t>(X.rows()), p = static_cast<std::uint64_t>(X.cols());
  if (p == 0) return Eigen::VectorXd();
  LSEigen<DenseMatrixRM> qr(n, p, work);
  // copied in blocks of about a million values, polling the cancel between
  // them (a large design takes a good part of a second to copy)
  Eigen::Map<eigen_decomp::RowMatrix> held(qr.heldMatrix(), X.rows(), X.cols());
  // Rows per block, at least one so that the loop advances: 10 columns give 1048576 / 10 = 104857
  // rows, and more than 1048576 columns would give 0 without the outer max.
  const Eigen::Index block = std::max<Eigen::Index>(1, (Eigen::Index{1} << 20) / std::max<Eigen::Index>(1, X.cols()));
  for (Eigen::Index r = 0; r < X.rows(); r += block) {
    kibPollCancel();
    // The last block is cut to the rows that remain.
    const Eigen::Index m = std::min(block, X.rows() - r);
    held.middleRows(r, m) = X.middleRows(r, m);
  }
  // The factorisation reads the held matrix, so it has to follow the complete copy.
  qr.compute();
  // One buffer serves both vectors: y in the first n places, the solution in the p behind them.
  // With n = 5 and p = 2 the solution starts at index 5 of 7.
  HeldValues values(n + p, 0.0, qtk::stl_allocator<double>(work));
  std::memcpy(values.data(), y.data(), sizeof(double) * n);
  const Vector rhs(values.data(), n);
  Vector x(values.data() + n, p);
  qr.solve(rhs, x);
  // The result is an owning copy, since the buffer behind x is released on return.
  return Eigen::Map<const Eigen::VectorXd>(x.getData(), X.cols());
}

}  // namespace

Eigen::VectorXd solveLeastSquares(const LsMatrix& X, const LsVector& y, int method, std::uint32_t threads,
                                  qtk::allocator& work) {
  const Eigen::Index p = X.cols();
  switch (method) {
    case LS_SVD: {
      eigen_decomp::RowMatrix solution;
      eigen_decomp::svdSolve(X, y, solution, work);
      return solution.col(0);
    }
    case LS_LDLT: {
      // p * p values for X'X followed by p for X'y; p = 3 takes 12, with the moment at index 9.
      HeldValues normal(static_cast<std::size_t>(p * (p + 1)), 0.0, qtk::stl_allocator<double>(work));
      Eigen::Map<Eigen::MatrixXd> gram(normal.data(), p, p);
      Eigen::Map<Eigen::VectorXd> moment(normal.data() + p * p, p);
      eigen_matrix_impl::matrixProductATB(X, X, gram, threads, &work, kLsProductJob);
      eigen_matrix_impl::matrixProductATB(X, y, moment, threads, &work, kLsProductJob);
      eigen_decomp::LdltSolver ldlt(p, work);
      ldlt.compute(gram);
      Eigen::VectorXd beta(p);
      ldlt.solve(moment, beta);
      return beta;
    }
    case LS_LU: {
      // X'X, X'y, X'X row-major and its inverse
      HeldValues normal(static_cast<std::size_t>(p * (3 * p + 1)), 0.0, qtk::stl_allocator<double>(work));
      // Four pieces share the buffer without overlap. For p = 3 they start at 0 (product), 9
      // (moment), 12 (gram) and 21 (inverse), and end at 30 = p * (3p + 1).
      Eigen::Map<Eigen::MatrixXd> product(normal.data(), p, p);
      Eigen::Map<Eigen::VectorXd> moment(normal.data() + p * p, p);
      Eigen::Map<eigen_decomp::RowMatrix> gram(normal.data() + p * (p + 1), p, p),
          inverse(normal.data() + p * (2 * p + 1), p, p);
      eigen_matrix_impl::matrixProductATB(X, X, product, threads, &work, kLsProductJob);
      eigen_matrix_impl::matrixProductATB(X, y, moment, threads, &work, kLsProductJob);
      gram = product;
      eigen_decomp::luInverse(gram, inverse, work);
      const Eigen::VectorXd beta = inverse * moment;
      // The inverse is accepted only if the determinant is not exactly zero and every coefficient
      // is finite; otherwise QR solves from X itself, while the normal-equation buffer is still
      // held.
      if (eigen_decomp::luDeterminant(gram, work) != 0.0 && beta.allFinite()) return beta;
      return lsSolveQR(X, y, work);
    }
    default:
      return lsSolveQR(X, y, work);
  }
}

// Estimated in long double so that rows times columns cannot wrap as a 64-bit integer would. For n
// = 1000 and p = 10, QR gives 8 * (10000 + 2000 + 80 + 2) = 96656 bytes, whereas LDLT gives 8 *
// (220 + 10) = 1840 whatever n is.
long double leastSquaresBytes(std::uint64_t n, std::uint64_t p, int method) {
  const long double rows = static_cast<long double>(n), cols = static_cast<long double>(p);
  // the QR's copy of X, its solve's vectors and the decomposition's own
  const long double qr = 8.0L * (rows * cols + 2.0L * rows + 8.0L * cols + 2.0L);
  switch (method) {
    case LS_SVD:
      return eigen_decomp::svdSolveBytes(n, p);
    case LS_LDLT:
      // X'X and X'y, the factorisation and its pivots
      return 8.0L * (2.0L * cols * (cols + 1.0L) + cols);
    case LS_LU:
      // X'X, X'y, X'X row-major and its inverse; then the inverse's
      // factorisation and its solve's columns, the determinant's
      // factorisation, or the QR where the normal equations are singular
      return 8.0L * cols * (3.0L * cols + 1.0L) + std::max(8.0L * (2.0L * cols * cols + 2.0L * cols), qr);
    default:
      return qr;
  }
}

Eigen::VectorXd solveLeastSquares(const LsMatrix& X, const LsVector& y, int method, std::uint32_t threads) {
  switch (method) {
    case LS_SVD: {
      eigen_decomp::RowMatrix solution;
      eigen_decomp::svdSolve(X, y, solution);
      return solution.col(0);
    }
    case LS_LDLT: {
      Eigen::MatrixXd gram;
      Eigen::VectorXd moment, beta;
      lsNormalEquations(X, y, threads, gram, moment);
      eigen_decomp::ldltSolve(gram, moment, beta);
      return beta;
    }
    case LS_LU: {
      Eigen::MatrixXd normal;
      Eigen::VectorXd moment;
      lsNormalEquations(X, y, threads, normal, moment);
      // Copied to row-major once, then used for both the inverse and the determinant.
      const eigen_decomp::RowMatrix gram = normal;
      const Eigen::VectorXd beta = eigen_decomp::luInverse(gram) * moment;
      if (eigen_decomp::luDeterminant(gram) != 0.0 && beta.allFinite()) return beta;
      return lsSolveQR(X, y);
    }
    default:
      return lsSolveQR(X, y);
  }
}

}  // namespace ZFN_KIB::RegressionHelper
