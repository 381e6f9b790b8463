/*
 * Finds frequent items and pairs by counting the items of the sample, then the pairs of the items
 * that remain, and, when recalculating, the kept pairs over the rest. mine() runs these steps;
 * updateTransRecords() has to come before mapFreq2SmallRange(), whose dense numbers
 * SamplePairCounters turns into counter positions for calcDoubleFrequency(). Filter jobs write
 * only to baskets of their own block, and counting jobs only read the baskets, so the pair counts
 * do not depend on the number of threads.
 */
#include "AssociationRules/Apriori/SampleFreqMining.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include <qtk/random.h>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Apriori/Searchers.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {

// Each drawn index is swapped to the end of the part still open, so no basket is drawn twice and
// the undrawn ones stay in front. With n = 5 and proportion 0.5, m is 2: random values 7 and 6
// both give k = 2, the sample is 2, 4, and order ends as 0 1 3 4 2, which leaves 0, 1, 3 as the
// rest.
void drawSample(std::uint32_t n, float proportion, long long seed, std::vector<std::uint32_t>& sample,
                std::vector<std::uint32_t>& rest) {
  const auto m = static_cast<std::uint32_t>(static_cast<float>(n) * proportion);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  qtk::rng_mt rng;
  rng.sRand(seed);
  sample.clear();
  // The float product can exceed n: 16777219 becomes 16777220 as a float, so with proportion 1 the
  // test on n is what keeps the modulus below from reaching 0.
  for (std::uint32_t i = 0; i < m && i < n; ++i) {
    std::uint32_t t = rng.uRand0();
    if (t == 0xffffffffu) t = 0;
    const std::uint32_t k = t % (n - i);
    sample.push_back(order[k]);
    std::swap(order[k], order[n - 1 - i]);
  }
  rest.assign(order.begin(), order.begin() + (n - static_cast<std::uint32_t>(sample.size())));
}

// Pair counters of a counting pass: kind 0 every pair of the F frequent
// items in row order, kind 1 the kept pairs in list order. Row x of the
// counters is [rowBegin(x), rowEnd(x)); at(x, y) is the counter of the pair
// (x, y), x < y, or npos when the pass does not count it.
class SamplePairCounters {
public:
  static constexpr std::uint64_t npos = ~std::uint64_t{0};

  explicit SamplePairCounters(std::uint32_t f) : m_f(f), m_kind(0) {}
  // Builds row offsets by counting the pairs of each first item and summing up. For f = 4 and the
  // pairs (0,2), (0,3), (2,3), m_start becomes 0 2 2 3 3, so row 1 is the empty range [2, 2). The
  // pairs must be sorted by a, then b, because at() searches each row by bisection.
  SamplePairCounters(std::uint32_t f, const std::vector<SampledPair>& pairs) : m_f(f), m_kind(1), m_start(f + 1, 0) {
    for (const SampledPair& q : pairs) {
      ++m_start[q.a + 1];
      m_second.push_back(q.b);
    }
    for (std::uint32_t x = 0; x < f; ++x) m_start[x + 1] += m_start[x];
  }
  std::uint64_t size() const {
    return m_kind == 0 ? (m_f < 2 ? 0 : static_cast<std::uint64_t>(m_f) * (m_f - 1) / 2) : m_second.size();
  }
  const char* method() const { return m_kind == 0 ? "CalcFreqWSingleJob" : "CalcDoubleFrequencyJob"; }
  std::uint64_t rowBegin(std::uint32_t x) const { return m_kind == 0 ? pairIndex(x, x + 1, m_f) : m_start[x]; }
  std::uint64_t rowEnd(std::uint32_t x) const {
    return m_kind == 0 ? (x + 1 < m_f ? pairIndex(x, m_f - 1, m_f) + 1 : pairIndex(x, x + 1, m_f)) : m_start[x + 1];
  }
  std::uint64_t at(std::uint32_t x, std::uint32_t y) const {
    if (m_kind == 0) return pairIndex(x, y, m_f);
    const auto first = m_second.begin() + static_cast<std::ptrdiff_t>(m_start[x]);
    const auto last = m_second.begin() + static_cast<std::ptrdiff_t>(m_start[x + 1]);
    const auto it = std::lower_bound(first, last, y);
    // The position found equals the pair's index in the list given to the constructor, which lets
    // mine() match restCounts[q] with m_pairs[q].
    return it != last && *it == y ? static_cast<std::uint64_t>(it - m_second.begin()) : npos;
  }

private:
  std::uint32_t m_f;
  int m_kind;
  std::vector<std::uint64_t> m_start;
  std::vector<std::uint32_t> m_second;
};

