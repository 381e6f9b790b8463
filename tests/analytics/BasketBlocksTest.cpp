// The prefix tree's block jobs over baskets: the job counts at the three
// thresholds (100000 baskets counted, 20000 renumbered, 10000 sorted) for
// several worker counts, and the counts, renumbered baskets and trees of
// the block jobs against the plain per-basket loops written out here, on
// both sides of each threshold with 1 and several jobs. The small index is
// the worked example of the prefix tree's description, counted by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Apriori/Searchers.h"
#include "AssociationRules/Common/BasketBlocks.h"
#include "AssociationRules/FPGrowth/FPGrowth.h"
#include "../support/JobCapture.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "zfnhost/TestHooks.h"

namespace BasketBlocksTest {

using ZFN_KIB::Basket;
using ZFN_KIB::BasketList;

// Sets the host's core hint for one scope (getSysNumsCore = hint - 1).
struct CoreHint {
  unsigned before = Execution::JobExecutor::getInstance().concurrencyHint(0);
  explicit CoreHint(unsigned hint) { zfnhost::test::setCoreHint(hint); }
  ~CoreHint() { zfnhost::test::setCoreHint(before); }
};

// m baskets of 0 .. 12 items drawn from `items` items, unsorted, some items
// listed twice, some baskets empty.
BasketList randomBaskets(std::size_t m, std::uint32_t items, unsigned seed) {
  std::mt19937 rng(seed);
  BasketList out(m);
  for (Basket& b : out) {
    const std::uint32_t k = rng() % 13;
    for (std::uint32_t i = 0; i < k; ++i) b.push_back(static_cast<std::uint32_t>(rng() % items));
  }
  return out;
}

std::vector<std::uint32_t> plainCounts(const BasketList& baskets, std::uint32_t items) {
  std::vector<std::uint32_t> c(items, 0);
  for (const Basket& b : baskets)
    for (std::uint32_t x : b) c[x] += 1;
  return c;
}

struct Node {
  std::uint32_t item, count;
  std::vector<Node> children;
  bool operator==(const Node&) const = default;
};

template <class P>
Node copyTree(const P& p) {
  Node n{p->item, p->count, {}};
  for (const auto& c : p->children) n.children.push_back(copyTree(c));
  return n;
}

TEST(BasketBlocks, JobCountsAtTheThresholds) {
  struct Case {
    std::uint64_t m, above, block;
    unsigned hint;
    std::uint32_t jobs;
  };
  // half the workers = (hint - 1) >> 1; serial when it is 1 or less
  const Case cases[] = {
      {100000, 100000, 50000, 17, 1}, {100001, 100000, 50000, 17, 2}, {1000000, 100000, 50000, 17, 8},
      {1000000, 100000, 50000, 9, 4}, {1000000, 100000, 50000, 4, 1}, {1000000, 100000, 50000, 6, 2},
      {20000, 20000, 10000, 9, 1},    {20001, 20000, 10000, 9, 2},    {59999, 20000, 10000, 9, 4},
      {10000, 10000, 5000, 9, 1},     {10001, 10000, 5000, 9, 2},     {10001, 10000, 5000, 3, 1},
  };
  for (const Case& c : cases) {
    CoreHint hint(c.hint);
    EXPECT_EQ(ZFN_KIB::basketBlockJobs(c.m, c.above, c.block), c.jobs) << c.m << " baskets, hint " << c.hint;
  }
}

TEST(BasketBlocks, BlocksCoverEveryBasketOnceForAnyJobCount) {
  for (std::uint32_t jobs : {1u, 2u, 3u, 7u}) {
    for (std::uint64_t m : {0ull, 1ull, 49999ull, 50000ull, 150001ull}) {
      std::vector<int> seen(m, 0);
      std::vector<std::uint64_t> perJob(jobs, 0);
      ZFN_KIB::runBasketBlocks("test", m, jobs, 50000, nullptr, ZFN_KIB::getGlobalKIBAllocator(),
                               [&](std::uint32_t job, std::uint64_t first, std::uint64_t end) {
                                 EXPECT_LE(end - first, 50000u);
                                 perJob[job] += end - first;
                                 for (std::uint64_t b = first; b < end; ++b) ++seen[b];
                               });
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; })) << m << " / " << jobs;
      std::uint64_t total = 0;
      for (std::uint64_t p : perJob) total += p;
      EXPECT_EQ(total, m);
    }
  }
}

