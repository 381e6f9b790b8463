#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/SVDEigen.h"

#include "Utilities/Matrix/EigenDecompositions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <Eigen/QR>
#include <Eigen/SVD>

#include "Utilities/Matrix/OneSidedJacobi.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/PolledQR.h"
#include "Utilities/Matrix/PolledSVD.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
template <int Order>
using EMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Order == 0 ? Eigen::RowMajor : Eigen::ColMajor>;
}

// One SVD type for both storage orders (a row-major matrix is copied into
// column-major storage first): every JacobiSVD of the library is this one,
// compiled once.
template <class M>
struct SVDEigen<M>::Impl {
  Eigen::JacobiSVD<Eigen::MatrixXd> svd;
};

template <class M>
SVDEigen<M>::SVDEigen(const M& A, unsigned options)
    : m_rows(A.rows()), m_cols(A.cols()), m_options(options), m_impl(std::make_unique<Impl>()) {
  const Eigen::Map<const EMat<M::Order>> a(A.getData(), static_cast<Eigen::Index>(A.rows()),
                                           static_cast<Eigen::Index>(A.cols()));
  if constexpr (M::Order == 0)
    m_impl->svd.compute(Eigen::MatrixXd(a), options);
  else
    m_impl->svd.compute(a, options);
}

template <class M>
SVDEigen<M>::~SVDEigen() = default;

template <class M>
DenseMatrixCM& SVDEigen<M>::solve(const DenseMatrixCM& B) {
  if (B.rows() != m_rows) impl_kib::matrixError("Dimension of matrices do not match");
  m_solution.resize(m_cols, B.cols());
  const Eigen::Map<const Eigen::MatrixXd> b(B.getData(), static_cast<Eigen::Index>(B.rows()),
                                            static_cast<Eigen::Index>(B.cols()));
  Eigen::Map<Eigen::MatrixXd> x(m_solution.getData(), static_cast<Eigen::Index>(m_cols),
                                static_cast<Eigen::Index>(B.cols()));
  x = m_impl->svd.solve(b);
  return m_solution;
}

template <class M>
M* SVDEigen<M>::matrixInverse() {
  if (m_inverseDone) return &m_inverse;
  m_inverse.resize(m_cols, m_rows);
  matrixInverse(m_inverse);
  m_inverseDone = true;
  return &m_inverse;
}

template <class M>
void SVDEigen<M>::matrixInverse(M& result) const {
  if (result.rows() != m_cols || result.cols() != m_rows) impl_kib::matrixError("Dimension of matrices do not match");
  const auto& svd = m_impl->svd;
  Eigen::VectorXd s = svd.singularValues();
  // Every singular value that is not exactly zero is inverted, however
  // small: a numerically rank-deficient matrix gives very large entries
  // (callers that need a covariance of an ill-conditioned design take it
  // from a QR factor instead, GramInverse.h).
  const Eigen::Index z = svd.nonzeroSingularValues();
  for (Eigen::Index i = 0; i < s.size(); ++i) s(i) = i < z ? 1.0 / s(i) : 0.0;
  Eigen::Map<EMat<M::Order>> out(result.getData(), static_cast<Eigen::Index>(m_cols),
                                 static_cast<Eigen::Index>(m_rows));
  out.noalias() = svd.matrixV() * s.asDiagonal() * svd.matrixU().transpose();
}

template <class M>
void SVDEigen<M>::singularValues(qtk::vector<double>& out) const {
  const auto& s = m_impl->svd.singularValues();
  out.assign(s.data(), s.data() + s.size());
}

template <class M>
std::uint64_t SVDEigen<M>::rank() const {
  return static_cast<std::uint64_t>(m_impl->svd.rank());
}

