// The symmetric eigensolver in steps that poll: Householder reduction to
// tridiagonal form column by column, the orthogonal factor accumulated from
// blocks of reflectors, implicit QR steps with the Wilkinson shift on the
// tridiagonal matrix, the eigenvalues sorted ascending. Each step is short
// (one column, one panel of columns, one QR step), so a caller's cancel
// stops a solve of thousands of rows at once.
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/EigenDecompositions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Householder>
#include <Eigen/Jacobi>

namespace ZFN_KIB::eigen_decomp {

namespace {

using ColMatrix = Eigen::MatrixXd;
using ColMap = Eigen::Map<Eigen::MatrixXd>;

// Reflectors combined into one block when the orthogonal factor is formed,
// and the columns of the factor updated between two polls.
constexpr Eigen::Index kStoppableReflectorBlock = 32;
constexpr Eigen::Index kStoppablePanelColumns = 256;
// Eigenvector entries rotated by a QR step between two polls.
constexpr Eigen::Index kStoppableRotatedEntries = Eigen::Index{1} << 22;
// QR sweeps allowed per eigenvalue before the iteration counts as failed.
constexpr Eigen::Index kStoppableSweepsPerValue = 30;
// Columns swapped by the sort, and by the final transposition, between two
// polls.
constexpr Eigen::Index kStoppableSortPoll = 256;
constexpr Eigen::Index kStoppableTransposePoll = 64;

// Reduces the symmetric W (its lower triangle) to tridiagonal form by the
// reflectors H_i = I - tau_i v_i v_i^T, i = 0 .. n-2, v_i zero above row
// i + 1, 1 there, and below it the part kept in W's column i under the
// subdiagonal. On return diag and sub hold the tridiagonal matrix
// H_{n-2} .. H_0 W H_0 .. H_{n-2}. One poll per column.
void stoppableTridiagonalize(ColMatrix& W, Eigen::VectorXd& diag, Eigen::VectorXd& sub, Eigen::VectorXd& tau,
                             const std::function<void()>& poll) {
  const Eigen::Index n = W.rows();
  sub.resize(std::max<Eigen::Index>(n - 1, 0));
  tau.resize(std::max<Eigen::Index>(n - 1, 0));
  Eigen::VectorXd work(n);
  for (Eigen::Index i = 0; i + 1 < n; ++i) {
    poll();
    const Eigen::Index m = n - i - 1;
    auto v = W.col(i).tail(m);
    double h = 0.0, beta = 0.0;
    v.makeHouseholderInPlace(h, beta);
    v(0) = 1.0;
    auto trailing = W.bottomRightCorner(m, m);
    auto w = work.head(m);
    // A <- H A H = A - v w^T - w v^T with p = h A v, w = p - (h / 2) (p^T v) v
    w.noalias() = trailing.selfadjointView<Eigen::Lower>() * (h * v);
    const double alpha = -0.5 * h * w.dot(v);
    w += alpha * v;
    trailing.selfadjointView<Eigen::Lower>().rankUpdate(v, w, -1.0);
    v(0) = beta;
    sub(i) = beta;
    tau(i) = h;
  }
  diag = W.diagonal();
}

// Q = H_0 H_1 .. H_{n-2} from the reflectors in W (as stoppableTridiagonalize
// left them) into Q (n x n). Blocks of reflectors, last block first, each as
// I - V T V^T (T upper triangular), applied to the trailing rows of Q in
// panels of columns; one poll per panel.
void stoppableAccumulate(const ColMatrix& W, const Eigen::VectorXd& tau, ColMap& Q, const std::function<void()>& poll) {
  const Eigen::Index n = W.rows();
  Q.setIdentity();
  const Eigen::Index count = n - 1;
  ColMatrix V, T, Y;
  for (Eigen::Index last = count; last > 0; last -= kStoppableReflectorBlock) {
    const Eigen::Index first = std::max<Eigen::Index>(0, last - kStoppableReflectorBlock);
    const Eigen::Index b = last - first;
    const Eigen::Index top = first + 1;  // the first row any reflector of the block touches
    const Eigen::Index m = n - top;
    V.setZero(m, b);
    T.setZero(b, b);
    for (Eigen::Index t = 0; t < b; ++t) {
      const Eigen::Index j = first + t;
      V(t, t) = 1.0;
      V.col(t).tail(m - t - 1) = W.col(j).tail(n - j - 2);
      T(t, t) = tau(j);
      if (t > 0) {
        Eigen::VectorXd y = V.leftCols(t).transpose() * V.col(t);
        y = T.topLeftCorner(t, t).triangularView<Eigen::Upper>() * y;
        T.col(t).head(t) = -tau(j) * y;
      }
    }
    for (Eigen::Index c = top; c < n; c += kStoppablePanelColumns) {
      poll();
      const Eigen::Index w = std::min(kStoppablePanelColumns, n - c);
      auto panel = Q.block(top, c, m, w);
      Y.noalias() = V.transpose() * panel;
      Y = T.triangularView<Eigen::Upper>() * Y;
      panel.noalias() -= V * Y;
    }
  }
}

// One implicit QR step with the Wilkinson shift on the unreduced block
// start .. end of the tridiagonal matrix (diag, sub): the bulge chased down
// by Givens rotations G_k in the planes (k, k + 1), T <- G_k^T T G_k, each
// also applied to the columns k, k + 1 of Q when Q is given (with a poll
// after every kStoppableRotatedEntries / n rotations).
void stoppableQrStep(Eigen::VectorXd& diag, Eigen::VectorXd& sub, Eigen::Index start, Eigen::Index end, ColMap* Q,
                     const std::function<void()>& poll) {
  // the shift: the eigenvalue of the trailing 2 x 2 block nearer its last
  // diagonal entry
  const double td = 0.5 * (diag(end - 1) - diag(end));
  const double e = sub(end - 1);
  double mu = diag(end);
  if (td == 0.0) {
    mu -= std::fabs(e);
  } else if (e != 0.0) {
    const double e2 = e * e;
    const double h = std::hypot(td, e);
    const double denominator = td + (td > 0.0 ? h : -h);
    // e * e underflows for a tiny e: divide twice instead
    mu -= e2 == 0.0 ? e / (denominator / e) : e2 / denominator;
  }
  // a long step on many eigenvectors polls between its rotations as well
  const Eigen::Index rotationsPerPoll =
      Q != nullptr ? std::max<Eigen::Index>(1, kStoppableRotatedEntries / std::max<Eigen::Index>(Q->rows(), 1)) : end;
  double x = diag(start) - mu;
  double z = sub(start);
  for (Eigen::Index k = start; k < end && z != 0.0; ++k) {
    Eigen::JacobiRotation<double> rot;
    rot.makeGivens(x, z);
    const double c = rot.c(), s = rot.s();
    // rows k, k + 1 by G^T, then columns k, k + 1 by G, G = [c s; -s c]
    const double dk = diag(k), dk1 = diag(k + 1), ek = sub(k);
    const double rowK1ColK = s * dk + c * ek;    // (G^T T)(k + 1, k)
    const double rowK1ColK1 = s * ek + c * dk1;  // (G^T T)(k + 1, k + 1)
    diag(k) = c * (c * dk - s * ek) - s * (c * ek - s * dk1);
    diag(k + 1) = s * rowK1ColK + c * rowK1ColK1;
    sub(k) = c * rowK1ColK - s * rowK1ColK1;
    if (k > start) sub(k - 1) = c * sub(k - 1) - s * z;
    x = sub(k);
    if (k < end - 1) {
      z = -s * sub(k + 1);  // the bulge moves to (k + 2, k)
      sub(k + 1) = c * sub(k + 1);
    }
    if (Q != nullptr) {
      Q->applyOnTheRight(k, k + 1, rot);
      if ((k - start + 1) % rotationsPerPoll == 0) poll();
    }
  }
}

// Eigenvalues of the tridiagonal (diag, sub) into diag, rotations into Q
// when given; false when the sweeps ran out. One poll per QR step.
bool stoppableTridiagonalQr(Eigen::VectorXd& diag, Eigen::VectorXd& sub, ColMap* Q, const std::function<void()>& poll) {
  const Eigen::Index n = diag.size();
  // The matrix is scaled to a largest entry of 1: an off-diagonal entry is
  // taken as zero below the smallest normalised double or once its square
  // over eps^2 is at most the sum of its two diagonal neighbours' magnitudes.
  const double tiny = std::numeric_limits<double>::min();
  const double inverseEps = 1.0 / std::numeric_limits<double>::epsilon();
  Eigen::Index end = n - 1, start = 0, sweeps = 0;
  while (end > 0) {
    for (Eigen::Index i = start; i < end; ++i) {
      if (std::fabs(sub(i)) < tiny) {
        sub(i) = 0.0;
      } else {
        const double scaled = inverseEps * sub(i);
        if (scaled * scaled <= std::fabs(diag(i)) + std::fabs(diag(i + 1))) sub(i) = 0.0;
      }
    }
    while (end > 0 && sub(end - 1) == 0.0) --end;
    if (end <= 0) break;
    if (++sweeps > kStoppableSweepsPerValue * n) return false;
    // the unreduced block that ends at end
    start = end - 1;
    while (start > 0 && sub(start - 1) != 0.0) --start;
    poll();
    stoppableQrStep(diag, sub, start, end, Q, poll);
  }
  return true;
}

}  // namespace

bool symmetricEigenStoppable(const RowMatrix& A, bool withVectors, Eigen::VectorXd& values, RowMatrix& vectors,
                             const std::function<void()>& poll) {
  const std::function<void()> tick = poll ? poll : std::function<void()>([] {});
  const Eigen::Index n = A.rows();
  if (n == 0) {
    values.resize(0);
    if (withVectors) vectors.resize(0, 0);
    return true;
  }
  // the lower triangle, scaled to a largest magnitude of 1
  ColMatrix W = A.triangularView<Eigen::Lower>();
  double scale = W.cwiseAbs().maxCoeff();
  if (scale == 0.0) scale = 1.0;
  W.triangularView<Eigen::Lower>() /= scale;
  tick();
  Eigen::VectorXd diag, sub, tau;
  stoppableTridiagonalize(W, diag, sub, tau, tick);
  // The factor is built column-major (columns contiguous for the rotations)
  // in the storage of the row-major result and transposed in place at the end.
  RowMatrix built(withVectors ? n : 0, withVectors ? n : 0);
  ColMap Q(built.data(), built.rows(), built.cols());
  if (withVectors) stoppableAccumulate(W, tau, Q, tick);
  W.resize(0, 0);
  if (!stoppableTridiagonalQr(diag, sub, withVectors ? &Q : nullptr, tick)) {
    values = diag * scale;
    return false;
  }
  // ascending, by selection: the first smallest of the rest comes next
  for (Eigen::Index i = 0; i + 1 < n; ++i) {
    if (i % kStoppableSortPoll == 0) tick();
    Eigen::Index k = 0;
    diag.tail(n - i).minCoeff(&k);
    if (k > 0) {
      std::swap(diag(i), diag(i + k));
      if (withVectors) Q.col(i).swap(Q.col(i + k));
    }
  }
  values = diag * scale;
  if (withVectors) {
    // Q's columns become the rows of the row-major result: swap each
    // column's part below the diagonal with the row's part right of it
    for (Eigen::Index j = 0; j + 1 < n; ++j) {
      if (j % kStoppableTransposePoll == 0) tick();
      Q.col(j).tail(n - j - 1).swap(Q.row(j).tail(n - j - 1).transpose());
    }
    vectors.swap(built);
  }
  return true;
}

}  // namespace ZFN_KIB::eigen_decomp
