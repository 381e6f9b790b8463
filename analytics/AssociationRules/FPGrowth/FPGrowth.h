// FP-growth: the baskets in inner ids (frequent items numbered by falling
// support, ties by first appearance), sorted and merged, an FP-tree built
// from them in jobs (the tree one pass would build), and every frequent item
// set mined from the item's conditional trees in parallel jobs (one work item
// per header item). The result holds one level per length, each sorted
// lexicographically (then by count), items ascending in inner ids; a set's
// count is the number of baskets holding it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "AssociationRules/Common/Baskets.h"

namespace ZFN_KIB {

class TimeOutWatcher;
class KibStepCharge;
class KibPointCancelPoll;

// The frequent sets of one length, in one block: set i holds the items
// [i width, (i + 1) width) (ascending inner ids) and counts[i]. Millions of
// sets are two blocks to release, not millions.
struct FPLevel {
  std::uint32_t width = 0;
  std::vector<std::uint32_t> items;
  std::vector<std::uint32_t> counts;
  std::size_t size() const { return counts.size(); }
  bool empty() const { return counts.empty(); }
  const std::uint32_t* set(std::size_t i) const { return items.data() + i * width; }
  void add(const std::uint32_t* first, std::uint32_t count) {
    items.insert(items.end(), first, first + width);
    counts.push_back(count);
  }
};

struct FPGrowthSetup {
  double minSupport = 0.0;
  double ubiquitous = 1.0;
  std::uint32_t maxItemLength = 0xffffffffu;  // no limit
  std::uint32_t threads = 1;
  const TimeOutWatcher* watcher = nullptr;
  // The call's stop flag (may be null): once set, the mining jobs return at
  // their next check and the caller discards what they found.
  const std::atomic<bool>* stop = nullptr;
  // Every frequent set found is charged here as it is kept (set by mine()).
  KibStepCharge* charge = nullptr;
  // The mining job's own cancel poll (set by mine() for each job): the job
  // ends at the cancel by itself, also while the call's poller waits for the
  // worker this job holds.
  KibPointCancelPoll* poll = nullptr;
};

class FPGrowth {
public:
  FPGrowth(const FPGrowthSetup& setup, qtk::allocator& allocator) : m_setup(setup), m_allocator(allocator) {}

  // The transactions' preparation: the frequent items numbered, the baskets
  // (consumed) in inner ids with their items sorted, then sorted and merged
  // into the FP-tree. itemNames: texts by basket item number.
  void prepare(BasketList& baskets, const ItemNames& itemNames);
  // Mines the tree of prepare (released afterwards).
  void mine();
  // prepare, then mine.
  void mine(BasketList& baskets, const ItemNames& itemNames) {
    prepare(baskets, itemNames);
    mine();
  }
  ~FPGrowth();
  FPGrowth(const FPGrowth&) = delete;
  FPGrowth& operator=(const FPGrowth&) = delete;

  std::uint32_t transactions() const { return m_transactions; }
  // Level k holds the sets of k + 1 items.
  const std::vector<FPLevel>& levels() const { return m_levels; }
  // Texts of the frequent items by inner id.
  const std::vector<std::string>& names() const { return m_names; }
  // Inner id of an item text; -1 when it is not a frequent item.
  std::int64_t innerId(const std::string& text) const;

private:
  class Tree;
  FPGrowthSetup m_setup;
  Tree* m_tree = nullptr;
  std::uint32_t m_minCount = 0;
  qtk::allocator& m_allocator;
  std::uint32_t m_transactions = 0;
  std::vector<std::string> m_names;
  std::vector<FPLevel> m_levels;
};

// Support count of an item set (ascending inner ids) in a sorted level; 0
// when it is not there.
std::uint32_t getItemSupport(const FPLevel& level, const std::vector<std::uint32_t>& items);

}  // namespace ZFN_KIB
