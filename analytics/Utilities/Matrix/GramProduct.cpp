#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/GramProduct.h"

#include <algorithm>
#include <vector>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/VectorMathAvx2.h"

namespace ZFN_KIB::eigen_matrix_impl {

namespace {

using Idx = Eigen::Index;

// Rows of a block are taken this many at a time, copied next to each other
// first: the columns of a tall matrix lie a multiple of the page size apart,
// so their stretches would fall into the same cache sets; packed, a chunk
// stays in the second-level cache while every tile of the triangle passes
// over it.
constexpr Idx kChunkRows = 256;

double dotPlain(const double* a, const double* b, Idx n) {
  double s = 0.0;
  for (Idx r = 0; r < n; ++r) s += a[r] * b[r];
  return s;
}

#ifdef ZFN_VECTOR_MATH_AVX2
// s[u * 4 + t] = dot(column i + t, column j + u) of a packed chunk (leading
// dimension kChunkRows, n rows): four lanes of rows, then the rows past the
// last multiple of four.
__attribute__((target("avx2,fma"))) void tile4x2Avx2(const double* P, Idx i, Idx j, Idx n, double* s) {
  const double* a0 = P + i * kChunkRows;
  const double* a1 = a0 + kChunkRows;
  const double* a2 = a1 + kChunkRows;
  const double* a3 = a2 + kChunkRows;
  const double* b0 = P + j * kChunkRows;
  const double* b1 = b0 + kChunkRows;
  __m256d c00 = _mm256_setzero_pd(), c10 = c00, c20 = c00, c30 = c00;
  __m256d c01 = c00, c11 = c00, c21 = c00, c31 = c00;
  const Idx n4 = n & ~Idx(3);
  for (Idx r = 0; r < n4; r += 4) {
    const __m256d x0 = _mm256_loadu_pd(b0 + r), x1 = _mm256_loadu_pd(b1 + r);
    const __m256d y0 = _mm256_loadu_pd(a0 + r), y1 = _mm256_loadu_pd(a1 + r);
    const __m256d y2 = _mm256_loadu_pd(a2 + r), y3 = _mm256_loadu_pd(a3 + r);
    c00 = _mm256_fmadd_pd(y0, x0, c00);
    c10 = _mm256_fmadd_pd(y1, x0, c10);
    c20 = _mm256_fmadd_pd(y2, x0, c20);
    c30 = _mm256_fmadd_pd(y3, x0, c30);
    c01 = _mm256_fmadd_pd(y0, x1, c01);
    c11 = _mm256_fmadd_pd(y1, x1, c11);
    c21 = _mm256_fmadd_pd(y2, x1, c21);
    c31 = _mm256_fmadd_pd(y3, x1, c31);
  }
  const __m256d acc[8] = {c00, c10, c20, c30, c01, c11, c21, c31};
  const double* a[4] = {a0, a1, a2, a3};
  const double* b[2] = {b0, b1};
  for (int k = 0; k < 8; ++k) s[k] = hsumAvx2(acc[k]) + dotPlain(a[k & 3] + n4, b[k >> 2] + n4, n - n4);
}

// The lower triangle of C += A'A for rows [0, rows) of A (column-major,
// leading dimension lda), through the packed chunks.
__attribute__((target("avx2,fma"))) void lowerGramAvx2(const double* A, Idx lda, Idx rows, Idx cols, double* C,
                                                       double* pack) {
  for (Idx r0 = 0; r0 < rows; r0 += kChunkRows) {
    const Idx n = std::min(kChunkRows, rows - r0);
    for (Idx c = 0; c < cols; ++c) std::copy(A + c * lda + r0, A + c * lda + r0 + n, pack + c * kChunkRows);
    for (Idx j = 0; j < cols; j += 2) {
      const Idx nj = std::min<Idx>(2, cols - j);
      for (Idx i = j; i < cols; i += 4) {
        const Idx ni = std::min<Idx>(4, cols - i);
        if (ni == 4 && nj == 2) {
          double s[8];
          tile4x2Avx2(pack, i, j, n, s);
          for (Idx u = 0; u < 2; ++u)
            for (Idx t = 0; t < 4; ++t)
              if (i + t >= j + u) C[(j + u) * cols + i + t] += s[u * 4 + t];
          continue;
        }
        for (Idx u = 0; u < nj; ++u)
          for (Idx t = 0; t < ni; ++t)
            if (i + t >= j + u)
              C[(j + u) * cols + i + t] += dotPlain(pack + (i + t) * kChunkRows, pack + (j + u) * kChunkRows, n);
      }
    }
  }
}
#endif

}  // namespace

void matrixProductATA(const Eigen::MatrixXd& A, Eigen::MatrixXd& R, std::uint64_t threads) {
  const Idx p = A.cols(), n = A.rows();
  R.setZero(p, p);
  if (p == 0 || n == 0) return;
  const auto blocks = static_cast<std::uint64_t>((n + kGramBlockRows - 1) / kGramBlockRows);
  std::vector<Eigen::MatrixXd> partial(blocks);
  const auto block = [&](std::uint64_t b, std::vector<double>& pack) {
    const Idx r0 = static_cast<Idx>(b) * kGramBlockRows, len = std::min<Idx>(kGramBlockRows, n - r0);
    partial[b].setZero(p, p);
#ifdef ZFN_VECTOR_MATH_AVX2
    if (vectorMathHasAvx2Fma()) {
      pack.resize(static_cast<std::size_t>(kChunkRows * p));
      lowerGramAvx2(A.data() + r0, A.outerStride(), len, p, partial[b].data(), pack.data());
      return;
    }
#endif
    partial[b].selfadjointView<Eigen::Lower>().rankUpdate(A.middleRows(r0, len).transpose());
  };
  if (serialPath(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(p), threads) || blocks == 1) {
    std::vector<double> pack;
    for (std::uint64_t b = 0; b < blocks; ++b) block(b, pack);
  } else {
    runRanges(blocks, productJobCount(threads, blocks), "matrixProductJob",
              [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
                std::vector<double> pack;
                for (std::uint64_t b = s; b < e; ++b) block(b, pack);
              });
  }
  for (const Eigen::MatrixXd& part : partial) R.triangularView<Eigen::Lower>() += part;
  R.triangularView<Eigen::StrictlyUpper>() = R.transpose();
}

}  // namespace ZFN_KIB::eigen_matrix_impl
