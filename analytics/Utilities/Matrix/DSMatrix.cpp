#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/DSMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/BlockProduct.h"
#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/VectorMathAvx2.h"

namespace ZFN_KIB {
namespace dense_sparse_matrix {

namespace {

using Idx = Eigen::Index;

// Calls f(row, value) for the stored entries of column j of a column-major
// compressed matrix whose rows lie in [s, e).
template <class M, class F>
void forColumnRange(const M& m, Idx j, Idx s, Idx e, F&& f) {
  const int* inner = m.innerIndexPtr();
  const double* values = m.valuePtr();
  const Idx begin = m.outerIndexPtr()[j];
  const Idx end = m.innerNonZeroPtr() ? begin + m.innerNonZeroPtr()[j] : m.outerIndexPtr()[j + 1];
  const int* first = std::lower_bound(inner + begin, inner + end, static_cast<int>(s));
  for (const int* p = first; p != inner + end && *p < e; ++p) f(static_cast<Idx>(*p), values[p - inner]);
}

template <class M, class F>
void forColumn(const M& m, Idx j, F&& f) {
  for (typename M::InnerIterator it(m, j); it; ++it) f(static_cast<Idx>(it.row()), it.value());
}

// Calls f(i, column, value) for the stored entries of rows r0 + i, i in
// [0, len), of a row-major compressed matrix.
template <class M, class F>
void forRowBlock(const M& m, Idx r0, Idx len, F&& f) {
  const int* outer = m.outerIndexPtr();
  const int* inner = m.innerIndexPtr();
  const double* values = m.valuePtr();
  for (Idx i = 0; i < len; ++i)
    for (int p = outer[r0 + i]; p < outer[r0 + i + 1]; ++p) f(i, static_cast<Idx>(inner[p]), values[p]);
}

// The sparse columns of A in row-major form (the columns of each row
// ascending), held in `allocator` when given.
class SparseRowCopy {
public:
  SparseRowCopy(const DSMatrix::SparseColView& a, qtk::allocator* allocator)
      : m_outer(static_cast<std::size_t>(a.rows()) + 1, 0, stlOf<int>(allocator)),
        m_inner(static_cast<std::size_t>(a.nonZeros()), 0, stlOf<int>(allocator)),
        m_values(static_cast<std::size_t>(a.nonZeros()), 0.0, stlOf<double>(allocator)),
        m_rows(a.rows()),
        m_cols(a.cols()) {
    for (Idx j = 0; j < a.outerSize(); ++j)
      for (DSMatrix::SparseColView::InnerIterator it(a, j); it; ++it) ++m_outer[static_cast<std::size_t>(it.row()) + 1];
    for (std::size_t r = 0; r < static_cast<std::size_t>(m_rows); ++r) m_outer[r + 1] += m_outer[r];
    qtk::vector<int> next(m_outer.begin(), m_outer.end() - 1, stlOf<int>(allocator));
    for (Idx j = 0; j < a.outerSize(); ++j)
      for (DSMatrix::SparseColView::InnerIterator it(a, j); it; ++it) {
        const int at = next[static_cast<std::size_t>(it.row())]++;
        m_inner[static_cast<std::size_t>(at)] = static_cast<int>(j);
        m_values[static_cast<std::size_t>(at)] = it.value();
      }
  }
  Eigen::Map<const DSMatrix::SparseRow> view() const {
    return {m_rows, m_cols, static_cast<Idx>(m_values.size()), m_outer.data(), m_inner.data(), m_values.data()};
  }

private:
  template <class T>
  static qtk::stl_allocator<T> stlOf(qtk::allocator* allocator) {
    return allocator ? qtk::stl_allocator<T>(*allocator) : qtk::stl_allocator<T>();
  }
  qtk::vector<int> m_outer, m_inner;
  qtk::vector<double> m_values;
  Idx m_rows, m_cols;
};

// The text a product's jobs show the host as method and details: the
// products of a left operand with a matrix, a vector or M and the
// transposed-A products with a vector are "dense-sparse matrix product", the
// products of Aᵀ with B and with diag(w)·A are "product".
constexpr const char* kDenseSparseProduct = "dense-sparse matrix product";
constexpr const char* kProduct = "product";
// The dense products' texts, for a matrix without sparse columns.
constexpr const char* kDenseProduct = "matrixProductJob";
constexpr const char* kDenseTransposedProduct = "matrixProductAtJob";

// Runs body(s, e, job) over the row blocks of the product (one block on the
// serial path).
template <class F>
void overRows(const DSMatrix& A, std::uint32_t threads, qtk::allocator* allocator, F&& body,
              const char* text = kDenseSparseProduct) {
  if (A.serialProduct(threads)) {
    body(Idx(0), static_cast<Idx>(A.rows()), std::uint64_t(0));
    return;
  }
  // past the serial size, a lone block (one worker) still runs as a job
  runRanges(A.rows(), A.jobCount(threads), RangeJobTexts{text, fixedDetails(text), nullptr, allocator},
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t job) {
              body(static_cast<Idx>(s), static_cast<Idx>(e), job);
            });
}

#ifdef ZFN_VECTOR_MATH_AVX2

// G[k ld + j] += x_j . M_k over L rows for the dense columns j < d and the
// m columns of M (leading dimension ldM): two columns of X against four of
// M at a time.
__attribute__((target("avx2,fma"))) void denseBlockATMAvx2(const double* x, Idx n, Idx d, const double* M, Idx ldM,
                                                           Idx m, Idx L, double* G, Idx ld) {
  const Idx L4 = L & ~Idx{3};
  for (Idx k = 0; k < m; k += 4) {
    const Idx C = std::min<Idx>(4, m - k);
    const double* mk = M + k * ldM;
    Idx j = 0;
    for (; j + 2 <= d; j += 2) {
      const double* x0 = x + j * n;
      const double* x1 = x0 + n;
      __m256d s0[4], s1[4];
      for (int c = 0; c < 4; ++c) s0[c] = s1[c] = _mm256_setzero_pd();
      if (C == 4) {
        for (Idx i = 0; i < L4; i += 4) {
          const __m256d a0 = _mm256_loadu_pd(x0 + i), a1 = _mm256_loadu_pd(x1 + i);
          for (int c = 0; c < 4; ++c) {
            const __m256d v = _mm256_loadu_pd(mk + c * ldM + i);
            s0[c] = _mm256_fmadd_pd(a0, v, s0[c]);
            s1[c] = _mm256_fmadd_pd(a1, v, s1[c]);
          }
        }
      } else {
        for (Idx i = 0; i < L4; i += 4) {
          const __m256d a0 = _mm256_loadu_pd(x0 + i), a1 = _mm256_loadu_pd(x1 + i);
          for (Idx c = 0; c < C; ++c) {
            const __m256d v = _mm256_loadu_pd(mk + c * ldM + i);
            s0[c] = _mm256_fmadd_pd(a0, v, s0[c]);
            s1[c] = _mm256_fmadd_pd(a1, v, s1[c]);
          }
        }
      }
      for (Idx c = 0; c < C; ++c) {
        double t0 = hsumAvx2(s0[c]), t1 = hsumAvx2(s1[c]);
        for (Idx i = L4; i < L; ++i) {
          t0 += x0[i] * mk[c * ldM + i];
          t1 += x1[i] * mk[c * ldM + i];
        }
        G[(k + c) * ld + j] += t0;
        G[(k + c) * ld + j + 1] += t1;
      }
    }
    for (; j < d; ++j) {
      const double* x0 = x + j * n;
      for (Idx c = 0; c < C; ++c) {
        __m256d s = _mm256_setzero_pd();
        for (Idx i = 0; i < L4; i += 4)
          s = _mm256_fmadd_pd(_mm256_loadu_pd(x0 + i), _mm256_loadu_pd(mk + c * ldM + i), s);
        double t = hsumAvx2(s);
        for (Idx i = L4; i < L; ++i) t += x0[i] * mk[c * ldM + i];
        G[(k + c) * ld + j] += t;
      }
    }
  }
}

#endif

// denseBlockATMAvx2 where the CPU has AVX2 and FMA, else one dot product
// per entry.
void denseBlockATM(const double* x, Idx n, Idx d, const double* M, Idx ldM, Idx m, Idx L, double* G, Idx ld) {
#ifdef ZFN_VECTOR_MATH_AVX2
  if (vectorMathHasAvx2Fma()) {
    denseBlockATMAvx2(x, n, d, M, ldM, m, L, G, ld);
    return;
  }
#endif
  for (Idx k = 0; k < m; ++k) {
    const Eigen::Map<const Eigen::VectorXd> mk(M + k * ldM, L);
    for (Idx j = 0; j < d; ++j) G[k * ld + j] += Eigen::Map<const Eigen::VectorXd>(x + j * n, L).dot(mk);
  }
}

// Rows of a dense product's range taken at a time: a tile of the left
// operand's columns stays in cache while the right operand's columns pass.
constexpr Idx kDenseRowTile = 512;

// y[0, m) = sum_j v_j x_j[0, m) over the d >= 1 dense columns x_j = x + j ld,
// each row summed in column order as a separate product and addition
// (y = v_0 x_0, then y += v_j x_j), so every form gives the same bits.
void denseTileProductPlain(const double* x, Idx ld, Idx d, const double* v, Idx m, double* y) {
  Eigen::Map<Eigen::VectorXd> yt(y, m);
  yt = v[0] * Eigen::Map<const Eigen::VectorXd>(x, m);
  for (Idx j = 1; j < d; ++j) yt += v[j] * Eigen::Map<const Eigen::VectorXd>(x + j * ld, m);
}

#ifdef ZFN_VECTOR_MATH_AVX2

// The same sums four rows and up to eight columns at a time (AVX without
// FMA: a fused multiply-add would round differently); eight column streams
// keep more of the matrix in flight than four.
template <int C>
__attribute__((target("avx"))) inline void denseTileColumnsAvx(const double* x, Idx ld, const double* v, Idx m,
                                                               double* y) {
  const Idx m4 = m & ~Idx{3};
  __m256d c[C];
  for (int k = 0; k < C; ++k) c[k] = _mm256_set1_pd(v[k]);
  Idx i = 0;
  for (; i < m4; i += 4) {
    __m256d t = _mm256_loadu_pd(y + i);
    for (int k = 0; k < C; ++k) t = _mm256_add_pd(t, _mm256_mul_pd(c[k], _mm256_loadu_pd(x + k * ld + i)));
    _mm256_storeu_pd(y + i, t);
  }
  for (; i < m; ++i)
    for (int k = 0; k < C; ++k) y[i] += v[k] * x[k * ld + i];
}

__attribute__((target("avx"))) void denseTileProductAvx(const double* x, Idx ld, Idx d, const double* v, Idx m,
                                                        double* y) {
  const Idx m4 = m & ~Idx{3};
  const __m256d b0 = _mm256_set1_pd(v[0]);
  Idx i = 0;
  for (; i < m4; i += 4) _mm256_storeu_pd(y + i, _mm256_mul_pd(b0, _mm256_loadu_pd(x + i)));
  for (; i < m; ++i) y[i] = v[0] * x[i];
  Idx j = 1;
  for (; j + 8 <= d; j += 8) denseTileColumnsAvx<8>(x + j * ld, ld, v + j, m, y);
  if (j + 4 <= d) {
    denseTileColumnsAvx<4>(x + j * ld, ld, v + j, m, y);
    j += 4;
  }
  for (; j < d; ++j) denseTileColumnsAvx<1>(x + j * ld, ld, v + j, m, y);
}

#endif

void denseTileProduct(const double* x, Idx ld, Idx d, const double* v, Idx m, double* y) {
#ifdef ZFN_VECTOR_MATH_AVX2
  if (vectorMathHasAvx2Fma()) {
    denseTileProductAvx(x, ld, d, v, m, y);
    return;
  }
#endif
  denseTileProductPlain(x, ld, d, v, m, y);
}

// Rows of v taken at a time by the tiled transposed product: a tile of v
// (and u) stays in L1 while the columns' stretches pass.
constexpr Idx kTransposedRowTile = 2048;

// y[k] += sum_i x_k[i] (v[i] - u[i]) (Minus) or x_k[i] v[i] over rows
// [0, L) of the C columns x_k = x + k ld.
template <int C, bool Minus>
void tileColumnsATVPlain(const double* x, Idx ld, const double* v, const double* u, Idx L, double* y) {
  double s[C] = {};
  for (Idx i = 0; i < L; ++i) {
    const double r = Minus ? v[i] - u[i] : v[i];
    for (int k = 0; k < C; ++k) s[k] += x[k * ld + i] * r;
  }
  for (int k = 0; k < C; ++k) y[k] += s[k];
}

template <bool Minus>
void tileATVPlain(const double* x, Idx ld, Idx d, const double* v, const double* u, Idx L, double* y) {
  Idx j = 0;
  for (; j + 8 <= d; j += 8) tileColumnsATVPlain<8, Minus>(x + j * ld, ld, v, u, L, y + j);
  for (; j < d; ++j) tileColumnsATVPlain<1, Minus>(x + j * ld, ld, v, u, L, y + j);
}

#ifdef ZFN_VECTOR_MATH_AVX2

template <int C, bool Minus>
__attribute__((target("avx2,fma"))) inline void tileColumnsATVAvx2(const double* x, Idx ld, const double* v,
                                                                   const double* u, Idx L, double* y) {
  const Idx L4 = L & ~Idx{3};
  __m256d s[C];
  for (int k = 0; k < C; ++k) s[k] = _mm256_setzero_pd();
  for (Idx i = 0; i < L4; i += 4) {
    __m256d r = _mm256_loadu_pd(v + i);
    if (Minus) r = _mm256_sub_pd(r, _mm256_loadu_pd(u + i));
    for (int k = 0; k < C; ++k) s[k] = _mm256_fmadd_pd(_mm256_loadu_pd(x + k * ld + i), r, s[k]);
  }
  for (int k = 0; k < C; ++k) {
    double t = hsumAvx2(s[k]);
    for (Idx i = L4; i < L; ++i) t += x[k * ld + i] * (Minus ? v[i] - u[i] : v[i]);
    y[k] += t;
  }
}

template <bool Minus>
__attribute__((target("avx2,fma"))) void tileATVAvx2(const double* x, Idx ld, Idx d, const double* v, const double* u,
                                                     Idx L, double* y) {
  Idx j = 0;
  for (; j + 8 <= d; j += 8) tileColumnsATVAvx2<8, Minus>(x + j * ld, ld, v, u, L, y + j);
  if (j + 4 <= d) {
    tileColumnsATVAvx2<4, Minus>(x + j * ld, ld, v, u, L, y + j);
    j += 4;
  }
  if (j + 2 <= d) {
    tileColumnsATVAvx2<2, Minus>(x + j * ld, ld, v, u, L, y + j);
    j += 2;
  }
  if (j < d) tileColumnsATVAvx2<1, Minus>(x + j * ld, ld, v, u, L, y + j);
}

#endif

// y[0, d) += x_j' (v - u) (u null: x_j' v) over rows [0, L) of the d dense
// columns x_j = x + j ld.
void denseTileATV(const double* x, Idx ld, Idx d, const double* v, const double* u, Idx L, double* y) {
#ifdef ZFN_VECTOR_MATH_AVX2
  if (vectorMathHasAvx2Fma()) {
    if (u)
      tileATVAvx2<true>(x, ld, d, v, u, L, y);
    else
      tileATVAvx2<false>(x, ld, d, v, u, L, y);
    return;
  }
#endif
  if (u)
    tileATVPlain<true>(x, ld, d, v, u, L, y);
  else
    tileATVPlain<false>(x, ld, d, v, u, L, y);
}

}  // namespace

DSMatrix::DSMatrix(qtk::allocator& allocator)
    : m_denseStore(qtk::stl_allocator<double>(allocator)),
      m_sparseOuter(qtk::stl_allocator<int>(allocator)),
      m_sparseInner(qtk::stl_allocator<int>(allocator)),
      m_sparseValues(qtk::stl_allocator<double>(allocator)) {
  colSparse.makeCompressed();
  rowSparse.makeCompressed();
}

void DSMatrix::denseInAllocator(Eigen::Index n, Eigen::Index d) {
  colDense.resize(0, 0);
  m_denseStore.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(d), 0.0);
  m_denseRows = n;
  m_denseCols = d;
  m_denseInAllocator = true;
}

