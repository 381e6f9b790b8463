// Least squares by Householder QR, decomposed in place on a working copy the
// caller holds (so its memory is the caller's allocator's, not the matrix
// library's own), with the cancel polled between the steps: a regression on
// tens of thousands of rows and thousands of columns takes minutes, and the
// call must still stop within a second of the host's cancel.
//
// The blocked QR runs by panels of 48 columns, each factorised by the
// matrix library's HouseholderQR, the panel's reflectors applied to the
// columns right of it in their compact form I - Y T Y', in column slices
// where one product would run too long between two polls. The
// column-pivoting QR reflects one column a step, the column of largest
// remaining norm first, with a poll before the step that takes the work
// since the last poll past a bound.
#pragma once

#include "Utilities/EigenCommon/EigenCommon.h"

#include <cstdint>

#include <Eigen/Core>
#include <Eigen/Householder>

#include <qtk/containers.h>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::eigen_decomp {

// The Householder QR of `work` (n x p) in place, by panels: R on and above
// the diagonal, the reflectors' essential parts below it with their
// coefficients in h (min(n, p) values), as the library's HouseholderQR
// stores them.
void householderQRInPlace(Eigen::Ref<Eigen::MatrixXd> work, Eigen::Ref<Eigen::VectorXd> h, qtk::allocator& allocator);

// x = the least-squares solution of A x ~ b, `work` holding A (overwritten).
void solveByHouseholderQR(Eigen::Ref<Eigen::MatrixXd> work, const Eigen::Ref<const Eigen::VectorXd>& b,
                          Eigen::Ref<Eigen::VectorXd> x, qtk::allocator& allocator);

// The same by column-pivoting QR; a matrix of rank 0 gives x = 0.
void solveByPivotingQR(Eigen::Ref<Eigen::MatrixXd> work, const Eigen::Ref<const Eigen::VectorXd>& b,
                       Eigen::Ref<Eigen::VectorXd> x, qtk::allocator& allocator);

// The column-pivoting Householder QR A P = Q R of a matrix the caller holds,
// factorised in place column by column, with the host's cancel polled
// between the steps; its coefficients, norms and pivots are held by
// `allocator`. The storage is the usual compact one: R on and above the
// diagonal, each reflector's vector below it (its leading 1 implied), with
// its coefficient in hCoeffs(), so householderQ() is the matrix library's
// Householder sequence over it. `Matrix`: a dynamic-size matrix of doubles,
// column- or row-major.
template <class Matrix>
class PolledPivotingQR {
public:
  using Work = Eigen::Ref<Matrix>;
  using Coefficients = Eigen::Map<Eigen::VectorXd>;
  using HouseholderSequence = Eigen::HouseholderSequence<Work, Coefficients>;
  using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic>;

  // Factorises `work` (n x p) in place.
  PolledPivotingQR(Work work, qtk::allocator& allocator);
  PolledPivotingQR(const PolledPivotingQR&) = delete;
  PolledPivotingQR& operator=(const PolledPivotingQR&) = delete;

  // R above the diagonal, the reflectors below it.
  const Work& matrixQR() const { return m_qr; }
  const Coefficients& hCoeffs() const { return m_hCoeffs; }
  // The column transposition of step k (k < min(n, p)).
  Eigen::Index transposition(Eigen::Index k) const { return m_transpositions[static_cast<std::size_t>(k)]; }
  const Permutation& colsPermutation() const { return m_permutation; }
  HouseholderSequence householderQ() const { return HouseholderSequence(m_qr, m_hCoeffs); }
  Eigen::Index rows() const { return m_qr.rows(); }
  Eigen::Index cols() const { return m_qr.cols(); }
  // Pivots before the first whose column's remaining norm was at most eps
  // times the largest column norm of the matrix.
  Eigen::Index nonzeroPivots() const { return m_nonzeroPivots; }
  double maxPivot() const { return m_maxPivot; }
  // The pivots above the largest one's magnitude times eps x min(n, p).
  Eigen::Index rank() const;

private:
  Work m_qr;
  qtk::vector<double> m_store;  // coefficients, then the work row and the two norm vectors
  qtk::vector<int> m_transpositions;
  Coefficients m_hCoeffs;
  Permutation m_permutation;
  Eigen::Index m_nonzeroPivots = 0;
  double m_maxPivot = 0.0;
};

extern template class PolledPivotingQR<Eigen::MatrixXd>;
extern template class PolledPivotingQR<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;

}  // namespace ZFN_KIB::eigen_decomp
