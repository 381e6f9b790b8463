// DenseMatrix<T, Operation, StorageOrder>: the dense matrix of the analytics
// library, row-major (order 0) or column-major (order 1), owning its
// zero-filled buffer or wrapping a caller's buffer without copying. Element
// access is bounds-checked. Vector is an n x 1 column-major matrix;
// MatrixBlock and VectorBlock are non-owning views; applyCol reduces every
// column to one number in host jobs.
//
// Instantiated for double with BlasOpsEigen in both orders (DenseMatrix.cpp).
// Failures raise ERR_KIB_COMM_ERROR with the message as "MSG".
#pragma once

#include <cstddef>
#include <cstdint>

#include <qtk/containers.h>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/DataStorage.h"

namespace ZFN_KIB {

namespace impl_kib {
[[noreturn]] void matrixError(const char* message);
}

template <class Derived>
class MatrixBase {
public:
  virtual ~MatrixBase() = default;
  std::uint64_t rows() const { return m_rows; }
  std::uint64_t cols() const { return m_cols; }
  std::uint64_t colGroups() const { return m_colGroups; }
  void setColGroups(std::uint64_t g) { m_colGroups = g == 0 ? 1 : g; }
  qtk::allocator& allocator() const { return *m_allocator; }

protected:
  MatrixBase(std::uint64_t rows, std::uint64_t cols);
  MatrixBase(const MatrixBase&) = default;
  MatrixBase& operator=(const MatrixBase&) = default;
  std::uint64_t m_cols;
  std::uint64_t m_rows;
  std::uint64_t m_colGroups = 1;
  qtk::allocator* m_allocator;
};

template <class M>
class MatrixBlock;
template <class M>
class VectorBlock;
template <class M>
class VecReductionBase;

template <class T, class Operation, int StorageOrder>
class DenseMatrix : public MatrixBase<DenseMatrix<T, Operation, StorageOrder>> {
  using Base = MatrixBase<DenseMatrix<T, Operation, StorageOrder>>;

public:
  static constexpr int Order = StorageOrder;
  using value_type = T;
  using operation_type = Operation;

  DenseMatrix();
  DenseMatrix(std::uint64_t rows, std::uint64_t cols);
  DenseMatrix(T* data, std::uint64_t rows, std::uint64_t cols);
  // Deep copy into an owning matrix (an empty source gives an empty copy).
  DenseMatrix(const DenseMatrix& other);
  ~DenseMatrix() override;

  virtual T* getData() { return m_data; }
  virtual const T* getData() const { return m_data; }

  T& operator()(std::uint64_t i, std::uint64_t j) {
    if (i >= this->m_rows || j >= this->m_cols) impl_kib::matrixError("Coordinate are invalid");
    return m_data[index(i, j)];
  }
  const T& operator()(std::uint64_t i, std::uint64_t j) const {
    if (i >= this->m_rows || j >= this->m_cols) impl_kib::matrixError("Coordinate are invalid");
    return m_data[index(i, j)];
  }
  std::uint64_t index(std::uint64_t i, std::uint64_t j) const {
    return StorageOrder == 0 ? i * this->m_cols + j : i + j * this->m_rows;
  }

  // Reinterprets the buffer with the new shape (values keep their linear
  // positions); "Dimension can not be zero" for a zero extent.
  bool resize(std::uint64_t rows, std::uint64_t cols);

  // Equal shapes required ("Dimension of matrix in operator= should be the
  // same"); copies the elements.
  DenseMatrix& operator=(const DenseMatrix& other);

  MatrixBlock<DenseMatrix> block(std::uint64_t row, std::uint64_t col, std::uint64_t rows, std::uint64_t cols) const;
  VectorBlock<DenseMatrix> col(std::uint64_t j) const;
  bool applyCol(const VecReductionBase<DenseMatrix>& reduction, qtk::vector<double>& out) const;

  Operation& ops() { return m_ops; }
  const Operation& ops() const { return m_ops; }
  void setThreadNum(std::uint64_t n) { m_ops.setThreadNum(n); }
  const PlainDataStorage<T>& storage() const { return m_storage; }

