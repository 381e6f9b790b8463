// The singular values and right singular vectors of a dense matrix, computed
// over matrices the caller's allocator holds, with the host's cancel polled
// between steps of bounded work: the SVD of a matrix of a few thousand
// columns takes seconds (its cost grows with the cube of the columns), and
// the call must still stop within a second of the host's cancel.
//
// The decomposition (with r x c the matrix or its transpose, whichever has
// at least as many rows as columns):
// - a taller matrix is first reduced to the c x c triangle R of its
//   Householder QR, by panels of 48 columns (each panel factorised by the
//   matrix library's HouseholderQR, its reflectors applied to the columns
//   right of it in column slices);
// - the square matrix is reduced to upper bidiagonal form B = U1' M V1 by
//   Householder reflections from the left and the right, one column and one
//   row at a time;
// - B's singular values by the implicitly shifted QR iteration of Golub and
//   Kahan (Wilkinson's shift from the trailing 2 x 2 block of B'B, chasing
//   the bulge with plane rotations; a negligible superdiagonal entry splits
//   the problem, a negligible diagonal entry is chased out of its row or
//   column), the rotations of the wanted side accumulated into the vectors;
// - the vectors of the square matrix by the reflectors of its reduction, and
//   those of a transposed (wide) matrix by the reflectors of its QR, applied
//   by blocks of 48 in column slices.
// The copies are scaled by the power of two nearest above the largest
// magnitude, so that no norm overflows. Singular values come largest first,
// each non-negative; the sign of each vector is the iteration's own.
#pragma once

#include "Utilities/EigenCommon/EigenCommon.h"

#include <cstdint>

#include <Eigen/Core>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::eigen_decomp {

// The most multiply-adds one product of reflectors with a slice of columns
// runs between two polls of the cancel (a few hundredths of a second on one
// core). Smaller steps poll more often; the results are the same.
struct PolledSvdSteps {
  double sliceWork = 4e8;
};

// Singular values s (min(n, p), largest first) and thin right singular
// vectors V (p x min(n, p), orthonormal columns, A V = U diag(s) for some U
// with orthonormal columns) of the n x p matrix A. The copies of A, the
// triangle and every work vector are held by `allocator`. A matrix holding a
// value that is not finite gives s and V of NaN.
void polledRightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator,
                    Eigen::Ref<Eigen::VectorXd> s, Eigen::Ref<Eigen::MatrixXd> V);
void polledRightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, qtk::allocator& allocator,
                    Eigen::Ref<Eigen::VectorXd> s, Eigen::Ref<Eigen::MatrixXd> V, const PolledSvdSteps& steps);

// What that takes of the allocator at most for an n x p matrix.
long double polledRightSvdBytes(std::uint64_t n, std::uint64_t p);

}  // namespace ZFN_KIB::eigen_decomp
