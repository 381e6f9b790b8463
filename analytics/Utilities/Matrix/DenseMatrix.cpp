/*
 * Builds, reshapes, copies and views dense matrices whose elements live in a PlainDataStorage.
 * Each matrix caches the storage's pointer in m_data, so resize has to refresh it together with
 * the shape. Blocks and columns are views that read through the parent matrix, and applyCol hands
 * such column views to a reduction from several jobs. Failed checks end in matrixError, which
 * raises instead of returning.
 */
#include "Utilities/Matrix/DenseMatrix.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace impl_kib {
void matrixError(const char* message) { KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", message); }
}  // namespace impl_kib

// One column group is the default, so applyCol runs as a single job until setColGroups asks for
// more.
template <class Derived>
MatrixBase<Derived>::MatrixBase(std::uint64_t rows, std::uint64_t cols)
    : m_cols(cols), m_rows(rows), m_colGroups(1), m_allocator(&getGlobalKIBAllocator()) {}

template <class T, class Operation, int StorageOrder>
DenseMatrix<T, Operation, StorageOrder>::DenseMatrix()
    : Base(0, 0), m_storage(getGlobalKIBAllocator()), m_data(m_storage.data()) {
  m_ops.setThreadNum(static_cast<std::uint64_t>(getSysNumsCore()));
}

// A zero extent makes rows * cols zero, which the storage constructor rejects by raising.
template <class T, class Operation, int StorageOrder>
DenseMatrix<T, Operation, StorageOrder>::DenseMatrix(std::uint64_t rows, std::uint64_t cols)
    : Base(rows, cols), m_storage(rows * cols, getGlobalKIBAllocator()), m_data(m_storage.data()) {
  m_ops.setThreadNum(static_cast<std::uint64_t>(getSysNumsCore()));
}

template <class T, class Operation, int StorageOrder>
DenseMatrix<T, Operation, StorageOrder>::DenseMatrix(T* data, std::uint64_t rows, std::uint64_t cols)
    : Base(rows, cols), m_storage(data, rows * cols, getGlobalKIBAllocator()), m_data(data) {
  m_ops.setThreadNum(static_cast<std::uint64_t>(getSysNumsCore()));
}

// The copy begins as an empty owning matrix and gets its own buffer from resize, so copying a
// matrix that wraps caller memory doesn't share that memory. An empty source must skip resize,
// which raises on zero extents.
template <class T, class Operation, int StorageOrder>
DenseMatrix<T, Operation, StorageOrder>::DenseMatrix(const DenseMatrix& other)
    : Base(0, 0), m_storage(getGlobalKIBAllocator()), m_data(m_storage.data()), m_ops(other.m_ops) {
  if (other.m_rows != 0 && other.m_cols != 0) {
    resize(other.m_rows, other.m_cols);
    std::copy(other.m_data, other.m_data + other.m_rows * other.m_cols, m_data);
  }
}

template <class T, class Operation, int StorageOrder>
DenseMatrix<T, Operation, StorageOrder>::~DenseMatrix() = default;

// Only the linear order survives: in row-major order, going from 2 x 3 to 3 x 2 moves the element
// at (1, 0), position 3, to (1, 1).
template <class T, class Operation, int StorageOrder>
bool DenseMatrix<T, Operation, StorageOrder>::resize(std::uint64_t rows, std::uint64_t cols) {
  if (rows == 0 || cols == 0) impl_kib::matrixError("Dimension can not be zero");
  // The storage goes first because it can raise; the old shape then still matches the buffer.
  if (!m_storage.resize(rows * cols)) return false;
  this->m_rows = rows;
  this->m_cols = cols;
  m_data = m_storage.data();
  return true;
}

template <class T, class Operation, int StorageOrder>
DenseMatrix<T, Operation, StorageOrder>& DenseMatrix<T, Operation, StorageOrder>::operator=(const DenseMatrix& other) {
  if (this == &other) return *this;
  // Assignment never reshapes. It writes into the existing buffer, so a wrapping target changes
  // the caller's memory.
  if (this->m_rows != other.m_rows || this->m_cols != other.m_cols)
    impl_kib::matrixError("Dimension of matrix in operator= should be the same");
  const T* src = other.getData();
  // memmove rather than memcpy, since two matrices may wrap overlapping memory.
  if (src != nullptr && this->m_rows * this->m_cols > 0)
    std::memmove(m_data, src, sizeof(T) * this->m_rows * this->m_cols);
  return *this;
}

