// The two indexes the Apriori search counts supports with. Both keep the
// items whose basket count c satisfies minCount <= c < maxCount, number them
// 0 .. n-1 in ascending order of their basket item numbers (newToOld maps
// back), and consume the baskets.
//
// PrefixTreeSearcher: the renumbered baskets, sorted, merged into a
// PrefixTree<unsigned, double> (the support of a set is a walk of the tree).
// VerticalSearcher: one ascending list of basket numbers per item (the
// support of a set is the length of an intersection).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Common/BasketBlocks.h"
#include "AssociationRules/Common/Baskets.h"
#include "Utilities/PrefixTree/PrefixTree.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

class TimeOutWatcher;

// Pair counts of the n frequent items in row order of the pairs (i, j),
// i < j; counters beyond the allocator's memory raise ERR_KIB_MEMORY_ERROR.
std::vector<std::uint32_t> allocatePairCounters(std::uint32_t n, qtk::allocator& allocator);

// The frequent items, in the searcher's allocator.
struct ItemIndex {
  explicit ItemIndex(qtk::allocator& allocator)
      : newToOld(qtk::stl_allocator<std::uint32_t>(allocator)),
        counts(qtk::stl_allocator<std::uint32_t>(allocator)),
        names(qtk::stl_allocator<std::string>(allocator)) {}
  qtk::vector<std::uint32_t> newToOld;
  qtk::vector<std::uint32_t> counts;  // by new number
  qtk::vector<std::string> names;     // by new number
  // Items dropped for a count of maxCount or more (frequent, but ubiquitous).
  std::uint32_t ubiquitous = 0;
  std::uint32_t size() const { return static_cast<std::uint32_t>(newToOld.size()); }

  // Keeps the items whose basket count (`all`, by basket item number) lies
  // in [minCount, maxCount); returns the map from basket item number to new
  // number (kDroppedItem: dropped).
  std::vector<std::uint32_t> build(const std::vector<std::uint32_t>& all, const ItemNames& itemNames,
                                   std::uint32_t minCount, std::uint64_t maxCount);
};

// The prefix tree's indexing steps before the tree is built. The item
// counts: serial up to 100000 baskets, else in block jobs of 50000 baskets.
// The renumbering (`dropped`: some item has no new number): serial up to
// 20000 baskets, else in jobs of 10000; without a dropped item the baskets
// are only sorted, serially up to 10000, else in jobs of 5000. Every step
// runs at most half the workers' jobs (basketBlockJobs, BasketBlocks.h).
std::vector<std::uint32_t> prefixIndexItemCounts(const BasketList& baskets, std::size_t items,
                                                 const TimeOutWatcher* watcher, qtk::allocator& allocator);
void prefixIndexRenumber(BasketList& baskets, const std::vector<std::uint32_t>& oldToNew, bool dropped,
                         const TimeOutWatcher* watcher, qtk::allocator& allocator);

// Pair counters of all jobs together up to which the prefix tree's pairs
// are counted over the root's subtrees with counters per job (64 MB).
constexpr std::uint64_t kPairCountersInJobs = std::uint64_t{1} << 24;

// The tree's nodes live in the searcher's own named child "PrefixTree" of
// the allocator it is given; the counts, jobs and scratch vectors of the
// index and of the walks come from that allocator itself.
class PrefixTreeSearcher {
public:
  explicit PrefixTreeSearcher(qtk::allocator& allocator)
      : m_allocator(allocator),
        m_treeAllocator(allocator, "PrefixTree"),
        m_items(allocator),
        m_tree(m_treeAllocator.get()) {}
  ~PrefixTreeSearcher() {
    PrefixTree<unsigned, double>::destoryPrefixTree(m_tree.root());
  }  // the nodes before their arenas
  PrefixTreeSearcher(const PrefixTreeSearcher&) = delete;
  PrefixTreeSearcher& operator=(const PrefixTreeSearcher&) = delete;

  void createIndex(BasketList& baskets, const ItemNames& itemNames, std::uint32_t minCount, std::uint64_t maxCount,
                   const TimeOutWatcher* watcher);
  const ItemIndex& items() const { return m_items; }
  const PrefixTree<unsigned, double>& tree() const { return m_tree; }
  // Baskets holding every item of the ascending set.
  std::uint32_t count(const std::uint32_t* items, std::uint32_t k) const {
    return m_tree._getItemsSupport(items, k - 1);
  }
  // Frees the tree on the calling thread; the searcher counts nothing
  // afterwards.
  void releaseTree(std::uint32_t threads);
  // Counts every pair into `counts` (zeroed, pairIndex order): while the
  // pairs times the jobs stay within countersInJobs, the jobs take the
  // subtrees of the root's children with counters of their own, summed in
  // job order; else each job walks the tree for the pairs of its rows
  // (calcEveryThreadJob, minimum share 500).
  void countPairs(std::uint32_t threads, std::vector<std::uint32_t>& counts, const TimeOutWatcher* watcher,
                  std::uint64_t countersInJobs = kPairCountersInJobs) const;
  // Counts sets of k items (`items`: k per set, the sets in ascending order)
  // in one walk of the tree: each node's path is matched against a trie of
  // the sets, so a set costs no walk of its own. Jobs take the subtrees of
  // the root's children and sum their counts.
  void countSets(const ItemVector& items, std::uint32_t k, std::uint32_t threads, ItemVector& counts,
                 const TimeOutWatcher* watcher) const;

private:
  qtk::allocator& m_allocator;
  KIBSubAllocator m_treeAllocator;  // released after the tree and its arenas
  ItemIndex m_items;
  // The nodes below the root's children, one arena per job that built
  // them; freed after the tree.
  std::vector<std::unique_ptr<PrefixTreeArena>> m_arenas;
  PrefixTree<unsigned, double> m_tree;
};

class VerticalSearcher {
public:
  // The item index and the transaction lists in `allocator`.
  explicit VerticalSearcher(qtk::allocator& allocator) : m_items(allocator), m_lists(allocator) {}
  void createIndex(BasketList& baskets, const ItemNames& itemNames, std::uint32_t minCount, std::uint64_t maxCount,
                   const TimeOutWatcher* watcher);
  const ItemIndex& items() const { return m_items; }
  const ItemVector& list(std::uint32_t item) const { return m_lists[item]; }

private:
  ItemIndex m_items;
  qtk::vector<ItemVector> m_lists;  // basket numbers by new item number
};

// The basket lists of the item sets of a level, by row: the lists lie one
// after the other in a few large blocks of the allocator, so a level of
// millions of sets costs no allocation per set and is released with a few
// frees (after a cancel as after the search). A list never moves once
// added; moving the store keeps every list where it is.
class BasketListStore {
public:
  explicit BasketListStore(qtk::allocator& allocator)
      : m_allocator(&allocator), m_blocks(allocator), m_begins(allocator), m_sizes(allocator) {}
  std::size_t size() const { return m_sizes.size(); }
  std::span<const std::uint32_t> operator[](std::size_t row) const { return {m_begins[row], m_sizes[row]}; }
  // Appends the list of the next row.
  void add(std::span<const std::uint32_t> list);
  // Appends the rows of `other` after these; its lists stay where they are.
  void append(BasketListStore&& other);

private:
  qtk::allocator* m_allocator;
  qtk::vector<ItemVector> m_blocks;  // each filled within the capacity it was made with
  qtk::vector<const std::uint32_t*> m_begins;
  ItemVector m_sizes;
};

// Elements of a that are also in b (both ascending).
void intersect(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, ItemVector& out);

}  // namespace ZFN_KIB
