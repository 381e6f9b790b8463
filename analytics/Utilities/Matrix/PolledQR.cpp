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

void solveByHouseholderQR(Work work, const Eigen::Ref<const Eigen::VectorXd>& b, Eigen::Ref<Eigen::VectorXd> x,
                          qtk::allocator& allocator) {
  const Eigen::Index rows = work.rows(), cols = work.cols(), size = std::min(rows, cols);
  WorkVector h(size, allocator), temp(cols, allocator);
  const Eigen::Index block = std::min(kPanel, size);
  for (Eigen::Index k = 0; k < size; k += block) {
    kibPollCancel();
    const Eigen::Index bs = std::min(size - k, block), tcols = cols - k - bs, brows = rows - k;
    auto panel = work.block(k, k, brows, bs);
    auto hSegment = h.view.segment(k, bs);
    Eigen::internal::householder_qr_inplace_unblocked(panel, hSegment, temp.view.data());
    if (tcols == 0) continue;
    // the trailing columns take the panel's reflectors at once, or in slices
    // of columns where that is more work than one step may take (each
    // column's update is its own: the slices give the same columns)
    const double perColumn = 4.0 * static_cast<double>(brows) * static_cast<double>(bs);
    const Eigen::Index slice = std::clamp<Eigen::Index>(static_cast<Eigen::Index>(kStepWork / perColumn), 1, tcols);
    for (Eigen::Index c = 0; c < tcols; c += slice) {
      if (c > 0) kibPollCancel();
      auto trailing = work.block(k, k + bs + c, brows, std::min(slice, tcols - c));
      Eigen::internal::apply_block_householder_on_the_left(trailing, panel, hSegment, false);
    }
  }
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
  WorkVector h(size, allocator), temp(cols, allocator), updated(cols, allocator), direct(cols, allocator);
  qtk::vector<Eigen::Index> transposition(static_cast<std::size_t>(std::max<Eigen::Index>(cols, 1)), 0,
                                          qtk::stl_allocator<Eigen::Index>(allocator));
  for (Eigen::Index k = 0; k < cols; ++k) {
    direct.view(k) = work.col(k).norm();
    updated.view(k) = direct.view(k);
  }
  const double eps = Eigen::NumTraits<double>::epsilon();
  const double thresholdHelper = Eigen::numext::abs2(updated.view.maxCoeff() * eps) / static_cast<double>(rows);
  const double downdateThreshold = std::sqrt(eps);
  Eigen::Index nonzeroPivots = size;
  double maxPivot = 0.0;
  // one column step costs about rows x columns: the cancel is polled before
  // each step that many steps' work together would take
  const double perStep = 4.0 * static_cast<double>(rows) * static_cast<double>(cols);
  const Eigen::Index pollEvery = std::max<Eigen::Index>(1, static_cast<Eigen::Index>(kStepWork / perStep));
  for (Eigen::Index k = 0; k < size; ++k) {
    if (k % pollEvery == 0) kibPollCancel();
    Eigen::Index biggest = 0;
    const double biggestSquared = Eigen::numext::abs2(updated.view.tail(cols - k).maxCoeff(&biggest));
    biggest += k;
    if (nonzeroPivots == size && biggestSquared < thresholdHelper * static_cast<double>(rows - k)) nonzeroPivots = k;
    transposition[static_cast<std::size_t>(k)] = biggest;
    if (k != biggest) {
      work.col(k).swap(work.col(biggest));
      std::swap(updated.view(k), updated.view(biggest));
      std::swap(direct.view(k), direct.view(biggest));
    }
    double beta = 0.0;
    work.col(k).tail(rows - k).makeHouseholderInPlace(h.view.coeffRef(k), beta);
    work.coeffRef(k, k) = beta;
    if (abs(beta) > maxPivot) maxPivot = abs(beta);
    work.bottomRightCorner(rows - k, cols - k - 1)
        .applyHouseholderOnTheLeft(work.col(k).tail(rows - k - 1), h.view.coeffRef(k), &temp.view.coeffRef(k + 1));
    for (Eigen::Index j = k + 1; j < cols; ++j) {
      // the stable downdate of the column norms, recomputed where it has
      // become too inaccurate
      if (updated.view(j) != 0.0) {
        double t = abs(work.coeff(k, j)) / updated.view(j);
        t = (1.0 + t) * (1.0 - t);
        t = t < 0.0 ? 0.0 : t;
        const double t2 = t * Eigen::numext::abs2(updated.view(j) / direct.view(j));
        if (t2 <= downdateThreshold) {
          direct.view(j) = work.col(j).tail(rows - k - 1).norm();
          updated.view(j) = direct.view(j);
        } else {
          updated.view(j) *= std::sqrt(t);
        }
      }
    }
  }
  // the rank as the decomposition counts it: pivots above eps x size of the
  // largest one
  const double premultiplied = abs(maxPivot) * eps * static_cast<double>(size);
  Eigen::Index rank = 0;
  for (Eigen::Index i = 0; i < nonzeroPivots; ++i) rank += abs(work.coeff(i, i)) > premultiplied ? 1 : 0;
  if (rank == 0 || nonzeroPivots == 0) {
    x.setZero();
    return;
  }
  // the column order: the transpositions applied in turn to the identity
  qtk::vector<Eigen::Index> order(static_cast<std::size_t>(cols), 0, qtk::stl_allocator<Eigen::Index>(allocator));
  for (Eigen::Index i = 0; i < cols; ++i) order[static_cast<std::size_t>(i)] = i;
  for (Eigen::Index k = 0; k < size; ++k)
    std::swap(order[static_cast<std::size_t>(k)],
              order[static_cast<std::size_t>(transposition[static_cast<std::size_t>(k)])]);
  WorkVector c(rows, allocator);
  c.view = b;
  applyQTransposed(work, h.view, nonzeroPivots, c.view);
  work.topLeftCorner(nonzeroPivots, nonzeroPivots)
      .triangularView<Eigen::Upper>()
      .solveInPlace(c.view.head(nonzeroPivots));
  for (Eigen::Index i = 0; i < nonzeroPivots; ++i) x(order[static_cast<std::size_t>(i)]) = c.view(i);
  for (Eigen::Index i = nonzeroPivots; i < cols; ++i) x(order[static_cast<std::size_t>(i)]) = 0.0;
}

}  // namespace ZFN_KIB::eigen_decomp
