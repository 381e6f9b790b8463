// Top-k rule discovery: the depth-first search over antecedents (items in
// ascending frequent-item number, extensions by items visited before), the
// optimistic bounds that drop antecedents and consequent candidates, and the
// support oracle: transaction prefix tree counts memoised in a second prefix
// tree (the nodes' value and flag).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "AssociationRules/KORD/KORDRuleSets.h"
#include "Utilities/PrefixTree/PrefixTree.h"

namespace ZFN_KIB {

class PrefixTreeSearcher;

struct KORDParameter {
  std::uint32_t topK = 10;
  std::uint32_t maxAntecedent = 4;
  std::int32_t measureType = 0;  // 0 leverage, 1 lift, 2 support, 3 confidence
  double minCoverage = 1e-7;
  double minSupport = 1e-7;
  double minConfidence = 1e-7;
  double minMeasure = 0.0;
  double epsilon = 0.0;
  bool useEpsilon = false;
};

// Supports of item sets (fractions of the n baskets); the empty set has 0.
class KORDWrapSearcher {
public:
  KORDWrapSearcher(const PrefixTreeSearcher& index, std::uint32_t transactions, qtk::allocator& cacheAllocator);
  ~KORDWrapSearcher();
  KORDWrapSearcher(const KORDWrapSearcher&) = delete;
  KORDWrapSearcher& operator=(const KORDWrapSearcher&) = delete;

  double calcItemsetSupport(const SortedVector& x);
  double itemSupport(std::uint32_t item) const { return m_itemSupports[item]; }
  std::uint32_t items() const { return static_cast<std::uint32_t>(m_itemSupports.size()); }

private:
  const PrefixTreeSearcher& m_index;
  std::uint32_t m_transactions;
  PrefixTree<unsigned, double> m_cache;
  std::vector<double> m_itemSupports;
};

struct KORDRestrictions {
  std::vector<std::string> lhs, rhs, lhsPrefix, rhsPrefix;
};

class KORDMiner {
public:
  // names: texts of the frequent items. The item sets and rules of the
  // search come from `allocator`.
  KORDMiner(const KORDParameter& p, KORDWrapSearcher& searcher, KORDRuleSets& rules, KORDRestrictions restrictions,
            std::span<const std::string> names, qtk::allocator& allocator);
  void calcTopKRules();

private:
  void calculate(const SortedVector& a, const SortedVector& l, const SortedVector& rin);
  double penalised(double lift, std::size_t antecedentItems) const;
  bool isUnqualifiedAntecedent(double x) const;
  bool isUnqualifiedRule(const SortedVector& n, double sy, double cN) const;
  bool isPrunedBeforeRuleEvaluation(std::uint32_t y, const SortedVector& a, double supA, double sNY, double sy,
                                    double cN);
  bool isPrunedAfterRuleEvaluation(const SortedVector& a, double supA, const SortedVector& n, const SortedVector& p,
                                   double cN, double sy, double sNY);
  void admitted();

  KORDParameter m_p;
  KORDWrapSearcher& m_searcher;
  KORDRuleSets& m_rules;
  qtk::allocator& m_allocator;
  SortedVector m_lhsExcluded, m_rhsExcluded;
};

}  // namespace ZFN_KIB
