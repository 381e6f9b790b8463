// Products, covariance and correlation, sweep and difference of dense
// matrices over Eigen maps of their buffers (no operand is copied).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/BlasOpsEigen.h"

#include <algorithm>
#include <ostream>
#include <cmath>

#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Order 0 maps to row-major and anything else to column-major, matching how DenseMatrix lays out
// its buffer. If the two disagreed, a map would read the matrix transposed or with the wrong
// stride.
template <int Order>
using EMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Order == 0 ? Eigen::RowMajor : Eigen::ColMajor>;

// The map is a view that owns nothing. Take it after any resize of the matrix and drop it before
// the next one, since it keeps the pointer and shape of this moment.
template <int Order>
Eigen::Map<const EMat<Order>> cmap(const DenseMatrix<double, BlasOpsEigen, Order>& m) {
  return Eigen::Map<const EMat<Order>>(m.getData(), static_cast<Eigen::Index>(m.rows()),
                                       static_cast<Eigen::Index>(m.cols()));
}

template <int Order>
Eigen::Map<EMat<Order>> wmap(DenseMatrix<double, BlasOpsEigen, Order>& m) {
  return Eigen::Map<EMat<Order>>(m.getData(), static_cast<Eigen::Index>(m.rows()), static_cast<Eigen::Index>(m.cols()));
}

using Idx = Eigen::Index;

// Callers go straight on to map and multiply after this call, so they rely on matrixError not
// returning.
void mismatch() { impl_kib::matrixError("Dimension of matrices do not match"); }

// The serial path: thread number 0 or 1 (0 never reaches the split).
bool serialThreads(std::uint64_t t) { return t <= 1; }

// A product Y = A B on the calling thread (productRows).
bool productOnCaller(std::uint64_t threads, std::uint64_t rows, std::uint64_t cols, std::uint64_t inner) {
  // Rows are tested separately because an empty result with inner above 99999 fails the first
  // condition and would reach the split with nothing to divide. Example on 8 threads: a 16 x 16
  // result with inner 500 has 256 cells and stays on the caller; 16 x 17 has 272 and is split.
  return (rows * cols <= 256 && inner <= 99999) || serialThreads(threads) || rows == 0;
}

// The jobs of a product in the policy's allocator.
RangeJobTexts productJobs(qtk::allocator* jobs) {
  RangeJobTexts texts = namedJob("matrixProductJob");
  texts.jobAllocator = jobs;
  return texts;
}

// Y must not share storage with A or B: noalias writes the result directly, so an overlapping
// operand would be overwritten while still being read.
template <int OY, int OA, int OB>
bool product(std::uint64_t threads, qtk::allocator* jobs, DenseMatrix<double, BlasOpsEigen, OY>& Y,
             const DenseMatrix<double, BlasOpsEigen, OA>& A, const DenseMatrix<double, BlasOpsEigen, OB>& B) {
  if (B.rows() != A.cols() || Y.rows() != A.rows() || Y.cols() != B.cols()) mismatch();
  auto a = cmap(A);
  auto b = cmap(B);
  auto y = wmap(Y);
  const std::uint64_t D = A.rows();
  if (productOnCaller(threads, D, Y.cols(), A.cols())) {
    y.noalias() = a * b;
    return true;
  }
  // The predicate above has already failed with the same arguments, so productRows takes its
  // parallel branch here.
  productRows(
      threads, D, Y.cols(), A.cols(),
      [&](std::uint64_t s, std::uint64_t e) {
        // A job for rows [4, 7) writes only those rows of Y and reads the same rows of A and all
        // of B. Ranges are disjoint, so the jobs need no locking.
        y.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)).noalias() =
            a.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)) * b;
      },
      jobs);
  return true;
}

// Row i of A'B depends only on column i of A, so the work is divided over A's columns. Only A's
// size decides the split: 1000 x 99 stays on the caller however wide B is, while 1000 x 100
// exceeds 99999 and is split if threads allow.
template <int OY>
bool productATB(std::uint64_t threads, qtk::allocator* jobs, DenseMatrix<double, BlasOpsEigen, OY>& Y,
                const DenseMatrixCM& A, const DenseMatrixCM& B) {
  if (A.rows() != B.rows() || Y.rows() != A.cols() || Y.cols() != B.cols()) mismatch();
  auto a = cmap(A);
  auto b = cmap(B);
  auto y = wmap(Y);
  const std::uint64_t D = A.cols();
  if (A.rows() * A.cols() <= 99999 || serialThreads(threads) || D == 0) {
    y.noalias() = a.transpose() * b;
    return true;
  }
  runRanges(D, productJobCount(threads, D), productJobs(jobs), [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
    // Columns [s, e) of A are contiguous in its column-major buffer and become rows [s, e) of the
    // result.
    y.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)).noalias() =
        a.middleCols(static_cast<Idx>(s), static_cast<Idx>(e - s)).transpose() * b;
  });
  return true;
}