TEST(BasketBlocks, CountsOnBothSidesOfTheThresholdEqualThePlainLoop) {
  qtk::allocator& a = ZFN_KIB::getGlobalKIBAllocator();
  for (std::size_t m : {100000u, 100001u, 250000u}) {
    const auto baskets = randomBaskets(m, 300, static_cast<unsigned>(m));
    const auto expected = plainCounts(baskets, 300);
    for (unsigned hint : {1u, 9u}) {
      CoreHint h(hint);
      EXPECT_EQ(ZFN_KIB::prefixIndexItemCounts(baskets, 300, nullptr, a), expected) << m << ", hint " << hint;
    }
    for (std::uint32_t jobs : {1u, 2u, 5u})
      EXPECT_EQ(ZFN_KIB::countBasketItems(baskets, 300, jobs, 50000, nullptr, a), expected) << m << " / " << jobs;
  }
}

TEST(BasketBlocks, RenumberingOnBothSidesOfTheThresholdsEqualsThePlainLoop) {
  qtk::allocator& a = ZFN_KIB::getGlobalKIBAllocator();
  // every third item dropped: the renumbering; none dropped: the sort only
  std::vector<std::uint32_t> some(60, ZFN_KIB::kDroppedItem), none(60);
  for (std::uint32_t x = 0, next = 0; x < 60; ++x)
    if (x % 3 != 1) some[x] = next++;
  for (std::uint32_t x = 0; x < 60; ++x) none[x] = x;
  struct Case {
    std::size_t m;
    bool dropped;
  };
  for (const Case c : {Case{20000, true}, Case{20001, true}, Case{45000, true}, Case{10000, false}, Case{10001, false},
                       Case{23000, false}}) {
    const auto& map = c.dropped ? some : none;
    const auto input = randomBaskets(c.m, 60, static_cast<unsigned>(c.m) + 7);
    BasketList expected;
    for (const Basket& b : input) {
      Basket e;
      for (std::uint32_t x : b)
        if (map[x] != ZFN_KIB::kDroppedItem) e.push_back(map[x]);
      std::sort(e.begin(), e.end());
      expected.push_back(e);
    }
    for (unsigned hint : {1u, 9u}) {
      CoreHint h(hint);
      auto baskets = input;
      ZFN_KIB::prefixIndexRenumber(baskets, map, c.dropped, nullptr, a);
      EXPECT_EQ(baskets, expected) << c.m << (c.dropped ? " filtered" : " sorted") << ", hint " << hint;
    }
  }
}

TEST(BasketBlocks, GroupsByFirstItemKeepTheBasketOrderForAnyJobCount) {
  // 5 items; empty baskets dropped; group x holds, in their order, the
  // baskets that begin with x (listed by hand).
  const BasketList input = {{2, 3}, {}, {0, 4}, {2}, {0}, {4}, {}, {0, 1, 2}, {2, 4}, {0, 4}};
  const BasketList expected = {{0, 4}, {0}, {0, 1, 2}, {0, 4}, {2, 3}, {2}, {2, 4}, {4}};
  const std::vector<std::uint64_t> bounds = {0, 4, 4, 7, 7, 8};
  for (std::uint32_t jobs : {1u, 2u, 3u, 4u, 10u, 64u}) {
    auto baskets = input;
    BasketList grouped;
    EXPECT_EQ(ZFN_KIB::groupBasketsByFirstItem(baskets, 5, jobs, "test", grouped), bounds) << jobs;
    EXPECT_EQ(grouped, expected) << jobs;
    EXPECT_TRUE(baskets.empty());
  }
  BasketList none, grouped;
  EXPECT_EQ(ZFN_KIB::groupBasketsByFirstItem(none, 3, 4, "test", grouped), (std::vector<std::uint64_t>(4, 0)));
  EXPECT_TRUE(grouped.empty());
}

