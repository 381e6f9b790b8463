// Four-wide double kernels for CPUs with AVX2 and FMA: a horizontal sum, the
// exponential of non-positive arguments, tanh, log1p on [0, 1] and log on
// [1, 2^1023). The functions carry their own target attribute, so callers
// compile them in a plain build and call them only after
// `vectorMathHasAvx2Fma()` said yes (on other CPUs or compilers that
// function says no and the callers keep their plain loops).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZFN_VECTOR_MATH_AVX2 1
#endif

namespace ZFN_KIB {

#ifdef ZFN_VECTOR_MATH_AVX2

inline bool vectorMathHasAvx2Fma() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}

__attribute__((target("avx2,fma"))) inline double hsumAvx2(__m256d v) {
  const __m128d lo = _mm256_castpd256_pd128(v), hi = _mm256_extractf128_pd(v, 1);
  const __m128d s = _mm_add_pd(lo, hi);
  return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

// The shared reduction of x <= 0 (x below -708 taken as -708): x = k ln 2 + r
// with |r| <= 0.35, and the Taylor polynomial q of degree 12 with
// exp(r) = 1 + r q(r) (to degree 13); k is set, q returned.
__attribute__((target("avx2,fma"))) inline __m256d expReducedAvx2(__m256d x, __m256d& k, __m256d& r) {
  x = _mm256_max_pd(x, _mm256_set1_pd(-708.0));
  k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(1.4426950408889634)),
                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(6.93147180369123816490e-01), x);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.90821492927058770002e-10), r);
  __m256d q = _mm256_set1_pd(1.0 / 6227020800.0);
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 479001600.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 39916800.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 3628800.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 362880.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 40320.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 5040.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 720.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 120.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 24.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0 / 6.0));
  q = _mm256_fmadd_pd(q, r, _mm256_set1_pd(0.5));
  return _mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0));
}

// 2^k for integral k in [-1022, 1023], from k's bits: k + 1.5 * 2^52 holds k
// in its low mantissa bits.
__attribute__((target("avx2,fma"))) inline __m256d powerOfTwoAvx2(__m256d k) {
  const __m256d magic = _mm256_set1_pd(6755399441055744.0);
  const __m256i ki = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(k, magic)), _mm256_castpd_si256(magic));
  return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(ki, _mm256_set1_epi64x(1023)), 52));
}

// exp(x) for x <= 0 (x below -708 is taken as -708: the result then is
// below 1e-307 and counts as 0 in what follows).
__attribute__((target("avx2,fma"))) inline __m256d expNonPositiveAvx2(__m256d x) {
  __m256d k, r;
  const __m256d q = expReducedAvx2(x, k, r);
  return _mm256_mul_pd(_mm256_fmadd_pd(q, r, _mm256_set1_pd(1.0)), powerOfTwoAvx2(k));
}

// tanh(y) for any y (a NaN stays NaN). With a = min(|y|, 20) (tanh 20 is 1
// in double precision) and e = expm1(-2a) = 2^k r q(r) + (2^k - 1), free of
// the cancellation of 1 - exp(-2a) near 0, tanh a = -e / (2 + e); the sign
// of y is put back.
__attribute__((target("avx2,fma"))) inline __m256d tanhAvx2(__m256d y) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d a = _mm256_min_pd(_mm256_set1_pd(20.0), _mm256_andnot_pd(sign, y));
  __m256d k, r;
  const __m256d q = expReducedAvx2(_mm256_mul_pd(a, _mm256_set1_pd(-2.0)), k, r);
  const __m256d p = powerOfTwoAvx2(k);
  const __m256d e = _mm256_fmadd_pd(p, _mm256_mul_pd(r, q), _mm256_sub_pd(p, _mm256_set1_pd(1.0)));
  const __m256d t = _mm256_div_pd(_mm256_xor_pd(e, sign), _mm256_add_pd(_mm256_set1_pd(2.0), e));
  const __m256d withSign = _mm256_or_pd(t, _mm256_and_pd(sign, y));
  return _mm256_blendv_pd(withSign, y, _mm256_cmp_pd(y, y, _CMP_UNORD_Q));
}

// log1p(e) for 0 <= e <= 1 as 2 atanh(s), s = e / (2 + e) <= 1/3: the odd
// series to s^35 (truncation below 1e-17 of the result).
__attribute__((target("avx2,fma"))) inline __m256d log1pUnitAvx2(__m256d e) {
  const __m256d s = _mm256_div_pd(e, _mm256_add_pd(_mm256_set1_pd(2.0), e));
  const __m256d s2 = _mm256_mul_pd(s, s);
  __m256d q = _mm256_set1_pd(1.0 / 35.0);
  for (int k = 16; k >= 0; --k) q = _mm256_fmadd_pd(q, s2, _mm256_set1_pd(1.0 / (2.0 * k + 1.0)));
  return _mm256_mul_pd(_mm256_add_pd(s, s), q);
}

// log(x) for finite x >= 1: x = 2^e m with m in [1, 2), log x = e ln 2 +
// log1p(m - 1).
__attribute__((target("avx2,fma"))) inline __m256d logAtLeastOneAvx2(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i mantissa = _mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL));
  const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(mantissa, _mm256_set1_epi64x(0x3ff0000000000000LL)));
  // The biased exponent (at most 2046) as a double: or-ed into 2^52's bits.
  const __m256d two52 = _mm256_set1_pd(4503599627370496.0);
  const __m256d biased = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 52), _mm256_castpd_si256(two52))), two52);
  const __m256d e = _mm256_sub_pd(biased, _mm256_set1_pd(1023.0));
  const __m256d tail = log1pUnitAvx2(_mm256_sub_pd(m, _mm256_set1_pd(1.0)));
  const __m256d low = _mm256_fmadd_pd(e, _mm256_set1_pd(1.90821492927058770002e-10), tail);
  return _mm256_fmadd_pd(e, _mm256_set1_pd(6.93147180369123816490e-01), low);
}

#else

inline bool vectorMathHasAvx2Fma() { return false; }

#endif

}  // namespace ZFN_KIB
