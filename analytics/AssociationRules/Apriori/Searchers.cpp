#include "AssociationRules/Apriori/Searchers.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Common/BasketBlocks.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

std::vector<std::uint32_t> allocatePairCounters(std::uint32_t n, qtk::allocator& allocator) {
  const std::uint64_t pairs = n < 2 ? 0 : static_cast<std::uint64_t>(n) * (n - 1) / 2;
  kibRequireMemory(allocator, static_cast<long double>(pairs) * sizeof(std::uint32_t),
                   std::to_string(pairs) + " pair counters of " + std::to_string(n) + " frequent items");
  try {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(pairs), 0u);
  } catch (const std::bad_alloc&) {
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL",
              std::to_string(pairs) + " pair counters of " + std::to_string(n) + " frequent items");
  }
  return {};
}

std::vector<std::uint32_t> ItemIndex::build(const std::vector<std::uint32_t>& all, const ItemNames& itemNames,
                                            std::uint32_t minCount, std::uint64_t maxCount) {
  std::vector<std::uint32_t> map(itemNames.size(), kDroppedItem);
  newToOld.clear();
  counts.clear();
  names.clear();
  ubiquitous = 0;
  for (std::uint32_t x = 0; x < all.size(); ++x) {
    if (all[x] < minCount) continue;
    if (all[x] >= maxCount) {
      ++ubiquitous;
      continue;
    }
    map[x] = static_cast<std::uint32_t>(newToOld.size());
    newToOld.push_back(x);
    counts.push_back(all[x]);
    names.emplace_back(std::string_view(itemNames[x]));
  }
  return map;
}

namespace {

// Above these basket counts the indexing steps run in block jobs of the
// given sizes (at most half the workers, basketBlockJobs).
constexpr std::uint64_t kCountSerialUpTo = 100000, kCountBlock = 50000;
constexpr std::uint64_t kSortSerialUpTo = 10000, kSortBlock = 5000;
constexpr std::uint64_t kFilterSerialUpTo = 20000, kFilterBlock = 10000;

}  // namespace

std::vector<std::uint32_t> prefixIndexItemCounts(const BasketList& baskets, std::size_t items,
                                                 const TimeOutWatcher* watcher, qtk::allocator& allocator) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to calcEveryItemCounts().";
  auto counts = countBasketItems(baskets, items, basketBlockJobs(baskets.size(), kCountSerialUpTo, kCountBlock),
                                 kCountBlock, watcher, allocator, "KIB_CalcEveryItemCounts_Job");
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: end of calcEveryItemCounts().";
  return counts;
}

void prefixIndexRenumber(BasketList& baskets, const std::vector<std::uint32_t>& oldToNew, bool dropped,
                         const TimeOutWatcher* watcher, qtk::allocator& allocator) {
  const std::uint64_t m = baskets.size();
  if (!dropped) {
    // No item dropped: the new numbers are the basket numbers.
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to sortTransactionData().";
    runBasketBlocks(
        KibJobTexts{"KIB_SortTransactionData", "KIB_SortTransData_Job"}, m,
        basketBlockJobs(m, kSortSerialUpTo, kSortBlock), kSortBlock, watcher, allocator,
        [&](std::uint32_t, std::uint64_t first, std::uint64_t end) { stSortTransactionData(first, end, baskets); });
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: end of sortTransactionData().";
    return;
  }
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to filterTransactionData().";
  runBasketBlocks(KibJobTexts{"KIB_FilterTransactionData", "KIB_FilterTransData_Job"}, m,
                  basketBlockJobs(m, kFilterSerialUpTo, kFilterBlock), kFilterBlock, watcher, allocator,
                  [&](std::uint32_t, std::uint64_t first, std::uint64_t end) {
                    stFilterTransactionData(first, end, baskets, oldToNew);
                  });
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: end of filterTransactionData().";
}