TEST(BasketBlocks, TheWorkedExampleIndexesAsCountedByHand) {
  // items 0 .. 3; counts 0, 3, 2, 2; item 0 dropped, 1, 2, 3 become 0, 1, 2
  BasketList baskets = {{3, 1}, {1, 2}, {2, 1, 3}};
  const ZFN_KIB::ItemNames names = {"a", "b", "c", "d"};
  ZFN_KIB::PrefixTreeSearcher s(ZFN_KIB::getGlobalKIBAllocator());
  s.createIndex(baskets, names, 1, ~0ull, nullptr);
  EXPECT_TRUE(baskets.empty());
  const auto& items = s.items();
  EXPECT_EQ(std::vector<std::uint32_t>(items.newToOld.begin(), items.newToOld.end()),
            (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<std::uint32_t>(items.counts.begin(), items.counts.end()),
            (std::vector<std::uint32_t>{3, 2, 2}));
  EXPECT_EQ(std::vector<std::string>(items.names.begin(), items.names.end()),
            (std::vector<std::string>{"b", "c", "d"}));
  const Node expected{0, 0, {{0, 3, {{1, 2, {{2, 1, {}}}}, {2, 1, {}}}}}};
  EXPECT_EQ(copyTree(s.tree().root()), expected);
  const std::uint32_t pair[] = {0, 1}, triple[] = {0, 1, 2};
  EXPECT_EQ(s.count(pair, 2), 2u);
  EXPECT_EQ(s.count(triple, 3), 1u);
}

TEST(BasketBlocks, TreesOfOneAndSeveralJobsAreTheSame) {
  // 100001 baskets: counted by 2 jobs at hint 9, renumbered by 4 (items
  // 0 and 1 too rare to keep); the ascending duplicate-free baskets of a
  // transaction table.
  auto input = randomBaskets(100001, 400, 11);
  for (Basket& b : input) {
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    b.erase(std::remove_if(b.begin(), b.end(), [](std::uint32_t x) { return x < 2; }), b.end());
  }
  input[5] = {0, 1, 7};
  ZFN_KIB::ItemNames names(400);
  for (std::uint32_t x = 0; x < 400; ++x) names[x] = std::to_string(x);
  std::vector<Node> trees;
  std::vector<std::vector<std::uint32_t>> kept;
  for (unsigned hint : {1u, 9u}) {
    CoreHint h(hint);
    auto baskets = input;
    ZFN_KIB::PrefixTreeSearcher s(ZFN_KIB::getGlobalKIBAllocator());
    s.createIndex(baskets, names, 2, ~0ull, nullptr);
    trees.push_back(copyTree(s.tree().root()));
    kept.emplace_back(s.items().newToOld.begin(), s.items().newToOld.end());
    // an independent count: baskets holding both new items 0 and 1
    std::uint32_t both = 0;
    const std::uint32_t a = s.items().newToOld[0], b = s.items().newToOld[1];
    for (const Basket& x : input)
      both += std::binary_search(x.begin(), x.end(), a) && std::binary_search(x.begin(), x.end(), b);
    const std::uint32_t pair[] = {0, 1};
    EXPECT_EQ(s.count(pair, 2), both) << hint;
    // every pair's count, against the baskets: counters per subtree job
    // and the row split (no counters in jobs), on 1 and several jobs
    const std::uint32_t n = s.items().size();
    std::vector<std::uint32_t> plain(static_cast<std::size_t>(n) * (n - 1) / 2, 0u);
    std::vector<std::uint32_t> newOf(400, ZFN_KIB::kDroppedItem);
    for (std::uint32_t x = 0; x < n; ++x) newOf[s.items().newToOld[x]] = x;
    for (const Basket& x : input) {
      std::vector<std::uint32_t> kept;
      for (std::uint32_t v : x)
        if (newOf[v] != ZFN_KIB::kDroppedItem) kept.push_back(newOf[v]);
      for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j) ++plain[ZFN_KIB::pairIndex(kept[i], kept[j], n)];
    }
    for (std::uint32_t threads : {1u, 3u})
      for (std::uint64_t inJobs : {ZFN_KIB::kPairCountersInJobs, std::uint64_t{0}}) {
        std::vector<std::uint32_t> counts(plain.size(), 0u);
        s.countPairs(threads, counts, nullptr, inJobs);
        EXPECT_EQ(counts, plain) << hint << ", " << threads << " threads, " << inJobs;
      }
    // freed on the calling thread
    EXPECT_TRUE(zfntest::jobsOf([&] { s.releaseTree(hint); }).empty());
    EXPECT_FALSE(s.tree().root());
  }
  EXPECT_EQ(kept[0].front(), 2u);
  EXPECT_EQ(kept[0], kept[1]);
  EXPECT_TRUE(trees[0] == trees[1]);
}