template <class M>
struct LSEigen<M>::Impl {
  Impl() = default;
  // the store zeroed with the cancel polled (a large matrix takes a good
  // part of a second to write)
  Impl(std::uint64_t n, std::uint64_t p, qtk::allocator& allocator)
      : store(kibZeroedVector<double>(n * p + n + 2 * p, qtk::stl_allocator<double>(allocator))),
        held(store.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p)) {}
  // the decomposition of its own copy (no allocator given)
  Eigen::ColPivHouseholderQR<EMat<0>> qr;
  // with an allocator: the matrix, then the solve's n + 2 p work values,
  // and the decomposition over the matrix, made at the first compute
  std::vector<double, qtk::stl_allocator<double>> store{qtk::stl_allocator<double>(qtk::allocator::global_allocator())};
  Eigen::Map<EMat<0>> held{nullptr, 0, 0};
  // the column-pivoting QR of PolledQR.h over the held matrix, the host's
  // cancel polled between its steps
  std::optional<eigen_decomp::PolledPivotingQR<EMat<0>>> inPlace;
};

namespace {

// The basic solution x of A x = b from the decomposition qr of A: w (n
// values), z and perm (p values each) are the work vectors.
template <class QR>
void lsBasicSolve(const QR& qr, const Eigen::Ref<const Eigen::VectorXd>& b, Eigen::Ref<Eigen::VectorXd> x,
                  Eigen::Ref<Eigen::VectorXd> w, Eigen::Ref<Eigen::VectorXd> z, Eigen::Ref<Eigen::VectorXd> perm) {
  // The rank by the decomposition's threshold: an all-zero matrix has rank
  // 0 (its pivot count would claim full rank and divide by zero).
  const Eigen::Index r = qr.rank();
  if (r == 0) {
    x.setZero();
    return;
  }
  w = b;
  w.applyOnTheLeft(qr.householderQ().setLength(r).adjoint());
  auto head = z.head(r);
  head = w.head(r);
  qr.matrixQR().topLeftCorner(r, r).template triangularView<Eigen::Upper>().solveInPlace(head);
  perm.setZero();
  perm.head(r) = head;
  x = qr.colsPermutation() * perm;
}

}  // namespace

template <class M>
LSEigen<M>::LSEigen(const M& A) : m_impl(std::make_unique<Impl>()) {
  const Eigen::Map<const EMat<M::Order>> a(A.getData(), static_cast<Eigen::Index>(A.rows()),
                                           static_cast<Eigen::Index>(A.cols()));
  m_impl->qr.compute(a);
}

template <class M>
LSEigen<M>::LSEigen(std::uint64_t n, std::uint64_t p, qtk::allocator& allocator)
    : m_impl(std::make_unique<Impl>(n, p, allocator)) {}

template <class M>
LSEigen<M>::~LSEigen() = default;

template <class M>
double* LSEigen<M>::heldMatrix() {
  return m_impl->held.data();
}

template <class M>
void LSEigen<M>::compute() {
  Impl& m = *m_impl;
  m.inPlace.reset();
  m.inPlace.emplace(m.held, m.store.get_allocator().get_allocator());
}

template <class M>
void LSEigen<M>::compute(const M& A) {
  Impl& m = *m_impl;
  if (static_cast<Eigen::Index>(A.rows()) != m.held.rows() || static_cast<Eigen::Index>(A.cols()) != m.held.cols())
    impl_kib::matrixError("Dimension of matrices do not match");
  m.held = Eigen::Map<const EMat<M::Order>>(A.getData(), m.held.rows(), m.held.cols());
  compute();
}

template <class M>
bool LSEigen<M>::solve(const Vector& b, Vector& x, const unsigned long&) {
  Impl& m = *m_impl;
  const auto check = [&](const auto& qr) {
    if (static_cast<Eigen::Index>(b.rows()) != qr.rows() || static_cast<Eigen::Index>(x.rows()) != qr.cols())
      impl_kib::matrixError("Dimension of matrices do not match");
  };
  const Eigen::Index n = static_cast<Eigen::Index>(b.rows()), p = static_cast<Eigen::Index>(x.rows());
  Eigen::Map<const Eigen::VectorXd> bv(b.getData(), n);
  Eigen::Map<Eigen::VectorXd> xv(x.getData(), p);
  if (m.inPlace) {
    check(*m.inPlace);
    double* work = m.store.data() + n * p;
    Eigen::Map<Eigen::VectorXd> w(work, n), z(work + n, p), perm(work + n + p, p);
    lsBasicSolve(*m.inPlace, bv, xv, w, z, perm);
    return true;
  }
  if (m.held.data()) impl_kib::matrixError("Least-squares solve before the decomposition");
  check(m.qr);
  Eigen::VectorXd w(n), z(p), perm(p);
  lsBasicSolve(m.qr, bv, xv, w, z, perm);
  return true;
}

