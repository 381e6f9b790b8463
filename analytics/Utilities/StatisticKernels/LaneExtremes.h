// Smallest and largest of a run of doubles in independent lanes, so that the
// loop runs without branches, and whether a NaN is among them. Equal values
// other than zeros are the same bits, so the extremes are those of any sweep
// in row order, whichever of equal values it keeps; a caller whose pick among
// -0.0 and +0.0 matters sweeps again when an extreme is zero.
#pragma once

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZFN_KIB {

// lo and hi of x[0, count) (count > 0); true when a NaN is among the values
// (lo and hi then mean nothing).
inline bool laneExtremes(const double* x, std::size_t count, double& lo, double& hi) {
  std::size_t i = 0;
  double l = x[0], h = x[0];
  bool nan = false;
#if defined(__SSE2__)
  // Eight lanes in four registers: min/max of a value against a lane keep
  // the lane on equality as the scalar loop below does, and an unordered
  // compare of two loads marks a NaN in either.
  if (count >= 8) {
    __m128d l0 = _mm_set1_pd(x[0]), l1 = l0, l2 = l0, l3 = l0;
    __m128d h0 = l0, h1 = l0, h2 = l0, h3 = l0;
    __m128d bad = _mm_setzero_pd();
    for (; i + 8 <= count; i += 8) {
      const __m128d v0 = _mm_loadu_pd(x + i), v1 = _mm_loadu_pd(x + i + 2);
      const __m128d v2 = _mm_loadu_pd(x + i + 4), v3 = _mm_loadu_pd(x + i + 6);
      l0 = _mm_min_pd(v0, l0);
      l1 = _mm_min_pd(v1, l1);
      l2 = _mm_min_pd(v2, l2);
      l3 = _mm_min_pd(v3, l3);
      h0 = _mm_max_pd(v0, h0);
      h1 = _mm_max_pd(v1, h1);
      h2 = _mm_max_pd(v2, h2);
      h3 = _mm_max_pd(v3, h3);
      bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpunord_pd(v0, v1), _mm_cmpunord_pd(v2, v3)));
    }
    alignas(16) double ls[8], hs[8];
    _mm_store_pd(ls, l0);
    _mm_store_pd(ls + 2, l1);
    _mm_store_pd(ls + 4, l2);
    _mm_store_pd(ls + 6, l3);
    _mm_store_pd(hs, h0);
    _mm_store_pd(hs + 2, h1);
    _mm_store_pd(hs + 4, h2);
    _mm_store_pd(hs + 6, h3);
    for (int k = 0; k < 8; ++k) {
      l = ls[k] < l ? ls[k] : l;
      h = h < hs[k] ? hs[k] : h;
    }
    nan = _mm_movemask_pd(bad) != 0;
  }
#endif
  for (; i < count; ++i) {
    const double v = x[i];
    l = v < l ? v : l;
    h = h < v ? v : h;
    nan |= v != v;
  }
  lo = l;
  hi = h;
  return nan;
}

}  // namespace ZFN_KIB