namespace {

// The basket blocks of the sampled search's jobs: blocks of
// L = max(20, size / threads) baskets, the last one taking what is left
// (fewer than L baskets).
struct SampleBasketBlocks {
  // 50 baskets on 8 threads give L = 20 and three blocks of 20, 20 and 10. Rounding can give more
  // blocks than threads: 1001 baskets on 8 threads make L = 125 and 9 blocks. With no baskets
  // there is still one block, which is empty.
  std::uint64_t size, L, count;
  SampleBasketBlocks(std::uint64_t baskets, std::uint32_t threads)
      : size(baskets),
        L(std::max<std::uint64_t>(20, baskets / std::max<std::uint32_t>(threads, 1))),
        count(std::max<std::uint64_t>(1, (baskets + L - 1) / L)) {}
  std::uint64_t first(std::uint64_t b) const { return std::min(size, b * L); }
  std::uint64_t end(std::uint64_t b) const { return std::min(size, (b + 1) * L); }
};

// Adds to `into` the pairs of the baskets [first, end) whose counters lie in
// [lo, hi) (sorted baskets of dense numbers; a repeated item ends the walk
// of its position).
template <class Add>
void countSampledPairs(const BasketList& baskets, std::uint64_t first, std::uint64_t end, const SamplePairCounters& pc,
                       std::uint64_t lo, std::uint64_t hi, const TimeOutWatcher* watcher, Add&& add) {
  for (std::uint64_t b = first; b < end; ++b) {
    if ((b - first) % 256 == 0) pollCancelAndTimeOut(watcher);
    const Basket& basket = baskets[b];
    for (std::size_t i = 0; i < basket.size(); ++i) {
      const std::uint32_t x = basket[i];
      if (pc.rowEnd(x) <= lo || pc.rowBegin(x) >= hi) continue;
      for (std::size_t j = i + 1; j < basket.size(); ++j) {
        const std::uint32_t y = basket[j];
        if (y == x) break;
        const std::uint64_t k = pc.at(x, y);
        if (k != SamplePairCounters::npos && k >= lo && k < hi) add(k);
      }
    }
  }
}

}  // namespace

// Filters in place, and the baskets are erased only after the jobs, because erasing shifts the
// indexes the blocks are built on. The ascending order set here is what makes x < y hold in
// countSampledPairs().
void SampleFreqMining::updateTransRecords(BasketList& baskets, const std::vector<std::uint32_t>& flags) const {
  const SampleBasketBlocks blocks(baskets.size(), m_threads);
  runRanges(blocks.count, blocks.count, RangeJobTexts{"UpdateTransRecordsJob"},
            [&](std::uint64_t b0, std::uint64_t b1, std::uint64_t) {
              for (std::uint64_t blk = b0; blk < b1; ++blk)
                for (std::uint64_t t = blocks.first(blk); t < blocks.end(blk); ++t) {
                  if ((t - blocks.first(blk)) % 256 == 0) pollCancelAndTimeOut(m_watcher);
                  Basket& basket = baskets[t];
                  std::size_t kept = 0;
                  for (std::uint32_t x : basket)
                    if (flags[x] != 0) basket[kept++] = x;
                  if (kept == 0) {
                    Basket().swap(basket);
                    continue;
                  }
                  basket.resize(kept);
                  std::sort(basket.begin(), basket.end());
                }
            });
  baskets.erase(std::remove_if(baskets.begin(), baskets.end(), [](const Basket& b) { return b.empty(); }),
                baskets.end());
}