void PrefixTreeSearcher::createIndex(BasketList& baskets, const ItemNames& itemNames, std::uint32_t minCount,
                                     std::uint64_t maxCount, const TimeOutWatcher* watcher) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to createIndex().";
  qtk::allocator& allocator = m_allocator;
  const std::vector<std::uint32_t> counts = prefixIndexItemCounts(baskets, itemNames.size(), watcher, allocator);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to calcOneLargeItemSets().";
  const auto oldToNew = m_items.build(counts, itemNames, minCount, maxCount);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: end of calcOneLargeItemSets().";
  prefixIndexRenumber(baskets, oldToNew, m_items.size() != itemNames.size(), watcher, allocator);
  // Built on the calling thread. Inserted in ascending order, every path
  // meets its child last and the children come out ascending; empty baskets
  // add no path. The baskets are grouped by their first item (the children
  // of the root appended in item order first, as the inserts one after the
  // other append them), then each group is sorted and inserted below its
  // child, each basket freed once it is in. Equal baskets are equal, so
  // every group's sort gives the one order. The nodes come from one arena
  // (no per-node allocation through the shared allocator's counters), freed
  // with the tree.
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: begin to createPrefixTree().";
  const std::uint32_t n = static_cast<std::uint32_t>(m_items.size());
  std::vector<std::uint64_t> start(static_cast<std::size_t>(n) + 1, 0);
  for (const Basket& b : baskets)
    if (!b.empty()) ++start[b.front() + 1];
  for (std::uint32_t x = 0; x < n; ++x) start[x + 1] += start[x];
  BasketList grouped(start[n]);
  {
    std::vector<std::uint64_t> at(start.begin(), start.end() - 1);
    for (std::uint64_t t = 0; t < baskets.size(); ++t) {
      if (t % 65536 == 65535) pollCancelAndTimeOut(watcher);
      if (!baskets[t].empty()) grouped[at[baskets[t].front()]++] = std::move(baskets[t]);
    }
  }
  baskets.clear();
  using Node = PrefixTreeNode<unsigned, double>;
  m_arenas.push_back(std::make_unique<PrefixTreeArena>(m_tree.allocator()));
  PrefixTreeArena& arena = *m_arenas.back();
  for (std::uint32_t x = 0; x < n; ++x) {
    if (start[x] == start[x + 1]) continue;
    pollCancelAndTimeOut(watcher);
    Node* head = m_tree.appendChild(m_tree.root().get(), x);
    const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(start[x]);
    std::sort(first, grouped.begin() + static_cast<std::ptrdiff_t>(start[x + 1]));
    for (std::uint64_t b = start[x]; b < start[x + 1]; ++b) {
      if ((b - start[x]) % 4096 == 0 && watcher) watcher->assertTimeOut();
      ++head->count;
      m_tree.insertBelow(head, grouped[b].data() + 1, grouped[b].size() - 1, arena);
      Basket().swap(grouped[b]);
    }
  }
  baskets.clear();
  baskets.shrink_to_fit();
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: end of createPrefixTree().";
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "PrefixTreeSearcher: end of createIndex().";
}

namespace {

using SearchNode = PrefixTreeNode<unsigned, double>;

// The pair-counting jobs of the prefix tree.
const KibJobTexts kPrefixPairJobs{"KIB_CalcDoubleFreqItems", "KIB_PrefixCalcDoubleFreq_Job"};

// Walks the tree below the root depth first in `jobs` jobs named by `texts`
// and calls visit(job, path, node) for every node, path holding the
// items above it (below the root). The work is handed out in shares claimed
// one at a time: each child of the root alone, then the subtrees of its
// children (the subtrees of the root's children differ too widely in size
// and cost to share out evenly).
template <class Visit>
void walkSubtreesInJobs(const KibJobTexts& texts, const SearchNode& root, std::uint32_t threads, std::uint32_t jobs,
                        qtk::allocator& allocator, const TimeOutWatcher* watcher, Visit&& visit) {
  struct Share {
    const SearchNode* node;
    const SearchNode* head;  // the root's child above node; null: node is that child, visited alone
  };
  std::vector<Share> shares;
  for (const auto& h : root.children) {
    shares.push_back({h.get(), nullptr});
    for (const auto& c : h->children) shares.push_back({c.get(), h.get()});
  }
  std::atomic<std::size_t> next{0};
  auto walk = [&](std::uint32_t job) {
    std::vector<std::uint32_t> path;
    std::vector<std::pair<const SearchNode*, std::uint32_t>> stack;
    std::uint64_t visited = 0;
    for (std::size_t t = next++; t < shares.size(); t = next++) {
      if (!shares[t].head) {
        path.clear();
        visit(job, path, *shares[t].node);
        continue;
      }
      stack.emplace_back(shares[t].node, 1u);
      while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (++visited % 65536 == 0) pollCancelAndTimeOut(watcher);
        path.resize(depth);
        path[0] = shares[t].head->item;
        visit(job, path, *node);
        path.push_back(node->item);
        for (auto c = node->children.rbegin(); c != node->children.rend(); ++c) stack.emplace_back(c->get(), depth + 1);
      }
    }
  };
  if (jobs == 0)
    walk(0);  // the whole walk on the calling thread
  else
    kibRunItems(texts, threads, jobs, allocator, walk);
}

}  // namespace

void PrefixTreeSearcher::releaseTree(std::uint32_t) {
  if (!m_tree.root()) return;
  // On the calling thread, breadth first; no cancel poll here: the tree is
  // freed whole or not at all. The arenas, holding no node any more, follow.
  PrefixTree<unsigned, double>::destoryPrefixTree(m_tree.root());
  for (auto& arena : m_arenas) arena.reset();
  m_arenas.clear();
}

