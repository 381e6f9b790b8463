// Least squares by Householder QR, decomposed in place on a working copy the
// caller holds (so its memory is the caller's allocator's, not the matrix
// library's own), with the cancel polled between the steps: a regression on
// tens of thousands of rows and thousands of columns takes minutes, and the
// call must still stop within a second of the host's cancel.
//
// The steps are those of the matrix library's own decompositions (its
// blocked QR with panels of 48 columns, its column-pivoting QR column by
// column), so the results are the same; only a trailing update too large to
// run between two polls is applied in column slices, which can change the
// last bits.
#pragma once

#include "Utilities/EigenCommon/EigenCommon.h"

#include <Eigen/Core>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::eigen_decomp {

// x = the least-squares solution of A x ~ b, `work` holding A (overwritten).
void solveByHouseholderQR(Eigen::Ref<Eigen::MatrixXd> work, const Eigen::Ref<const Eigen::VectorXd>& b,
                          Eigen::Ref<Eigen::VectorXd> x, qtk::allocator& allocator);

// The same by column-pivoting QR; a matrix of rank 0 gives x = 0.
void solveByPivotingQR(Eigen::Ref<Eigen::MatrixXd> work, const Eigen::Ref<const Eigen::VectorXd>& b,
                       Eigen::Ref<Eigen::VectorXd> x, qtk::allocator& allocator);

}  // namespace ZFN_KIB::eigen_decomp
