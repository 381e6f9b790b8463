// The sum of f(x[i]) over a run of doubles in four interleaved partial sums
// (one running sum would wait on the adder's latency at every value), added
// pairwise at the end: a fixed order of additions whatever calls it, so the
// same values give the same bits.
#pragma once

#include <cstdint>

namespace ZFN_KIB {

template <class F>
double interleavedSum4(const double* x, std::uint64_t n, F&& f) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += f(x[i]);
    s1 += f(x[i + 1]);
    s2 += f(x[i + 2]);
    s3 += f(x[i + 3]);
  }
  for (; i < n; ++i) s0 += f(x[i]);
  return (s0 + s1) + (s2 + s3);
}

}  // namespace ZFN_KIB