template <class T, class Operation, int StorageOrder>
MatrixBlock<DenseMatrix<T, Operation, StorageOrder>> DenseMatrix<T, Operation, StorageOrder>::block(
    std::uint64_t row, std::uint64_t col, std::uint64_t rows, std::uint64_t cols) const {
  // The far edge is exclusive: with 5 rows, row 3 and 2 rows pass because 3 + 2 = 5, while 3 rows
  // raise.
  if (row >= this->m_rows || col >= this->m_cols || rows < 1 || cols < 1 || row + rows > this->m_rows ||
      col + cols > this->m_cols)
    impl_kib::matrixError("Block size is invalid");
  return MatrixBlock<DenseMatrix>(this, row, col, rows, cols);
}

template <class T, class Operation, int StorageOrder>
VectorBlock<DenseMatrix<T, Operation, StorageOrder>> DenseMatrix<T, Operation, StorageOrder>::col(
    std::uint64_t j) const {
  if (j >= this->m_cols) impl_kib::matrixError("Coordinate are invalid");
  return VectorBlock<DenseMatrix>(this, false, j);
}

template <class T, class Operation, int StorageOrder>
bool DenseMatrix<T, Operation, StorageOrder>::applyCol(const VecReductionBase<DenseMatrix>& reduction,
                                                       qtk::vector<double>& out) const {
  // out is never resized here; it needs at least one entry per column, and any beyond that stay
  // untouched.
  if (out.size() < this->m_cols) impl_kib::matrixError("Dimension of matrices do not match");
  if (this->m_cols == 0) return true;
  // g - 1 jobs of cols / g columns and one over the rest (a zero share makes
  // only that one), each a "VecApplyJob" in the matrix's allocator
  const std::uint64_t g = this->m_colGroups == 0 ? 1 : this->m_colGroups;
  // With 10 columns and 4 groups the jobs take 2, 2, 2 and 4 columns; with 3 columns, 3 / 4 is 0
  // and one job takes all three.
  const std::uint64_t jobs = this->m_cols / g > 0 ? g : 1;
  const RangeJobTexts texts{"VecApplyJob",
                            [](std::ostream& os, std::uint64_t begin, std::uint64_t end, std::uint64_t) {
                              os << "Begin index: " << begin << " Vector size: " << end - begin;
                            },
                            nullptr, this->m_allocator};
  runRanges(this->m_cols, jobs, RangeSplit::lastTakesRest, texts,
            [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
              // Each job writes only the entries of its own columns, so the jobs share out without
              // a lock.
              for (std::uint64_t k = begin; k < end; ++k) {
                VectorBlock<DenseMatrix> view(this, false, k);
                out[k] = reduction(view);
              }
            });
  return true;
}

// No bounds are checked here; block() and col() do that before they build a view.
template <class M>
MatrixBlock<M>::MatrixBlock(const M* parent, std::uint64_t row, std::uint64_t col, std::uint64_t rows,
                            std::uint64_t cols)
    : MatrixBase<MatrixBlock<M>>(rows, cols), m_parent(parent), m_row(row), m_col(col) {}

// The member templates are defined in this source file, so another element type, operation or
// order needs its own instantiation here to link.
template class MatrixBase<DenseMatrixRM>;
template class MatrixBase<DenseMatrixCM>;
template class DenseMatrix<double, BlasOpsEigen, 0>;
template class DenseMatrix<double, BlasOpsEigen, 1>;
template class MatrixBase<MatrixBlock<DenseMatrixRM>>;
template class MatrixBase<MatrixBlock<DenseMatrixCM>>;
template class MatrixBlock<DenseMatrixRM>;
template class MatrixBlock<DenseMatrixCM>;

}  // namespace ZFN_KIB
