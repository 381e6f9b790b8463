// The value types of the top-k rule search: sorted item sets, rules with a
// one-item consequent, and the rule set that keeps the k best rules (a
// binary heap with the weakest measure on top) grouped by consequent for the
// redundancy test and the output order. Item sets, rules and the rule set's
// containers live in the allocator they are made with (the call's).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB {

// Ascending values without repeats.
class SortedVector {
public:
  explicit SortedVector(qtk::allocator& allocator) : m_values(allocator) {}
  void clear() { m_values.clear(); }
  // True when inserted, false when already present.
  bool insert(std::uint32_t v);
  bool contains(std::uint32_t v) const;
  void erase(std::size_t position) { m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(position)); }
  std::size_t size() const { return m_values.size(); }
  bool empty() const { return m_values.empty(); }
  std::uint32_t operator[](std::size_t i) const { return m_values[i]; }
  const qtk::vector<std::uint32_t>& values() const { return m_values; }
  // This set with v added.
  SortedVector withItem(std::uint32_t v) const;
  // Every value of this set is in `other`.
  bool subsetOf(const SortedVector& other) const;

private:
  qtk::vector<std::uint32_t> m_values;
};

struct KORDRule {
  explicit KORDRule(qtk::allocator& allocator) : antecedent(allocator) {}
  double support = 0, confidence = 0, leverage = 0, lift = 0;
  SortedVector antecedent;
  std::uint32_t consequent = 0;
  double measure = 0;
};

// Ends a rule made in an allocator's memory (makeKORDRule).
struct KORDRuleDeleter {
  void operator()(KORDRule* r) const noexcept;
};
using KORDRulePtr = std::unique_ptr<KORDRule, KORDRuleDeleter>;
// A new rule in `allocator`'s memory, its antecedent there too.
KORDRulePtr makeKORDRule(qtk::allocator& allocator);

class KORDRuleSets {
public:
  using RuleList = qtk::list<KORDRulePtr>;
  using Lookup = std::map<std::uint32_t, RuleList, std::less<std::uint32_t>,
                          qtk::stl_allocator<std::pair<const std::uint32_t, RuleList>>>;

  // useMeasure: the redundancy comparison uses the measure (IS_USE_EPSILON
  // set) instead of the confidence.
  KORDRuleSets(std::uint32_t topK, bool useMeasure, qtk::allocator& allocator)
      : m_topK(topK), m_useMeasure(useMeasure), m_allocator(allocator), m_heap(allocator), m_lookup(allocator) {}

  std::size_t size() const { return m_heap.size(); }
  bool full() const { return m_heap.size() >= m_topK; }
  double smallestMeasure() const { return m_heap.front()->measure; }
  // A kept rule with the same consequent whose antecedent is a subset of r's
  // and whose confidence (measure) is not below r's.
  bool isRedundantRule(const KORDRule& r) const;
  // Admission: below k rules when not redundant; at k when the measure is
  // above the smallest kept one and not redundant (the weakest is evicted).
  // True when admitted.
  bool offer(KORDRulePtr& rule);
  // Kept rules by ascending consequent, each list in admission order.
  const Lookup& ruleLookup() const { return m_lookup; }

private:
  void push(KORDRule* r);
  KORDRule* pop();

  std::uint32_t m_topK;
  bool m_useMeasure;
  qtk::allocator& m_allocator;
  qtk::vector<KORDRule*> m_heap;
  Lookup m_lookup;
};

}  // namespace ZFN_KIB