namespace eigen_decomp {

void thinSvd(const Eigen::MatrixXd& A, Eigen::MatrixXd& U, Eigen::VectorXd& s, Eigen::MatrixXd& V) {
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  U = svd.matrixU();
  s = svd.singularValues();
  V = svd.matrixV();
}

void singularValues(const Eigen::MatrixXd& A, Eigen::VectorXd& values) {
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(A);
  values = svd.singularValues();
}

void svdSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& B, RowMatrix& X) {
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  X = svd.solve(B);
}

long double svdSolveBytes(std::uint64_t n, std::uint64_t p) {
  const long double rows = static_cast<long double>(n), cols = static_cast<long double>(p);
  if (n < p) return 0.0L;
  // the scaled copy and the right-hand side's working copy (n x p at most
  // each, below: neither), the work matrix and V, the singular values and
  // the preconditioner's coefficients, norms and pivots
  return 8.0L * ((n > p ? 2.0L : 1.0L) * rows * cols + 2.0L * cols * cols + 8.0L * cols + 2.0L);
}

namespace {

using HeldValues = std::vector<double, qtk::stl_allocator<double>>;

// A matrix of rows x cols doubles held by `allocator`, viewed as Eigen's.
struct HeldMatrix {
  HeldMatrix(Eigen::Index rows, Eigen::Index cols, qtk::allocator& allocator)
      : store(static_cast<std::size_t>(std::max<Eigen::Index>(rows * cols, 1)), 0.0,
              qtk::stl_allocator<double>(allocator)),
        view(store.data(), rows, cols) {}
  HeldValues store;
  Eigen::Map<Eigen::MatrixXd> view;
};

}  // namespace