// Every item left in the baskets must have a valid entry in map. Dense numbers rise with the item
// numbers, so the baskets stay sorted.
void SampleFreqMining::mapFreq2SmallRange(BasketList& baskets, const std::vector<std::uint32_t>& map) const {
  for (std::size_t b = 0; b < baskets.size(); ++b) {
    if (b % 4096 == 0) pollCancelAndTimeOut(m_watcher);
    for (std::uint32_t& x : baskets[b]) x = map[x];
  }
}

void SampleFreqMining::calcDoubleFrequency(const SamplePairCounters& pc, std::vector<std::uint32_t>& counts,
                                           const BasketList& baskets) const {
  const SampleBasketBlocks blocks(baskets.size(), m_threads);
  const std::uint64_t candidates = pc.size();
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 5) << "the number of records is:\t" << baskets.size();
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 5) << "the number of candidate double itemsets:\t" << candidates;
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 5) << "the number of every thread jobs:\t" << blocks.L;
  if (candidates == 0) return;
  // Private counters need blocks.count * candidates entries in total, hence the limit; a single
  // block takes this way whatever its size.
  if (blocks.count == 1 || blocks.count * candidates <= kPairCountersInJobs) {
    // Each block job counts into counters of its own, added in job order.
    std::vector<std::vector<std::uint32_t>> partial(blocks.count);
    runRanges(blocks.count, blocks.count, RangeJobTexts{pc.method()},
              [&](std::uint64_t b0, std::uint64_t b1, std::uint64_t) {
                for (std::uint64_t blk = b0; blk < b1; ++blk) {
                  std::vector<std::uint32_t>& own = partial[blk];
                  own.assign(candidates, 0u);
                  countSampledPairs(baskets, blocks.first(blk), blocks.end(blk), pc, 0, candidates, m_watcher,
                                    [&own](std::uint64_t k) { ++own[k]; });
                }
              });
    for (const auto& p : partial)
      for (std::uint64_t k = 0; k < candidates; ++k) counts[k] += p[k];
    return;
  }
  // Counters of their own for every block job would multiply the memory of
  // the pair counters by the job count: the same block jobs add into the
  // one counter array instead (whole numbers: the same counts).
  runRanges(blocks.count, blocks.count, RangeJobTexts{pc.method()},
            [&](std::uint64_t b0, std::uint64_t b1, std::uint64_t) {
              for (std::uint64_t blk = b0; blk < b1; ++blk)
                countSampledPairs(baskets, blocks.first(blk), blocks.end(blk), pc, 0, candidates, m_watcher,
                                  [&counts](std::uint64_t k) {
                                    // Relaxed order is enough, since only the sums matter and the
                                    // counters are not read until runRanges() has returned.
                                    std::atomic_ref<std::uint32_t>(counts[k]).fetch_add(1, std::memory_order_relaxed);
                                  });
            });
}