  // Forwarding: this matrix is the result.
  template <class MA, class MB>
  bool matrixProduct(const MA& A, const MB& B) {
    return m_ops.matrixProduct(*this, A, B);
  }
  template <class MA, class MB>
  bool matrixProductATB(const MA& A, const MB& B) {
    return m_ops.matrixProductATB(*this, A, B);
  }
  template <class MA, class MV>
  bool matrixVectorProduct(const MA& A, const MV& v) {
    return m_ops.matrixVectorProduct(*this, A, v);
  }
  template <class MA, class MV>
  bool matrixVectorProductATV(const MA& A, const MV& v) {
    return m_ops.matrixVectorProductATV(*this, A, v);
  }
  template <class MA, class MB>
  bool matrixMinus(const MA& A, const MB& B) {
    return m_ops.matrixMinus(*this, A, B);
  }
  bool sweep(std::uint64_t k) requires(StorageOrder == 1) { return m_ops.sweep(*this, k); }
  template <class MR>
  bool colPearsonCor(MR& R) const {
    return m_ops.correlation(*this, R, 0, 0);
  }
  template <class MR>
  bool colCov(MR& R) const {
    return m_ops.correlation(*this, R, 1, 0);
  }

private:
  PlainDataStorage<T> m_storage;
  T* m_data;
  Operation m_ops;
};

using DenseMatrixRM = DenseMatrix<double, BlasOpsEigen, 0>;
using DenseMatrixCM = DenseMatrix<double, BlasOpsEigen, 1>;

// An n x 1 column-major matrix.
class Vector : public DenseMatrix<double, BlasOpsEigen, 1> {
public:
  Vector() = default;
  explicit Vector(std::uint64_t n) : DenseMatrix(n, 1) {}
  Vector(double* data, std::uint64_t n) : DenseMatrix(data, n, 1) {}
  double& operator[](std::uint64_t k) {
    if (k >= storage().size()) impl_kib::matrixError("Coordinae is invalid");
    return getData()[k];
  }
  const double& operator[](std::uint64_t k) const {
    if (k >= storage().size()) impl_kib::matrixError("Coordinae is invalid");
    return getData()[k];
  }
};

// A rectangular view of a parent matrix (which must outlive it).
template <class M>
class MatrixBlock : public MatrixBase<MatrixBlock<M>> {
public:
  MatrixBlock(const M* parent, std::uint64_t row, std::uint64_t col, std::uint64_t rows, std::uint64_t cols);
  ~MatrixBlock() override = default;
  const typename M::value_type& operator()(std::uint64_t i, std::uint64_t j) const {
    if (i >= this->m_rows || j >= this->m_cols) impl_kib::matrixError("Coordinate are invalid");
    return (*m_parent)(m_row + i, m_col + j);
  }
  const M* parent() const { return m_parent; }
  std::uint64_t firstRow() const { return m_row; }
  std::uint64_t firstCol() const { return m_col; }

protected:
  const M* m_parent;
  std::uint64_t m_row;
  std::uint64_t m_col;
};

// One row (1 x n) or column (n x 1) of a parent matrix.
template <class M>
class VectorBlock : public MatrixBlock<M> {
public:
  VectorBlock(const M* parent, bool isRow, std::uint64_t index)
      : MatrixBlock<M>(parent, isRow ? index : 0, isRow ? 0 : index, isRow ? 1 : parent->rows(),
                       isRow ? parent->cols() : 1),
        m_isRow(isRow),
        m_index(index) {}
  const typename M::value_type& operator[](std::uint64_t k) const {
    if (m_isRow ? k >= this->m_cols : k >= this->m_rows) impl_kib::matrixError("Coordinate is invalid");
    return m_isRow ? (*this)(0, k) : (*this)(k, 0);
  }
  std::uint64_t size() const { return m_isRow ? this->m_cols : this->m_rows; }
  bool isRow() const { return m_isRow; }
  std::uint64_t index() const { return m_index; }

private:
  bool m_isRow;
  std::uint64_t m_index;
};

// A reduction of one row or column view to a number (must keep no state
// between calls: applyCol calls it from several jobs at once).
template <class M>
class VecReductionBase {
public:
  virtual double operator()(const VectorBlock<M>& v) const = 0;
  virtual ~VecReductionBase() = default;
};

// Sum of the squares of the view's elements.
template <class M>
class VecSumSq : public VecReductionBase<M> {
public:
  double operator()(const VectorBlock<M>& v) const override {
    double s = 0;
    for (std::uint64_t k = 0; k < v.size(); ++k) s += v[k] * v[k];
    return s;
  }
};

extern template class MatrixBase<DenseMatrixRM>;
extern template class MatrixBase<DenseMatrixCM>;
extern template class DenseMatrix<double, BlasOpsEigen, 0>;
extern template class DenseMatrix<double, BlasOpsEigen, 1>;
extern template class MatrixBlock<DenseMatrixRM>;
extern template class MatrixBlock<DenseMatrixCM>;

}  // namespace ZFN_KIB
