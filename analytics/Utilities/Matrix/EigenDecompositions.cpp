// The symmetric eigensolver, the complete-orthogonal-decomposition
// pseudo-inverse, the LU inverse and determinant and the Cholesky test of
// row-major matrices, the Cholesky factor and row solve, and the LDLT solve (the SVD helpers are in SVDEigen.cpp).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/EigenDecompositions.h"

#include <cmath>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>

namespace ZFN_KIB::eigen_decomp {

bool symmetricEigen(const RowMatrix& A, bool withVectors, Eigen::VectorXd& values, RowMatrix& vectors) {
  Eigen::SelfAdjointEigenSolver<RowMatrix> es(A, withVectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
  values = es.eigenvalues();
  if (withVectors && es.info() == Eigen::Success) vectors = es.eigenvectors();
  return es.info() == Eigen::Success;
}

RowMatrix pseudoInverse(const RowMatrix& A) {
  Eigen::CompleteOrthogonalDecomposition<RowMatrix> cod(A);
  return cod.pseudoInverse();
}

RowMatrix luInverse(const RowMatrix& A) { return Eigen::PartialPivLU<RowMatrix>(A).inverse(); }

double luDeterminant(const RowMatrix& A) { return Eigen::PartialPivLU<RowMatrix>(A).determinant(); }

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
  x = A.selfadjointView<Eigen::Lower>().ldlt().solve(b);
}

}  // namespace ZFN_KIB::eigen_decomp
