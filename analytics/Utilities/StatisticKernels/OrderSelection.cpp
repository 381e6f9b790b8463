#include "Utilities/StatisticKernels/OrderSelection.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ZFN_KIB {
namespace STAT {

namespace {

using Idx = std::ptrdiff_t;

// Ranges of at most this many values take no sample first.
constexpr Idx kSampleFrom = 600;

// Selects position k of [left, right] (inclusive); `budget` partitions are
// left before the range is handed to std::nth_element.
void floydRivest(double* a, Idx left, Idx right, Idx k, int budget) {
  while (right > left) {
    if (budget-- <= 0) {
      std::nth_element(a + left, a + k, a + right + 1);
      return;
    }
    if (right - left > kSampleFrom) {
      // The sample: about n^(2/3) values around k, placed so that the k-th
      // value of the range lies between its two ends with high probability.
      const double n = static_cast<double>(right - left + 1);
      const double i = static_cast<double>(k - left + 1);
      const double z = std::log(n);
      const double s = 0.5 * std::exp(2 * z / 3);
      const double sd = 0.5 * std::sqrt(z * s * (n - s) / n) * (i - n / 2 < 0 ? -1 : 1);
      const Idx sampleLeft = std::max(left, static_cast<Idx>(static_cast<double>(k) - i * s / n + sd));
      const Idx sampleRight = std::min(right, static_cast<Idx>(static_cast<double>(k) + (n - i) * s / n + sd));
      floydRivest(a, sampleLeft, sampleRight, k, budget);
    }
    // Hoare's partition of [left, right] around t = a[k]; the bounds checks
    // keep a NaN (which compares false) from carrying a scan out of range.
    const double t = a[k];
    Idx i = left, j = right;
    std::swap(a[left], a[k]);
    if (a[right] > t) std::swap(a[right], a[left]);
    while (i < j) {
      std::swap(a[i], a[j]);
      ++i;
      --j;
      while (i < right && a[i] < t) ++i;
      while (j > left && t < a[j]) --j;
    }
    if (a[left] == t) {
      std::swap(a[left], a[j]);
    } else {
      ++j;
      std::swap(a[j], a[right]);
    }
    if (j <= k) left = j + 1;
    if (k <= j) right = j - 1;
  }
}

}  // namespace

void selectNth(double* values, std::size_t count, std::size_t k) {
  if (count < 2 || k >= count) return;
  // About two partitions per halving of the range before the fallback.
  int budget = 16;
  for (std::size_t c = count; c > 1; c >>= 1) budget += 2;
  floydRivest(values, 0, static_cast<Idx>(count) - 1, static_cast<Idx>(k), budget);
}

}  // namespace STAT
}  // namespace ZFN_KIB
