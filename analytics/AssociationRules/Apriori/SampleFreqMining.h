// Frequent single items and pairs of the lite Apriori, decided on a sample
// of the baskets and, with recalculation, recounted over the rest: items
// with a sample count of at least the minimum support count of m baskets get
// dense numbers 0 .. F-1 (ascending basket item number); every pair of them
// is counted on the sample in one triangular counter array (64-bit sized and
// indexed; beyond the allocator's memory the library's memory error); a pair
// stays when its sample count reaches the threshold of m and, recounted,
// the threshold of all N baskets. Supports are fractions of m, or of N with
// recalculation.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

#include "AssociationRules/Common/Baskets.h"

namespace ZFN_KIB {

class TimeOutWatcher;

// The sample draw: m = trunc(float(N) x float(p)) baskets by the swap rule
// with qtk::rng_mt seeded from `seed`; the rest are baskets 0 .. N-m-1 of the
// array after the swaps. Returns the sample's basket indices in draw order
// and the rest's.
void drawSample(std::uint32_t n, float proportion, long long seed, std::vector<std::uint32_t>& sample,
                std::vector<std::uint32_t>& rest);

class SamplePairCounters;

struct SampledPair {
  std::uint32_t a, b;  // dense numbers, a < b
  std::uint32_t count;
  double support;
};

class SampleFreqMining {
public:
  SampleFreqMining(std::uint32_t threads, bool recalculate, double minSupport, const TimeOutWatcher* watcher,
                   qtk::allocator& allocator)
      : m_threads(threads),
        m_recalculate(recalculate),
        m_minSupport(minSupport),
        m_watcher(watcher),
        m_allocator(allocator) {}

  // sample, rest: baskets (ascending, duplicate-free) over `items` items.
  void mine(BasketList& sample, BasketList& rest, std::uint32_t items);

  // dense number -> basket item number; supports by dense number
  const std::vector<std::uint32_t>& denseToItem() const { return m_dense; }
  const std::vector<double>& singleSupports() const { return m_singleSupports; }
  const std::vector<SampledPair>& pairs() const { return m_pairs; }

private:
  // Keeps in every basket the items whose flag is not 0, sorted, in jobs of
  // basket blocks ("UpdateTransRecordsJob"); baskets left empty are removed.
  void updateTransRecords(BasketList& baskets, const std::vector<std::uint32_t>& flags) const;
  // Replaces every item x by map[x].
  void mapFreq2SmallRange(BasketList& baskets, const std::vector<std::uint32_t>& map) const;
  // Adds to `counts` the baskets holding each pair of `pc`, counted in jobs
  // of basket blocks ("CalcFreqWSingleJob" over all pairs,
  // "CalcDoubleFrequencyJob" over the kept ones).
  void calcDoubleFrequency(const SamplePairCounters& pc, std::vector<std::uint32_t>& counts,
                           const BasketList& baskets) const;

  std::uint32_t m_threads;
  bool m_recalculate;
  double m_minSupport;
  const TimeOutWatcher* m_watcher;
  qtk::allocator& m_allocator;
  std::vector<std::uint32_t> m_dense;
  std::vector<double> m_singleSupports;
  std::vector<SampledPair> m_pairs;
};

}  // namespace ZFN_KIB