template <int OY>
bool productATV(std::uint64_t threads, qtk::allocator* jobs, DenseMatrix<double, BlasOpsEigen, OY>& Y,
                const DenseMatrixCM& A, const DenseMatrixCM& V) {
  // The vector maps below take only the row count, so without this test further columns would be
  // silently ignored.
  if (V.cols() != 1 || Y.cols() != 1) impl_kib::matrixError("Not a vector");
  if (A.rows() != V.rows() || Y.rows() != A.cols()) mismatch();
  auto a = cmap(A);
  Eigen::Map<const Eigen::VectorXd> v(V.getData(), static_cast<Idx>(V.rows()));
  // With a single column, row-major and column-major layouts coincide, so one plain vector map
  // serves either order of Y.
  Eigen::Map<Eigen::VectorXd> y(Y.getData(), static_cast<Idx>(Y.rows()));
  const std::uint64_t D = A.cols();
  if (A.rows() * A.cols() <= 99999 || serialThreads(threads) || D == 0) {
    y.noalias() = a.transpose() * v;
    return true;
  }
  runRanges(D, productJobCount(threads, D), productJobs(jobs), [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
    y.segment(static_cast<Idx>(s), static_cast<Idx>(e - s)).noalias() =
        a.middleCols(static_cast<Idx>(s), static_cast<Idx>(e - s)).transpose() * v;
  });
  return true;
}

// Runs on the calling thread whatever the policy's thread number. X needs at least two rows,
// because the sums are divided by n - 1.
template <int OR>
bool correlationImpl(const DenseMatrixCM& X, DenseMatrix<double, BlasOpsEigen, OR>& R, int covarianceOnly) {
  const std::uint64_t n = X.rows(), p = X.cols();
  R.resize(p, p);
  auto x = cmap(X);
  auto r = wmap(R);
  // The explicit vector type evaluates the means once; with auto, Eigen would keep an unevaluated
  // expression to be recomputed on use.
  const Eigen::RowVectorXd means = x.colwise().mean();
  // the centred copy in the allocator of X
  std::vector<double, qtk::stl_allocator<double>> zStore(static_cast<std::size_t>(n * p), 0.0, X.allocator());
  Eigen::Map<Eigen::MatrixXd, Eigen::AlignedMax> z(zStore.data(), static_cast<Idx>(n), static_cast<Idx>(p));
  z = x.rowwise() - means;
  // On centred columns this product holds the sums of squares and cross products. Column (1, 2, 3)
  // becomes (-1, 0, 1), giving 2, and after division by n - 1 = 2 a variance of 1.
  r.noalias() = z.transpose() * z;
  r /= (static_cast<double>(n) - 1.0);
  // The blocked product need not round (i, j) and (j, i) alike: the matrix
  // is made symmetric from its upper triangle.
  for (Idx j = 0; j < static_cast<Idx>(p); ++j)
    for (Idx i = j + 1; i < static_cast<Idx>(p); ++i) r(i, j) = r(j, i);
  if (covarianceOnly != 0) return true;
  // All deviations are collected before any cell is scaled, since scaling turns the diagonal they
  // come from into ones.
  Eigen::VectorXd s(static_cast<Idx>(p));
  for (Idx j = 0; j < static_cast<Idx>(p); ++j) {
    s(j) = std::sqrt(r(j, j));
    // The limit is absolute, so it depends on the units of the column. On refusal R already holds
    // the covariances.
    if (s(j) < 6.661338147750939e-16)
      impl_kib::matrixError(
          "Zero standard deviation in correlation matrix calculation, check for constant input columns");
  }
  // each covariance divided by the product of the two standard deviations
  for (Idx j = 0; j < static_cast<Idx>(p); ++j)
    for (Idx i = 0; i < static_cast<Idx>(p); ++i) r(i, j) /= s(i) * s(j);
  return true;
}

}  // namespace

BlasOpsBase::BlasOpsBase()
    : m_threadNum(static_cast<std::uint64_t>(std::max(1, getSysNumsCore()))), m_allocator(&getGlobalKIBAllocator()) {}

bool BlasOpsBase::correlation(const DenseMatrixCM& X, DenseMatrixCM& R, int covarianceOnly, int) const {
  return correlationImpl(X, R, covarianceOnly);
}

bool BlasOpsBase::correlation(const DenseMatrixCM& X, DenseMatrixRM& R, int covarianceOnly, int) const {
  return correlationImpl(X, R, covarianceOnly);
}

