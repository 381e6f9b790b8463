#include "AssociationRules/FPGrowth/FPGrowth.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <sstream>
#include <type_traits>

#include <Diagnose/Profiler.h>

#include "AssociationRules/Common/BasketBlocks.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibStepCharge.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {

namespace {

bool stopped(const FPGrowthSetup& setup) { return setup.stop && setup.stop->load(); }

// Baskets a block of the counting and of the renumbering jobs takes.
constexpr std::uint64_t kCountBlock = 50000, kRenumberBlock = 10000;
// Frequent sets a mining job finds between two looks at the cancel, and
// comparisons of a level's sort between two.
constexpr std::uint64_t kMinePollStride = 4096, kSortPollStride = 1u << 20;

// A vector of the call's allocator.
template <class T>
using FpVector = std::vector<T, qtk::stl_allocator<T>>;

// An FP-tree over item ids: nodes know their parent only; each item keeps
// its nodes (the header table) and its total count in the tree. The nodes,
// the header and the building's path live in the tree's allocator (the
// call's).
class FPTree {
public:
  struct Node {
    std::int32_t parent;
    std::uint32_t item;
    std::uint32_t count;
  };
  struct Entry {
    explicit Entry(qtk::allocator& a) : nodes(qtk::stl_allocator<std::int32_t>(a)) {}
    std::uint64_t total = 0;
    FpVector<std::int32_t> nodes;
  };
  using Header = std::map<std::uint32_t, Entry, std::less<std::uint32_t>,
                          qtk::stl_allocator<std::pair<const std::uint32_t, Entry>>>;

  explicit FPTree(qtk::allocator& a)
      : m_nodes(qtk::stl_allocator<Node>(a)),
        m_header(qtk::stl_allocator<std::pair<const std::uint32_t, Entry>>(a)),
        m_allocator(&a) {}
  qtk::allocator& allocator() const { return *m_allocator; }

  // Transactions sorted lexicographically (items ascending), with counts.
  template <class Transactions>
  void build(const Transactions& ts, const FpVector<std::uint32_t>& counts) {
    build(ts, counts.data(), 0, ts.size());
  }

  // The tree of the baskets (items ascending, any order, some empty) as
  // from them sorted and merged, built on the calling thread: the non-empty
  // ones sorted lexicographically, then one pass (a basket equal to the one
  // before adds its count along the same path, as the merged one would).
  // The baskets are released. Returns the number of distinct baskets.
  std::uint64_t buildSorted(BasketList& baskets, const TimeOutWatcher* watcher) {
    pollCancelAndTimeOut(watcher);
    BasketList ts{qtk::stl_allocator<Basket>(*m_allocator)};
    {
      const Diagnose::ProfilerSection section("sortTransactions");
      ts.reserve(baskets.size());
      for (Basket& b : baskets)
        if (!b.empty()) ts.push_back(std::move(b));
      BasketList().swap(baskets);
      std::sort(ts.begin(), ts.end());
    }
    pollCancelAndTimeOut(watcher);
    const Diagnose::ProfilerSection merge("mergeTransactions");
    const Diagnose::ProfilerSection construct("constructFPTree");
    return build(ts, nullptr, 0, ts.size());
  }

  // Builds from the transactions [first, end), sorted, with their counts
  // (null: 1 each); returns the number of transactions unlike the one
  // before.
  template <class Transactions>
  std::uint64_t build(const Transactions& ts, const std::uint32_t* counts, std::size_t first, std::size_t end) {
    std::uint64_t distinct = 0;
    FpVector<std::int32_t> path{qtk::stl_allocator<std::int32_t>(*m_allocator)};  // nodes of the previous transaction
    const std::remove_cvref_t<decltype(ts[0])>* previous = nullptr;
    for (std::size_t t = first; t < end; ++t) {
      const auto& items = ts[t];
      const std::uint32_t count = counts ? counts[t] : 1u;
      std::size_t common = 0;
      if (previous)
        while (common < items.size() && common < previous->size() && items[common] == (*previous)[common]) ++common;
      if (!previous || common != items.size() || common != previous->size()) ++distinct;
      path.resize(common);
      for (std::size_t d = 0; d < common; ++d) m_nodes[static_cast<std::size_t>(path[d])].count += count;
      for (std::size_t d = common; d < items.size(); ++d) {
        const std::int32_t parent = d == 0 ? -1 : path[d - 1];
        path.push_back(static_cast<std::int32_t>(m_nodes.size()));
        m_nodes.push_back({parent, items[d], count});
        m_header.try_emplace(items[d], *m_allocator).first->second.nodes.push_back(path.back());
      }
      for (std::uint32_t x : items) m_header.try_emplace(x, *m_allocator).first->second.total += count;
      previous = &items;
    }
    return distinct;
  }

