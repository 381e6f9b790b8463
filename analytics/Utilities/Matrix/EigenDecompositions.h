// The Eigen decompositions that the statistics code shares, each compiled
// once: the SVD helpers in SVDEigen.cpp (beside the SVD class, same Eigen
// type, and the QR + SVD path of rightSvd), the symmetric
// eigensolver, the pseudo-inverse, the LU inverse and determinant, the
// Cholesky test, factor and triangular solve in EigenDecompositions.cpp. A
// source that calls them includes Utilities/EigenCommon/EigenCommon.h first,
// as for any use of Eigen, and needs no Eigen decomposition header of its own.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <Eigen/Core>

#include <qtk/allocator.h>

namespace ZFN_KIB::eigen_decomp {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Eigenvalues of the symmetric matrix A (its lower triangle is read), in
// ascending order, and with withVectors the matching unit eigenvectors as the
// columns of vectors. False when the iteration did not converge (values are
// then the iteration's last diagonal, vectors untouched). From order 64 on
// the solve is the project's own (Householder tridiagonalization and the
// implicit symmetric QR iteration with Wilkinson's shift), in steps of at
// most O(n^2) work with a poll of the host's cancel between two of them;
// below it, the matrix library's solver.
bool symmetricEigen(const RowMatrix& A, bool withVectors, Eigen::VectorXd& values, RowMatrix& vectors);
// The same into `values` (n) and `vectors` (n x n) sized by the caller, the
// solver's working matrix and vectors held by `allocator` (below order 64
// the library's solver keeps its own).
bool symmetricEigen(const Eigen::Ref<const RowMatrix>& A, bool withVectors, Eigen::Ref<Eigen::VectorXd> values,
                    Eigen::Ref<RowMatrix> vectors, qtk::allocator& allocator);

// Pseudo-inverse by a complete orthogonal decomposition (rank by Eigen's
// default threshold).
RowMatrix pseudoInverse(const RowMatrix& A);

// Inverse of the square matrix A by LU with partial pivoting. A singular A is
// not detected: the result then holds non-finite values. From order 128 on
// the factorisation and the solve run in blocks with a poll of the host's
// cancel between two of them (the same numbers to rounding).
RowMatrix luInverse(const RowMatrix& A);
// The same inverse written into `inverse` (sized as A), the factorisation and
// the solve's work held by `allocator` (only the pivot order of an order
// below 128 stays in Eigen's own storage).
void luInverse(const Eigen::Ref<const RowMatrix>& A, Eigen::Ref<RowMatrix> inverse, qtk::allocator& allocator);

// Determinant of the square matrix A by LU with partial pivoting.
double luDeterminant(const RowMatrix& A);
// The same with the factorisation held by `allocator` (the pivot order stays
// in Eigen's own storage).
double luDeterminant(const Eigen::Ref<const RowMatrix>& A, qtk::allocator& allocator);

// True when the Cholesky factorisation A = L L^T of the symmetric matrix A
// (its lower triangle is read) succeeds, i.e. A is numerically positive
// definite.
bool choleskySucceeds(const RowMatrix& A);
// The same test with the factor held by `allocator`.
bool choleskySucceeds(const Eigen::Ref<const RowMatrix>& A, qtk::allocator& allocator);
// Cholesky factor of the symmetric d x d matrix A (its lower triangle is
// read): L lower triangular with A = L L^T. False when A is not numerically
// positive definite (a pivot not above 0, or a factor that is not finite); L
// is then not to be used.
bool choleskyLower(const Eigen::MatrixXd& A, Eigen::MatrixXd& L);
// Triangular solve of the rows of B from the right with the transposed
// factor: B <- B L^-T, so every row b becomes (L^-1 b^T)^T (rows solved
// independently; B has as many columns as L).
void solveRowsLowerTransposed(const Eigen::MatrixXd& L, Eigen::Ref<Eigen::MatrixXd> B);

// Solution x of the symmetric system A x = b from an LDLT decomposition of
// A's lower triangle with symmetric pivoting (the largest remaining diagonal
// magnitude first); a pivot of magnitude at most the smallest normalised
// double gives a 0 component (a rank-deficient A gets a basic solution).
void ldltSolve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, Eigen::VectorXd& x);

// The same LDLT solves of k x k systems with every part of the
// factorisation held by `allocator` and taken once for many solves: the
// system (factorised in place), the pivot transpositions and the work
// vector. compute(A) and solve(b, x) give the numbers of ldltSolve(A, b, x).
class LdltSolver {
public:
  LdltSolver(Eigen::Index k, qtk::allocator& allocator);
  LdltSolver(const LdltSolver&) = delete;
  LdltSolver& operator=(const LdltSolver&) = delete;

  // The held system: a caller may fill its lower triangle and call compute().
  Eigen::Map<Eigen::MatrixXd>& matrix() noexcept { return m_matrix; }
  // Factorises the held system's lower triangle in place.
  void compute();
  // Copies the symmetric matrix of A's lower triangle into the held system
  // and factorises it.
  void compute(const Eigen::Ref<const Eigen::MatrixXd>& A);
  // x = A^-1 b of the last factorisation (x may not share storage with b).
  void solve(const Eigen::Ref<const Eigen::VectorXd>& b, Eigen::Ref<Eigen::VectorXd> x) const;

private:
  std::vector<double, qtk::stl_allocator<double>> m_store;
  std::vector<int, qtk::stl_allocator<int>> m_pivots;
  Eigen::Map<Eigen::MatrixXd> m_matrix{nullptr, 0, 0};
  Eigen::Map<Eigen::VectorXd> m_work{nullptr, 0};
};

