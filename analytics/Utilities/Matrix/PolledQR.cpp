#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/PolledQR.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <Eigen/Householder>
#include <Eigen/QR>
#include <qtk/containers.h>

#include "services/kibCancel.h"

namespace ZFN_KIB::eigen_decomp {

namespace {

using Work = Eigen::Ref<Eigen::MatrixXd>;
using Vec = Eigen::Map<Eigen::VectorXd>;

// The panel width of the matrix library's blocked QR.
constexpr Eigen::Index kPanel = 48;
// The most multiply-adds one step runs between two polls of the cancel (a
// few tenths of a second on one core).
constexpr double kStepWork = 1e8;
// The same for the column slices of a block of reflectors applied to a
// matrix: every slice packs the block's reflectors again, so slices are
// made wider.
constexpr double kSliceWork = 1.6e9;

// A vector of n doubles in the allocator, viewed as an Eigen vector.
struct WorkVector {
  WorkVector(Eigen::Index n, qtk::allocator& allocator)
      : store(static_cast<std::size_t>(std::max<Eigen::Index>(n, 1)), 0.0, qtk::stl_allocator<double>(allocator)),
        view(store.data(), n) {}
  qtk::vector<double> store;
  Vec view;
};

// c <- Q^T c for the first `length` reflectors of the decomposition in
// `work` with their coefficients `h`.
void applyQTransposed(const Work& work, const Vec& h, Eigen::Index length, Eigen::Ref<Eigen::VectorXd> c) {
  const Eigen::Index rows = work.rows();
  for (Eigen::Index k = 0; k < length; ++k) {
    if ((k & 63) == 63) kibPollCancel();
    double scratch = 0.0;
    c.tail(rows - k).applyHouseholderOnTheLeft(work.col(k).tail(rows - k - 1), h.coeff(k), &scratch);
  }
}

}  // namespace

void householderQRInPlace(Work work, Eigen::Ref<Eigen::VectorXd> h, qtk::allocator& allocator) {
  // Panels of 48 columns, each factorised by the matrix library's
  // HouseholderQR in place. The product of a panel's reflectors H_0 ... H_b-1
  // is I - Y T Y' (Y the unit lower trapezoidal matrix of their vectors, T
  // upper triangular: T(j, j) = tau_j and T(0:j, j) = -tau_j T(0:j, 0:j)
  // Y(:, 0:j)' y_j), so the trailing columns C take Q' C = C - Y (T' (Y' C))
  // at once, or in column slices where that is more work than one step may
  // take.
  const Eigen::Index rows = work.rows(), cols = work.cols(), size = std::min(rows, cols);
  WorkVector factor(kPanel * kPanel, allocator), column(kPanel, allocator);
  for (Eigen::Index k = 0; k < size; k += kPanel) {
    kibPollCancel();
    const Eigen::Index bs = std::min(size - k, kPanel), tcols = cols - k - bs, brows = rows - k;
    Eigen::Ref<Eigen::MatrixXd> panel = work.block(k, k, brows, bs);
    {
      const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(panel);
      h.segment(k, bs) = qr.hCoeffs();
    }
    if (tcols == 0) continue;
    const Eigen::TriangularView<const Eigen::Ref<Eigen::MatrixXd>, Eigen::UnitLower> Y(panel);
    Eigen::Map<Eigen::MatrixXd> T(factor.view.data(), bs, bs);
    T.setZero();
    for (Eigen::Index j = 0; j < bs; ++j) {
      const double tau = h(k + j);
      T(j, j) = tau;
      if (j == 0) continue;
      // Y(:, 0:j)' y_j: y_j is zero above row j and 1 on it
      auto w = column.view.head(j);
      w = panel.block(j, 0, 1, j).transpose();
      w.noalias() += panel.block(j + 1, 0, brows - j - 1, j).transpose() * panel.col(j).tail(brows - j - 1);
      w = -tau * (T.topLeftCorner(j, j).triangularView<Eigen::Upper>() * w).eval();
      T.col(j).head(j) = w;
    }
    const double perColumn = 4.0 * static_cast<double>(brows) * static_cast<double>(bs);
    Eigen::Index slice = std::max<Eigen::Index>(1, static_cast<Eigen::Index>(kSliceWork / perColumn));
    for (Eigen::Index c = 0, width = 0; c < tcols; c += width) {
      if (c > 0) kibPollCancel();
      width = std::min(slice, tcols - c);
      auto trailing = work.block(k, k + bs + c, brows, width);
      Eigen::MatrixXd tmp = Y.adjoint() * trailing;
      tmp = T.triangularView<Eigen::Upper>().adjoint() * tmp;
      trailing.noalias() -= Y * tmp;
    }
  }
}

void solveByHouseholderQR(Work work, const Eigen::Ref<const Eigen::VectorXd>& b, Eigen::Ref<Eigen::VectorXd> x,
                          qtk::allocator& allocator) {
  const Eigen::Index rows = work.rows(), cols = work.cols(), size = std::min(rows, cols);
  WorkVector h(size, allocator);
  householderQRInPlace(work, h.view, allocator);
  WorkVector c(rows, allocator);
  c.view = b;
  applyQTransposed(work, h.view, size, c.view);
  work.topLeftCorner(size, size).triangularView<Eigen::Upper>().solveInPlace(c.view.head(size));
  x.head(size) = c.view.head(size);
  x.tail(cols - size).setZero();
}

void solveByPivotingQR(Work work, const Eigen::Ref<const Eigen::VectorXd>& b, Eigen::Ref<Eigen::VectorXd> x,
                       qtk::allocator& allocator) {
  using std::abs;
  const Eigen::Index rows = work.rows(), cols = work.cols(), size = std::min(rows, cols);
  const PolledPivotingQR<Eigen::MatrixXd> qr(work, allocator);
  const Eigen::Index nonzeroPivots = qr.nonzeroPivots();
  if (qr.rank() == 0 || nonzeroPivots == 0) {
    x.setZero();
    return;
  }
  // the column order: the transpositions applied in turn to the identity
  qtk::vector<Eigen::Index> order(static_cast<std::size_t>(cols), 0, qtk::stl_allocator<Eigen::Index>(allocator));
  for (Eigen::Index i = 0; i < cols; ++i) order[static_cast<std::size_t>(i)] = i;
  for (Eigen::Index k = 0; k < size; ++k)
    std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(qr.transposition(k))]);
  WorkVector c(rows, allocator);
  c.view = b;
  const Vec h(const_cast<double*>(qr.hCoeffs().data()), qr.hCoeffs().size());
  applyQTransposed(work, h, nonzeroPivots, c.view);
  work.topLeftCorner(nonzeroPivots, nonzeroPivots)
      .triangularView<Eigen::Upper>()
      .solveInPlace(c.view.head(nonzeroPivots));
  for (Eigen::Index i = 0; i < nonzeroPivots; ++i) x(order[static_cast<std::size_t>(i)]) = c.view(i);
  for (Eigen::Index i = nonzeroPivots; i < cols; ++i) x(order[static_cast<std::size_t>(i)]) = 0.0;
}