  const Header& header() const { return m_header; }
  const Node& node(std::int32_t i) const { return m_nodes[static_cast<std::size_t>(i)]; }

private:
  FpVector<Node> m_nodes;
  Header m_header;
  qtk::allocator* m_allocator;
};

using Levels = std::vector<FPLevel>;

// A frequent set as kept, over its items: its count and its row of the
// output (the blocks grow by doubling, and are copied once when the levels
// are joined and sorted).
constexpr std::uint64_t kPatternBytes = 4 * sizeof(std::uint32_t) + 64;

void emitPattern(Levels& out, const std::vector<std::uint32_t>& prefix, std::uint64_t count) {
  const Diagnose::ProfilerSection section("generatePatterns");
  while (out.size() < prefix.size()) {
    out.emplace_back();
    out.back().width = static_cast<std::uint32_t>(out.size());
  }
  FPLevel& level = out[prefix.size() - 1];
  {
    const Diagnose::ProfilerSection order("changeResultOrder");
    level.items.insert(level.items.end(), prefix.rbegin(), prefix.rend());  // ascending inner ids
  }
  level.counts.push_back(static_cast<std::uint32_t>(count));
}

// Sorts a level's sets by their items, then by count (as a list of the sets
// would sort).
// Millions of sets take seconds: the cancel is polled in the comparisons.
void sortLevel(FPLevel& level) {
  const std::size_t w = level.width;
  std::vector<std::uint32_t> order(level.size());
  std::iota(order.begin(), order.end(), 0u);
  KibCancelCounter polls(kSortPollStride);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    polls.add(1);
    const std::uint32_t *x = level.set(a), *y = level.set(b);
    const auto [px, py] = std::mismatch(x, x + w, y);
    if (px != x + w) return *px < *py;
    return level.counts[a] < level.counts[b];
  });
  FPLevel sorted;
  sorted.width = level.width;
  sorted.items.reserve(level.items.size());
  sorted.counts.reserve(level.size());
  for (std::uint32_t i : order) sorted.add(level.set(i), level.counts[i]);
  level = std::move(sorted);
}

void mineItem(const FPTree& tree, std::uint32_t x, const FPTree::Entry& entry, std::vector<std::uint32_t>& prefix,
              std::uint32_t minCount, const FPGrowthSetup& setup, Levels& out);

void mineTree(const FPTree& tree, std::vector<std::uint32_t>& prefix, std::uint32_t minCount,
              const FPGrowthSetup& setup, Levels& out) {
  if (prefix.size() >= setup.maxItemLength) return;
  for (const auto& [x, entry] : tree.header()) mineItem(tree, x, entry, prefix, minCount, setup, out);
}