// Results are appended to m_dense, m_singleSupports and m_pairs, which are not cleared here, so an
// object serves for one call. Both basket lists are changed in place.
void SampleFreqMining::mine(BasketList& sample, BasketList& rest, std::uint32_t items) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "SampleFreqMining: begin to calclate double frequent itemsets.";
  // Both sizes are taken before updateTransRecords() drops emptied baskets, which still count in
  // the thresholds and in the denominators of the supports.
  const auto m = static_cast<std::uint32_t>(sample.size());
  const auto n = static_cast<std::uint32_t>(sample.size() + rest.size());
  const std::uint32_t tm = minSupportCount(m, m_minSupport);
  const std::uint32_t tn = minSupportCount(n, m_minSupport);
  std::vector<std::uint32_t> counts(items, 0);
  for (std::size_t b = 0; b < sample.size(); ++b) {
    if (b % 4096 == 0) pollCancelAndTimeOut(m_watcher);
    for (std::uint32_t x : sample[b]) ++counts[x];
  }
  std::vector<std::uint32_t> singleCounts;
  for (std::uint32_t x = 0; x < items; ++x)
    if (counts[x] < tm) counts[x] = 0;
  for (std::uint32_t x = 0; x < items; ++x)
    if (counts[x] != 0) {
      m_dense.push_back(x);
      singleCounts.push_back(counts[x]);
    }
  const auto f = static_cast<std::uint32_t>(m_dense.size());
  // An empty sample also ends here, before any division by m.
  if (f <= 1) return;
  // counts serves first as keep flags and then as the item map, so filtering must be finished
  // before the dense numbers are stored: the first frequent item gets number 0, which would read
  // as "drop". With counts 5 1 4 3 and tm = 3, basket {0, 1, 3} is filtered to {0, 3} and then
  // renumbered to {0, 2}.
  updateTransRecords(sample, counts);
  if (m_recalculate) updateTransRecords(rest, counts);
  // From here on the count of a frequent item is its dense number.
  for (std::uint32_t k = 0; k < f; ++k) counts[m_dense[k]] = k;
  mapFreq2SmallRange(sample, counts);
  if (m_recalculate) {
    mapFreq2SmallRange(rest, counts);
    for (std::size_t b = 0; b < rest.size(); ++b) {
      if (b % 4096 == 0) pollCancelAndTimeOut(nullptr);
      for (std::uint32_t x : rest[b]) ++singleCounts[x];
    }
  }
  // Must be the same denominator as in the pair supports, because the caller divides one by the
  // other to get a confidence: 30 of 200 over 60 of 200 is 0.5 only when both use 200.
  const double base = m_recalculate ? n : m;
  for (std::uint32_t c : singleCounts) m_singleSupports.push_back(static_cast<double>(c) / base);
  if (m_watcher) m_watcher->assertTimeOut();

  const SamplePairCounters all(f);
  std::vector<std::uint32_t> pairCounts = allocatePairCounters(f, m_allocator);
  calcDoubleFrequency(all, pairCounts, sample);
  // k follows the row order of the triangle: for f = 4, (0,1) is 0, (1,2) is 3 and (2,3) is 5. The
  // pairs are therefore stored in the sorted order that the recount relies on.
  std::uint64_t k = 0;
  for (std::uint32_t a = 0; a + 1 < f; ++a)
    for (std::uint32_t b = a + 1; b < f; ++b, ++k)
      if (pairCounts[k] >= tm) m_pairs.push_back({a, b, pairCounts[k], static_cast<double>(pairCounts[k]) / m});
  // Frees the whole triangle before the recount; 10000 frequent items already take 49995000
  // counters.
  std::vector<std::uint32_t>().swap(pairCounts);
  if (m_recalculate && !m_pairs.empty()) {
    // The pairs kept on the sample, recounted over the rest.
    const SamplePairCounters kept(f, m_pairs);
    std::vector<std::uint32_t> restCounts(m_pairs.size(), 0u);
    calcDoubleFrequency(kept, restCounts, rest);
    std::size_t out = 0;
    for (std::size_t q = 0; q < m_pairs.size(); ++q) {
      // With tn = 40 and n = 400, a pair with 12 on the sample and 25 on the rest totals 37 and is
      // dropped, while 12 and 30 give 42 and support 0.105. Pairs below tm on the sample are never
      // recounted, however frequent they are in the rest. Writing at out is possible in place
      // because out never passes q.
      const std::uint32_t total = m_pairs[q].count + restCounts[q];
      if (total < tn) continue;
      m_pairs[out++] = {m_pairs[q].a, m_pairs[q].b, total, static_cast<double>(total) / n};
    }
    m_pairs.resize(out);
  }
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "SampleFreqMining: finished calclating double frequent itemsets.";
}

}  // namespace ZFN_KIB