void svdSolve(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& B, RowMatrix& X,
              qtk::allocator& allocator) {
  const Eigen::Index rows = A.rows(), cols = A.cols();
  if (rows < cols || cols == 0) {
    svdSolve(A, B, X);
    return;
  }
  eigen_assert(rows == B.rows() && "svdSolve(): the right-hand side has another number of rows");
  // A / scale = Q R P' by the column-pivoting QR (a square A is taken as it
  // is: Q = P = I), then R = U diag(s) J' by one-sided Jacobi rotations, so
  // that A = scale Q U diag(s) (P J)' and the minimum-norm solution over the
  // values above the rank threshold is X = P J diag(s)^-1 U' Q' B / scale.
  double scale = A.cwiseAbs().template maxCoeff<Eigen::PropagateNaN>();
  if (!std::isfinite(scale)) {
    // a matrix with a value that is not finite has no decomposition: no
    // solution
    X.setConstant(cols, B.cols(), std::numeric_limits<double>::quiet_NaN());
    return;
  }
  if (scale == 0.0) scale = 1.0;
  kibPollCancel();
  HeldMatrix V(cols, cols, allocator), work(cols, cols, allocator), QtB(cols, B.cols(), allocator);
  HeldValues singular(static_cast<std::size_t>(cols), 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::VectorXd> s(singular.data(), cols);
  if (rows != cols) {
    HeldMatrix scaled(rows, cols, allocator);
    scaled.view = A / scale;
    const PolledPivotingQR<Eigen::MatrixXd> qr(scaled.view, allocator);
    work.view = qr.matrixQR().topRows(cols).template triangularView<Eigen::Upper>();
    V.view = qr.colsPermutation();
    // Q' B, reflector by reflector
    HeldMatrix c(rows, B.cols(), allocator);
    c.view = B;
    HeldValues scratch(static_cast<std::size_t>(std::max<Eigen::Index>(B.cols(), 1)), 0.0,
                       qtk::stl_allocator<double>(allocator));
    KibCancelCounter cancel(std::uint64_t{1} << 26);
    const auto& h = qr.hCoeffs();
    for (Eigen::Index k = 0; k < h.size(); ++k) {
      cancel.add(4 * static_cast<std::uint64_t>(rows - k) * static_cast<std::uint64_t>(B.cols()));
      c.view.bottomRows(rows - k).applyHouseholderOnTheLeft(qr.matrixQR().col(k).tail(rows - k - 1), h.coeff(k),
                                                            scratch.data());
    }
    QtB.view = c.view.topRows(cols);
  } else {
    work.view = A / scale;
    V.view.setIdentity();
    QtB.view = B;
  }
  kibPollCancel();
  oneSidedJacobi(work.view, V.view, s);
  kibPollCancel();
  // the values above the threshold eps max(1, p) times the largest (and
  // above the smallest normalised double)
  const double threshold = std::max(
      static_cast<double>(std::max<Eigen::Index>(1, cols)) * Eigen::NumTraits<double>::epsilon() * s.maxCoeff(),
      (std::numeric_limits<double>::min)());
  HeldMatrix held(cols, B.cols(), allocator);
  auto& y = held.view;
  for (Eigen::Index i = 0; i < cols; ++i) {
    if (!(s(i) >= threshold)) continue;
    // row i of diag(s)^-1 U' Q' B, U's column i being work's divided by s(i)
    y.row(i).noalias() = (work.view.col(i).transpose() * QtB.view) / (s(i) * s(i) * scale);
  }
  X.resize(cols, B.cols());
  X.noalias() = V.view * y;
}

bool rightSvdUsesQr(std::uint64_t n, std::uint64_t p) {
  return n > 1023 && static_cast<double>(n) >= 1.6 * static_cast<double>(p);
}

namespace {

// The triangular factor of a Householder QR of M (overwritten) into R, its
// first min(rows, cols) rows, zero below the diagonal: the blocked QR by
// panels of PolledQR.h, the host's cancel polled between its steps.
void qrTriangle(Eigen::Ref<Eigen::MatrixXd> M, Eigen::Ref<Eigen::MatrixXd> R, qtk::allocator& allocator) {
  const Eigen::Index r = std::min(M.rows(), M.cols());
  std::vector<double, qtk::stl_allocator<double>> h(static_cast<std::size_t>(std::max<Eigen::Index>(r, 1)), 0.0,
                                                    qtk::stl_allocator<double>(allocator));
  householderQRInPlace(M, Eigen::Map<Eigen::VectorXd>(h.data(), r), allocator);
  R.setZero();
  R.template triangularView<Eigen::Upper>() = M.topRows(r).template triangularView<Eigen::Upper>();
}

// f over [0, D) in `jobs` host jobs, or over the whole range on the calling
// thread when jobs is 0.
template <class F>
void blockRanges(std::uint64_t D, std::uint64_t jobs, const char* method, F&& f) {
  if (jobs == 0) {
    f(std::uint64_t{0}, D, std::uint64_t{0});
    return;
  }
  runRanges(D, jobs, RangeJobTexts{method}, f);
}

// The row blocks of the blocked QR of n rows of `cols` columns: blocks of
// `block` rows, the last one taking the remainder.
struct QrBlocks {
  QrBlocks(std::uint64_t n, std::uint64_t cols, std::uint32_t threads)
      : cols(cols),
        block(std::max<std::uint64_t>(4096, 2 * cols)),
        blocks(std::max<std::uint64_t>(1, n / block)),
        largest(n - (blocks - 1) * block),
        jobs(threads == 0 ? 0 : std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, blocks))),
        triangleRows(std::min(n, cols)) {}
  std::uint64_t pairJobs(std::uint64_t pairs, std::uint32_t threads) const {
    return threads == 0 ? 0 : std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, pairs / 8));
  }
  std::uint64_t cols, block, blocks, largest, jobs, triangleRows;
};

using Held = std::vector<double, qtk::stl_allocator<double>>;

