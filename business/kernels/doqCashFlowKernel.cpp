#include "kernels/doqCashFlowKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "access/doqCommon.h"
#include "kernels/doqSimdDispatch.h"

namespace businessFunctions {

double cashFlowValue(int method, double prime, double rate, long long k) {
  const double f = std::pow(1 + rate, static_cast<double>(k));
  return roundDouble(method == 0 ? prime / f : prime * f);
}

namespace {

// The fast rows of CashFlowSeries::fill, four at a time: x = scaled *
// factor[j] rounded half away from zero, sign kept. Groups with a value that
// the single power must decide are left to the caller: returns the number
// of leading rows done.
__attribute__((target("avx"))) size_t roundScaledAvx(double scaled, const double* factor, size_t n, double* out) {
  const __m256d sign = _mm256_set1_pd(-0.0), one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d s = _mm256_set1_pd(scaled);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_mul_pd(s, _mm256_loadu_pd(factor + i));
    const __m256d ax = _mm256_andnot_pd(sign, x);
    const __m256d whole = _mm256_round_pd(ax, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fraction = _mm256_sub_pd(ax, whole);
    const __m256d distance = _mm256_andnot_pd(sign, _mm256_sub_pd(fraction, half));
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(0x1p50), _CMP_LT_OQ),
                                     _mm256_cmp_pd(distance, _mm256_mul_pd(ax, _mm256_set1_pd(1e-12)), _CMP_GT_OQ));
    if (_mm256_movemask_pd(ok) != 0xF) break;
    const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, half, _CMP_GE_OQ), one);
    _mm256_storeu_pd(out + i, _mm256_or_pd(_mm256_add_pd(whole, up), _mm256_and_pd(sign, x)));
  }
  return i;
}

// The same eight at a time with AVX-512 (the same operations on each row,
// so the same bits). Bit operations use the vector operators, and the
// rounding its merge form: the plain intrinsics leave an undefined source
// that the compiler warns about.
__attribute__((target("avx512f"))) size_t roundScaledAvx512(double scaled, const double* factor, size_t n,
                                                            double* out) {
  const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
  const __m512d one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5);
  const __m512d limit = _mm512_set1_pd(0x1p50), tolerance = _mm512_set1_pd(1e-12);
  const __m512d s = _mm512_set1_pd(scaled);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d x = _mm512_mul_pd(s, _mm512_loadu_pd(factor + i));
    const __m512i xi = _mm512_castpd_si512(x);
    const __m512d ax = _mm512_castsi512_pd(xi & ~sign);
    const __m512d whole = _mm512_mask_roundscale_pd(ax, 0xFF, ax, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d fraction = _mm512_sub_pd(ax, whole);
    const __m512d distance = _mm512_castsi512_pd(_mm512_castpd_si512(_mm512_sub_pd(fraction, half)) & ~sign);
    const __mmask8 ok = _mm512_cmp_pd_mask(ax, limit, _CMP_LT_OQ) &
                        _mm512_cmp_pd_mask(distance, _mm512_mul_pd(ax, tolerance), _CMP_GT_OQ);
    if (ok != 0xFF) break;
    const __mmask8 up = _mm512_cmp_pd_mask(fraction, half, _CMP_GE_OQ);
    const __m512d rounded = _mm512_mask_add_pd(whole, up, whole, one);
    _mm512_storeu_pd(out + i, _mm512_castsi512_pd(_mm512_castpd_si512(rounded) | (xi & sign)));
  }
  return i;
}

constinit VectorDispatch g_cashFlowVectors(VectorDispatch::Level1::Avx);

}  // namespace

void setCashFlowVectorLevel(int level) { g_cashFlowVectors.setLevel(level); }

