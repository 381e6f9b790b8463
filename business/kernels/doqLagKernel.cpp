/*
 * Finds the row that each row of a block takes its lagged value from, then fills the block with
 * those values or with the pads. The first step writes src, with -1 for a row that has no source,
 * and the gather runs on that src afterwards with values starting at row base, so base must not
 * exceed any source row. Each step has a plain, an AVX2 and an AVX-512 loop, chosen by one shared
 * dispatch level, and the vector loops leave their last rows to the plain one.
 */
#include "kernels/doqLagKernel.h"

#include <algorithm>
#include <climits>

#include <immintrin.h>

#include "kernels/doqSimdDispatch.h"

namespace businessFunctions {

namespace {

// Level 1 stands for AVX2 here, as the level 1 loops need its integer and gather instructions.
// constinit has the object set up before any dynamic initialisation runs.
constinit VectorDispatch g_lagVectors(VectorDispatch::Level1::Avx2);

// Truncation toward zero to 32 bits: a number outside the range, or NaN,
// gives INT32_MIN (the processor's own answer), which counts as outside.
inline int32_t truncate32(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }

// The last valid source row: m - 1, or the largest 32-bit row.
inline int32_t lastRow(uint32_t m) {
  // With m = 0 the last row is -1, so no source row can pass the range test and every row takes
  // its pad.
  return m > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(m) - 1;
}

void lagSourceRowsPlain(const double* period, size_t n, uint32_t row0, uint32_t m, int32_t* src, int32_t& lo,
                        int32_t& hi) {
  const int32_t last = lastRow(m);
  uint32_t ulo = UINT32_MAX;
  int32_t h = -1;
  for (size_t i = 0; i < n; ++i) {
    // A difference between -1 and 0 truncates to 0 and counts as row 0: at row 10 a period of 10.5
    // gives -0.5 and source row 0, while a period of 11 gives -1 and the pad.
    const int32_t s = truncate32(static_cast<double>(row0 + i) - period[i]);
    const int32_t r = (s >= 0 && s <= last) ? s : -1;
    src[i] = r;
    const uint32_t u = static_cast<uint32_t>(r);  // -1 is the largest
    ulo = u < ulo ? u : ulo;
    h = r > h ? r : h;
  }
  // Without any source row ulo is still UINT32_MAX, so lo is set to -1 to match hi.
  lo = h < 0 ? -1 : static_cast<int32_t>(ulo);
  hi = h;
}

// The rows [i, n) a vector loop left, by the plain kernel; lo and hi merge
// them with the smallest (ulo) and largest (hh) source row of rows [0, i).
void finishSourceRows(const double* period, size_t i, size_t n, uint32_t row0, uint32_t m, int32_t* src, uint32_t ulo,
                      int32_t hh, int32_t& lo, int32_t& hi) {
  // The tail starts at row0 + i, so its row numbers go on where the vector loop stopped. For n =
  // 10 and four lanes, i is 8 and two rows are left.
  if (i < n) {
    int32_t tlo, thi;
    lagSourceRowsPlain(period + i, n - i, row0 + static_cast<uint32_t>(i), m, src + i, tlo, thi);
    if (thi >= 0) {
      ulo = std::min(ulo, static_cast<uint32_t>(tlo));
      hh = std::max(hh, thi);
    }
  }
  lo = hh < 0 ? -1 : static_cast<int32_t>(ulo);
  hi = hh;
}

void lagGatherPlain(const int32_t* src, const double* pad, const double* values, uint32_t base, size_t n, double* out) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = src[i];
    // src holds absolute rows while values starts at row base: with base 100, source row 103 reads
    // values[3]. values is read only where s >= 0, so it may be null when every src is -1.
    out[i] = s >= 0 ? values[static_cast<uint32_t>(s) - base] : pad[i];
  }
}

__attribute__((target("avx2"))) void lagSourceRowsAvx2(const double* period, size_t n, uint32_t row0, uint32_t m,
                                                       int32_t* src, int32_t& lo, int32_t& hi) {
  const int32_t last = lastRow(m);
  const __m128i vlast = _mm_set1_epi32(last), zero = _mm_setzero_si128();
  // All bits set is neutral for both merges: the largest unsigned number for the minimum and -1
  // for the signed maximum.
  __m128i vlo = _mm_set1_epi32(-1), vhi = _mm_set1_epi32(-1);
  const __m256d step = _mm256_set1_pd(4.0);
  __m256d row = _mm256_setr_pd(row0, row0 + 1.0, row0 + 2.0, row0 + 3.0);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d diff = _mm256_sub_pd(row, _mm256_loadu_pd(period + i));
    // Row numbers up to 32 bits and this step are exact in a double, so the running sum does not
    // drift and equals the row number the plain loop converts.
    row = _mm256_add_pd(row, step);
    const __m128i s = _mm256_cvttpd_epi32(diff);
    // Both compares give all ones in a failing lane, so the OR below turns that lane into -1
    // without a branch. With m = 5, row0 = 0 and periods of 2, the four lanes become -1, -1, 0, 1.
    const __m128i bad = _mm_or_si128(_mm_cmpgt_epi32(zero, s), _mm_cmpgt_epi32(s, vlast));
    const __m128i r = _mm_or_si128(s, bad);  // -1 where outside
    _mm_storeu_si128(reinterpret_cast<__m128i*>(src + i), r);
    vlo = _mm_min_epu32(vlo, r);
    vhi = _mm_max_epi32(vhi, r);
  }
  alignas(16) uint32_t l[4];
  alignas(16) int32_t h[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
  _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
  uint32_t ulo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  int32_t hh = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  finishSourceRows(period, i, n, row0, m, src, ulo, hh, lo, hi);
}