void PrefixTreeSearcher::countPairs(std::uint32_t threads, std::vector<std::uint32_t>& counts,
                                    const TimeOutWatcher* watcher, std::uint64_t countersInJobs) const {
  const std::uint32_t n = m_items.size();
  if (n < 2 || !m_tree.root()) return;
  using Node = PrefixTreeNode<unsigned, double>;
  const auto& top = m_tree.root()->children;
  const std::uint64_t pairs = counts.size();
  const auto subtreeJobs =
      static_cast<std::uint32_t>(std::min<std::size_t>(std::max<std::uint32_t>(threads, 1), top.size()));
  if (subtreeJobs > 1 && pairs * subtreeJobs <= countersInJobs) {
    // Few pairs: the jobs take the subtrees of the root's children one at a
    // time, each into counters of its own, summed in job order (whole
    // numbers: the same counts as one walk).
    std::vector<std::vector<std::uint32_t>> partial(subtreeJobs, std::vector<std::uint32_t>(pairs, 0u));
    walkSubtreesInJobs(kPrefixPairJobs, *m_tree.root(), threads, subtreeJobs, m_allocator, watcher,
                       [&](std::uint32_t job, const std::vector<std::uint32_t>& path, const Node& node) {
                         std::vector<std::uint32_t>& own = partial[job];
                         for (std::uint32_t i : path) own[pairIndex(i, node.item, n)] += node.count;
                       });
    for (const auto& p : partial)
      for (std::uint64_t k = 0; k < pairs; ++k) counts[k] += p[k];
    return;
  }
  const auto bounds = calcEveryThreadJob(n, threads, 500);
  const auto jobs = static_cast<std::uint32_t>(bounds.size() - 1);
  kibRunItems(kPrefixPairJobs, jobs, jobs, m_allocator, [&](std::uint32_t t) {  // one job per pair range
    const std::uint64_t lo = pairIndex(bounds[t].first, bounds[t].second, n);
    const std::uint64_t hi = t + 1 == jobs ? counts.size() : pairIndex(bounds[t + 1].first, bounds[t + 1].second, n);
    const std::uint32_t rowLo = bounds[t].first;
    std::vector<std::uint32_t> path;
    std::vector<std::pair<const Node*, std::uint32_t>> stack;  // node, depth
    for (auto c = m_tree.root()->children.rbegin(); c != m_tree.root()->children.rend(); ++c)
      stack.emplace_back(c->get(), 0u);
    std::uint64_t visited = 0;
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (++visited % 65536 == 0) pollCancelAndTimeOut(watcher);
      path.resize(depth);
      const std::uint32_t j = node->item;
      for (std::uint32_t d = 0; d < depth; ++d) {
        const std::uint32_t i = path[d];
        if (i < rowLo) continue;
        const std::uint64_t k = pairIndex(i, j, n);
        if (k >= lo && k < hi) counts[k] += node->count;
      }
      path.push_back(j);
      for (auto c = node->children.rbegin(); c != node->children.rend(); ++c) stack.emplace_back(c->get(), depth + 1);
    }
  });
}

namespace {

// A trie of item sets of equal length: node 0 is the root; a leaf's set
// index sits in `set`.
struct SetTrie {
  struct Node {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> children;  // item, node; ascending items
    std::uint32_t set = 0;
  };
  std::vector<Node> nodes{1};

  SetTrie(const ItemVector& items, std::uint32_t k) {
    const std::size_t sets = k ? items.size() / k : 0;
    for (std::size_t s = 0; s < sets; ++s) {
      std::uint32_t n = 0;
      for (std::uint32_t i = 0; i < k; ++i) {
        const std::uint32_t item = items[s * k + i];
        auto& ch = nodes[n].children;
        if (!ch.empty() && ch.back().first == item) {
          n = ch.back().second;
          continue;
        }
        const auto next = static_cast<std::uint32_t>(nodes.size());
        nodes[n].children.emplace_back(item, next);  // sets ascending: items arrive in order
        nodes.emplace_back();
        n = next;
      }
      nodes[n].set = static_cast<std::uint32_t>(s);
    }
  }
  std::int64_t child(std::uint32_t n, std::uint32_t item) const {
    const auto& ch = nodes[n].children;
    const auto at = std::lower_bound(ch.begin(), ch.end(), std::make_pair(item, 0u));
    return at != ch.end() && at->first == item ? static_cast<std::int64_t>(at->second) : -1;
  }
};

// Adds `count` to every set made of k - 1 items of path[from .. end) (in
// order, below trie node n) followed by `last`.
void matchPath(const SetTrie& trie, std::uint32_t n, std::uint32_t left, const std::vector<std::uint32_t>& path,
               std::size_t from, std::uint32_t last, std::uint32_t count, ItemVector& counts) {
  if (left == 0) {
    const std::int64_t leaf = trie.child(n, last);
    if (leaf >= 0) counts[trie.nodes[static_cast<std::size_t>(leaf)].set] += count;
    return;
  }
  for (std::size_t p = from; p + left <= path.size(); ++p) {
    const std::int64_t c = trie.child(n, path[p]);
    if (c >= 0) matchPath(trie, static_cast<std::uint32_t>(c), left - 1, path, p + 1, last, count, counts);
  }
}

}  // namespace

