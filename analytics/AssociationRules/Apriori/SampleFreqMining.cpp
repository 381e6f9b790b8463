#include "AssociationRules/Apriori/SampleFreqMining.h"

#include <algorithm>
#include <numeric>

#include <qtk/random.h>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Apriori/Searchers.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

void drawSample(std::uint32_t n, float proportion, long long seed, std::vector<std::uint32_t>& sample,
                std::vector<std::uint32_t>& rest) {
  const auto m = static_cast<std::uint32_t>(static_cast<float>(n) * proportion);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  qtk::rng_mt rng;
  rng.sRand(seed);
  sample.clear();
  for (std::uint32_t i = 0; i < m && i < n; ++i) {
    std::uint32_t t = rng.uRand0();
    if (t == 0xffffffffu) t = 0;
    const std::uint32_t k = t % (n - i);
    sample.push_back(order[k]);
    std::swap(order[k], order[n - 1 - i]);
  }
  rest.assign(order.begin(), order.begin() + (n - static_cast<std::uint32_t>(sample.size())));
}

void SampleFreqMining::countPairs(const std::vector<Basket>& baskets, std::uint32_t f,
                                  std::vector<std::uint32_t>& counts) const {
  // Counts the pairs of the baskets [first, end) whose rows (first items) lie
  // in [lo, hi] and whose counter positions lie in [kLo, kHi) into `into`.
  auto count = [&](std::size_t first, std::size_t end, std::uint32_t lo, std::uint32_t hi, std::uint64_t kLo,
                   std::uint64_t kHi, std::vector<std::uint32_t>& into) {
    for (std::size_t b = first; b < end; ++b) {
      if (b % 4096 == 0) pollCancelAndTimeOut(m_watcher);
      const Basket& basket = baskets[b];
      for (std::size_t i = 0; i < basket.size(); ++i) {
        const std::uint32_t x = basket[i];
        if (x < lo || x > hi) continue;
        for (std::size_t j = i + 1; j < basket.size(); ++j) {
          const std::uint64_t k = pairIndex(x, basket[j], f);
          if (k >= kLo && k < kHi) ++into[k];
        }
      }
    }
  };
  const std::uint64_t pairs = counts.size();
  const std::uint64_t blockJobs = std::min<std::uint64_t>(
      {m_threads, baskets.size() / 20, kPairCountersInJobs / std::max<std::uint64_t>(pairs, 1)});
  if (blockJobs > 1) {
    // Few pairs: the jobs take consecutive blocks of baskets, each into
    // counters of its own, summed in job order (whole numbers: the same
    // counts as one walk). Every job does its share of the counting, where
    // a split by rows would leave the frequent items' rows to one job.
    const auto jobs = static_cast<std::uint32_t>(blockJobs);
    std::vector<std::vector<std::uint32_t>> partial(jobs);
    kibRunItems("CalcFreqWSingleJob", jobs, jobs, m_allocator, [&](std::uint32_t t) {
      partial[t].assign(pairs, 0u);
      count(baskets.size() * t / jobs, baskets.size() * (t + 1) / jobs, 0, f, 0, pairs, partial[t]);
    });
    for (const auto& p : partial)
      for (std::uint64_t k = 0; k < pairs; ++k) counts[k] += p[k];
    return;
  }
  // Many pairs: jobs split the pairs by rows; each walks all baskets and
  // counts only its rows, so the counters are shared without overlap.
  const auto bounds = calcEveryThreadJob(f, m_threads, 500);
  const auto jobs = static_cast<std::uint32_t>(bounds.size() - 1);
  kibRunItems("CalcFreqWSingleJob", m_threads, jobs, m_allocator, [&](std::uint32_t t) {
    const std::uint32_t lo = bounds[t].first;
    const std::uint32_t hi = t + 1 == jobs ? f : bounds[t + 1].first;  // rows lo .. hi
    const std::uint64_t first = pairIndex(bounds[t].first, bounds[t].second, f);
    const std::uint64_t end = t + 1 == jobs ? pairs : pairIndex(bounds[t + 1].first, bounds[t + 1].second, f);
    count(0, baskets.size(), lo, hi, first, end, counts);
  });
}

void SampleFreqMining::mine(std::vector<Basket>& sample, std::vector<Basket>& rest, std::uint32_t items) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "SampleFreqMining: begin to calclate double frequent itemsets.";
  const auto m = static_cast<std::uint32_t>(sample.size());
  const auto n = static_cast<std::uint32_t>(sample.size() + rest.size());
  const std::uint32_t tm = minSupportCount(m, m_minSupport);
  const std::uint32_t tn = minSupportCount(n, m_minSupport);
  std::vector<std::uint32_t> counts(items, 0);
  for (std::size_t b = 0; b < sample.size(); ++b) {
    if (b % 4096 == 0) pollCancelAndTimeOut(m_watcher);
    for (std::uint32_t x : sample[b]) ++counts[x];
  }
  std::vector<std::int64_t> dense(items, -1);
  std::vector<std::uint32_t> singleCounts;
  for (std::uint32_t x = 0; x < items; ++x)
    if (counts[x] >= tm) {
      dense[x] = static_cast<std::int64_t>(m_dense.size());
      m_dense.push_back(x);
      singleCounts.push_back(counts[x]);
    }
  const auto f = static_cast<std::uint32_t>(m_dense.size());
  if (f <= 1) return;
  auto remap = [&](std::vector<Basket>& baskets) {
    for (std::size_t b = 0; b < baskets.size(); ++b) {
      if (b % 4096 == 0) pollCancelAndTimeOut(m_watcher);
      Basket kept;
      for (std::uint32_t x : baskets[b])
        if (dense[x] >= 0) kept.push_back(static_cast<std::uint32_t>(dense[x]));
      baskets[b].swap(kept);
    }
  };
  remap(sample);
  if (m_recalculate) {
    remap(rest);
    for (const Basket& b : rest)
      for (std::uint32_t x : b) ++singleCounts[x];
  }
  const double base = m_recalculate ? n : m;
  for (std::uint32_t c : singleCounts) m_singleSupports.push_back(static_cast<double>(c) / base);
  if (m_watcher) m_watcher->assertTimeOut();

  std::vector<std::uint32_t> pairCounts = allocatePairCounters(f, m_allocator);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 5) << "the number of records is:\t" << m
                                      << " the number of candidate double itemsets:\t" << pairCounts.size();
  countPairs(sample, f, pairCounts);
  std::vector<std::uint32_t> restCounts;
  if (m_recalculate) {
    restCounts = allocatePairCounters(f, m_allocator);
    countPairs(rest, f, restCounts);
  }
  std::uint64_t k = 0;
  for (std::uint32_t a = 0; a + 1 < f; ++a)
    for (std::uint32_t b = a + 1; b < f; ++b, ++k) {
      if (pairCounts[k] < tm) continue;
      if (m_recalculate) {
        const std::uint32_t total = pairCounts[k] + restCounts[k];
        if (total < tn) continue;
        m_pairs.push_back({a, b, total, static_cast<double>(total) / n});
      } else {
        m_pairs.push_back({a, b, pairCounts[k], static_cast<double>(pairCounts[k]) / m});
      }
    }
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "SampleFreqMining: finished calclating double frequent itemsets.";
}

}  // namespace ZFN_KIB
