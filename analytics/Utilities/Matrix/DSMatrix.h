// DSMatrix: the design matrix of the linear models with many sparse columns:
// n rows, d dense columns (colDense, column-major) and s sparse columns
// (colSparse, compressed by column), addressed by one global column index,
// dense columns first. rowDense / rowSparse are the row-access copies that a
// data loader may fill. Products with a dense matrix, A'B, A'diag(w)A, A v
// and A'v run serially up to 99,999 cells of A (or with one thread) and
// otherwise over contiguous row blocks in host jobs; results of the jobs are
// written to disjoint rows or to per-job partials added in job order, and a
// failure inside a job is rethrown. Without sparse columns A B, A'B, A'M, A v,
// A'v and A'diag(w)A are the dense products of EigenMatrixVectorOperation.h,
// with their jobs; A B and A'M compute each job's range with the row-block
// kernels (every entry the same sum whatever the ranges), which read A once
// where a general product would first copy it.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <qtk/containers.h>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace dense_sparse_matrix {

class DSMatrix {
public:
  using MatrixXd = Eigen::MatrixXd;
  using RowMatrixXd = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  using SparseCol = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
  using SparseRow = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
  using ConstVec = Eigen::Ref<const Eigen::VectorXd>;
  using ConstMat = Eigen::Ref<const Eigen::MatrixXd>;

  explicit DSMatrix(qtk::allocator& allocator);
  DSMatrix(const DSMatrix&) = delete;
  DSMatrix& operator=(const DSMatrix&) = delete;

  MatrixXd colDense;
  SparseCol colSparse;
  RowMatrixXd rowDense;
  SparseRow rowSparse;
  int flag = 1;

  // The dense block the products and the row operations read: colDense, or
  // after denseInAllocator the block held in the matrix's allocator.
  Eigen::Map<MatrixXd> dense() {
    return m_denseInAllocator ? Eigen::Map<MatrixXd>(m_denseStore.data(), m_denseRows, m_denseCols)
                              : Eigen::Map<MatrixXd>(colDense.data(), colDense.rows(), colDense.cols());
  }
  Eigen::Map<const MatrixXd> dense() const {
    return m_denseInAllocator ? Eigen::Map<const MatrixXd>(m_denseStore.data(), m_denseRows, m_denseCols)
                              : Eigen::Map<const MatrixXd>(colDense.data(), colDense.rows(), colDense.cols());
  }
  // Makes the dense block n x d doubles (0) in the allocator the matrix was
  // made with, instead of colDense (which is emptied). The caller asks for
  // the memory first.
  void denseInAllocator(Eigen::Index n, Eigen::Index d);
  // The same with the n x d cells (column-major) given, in the matrix's
  // allocator.
  void denseInAllocator(Eigen::Index n, Eigen::Index d, qtk::vector<double>&& cells);
  // Keeps the first d columns of the dense block held in the allocator.
  void denseKeepLeft(Eigen::Index d);
  // The sparse columns the products and the row operations read: colSparse,
  // or after sparseInAllocator the compressed columns held in the matrix's
  // allocator.
  using SparseColView = Eigen::Map<const SparseCol>;
  SparseColView sparse() const {
    if (m_sparseInAllocator)
      return SparseColView(m_sparseRows, static_cast<Eigen::Index>(m_sparseOuter.size()) - 1,
                           static_cast<Eigen::Index>(m_sparseInner.size()), m_sparseOuter.data(), m_sparseInner.data(),
                           m_sparseValues.data());
    return SparseColView(colSparse.rows(), colSparse.cols(), colSparse.nonZeros(), colSparse.outerIndexPtr(),
                         colSparse.innerIndexPtr(), colSparse.valuePtr(), colSparse.innerNonZeroPtr());
  }
  // Takes the compressed columns of n rows (outer: one start per column and
  // the end, inner: the ascending rows of each column, values) made in the
  // matrix's allocator, instead of colSparse (which is emptied).
  void sparseInAllocator(Eigen::Index n, qtk::vector<int>&& outer, qtk::vector<int>&& inner,
                         qtk::vector<double>&& values);

  std::uint32_t rows() const { return static_cast<std::uint32_t>(dense().rows()); }
  std::uint32_t denseCols() const { return static_cast<std::uint32_t>(dense().cols()); }
  std::uint32_t sparseCols() const { return static_cast<std::uint32_t>(sparse().outerSize()); }
  std::uint32_t cols() const { return denseCols() + sparseCols(); }

  // Standardises the dense columns in place and appends one mean and one
  // scale per column (0 and 0 for each sparse column). scale = sqrt(ss/n)
  // for selector 2, else sqrt(ss/(n-1)). A column whose scale is 0 or not
  // defined (constant, or a single row) records scale 0 and is unchanged.
  void standardize(qtk::vector<double>& means, qtk::vector<double>& scales, int selector);
  // Reverses standardize on the dense columns: x = mean + scale * x, for a
  // scale of 0 too (the column becomes its mean, the value a constant column
  // had). A column whose scale is not finite is left as is.
  void restoreMatrix(const qtk::vector<double>& means, const qtk::vector<double>& scales);