void PrefixTreeSearcher::countSets(const ItemVector& items, std::uint32_t k, std::uint32_t threads, ItemVector& counts,
                                   const TimeOutWatcher* watcher) const {
  const std::size_t sets = k ? items.size() / k : 0;
  counts.assign(sets, 0u);
  if (sets == 0 || !m_tree.root() || k < 2) return;
  const SetTrie trie(items, k);
  using Node = PrefixTreeNode<unsigned, double>;
  // The candidates of the longer levels are counted on the calling thread.
  walkSubtreesInJobs(KibJobTexts{"", ""}, *m_tree.root(), threads, 0, m_allocator, watcher,
                     [&](std::uint32_t, const std::vector<std::uint32_t>& path, const Node& node) {
                       if (path.size() + 1 >= k) matchPath(trie, 0, k - 1, path, 0, node.item, node.count, counts);
                     });
}

void VerticalSearcher::createIndex(BasketList& baskets, const ItemNames& itemNames, std::uint32_t minCount,
                                   std::uint64_t maxCount, const TimeOutWatcher* watcher) {
  std::vector<std::uint32_t> all(itemNames.size(), 0u);
  for (const Basket& b : baskets)
    for (std::uint32_t x : b) ++all[x];
  const auto map = m_items.build(all, itemNames, minCount, maxCount);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "# of removed items " << m_items.ubiquitous
                                      << " (the support of these items not less than "
                                      << std::min<std::uint64_t>(maxCount, 0xffffffffu) << ")";
  m_lists.assign(m_items.size(), ItemVector(m_lists.get_allocator()));
  for (std::uint32_t x = 0; x < m_items.size(); ++x) m_lists[x].reserve(m_items.counts[x]);
  for (std::size_t b = 0; b < baskets.size(); ++b) {
    if (b % 4096 == 0) pollCancelAndTimeOut(watcher);
    for (std::uint32_t x : baskets[b])
      if (map[x] != kDroppedItem) m_lists[map[x]].push_back(static_cast<std::uint32_t>(b));
    Basket().swap(baskets[b]);
  }
  baskets.clear();
  baskets.shrink_to_fit();
}

namespace {

// Blocks of the basket lists grow from 4 KB to 4 MB (a longer list gets a
// block of its own size).
constexpr std::size_t kFirstListBlock = std::size_t{1} << 10, kLargestListBlock = std::size_t{1} << 20;

}  // namespace

void BasketListStore::add(std::span<const std::uint32_t> list) {
  m_begins.reserve(m_begins.size() + 1);
  m_sizes.reserve(m_sizes.size() + 1);
  if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < list.size()) {
    const std::size_t next =
        m_blocks.empty() ? kFirstListBlock : std::min(2 * m_blocks.back().capacity(), kLargestListBlock);
    m_blocks.reserve(m_blocks.size() + 1);
    ItemVector block(*m_allocator);
    block.reserve(std::max(next, list.size()));
    m_blocks.push_back(std::move(block));
  }
  ItemVector& block = m_blocks.back();
  const std::uint32_t* begin = block.data() + block.size();
  block.insert(block.end(), list.begin(), list.end());  // within its capacity: nothing moves
  m_begins.push_back(begin);
  m_sizes.push_back(static_cast<std::uint32_t>(list.size()));
}

void BasketListStore::append(BasketListStore&& other) {
  m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
  m_begins.reserve(m_begins.size() + other.m_begins.size());
  m_sizes.reserve(m_sizes.size() + other.m_sizes.size());
  m_begins.insert(m_begins.end(), other.m_begins.begin(), other.m_begins.end());
  m_sizes.insert(m_sizes.end(), other.m_sizes.begin(), other.m_sizes.end());
  for (ItemVector& block : other.m_blocks) m_blocks.push_back(std::move(block));  // the buffers stay
  other.m_blocks.clear();
  other.m_begins.clear();
  other.m_sizes.clear();
}

void intersect(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, ItemVector& out) {
  out.clear();
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
}

}  // namespace ZFN_KIB