TEST(BasketBlocks, FPGrowthCountsRenumbersAndSortsInJobsToTheSameLevels) {
  // 120001 baskets: counted in 3 blocks, renumbered in 13, sorted in pieces
  auto input = randomBaskets(120001, 40, 5);
  for (Basket& b : input) {
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
  }
  // empty baskets and repeated ones (the tree adds a repeat along the same
  // path, as the merged basket would)
  input[7].clear();
  input[8].clear();
  input[10] = input[9];
  input[11] = input[9];
  ZFN_KIB::ItemNames names(40);
  for (std::uint32_t x = 0; x < 40; ++x) names[x] = "i" + std::to_string(x);
  // an independent count of one pair: the two most frequent items
  const auto counts = plainCounts(input, 40);
  std::vector<std::uint32_t> byCount(40);
  for (std::uint32_t x = 0; x < 40; ++x) byCount[x] = x;
  std::stable_sort(byCount.begin(), byCount.end(), [&](auto a, auto b) { return counts[a] > counts[b]; });
  std::uint32_t both = 0;
  for (const Basket& b : input)
    both += std::binary_search(b.begin(), b.end(), byCount[0]) && std::binary_search(b.begin(), b.end(), byCount[1]);
  // and of the triple of the three most frequent items
  std::uint32_t three = 0;
  for (const Basket& b : input)
    three += std::binary_search(b.begin(), b.end(), byCount[0]) && std::binary_search(b.begin(), b.end(), byCount[1]) &&
             std::binary_search(b.begin(), b.end(), byCount[2]);
  std::vector<std::vector<ZFN_KIB::FPLevel>> levels;
  for (std::uint32_t threads : {1u, 2u, 3u, 4u, 7u}) {
    ZFN_KIB::FPGrowthSetup setup;
    setup.minSupport = 0.001;  // the triples too
    setup.maxItemLength = 3;
    setup.threads = threads;
    ZFN_KIB::FPGrowth miner(setup, ZFN_KIB::getGlobalKIBAllocator());
    auto baskets = input;
    miner.mine(baskets, names);
    ASSERT_GE(miner.levels().size(), 2u);
    EXPECT_EQ(miner.names()[0], names[byCount[0]]);
    EXPECT_EQ(ZFN_KIB::getItemSupport(miner.levels()[1], {0, 1}), both) << threads;
    ASSERT_GE(miner.levels().size(), 3u);
    EXPECT_EQ(ZFN_KIB::getItemSupport(miner.levels()[2], {0, 1, 2}), three) << threads;
    EXPECT_EQ(miner.transactions(), input.size());
    levels.push_back(miner.levels());
  }
  for (std::size_t run = 1; run < levels.size(); ++run) {
    ASSERT_EQ(levels[0].size(), levels[run].size());
    for (std::size_t k = 0; k < levels[0].size(); ++k) {
      ASSERT_EQ(levels[0][k].size(), levels[run][k].size()) << k;
      EXPECT_EQ(levels[0][k].width, levels[run][k].width);
      for (std::size_t i = 0; i < levels[0][k].size(); ++i) {
        EXPECT_TRUE(std::equal(levels[0][k].set(i), levels[0][k].set(i) + levels[0][k].width, levels[run][k].set(i)));
        EXPECT_EQ(levels[0][k].counts[i], levels[run][k].counts[i]);
      }
    }
  }
}

// The FP-tree lives in the miner's allocator: 200 baskets of one item each,
// every item frequent, leave a tree of 200 nodes (12 bytes each) under 200
// header entries once the baskets are gone.
TEST(BasketBlocks, FPTreeLivesInTheMinersAllocator) {
  const ZFN_KIB::KIBSubAllocator node(ZFN_KIB::getGlobalKIBAllocator(), "FPTreeNode");
  ZFN_KIB::BasketList baskets(200);
  ZFN_KIB::ItemNames names(200);
  for (std::uint32_t t = 0; t < 200; ++t) {
    baskets[t].push_back(t);
    names[t] = "i" + std::to_string(t);
  }
  ZFN_KIB::FPGrowthSetup setup;
  setup.minSupport = 0.0;
  ZFN_KIB::FPGrowth miner(setup, node.get());
  miner.prepare(baskets, names);
  EXPECT_GE(node.get().bytes_in_use(), 200u * 12u);
  miner.mine();
  ASSERT_FALSE(miner.levels().empty());
  EXPECT_EQ(miner.levels()[0].size(), 200u);
}

}  // namespace BasketBlocksTest
