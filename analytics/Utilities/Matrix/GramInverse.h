// The diagonal of (A'WA)^-1, the unscaled coefficient variances of a
// (weighted) least-squares fit over the design A (n x p, dense and sparse
// columns) with row weights W (none: W = I).
//
// The Gram matrix G = A'WA is formed with the parallel product and inverted
// through its singular value decomposition (every singular value that is not
// exactly zero is inverted). Where G is too ill-conditioned for its inverse
// to carry 6 significant digits (2-norm condition number above 1e10), and A
// has full column rank, the variances come from the triangle of a
// column-pivoting QR of W^1/2 A instead: (A'WA)^-1 = P R^-1 R^-T P', whose
// accuracy depends on the condition of A (the square root of G's), not of G.
// On well-conditioned data both give the same values to about 1e-12.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB {

// Condition number of G above which the QR factor gives the variances.
inline constexpr double kGramConditionLimit = 1e10;

// weights: empty for none, else one non-negative weight per row of A.
// ridge > 0 inverts G + ridge I by its decomposition alone.
Eigen::VectorXd gramInverseDiagonal(const dense_sparse_matrix::DSMatrix& A, const Eigen::VectorXd& weights,
                                    qtk::allocator& allocator, std::uint32_t threads, double ridge = 0.0);

// The same from a dense design (tests and small callers).
Eigen::VectorXd gramInverseDiagonal(const Eigen::MatrixXd& A);

}  // namespace ZFN_KIB
