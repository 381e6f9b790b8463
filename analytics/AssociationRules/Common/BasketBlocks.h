// Block jobs over a basket list: the basket indexes [0, m) are handed out in
// blocks of a fixed size from one shared atomic counter to a number of jobs
// of one named job context (kibRunItems), so every basket is one job's and
// the jobs need no lock. Counting jobs add into a private vector each, and
// the caller adds the vectors in job order: the counts equal the serial ones
// whatever the job count.
//
//   const std::uint32_t jobs = basketBlockJobs(m, 100000, 50000);
//   auto counts = countBasketItems(baskets, items, jobs, 50000, watcher, allocator);
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AssociationRules/Common/Baskets.h"
#include "services/kibRunItems.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

// The mark of an item without a new number in an old-to-new item vector.
constexpr std::uint32_t kDroppedItem = 0xffffffffu;

// Job count of a block step over m baskets: 1 (serial) for m <= above;
// otherwise m / block, cut to half the library's workers (getSysNumsCore()
// shifted right by one), and 1 when half the workers is 1 or less.
std::uint32_t basketBlockJobs(std::uint64_t m, std::uint64_t above, std::uint64_t block);

// Runs body(job, first, end) over the blocks [first, end) of `block`
// baskets of [0, m) in `jobs` jobs of the context `name` (on the calling
// thread, no job, for jobs <= 1). The cancel flag and the watcher (may be
// null) are polled before every block.
void runBasketBlocks(const char* name, std::uint64_t m, std::uint32_t jobs, std::uint64_t block,
                     const TimeOutWatcher* watcher, qtk::allocator& allocator,
                     const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body);
// The same with the jobs' context, method and details of `texts`.
void runBasketBlocks(const KibJobTexts& texts, std::uint64_t m, std::uint32_t jobs, std::uint64_t block,
                     const TimeOutWatcher* watcher, qtk::allocator& allocator,
                     const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body);

// The number of baskets holding each item 0 .. items-1 (an item listed
// twice in a basket counts twice), counted by `jobs` block jobs of `block`
// baskets in the context "KIB_CalcEveryItemCounts"; the jobs' method is
// `method` (without one, the context's name).
std::vector<std::uint32_t> countBasketItems(const BasketList& baskets, std::size_t items, std::uint32_t jobs,
                                            std::uint64_t block, const TimeOutWatcher* watcher,
                                            qtk::allocator& allocator, const char* method = nullptr);

// Moves the non-empty baskets (items < `items`) into `grouped`, grouped by
// their first item in ascending order, and returns the groups' bounds:
// group x is [start[x], start[x + 1]), start has items + 1 entries. `jobs`
// jobs of the context `name` count and place contiguous ranges of the
// baskets (a group holds its baskets in their order); baskets is left
// empty.
std::vector<std::uint64_t> groupBasketsByFirstItem(BasketList& baskets, std::uint32_t items, std::uint32_t jobs,
                                                   const char* name, BasketList& grouped);

// Sorts the items of the baskets [first, end) ascending in place; repeated
// items stay.
void stSortTransactionData(std::uint64_t first, std::uint64_t end, BasketList& baskets);

// Replaces each item x of the baskets [first, end) by oldToNew[x], drops the
// items marked kDroppedItem and sorts what is left ascending: each basket
// becomes the ascending list of the new numbers of its kept items.
void stFilterTransactionData(std::uint64_t first, std::uint64_t end, BasketList& baskets,
                             const std::vector<std::uint32_t>& oldToNew);

}  // namespace ZFN_KIB
