// Smallest and largest of a run of doubles in four independent lanes, so that
// the loop runs without branches, and whether a NaN is among them. Equal
// values other than zeros are the same bits, so the extremes are those of any
// sweep in row order, whichever of equal values it keeps; a caller whose pick
// among -0.0 and +0.0 matters sweeps again when an extreme is zero.
#pragma once

#include <algorithm>
#include <cstddef>

namespace ZFN_KIB {

// lo and hi of x[0, count) (count > 0); true when a NaN is among the values
// (lo and hi then mean nothing).
inline bool laneExtremes(const double* x, std::size_t count, double& lo, double& hi) {
  constexpr std::size_t kLanes = 4;
  double l[kLanes], h[kLanes];
  unsigned nan[kLanes] = {0, 0, 0, 0};
  for (std::size_t k = 0; k < kLanes; ++k) l[k] = h[k] = x[0];
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (std::size_t k = 0; k < kLanes; ++k) {
      const double v = x[i + k];
      l[k] = v < l[k] ? v : l[k];
      h[k] = h[k] < v ? v : h[k];
      nan[k] |= v != v ? 1u : 0u;
    }
  for (; i < count; ++i) {
    const double v = x[i];
    l[0] = v < l[0] ? v : l[0];
    h[0] = h[0] < v ? v : h[0];
    nan[0] |= v != v ? 1u : 0u;
  }
  lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  return (nan[0] | nan[1] | nan[2] | nan[3]) != 0;
}

}  // namespace ZFN_KIB
