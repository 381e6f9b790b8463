// The matrix library's divide-and-conquer singular value decomposition
// (BDCSVD) with the thin right singular vectors, computed by the library's own
// steps over matrices the caller's allocator holds, with the host's cancel
// polled between them: the SVD of a triangle of a few thousand columns takes
// seconds (its cost grows with the cube of the columns), and the call must
// still stop within a second of the host's cancel.
//
// The steps are those of the library's decomposition: the copy scaled by its
// largest magnitude, the blocked Householder bidiagonalisation (panels of 32
// columns, the cancel polled between them), the divide and conquer over the
// bidiagonal (polled at every subproblem, in the secular equations and
// between the column slices of each merge's product) and the product of the
// bidiagonalisation's reflectors with the bidiagonal's vectors (in column
// slices with the cancel polled between them). A product too large to run
// between two polls is cut into column slices that keep the product kernels'
// groups of columns (multiples of 4, never a lone column), so every column
// gets the same operations: the singular values and vectors are the
// library's to the bit, signs included.
#pragma once

#include "Utilities/EigenCommon/EigenCommon.h"

#include <cstdint>

#include <Eigen/Core>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::eigen_decomp {

// The most multiply-adds one step of the decomposition runs between two polls
// of the cancel (each about a tenth of a second on one core): a merge's
// product, and the reflectors' product with the vectors.
struct PolledSvdSteps {
  double mergeWork = 1e9;
  double productWork = 2e9;
};

// Singular values s (min(n, p), largest first) and thin right singular
// vectors V (p x min(n, p)) of the n x p matrix A, as
// Eigen::BDCSVD<Eigen::MatrixXd>(A, Eigen::ComputeThinV) gives them (below
// 16 columns by the library's Jacobi SVD, as it does). The copy of A, the
// bidiagonal's vectors and every work matrix of the steps are held by
// `allocator`. A matrix holding a value that is not finite, which the library
// refuses, gives s and V of NaN.
void polledBdcSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator, Eigen::Ref<Eigen::VectorXd> s,
                  Eigen::Ref<Eigen::MatrixXd> V);
// The same with the steps' sizes given (smaller steps poll more often; the
// results are the same).
void polledBdcSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator, Eigen::Ref<Eigen::VectorXd> s,
                  Eigen::Ref<Eigen::MatrixXd> V, const PolledSvdSteps& steps);

// What that takes of the allocator at most for an n x p matrix.
long double polledBdcSvdBytes(std::uint64_t n, std::uint64_t p);

}  // namespace ZFN_KIB::eigen_decomp
