/*
 * Sums the logistic loss over a block of rows and writes one value per row to w, four rows at a
 * time where the CPU allows it.
 */
#include "Utilities/Optimization/LogisticLoss.h"

#include "Utilities/Matrix/VectorMathAvx2.h"

namespace ZFN_KIB {

// Named rather than anonymous: the sources of a unity batch share one
// anonymous namespace.
namespace logistic_loss {

double blockPlain(const double* z, const double* y, std::uint64_t m, double* w, bool wantProbabilities) {
  double loss = 0;
  for (std::uint64_t i = 0; i < m; ++i) loss += logisticRowLoss(z[i], y[i], wantProbabilities, w[i]);
  return loss;
}

#ifdef ZFN_VECTOR_MATH_AVX2

__attribute__((target("avx2,fma"))) double blockAvx2(const double* z, const double* y, std::uint64_t m, double* w,
                                                     bool wantProbabilities) {
  // Rounds down to a multiple of four: m = 11 gives 8, and rows 8 to 10 go through the scalar
  // loop.
  const std::uint64_t m4 = m & ~std::uint64_t{3};
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d signMask = _mm256_set1_pd(-0.0);
  __m256d lossAcc = zero;
  std::uint64_t i = 0;
  for (; i < m4; i += 4) {
    const __m256d zv = _mm256_loadu_pd(z + i), yv = _mm256_loadu_pd(y + i);
    // Setting the sign bit gives -|z|, which keeps the exponential's argument non-positive and e
    // within log1pUnitAvx2's range of 0 to 1.
    const __m256d e = expNonPositiveAvx2(_mm256_or_pd(zv, signMask));  // exp(-|z|)
    // Computes max(z, 0) - y z + log1p(e), which never forms exp of a large positive z: z = 1000
    // with y = 1 gives 1000 - 1000 = 0.
    const __m256d l = _mm256_fnmadd_pd(yv, zv, _mm256_add_pd(_mm256_max_pd(zv, zero), log1pUnitAvx2(e)));
    lossAcc = _mm256_add_pd(lossAcc, l);
    if (wantProbabilities) {
      const __m256d s = _mm256_div_pd(one, _mm256_add_pd(one, e));
      // s is the sigmoid of |z|, so negative lanes take 1 - s: z = -2 gives s = 0.881 and stores
      // 0.119.
      _mm256_storeu_pd(w + i, _mm256_blendv_pd(s, _mm256_sub_pd(one, s), _mm256_cmp_pd(zv, zero, _CMP_LT_OQ)));
    } else {
      _mm256_storeu_pd(w + i, e);
    }
  }
  double loss = hsumAvx2(lossAcc);
  for (; i < m; ++i) loss += logisticRowLoss(z[i], y[i], wantProbabilities, w[i]);
  return loss;
}

#endif

}  // namespace logistic_loss

double logisticLossBlock(const double* z, const double* y, std::uint64_t m, double* w, bool wantProbabilities) {
#ifdef ZFN_VECTOR_MATH_AVX2
  if (vectorMathHasAvx2Fma()) return logistic_loss::blockAvx2(z, y, m, w, wantProbabilities);
#endif
  return logistic_loss::blockPlain(z, y, m, w, wantProbabilities);
}

}  // namespace ZFN_KIB
