// The symmetric eigensolver, the complete-orthogonal-decomposition
// pseudo-inverse, the LU inverse and determinant and the Cholesky test of
// row-major matrices, the Cholesky factor and row solve, and the LDLT solve (the SVD helpers are in SVDEigen.cpp).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/EigenDecompositions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>

#include <qtk/allocator.h>

#include "services/kibCancel.h"

namespace ZFN_KIB::eigen_decomp {

namespace {

// Below this order one solve takes a few milliseconds: Eigen's solver whole.
constexpr Eigen::Index kPolledEigenOrder = 64;

// x <- c x + s y, y <- c y - s x over n entries of stride 1
void rotatePair(double* x, double* y, Eigen::Index n, double c, double s) {
  for (Eigen::Index i = 0; i < n; ++i) {
    const double a = x[i], b = y[i];
    x[i] = c * a + s * b;
    y[i] = c * b - s * a;
  }
}

// The eigenvalues (and withVectors the vectors) of the symmetric matrix
// whose lower triangle `mat` (n x n, column-major, scaled to magnitudes of
// at most 1) holds, in three steps that each poll the host's cancel at most
// O(n^2) operations apart:
//  1. Householder reduction to tridiagonal form, T = Q' A Q: reflector i
//     maps column i below the diagonal onto its first entry, and the
//     trailing lower triangle takes the two-sided update
//     A <- A - v w' - w v', w = p - (tau / 2)(p'v) v, p = tau A v;
//  2. Q = H_0 H_1 ... gathered in place, from the last reflector back,
//     each one's column becoming a column of Q as the next one is applied;
//  3. the implicit symmetric QR iteration on T: on each unreduced block, a
//     step shifted by the eigenvalue of the block's last 2 x 2 nearer its
//     last entry (Wilkinson's shift), made by the rotations that chase the
//     bulge down the block, each applied to Q's columns; an off-diagonal
//     entry at most eps times its two diagonal neighbours is taken as 0.
// The values end in diag, ascending, with the vectors (withVectors) as
// mat's columns. hCoeffs holds n - 1, subdiag n - 1 and workspace n values.
// False when the iteration took more than 30 steps per value.
template <class Mat, class Vec>
bool tridiagonalQrEigen(Mat& mat, Vec& hCoeffs, Vec& diag, Vec& subdiag, Vec& workspace, bool withVectors) {
  using std::abs;
  const Eigen::Index n = mat.cols();
  // 1. the reduction
  for (Eigen::Index i = 0; i + 2 < n; ++i) {
    kibPollCancel();
    const Eigen::Index rest = n - i - 1;
    auto v = mat.col(i).tail(rest);
    double tau = 0.0, beta = 0.0;
    v.makeHouseholderInPlace(tau, beta);
    v(0) = 1.0;
    auto corner = mat.bottomRightCorner(rest, rest);
    auto w = hCoeffs.tail(rest);
    w.noalias() = tau * (corner.template selfadjointView<Eigen::Lower>() * v);
    w -= (0.5 * tau * w.dot(v)) * v;
    corner.template selfadjointView<Eigen::Lower>().rankUpdate(v, w, -1.0);
    v(0) = beta;
    hCoeffs(i) = tau;
  }
  diag = mat.diagonal();
  subdiag = mat.template diagonal<-1>();
  // 2. Q in place
  if (withVectors) {
    const Eigen::Index first = std::max<Eigen::Index>(n - 2, 0);
    mat.bottomRightCorner(n - first, n - first).setIdentity();
    for (Eigen::Index i = first - 1; i >= 0; --i) {
      kibPollCancel();
      // diag(1, the product of the later reflectors) in rows and columns
      // i + 1 on, then H_i applied to it from the left
      mat.col(i + 1).tail(n - i - 1).setZero();
      mat.row(i + 1).tail(n - i - 1).setZero();
      mat(i + 1, i + 1) = 1.0;
      const Eigen::Index rest = n - i - 1;
      mat.bottomRightCorner(rest, rest)
          .applyHouseholderOnTheLeft(mat.col(i).tail(rest - 1), hCoeffs.coeff(i), workspace.data());
    }
    mat.row(0).setZero();
    mat.col(0).setZero();
    mat(0, 0) = 1.0;
  }
  // 3. the QR iteration
  const double eps = Eigen::NumTraits<double>::epsilon();
  const double tiny = (std::numeric_limits<double>::min)();
  const Eigen::Index mostSteps = 30 * n;
  Eigen::Index steps = 0, end = n - 1;
  KibCancelCounter cancel(std::uint64_t{1} << 24);
  while (end > 0) {
    for (Eigen::Index i = 0; i < end; ++i)
      if (abs(subdiag(i)) <= tiny || abs(subdiag(i)) <= eps * (abs(diag(i)) + abs(diag(i + 1)))) subdiag(i) = 0.0;
    while (end > 0 && subdiag(end - 1) == 0.0) --end;
    if (end == 0) break;
    if (++steps > mostSteps) break;
    Eigen::Index start = end - 1;
    while (start > 0 && subdiag(start - 1) != 0.0) --start;
    cancel.add(static_cast<std::uint64_t>(end - start + 1) * static_cast<std::uint64_t>(withVectors ? 6 * n : 16));
    // the shift: the eigenvalue of [d_end-1 e; e d_end] nearer d_end
    const double half = 0.5 * (diag(end - 1) - diag(end)), e = subdiag(end - 1);
    const double root = std::hypot(half, e);
    const double shift = diag(end) - e * (e / (half + (half < 0.0 ? -root : root)));
    double x = diag(start) - shift, z = subdiag(start);
    for (Eigen::Index k = start; k < end; ++k) {
      // the rotation of rows and columns k, k + 1 that zeroes z against x
      const double r = std::hypot(x, z);
      const double c = r == 0.0 ? 1.0 : x / r, sn = r == 0.0 ? 0.0 : z / r;
      if (k > start) subdiag(k - 1) = r;
      const double a = diag(k), b = subdiag(k), d = diag(k + 1);
      diag(k) = c * c * a + 2.0 * c * sn * b + sn * sn * d;
      diag(k + 1) = sn * sn * a - 2.0 * c * sn * b + c * c * d;
      subdiag(k) = c * sn * (d - a) + (c * c - sn * sn) * b;
      if (k + 1 < end) {
        // the bulge the rotation makes at (k, k + 2)
        z = sn * subdiag(k + 1);
        subdiag(k + 1) *= c;
        x = subdiag(k);
      }
      if (withVectors) rotatePair(mat.col(k).data(), mat.col(k + 1).data(), n, c, sn);
    }
  }
  const bool converged = steps <= mostSteps;
  if (converged) {
    // ascending, by selection
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
      if (i % 256 == 0) kibPollCancel();
      Eigen::Index k = 0;
      diag.segment(i, n - i).minCoeff(&k);
      if (k > 0) {
        std::swap(diag(i), diag(k + i));
        if (withVectors) mat.col(i).swap(mat.col(k + i));
      }
    }
  }
  return converged;
}

// the solver's working matrix: column-major, whatever the input's order
using Work = Eigen::MatrixXd;

bool polledSymmetricEigen(const RowMatrix& A, bool withVectors, Eigen::VectorXd& values, RowMatrix& vectors) {
  const Eigen::Index n = A.cols();
  Work mat = A.triangularView<Eigen::Lower>();
  double scale = mat.cwiseAbs().maxCoeff();
  if (scale == 0.0) scale = 1.0;
  mat.triangularView<Eigen::Lower>() /= scale;
  Eigen::VectorXd hCoeffs(n - 1), diag(n), subdiag(n - 1), workspace(n);
  const bool converged = tridiagonalQrEigen(mat, hCoeffs, diag, subdiag, workspace, withVectors);
  values = diag * scale;
  if (withVectors && converged) vectors = mat;
  return converged;
}

// Below this order an LU inverse takes a few milliseconds: Eigen's whole.
constexpr Eigen::Index kPolledLuOrder = 128;
// The panel width of the factorisation and the row blocks of the solves.
constexpr Eigen::Index kLuPanel = 64;
// One step of the trailing update or of a solve: about this many
// multiply-adds (a few milliseconds), in at least 16 columns.
constexpr Eigen::Index kLuStepWork = Eigen::Index{1} << 22;
constexpr Eigen::Index kLuMinStepColumns = 16;

Eigen::Index luStepColumns(Eigen::Index rows, Eigen::Index depth) {
  return std::max(kLuMinStepColumns, kLuStepWork / std::max<Eigen::Index>(rows * depth, 1));
}

// Inverse of the square matrix A by a right-looking blocked LU with partial
// pivoting (the largest magnitude of the column, rows swapped whole) and the
// solve of L U X = P by row blocks and column blocks, a poll of the host's
// cancel after every step of about kLuStepWork multiply-adds. A zero pivot is kept, as Eigen's LU
// keeps it: the solve then writes non-finite values.
void polledLuInverse(const Eigen::Ref<const RowMatrix>& A, Eigen::Ref<RowMatrix> inverse, qtk::allocator& allocator) {
  const Eigen::Index n = A.rows();
  const auto cells = static_cast<std::size_t>(n);
  std::vector<double, qtk::stl_allocator<double>> luStore(cells * cells, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::MatrixXd> lu(luStore.data(), n, n);
  lu = A;
  std::vector<Eigen::Index, qtk::stl_allocator<Eigen::Index>> rowOf(cells, qtk::stl_allocator<Eigen::Index>(allocator));
  for (Eigen::Index i = 0; i < n; ++i) rowOf[static_cast<std::size_t>(i)] = i;
  for (Eigen::Index k0 = 0; k0 < n; k0 += kLuPanel) {
    const Eigen::Index kb = std::min(kLuPanel, n - k0);
    for (Eigen::Index k = k0; k < k0 + kb; ++k) {
      Eigen::Index p = 0;
      const double biggest = lu.col(k).tail(n - k).cwiseAbs().maxCoeff(&p);
      p += k;
      if (biggest != 0.0) {
        if (p != k) {
          lu.row(k).swap(lu.row(p));
          std::swap(rowOf[static_cast<std::size_t>(k)], rowOf[static_cast<std::size_t>(p)]);
        }
        lu.col(k).tail(n - k - 1) /= lu(k, k);
      }
      const Eigen::Index rest = k0 + kb - k - 1;
      if (rest > 0)
        lu.block(k + 1, k + 1, n - k - 1, rest).noalias() -= lu.col(k).tail(n - k - 1) * lu.row(k).segment(k + 1, rest);
    }
    kibPollCancel();
    const Eigen::Index right = n - k0 - kb;
    if (right == 0) continue;
    lu.block(k0, k0, kb, kb).triangularView<Eigen::UnitLower>().solveInPlace(lu.block(k0, k0 + kb, kb, right));
    const Eigen::Index updateColumns = luStepColumns(right, kb);
    for (Eigen::Index j0 = k0 + kb; j0 < n; j0 += updateColumns) {
      const Eigen::Index w = std::min(updateColumns, n - j0);
      lu.block(k0 + kb, j0, right, w).noalias() -= lu.block(k0 + kb, k0, right, kb) * lu.block(k0, j0, kb, w);
      kibPollCancel();
    }
  }
  const Eigen::Index solveColumns = luStepColumns(n, kLuPanel);
  std::vector<double, qtk::stl_allocator<double>> BStore(cells * static_cast<std::size_t>(std::min(solveColumns, n)),
                                                         0.0, qtk::stl_allocator<double>(allocator));
  for (Eigen::Index c0 = 0; c0 < n; c0 += solveColumns) {
    const Eigen::Index w = std::min(solveColumns, n - c0);
    // columns c0 .. c0 + w - 1 of P: row i holds the unit of A's row rowOf[i]
    Eigen::Map<Eigen::MatrixXd> B(BStore.data(), n, w);
    B.setZero();
    for (Eigen::Index i = 0; i < n; ++i) {
      const Eigen::Index r = rowOf[static_cast<std::size_t>(i)];
      if (r >= c0 && r < c0 + w) B(i, r - c0) = 1.0;
    }
    for (Eigen::Index i0 = 0; i0 < n; i0 += kLuPanel) {
      const Eigen::Index ib = std::min(kLuPanel, n - i0);
      if (i0 > 0) B.middleRows(i0, ib).noalias() -= lu.block(i0, 0, ib, i0) * B.topRows(i0);
      lu.block(i0, i0, ib, ib).triangularView<Eigen::UnitLower>().solveInPlace(B.middleRows(i0, ib));
      kibPollCancel();
    }
    for (Eigen::Index i0 = ((n - 1) / kLuPanel) * kLuPanel; i0 >= 0; i0 -= kLuPanel) {
      const Eigen::Index ib = std::min(kLuPanel, n - i0);
      const Eigen::Index below = n - i0 - ib;
      if (below > 0) B.middleRows(i0, ib).noalias() -= lu.block(i0, i0 + ib, ib, below) * B.bottomRows(below);
      lu.block(i0, i0, ib, ib).triangularView<Eigen::Upper>().solveInPlace(B.middleRows(i0, ib));
      kibPollCancel();
    }
    inverse.middleCols(c0, w) = B;
  }
}

}  // namespace

bool symmetricEigen(const RowMatrix& A, bool withVectors, Eigen::VectorXd& values, RowMatrix& vectors) {
  if (A.cols() >= kPolledEigenOrder && A.rows() == A.cols())
    return polledSymmetricEigen(A, withVectors, values, vectors);
  Eigen::SelfAdjointEigenSolver<RowMatrix> es(A, withVectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
  values = es.eigenvalues();
  if (withVectors && es.info() == Eigen::Success) vectors = es.eigenvectors();
  return es.info() == Eigen::Success;
}

bool symmetricEigen(const Eigen::Ref<const RowMatrix>& A, bool withVectors, Eigen::Ref<Eigen::VectorXd> values,
                    Eigen::Ref<RowMatrix> vectors, qtk::allocator& allocator) {
  const Eigen::Index n = A.cols();
  if (n < kPolledEigenOrder || A.rows() != A.cols()) {
    Eigen::SelfAdjointEigenSolver<RowMatrix> es(A, withVectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
    values = es.eigenvalues();
    if (withVectors && es.info() == Eigen::Success) vectors = es.eigenvectors();
    return es.info() == Eigen::Success;
  }
  // the working matrix and the four vectors, each on a 16-byte boundary
  const auto cells = static_cast<std::size_t>(n);
  const auto step = static_cast<Eigen::Index>((cells + 1) / 2 * 2);
  std::vector<double, qtk::stl_allocator<double>> matStore(cells * cells, 0.0, qtk::stl_allocator<double>(allocator));
  std::vector<double, qtk::stl_allocator<double>> vectorStore(4 * static_cast<std::size_t>(step), 0.0,
                                                              qtk::stl_allocator<double>(allocator));
  Eigen::Map<Work, Eigen::AlignedMax> mat(matStore.data(), n, n);
  using Vector = Eigen::Map<Eigen::VectorXd, Eigen::AlignedMax>;
  Vector hCoeffs(vectorStore.data(), n - 1), diag(vectorStore.data() + step, n),
      subdiag(vectorStore.data() + 2 * step, n - 1), workspace(vectorStore.data() + 3 * step, n);
  mat = A.triangularView<Eigen::Lower>();
  double scale = mat.cwiseAbs().maxCoeff();
  if (scale == 0.0) scale = 1.0;
  mat.triangularView<Eigen::Lower>() /= scale;
  const bool converged = tridiagonalQrEigen(mat, hCoeffs, diag, subdiag, workspace, withVectors);
  values = diag * scale;
  if (withVectors && converged) vectors = mat;
  return converged;
}

RowMatrix pseudoInverse(const RowMatrix& A) {
  Eigen::CompleteOrthogonalDecomposition<RowMatrix> cod(A);
  return cod.pseudoInverse();
}

RowMatrix luInverse(const RowMatrix& A) {
  if (A.rows() != A.cols() || A.cols() < kPolledLuOrder) return Eigen::PartialPivLU<RowMatrix>(A).inverse();
  RowMatrix inverse(A.rows(), A.cols());
  polledLuInverse(A, inverse, qtk::allocator::global_allocator());
  return inverse;
}

void luInverse(const Eigen::Ref<const RowMatrix>& A, Eigen::Ref<RowMatrix> inverse, qtk::allocator& allocator) {
  if (A.rows() == A.cols() && A.cols() >= kPolledLuOrder) return polledLuInverse(A, inverse, allocator);
  const auto cells = static_cast<std::size_t>(A.rows()) * static_cast<std::size_t>(A.cols());
  std::vector<double, qtk::stl_allocator<double>> luStore(cells, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<RowMatrix> held(luStore.data(), A.rows(), A.cols());
  held = A;
  const Eigen::PartialPivLU<Eigen::Ref<RowMatrix>> lu(held);
  inverse = lu.inverse();
}

double luDeterminant(const RowMatrix& A) { return Eigen::PartialPivLU<RowMatrix>(A).determinant(); }

double luDeterminant(const Eigen::Ref<const RowMatrix>& A, qtk::allocator& allocator) {
  const auto cells = static_cast<std::size_t>(A.rows()) * static_cast<std::size_t>(A.cols());
  std::vector<double, qtk::stl_allocator<double>> luStore(cells, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<RowMatrix> held(luStore.data(), A.rows(), A.cols());
  held = A;
  return Eigen::PartialPivLU<Eigen::Ref<RowMatrix>>(held).determinant();
}

bool polynomialRoots(const double* c, std::size_t n, std::vector<std::complex<double>>& roots) {
  roots.clear();
  if (n == 0) return true;
  const double lead = c[n];
  if (lead == 0.0 || !std::isfinite(lead)) return false;
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (std::size_t i = 0; i + 1 < n; ++i) M(static_cast<Eigen::Index>(i + 1), static_cast<Eigen::Index>(i)) = 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = -c[i] / lead;
    if (!std::isfinite(v)) return false;
    M(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(n - 1)) = v;
  }
  Eigen::EigenSolver<Eigen::MatrixXd> es(M, false);
  if (es.info() != Eigen::Success) return false;
  const Eigen::VectorXcd& values = es.eigenvalues();
  roots.assign(values.data(), values.data() + values.size());
  for (const std::complex<double>& r : roots)
    if (!std::isfinite(r.real()) || !std::isfinite(r.imag())) return false;
  return true;
}

bool choleskySucceeds(const RowMatrix& A) { return Eigen::LLT<RowMatrix>(A).info() == Eigen::Success; }

bool choleskySucceeds(const Eigen::Ref<const RowMatrix>& A, qtk::allocator& allocator) {
  const auto cells = static_cast<std::size_t>(A.rows()) * static_cast<std::size_t>(A.cols());
  std::vector<double, qtk::stl_allocator<double>> factorStore(cells, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<RowMatrix> held(factorStore.data(), A.rows(), A.cols());
  held = A;
  return Eigen::LLT<Eigen::Ref<RowMatrix>>(held).info() == Eigen::Success;
}

bool choleskyLower(const Eigen::MatrixXd& A, Eigen::MatrixXd& L) {
  const Eigen::LLT<Eigen::MatrixXd, Eigen::Lower> llt(A);
  if (llt.info() != Eigen::Success) return false;
  L = llt.matrixL();
  for (Eigen::Index j = 0; j < L.rows(); ++j)
    if (!(L(j, j) > 0.0) || !std::isfinite(L(j, j))) return false;
  return L.allFinite();
}

void solveRowsLowerTransposed(const Eigen::MatrixXd& L, Eigen::Ref<Eigen::MatrixXd> B) {
  L.transpose().triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(B);
}

void ldltSolve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
  LdltSolver system(A.rows(), qtk::allocator::global_allocator());
  system.compute(A);
  x.resize(A.rows());
  system.solve(b, x);
}

LdltSolver::LdltSolver(Eigen::Index k, qtk::allocator& allocator)
    : m_store(static_cast<std::size_t>(k) * static_cast<std::size_t>(k + 1), 0.0,
              qtk::stl_allocator<double>(allocator)),
      m_pivots(static_cast<std::size_t>(k), 0, qtk::stl_allocator<int>(allocator)) {
  new (&m_matrix) Eigen::Map<Eigen::MatrixXd>(m_store.data(), k, k);
  new (&m_work) Eigen::Map<Eigen::VectorXd>(m_store.data() + k * k, k);
}

void LdltSolver::compute() {
  // P A P' = L D L' with symmetric pivoting, column by column from the left:
  // the work vector carries the diagonal of what is left to factorise
  // (a_ii less the sum of l_ik^2 d_k over the columns done, from entry j
  // on), step j moves its
  // entry of largest magnitude to (j, j) (rows and columns exchanged) and
  // makes column j of L from column j of A less the columns done,
  // l_ij d_j = a_ij - sum_k<j l_ik d_k l_jk. Only the lower triangle is read
  // and written: L below the diagonal, D on it. A pivot of magnitude at
  // most the smallest normalised double leaves its column of L zero.
  auto& a = m_matrix;
  auto& left = m_work;
  const Eigen::Index k = a.rows();
  const double negligible = (std::numeric_limits<double>::min)();
  left = a.diagonal();
  KibCancelCounter cancel(std::uint64_t{1} << 26);
  for (Eigen::Index j = 0; j < k; ++j) {
    const Eigen::Index rest = k - j - 1;
    cancel.add(static_cast<std::uint64_t>(rest + 1) * static_cast<std::uint64_t>(j + 1));
    Eigen::Index best = 0;
    left.tail(k - j).cwiseAbs().maxCoeff(&best);
    best += j;
    m_pivots[static_cast<std::size_t>(j)] = static_cast<int>(best);
    if (best != j) {
      // the symmetric exchange of rows and columns j and best, written on
      // the lower triangle alone
      a.row(j).head(j).swap(a.row(best).head(j));
      std::swap(a(j, j), a(best, best));
      for (Eigen::Index i = j + 1; i < best; ++i) std::swap(a(i, j), a(best, i));
      a.col(j).tail(k - best - 1).swap(a.col(best).tail(k - best - 1));
      std::swap(left(j), left(best));
    }
    const double d = left(j);
    a(j, j) = d;
    if (rest == 0) continue;
    auto below = a.col(j).tail(rest);
    if (!(std::abs(d) > negligible)) {
      below.setZero();
      continue;
    }
    if (j > 0) {
      // d_k l_jk over the columns done, in the entries of the work vector
      // those columns no longer need
      auto weighted = left.head(j);
      weighted = a.row(j).head(j).transpose().cwiseProduct(a.diagonal().head(j));
      below.noalias() -= a.block(j + 1, 0, rest, j) * weighted;
    }
    below /= d;
    left.tail(rest) -= d * below.cwiseAbs2();
  }
}

void LdltSolver::compute(const Eigen::Ref<const Eigen::MatrixXd>& A) {
  m_matrix = A.selfadjointView<Eigen::Lower>();
  compute();
}

void LdltSolver::solve(const Eigen::Ref<const Eigen::VectorXd>& b, Eigen::Ref<Eigen::VectorXd> x) const {
  // x = P' L'^-1 D^+ L^-1 P b, a pivot of magnitude at most the smallest
  // normalised double giving 0
  const Eigen::Index k = m_matrix.rows();
  const int* pivots = m_pivots.data();
  x = b;
  for (Eigen::Index i = 0; i < k; ++i)
    if (pivots[i] != i) std::swap(x(i), x(pivots[i]));
  m_matrix.triangularView<Eigen::UnitLower>().solveInPlace(x);
  const double tolerance = (std::numeric_limits<double>::min)();
  for (Eigen::Index i = 0; i < k; ++i) {
    const double d = m_matrix(i, i);
    if (std::abs(d) > tolerance)
      x(i) /= d;
    else
      x(i) = 0.0;
  }
  m_matrix.transpose().triangularView<Eigen::UnitUpper>().solveInPlace(x);
  for (Eigen::Index i = k - 1; i >= 0; --i)
    if (pivots[i] != i) std::swap(x(i), x(pivots[i]));
}

}  // namespace ZFN_KIB::eigen_decomp
