// Ordinary least squares of the regression framework by the method code
// "ALG": 2 the minimum-norm solution of a thin SVD, 5 an LDLT factorisation
// of the normal equations (zero pivots give 0), 0 a partial-pivoting LU of
// the normal equations, every other code a column-pivoting QR (columns
// beyond the numerical rank get 0). A singular or non-finite LU solution is
// replaced by the QR solution, so no method returns non-finite coefficients
// for finite data.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::RegressionHelper {

enum LeastSquaresMethod : int { LS_LU = 0, LS_QR = 1, LS_SVD = 2, LS_LDLT = 5 };

// One coefficient per column of X (X: n x p, y: n). The normal equations
// (LU and LDLT) form X'X and X'y in column-split jobs of the matrix layer
// from n p >= 100000 cells on with more than one thread.
// X and y may be matrices or maps over the caller's buffers.
using LsMatrix = Eigen::Ref<const Eigen::MatrixXd>;
using LsVector = Eigen::Ref<const Eigen::VectorXd>;
Eigen::VectorXd solveLeastSquares(const LsMatrix& X, const LsVector& y, int method, std::uint32_t threads = 1);
// The same solution with the solver's work held by `work`: the normal
// equations, their factorisation and inverse, the QR's copy of X and its
// solve, the SVD's copy of X and its U. The decompositions and the products
// poll the host's cancel between their steps.
Eigen::VectorXd solveLeastSquares(const LsMatrix& X, const LsVector& y, int method, std::uint32_t threads,
                                  qtk::allocator& work);
// About what that takes of `work` for an n x p design: to ask for first.
long double leastSquaresBytes(std::uint64_t n, std::uint64_t p, int method);

}  // namespace ZFN_KIB::RegressionHelper
