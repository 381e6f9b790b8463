/*
 * Splits work over a basket list among jobs: choosing a job count, counting items, grouping
 * baskets, and sorting or renumbering them. Counting runs through runBasketBlocks, where jobs
 * claim blocks as they become free, so one job's share can vary and only the sum over the jobs is
 * fixed. Grouping uses runRanges instead, because its second pass relies on each job meeting the
 * same baskets as in the first. The two st functions change only baskets inside the range they are
 * given.
 */
#include "AssociationRules/Common/BasketBlocks.h"

#include <algorithm>
#include <atomic>

#include "Utilities/Matrix/HugePages.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

std::uint32_t basketBlockJobs(std::uint64_t m, std::uint64_t above, std::uint64_t block) {
  if (m <= above || block == 0) return 1;
  const int workers = getSysNumsCore();
  const std::uint64_t half = workers > 0 ? static_cast<std::uint64_t>(workers) >> 1 : 0;
  if (half <= 1) return 1;
  // With 16 workers, half is 8, so 260000 baskets in blocks of 50000 give min(5, 8) = 5 jobs. The
  // quotient is 0 when block exceeds m, which the outer max lifts to 1.
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min(m / block, half)));
}

void runBasketBlocks(const char* name, std::uint64_t m, std::uint32_t jobs, std::uint64_t block,
                     const TimeOutWatcher* watcher, qtk::allocator& allocator,
                     const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body) {
  runBasketBlocks(KibJobTexts{name, name}, m, jobs, block, watcher, allocator, body);
}

void runBasketBlocks(const KibJobTexts& texts, std::uint64_t m, std::uint32_t jobs, std::uint64_t block,
                     const TimeOutWatcher* watcher, qtk::allocator& allocator,
                     const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body) {
  // A zero step would keep both loops below on the same block forever.
  if (block == 0) block = 1;
  if (jobs <= 1) {
    // Below the step's threshold (or with half the workers at most 1) the
    // step runs on the calling thread: no job.
    for (std::uint64_t first = 0; first < m; first += block) {
      pollCancelAndTimeOut(watcher);
      body(0, first, std::min(first + block, m));
    }
    return;
  }
  std::atomic<std::uint64_t> next{0};
  kibRunItems(texts, jobs, jobs, allocator, [&](std::uint32_t job) {
    // Each fetch_add yields a distinct start, so no block runs twice. With m = 120000 and block =
    // 50000 the starts are 0, 50000 and 100000, the last block being cut at m; a job ends on its
    // first start at or past m.
    for (std::uint64_t first = next.fetch_add(block); first < m; first = next.fetch_add(block)) {
      pollCancelAndTimeOut(watcher);
      body(job, first, std::min(first + block, m));
    }
  });
}

std::vector<std::uint32_t> countBasketItems(const BasketList& baskets, std::size_t items, std::uint32_t jobs,
                                            std::uint64_t block, const TimeOutWatcher* watcher,
                                            qtk::allocator& allocator, const char* method) {
  // The result is gathered in counts[0], so one vector must exist even for zero jobs.
  jobs = std::max<std::uint32_t>(jobs, 1);
  std::vector<std::vector<std::uint32_t>> counts(jobs, std::vector<std::uint32_t>(items, 0u));
  const KibJobTexts texts{"KIB_CalcEveryItemCounts", method ? method : "KIB_CalcEveryItemCounts"};
  runBasketBlocks(texts, baskets.size(), jobs, block, watcher, allocator,
                  [&](std::uint32_t job, std::uint64_t first, std::uint64_t end) {
                    std::vector<std::uint32_t>& own = counts[job];
                    for (std::uint64_t b = first; b < end; ++b)
                      for (std::uint32_t x : baskets[b]) ++own[x];
                  });
  for (std::uint32_t j = 1; j < jobs; ++j) {
    for (std::size_t x = 0; x < items; ++x) counts[0][x] += counts[j][x];
    // The swap releases a job's counters as soon as they are added.
    std::vector<std::uint32_t>().swap(counts[j]);
  }
  return std::move(counts[0]);
}

std::vector<std::uint64_t> groupBasketsByFirstItem(BasketList& baskets, std::uint32_t items, std::uint32_t jobs,
                                                   const char* name, BasketList& grouped) {
  const std::uint64_t m = baskets.size();
  jobs = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, m)));
  std::vector<std::vector<std::uint64_t>> at(jobs, std::vector<std::uint64_t>(items, 0));
  runRanges(m, jobs, RangeJobTexts{name}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t j) {
    for (std::uint64_t t = b; t < e; ++t)
      if (!baskets[t].empty()) ++at[j][baskets[t].front()];
  });
  std::vector<std::uint64_t> start(static_cast<std::size_t>(items) + 1, 0);
  // Turns counts into write positions, by item and then by job. If two jobs count 2 and 1 baskets
  // for item 0, and 1 and 3 for item 1, they write from 0 and 2, then from 3 and 4, and start
  // becomes 0, 3, 7.
  for (std::uint32_t x = 0; x < items; ++x) {
    start[x + 1] = start[x];
    for (std::uint32_t j = 0; j < jobs; ++j) {
      const std::uint64_t c = at[j][x];
      at[j][x] = start[x + 1];
      start[x + 1] += c;
    }
  }
  grouped.clear();
  grouped.reserve(start[items]);
  adviseHugePages(grouped.data(), start[items] * sizeof(Basket));  // fewer faults in the zero-fill below
  grouped.resize(start[items]);
  // Must use the same m and jobs as the counting pass: each job then fills exactly the slots
  // reserved for it, without a lock.
  runRanges(m, jobs, RangeJobTexts{name}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t j) {
    for (std::uint64_t t = b; t < e; ++t)
      if (!baskets[t].empty()) grouped[at[j][baskets[t].front()]++] = std::move(baskets[t]);
  });
  baskets.clear();
  return start;
}

void stSortTransactionData(std::uint64_t first, std::uint64_t end, BasketList& baskets) {
  for (std::uint64_t b = first; b < end; ++b) std::sort(baskets[b].begin(), baskets[b].end());
}

void stFilterTransactionData(std::uint64_t first, std::uint64_t end, BasketList& baskets,
                             const std::vector<std::uint32_t>& oldToNew) {
  for (std::uint64_t b = first; b < end; ++b) {
    Basket& basket = baskets[b];
    std::size_t kept = 0;
    // Compacts in place: kept never passes the read position, so no unread item is overwritten.
    for (std::uint32_t x : basket)
      if (oldToNew[x] != kDroppedItem) basket[kept++] = oldToNew[x];
    basket.resize(kept);
    std::sort(basket.begin(), basket.end());
  }
}

}  // namespace ZFN_KIB