// Roots of the polynomial c_0 + c_1 z + ... + c_n z^n (lowest power first) as
// the eigenvalues of its companion matrix (general real eigensolver), in the
// solver's order. False when the leading coefficient is zero or not finite,
// the iteration did not converge or a root is not finite; n = 0 gives no roots.
bool polynomialRoots(const double* c, std::size_t n, std::vector<std::complex<double>>& roots);

// Singular values of A, largest first.
void singularValues(const Eigen::MatrixXd& A, Eigen::VectorXd& values);

// Thin SVD A = U diag(s) V^T: U is n x m, s the m singular values (largest
// first), V is p x m, m = min(n, p).
void thinSvd(const Eigen::MatrixXd& A, Eigen::MatrixXd& U, Eigen::VectorXd& s, Eigen::MatrixXd& V);

// Minimum-norm least-squares solution X of A X = B by a thin SVD of A. B is
// read where it is (a vector or a map over the caller's buffer is not
// copied); the decomposition works on a matrix of its own type (a map given
// as A is copied into one) in Eigen's own storage.
void svdSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& B, RowMatrix& X);
// The same solution to rounding, with the decomposition's matrices held by
// `allocator` (a scaled copy of A, the right-hand side's working copy, the
// p x p work matrix and V) and the host's cancel polled between its steps:
// the column-pivoting QR of a tall A (PolledQR.h), then one-sided Jacobi
// rotations of its triangle (OneSidedJacobi.h). A with more columns than
// rows is decomposed as above. A matrix holding a value that is not finite
// gives X of NaN.
void svdSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& B, RowMatrix& X,
              qtk::allocator& allocator);
// What that takes of the allocator for an n x p matrix (0 for n < p).
long double svdSolveBytes(std::uint64_t n, std::uint64_t p);

// True when rightSvd reduces an n x p matrix by QR first: n > 1023 and
// n >= 1.6 p.
bool rightSvdUsesQr(std::uint64_t n, std::uint64_t p);

// Singular values s (largest first) and thin right singular vectors V
// (p x k, k = min(n, p)) of the n x p matrix A (PolledSVD.h: Householder
// reductions and the shifted QR iteration of the bidiagonal); U is not
// formed. A tall A (rightSvdUsesQr) is first reduced to the p x p triangular
// factor R of its Householder QR, which has the same singular values and
// right vectors: row blocks of a fixed size are factorised in up to
// `threads` host jobs and their factors combined pairwise in a fixed order,
// so the result does not depend on the thread count; with threads 0 they are
// factorised on the calling thread and no host job starts. Signs are the
// decomposition's own. The blocks and their pairwise combinations poll the
// cancel flag, and so does every step of the SVD.
void rightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, std::uint32_t threads, Eigen::VectorXd& s,
              Eigen::MatrixXd& V);
// The same into s (k) and V (p x k), sized by the caller, with the QR path's
// triangle and its work and the decomposition's copy and work held by
// `allocator`.
void rightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, std::uint32_t threads, qtk::allocator& allocator,
              Eigen::Ref<Eigen::VectorXd> s, Eigen::Ref<Eigen::MatrixXd> V);

// The triangular factor R (min(n, p) x p, zero below the diagonal) of a
// Householder QR of the n x p matrix A, by the row blocks of rightSvd in up
// to `threads` host jobs (none with threads 0): the same bits on any thread
// count.
Eigen::MatrixXd blockedQrTriangle(const Eigen::Ref<const Eigen::MatrixXd>& A, std::uint32_t threads);
// The same of [A b]: its last column holds Q'b over the first min(n, p)
// rows (Q that of A, signs included) and then the residual norm's sign.
Eigen::MatrixXd blockedQrTriangle(const Eigen::Ref<const Eigen::MatrixXd>& A,
                                  const Eigen::Ref<const Eigen::VectorXd>& b, std::uint32_t threads);
// The same of an n x cols matrix that is never held whole: fill(first,
// count, M) writes its rows first .. first + count - 1 into M (already
// count x cols), from the jobs.
using QrBlockFill = std::function<void(Eigen::Index first, Eigen::Index count, Eigen::Ref<Eigen::MatrixXd> M)>;
Eigen::MatrixXd blockedQrTriangle(std::uint64_t n, std::uint64_t cols, std::uint32_t threads, const QrBlockFill& fill);
// The same into R (min(n, cols) x cols), its work held by `allocator` as
// below.
void blockedQrTriangle(std::uint64_t n, std::uint64_t cols, std::uint32_t threads, const QrBlockFill& fill,
                       qtk::allocator& allocator, Eigen::Ref<Eigen::MatrixXd> R);
// The triangle of [A b] (as above) into R, min(n, d + 1) x (d + 1), with
// every job's row block, the stacked pairs and the triangles of each level
// held by `allocator`; blockedQrTriangleBytes(n, d + 1, threads) is what
// that takes, to ask for first.
void blockedQrTriangle(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::VectorXd>& b,
                       std::uint32_t threads, qtk::allocator& allocator, Eigen::Ref<Eigen::MatrixXd> R);
long double blockedQrTriangleBytes(std::uint64_t n, std::uint64_t cols, std::uint32_t threads);

}  // namespace ZFN_KIB::eigen_decomp