void DSMatrix::denseInAllocator(Eigen::Index n, Eigen::Index d, qtk::vector<double>&& cells) {
  eigen_assert(cells.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
  colDense.resize(0, 0);
  m_denseStore = std::move(cells);
  m_denseRows = n;
  m_denseCols = d;
  m_denseInAllocator = true;
}

void DSMatrix::denseKeepLeft(Eigen::Index d) {
  eigen_assert(m_denseInAllocator && d <= m_denseCols);
  m_denseStore.resize(static_cast<std::size_t>(m_denseRows) * static_cast<std::size_t>(d));
  m_denseCols = d;
}

void DSMatrix::sparseInAllocator(Eigen::Index n, qtk::vector<int>&& outer, qtk::vector<int>&& inner,
                                 qtk::vector<double>&& values) {
  eigen_assert(!outer.empty() && static_cast<std::size_t>(outer.back()) == inner.size() &&
               inner.size() == values.size());
  colSparse.resize(0, 0);
  colSparse.data().squeeze();
  m_sparseOuter = std::move(outer);
  m_sparseInner = std::move(inner);
  m_sparseValues = std::move(values);
  m_sparseRows = n;
  m_sparseInAllocator = true;
}

bool DSMatrix::serialProduct(std::uint32_t threads) const {
  const std::uint64_t cells = static_cast<std::uint64_t>(rows()) * (denseCols() + sparseCols());
  return cells <= 99999 || threads <= 1 || rows() == 0;
}

std::uint32_t DSMatrix::jobCount(std::uint32_t threads) const {
  if (serialProduct(threads)) return 1;
  return static_cast<std::uint32_t>(productJobCount(threads, rows()));
}

void DSMatrix::standardize(qtk::vector<double>& means, qtk::vector<double>& scales, int selector) {
  const Idx n = dense().rows(), d = dense().cols();
  if (n == 0 || d == 0) return;
  for (Idx j = 0; j < d; ++j) {
    auto col = dense().col(j);
    const double mean = col.sum() / static_cast<double>(n);
    const double ss = (col.array() - mean).square().sum();
    const double divisor = selector == 2 ? static_cast<double>(n) : static_cast<double>(n - 1);
    double scale = divisor > 0 ? std::sqrt(ss) / std::sqrt(divisor) : 0.0;
    // A single row gives 0/0: recorded as 0, like a constant column, so that
    // the reversal and the coefficient scaling never carry a NaN into the
    // data or the model.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 0.0;
    means.push_back(mean);
    scales.push_back(scale);
    if (scale > 0) col = (col.array() - mean) / scale;
  }
  for (std::uint32_t k = 0; k < sparseCols(); ++k) {
    means.push_back(0.0);
    scales.push_back(0.0);
  }
}

void DSMatrix::restoreMatrix(const qtk::vector<double>& means, const qtk::vector<double>& scales) {
  const Idx n = dense().rows(), d = dense().cols();
  if (n == 0 || d == 0) return;
  for (Idx j = 0; j < d && static_cast<std::size_t>(j) < means.size() && static_cast<std::size_t>(j) < scales.size();
       ++j) {
    // Every column takes mean + scale * value, a constant column (scale 0)
    // coming back as its mean; one whose scale is not a number (a single row)
    // is left as standardize left it.
    const double scale = scales[j];
    if (!std::isfinite(scale)) continue;
    dense().col(j) = (dense().col(j).array() * scale + means[j]).matrix();
  }
}

double DSMatrix::rowInnerProduct(std::uint32_t i, std::uint32_t j) const {
  double sum = 0;
  if (rowDense.cols() > 0) sum = rowDense.row(i).dot(rowDense.row(j));
  if (rowSparse.cols() == 0) return sum;
  return sum + rowSparse.row(i).dot(rowSparse.row(j));
}

void DSMatrix::swapRows(std::uint32_t i, std::uint32_t j) {
  if (i == j) return;
  if (i > j) std::swap(i, j);
  if (rowDense.cols() > 0) rowDense.row(i).swap(rowDense.row(j));
  if (rowSparse.cols() == 0 || rowSparse.rows() == 0) return;
  rowSparse.makeCompressed();
  int* outer = rowSparse.outerIndexPtr();
  int* inner = rowSparse.innerIndexPtr();
  double* values = rowSparse.valuePtr();
  const int bi = outer[i], ei = outer[i + 1], bj = outer[j], ej = outer[j + 1];
  const int lenI = ei - bi, lenJ = ej - bj;
  if (lenI == lenJ) {
    std::swap_ranges(inner + bi, inner + ei, inner + bj);
    std::swap_ranges(values + bi, values + ei, values + bj);
    return;
  }
  // [row i][rows between][row j] -> [row j][rows between][row i]
  const auto reorder = [&](auto* a) {
    std::rotate(a + bi, a + ei, a + ej);
    std::rotate(a + bi, a + bi + (bj - ei), a + bi + (bj - ei) + lenJ);
  };
  reorder(inner);
  reorder(values);
  for (std::uint32_t r = i + 1; r <= j; ++r) outer[r] += lenJ - lenI;
}

void DSMatrix::rowInnerProduct(const DSMatrix& A, int i, const DSMatrix& B, int j, double& result) {
  result = 0;
  double dense = 0, sparse = 0;
  if (A.rowDense.rows() > 0) dense = A.rowDense.row(i).dot(B.rowDense.row(j));
  if (A.rowSparse.rows() > 0) sparse = A.rowSparse.row(i).dot(B.rowSparse.row(j));
  result = dense + sparse;
}

void DSMatrix::rowDotProduct(std::uint32_t i, ConstVec v, double& result) const {
  result = 0;
  const Idx d = dense().cols();
  double denseSum = 0;
  if (d > 0) denseSum = dense().row(i).dot(v.head(d));
  double sparse = 0;
  if (rowSparse.cols() > 0)
    for (SparseRow::InnerIterator it(rowSparse, i); it; ++it) sparse += it.value() * v[d + it.col()];
  result = denseSum + sparse;
}

void DSMatrix::add(std::uint32_t i, qtk::vector<double>& vec, double factor, bool accumulate) const {
  const Idx d = dense().cols();
  for (Idx k = 0; k < d; ++k) {
    if (accumulate)
      vec[k] += factor * dense()(i, k);
    else
      vec[k] = factor * dense()(i, k);
  }
  if (rowSparse.cols() == 0) return;
  if (!accumulate) std::fill(vec.begin() + d, vec.begin() + d + rowSparse.cols(), 0.0);
  for (SparseRow::InnerIterator it(rowSparse, i); it; ++it) vec[d + it.col()] += factor * it.value();
}

void DSMatrix::cwiseProduct(std::uint32_t j, ConstVec v, Eigen::Ref<Eigen::VectorXd> r, double factor) const {
  const Idx d = dense().cols();
  if (j < d) {
    r.array() -= dense().col(j).array() * factor * v.array();
  } else if (j < d + sparse().outerSize()) {
    forColumn(sparse(), j - d, [&](Idx row, double x) { r[row] -= x * factor * v[row]; });
  }
}

void DSMatrix::dotProduct(std::uint32_t j, Eigen::Ref<Eigen::VectorXd> v, double factor) const {
  const Idx d = dense().cols();
  if (j < d) {
    v += factor * dense().col(j);
  } else if (j < d + sparse().outerSize()) {
    forColumn(sparse(), j - d, [&](Idx row, double x) { v[row] += factor * x; });
  }
}

double DSMatrix::innerProduct(std::uint32_t j, ConstVec v) const {
  const Idx d = dense().cols();
  if (j < d) return dense().rows() == 0 ? 0.0 : dense().col(j).dot(v);
  double s = 0;
  if (j < d + sparse().outerSize()) forColumn(sparse(), j - d, [&](Idx row, double x) { s += x * v[row]; });
  return s;
}

void DSMatrix::matrixProduct(const DSMatrix& A, ConstMat B, MatrixXd& R, qtk::allocator* allocator,
                             std::uint32_t threads) {
  R.resize(A.rows(), B.cols());
  matrixProduct(A, B, Eigen::Ref<MatrixXd>(R), allocator, threads);
}

void DSMatrix::matrixProduct(const DSMatrix& A, ConstMat B, Eigen::Ref<MatrixXd> R, qtk::allocator* allocator,
                             std::uint32_t threads) {
  const Idx n = A.rows(), d = A.denseCols(), s = A.sparseCols(), m = B.cols();
  eigen_assert(B.rows() >= d + s);
  eigen_assert(R.rows() == n && R.cols() == m);
  if (s == 0) {
    // Without sparse columns this is the dense product with its jobs (row
    // ranges), each range through the row-block kernel tile by tile: every
    // entry is the same sum whatever the ranges.
    const Idx ldR = R.outerStride();
    const auto rows = [&](Idx r0, Idx r1) {
      for (Idx t = r0; t < r1; t += kDenseRowTile)
        denseColumnBlockProduct(A.dense().data() + t, n, d, B.data(), B.outerStride(), m,
                                std::min(kDenseRowTile, r1 - t), ldR, R.data() + t);
    };
    if (eigen_matrix_impl::serialPath(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(d), threads) ||
        n == 0) {
      rows(0, n);
      return;
    }
    runRanges(static_cast<std::uint64_t>(n), productJobCount(threads, static_cast<std::uint64_t>(n)),
              namedJob(kDenseProduct, allocator), [&](std::uint64_t r0, std::uint64_t r1, std::uint64_t) {
                rows(static_cast<Idx>(r0), static_cast<Idx>(r1));
              });
    return;
  }
  R.setZero();
  overRows(A, threads, allocator, [&](Idx r0, Idx r1, std::uint64_t) {
    if (d > 0) R.middleRows(r0, r1 - r0).noalias() = A.dense().middleRows(r0, r1 - r0) * B.topRows(d);
    for (Idx j = 0; j < s; ++j) {
      const auto brow = B.row(B.rows() - s + j);
      forColumnRange(A.sparse(), j, r0, r1, [&](Idx row, double x) { R.row(row) += x * brow; });
    }
  });
}

void DSMatrix::matrixVectorProduct(const DSMatrix& A, ConstVec v, Eigen::VectorXd& y, qtk::allocator* allocator,
                                   std::uint32_t threads) {
  y.resize(A.rows());
  matrixVectorProduct(A, v, Eigen::Ref<Eigen::VectorXd>(y), allocator, threads);
}

void DSMatrix::matrixVectorProduct(const DSMatrix& A, ConstVec v, Eigen::Ref<Eigen::VectorXd> y,
                                   qtk::allocator* allocator, std::uint32_t threads) {
  const Idx n = A.rows(), d = A.denseCols(), s = A.sparseCols(), L = v.size();
  eigen_assert(L >= d + s);
  eigen_assert(y.size() == n);
  // the first dense column assigns every row; only a matrix without one
  // starts from zeros
  if (d == 0) y.setZero();
  // Rows in tiles of kRowTile: the tile of y stays in cache while each
  // dense column's stretch is added to it (one streaming pass over A).
  constexpr Idx kRowTile = 2048;
  // without a sparse column this is the dense product of D with v, whose
  // jobs show as such
  overRows(
      A, threads, allocator,
      [&](Idx r0, Idx r1, std::uint64_t) {
        if (d > 0)
          for (Idx t = r0; t < r1; t += kRowTile)
            denseTileProduct(A.dense().data() + t, n, d, v.data(), std::min(kRowTile, r1 - t), y.data() + t);
        for (Idx j = 0; j < s; ++j) {
          const double u = v[L - s + j];
          forColumnRange(A.sparse(), j, r0, r1, [&](Idx row, double x) { y[row] += x * u; });
        }
      },
      s == 0 ? kDenseProduct : kDenseSparseProduct);
}

void DSMatrix::matrixVectorProductATV(const DSMatrix& A, ConstVec v, Eigen::VectorXd& y, qtk::allocator* allocator,
                                      std::uint32_t threads) {
  y.resize(A.cols());
  matrixVectorProductATV(A, v, Eigen::Ref<Eigen::VectorXd>(y), allocator, threads);
}

void DSMatrix::matrixVectorProductATV(const DSMatrix& A, ConstVec v, Eigen::Ref<Eigen::VectorXd> y,
                                      qtk::allocator* allocator, std::uint32_t threads) {
  const Idx d = A.denseCols(), s = A.sparseCols();
  eigen_assert(v.size() == static_cast<Idx>(A.rows()));
  eigen_assert(y.size() == d + s);
  if (s == 0 && d > 0 &&
      !eigen_matrix_impl::serialPath(static_cast<std::uint64_t>(A.rows()), static_cast<std::uint64_t>(d), threads)) {
    // Dᵀ·v of a dense-only matrix: the dense transposed product, each job
    // writing its own entries of y from its own columns of D (no partial
    // sums to add); its size test and its min(t, d, workers) jobs look at
    // the columns, so a single row of many columns is split too
    y.setZero();
    runRanges(static_cast<std::uint64_t>(d), productJobCount(threads, static_cast<std::uint64_t>(d)),
              namedJob(kDenseTransposedProduct, allocator), [&](std::uint64_t c0, std::uint64_t c1, std::uint64_t) {
                const Idx b = static_cast<Idx>(c0), w = static_cast<Idx>(c1 - c0);
                y.segment(b, w).noalias() = A.dense().middleCols(b, w).transpose() * v;
              });
    return;
  }
  const std::uint32_t h = A.jobCount(threads);
  std::vector<Eigen::VectorXd> part(h, Eigen::VectorXd::Zero(d + s));
  overRows(A, threads, allocator, [&](Idx r0, Idx r1, std::uint64_t job) {
    Eigen::VectorXd& out = part[job];
    if (d > 0) out.head(d).noalias() = A.dense().middleRows(r0, r1 - r0).transpose() * v.segment(r0, r1 - r0);
    for (Idx j = 0; j < s; ++j) {
      double acc = 0;
      forColumnRange(A.sparse(), j, r0, r1, [&](Idx row, double x) { acc += x * v[row]; });
      out[d + j] = acc;
    }
  });
  y.setZero();
  for (const Eigen::VectorXd& p : part) y += p;
}

void DSMatrix::matrixVectorProductATV(const DSMatrix& A, ConstVec v, Eigen::Ref<Eigen::VectorXd> y,
                                      qtk::allocator* allocator, std::uint32_t threads, TiledSum tiled) {
  const Idx n = A.rows(), d = A.denseCols(), s = A.sparseCols();
  eigen_assert(v.size() == n);
  eigen_assert(y.size() == d + s);
  const double* u = tiled.minus;
  // y[c0, c1) += the dense columns [c0, c1)' (v - u) over rows [r0, r1)
  const auto dense = [&](Idx c0, Idx c1, Idx r0, Idx r1, double* out) {
    for (Idx t = r0; t < r1; t += kTransposedRowTile)
      denseTileATV(A.dense().data() + c0 * n + t, n, c1 - c0, v.data() + t, u ? u + t : nullptr,
                   std::min(kTransposedRowTile, r1 - t), out);
  };
  y.setZero();
  if (s == 0) {
    if (d == 0) return;
    if (eigen_matrix_impl::serialPath(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(d), threads)) {
      dense(0, d, 0, n, y.data());
      return;
    }
    // the jobs of the form above: ranges of the columns, each job writing
    // its own entries of y
    runRanges(static_cast<std::uint64_t>(d), productJobCount(threads, static_cast<std::uint64_t>(d)),
              namedJob(kDenseTransposedProduct, allocator), [&](std::uint64_t c0, std::uint64_t c1, std::uint64_t) {
                dense(static_cast<Idx>(c0), static_cast<Idx>(c1), 0, n, y.data() + c0);
              });
    return;
  }
  const std::uint32_t h = A.jobCount(threads);
  std::vector<Eigen::VectorXd> part(h, Eigen::VectorXd::Zero(d + s));
  overRows(A, threads, allocator, [&](Idx r0, Idx r1, std::uint64_t job) {
    Eigen::VectorXd& out = part[job];
    if (d > 0) dense(0, d, r0, r1, out.data());
    for (Idx j = 0; j < s; ++j) {
      double acc = 0;
      forColumnRange(A.sparse(), j, r0, r1, [&](Idx row, double x) { acc += x * (u ? v[row] - u[row] : v[row]); });
      out[d + j] = acc;
    }
  });
  for (const Eigen::VectorXd& p : part) y += p;
}

void DSMatrix::matrixProductATB(const DSMatrix& A, const DSMatrix& B, MatrixXd& R, qtk::allocator* allocator,
                                std::uint32_t threads) {
  const Idx dA = A.denseCols(), sA = A.sparseCols(), dB = B.denseCols(), sB = B.sparseCols();
  eigen_assert(A.rows() == B.rows());
  if (sA == 0) {
    R.resize(dA, dB);
    eigen_matrix_impl::matrixProductATB(A.dense(), B.dense(), R, threads, allocator);
    return;
  }
  // Row access to A's sparse part for the sparse-sparse block.
  const SparseRowCopy aCopy(A.sparse(), allocator);
  const auto aRows = aCopy.view();
  const std::uint32_t h = A.jobCount(threads);
  std::vector<MatrixXd> part(h, MatrixXd::Zero(dA + sA, dB + sB));
  overRows(
      A, threads, allocator,
      [&](Idx r0, Idx r1, std::uint64_t job) {
        MatrixXd& out = part[job];
        const Idx k = r1 - r0;
        if (dA > 0 && dB > 0)
          out.topLeftCorner(dA, dB).noalias() = A.dense().middleRows(r0, k).transpose() * B.dense().middleRows(r0, k);
        // dense A times sparse B (also when A has no sparse columns)
        if (dA > 0)
          for (Idx j = 0; j < sB; ++j)
            forColumnRange(B.sparse(), j, r0, r1,
                           [&](Idx row, double x) { out.col(dB + j).head(dA) += x * A.dense().row(row).transpose(); });
        // sparse A times dense B
        if (dB > 0)
          for (Idx j = 0; j < sA; ++j)
            forColumnRange(A.sparse(), j, r0, r1,
                           [&](Idx row, double x) { out.row(dA + j).head(dB) += x * B.dense().row(row); });
        // sparse A times sparse B
        for (Idx i = 0; i < sB; ++i)
          forColumnRange(B.sparse(), i, r0, r1, [&](Idx row, double y) {
            for (Eigen::Map<const DSMatrix::SparseRow>::InnerIterator it(aRows, row); it; ++it)
              out(dA + it.col(), dB + i) += it.value() * y;
          });
      },
      kProduct);
  R.setZero(dA + sA, dB + sB);
  for (const MatrixXd& p : part) R += p;
}

void DSMatrix::matrixProductATM(const DSMatrix& A, ConstMat M, MatrixXd& G, qtk::allocator* allocator,
                                std::uint32_t threads) {
  const Idx d = A.denseCols(), s = A.sparseCols(), m = M.cols();
  eigen_assert(M.rows() == static_cast<Idx>(A.rows()));
  if (s == 0) {
    // Without sparse columns this is the dense transposed product with its
    // jobs (ranges of A's columns, so of G's rows), each range through the
    // row-block kernel tile by tile: every entry is the same sum whatever
    // the ranges.
    G.setZero(d, m);
    const Idx n = A.rows();
    const auto cols = [&](Idx c0, Idx c1) {
      for (Idx t = 0; t < n; t += kDenseRowTile)
        denseBlockATM(A.dense().data() + c0 * n + t, n, c1 - c0, M.data() + t, M.outerStride(), m,
                      std::min(kDenseRowTile, n - t), G.data() + c0, d);
    };
    if (eigen_matrix_impl::serialPath(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(d), threads) ||
        d == 0) {
      cols(0, d);
      return;
    }
    runRanges(static_cast<std::uint64_t>(d), productJobCount(threads, static_cast<std::uint64_t>(d)),
              namedJob(kDenseTransposedProduct, allocator), [&](std::uint64_t c0, std::uint64_t c1, std::uint64_t) {
                cols(static_cast<Idx>(c0), static_cast<Idx>(c1));
              });
    return;
  }
  const std::uint32_t h = A.jobCount(threads);
  std::vector<MatrixXd> part(h, MatrixXd::Zero(d + s, m));
  overRows(A, threads, allocator, [&](Idx r0, Idx r1, std::uint64_t job) {
    MatrixXd& out = part[job];
    if (d > 0) out.topRows(d).noalias() = A.dense().middleRows(r0, r1 - r0).transpose() * M.middleRows(r0, r1 - r0);
    for (Idx j = 0; j < s; ++j)
      forColumnRange(A.sparse(), j, r0, r1, [&](Idx row, double x) { out.row(d + j) += x * M.row(row); });
  });
  G.setZero(d + s, m);
  for (const MatrixXd& p : part) G += p;
}

void DSMatrix::rowBlockProduct(std::uint32_t r0, std::uint32_t len, ConstMat B, const SparseRow& sparseRows,
                               double* S) const {
  const Idx n = dense().rows(), d = dense().cols(), s = sparseCols(), m = B.cols(), L = len;
  eigen_assert(B.rows() >= d + s && static_cast<Idx>(r0) + L <= n);
  // Classes four at a time; the block's stretches stay in the first-level
  // cache across the groups.
  denseColumnBlockProduct(dense().data() + r0, n, d, B.data(), B.outerStride(), m, L, S);
  if (s == 0) return;
  eigen_assert(sparseRows.rows() == n && sparseRows.isCompressed());
  const Idx first = B.rows() - s;
  forRowBlock(sparseRows, r0, L, [&](Idx i, Idx j, double x) {
    for (Idx k = 0; k < m; ++k) S[k * L + i] += x * B(first + j, k);
  });
}

void DSMatrix::rowBlockProductATM(std::uint32_t r0, std::uint32_t len, const double* M, std::uint32_t m,
                                  const SparseRow& sparseRows, double* G) const {
  const Idx n = dense().rows(), d = dense().cols(), s = sparseCols(), L = len, ld = d + s;
  eigen_assert(static_cast<Idx>(r0) + L <= n);
#ifdef ZFN_VECTOR_MATH_AVX2
  if (vectorMathHasAvx2Fma()) {
    denseBlockATMAvx2(dense().data() + r0, n, d, M, L, static_cast<Idx>(m), L, G, ld);
  } else
#endif
  {
    for (Idx k = 0; k < static_cast<Idx>(m); ++k) {
      const Eigen::Map<const Eigen::VectorXd> mk(M + k * L, L);
      for (Idx j = 0; j < d; ++j)
        G[k * ld + j] += Eigen::Map<const Eigen::VectorXd>(dense().data() + j * n + r0, L).dot(mk);
    }
  }
  if (s == 0) return;
  eigen_assert(sparseRows.rows() == n && sparseRows.isCompressed());
  forRowBlock(sparseRows, r0, L, [&](Idx i, Idx j, double x) {
    for (Idx k = 0; k < static_cast<Idx>(m); ++k) G[k * ld + d + j] += x * M[k * L + i];
  });
}

void DSMatrix::matrixProductATWA(const DSMatrix& A, ConstVec w, MatrixXd& R, qtk::allocator* allocator,
                                 std::uint32_t threads) {
  const Idx d = A.denseCols(), s = A.sparseCols();
  eigen_assert(w.size() == static_cast<Idx>(A.rows()));
  if (s == 0) {
    // Without sparse columns this is the dense weighted Gram product.
    eigen_matrix_impl::matrixProductATWA(A.dense(), w, R, threads, allocator);
    return;
  }
  const SparseRowCopy aCopy(A.sparse(), allocator);
  const auto aRows = aCopy.view();
  const std::uint32_t h = A.jobCount(threads);
  std::vector<MatrixXd> part(h, MatrixXd::Zero(d + s, d + s));
  overRows(
      A, threads, allocator,
      [&](Idx r0, Idx r1, std::uint64_t job) {
        MatrixXd& out = part[job];
        if (d > 0) {
          // In row chunks: no d x n temporary; the weighted rows in the
          // allocator when given.
          constexpr Idx chunk = 2048;
          const Idx most = std::min<Idx>(chunk, r1 - r0);
          qtk::vector<double> store(static_cast<std::size_t>(most * d), 0.0,
                                    allocator ? qtk::stl_allocator<double>(*allocator) : qtk::stl_allocator<double>());
          for (Idx c = r0; c < r1; c += chunk) {
            const Idx len = std::min<Idx>(chunk, r1 - c);
            const auto rowsD = A.dense().middleRows(c, len);
            Eigen::Map<MatrixXd> weighted(store.data(), len, d);
            weighted.noalias() = w.segment(c, len).asDiagonal() * rowsD;
            out.topLeftCorner(d, d).noalias() += rowsD.transpose() * weighted;
          }
        }
        for (Idx j = 0; j < s; ++j)
          forColumnRange(A.sparse(), j, r0, r1, [&](Idx row, double x) {
            const double wx = w[row] * x;
            if (d > 0) out.col(d + j).head(d) += wx * A.dense().row(row).transpose();
            for (Eigen::Map<const DSMatrix::SparseRow>::InnerIterator it(aRows, row); it; ++it)
              out(d + it.col(), d + j) += it.value() * wx;
          });
        if (d > 0 && s > 0) out.bottomLeftCorner(s, d) = out.topRightCorner(d, s).transpose();
      },
      kProduct);
  R.setZero(d + s, d + s);
  for (const MatrixXd& p : part) R += p;
}

}  // namespace dense_sparse_matrix
}  // namespace ZFN_KIB