template <class Matrix>
PolledPivotingQR<Matrix>::PolledPivotingQR(Work work, qtk::allocator& allocator)
    : m_qr(work),
      m_allocator(allocator),
      m_store(static_cast<std::size_t>(std::min(work.rows(), work.cols()) + 3 * work.cols() + 1), 0.0,
              qtk::stl_allocator<double>(allocator)),
      m_transpositions(static_cast<std::size_t>(std::max<Eigen::Index>(work.cols(), 1)), 0,
                       qtk::stl_allocator<int>(allocator)),
      m_hCoeffs(m_store.data(), std::min(work.rows(), work.cols())) {
  using std::abs;
  // The steps of the library's ColPivHouseholderQR::computeInPlace, the same
  // expressions over the same matrix.
  const Eigen::Index rows = m_qr.rows(), cols = m_qr.cols(), size = std::min(rows, cols);
  double* const rest = m_store.data() + size;
  Vec temp(rest, cols), colNormsUpdated(rest + cols, cols), colNormsDirect(rest + 2 * cols, cols);
  // the norms of many long columns take a good part of a second: the cancel
  // is polled as their entries are counted
  KibCancelCounter normsCancel(static_cast<std::uint64_t>(kStepWork) / 8);
  for (Eigen::Index k = 0; k < cols; ++k) {
    normsCancel.add(static_cast<std::uint64_t>(rows));
    // colNormsDirect(k) caches the most recent directly computed norm of
    // column k.
    colNormsDirect.coeffRef(k) = m_qr.col(k).norm();
    colNormsUpdated.coeffRef(k) = colNormsDirect.coeffRef(k);
  }
  const double thresholdHelper =
      Eigen::numext::abs2<double>(colNormsUpdated.maxCoeff() * Eigen::NumTraits<double>::epsilon()) /
      static_cast<double>(rows);
  const double normDowndateThreshold = Eigen::numext::sqrt(Eigen::NumTraits<double>::epsilon());
  m_nonzeroPivots = size;
  m_maxPivot = 0.0;
  // one column step costs about 4 (rows - k) (cols - k) operations: the
  // cancel is polled before the step that takes the count past a step's work
  KibCancelCounter cancel(static_cast<std::uint64_t>(kStepWork));
  kibPollCancel();
  for (Eigen::Index k = 0; k < size; ++k) {
    cancel.add(4 * static_cast<std::uint64_t>(rows - k) * static_cast<std::uint64_t>(cols - k));
    Eigen::Index biggestColIndex = 0;
    const double biggestColSqNorm = Eigen::numext::abs2(colNormsUpdated.tail(cols - k).maxCoeff(&biggestColIndex));
    biggestColIndex += k;
    if (m_nonzeroPivots == size && biggestColSqNorm < thresholdHelper * static_cast<double>(rows - k))
      m_nonzeroPivots = k;
    m_transpositions[static_cast<std::size_t>(k)] = static_cast<int>(biggestColIndex);
    if (k != biggestColIndex) {
      m_qr.col(k).swap(m_qr.col(biggestColIndex));
      std::swap(colNormsUpdated.coeffRef(k), colNormsUpdated.coeffRef(biggestColIndex));
      std::swap(colNormsDirect.coeffRef(k), colNormsDirect.coeffRef(biggestColIndex));
    }
    double beta;
    m_qr.col(k).tail(rows - k).makeHouseholderInPlace(m_hCoeffs.coeffRef(k), beta);
    m_qr.coeffRef(k, k) = beta;
    if (abs(beta) > m_maxPivot) m_maxPivot = abs(beta);
    m_qr.bottomRightCorner(rows - k, cols - k - 1)
        .applyHouseholderOnTheLeft(m_qr.col(k).tail(rows - k - 1), m_hCoeffs.coeffRef(k), &temp.coeffRef(k + 1));
    for (Eigen::Index j = k + 1; j < cols; ++j) {
      // the stable downdate of the column norms, recomputed where it has
      // become too inaccurate
      if (colNormsUpdated.coeffRef(j) != 0.0) {
        double t = abs(m_qr.coeffRef(k, j)) / colNormsUpdated.coeffRef(j);
        t = (1.0 + t) * (1.0 - t);
        t = t < 0.0 ? 0.0 : t;
        const double t2 = t * Eigen::numext::abs2<double>(colNormsUpdated.coeffRef(j) / colNormsDirect.coeffRef(j));
        if (t2 <= normDowndateThreshold) {
          colNormsDirect.coeffRef(j) = m_qr.col(j).tail(rows - k - 1).norm();
          colNormsUpdated.coeffRef(j) = colNormsDirect.coeffRef(j);
        } else {
          colNormsUpdated.coeffRef(j) *= Eigen::numext::sqrt(t);
        }
      }
    }
  }
  m_permutation.setIdentity(static_cast<int>(cols));
  for (int k = 0; k < static_cast<int>(size); ++k)
    m_permutation.applyTranspositionOnTheRight(k, m_transpositions[static_cast<std::size_t>(k)]);
}

