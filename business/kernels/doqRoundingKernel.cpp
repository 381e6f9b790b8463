/*
 * Rounds values to multiples of a step, the method saying which way. The size of the value is
 * divided by the size of the step, the whole part is kept or raised by one, and the result is
 * rebuilt from the step written as F / d. The vector loops take only groups whose rows are all
 * ordinary and share the step cached in StepScale, and pass any other group to roundToStep row by
 * row. That cache must therefore be filled before they run.
 */
#include "kernels/doqRoundingKernel.h"

#include <cmath>

#include <immintrin.h>

#include "kernels/doqKernelCommon.h"
#include "kernels/doqSimdDispatch.h"

namespace businessFunctions {

namespace {

// Rows [0, n - n % 4) of roundBlock with AVX; see there.
__attribute__((target("avx"))) size_t roundBlockAvx(const double* v, const double* p, const double* w, double* out,
                                                    size_t n, StepScale& scale) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  // -0.0 has only the sign bit set: andnot with it gives the absolute value, xor with it flips the
  // sign.
  const __m256d sign = _mm256_set1_pd(-0.0);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d vv = _mm256_loadu_pd(v + i), pp = _mm256_loadu_pd(p + i), ww = _mm256_loadu_pd(w + i);
    const __m256d ap = _mm256_andnot_pd(sign, pp);
    const __m256d q = _mm256_div_pd(_mm256_andnot_pd(sign, vv), ap);
    const __m256d k = _mm256_round_pd(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256d f = _mm256_sub_pd(q, k);
    // A quotient this close to a whole number may be off only by the error of the division. 0.3 /
    // 0.1 gives 2.9999999999999996, so k is 2 and 1 - f is about 4.4e-16, below the bound of about
    // 1.3e-15; such a row goes to roundToStep.
    const __m256d nearStep = _mm256_mul_pd(q, _mm256_set1_pd(0x1p-51));
    // Ordinary rows only; the step compare also rules out 0, NaN and
    // infinite steps (the cached step is finite and positive).
    __m256d ok = _mm256_and_pd(_mm256_set1_pd(scale.valid ? 1.0 : 0.0), one);
    // Turns 1.0 or 0.0 into a mask of all ones or all zeros; without a valid cached step no lane
    // passes.
    ok = _mm256_cmp_pd(ok, one, _CMP_EQ_OQ);
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(ap, _mm256_set1_pd(scale.step), _CMP_EQ_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(vv, zero, _CMP_NEQ_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(q, _mm256_set1_pd(1e34), _CMP_LE_OQ));
    // Values smaller than one step, and below it exact multiples, are left to roundToStep. From
    // here on f is above 0, so raising k is a real rounding.
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(k, one, _CMP_GE_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(f, zero, _CMP_NEQ_OQ));
    const __m256d lowRisk =
        _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.1), _CMP_LT_OQ), _mm256_cmp_pd(f, nearStep, _CMP_LE_OQ));
    const __m256d highRisk = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.9), _CMP_GT_OQ),
                                           _mm256_cmp_pd(_mm256_sub_pd(one, f), nearStep, _CMP_LE_OQ));
    ok = _mm256_andnot_pd(_mm256_or_pd(lowRisk, highRisk), ok);
    // A NaN method must be ruled out here, or it would fail the range test below and pass as
    // method 0.
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(ww, ww, _CMP_ORD_Q));
    // One lane that is not ordinary sends the whole group of four to the scalar function.
    if (_mm256_movemask_pd(ok) != 0xF) {
      for (size_t j = i; j < i + 4; ++j) out[j] = roundToStep(v[j], p[j], w[j], scale);
      continue;
    }
    // Method: outside [0, 4] is 0, otherwise its whole part.
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(ww, zero, _CMP_GE_OQ), _mm256_cmp_pd(ww, _mm256_set1_pd(4.0), _CMP_LE_OQ));
    // The range is tested before the cut to a whole number: 2.7 becomes 2, but 4.5 is outside and
    // becomes 0.
    const __m256d code = _mm256_and_pd(inRange, _mm256_round_pd(ww, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const __m256d positive = _mm256_cmp_pd(vv, zero, _CMP_GT_OQ);
    const __m256d half = _mm256_cmp_pd(f, _mm256_set1_pd(0.5), _CMP_GE_OQ);
    // The lanes where k grows by one: method 0 from half a step on, 1 for positive values, 2 for
    // negative ones, 3 always, 4 never. For v = -2.5 and step 1, k is 2 and methods 0 to 4 give
    // -3, -2, -3, -3, -2.
    __m256d up = _mm256_and_pd(_mm256_cmp_pd(code, zero, _CMP_EQ_OQ), half);
    up = _mm256_or_pd(up, _mm256_and_pd(_mm256_cmp_pd(code, one, _CMP_EQ_OQ), positive));
    up = _mm256_or_pd(up, _mm256_andnot_pd(positive, _mm256_cmp_pd(code, _mm256_set1_pd(2.0), _CMP_EQ_OQ)));
    up = _mm256_or_pd(up, _mm256_cmp_pd(code, _mm256_set1_pd(3.0), _CMP_EQ_OQ));
    const __m256d a = _mm256_add_pd(k, _mm256_and_pd(up, one));
    const __m256d F = _mm256_xor_pd(_mm256_set1_pd(scale.F), _mm256_andnot_pd(positive, sign));
    // Multiplying before the single division keeps decimal steps accurate: 1.23 at step 0.05 has F
    // = 5, d = 100 and a = 25, which gives 125 / 100 = 1.25.
    _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_mul_pd(F, a), _mm256_set1_pd(scale.d)));
  }
  return i;
}

