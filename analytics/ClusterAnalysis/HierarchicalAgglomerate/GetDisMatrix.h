// The condensed distance array of hierarchical clustering: d(i, j) of every
// pair i < j of the n rows at position i (2n - i - 1) / 2 + (j - i - 1), over
// the column-major numeric matrix (p columns) and category-code matrix (q
// columns). DISTANCE_FUNC 1 Manhattan, 2 Euclidean, 3 Minkowski (integer
// power), 4 Chebyshev, 6 cosine, 7 Pearson correlation, 8 squared Euclidean,
// 9 Jaccard, 10 Gower (numeric parts divided by the column ranges, plus the
// category weight per differing category). Positions are cut into equal
// ranges of at least 1000, one host job each; a cancelled call stops between
// pairs.
#pragma once

#include <cstdint>
#include <vector>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

struct GetDisMatrix {
  double* distances = nullptr;          // n (n - 1) / 2
  const double* numeric = nullptr;      // n x p
  const std::int32_t* codes = nullptr;  // n x q
  std::uint32_t power = 3;
  std::uint64_t n = 0, p = 0, q = 0;
  std::uint32_t threads = 1;
  std::int32_t distanceCode = 8;
  double categoryWeight = 1.0;
  // the Gower column ranges and the jobs (the run's allocator; the library
  // allocator without one)
  qtk::allocator* allocator = nullptr;

  void getDisMatrix() const;
};

// Position of the pair (i, j), i < j, in the condensed array of n rows.
inline std::uint64_t condensedIndex(std::uint64_t n, std::uint64_t i, std::uint64_t j) {
  return i * (2 * n - i - 1) / 2 + (j - i - 1);
}

}  // namespace ZFN_KIB
