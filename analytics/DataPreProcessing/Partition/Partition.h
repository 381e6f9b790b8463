// The partition of n row indexes into training, testing and validation sets:
// rows are shuffled (all together, or stratum by stratum in parallel jobs with
// one seed per stratum drawn from the master generator), then each set takes
// its quota of every stratum by the largest-remainder rule. The result
// depends on the seed and the row order, not on the thread count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <qtk/random.h>

namespace ZFN_KIB {

class Partition {
public:
  using Rows = std::vector<std::uint32_t>;
  using Fractions = std::array<double, 3>;

  // total: the number of rows the three sets may take together (T).
  Partition(std::uint32_t rows, std::uint32_t total, const Fractions& fractions, std::int64_t seed, int threads)
      : m_rows(rows), m_total(total), m_fractions(fractions), m_seed(seed), m_threads(threads) {}

  // Shuffles the rows: for i = 1 .. k-1, j = (uRand0() mod 2147483647) mod (i + 1), swap a[i], a[j].
  static void permutation(Rows& rows, qtk::rng_mt& generator);
  // Strata numbered by first appearance of their value in `values` (one per
  // row), each holding its row indexes in row order, shuffled in parallel
  // jobs, each stratum with its own seed from the master generator.
  void stratifiedPermutation(const std::vector<std::string>& values, std::vector<Rows>& strata) const;
  // The three sets from the shuffled strata: each stratum of m rows gives at
  // most ceil(m * (f0 + f1 + f2)) rows, each set at most its quota of the
  // total; no row is given twice.
  void orderToResult(std::array<Rows, 3>& result, const std::vector<Rows>& strata) const;

  // Largest-remainder apportioning of `total` units of `base` rows over the
  // three fractions: each set's whole part of base * f (at most its cap minus
  // what it has, and at most what is left of the total), then one more unit
  // to each set in decreasing order of the fractional parts while units are
  // left and the set is below its cap. `accumulated` grows by the counts.
  static void getStrata(std::array<std::uint64_t, 3>& counts, std::array<std::uint64_t, 3>& accumulated,
                        const std::array<std::uint64_t, 3>& caps, std::uint64_t base, std::uint64_t total,
                        const Fractions& fractions);
  // Order in which the extra units are offered: decreasing fractional part,
  // ties in set order, except 2, 1, 0 when the third part is strictly the
  // largest and the first two are equal.
  static std::array<int, 3> remainderOrder(const std::array<double, 3>& remainders);

  // floor(x), forgiving a rounding error just below a whole number.
  static std::uint64_t wholePart(double x);
  // ceil(x), forgiving a rounding error just above a whole number.
  static std::uint64_t ceilPart(double x);

private:
  std::uint32_t m_rows;
  std::uint32_t m_total;
  Fractions m_fractions;
  std::int64_t m_seed;
  int m_threads;
};

}  // namespace ZFN_KIB
