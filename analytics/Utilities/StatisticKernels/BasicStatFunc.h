// Serial statistic kernels over a strided range [first, last) with a stride:
// the visited elements are those at offsets 0, stride, 2*stride, ... below
// n = last - first, so count = ceil(n / stride). Every kernel returns false
// (out value untouched) for stride 0 or an empty range. Guarded sums raise
// ERR_KIB_STATISTIC_SUM_OVERFLOW naming the kernel when the sum is not finite.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace STAT {

// Each value x enters a transformed sum as (x - shift) / scale.
struct TransFormular {
  // Divisor, applied after shift is subtracted: with shift 10 and scale 4, the value 18 enters as
  // 2.
  double scale;
  double shift;
};

// Adding stride - 1 rounds the division up: n = 10 with stride 3 gives 12 / 3 = 4, the offsets 0,
// 3, 6 and 9. Stride 0 is caught before the division, and a reversed range counts as empty.
template <class It>
inline std::uint64_t statCount(It first, It last, std::uint32_t stride) {
  if (stride == 0) return 0;
  const auto n = std::distance(first, last);
  if (n <= 0) return 0;
  return (static_cast<std::uint64_t>(n) + stride - 1) / stride;
}

// The guarded kernels call this before they assign out, so the caller's value survives a raised
// overflow.
[[noreturn]] void raiseSumOverflow(const char* function);

// Accumulates in T, the type of out: with T = int an element 1.9 adds 1. A sum that is not finite
// is handed back as it is.
template <class It, class T>
bool statSumNoCheck(It first, It last, std::uint32_t stride, T& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  T s = 0;
  // Indexing from first needs a random-access iterator, and no position past the last visited
  // element is formed.
  for (std::uint64_t k = 0; k < count; ++k) s += static_cast<T>(first[k * stride]);
  out = s;
  return true;
}

// Divides element by element and does not check the result, so a scale of 0 yields an infinity or
// NaN.
template <class It>
bool statSumNoCheck(It first, It last, std::uint32_t stride, double& out, const TransFormular& f) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  double s = 0;
  for (std::uint64_t k = 0; k < count; ++k) s += (static_cast<double>(first[k * stride]) - f.shift) / f.scale;
  out = s;
  return true;
}

// Sums into a local first, so out changes after the check has passed. For an integer T the cast
// value is always finite and the check cannot fire.
template <class It, class T>
bool statSum(It first, It last, std::uint32_t stride, T& out) {
  T s = 0;
  if (!statSumNoCheck(first, last, stride, s)) return false;
  if (!std::isfinite(static_cast<double>(s))) raiseSumOverflow("statSum");
  out = s;
  return true;
}

// Centre 0 gives the plain sum of squares: 3 and 4 give 25, while centre 3.5 gives 0.5.
template <class It>
bool statSquaredSum(It first, It last, std::uint32_t stride, double centre, double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  double s = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const double d = static_cast<double>(first[k * stride]) - centre;
    s += d * d;
  }
  if (!std::isfinite(s)) raiseSumOverflow("statSquaredSum");
  out = s;
  return true;
}

// With centre 5, the values 2 and 9 give 3 + 4 = 7.
template <class It>
bool statAbsoluteSum(It first, It last, std::uint32_t stride, double centre, double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  double s = 0;
  for (std::uint64_t k = 0; k < count; ++k) s += std::fabs(static_cast<double>(first[k * stride]) - centre);
  if (!std::isfinite(s)) raiseSumOverflow("statAbsoluteSum");
  out = s;
  return true;
}