__attribute__((target("avx2"))) void lagGatherAvx2(const int32_t* src, const double* pad, const double* values,
                                                   uint32_t base, size_t n, double* out) {
  const __m128i vbase = _mm_set1_epi32(static_cast<int32_t>(base)), minus = _mm_set1_epi32(-1);
  size_t i = 0;
  // Null values skip the vector loop; the plain loop then touches no value as long as every src is
  // -1.
  if (values != nullptr) {
    for (; i + 4 <= n; i += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i take = _mm_cmpgt_epi32(s, minus);
      // The 32-bit mask is widened by sign extension because the gather looks at the top bit of
      // each 64-bit lane.
      const __m256d mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(take));
      // Rows outside take the pad and read nothing.
      const __m128i at = _mm_and_si128(take, _mm_sub_epi32(s, vbase));
      const __m256d g = _mm256_mask_i32gather_pd(_mm256_loadu_pd(pad + i), values, at, mask, 8);
      _mm256_storeu_pd(out + i, g);
    }
  }
  lagGatherPlain(src + i, pad + i, values, base, n - i, out + i);
}

// GCC 12 warns about the undefined upper halves inside its own AVX-512
// conversion intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void lagSourceRowsAvx512(const double* period, size_t n, uint32_t row0, uint32_t m,
                                                            int32_t* src, int32_t& lo, int32_t& hi) {
  const int32_t last = lastRow(m);
  const __m256i vlast = _mm256_set1_epi32(last), zero = _mm256_setzero_si256();
  __m512i vlo = _mm512_set1_epi64(-1), vhi = _mm512_set1_epi64(-1);  // 32-bit lanes in the low half
  const __m512d step = _mm512_set1_pd(8.0);
  __m512d row = _mm512_add_pd(_mm512_set1_pd(row0), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d diff = _mm512_sub_pd(row, _mm512_loadu_pd(period + i));
    row = _mm512_add_pd(row, step);
    const __m256i s = _mm512_cvttpd_epi32(diff);
    const __m512i s5 = _mm512_zextsi256_si512(s);
    // AVX-512F alone offers these integer compares only on 512 bits, so the eight 32-bit rows are
    // widened with zeros. The upper eight lanes compare 0 with 0 and are never marked bad.
    const __mmask16 bad = _mm512_cmpgt_epi32_mask(_mm512_zextsi256_si512(zero), s5) |
                          _mm512_cmpgt_epi32_mask(s5, _mm512_zextsi256_si512(vlast));
    const __m512i r = _mm512_mask_mov_epi32(s5, bad, _mm512_set1_epi32(-1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(src + i), _mm512_castsi512_si256(r));
    vlo = _mm512_min_epu32(vlo, r);
    vhi = _mm512_max_epi32(vhi, r);
  }
  // The upper eight lanes hold 0 after the first round. Reducing them too would report row 0 as a
  // source even when all the real lanes are -1.
  const __mmask16 low8 = 0xFF;
  uint32_t ulo = static_cast<uint32_t>(_mm512_mask_reduce_min_epu32(low8, vlo));
  int32_t hh = _mm512_mask_reduce_max_epi32(low8, vhi);
  finishSourceRows(period, i, n, row0, m, src, ulo, hh, lo, hi);
}

__attribute__((target("avx512f"))) void lagGatherAvx512(const int32_t* src, const double* pad, const double* values,
                                                        uint32_t base, size_t n, double* out) {
  const __m256i vbase = _mm256_set1_epi32(static_cast<int32_t>(base));
  size_t i = 0;
  if (values != nullptr) {
    for (; i + 8 <= n; i += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      // The zeroed upper lanes also compare greater than -1, so the mask is cut to the eight real
      // rows.
      const __mmask8 take =
          _mm512_cmpgt_epi32_mask(_mm512_zextsi256_si512(s), _mm512_set1_epi32(-1)) & static_cast<__mmask16>(0xFF);
      const __m256i at = _mm256_sub_epi32(s, vbase);
      const __m512d g = _mm512_mask_i32gather_pd(_mm512_loadu_pd(pad + i), take, at, values, 8);
      _mm512_storeu_pd(out + i, g);
    }
  }
  lagGatherPlain(src + i, pad + i, values, base, n - i, out + i);
}

#pragma GCC diagnostic pop

}  // namespace

void setLagVectorLevel(int level) { g_lagVectors.setLevel(level); }

void lagSourceRows(const double* period, size_t n, uint32_t row0, uint32_t m, int32_t* src, int32_t& lo, int32_t& hi) {
  // The level is read on each call, so a change by setLagVectorLevel takes effect from the next
  // block.
  switch (g_lagVectors.level()) {
    case 2:
      return lagSourceRowsAvx512(period, n, row0, m, src, lo, hi);
    case 1:
      return lagSourceRowsAvx2(period, n, row0, m, src, lo, hi);
    default:
      return lagSourceRowsPlain(period, n, row0, m, src, lo, hi);
  }
}

void lagGather(const int32_t* src, const double* pad, const double* values, uint32_t base, size_t n, double* out) {
  switch (g_lagVectors.level()) {
    case 2:
      return lagGatherAvx512(src, pad, values, base, n, out);
    case 1:
      return lagGatherAvx2(src, pad, values, base, n, out);
    default:
      return lagGatherPlain(src, pad, values, base, n, out);
  }
}

}  // namespace businessFunctions
