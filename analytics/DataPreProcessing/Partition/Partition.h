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

#include <qtk/allocator.h>
#include <qtk/random.h>

namespace ZFN_KIB {

class Partition {
public:
  // Row lists, the strata and the per-row values live in the call's allocator.
  using Rows = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;
  using Strata = std::vector<Rows, qtk::stl_allocator<Rows>>;
  using Values = std::vector<std::string, qtk::stl_allocator<std::string>>;
  using Fractions = std::array<double, 3>;

  // total: the number of rows the three sets may take together (T). All
  // working memory comes from `allocator`.
  Partition(qtk::allocator& allocator, std::uint32_t rows, std::uint32_t total, const Fractions& fractions,
            std::int64_t seed, int threads)
      : m_allocator(allocator),
        m_rows(rows),
        m_total(total),
        m_fractions(fractions),
        m_seed(seed),
        m_threads(threads) {}

  // An empty row list (n zeros with `n`) in the call's allocator.
  Rows rowList(std::size_t n = 0) const { return Rows(n, 0u, qtk::stl_allocator<std::uint32_t>(m_allocator)); }
  Strata strataList() const { return Strata(qtk::stl_allocator<Rows>(m_allocator)); }
  Values valueList(std::size_t n) const {
    return Values(n, std::string(), qtk::stl_allocator<std::string>(m_allocator));
  }

  // Shuffles the rows: for i = 1 .. k-1, j = (uRand0() mod 2147483647) mod (i + 1), swap a[i], a[j].
  static void permutation(Rows& rows, qtk::rng_mt& generator);
  // Strata numbered by first appearance of their value in `values` (one per
  // row), each holding its row indexes in row order, shuffled in parallel
  // jobs, each stratum with its own seed from the master generator.
  void stratifiedPermutation(const Values& values, Strata& strata) const;
  // The three sets from the shuffled strata: each stratum of m rows gives at
  // most ceil(m * (f0 + f1 + f2)) rows, its whole parts whatever the quotas
  // and an extra unit only to a set below its quota; no row is given twice.
  void orderToResult(std::array<Rows, 3>& result, const Strata& strata) const;

  // Largest-remainder apportioning of `total` units of `base` rows over the
  // three fractions: each set's whole part of base * f (whatever its cap,
  // taken from the total as a 32-bit count that wraps), then one more unit to
  // each set in decreasing order of the fractional parts while units are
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
  qtk::allocator& m_allocator;
  std::uint32_t m_rows;
  std::uint32_t m_total;
  Fractions m_fractions;
  std::int64_t m_seed;
  int m_threads;
};

}  // namespace ZFN_KIB