// Mean with a fallback: a sum that is not finite is replaced by the running
// mean, then one correction pass.
template <class It>
bool statMean(It first, It last, std::uint32_t stride, double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  double s = 0;
  for (std::uint64_t k = 0; k < count; ++k) s += static_cast<double>(first[k * stride]);
  double m;
  // Two values of 1e308 add up to infinity although their mean is representable; the running mean
  // below stays at 1e308.
  if (std::isfinite(s)) {
    m = s / static_cast<double>(count);
  } else {
    m = 0;
    // Dividing by k + 1 makes m the mean of the elements seen so far: 2, 4, 9 take it through 2, 3
    // and 5.
    for (std::uint64_t k = 0; k < count; ++k)
      m += (static_cast<double>(first[k * stride]) - m) / static_cast<double>(k + 1);
  }
  // The deviations from an exact mean add up to 0, so what remains measures the rounding error in
  // m. A correction that is not finite is skipped; nothing is raised, and an infinite or NaN input
  // can reach out.
  double r = 0;
  for (std::uint64_t k = 0; k < count; ++k) r += static_cast<double>(first[k * stride]) - m;
  if (std::isfinite(r) && std::isfinite(m + r / static_cast<double>(count))) m += r / static_cast<double>(count);
  out = m;
  return true;
}

// Sample variance about the given mean (divisor count - 1); one counted
// element gives 0.
template <class It>
bool statVarianceWithSampleMean(It first, It last, std::uint32_t stride, double mean, double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  // Handled apart because the divisor count - 1 would be 0.
  if (count == 1) {
    out = 0;
    return true;
  }
  double s = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const double d = static_cast<double>(first[k * stride]) - mean;
    s += d * d;
  }
  if (!std::isfinite(s)) raiseSumOverflow("statVarianceWithSampleMean");
  // For 2, 4, 9 and mean 5 the squares 9 + 1 + 16 = 26 give 26 / 2 = 13.
  out = s / static_cast<double>(count - 1);
  return true;
}

// An overflow raised from here names statVarianceWithSampleMean, where the squares are summed.
template <class It>
bool statVariance(It first, It last, std::uint32_t stride, double& out) {
  double m = 0;
  if (!statMean(first, last, stride, m)) return false;
  return statVarianceWithSampleMean(first, last, stride, m, out);
}

template <class It>
bool statStandardDeviation(It first, It last, std::uint32_t stride, double& out) {
  double v = 0;
  if (!statVariance(first, last, stride, v)) return false;
  // v is a sum of squares over a positive divisor, or 0 for one element, so the root is defined.
  out = std::sqrt(v);
  return true;
}

template <class It>
bool statStandardDeviationWithSampleMean(It first, It last, std::uint32_t stride, double mean, double& out) {
  double v = 0;
  if (!statVarianceWithSampleMean(first, last, stride, mean, v)) return false;
  out = std::sqrt(v);
  return true;
}

// Comparisons with NaN are false, so a NaN at the first position stays the result and a later one
// is passed over.
template <class It, class T>
bool statMinValue(It first, It last, std::uint32_t stride, T& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  T m = first[0];
  for (std::uint64_t k = 1; k < count; ++k)
    if (first[k * stride] < m) m = first[k * stride];
  out = m;
  return true;
}

// Mirrors statMinValue, with the same effect of NaN.
template <class It, class T>
bool statMaxValue(It first, It last, std::uint32_t stride, T& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  T m = first[0];
  for (std::uint64_t k = 1; k < count; ++k)
    if (first[k * stride] > m) m = first[k * stride];
  out = m;
  return true;
}

// Sum of (x_k - mean1)(y_k - mean2) over the paired visited elements.
template <class It1, class It2>
bool statCovarianceSum(It1 first1, It1 last1, std::uint32_t stride1, double mean1, It2 first2, It2 last2,
                       std::uint32_t stride2, double mean2, double& out) {
  const std::uint64_t c1 = statCount(first1, last1, stride1);
  const std::uint64_t c2 = statCount(first2, last2, stride2);
  // Elements pair up by visit number, so the strides may differ: six elements at stride 2 match
  // three at stride 1. Unequal counts are refused.
  if (c1 == 0 || c2 == 0 || c1 != c2) return false;
  double s = 0;
  for (std::uint64_t k = 0; k < c1; ++k)
    s += (static_cast<double>(first1[k * stride1]) - mean1) * (static_cast<double>(first2[k * stride2]) - mean2);
  if (!std::isfinite(s)) raiseSumOverflow("statCovarianceSum");
  // The sum is not divided by a count: x = 1, 3 about 2 and y = 4, 8 about 6 give 2 + 2 = 4.
  out = s;
  return true;
}

}  // namespace STAT
}  // namespace ZFN_KIB
