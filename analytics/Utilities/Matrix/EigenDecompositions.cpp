// The symmetric eigensolver, the complete-orthogonal-decomposition
// pseudo-inverse of row-major matrices and the LDLT solve (the SVD helpers are in SVDEigen.cpp).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/EigenDecompositions.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>

namespace ZFN_KIB::eigen_decomp {

bool symmetricEigen(const RowMatrix& A, bool withVectors, Eigen::VectorXd& values, RowMatrix& vectors)
{
    Eigen::SelfAdjointEigenSolver<RowMatrix> es(A, withVectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
    values = es.eigenvalues();
    if (withVectors && es.info() == Eigen::Success)
        vectors = es.eigenvectors();
    return es.info() == Eigen::Success;
}

RowMatrix pseudoInverse(const RowMatrix& A)
{
    Eigen::CompleteOrthogonalDecomposition<RowMatrix> cod(A);
    return cod.pseudoInverse();
}

void ldltSolve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, Eigen::VectorXd& x)
{
    x = A.selfadjointView<Eigen::Lower>().ldlt().solve(b);
}

} // namespace ZFN_KIB::eigen_decomp
