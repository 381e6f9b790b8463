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

// The panel width of the blocked QR.
constexpr Eigen::Index kPanel = 48;
// The most multiply-adds one step runs between two polls of the cancel (a
// few tenths of a second on one core).
constexpr double kStepWork = 1e8;
// The same for the column slices of a panel's reflectors applied to the
// trailing columns: every slice packs the panel's reflectors again, so
// slices are made wider.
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

// The upper triangular T of a block of reflectors H_0 ... H_b-1 (vectors
// the unit lower trapezoidal Y, the panel's columns below their diagonal,
// coefficients tau): H_0 ... H_b-1 = I - Y T Y'. Column by column,
// T(j, j) = tau_j and T(0:j, j) = -tau_j T(0:j, 0:j) Y(:, 0:j)' y_j, where
// y_j is zero above row j and 1 on it. `column` holds b values of work.
template <class Panel, class Coefficients, class Factor>
void blockReflectorFactor(const Panel& panel, const Coefficients& tau, Factor& T, Eigen::Ref<Eigen::VectorXd> column) {
  const Eigen::Index rows = panel.rows(), bs = panel.cols();
  T.setZero();
  for (Eigen::Index j = 0; j < bs; ++j) {
    const double t = tau.coeff(j);
    T(j, j) = t;
    if (j == 0) continue;
    auto w = column.head(j);
    w = panel.block(j, 0, 1, j).transpose();
    w.noalias() += panel.block(j + 1, 0, rows - j - 1, j).transpose() * panel.col(j).tail(rows - j - 1);
    w = -t * (T.topLeftCorner(j, j).template triangularView<Eigen::Upper>() * w).eval();
    T.col(j).head(j) = w;
  }
}

}  // namespace

void householderQRInPlace(Work work, Eigen::Ref<Eigen::VectorXd> h, qtk::allocator& allocator) {
  // Panels of 48 columns, each factorised by the matrix library's
  // HouseholderQR in place. The product of a panel's reflectors is
  // I - Y T Y' (blockReflectorFactor), so the trailing columns C take
  // Q' C = C - Y (T' (Y' C)) at once, or in column slices where that is more
  // work than one step may take.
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
    blockReflectorFactor(panel, h.segment(k, bs), T, column.view);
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
      m_store(static_cast<std::size_t>(std::min(work.rows(), work.cols()) + 3 * work.cols() + 1), 0.0,
              qtk::stl_allocator<double>(allocator)),
      m_transpositions(static_cast<std::size_t>(std::max<Eigen::Index>(work.cols(), 1)), 0,
                       qtk::stl_allocator<int>(allocator)),
      m_hCoeffs(m_store.data(), std::min(work.rows(), work.cols())) {
  using std::abs;
  // Householder QR with column pivoting: step k brings the column of
  // largest remaining norm (its part from row k down) to position k and
  // reflects it onto e_k. The remaining norms are not recomputed at every
  // step but shortened by the entry the step moves into row k,
  // rest' = rest sqrt(1 - (r_kj / rest)^2); where that difference has
  // cancelled a quarter of the digits of the norm last computed directly
  // (rest' below eps^(1/4) of it), the norm is computed again from the
  // column.
  const Eigen::Index rows = m_qr.rows(), cols = m_qr.cols(), size = std::min(rows, cols);
  double* const rest = m_store.data() + size;
  Vec scratch(rest, cols), remaining(rest + cols, cols), computed(rest + 2 * cols, cols);
  // the norms of many long columns take a good part of a second: the cancel
  // is polled as their entries are counted
  KibCancelCounter normsCancel(static_cast<std::uint64_t>(kStepWork) / 8);
  double largestColumn = 0.0;
  for (Eigen::Index j = 0; j < cols; ++j) {
    normsCancel.add(static_cast<std::uint64_t>(rows));
    computed(j) = remaining(j) = m_qr.col(j).norm();
    largestColumn = std::max(largestColumn, remaining(j));
  }
  const double recomputeBelow = std::sqrt(std::sqrt(Eigen::NumTraits<double>::epsilon()));
  // a remaining column this small is rounding of the others: the pivots
  // from there on are negligible
  const double negligible = Eigen::NumTraits<double>::epsilon() * largestColumn;
  m_nonzeroPivots = size;
  m_maxPivot = 0.0;
  // one column step costs about 4 (rows - k) (cols - k) operations: the
  // cancel is polled before the step that takes the count past a step's work
  KibCancelCounter cancel(static_cast<std::uint64_t>(kStepWork));
  kibPollCancel();
  for (Eigen::Index k = 0; k < size; ++k) {
    cancel.add(4 * static_cast<std::uint64_t>(rows - k) * static_cast<std::uint64_t>(cols - k));
    Eigen::Index pivot = k;
    for (Eigen::Index j = k + 1; j < cols; ++j)
      if (remaining(j) > remaining(pivot)) pivot = j;
    if (m_nonzeroPivots == size && !(remaining(pivot) > negligible)) m_nonzeroPivots = k;
    m_transpositions[static_cast<std::size_t>(k)] = static_cast<int>(pivot);
    if (pivot != k) {
      m_qr.col(k).swap(m_qr.col(pivot));
      std::swap(remaining(k), remaining(pivot));
      std::swap(computed(k), computed(pivot));
    }
    auto column = m_qr.col(k).tail(rows - k);
    double diagonal = 0.0;
    column.makeHouseholderInPlace(m_hCoeffs.coeffRef(k), diagonal);
    m_qr(k, k) = diagonal;
    m_maxPivot = std::max(m_maxPivot, abs(diagonal));
    if (k + 1 == cols) continue;
    m_qr.bottomRightCorner(rows - k, cols - k - 1)
        .applyHouseholderOnTheLeft(column.tail(rows - k - 1), m_hCoeffs.coeff(k), &scratch.coeffRef(k + 1));
    for (Eigen::Index j = k + 1; j < cols; ++j) {
      if (remaining(j) == 0.0) continue;
      const double ratio = abs(m_qr(k, j)) / remaining(j);
      const double shrink = std::max(0.0, (1.0 - ratio) * (1.0 + ratio));
      const double shortened = remaining(j) * std::sqrt(shrink);
      if (shortened <= recomputeBelow * computed(j))
        computed(j) = remaining(j) = m_qr.col(j).tail(rows - k - 1).norm();
      else
        remaining(j) = shortened;
    }
  }
  m_permutation.setIdentity(static_cast<int>(cols));
  for (int k = 0; k < static_cast<int>(size); ++k)
    m_permutation.applyTranspositionOnTheRight(k, m_transpositions[static_cast<std::size_t>(k)]);
}

template <class Matrix>
Eigen::Index PolledPivotingQR<Matrix>::rank() const {
  using std::abs;
  // pivots above the largest one's magnitude times eps x min(n, p)
  const double threshold = Eigen::NumTraits<double>::epsilon() * static_cast<double>(std::min(rows(), cols()));
  const double premultipliedThreshold = abs(m_maxPivot) * threshold;
  Eigen::Index result = 0;
  for (Eigen::Index i = 0; i < m_nonzeroPivots; ++i) result += (abs(m_qr.coeff(i, i)) > premultipliedThreshold);
  return result;
}

template class PolledPivotingQR<Eigen::MatrixXd>;
template class PolledPivotingQR<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;

}  // namespace ZFN_KIB::eigen_decomp
