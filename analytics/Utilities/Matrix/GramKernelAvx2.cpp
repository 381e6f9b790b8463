// Built with -mavx2 -mfma on x86-64 (analytics/CMakeLists.txt). Nothing here
// may use a header's inline functions: their code, built for AVX2, could be
// the copy the linker keeps for the rest of the library. Only the
// intrinsics (always inlined) and plain loops.
#include "Utilities/Matrix/GramKernelAvx2.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

namespace ZFN_KIB::gram_kernel {

namespace {

constexpr std::int64_t kChunkRows = 256;

inline std::int64_t smaller(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

// Scalar dot product of two column stretches (the tile edges).
double dotScalar(const double* a, const double* b, std::int64_t n) {
  double s = 0.0;
  for (std::int64_t r = 0; r < n; ++r) s += a[r] * b[r];
  return s;
}

#if defined(__AVX2__) && defined(__FMA__)
double horizontalSum(__m256d v) {
  const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
  const __m128d pair = _mm_add_pd(low, high);
  return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
}

// s[u * 4 + t] = dot(column i + t, column j + u) over n rows.
void tile4x2(const double* A, std::int64_t lda, std::int64_t i, std::int64_t j, std::int64_t n, double* s) {
  const double* a0 = A + i * lda;
  const double* a1 = a0 + lda;
  const double* a2 = a1 + lda;
  const double* a3 = a2 + lda;
  const double* b0 = A + j * lda;
  const double* b1 = b0 + lda;
  __m256d c00 = _mm256_setzero_pd(), c10 = c00, c20 = c00, c30 = c00;
  __m256d c01 = c00, c11 = c00, c21 = c00, c31 = c00;
  const std::int64_t n4 = n & ~std::int64_t(3);
  for (std::int64_t r = 0; r < n4; r += 4) {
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
  s[0] = horizontalSum(c00) + dotScalar(a0 + n4, b0 + n4, n - n4);
  s[1] = horizontalSum(c10) + dotScalar(a1 + n4, b0 + n4, n - n4);
  s[2] = horizontalSum(c20) + dotScalar(a2 + n4, b0 + n4, n - n4);
  s[3] = horizontalSum(c30) + dotScalar(a3 + n4, b0 + n4, n - n4);
  s[4] = horizontalSum(c01) + dotScalar(a0 + n4, b1 + n4, n - n4);
  s[5] = horizontalSum(c11) + dotScalar(a1 + n4, b1 + n4, n - n4);
  s[6] = horizontalSum(c21) + dotScalar(a2 + n4, b1 + n4, n - n4);
  s[7] = horizontalSum(c31) + dotScalar(a3 + n4, b1 + n4, n - n4);
}
#endif

}  // namespace

void lowerGramAvx2(const double* A, std::int64_t lda, std::int64_t rows, std::int64_t cols, double* C,
                   std::int64_t ldc) {
  // Rows in chunks that stay in the second-level cache while every tile of
  // the triangle passes over them.
  for (std::int64_t r0 = 0; r0 < rows; r0 += kChunkRows) {
    const std::int64_t n = smaller(kChunkRows, rows - r0);
    const double* block = A + r0;
    for (std::int64_t j = 0; j < cols; j += 2) {
      const std::int64_t nj = smaller(2, cols - j);
      for (std::int64_t i = j; i < cols; i += 4) {
        const std::int64_t ni = smaller(4, cols - i);
#if defined(__AVX2__) && defined(__FMA__)
        if (ni == 4 && nj == 2) {
          double s[8];
          tile4x2(block, lda, i, j, n, s);
          for (std::int64_t u = 0; u < 2; ++u)
            for (std::int64_t t = 0; t < 4; ++t)
              if (i + t >= j + u) C[(j + u) * ldc + i + t] += s[u * 4 + t];
          continue;
        }
#endif
        for (std::int64_t u = 0; u < nj; ++u)
          for (std::int64_t t = 0; t < ni; ++t)
            if (i + t >= j + u) C[(j + u) * ldc + i + t] += dotScalar(block + (i + t) * lda, block + (j + u) * lda, n);
      }
    }
  }
}

}  // namespace ZFN_KIB::gram_kernel