template <class Matrix>
Eigen::Index PolledPivotingQR<Matrix>::rank() const {
  using std::abs;
  // the library's rank with its default threshold, eps x min(n, p)
  const double threshold = Eigen::NumTraits<double>::epsilon() * static_cast<double>(std::min(rows(), cols()));
  const double premultipliedThreshold = abs(m_maxPivot) * threshold;
  Eigen::Index result = 0;
  for (Eigen::Index i = 0; i < m_nonzeroPivots; ++i) result += (abs(m_qr.coeff(i, i)) > premultipliedThreshold);
  return result;
}

template <class Matrix>
void PolledPivotingQR<Matrix>::applyQOnTheLeft(Eigen::Ref<Eigen::MatrixXd> dst) const {
  // The steps of HouseholderSequence::applyThisOnTheLeft for the sequence
  // of householderQ() (not reversed, no shift, full length).
  constexpr Eigen::Index kBlockSize = 48;
  const Eigen::Index length = m_hCoeffs.size(), rows = m_qr.rows();
  kibPollCancel();
  if (length >= kBlockSize && dst.cols() > 1) {
    const Eigen::Index blockSize = length < 2 * kBlockSize ? (length + 1) / 2 : kBlockSize;
    for (Eigen::Index i = 0; i < length; i += blockSize) {
      kibPollCancel();
      const Eigen::Index end = length - i;
      const Eigen::Index k = std::max<Eigen::Index>(0, end - blockSize);
      const Eigen::Index bs = end - k;
      using SubVectors = Eigen::Block<const Work, Eigen::Dynamic, Eigen::Dynamic>;
      const SubVectors vectors(m_qr, k, k, rows - k, bs);
      auto subDst = dst.block(dst.rows() - rows + k, 0, rows - k, dst.cols());
      // apply_block_householder_on_the_left(subDst, vectors, coeffs, true),
      // its triangular factor made once for every column slice
      Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> T(bs, bs);
      Eigen::internal::make_block_householder_triangular_factor(T, vectors, m_hCoeffs.segment(k, bs));
      const Eigen::TriangularView<const SubVectors, Eigen::UnitLower> V(vectors);
      // each column costs about 4 (rows - k) bs operations
      const double perColumn = 4.0 * static_cast<double>(rows - k) * static_cast<double>(bs);
      Eigen::Index slice = static_cast<Eigen::Index>(kSliceWork / perColumn);
      slice = std::max<Eigen::Index>(4, slice - slice % 4);
      for (Eigen::Index c = 0, width = 0; c < dst.cols(); c += width) {
        if (c > 0) kibPollCancel();
        // a last column of its own would be a vector product: it joins the
        // slice before it
        width = std::min(slice, dst.cols() - c);
        if (dst.cols() - c - width == 1) ++width;
        auto mat = subDst.middleCols(c, width);
        Eigen::MatrixXd tmp = V.adjoint() * mat;
        tmp = T.template triangularView<Eigen::Upper>() * tmp;
        mat.noalias() -= V * tmp;
      }
    }
    return;
  }
  qtk::vector<double> workspace(static_cast<std::size_t>(std::max<Eigen::Index>(dst.cols(), 1)), 0.0,
                                qtk::stl_allocator<double>(m_allocator));
  KibCancelCounter cancel(static_cast<std::uint64_t>(kStepWork));
  for (Eigen::Index k = 0; k < length; ++k) {
    const Eigen::Index actual = length - k - 1;
    const Eigen::Index dstStart = rows - actual;
    cancel.add(4 * static_cast<std::uint64_t>(dstStart) * static_cast<std::uint64_t>(dst.cols()));
    const Eigen::Index start = actual + 1;
    dst.bottomRightCorner(dstStart, dst.cols())
        .applyHouseholderOnTheLeft(Eigen::Block<const Work, Eigen::Dynamic, 1>(m_qr, start, actual, rows - start, 1),
                                   m_hCoeffs.coeff(actual), workspace.data());
  }
}

template class PolledPivotingQR<Eigen::MatrixXd>;
template class PolledPivotingQR<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;

}  // namespace ZFN_KIB::eigen_decomp