  double rowInnerProduct(std::uint32_t i, std::uint32_t j) const;
  // Exchanges rows i and j of the row-access copies (rowDense, rowSparse) in
  // place; the sparse part is compressed first and only the storage between
  // the two rows moves.
  void swapRows(std::uint32_t i, std::uint32_t j);
  static void rowInnerProduct(const DSMatrix& A, int i, const DSMatrix& B, int j, double& result);
  void rowDotProduct(std::uint32_t i, ConstVec v, double& result) const;
  // vec (d + s entries) += factor * row i, or = factor * row i without
  // accumulate (then every sparse position of the row, stored or not, is
  // written: the positions without an entry become 0).
  void add(std::uint32_t i, qtk::vector<double>& vec, double factor, bool accumulate) const;
  // r -= factor * (column j .* v).
  void cwiseProduct(std::uint32_t j, ConstVec v, Eigen::Ref<Eigen::VectorXd> r, double factor) const;
  // v += factor * column j.
  void dotProduct(std::uint32_t j, Eigen::Ref<Eigen::VectorXd> v, double factor) const;
  double innerProduct(std::uint32_t j, ConstVec v) const;

  // R (n x m) = A B; B's first d rows pair with the dense columns, its last
  // s rows with the sparse columns.
  static void matrixProduct(const DSMatrix& A, ConstMat B, MatrixXd& R, qtk::allocator* allocator,
                            std::uint32_t threads);
  // The same into caller memory (e.g. a work matrix of a named allocator),
  // which must be n x m.
  static void matrixProduct(const DSMatrix& A, ConstMat B, Eigen::Ref<MatrixXd> R, qtk::allocator* allocator,
                            std::uint32_t threads);
  // R ((dA + sA) x (dB + sB)) = A' B, every block included; when A has no
  // sparse columns, R (dA x dB) = A's dense block' B's dense block, and B's
  // sparse columns are not used.
  static void matrixProductATB(const DSMatrix& A, const DSMatrix& B, MatrixXd& R, qtk::allocator* allocator,
                               std::uint32_t threads);
  // G ((d + s) x m) = A' M for a dense M of n rows, the rows of the dense
  // columns first; the same row-block jobs as matrixProductATWA, partials
  // added in job order.
  static void matrixProductATM(const DSMatrix& A, ConstMat M, MatrixXd& G, qtk::allocator* allocator,
                               std::uint32_t threads);
  // R ((d + s) x (d + s)) = A' diag(w) A.
  static void matrixProductATWA(const DSMatrix& A, ConstVec w, MatrixXd& R, qtk::allocator* allocator,
                                std::uint32_t threads);
  // y (n) = A v; v's first d entries pair with the dense columns, its last
  // s with the sparse columns. A vector y is resized; a mapped y (caller
  // memory, e.g. a work vector of a named allocator) must have n entries.
  static void matrixVectorProduct(const DSMatrix& A, ConstVec v, Eigen::VectorXd& y, qtk::allocator* allocator,
                                  std::uint32_t threads);
  static void matrixVectorProduct(const DSMatrix& A, ConstVec v, Eigen::Ref<Eigen::VectorXd> y,
                                  qtk::allocator* allocator, std::uint32_t threads);
  // y (d + s) = A' v; a mapped y must have d + s entries.
  static void matrixVectorProductATV(const DSMatrix& A, ConstVec v, Eigen::VectorXd& y, qtk::allocator* allocator,
                                     std::uint32_t threads);
  static void matrixVectorProductATV(const DSMatrix& A, ConstVec v, Eigen::Ref<Eigen::VectorXd> y,
                                     qtk::allocator* allocator, std::uint32_t threads);
  // y (d + s) = A' (v - u), or A' v without u, for a caller that takes other
  // last bits than the form above: the dense columns are summed by row
  // tiles, eight columns per pass over a tile of v (fused multiply-adds
  // where the CPU has AVX2 and FMA, a plain loop elsewhere), so that v is
  // read once rather than once per few columns, and v - u is formed tile by
  // tile, never stored. The jobs and their ranges are those of the form
  // above.
  struct TiledSum {
    const double* minus = nullptr;  // u (n entries), or null
  };
  static void matrixVectorProductATV(const DSMatrix& A, ConstVec v, Eigen::Ref<Eigen::VectorXd> y,
                                     qtk::allocator* allocator, std::uint32_t threads, TiledSum tiled);

  // Row-block kernels for callers that fuse their own work per block of
  // rows: they read rows [r0, r0 + len) of A in place (no packed copy, no
  // temporaries) and run on the calling thread. sparseRows is the sparse
  // part in row-major form (a SparseRow copy of colSparse; ignored without
  // sparse columns).
  // S (len x m, column-major, leading dimension len) = those rows times B;
  // B as in matrixProduct.
  void rowBlockProduct(std::uint32_t r0, std::uint32_t len, ConstMat B, const SparseRow& sparseRows, double* S) const;
  // G ((d + s) x m, column-major, leading dimension d + s) += those rows'
  // transpose times M (len x m, column-major, leading dimension len).
  void rowBlockProductATM(std::uint32_t r0, std::uint32_t len, const double* M, std::uint32_t m,
                          const SparseRow& sparseRows, double* G) const;

  // Whether a row-block product over this matrix runs on the calling thread:
  // at most 99,999 cells, one thread, or no rows.
  bool serialProduct(std::uint32_t threads) const;
  // Jobs of a product over this matrix: 1 for the serial path.
  std::uint32_t jobCount(std::uint32_t threads) const;

private:
  qtk::vector<double> m_denseStore;
  Eigen::Index m_denseRows = 0, m_denseCols = 0;
  bool m_denseInAllocator = false;
  qtk::vector<int> m_sparseOuter, m_sparseInner;
  qtk::vector<double> m_sparseValues;
  Eigen::Index m_sparseRows = 0;
  bool m_sparseInAllocator = false;
};

}  // namespace dense_sparse_matrix
}  // namespace ZFN_KIB