CashFlowSeries::CashFlowSeries(int method, double prime, double rate, size_t periods)
    : m_method(method), m_prime(prime), m_rate(rate), m_base(1 + rate) {
  m_fast = std::isfinite(m_base) && m_base > 0;
  m_low = m_high = 1;
  // The table is as long as the longest block (a power of two from kMinStep
  // to kMaxStep, and not much longer than the series) whose powers are all
  // normal numbers well inside the range.
  size_t want = kMinStep;
  while (want < kMaxStep && want < periods) want *= 2;
  double low = 1, high = 1;
  for (size_t j = 0; j < want && m_fast; ++j) {
    const double p = std::pow(m_base, static_cast<double>(j));
    if (!(p > 0x1p-500 && p < 0x1p500)) {
      m_fast = j >= kMinStep;  // a shorter table of kMinStep or more holds
      break;
    }
    m_factor[j] = method == 0 ? 1 / p : p;
    low = std::min(low, p);
    high = std::max(high, p);
    if (j + 1 == m_step * 2 || j + 1 == kMinStep) {
      m_step = j + 1;
      m_low = low;
      m_high = high;
    }
  }
}

void CashFlowSeries::fill(long long k0, size_t n, double* out) const {
  // Discounting by a factor of at least 2^999 leaves less than a quarter of
  // a prime below 2^997: the value rounds to zero of the prime's sign.
  const bool vanishes = m_method == 0 && std::isfinite(m_prime) && std::fabs(m_prime) < 0x1p997;
  const double zero = std::copysign(0.0, m_prime);
  const int level = g_cashFlowVectors.level();
  const bool wide = level >= 2, avx = level >= 1;
  for (size_t b = 0; b < n; b += m_step) {
    const size_t e = std::min(n, b + m_step);
    const long long kb = k0 + static_cast<long long>(b);
    const double head = m_fast ? std::pow(m_base, static_cast<double>(kb)) : 0.0;
    // A growing factor past 2^1000 at the block's first period (an overflow
    // included) stays past it for the whole block.
    if (m_fast && vanishes && m_base >= 1 && head >= 0x1p1000) {
      if (std::signbit(zero))
        std::fill(out + b, out + e, zero);
      else
        std::memset(out + b, 0, (e - b) * sizeof(double));  // +0.0 is all zero bits
      continue;
    }
    // Every factor of the block must be a normal number well inside the
    // range (no overflow or underflow of the single power either).
    if (!(m_fast && head > 0x1p-1000 && head < 0x1p1000 && head * m_high < 0x1p1000 && head * m_low > 0x1p-1000)) {
      for (size_t i = b; i < e; ++i)
        out[i] = cashFlowValue(m_method, m_prime, m_rate, kb + static_cast<long long>(i - b));
      continue;
    }
    // Value of period kb + j: the prime scaled by the block's power and by
    // the table's j-th factor. Every step is a correctly rounded operation
    // on normal numbers and each power is within one unit in the last place,
    // so the value is within 1e-14 of itself of the single-power value (or
    // both are far below a quarter, of one sign). A value at least 1e-12 of
    // itself away from every half rounds alike from both.
    const double scaled = m_method == 0 ? m_prime / head : m_prime * head;
    for (size_t i = b; i < e;) {
      // Whole groups of rows in vector registers up to the first group that
      // holds a row the single power must decide; that group row by row.
      if (wide)
        i += roundScaledAvx512(scaled, m_factor + (i - b), e - i, out + i);
      else if (avx)
        i += roundScaledAvx(scaled, m_factor + (i - b), e - i, out + i);
      for (const size_t stop = std::min(e, i + 8); i < stop; ++i) {
        const double x = scaled * m_factor[i - b];
        const double ax = std::fabs(x);
        const double whole = std::trunc(ax);
        const double fraction = ax - whole;
        if (ax < 0x1p50 && std::fabs(fraction - 0.5) > ax * 1e-12) [[likely]] {
          // roundDouble(x): halves away from zero, the sign kept (-0 included).
          out[i] = std::copysign(fraction >= 0.5 ? whole + 1.0 : whole, x);
          continue;
        }
        out[i] = cashFlowValue(m_method, m_prime, m_rate, kb + static_cast<long long>(i - b));
      }
    }
  }
}

}  // namespace businessFunctions
