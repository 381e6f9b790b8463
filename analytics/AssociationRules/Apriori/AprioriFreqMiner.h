// The level-wise Apriori search: frequent single items (count >= the minimum
// support count, below the ubiquity limit), all pairs counted in parallel
// jobs, then for k = 3 .. MAXITEMLENGTH the candidates of level k (each of
// whose (k-1)-subsets is frequent: for k = 3 the triples whose three pairs
// are frequent, above that the joins of level k - 1) counted with the
// searcher, until a level holds fewer than two sets. The result is the same for both
// searchers and for every thread count.
//
//   AprioriFreqMiner miner(setup, baskets.size(), model.itemNames, allocator);
//   if (miner.calcLargeItemSets(model.baskets)) ... miner.rep() ...
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Common/Baskets.h"

namespace ZFN_KIB {

class KibStepCharge;

class TimeOutWatcher;
class PrefixTreeSearcher;
class VerticalSearcher;
class BasketListStore;

struct AprioriSetup {
  std::uint32_t threads = 1;
  double minSupport = 0.0;
  double ubiquitous = 2.0;
  std::uint32_t maxItemLength = 5;
  bool prefixTree = false;
  const TimeOutWatcher* watcher = nullptr;
};

// Upper count limit of single items: items with a count >= the limit are
// dropped; UBIQUITOUS >= 1.000001 (or NaN) means none.
std::uint64_t ubiquityLimit(std::uint32_t transactions, double ubiquitous);

class AprioriFreqMiner {
public:
  AprioriFreqMiner(const AprioriSetup& setup, std::uint32_t transactions, const ItemNames& itemNames,
                   qtk::allocator& allocator);
  ~AprioriFreqMiner();
  AprioriFreqMiner(const AprioriFreqMiner&) = delete;
  AprioriFreqMiner& operator=(const AprioriFreqMiner&) = delete;

  // Mines the baskets (consumed). False when fewer than two items are
  // frequent: nothing to build rules from.
  bool calcLargeItemSets(BasketList& baskets);

  const FreqItemSetsRep& rep() const { return m_rep; }
  // Texts of the frequent items and their basket item numbers, by new number.
  std::span<const std::string> freqNames() const;
  std::span<const std::uint32_t> newToOld() const;
  std::uint32_t minCount() const { return m_minCount; }

private:
  void countPairs();
  bool nextLevel(std::uint32_t k);

  AprioriSetup m_setup;
  std::uint32_t m_transactions;
  const ItemNames& m_itemNames;
  qtk::allocator& m_allocator;
  std::uint32_t m_minCount;
  FreqItemSetsRep m_rep;
  std::unique_ptr<PrefixTreeSearcher> m_prefix;
  std::unique_ptr<VerticalSearcher> m_vertical;
  // Vertical searcher: basket lists of the sets of the last level, by row.
  std::unique_ptr<BasketListStore> m_lastLists;
  // The candidates and basket lists of the levels, asked for as they grow.
  std::uint32_t m_level = 2;
  std::unique_ptr<KibStepCharge> m_charge;
};

}  // namespace ZFN_KIB
