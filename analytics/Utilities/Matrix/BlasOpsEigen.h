// Operation policies of the dense matrix. BlasOpsBase: covariance and
// correlation of columns, the sweep operator and the element-wise difference
// (parallel above 4,096 elements). BlasOpsEigen adds the four products A*B,
// A'*B, A*v and A'*v, each run as one Eigen product on the calling thread or
// split into contiguous row (or column) ranges computed by host jobs.
//
// An operation is called on the policy of its RESULT matrix, result first:
//   R.ops().matrixProduct(R, A, B);    // or R.matrixProduct(A, B)
// The result must already have its final shape; it is overwritten. A failure
// inside a job is rethrown on the calling thread after all jobs have ended.
// Defined with Eigen in BlasOpsEigen.cpp for DenseMatrix<double,
// BlasOpsEigen, 0|1> operands (RM row-major, CM column-major; a Vector is a
// CM matrix of one column).
#pragma once

#include <cstdint>
#include <functional>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class BlasOpsEigen;
template <class T, class Operation, int StorageOrder>
class DenseMatrix;
using DenseMatrixRM = DenseMatrix<double, BlasOpsEigen, 0>;
using DenseMatrixCM = DenseMatrix<double, BlasOpsEigen, 1>;

class BlasOpsBase {
public:
  BlasOpsBase();
  void setThreadNum(std::uint64_t n) { m_threadNum = n; }
  std::uint64_t getThreadNum() const { return m_threadNum; }
  qtk::allocator& allocator() const { return *m_allocator; }

  // R (resized to p x p) = sample covariance (covarianceOnly != 0) or
  // Pearson correlation of the columns of the n x p matrix X. A column
  // whose standard deviation is below 3 * 2^-52 is refused for the
  // correlation.
  bool correlation(const DenseMatrixCM& X, DenseMatrixCM& R, int covarianceOnly, int option = 0) const;
  bool correlation(const DenseMatrixCM& X, DenseMatrixRM& R, int covarianceOnly, int option = 0) const;

  // Sweeps the symmetric n x n matrix A in place on pivot k. A pivot that
  // is zero, not finite or negligible against the diagonal is refused
  // (A is left unchanged).
  bool sweep(DenseMatrixCM& A, std::uint64_t k) const;

  // R = A - B element by element (R, A, B of equal shapes).
  bool matrixMinus(DenseMatrixCM& R, const DenseMatrixCM& A, const DenseMatrixCM& B) const;

protected:
  std::uint64_t m_threadNum;
  qtk::allocator* m_allocator;
};

class BlasOpsEigen : public BlasOpsBase {
public:
  bool matrixProduct(DenseMatrixRM& Y, const DenseMatrixRM& A, const DenseMatrixRM& B) const;
  bool matrixProduct(DenseMatrixCM& Y, const DenseMatrixCM& A, const DenseMatrixCM& B) const;
  bool matrixProductATB(DenseMatrixCM& Y, const DenseMatrixCM& A, const DenseMatrixCM& B) const;
  bool matrixProductATB(DenseMatrixRM& Y, const DenseMatrixCM& A, const DenseMatrixCM& B) const;
  bool matrixVectorProduct(DenseMatrixCM& y, const DenseMatrixCM& A, const DenseMatrixCM& v) const;
  bool matrixVectorProductATV(DenseMatrixCM& y, const DenseMatrixCM& A, const DenseMatrixCM& v) const;
  bool matrixVectorProductATV(DenseMatrixRM& y, const DenseMatrixCM& A, const DenseMatrixCM& v) const;
};

// The split of [0, D) into n contiguous ranges (n >= 1): the first D mod n
// ranges are one longer. start(k) for k = 0..n (start(n) = D).
std::uint64_t splitStart(std::uint64_t D, std::uint64_t n, std::uint64_t k);

// Job count of a parallel product: min(threads, D, workers), at least 1.
std::uint64_t productJobCount(std::uint64_t threads, std::uint64_t D);

// How the product Y = A B (Y rows x cols, A's column count `inner`) runs:
// body(begin, end) over all rows on the calling thread when Y has at most
// 256 cells and inner is at most 99999, or on 0 or 1 threads, or without
// rows; otherwise over the row ranges of productJobCount(threads, rows)
// "matrixProductJob" jobs, made in `jobs` (a policy's allocator; none: the
// heap).
void productRows(std::uint64_t threads, std::uint64_t rows, std::uint64_t cols, std::uint64_t inner,
                 const std::function<void(std::uint64_t begin, std::uint64_t end)>& body,
                 qtk::allocator* jobs = nullptr);

}  // namespace ZFN_KIB
