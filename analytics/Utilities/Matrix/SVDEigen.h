// SVDEigen: one singular value decomposition of a dense matrix (copied at
// construction), answering minimum-norm least-squares solves and the
// pseudo-inverse (computed once). LSEigen: a column-pivoting QR of a
// row-major matrix, solving least-squares systems for one right-hand side.
// Eigen stays inside SVDEigen.cpp (explicit instantiations for both orders).
#pragma once

#include <cstdint>
#include <memory>

#include <qtk/exception.h>

#include "Utilities/Matrix/DenseMatrix.h"

namespace ZFN_KIB {

template <class M>
class SVDEigen {
public:
  // options: Eigen's computation bits (40 = thin U and thin V).
  explicit SVDEigen(const M& A, unsigned options = 40);
  ~SVDEigen();
  SVDEigen(const SVDEigen&) = delete;
  SVDEigen& operator=(const SVDEigen&) = delete;

  // Minimum-norm least-squares solution X (p x B.cols) of A X = B; B has n
  // rows. The reference stays valid until the next solve.
  DenseMatrixCM& solve(const DenseMatrixCM& B);
  // The p x n pseudo-inverse: every singular value that is not exactly zero
  // is inverted (no rank threshold). Computed on the first call.
  M* matrixInverse();
  // The same pseudo-inverse written into `out`, a p x n matrix the caller
  // sized (a view over the caller's storage keeps it there); nothing is
  // kept in the decomposition.
  void matrixInverse(M& out) const;
  // Singular values, largest first (min(n, p) values).
  void singularValues(qtk::vector<double>& out) const;
  std::uint64_t rank() const;

private:
  struct Impl;
  std::uint64_t m_rows;
  std::uint64_t m_cols;
  unsigned m_options;
  DenseMatrixCM m_solution;
  M m_inverse;
  bool m_inverseDone = false;
  std::unique_ptr<Impl> m_impl;
};

template <class M>
class LSEigen {
public:
  explicit LSEigen(const M& A);
  // The same decomposition of n x p matrices in storage held by
  // `allocator` and taken once for many solves: the matrix (factorised in
  // place, row-major), the solve's work vectors and the decomposition's
  // coefficients, norms and pivots (the permutation's p indices stay in
  // Eigen's storage). The factorisation polls the host's cancel between its
  // column steps. Factorise with compute before the first solve.
  LSEigen(std::uint64_t n, std::uint64_t p, qtk::allocator& allocator);
  ~LSEigen();
  LSEigen(const LSEigen&) = delete;
  LSEigen& operator=(const LSEigen&) = delete;
  // The held n x p matrix, row-major: fill it and call compute().
  double* heldMatrix();
  // Factorises the held matrix as filled.
  void compute();
  // Copies A (n x p) into the held matrix and factorises it.
  void compute(const M& A);
  // Basic least-squares solution of A x = b (x must have p rows); the
  // components of the non-pivot columns are 0.
  bool solve(const Vector& b, Vector& x, const unsigned long& count = 0);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The ridge of an inversion retried after its decomposition raised.
inline constexpr double kInverseRidge = 1e-6;

// invert(0.0); when that raises a host exception, invert(kInverseRidge),
// which inverts the matrix with kInverseRidge added to its diagonal (a
// second failure propagates). The one retry rule of the coefficient
// variances of the logistic families.
template <class F>
auto invertWithRidgeRetry(F&& invert) -> decltype(invert(0.0)) {
  try {
    return invert(0.0);
  } catch (const qtk::exception&) {
    return invert(kInverseRidge);
  }
}

// The pseudo-inverse of the square matrix H (p x p, column-major) through
// its singular value decomposition, under invertWithRidgeRetry.
DenseMatrixCM pseudoInverseWithRidgeRetry(const DenseMatrixCM& H);

extern template class SVDEigen<DenseMatrixRM>;
extern template class SVDEigen<DenseMatrixCM>;
extern template class LSEigen<DenseMatrixRM>;

}  // namespace ZFN_KIB
