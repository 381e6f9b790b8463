#include "Utilities/Matrix/BlockProduct.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Utilities/Matrix/VectorMathAvx2.h"

namespace ZFN_KIB {

namespace block_product {

using Idx = std::int64_t;

// Dense part of a row-block product for C classes (columns of B) at a time:
// S(i, c) = sum_j x_j[i] B(j, c), with the C sums of four rows held in
// registers while the columns j stream by.
template <int C>
void denseBlockScores(const double* x, Idx n, Idx d, const double* b, Idx ldb, Idx L, Idx ls, double* S) {
  Idx i = 0;
  for (; i + 4 <= L; i += 4) {
    double acc[C][4] = {};
    for (Idx j = 0; j < d; ++j) {
      const double* xj = x + j * n + i;
      for (int c = 0; c < C; ++c) {
        const double w = b[c * ldb + j];
        for (int r = 0; r < 4; ++r) acc[c][r] += w * xj[r];
      }
    }
    for (int c = 0; c < C; ++c)
      for (int r = 0; r < 4; ++r) S[c * ls + i + r] = acc[c][r];
  }
  for (; i < L; ++i)
    for (int c = 0; c < C; ++c) {
      double acc = 0;
      for (Idx j = 0; j < d; ++j) acc += b[c * ldb + j] * x[j * n + i];
      S[c * ls + i] = acc;
    }
}

#ifdef ZFN_VECTOR_MATH_AVX2

// denseBlockScores in 4-wide vectors, eight rows at a time and then four: the
// C x 8 sums stay in registers while the columns stream by (the same sums in
// the same order, each product fused into its addition).
template <int C>
__attribute__((target("avx2,fma"))) void denseBlockScoresAvx2(const double* x, Idx n, Idx d, const double* b, Idx ldb,
                                                              Idx L, Idx ls, double* S) {
  Idx i = 0;
  for (; i + 8 <= L; i += 8) {
    __m256d lo[C], hi[C];
    for (int c = 0; c < C; ++c) lo[c] = hi[c] = _mm256_setzero_pd();
    for (Idx j = 0; j < d; ++j) {
      const double* xj = x + j * n + i;
      // The rows after the block are usually the caller's next block: ask
      // for them now, the columns being many streams for the prefetcher.
      _mm_prefetch(reinterpret_cast<const char*>(xj + L), _MM_HINT_T0);
      const __m256d a = _mm256_loadu_pd(xj), a4 = _mm256_loadu_pd(xj + 4);
      for (int c = 0; c < C; ++c) {
        const __m256d w = _mm256_set1_pd(b[c * ldb + j]);
        lo[c] = _mm256_fmadd_pd(w, a, lo[c]);
        hi[c] = _mm256_fmadd_pd(w, a4, hi[c]);
      }
    }
    for (int c = 0; c < C; ++c) {
      _mm256_storeu_pd(S + c * ls + i, lo[c]);
      _mm256_storeu_pd(S + c * ls + i + 4, hi[c]);
    }
  }
  if (i + 4 <= L) {
    __m256d acc[C];
    for (int c = 0; c < C; ++c) acc[c] = _mm256_setzero_pd();
    for (Idx j = 0; j < d; ++j) {
      const __m256d a = _mm256_loadu_pd(x + j * n + i);
      for (int c = 0; c < C; ++c) acc[c] = _mm256_fmadd_pd(_mm256_set1_pd(b[c * ldb + j]), a, acc[c]);
    }
    for (int c = 0; c < C; ++c) _mm256_storeu_pd(S + c * ls + i, acc[c]);
    i += 4;
  }
  for (; i < L; ++i)
    for (int c = 0; c < C; ++c) {
      double acc = 0;
      for (Idx j = 0; j < d; ++j) acc = std::fma(b[c * ldb + j], x[j * n + i], acc);
      S[c * ls + i] = acc;
    }
}

#endif

}  // namespace block_product

void denseColumnBlockProduct(const double* x, std::int64_t n, std::int64_t d, const double* B, std::int64_t ldb,
                             std::int64_t m, std::int64_t L, double* S) {
  denseColumnBlockProduct(x, n, d, B, ldb, m, L, L, S);
}

void denseColumnBlockProduct(const double* x, std::int64_t n, std::int64_t d, const double* B, std::int64_t ldb,
                             std::int64_t m, std::int64_t L, std::int64_t ldS, double* S) {
  using namespace block_product;
#ifdef ZFN_VECTOR_MATH_AVX2
  const bool vector = vectorMathHasAvx2Fma();
#else
  const bool vector = false;
#endif
  for (Idx k = 0; k < m; k += 4) {
    const double* b = B + k * ldb;
    double* out = S + k * ldS;
    if (d == 0) {
      for (Idx c = 0; c < std::min<Idx>(4, m - k); ++c) std::fill(out + c * ldS, out + c * ldS + L, 0.0);
      continue;
    }
    const auto group = [&](auto classes) {
      constexpr int C = decltype(classes)::value;
#ifdef ZFN_VECTOR_MATH_AVX2
      if (vector) {
        denseBlockScoresAvx2<C>(x, n, d, b, ldb, L, ldS, out);
        return;
      }
#endif
      (void)vector;
      denseBlockScores<C>(x, n, d, b, ldb, L, ldS, out);
    };
    switch (std::min<Idx>(4, m - k)) {
      case 4:
        group(std::integral_constant<int, 4>{});
        break;
      case 3:
        group(std::integral_constant<int, 3>{});
        break;
      case 2:
        group(std::integral_constant<int, 2>{});
        break;
      default:
        group(std::integral_constant<int, 1>{});
        break;
    }
  }
}

}  // namespace ZFN_KIB
