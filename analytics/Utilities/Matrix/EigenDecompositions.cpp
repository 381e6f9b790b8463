// The symmetric eigensolver, the complete-orthogonal-decomposition
// pseudo-inverse, the LU inverse and determinant and the Cholesky test of
// row-major matrices, and the LDLT solve (the SVD helpers are in SVDEigen.cpp).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/EigenDecompositions.h"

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

bool choleskySucceeds(const RowMatrix& A) { return Eigen::LLT<RowMatrix>(A).info() == Eigen::Success; }

void ldltSolve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
  x = A.selfadjointView<Eigen::Lower>().ldlt().solve(b);
}

}  // namespace ZFN_KIB::eigen_decomp