// R of the whole of the n-row matrix that fill(first, count, M) copies by
// row blocks: blocks of `block` rows (the last one takes the remainder), then
// pairs (0, 1), (2, 3), ... of each level stacked and factorised again until
// one is left. With threads 0 everything runs on the calling thread. Each
// job's row block, the combined pairs and every level's triangles are held
// by `allocator`.
template <class Fill>
void blockedQrTriangleOf(std::uint64_t n, std::uint64_t cols, std::uint32_t threads, Fill&& fill,
                         qtk::allocator& allocator, Eigen::Ref<Eigen::MatrixXd> R) {
  const QrBlocks q(n, cols, threads);
  const auto C = static_cast<Eigen::Index>(cols);
  const std::uint64_t slot = cols * cols;
  // Two levels of triangles: the one read and the one written.
  Held level(q.blocks * slot, 0.0, qtk::stl_allocator<double>(allocator));
  Held next(((q.blocks + 1) / 2) * slot, 0.0, qtk::stl_allocator<double>(allocator));
  const auto triangle = [&](Held& h, std::uint64_t k, Eigen::Index rows) {
    return Eigen::Map<Eigen::MatrixXd>(h.data() + k * slot, rows, C);
  };
  const auto firstRows = static_cast<Eigen::Index>(q.blocks == 1 ? q.triangleRows : cols);
  blockRanges(q.blocks, q.jobs, "rightSvd::blockQR", [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    Held rows(q.largest * cols, 0.0, qtk::stl_allocator<double>(allocator));
    for (std::uint64_t k = b; k < e; ++k) {
      kibPollCancel();
      const std::uint64_t first = k * q.block, last = k + 1 == q.blocks ? n : first + q.block;
      Eigen::Map<Eigen::MatrixXd> M(rows.data(), static_cast<Eigen::Index>(last - first), C);
      fill(static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(last - first), M);
      qrTriangle(M, triangle(level, k, firstRows), allocator);
    }
  });
  std::uint64_t count = q.blocks;
  while (count > 1) {
    const std::uint64_t pairs = count / 2;
    blockRanges(pairs, q.pairJobs(pairs, threads), "rightSvd::combineQR",
                [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                  Held stacked(2 * slot, 0.0, qtk::stl_allocator<double>(allocator));
                  Eigen::Map<Eigen::MatrixXd> M(stacked.data(), 2 * C, C);
                  for (std::uint64_t k = b; k < e; ++k) {
                    kibPollCancel();
                    M << triangle(level, 2 * k, C), triangle(level, 2 * k + 1, C);
                    qrTriangle(M, triangle(next, k, C), allocator);
                  }
                });
    if (count % 2 == 1) triangle(next, count / 2, C) = triangle(level, count - 1, C);
    count = (count + 1) / 2;
    level.swap(next);
  }
  R = triangle(level, 0, firstRows);
}

Eigen::MatrixXd onTheHeap(std::uint64_t n, std::uint64_t cols, std::uint32_t threads,
                          const eigen_decomp::QrBlockFill& fill) {
  Eigen::MatrixXd R(static_cast<Eigen::Index>(std::min(n, cols)), static_cast<Eigen::Index>(cols));
  blockedQrTriangleOf(n, cols, threads, fill, qtk::allocator::adaptor_allocator(), R);
  return R;
}

}  // namespace

Eigen::MatrixXd blockedQrTriangle(const Eigen::Ref<const Eigen::MatrixXd>& A, std::uint32_t threads) {
  return onTheHeap(
      static_cast<std::uint64_t>(A.rows()), static_cast<std::uint64_t>(A.cols()), threads,
      [&](Eigen::Index first, Eigen::Index count, Eigen::Ref<Eigen::MatrixXd> M) { M = A.middleRows(first, count); });
}

Eigen::MatrixXd blockedQrTriangle(const Eigen::Ref<const Eigen::MatrixXd>& A,
                                  const Eigen::Ref<const Eigen::VectorXd>& b, std::uint32_t threads) {
  const Eigen::Index d = A.cols();
  return onTheHeap(static_cast<std::uint64_t>(A.rows()), static_cast<std::uint64_t>(d) + 1, threads,
                   [&](Eigen::Index first, Eigen::Index count, Eigen::Ref<Eigen::MatrixXd> M) {
                     M.leftCols(d) = A.middleRows(first, count);
                     M.col(d) = b.segment(first, count);
                   });
}