// Level 1 needs only AVX here, since the four-row loop uses no wider integer instructions.
constinit VectorDispatch g_roundingVectors(VectorDispatch::Level1::Avx);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// Rows [0, n - n % 8) of roundBlock with AVX-512: the operations of
// roundBlockAvx, eight rows side by side.
__attribute__((target("avx512f"))) size_t roundBlockAvx512(const double* v, const double* p, const double* w,
                                                           double* out, size_t n, StepScale& scale) {
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
  const __m512i absMask = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFLL);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d vv = _mm512_loadu_pd(v + i), pp = _mm512_loadu_pd(p + i), ww = _mm512_loadu_pd(w + i);
    // The sign is cleared through integer operations because the floating-point AND on 512 bits is
    // not part of AVX-512F.
    const __m512d ap = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(pp), absMask));
    const __m512d av = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(vv), absMask));
    const __m512d q = _mm512_div_pd(av, ap);
    const __m512d k = _mm512_roundscale_pd(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d f = _mm512_sub_pd(q, k);
    const __m512d nearStep = _mm512_mul_pd(q, _mm512_set1_pd(0x1p-51));
    __mmask8 ok = scale.valid ? 0xFF : 0;
    ok &= _mm512_cmp_pd_mask(ap, _mm512_set1_pd(scale.step), _CMP_EQ_OQ);
    ok &= _mm512_cmp_pd_mask(vv, zero, _CMP_NEQ_OQ);
    ok &= _mm512_cmp_pd_mask(q, _mm512_set1_pd(1e34), _CMP_LE_OQ);
    ok &= _mm512_cmp_pd_mask(k, one, _CMP_GE_OQ);
    ok &= _mm512_cmp_pd_mask(f, zero, _CMP_NEQ_OQ);
    const __mmask8 lowRisk =
        _mm512_cmp_pd_mask(f, _mm512_set1_pd(0.1), _CMP_LT_OQ) & _mm512_cmp_pd_mask(f, nearStep, _CMP_LE_OQ);
    const __mmask8 highRisk = _mm512_cmp_pd_mask(f, _mm512_set1_pd(0.9), _CMP_GT_OQ) &
                              _mm512_cmp_pd_mask(_mm512_sub_pd(one, f), nearStep, _CMP_LE_OQ);
    // The complement is computed as an int, so it is cut back to the eight lanes.
    ok &= static_cast<__mmask8>(~(lowRisk | highRisk));
    ok &= _mm512_cmp_pd_mask(ww, ww, _CMP_ORD_Q);
    if (ok != 0xFF) {
      for (size_t j = i; j < i + 8; ++j) out[j] = roundToStep(v[j], p[j], w[j], scale);
      continue;
    }
    const __mmask8 inRange =
        _mm512_cmp_pd_mask(ww, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(ww, _mm512_set1_pd(4.0), _CMP_LE_OQ);
    // Lanes outside [0, 4] are zeroed by the mask, which makes them method 0.
    const __m512d code = _mm512_maskz_roundscale_pd(inRange, ww, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __mmask8 positive = _mm512_cmp_pd_mask(vv, zero, _CMP_GT_OQ);
    const __mmask8 half = _mm512_cmp_pd_mask(f, _mm512_set1_pd(0.5), _CMP_GE_OQ);
    __mmask8 up = _mm512_cmp_pd_mask(code, zero, _CMP_EQ_OQ) & half;
    up |= _mm512_cmp_pd_mask(code, one, _CMP_EQ_OQ) & positive;
    up |= _mm512_cmp_pd_mask(code, _mm512_set1_pd(2.0), _CMP_EQ_OQ) & static_cast<__mmask8>(~positive);
    up |= _mm512_cmp_pd_mask(code, _mm512_set1_pd(3.0), _CMP_EQ_OQ);
    const __m512d a = _mm512_mask_add_pd(k, up, k, one);
    const __m512d Fpos = _mm512_set1_pd(scale.F);
    const __m512d F = _mm512_castsi512_pd(_mm512_mask_xor_epi64(
        _mm512_castpd_si512(Fpos), static_cast<__mmask8>(~positive), _mm512_castpd_si512(Fpos), sign));
    _mm512_storeu_pd(out + i, _mm512_div_pd(_mm512_mul_pd(F, a), _mm512_set1_pd(scale.d)));
  }
  return i;
}
#pragma GCC diagnostic pop

}  // namespace

