// The singular value decomposition of a matrix with few columns by
// one-sided Jacobi rotations: pairs of columns are rotated, sweep after
// sweep over every pair, until each pair is orthogonal to working
// precision. The matrix then is U diag(s): its column norms are the
// singular values and the columns divided by them the left vectors, and the
// rotations accumulated into V give the right ones. The values come out as
// accurate as the matrix's entries allow (relative accuracy for a matrix
// whose columns are scaled apart), at about 5 p^2 n operations a sweep.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs
// Eigen).
#pragma once

#include <Eigen/Core>

namespace ZFN_KIB::eigen_decomp {

// W (n x p, n >= p) is rotated in place into U diag(s), and the same
// rotations are applied to the columns of V (p columns; the identity, or a
// column permutation, on entry), so that W_in V_in' = W_out V_out' all
// along. s (p) receives the column norms of the result, unsorted. The host's
// cancel is polled every few tens of millions of operations. False when the
// sweeps had not converged after 80 of them (the result is then that of
// the last sweep). W's entries must be finite and their squared column
// norms representable (callers scale the matrix to its largest magnitude
// first).
bool oneSidedJacobi(Eigen::Ref<Eigen::MatrixXd> W, Eigen::Ref<Eigen::MatrixXd> V, Eigen::Ref<Eigen::VectorXd> s);

}  // namespace ZFN_KIB::eigen_decomp