void mineItem(const FPTree& tree, std::uint32_t x, const FPTree::Entry& entry, std::vector<std::uint32_t>& prefix,
              std::uint32_t minCount, const FPGrowthSetup& setup, Levels& out) {
  if (stopped(setup)) return;
  if (setup.poll != nullptr) setup.poll->point();
  if (setup.watcher) setup.watcher->assertTimeOut();
  prefix.push_back(x);
  emitPattern(out, prefix, entry.total);
  if (setup.charge != nullptr) (*setup.charge)(kPatternBytes + 4 * sizeof(std::uint32_t) * prefix.size());
  if (prefix.size() < setup.maxItemLength) {
    // Conditional counts of the ancestors, then the pattern base of the
    // paths through frequent ancestors (root side first), merged.
    // the pattern base and the conditional tree in the tree's allocator
    qtk::allocator& a = tree.allocator();
    using Path = FpVector<std::uint32_t>;
    std::map<Path, std::uint32_t, std::less<Path>, qtk::stl_allocator<std::pair<const Path, std::uint32_t>>> base{
        qtk::stl_allocator<std::pair<const Path, std::uint32_t>>(a)};
    {
      const Diagnose::ProfilerSection section("constructCondPatternBase");
      std::map<std::uint32_t, std::uint64_t, std::less<std::uint32_t>,
               qtk::stl_allocator<std::pair<const std::uint32_t, std::uint64_t>>>
          conditional{qtk::stl_allocator<std::pair<const std::uint32_t, std::uint64_t>>(a)};
      for (std::int32_t n : entry.nodes)
        for (std::int32_t a = tree.node(n).parent; a >= 0; a = tree.node(a).parent)
          conditional[tree.node(a).item] += tree.node(n).count;
      Path path{qtk::stl_allocator<std::uint32_t>(a)};
      for (std::int32_t n : entry.nodes) {
        path.clear();
        for (std::int32_t a = tree.node(n).parent; a >= 0; a = tree.node(a).parent)
          if (conditional[tree.node(a).item] >= minCount) path.push_back(tree.node(a).item);
        if (path.empty()) continue;
        std::reverse(path.begin(), path.end());
        base[path] += tree.node(n).count;
      }
    }
    if (!base.empty()) {
      FpVector<Path> ts{qtk::stl_allocator<Path>(a)};
      FpVector<std::uint32_t> counts{qtk::stl_allocator<std::uint32_t>(a)};
      ts.reserve(base.size());
      for (auto& [p, c] : base) {
        ts.push_back(p);
        counts.push_back(c);
      }
      FPTree child(a);
      {
        const Diagnose::ProfilerSection build("constructFPTree");
        child.build(ts, counts);
      }
      mineTree(child, prefix, minCount, setup, out);
    }
  }
  prefix.pop_back();
}

}  // namespace

class FPGrowth::Tree : public FPTree {
public:
  using FPTree::FPTree;
};

FPGrowth::~FPGrowth() { kibDeleteIn(m_allocator, m_tree); }

void FPGrowth::prepare(BasketList& baskets, const ItemNames& itemNames) {
  m_transactions = static_cast<std::uint32_t>(baskets.size());
  const std::uint64_t minCount64 = tolerantCeil(static_cast<double>(m_transactions) * m_setup.minSupport);
  const std::uint64_t maxCount = tolerantCeil(static_cast<double>(m_transactions) * m_setup.ubiquitous);
  m_minCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(minCount64, 0xffffffffu));
  // Counting, renumbering and sorting run on the pipeline's own thread,
  // polling the cancel request and the time limit block by block.
  std::vector<std::uint32_t> counts(itemNames.size(), 0u);
  for (std::uint64_t first = 0; first < baskets.size(); first += kCountBlock) {
    pollCancelAndTimeOut(m_setup.watcher);
    const std::uint64_t end = std::min<std::uint64_t>(baskets.size(), first + kCountBlock);
    for (std::uint64_t b = first; b < end; ++b)
      for (std::uint32_t x : baskets[b]) ++counts[x];
  }
  std::vector<std::uint32_t> frequent;
  for (std::uint32_t x = 0; x < counts.size(); ++x)
    if (counts[x] >= m_minCount && counts[x] <= maxCount && counts[x] > 0) frequent.push_back(x);
  std::stable_sort(frequent.begin(), frequent.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return counts[a] > counts[b]; });
  std::vector<std::int64_t> inner(itemNames.size(), -1);
  for (std::uint32_t k = 0; k < frequent.size(); ++k) {
    inner[frequent[k]] = k;
    m_names.emplace_back(std::string_view(itemNames[frequent[k]]));
  }
  if (stopped(m_setup)) return;
  // Transactions in inner ids, their items sorted ascending (by falling
  // support).
  {
    const Diagnose::ProfilerSection section("sortItems");
    std::vector<std::uint32_t> oldToNew(itemNames.size(), kDroppedItem);
    for (std::size_t x = 0; x < inner.size(); ++x)
      if (inner[x] >= 0) oldToNew[x] = static_cast<std::uint32_t>(inner[x]);
    for (std::uint64_t first = 0; first < baskets.size(); first += kRenumberBlock) {
      pollCancelAndTimeOut(m_setup.watcher);
      stFilterTransactionData(first, std::min<std::uint64_t>(baskets.size(), first + kRenumberBlock), baskets,
                              oldToNew);
    }
  }
  if (stopped(m_setup)) return;
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "start to merge transactions";
  // the transactions that keep a frequent item
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "the number of original transactions:"
                                   << std::count_if(baskets.begin(), baskets.end(),
                                                    [](const Basket& b) { return !b.empty(); });
  m_tree = kibNewIn<Tree>(m_allocator, m_allocator);
  const std::uint64_t merged = m_tree->buildSorted(baskets, m_setup.watcher);
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "the number of merged transactions:" << merged;
}

