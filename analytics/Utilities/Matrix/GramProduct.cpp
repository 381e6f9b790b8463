#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/GramProduct.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/VectorMathAvx2.h"

namespace ZFN_KIB::eigen_matrix_impl {

namespace {

using Idx = Eigen::Index;

// Rows of a block are taken this many at a time, copied row by row next to
// each other first (row-major, each row padded to a whole number of tiles):
// a tile then reads kGramTileCols consecutive values of a row as whole
// vectors, and a chunk stays in the second-level cache while every tile of
// the triangle passes over it.
constexpr Idx kChunkRows = 256;
// A tile of C is kGramTileCols rows (three 4-wide vectors) by kGramTileBroadcast
// columns (one value of the row broadcast each): twelve accumulators.
constexpr Idx kGramTileCols = 12;
constexpr Idx kGramTileBroadcast = 4;

#ifdef ZFN_VECTOR_MATH_AVX2
// Doubles a packing buffer holds beyond its rows, to start them on a 64-byte
// line.
constexpr Idx kPackAlign = 8;

double* alignedPack(std::vector<double>& pack) {
  const auto address = reinterpret_cast<std::uintptr_t>(pack.data());
  return pack.data() + ((64 - address % 64) % 64) / sizeof(double);
}

// s[u * kGramTileCols + t] = the sum over the rows r = 0..n-1 of a packed
// chunk (leading dimension ld) of P(r, i + t) P(r, j + u), in row order, each
// product fused into its addition, started from 0.
__attribute__((target("avx2,fma"))) void tile12x4Avx2(const double* P, Idx ld, Idx i, Idx j, Idx n, double* s) {
  __m256d c00 = _mm256_setzero_pd(), c10 = c00, c20 = c00;
  __m256d c01 = c00, c11 = c00, c21 = c00;
  __m256d c02 = c00, c12 = c00, c22 = c00;
  __m256d c03 = c00, c13 = c00, c23 = c00;
  const double* row = P;
  for (Idx r = 0; r < n; ++r, row += ld) {
    const __m256d a0 = _mm256_loadu_pd(row + i), a1 = _mm256_loadu_pd(row + i + 4);
    const __m256d a2 = _mm256_loadu_pd(row + i + 8);
    __m256d b = _mm256_broadcast_sd(row + j);
    c00 = _mm256_fmadd_pd(a0, b, c00);
    c10 = _mm256_fmadd_pd(a1, b, c10);
    c20 = _mm256_fmadd_pd(a2, b, c20);
    b = _mm256_broadcast_sd(row + j + 1);
    c01 = _mm256_fmadd_pd(a0, b, c01);
    c11 = _mm256_fmadd_pd(a1, b, c11);
    c21 = _mm256_fmadd_pd(a2, b, c21);
    b = _mm256_broadcast_sd(row + j + 2);
    c02 = _mm256_fmadd_pd(a0, b, c02);
    c12 = _mm256_fmadd_pd(a1, b, c12);
    c22 = _mm256_fmadd_pd(a2, b, c22);
    b = _mm256_broadcast_sd(row + j + 3);
    c03 = _mm256_fmadd_pd(a0, b, c03);
    c13 = _mm256_fmadd_pd(a1, b, c13);
    c23 = _mm256_fmadd_pd(a2, b, c23);
  }
  const __m256d acc[12] = {c00, c10, c20, c01, c11, c21, c02, c12, c22, c03, c13, c23};
  for (int k = 0; k < 12; ++k) _mm256_storeu_pd(s + 4 * k, acc[k]);
}

// pack(r, c) = A(r, c) for the n rows and the cols columns of A (column-major,
// leading dimension lda), pack row-major with leading dimension ld: four rows
// of four columns at a time, turned in registers. With ahead, the next
// chunk's rows of each column are asked for meanwhile (the columns of a tall
// matrix are too many streams for the processor to foresee on its own).
__attribute__((target("avx2,fma"))) void packRowsAvx2(const double* A, Idx lda, Idx n, Idx cols, double* pack, Idx ld,
                                                      bool ahead) {
  const Idx n4 = n & ~Idx(3), c4 = cols & ~Idx(3);
  for (Idx c = 0; c < c4; c += 4) {
    const double* a0 = A + c * lda;
    const double* a1 = a0 + lda;
    const double* a2 = a1 + lda;
    const double* a3 = a2 + lda;
    if (ahead)
      for (Idx r = 0; r < kChunkRows; r += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(a0 + kChunkRows + r), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(a1 + kChunkRows + r), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(a2 + kChunkRows + r), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(a3 + kChunkRows + r), _MM_HINT_T1);
      }
    for (Idx r = 0; r < n4; r += 4) {
      const __m256d x0 = _mm256_loadu_pd(a0 + r), x1 = _mm256_loadu_pd(a1 + r);
      const __m256d x2 = _mm256_loadu_pd(a2 + r), x3 = _mm256_loadu_pd(a3 + r);
      const __m256d l01 = _mm256_unpacklo_pd(x0, x1), h01 = _mm256_unpackhi_pd(x0, x1);
      const __m256d l23 = _mm256_unpacklo_pd(x2, x3), h23 = _mm256_unpackhi_pd(x2, x3);
      double* p = pack + r * ld + c;
      _mm256_storeu_pd(p, _mm256_permute2f128_pd(l01, l23, 0x20));
      _mm256_storeu_pd(p + ld, _mm256_permute2f128_pd(h01, h23, 0x20));
      _mm256_storeu_pd(p + 2 * ld, _mm256_permute2f128_pd(l01, l23, 0x31));
      _mm256_storeu_pd(p + 3 * ld, _mm256_permute2f128_pd(h01, h23, 0x31));
    }
    for (Idx r = n4; r < n; ++r) {
      double* p = pack + r * ld + c;
      p[0] = a0[r];
      p[1] = a1[r];
      p[2] = a2[r];
      p[3] = a3[r];
    }
  }
  for (Idx c = c4; c < cols; ++c) {
    const double* col = A + c * lda;
    if (ahead)
      for (Idx r = 0; r < kChunkRows; r += 8)
        _mm_prefetch(reinterpret_cast<const char*>(col + kChunkRows + r), _MM_HINT_T1);
    for (Idx r = 0; r < n; ++r) pack[r * ld + c] = col[r];
  }
}

// The lower triangle of C += A'A for rows [0, rows) of A (column-major,
// leading dimension lda), through the packed chunks; pack holds kChunkRows
// rows of ld >= cols values, the values past cols zero.
__attribute__((target("avx2,fma"))) void lowerGramAvx2(const double* A, Idx lda, Idx rows, Idx cols, double* C,
                                                       double* pack, Idx ld) {
  double s[kGramTileCols * kGramTileBroadcast];
  for (Idx r0 = 0; r0 < rows; r0 += kChunkRows) {
    pollCancelBetweenItems();  // a chunk of a wide design is a large share of a second
    const Idx n = std::min(kChunkRows, rows - r0);
    packRowsAvx2(A + r0, lda, n, cols, pack, ld, r0 + kChunkRows < rows);
    for (Idx j = 0; j < cols; j += kGramTileBroadcast) {
      for (Idx i = j / kGramTileCols * kGramTileCols; i < cols; i += kGramTileCols) {
        tile12x4Avx2(pack, ld, i, j, n, s);
        const Idx ni = std::min(kGramTileCols, cols - i), nj = std::min(kGramTileBroadcast, cols - j);
        for (Idx u = 0; u < nj; ++u)
          for (Idx t = std::max<Idx>(0, j + u - i); t < ni; ++t) C[(j + u) * cols + i + t] += s[u * kGramTileCols + t];
      }
    }
  }
}
#endif

}  // namespace