// Starts with an empty cache, so nothing carries over between calls; roundBlock shares one cache
// over its rows instead.
double roundToStep(double v, double p, double w) {
  StepScale cache;
  return roundToStep(v, p, w, cache);
}

void setRoundingVectorLevel(int level) { g_roundingVectors.setLevel(level); }

void roundBlock(const double* v, const double* p, const double* w, double* out, size_t n, StepScale& scale) {
  size_t i = 0;
  const int level = g_roundingVectors.level();
  const bool wide = level >= 2, avx = level >= 1;
  if (wide || avx) {
    // The first row sets the cached step, so that ordinary groups follow.
    if (n > 0) out[0] = roundToStep(v[0], p[0], w[0], scale), i = 1;
    if (wide) i += roundBlockAvx512(v + i, p + i, w + i, out + i, n - i, scale);
    // Runs at level 2 as well, to take four more rows where it can. For n = 14 row 0 is scalar,
    // rows 1 to 8 go to AVX-512, 9 to 12 to AVX and row 13 to the last loop.
    i += roundBlockAvx(v + i, p + i, w + i, out + i, n - i, scale);
  }
  for (; i < n; ++i) out[i] = roundToStep(v[i], p[i], w[i], scale);
}

void roundingBadValue(int which) {
  if (which == 0) badValue("PRECISION", "Precision should be a finite number");
  // Reached only for the method, as badValue does not return.
  badValue("METHOD", "Method should be in (0,1,2,3,4)");
}

// Writes the step as F / d with F whole and d a power of ten: 0.05 becomes 5 / 100 and 2.5 becomes
// 25 / 10. The step must be finite and above 0; a NaN would never equal its floor and the last
// loop would not end.
void computeStepScale(double as, StepScale& scale) {
  double d = 1, F;
  if (as < 1) {
    double e = 1.0;
    // Scales a step below 1 up by tens until its first digit stands before the point; the loop
    // after it then moves the remaining digits.
    while (e > as) {
      e *= 0.1;
      d *= 10;
    }
    F = as * d;
  } else {
    F = as;
  }
  while (F != std::floor(F)) {
    F *= 10;
    d *= 10;
  }
  scale = {true, as, F, d};
}

}  // namespace businessFunctions