// Gauss-Jordan step on the leading n x n block; columns beyond n are untouched. For A = [4 2; 2 3]
// and k = 0 the result is [0.25 0.5; -0.5 2]. Sweeping k = 1 next gives the inverse [0.375 -0.25;
// -0.25 0.5]; sweeping k = 0 again instead restores A.
bool BlasOpsBase::sweep(DenseMatrixCM& A, std::uint64_t k) const {
  const std::uint64_t n = A.rows();
  if (k >= n) impl_kib::matrixError("Column number is out of range in sweep");
  if (A.cols() < n) impl_kib::matrixError("Coordinate are invalid");
  // The pivot is tested before anything is written: zero, not finite or
  // negligible against the largest diagonal element would spread inf/NaN.
  const double b = A(k, k);
  double scale = 0;
  // Infinite or NaN diagonal elements are left out, as an infinite scale would reject every pivot.
  // With a largest element of 1e6, pivots up to about 1e-6 in size are refused.
  for (std::uint64_t i = 0; i < n; ++i)
    if (std::isfinite(A(i, i))) scale = std::max(scale, std::fabs(A(i, i)));
  if (!std::isfinite(b) || !(std::fabs(b) > 1e-12 * std::max(scale, 1e-300)))
    impl_kib::matrixError("Pivot is zero or too small in sweep");
  // This turns A(k, k) into 1, which is why b was copied first. The other rows are then reduced
  // with the scaled pivot row.
  for (std::uint64_t i = 0; i < n; ++i) A(k, i) = A(k, i) / b;
  for (std::uint64_t j = 0; j < n; ++j) {
    if (j == k) continue;
    // Saved because the inner loop also passes l = k and cancels A(j, k) to zero before its final
    // value is stored.
    const double e = A(j, k);
    for (std::uint64_t l = 0; l < n; ++l) A(j, l) = A(j, l) - A(k, l) * e;
    A(j, k) = -e / b;
  }
  A(k, k) = 1.0 / b;
  return true;
}

// R may be A or B itself: each cell is computed from the same position only.
bool BlasOpsBase::matrixMinus(DenseMatrixCM& R, const DenseMatrixCM& A, const DenseMatrixCM& B) const {
  if (R.rows() != A.rows() || A.rows() != B.rows() || R.cols() != A.cols() || A.cols() != B.cols())
    impl_kib::matrixError("Dimension of matrices should be the same");
  const std::uint64_t r = R.rows(), m = R.cols(), t = m_threadNum;
  const auto rows = [&](std::uint64_t s, std::uint64_t e) {
    for (std::uint64_t j = 0; j < m; ++j)
      for (std::uint64_t i = s; i < e; ++i) R(i, j) = A(i, j) - B(i, j);
  };
  if (r * m > 4096 && t > 1) {
    // Roughly one job per 4096 cells, capped by threads and rows. A 1000 x 10 matrix on 8 threads
    // gives 10000 / 4096 + 1 = 3 jobs.
    const std::uint64_t parts = std::min({t, r, r * m / 4096 + 1});
    const RangeJobTexts texts{"ParallelMinusJob",
                              [r](std::ostream& os, std::uint64_t s, std::uint64_t e, std::uint64_t) {
                                os << "Number of rows: " << r << " Start: " << s << " End: " << e;
                              },
                              nullptr, m_allocator};
    runRanges(r, parts, texts, [&](std::uint64_t s, std::uint64_t e, std::uint64_t) { rows(s, e); });
    return true;
  }
  rows(0, r);
  return true;
}

bool BlasOpsEigen::matrixProduct(DenseMatrixRM& Y, const DenseMatrixRM& A, const DenseMatrixRM& B) const {
  return product(m_threadNum, m_allocator, Y, A, B);
}
bool BlasOpsEigen::matrixProduct(DenseMatrixCM& Y, const DenseMatrixCM& A, const DenseMatrixCM& B) const {
  return product(m_threadNum, m_allocator, Y, A, B);
}
bool BlasOpsEigen::matrixProductATB(DenseMatrixCM& Y, const DenseMatrixCM& A, const DenseMatrixCM& B) const {
  return productATB(m_threadNum, m_allocator, Y, A, B);
}
bool BlasOpsEigen::matrixProductATB(DenseMatrixRM& Y, const DenseMatrixCM& A, const DenseMatrixCM& B) const {
  return productATB(m_threadNum, m_allocator, Y, A, B);
}
// The result has one column, so on several threads the split starts at 257 rows, or earlier when A
// has more than 99999 columns.
bool BlasOpsEigen::matrixVectorProduct(DenseMatrixCM& y, const DenseMatrixCM& A, const DenseMatrixCM& v) const {
  if (v.cols() != 1 || y.cols() != 1) impl_kib::matrixError("Not a vector");
  if (A.cols() != v.rows() || y.rows() != A.rows()) mismatch();
  return product(m_threadNum, m_allocator, y, A, v);
}
bool BlasOpsEigen::matrixVectorProductATV(DenseMatrixCM& y, const DenseMatrixCM& A, const DenseMatrixCM& v) const {
  return productATV(m_threadNum, m_allocator, y, A, v);
}
bool BlasOpsEigen::matrixVectorProductATV(DenseMatrixRM& y, const DenseMatrixCM& A, const DenseMatrixCM& v) const {
  return productATV(m_threadNum, m_allocator, y, A, v);
}

// The body must accept any row range, including the empty (0, 0), and must tolerate running
// concurrently on disjoint ranges.
void productRows(std::uint64_t threads, std::uint64_t rows, std::uint64_t cols, std::uint64_t inner,
                 const std::function<void(std::uint64_t begin, std::uint64_t end)>& body, qtk::allocator* jobs) {
  if (productOnCaller(threads, rows, cols, inner)) {
    body(0, rows);
    return;
  }
  runRanges(rows, productJobCount(threads, rows), productJobs(jobs),
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) { body(s, e); });
}

}  // namespace ZFN_KIB