void matrixProductATA(const Eigen::Ref<const Eigen::MatrixXd>& A, Eigen::MatrixXd& R, std::uint64_t threads) {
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
      const Idx ld = (p + kGramTileCols - 1) / kGramTileCols * kGramTileCols;
      // The packed rows start on a cache line, so that no vector load of a
      // tile straddles two lines whatever address the buffer gets.
      pack.resize(static_cast<std::size_t>(kChunkRows * ld + kPackAlign), 0.0);
      lowerGramAvx2(A.data() + r0, A.outerStride(), len, p, partial[b].data(), alignedPack(pack), ld);
      return;
    }
#endif
    partial[b].selfadjointView<Eigen::Lower>().rankUpdate(A.middleRows(r0, len).transpose());
  };
  if (serialPath(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(p), threads) || blocks == 1) {
    std::vector<double> pack;
    for (std::uint64_t b = 0; b < blocks; ++b) block(b, pack);
  } else {
    runRanges(blocks, productJobCount(threads, blocks), namedJob("matrixProductJob"),
              [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
                std::vector<double> pack;
                for (std::uint64_t b = s; b < e; ++b) block(b, pack);
              });
  }
  for (const Eigen::MatrixXd& part : partial) R.triangularView<Eigen::Lower>() += part;
  R.triangularView<Eigen::StrictlyUpper>() = R.transpose();
}

}  // namespace ZFN_KIB::eigen_matrix_impl