void FPGrowth::mine() {
  if (!m_tree || stopped(m_setup)) return;
  const Diagnose::ProfilerSection section("findFrequentItemSet");
  const FPTree& tree = *m_tree;
  std::vector<std::pair<std::uint32_t, const FPTree::Entry*>> header;
  for (const auto& [x, e] : tree.header()) header.emplace_back(x, &e);
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "the number of valid items: " << header.size();
  std::vector<Levels> perItem(header.size());
  // J = min(items, threads) jobs, job j over the header entries
  // [j step, (j + 1) step) with step = items / J, the last one to the end.
  // Each entry keeps its own slot; the merge is in header order.
  const std::uint64_t items = header.size();
  const std::uint32_t minCount = m_minCount;
  std::ostringstream support;
  support << m_setup.minSupport;
  std::atomic<std::uint64_t> found{0};
  KibStepCharge charge(m_allocator, [&] {
    return "MIN_SUPPORT " + support.str() + " (the frequent item sets of " + std::to_string(found.load()) +
           " items mined)";
  });
  FPGrowthSetup setup = m_setup;
  setup.charge = &charge;
  if (items > 0) {
    const std::uint64_t jobs = std::min<std::uint64_t>(items, std::max<std::uint32_t>(1, m_setup.threads));
    const std::uint64_t step = items / jobs;
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "FPGROWTH: findfrequent items, threads = " << jobs << ", step = " << step;
    runChunkedRanges(items, jobs, step, RangeJobTexts{"FindFrequentItemsJob", fixedDetails("")},
                     [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                       KibPointCancelPoll poll(kMinePollStride);
                       FPGrowthSetup own = setup;
                       own.poll = &poll;
                       for (std::uint64_t h = b; h < e && !stopped(m_setup); ++h) {
                         std::vector<std::uint32_t> prefix;
                         if (m_setup.maxItemLength > 0)
                           mineItem(tree, header[h].first, *header[h].second, prefix, minCount, own, perItem[h]);
                         found.fetch_add(1);
                       }
                     });
  }
  kibDeleteIn(m_allocator, m_tree);
  m_tree = nullptr;
  if (stopped(m_setup)) return;
  for (Levels& levels : perItem) {
    while (m_levels.size() < levels.size()) {
      m_levels.emplace_back();
      m_levels.back().width = static_cast<std::uint32_t>(m_levels.size());
    }
    for (std::size_t k = 0; k < levels.size(); ++k) {
      m_levels[k].items.insert(m_levels[k].items.end(), levels[k].items.begin(), levels[k].items.end());
      m_levels[k].counts.insert(m_levels[k].counts.end(), levels[k].counts.begin(), levels[k].counts.end());
    }
    Levels().swap(levels);
    if (stopped(m_setup)) return;
    kibPollCancel();
  }
  const Diagnose::ProfilerSection sortSection("sortFreqItemSet");
  for (FPLevel& level : m_levels) {
    if (stopped(m_setup)) return;
    kibPollCancel();
    sortLevel(level);
  }
}

std::int64_t FPGrowth::innerId(const std::string& text) const {
  for (std::size_t k = 0; k < m_names.size(); ++k)
    if (m_names[k] == text) return static_cast<std::int64_t>(k);
  return -1;
}

std::uint32_t getItemSupport(const FPLevel& level, const std::vector<std::uint32_t>& items) {
  if (items.size() != level.width) return 0;
  // the first set not below the items
  std::size_t lo = 0, hi = level.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t* s = level.set(mid);
    if (std::lexicographical_compare(s, s + level.width, items.begin(), items.end()))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < level.size() && std::equal(items.begin(), items.end(), level.set(lo)) ? level.counts[lo] : 0;
}

}  // namespace ZFN_KIB