Eigen::MatrixXd blockedQrTriangle(std::uint64_t n, std::uint64_t cols, std::uint32_t threads, const QrBlockFill& fill) {
  return onTheHeap(n, cols, threads, fill);
}

void blockedQrTriangle(std::uint64_t n, std::uint64_t cols, std::uint32_t threads, const QrBlockFill& fill,
                       qtk::allocator& allocator, Eigen::Ref<Eigen::MatrixXd> R) {
  blockedQrTriangleOf(n, cols, threads, fill, allocator, R);
}

long double blockedQrTriangleBytes(std::uint64_t n, std::uint64_t cols, std::uint32_t threads) {
  const QrBlocks q(n, cols, threads);
  const auto slot = static_cast<long double>(cols) * static_cast<long double>(cols);
  const long double levels = static_cast<long double>(q.blocks + (q.blocks + 1) / 2) * slot;
  const long double rows =
      static_cast<long double>(std::max<std::uint64_t>(q.jobs, 1)) * static_cast<long double>(q.largest * cols);
  const long double pairs = static_cast<long double>(std::max<std::uint64_t>(q.pairJobs(q.blocks / 2, threads), 1));
  return 8.0L * (levels + rows + (q.blocks > 1 ? 2.0L * pairs * slot : 0.0L));
}

void blockedQrTriangle(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::VectorXd>& b,
                       std::uint32_t threads, qtk::allocator& allocator, Eigen::Ref<Eigen::MatrixXd> R) {
  const Eigen::Index d = A.cols();
  blockedQrTriangleOf(
      static_cast<std::uint64_t>(A.rows()), static_cast<std::uint64_t>(d) + 1, threads,
      [&](Eigen::Index first, Eigen::Index count, Eigen::Ref<Eigen::MatrixXd> M) {
        M.leftCols(d) = A.middleRows(first, count);
        M.col(d) = b.segment(first, count);
      },
      allocator, R);
}

void rightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, std::uint32_t threads, Eigen::VectorXd& s,
              Eigen::MatrixXd& V) {
  const Eigen::Index k = std::min(A.rows(), A.cols());
  s.resize(k);
  V.resize(A.cols(), k);
  rightSvd(A, threads, qtk::allocator::adaptor_allocator(), s, V);
}

void rightSvd(const Eigen::Ref<const Eigen::MatrixXd>& A, std::uint32_t threads, qtk::allocator& allocator,
              Eigen::Ref<Eigen::VectorXd> s, Eigen::Ref<Eigen::MatrixXd> V) {
  const std::uint64_t n = static_cast<std::uint64_t>(A.rows()), p = static_cast<std::uint64_t>(A.cols());
  if (rightSvdUsesQr(n, p)) {
    Held triangle(p * p, 0.0, qtk::stl_allocator<double>(allocator));
    Eigen::Map<Eigen::MatrixXd> R(triangle.data(), static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p));
    blockedQrTriangleOf(
        n, p, threads,
        [&](Eigen::Index first, Eigen::Index count, Eigen::Ref<Eigen::MatrixXd> M) { M = A.middleRows(first, count); },
        allocator, R);
    polledRightSvd(R, allocator, s, V);
    return;
  }
  polledRightSvd(A, allocator, s, V);
}

}  // namespace eigen_decomp

template class SVDEigen<DenseMatrixRM>;
template class SVDEigen<DenseMatrixCM>;
template class LSEigen<DenseMatrixRM>;

DenseMatrixCM pseudoInverseWithRidgeRetry(const DenseMatrixCM& H) {
  return invertWithRidgeRetry([&](double ridge) {
    DenseMatrixCM copy(H);
    if (ridge > 0)
      for (std::uint64_t i = 0; i < copy.rows(); ++i) copy(i, i) += ridge;
    SVDEigen<DenseMatrixCM> svd(copy);
    return DenseMatrixCM(*svd.matrixInverse());
  });
}

}  // namespace ZFN_KIB
