/*
 * Implements the sorted item sets and the bounded set of best rules. A rule passed to offer() is
 * tested against the weakest kept measure, then for redundancy, and is entered in two structures:
 * the per-consequent lists, which own the rules, and a heap of plain pointers with the weakest on
 * top. The two must hold the same rules, so an eviction removes from both.
 */
#include "AssociationRules/KORD/KORDRuleSets.h"

#include <algorithm>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {

void KORDRuleDeleter::operator()(KORDRule* r) const noexcept {
  // The allocator is found from the rule's address, so the deleter carries no state.
  if (r != nullptr) kibDeleteIn(*qtk::allocator::owner_of(r), r);
}

KORDRulePtr makeKORDRule(qtk::allocator& allocator) { return KORDRulePtr(kibNewIn<KORDRule>(allocator, allocator)); }

bool SortedVector::insert(std::uint32_t v) {
  // Ascending input, the way the miner fills its sets, is appended without a search.
  if (m_values.empty() || v > m_values.back()) {
    m_values.push_back(v);
    return true;
  }
  const auto at = std::lower_bound(m_values.begin(), m_values.end(), v);
  if (at != m_values.end() && *at == v) return false;
  m_values.insert(at, v);
  return true;
}

bool SortedVector::contains(std::uint32_t v) const { return std::binary_search(m_values.begin(), m_values.end(), v); }

SortedVector SortedVector::withItem(std::uint32_t v) const {
  SortedVector s(*this);
  s.insert(v);
  return s;
}

bool SortedVector::subsetOf(const SortedVector& other) const {
  return std::includes(other.m_values.begin(), other.m_values.end(), m_values.begin(), m_values.end());
}

// A tie counts as redundant: with {1} => 5 kept at confidence 0.8, {1,2} => 5 at 0.8 is refused.
bool KORDRuleSets::isRedundantRule(const KORDRule& r) const {
  const auto it = m_lookup.find(r.consequent);
  if (it == m_lookup.end()) return false;
  // Every kept rule of the consequent whose antecedent is a subset of r's is
  // asked, in admission order: one that r does not beat is enough.
  for (const auto& k : it->second)
    if (k->antecedent.subsetOf(r.antecedent) &&
        (m_useMeasure ? !(r.measure > k->measure) : !(r.confidence > k->confidence)))
      return true;
  return false;
}

void KORDRuleSets::push(KORDRule* r) {
  m_heap.push_back(r);
  std::size_t h = m_heap.size() - 1;
  while (h > 0) {
    const std::size_t parent = (h - 1) / 2;
    // Stops on equal measures, so a rule rises only past strictly stronger ones.
    if (!(m_heap[parent]->measure > m_heap[h]->measure)) break;
    std::swap(m_heap[parent], m_heap[h]);
    h = parent;
  }
}

KORDRule* KORDRuleSets::pop() {
  KORDRule* top = m_heap.front();
  const std::size_t n = m_heap.size();
  // The hole walks from the top to a leaf through the child of smaller
  // measure (the second on ties); the last rule then fills it and rises.
  std::size_t hole = 0;
  for (;;) {
    const std::size_t a = 2 * hole + 1, b = a + 1;
    if (a >= n - 1) break;
    const std::size_t c = b < n - 1 && !(m_heap[a]->measure < m_heap[b]->measure) ? b : a;
    m_heap[hole] = m_heap[c];
    hole = c;
  }
  KORDRule* last = m_heap[n - 1];
  m_heap.pop_back();
  if (hole < m_heap.size()) {
    m_heap[hole] = last;
    while (hole > 0) {
      const std::size_t parent = (hole - 1) / 2;
      if (!(m_heap[parent]->measure > m_heap[hole]->measure)) break;
      std::swap(m_heap[parent], m_heap[hole]);
      hole = parent;
    }
  }
  return top;
}

bool KORDRuleSets::offer(KORDRulePtr& rule) {
  // Must come first: with k = 0 the empty heap counts as full, and smallestMeasure() would read
  // its missing front.
  if (m_topK == 0) return false;
  if (full() && !(rule->measure > smallestMeasure())) return false;
  if (isRedundantRule(*rule)) return false;
  // Taken before the move below empties the smart pointer; the heap needs the plain address.
  KORDRule* r = rule.get();
  auto at = m_lookup.find(r->consequent);
  if (at == m_lookup.end()) at = m_lookup.emplace(r->consequent, RuleList(m_allocator)).first;
  at->second.push_back(std::move(rule));
  push(r);
  // The set briefly holds k + 1 rules. The newcomer beat the weakest strictly, so it cannot be the
  // one removed.
  if (m_heap.size() > m_topK) {
    KORDRule* weakest = pop();
    const std::uint32_t consequent = weakest->consequent;  // the rule is freed by the removal
    const auto at = m_lookup.find(consequent);
    RuleList& list = at->second;
    list.remove_if([&](const KORDRulePtr& k) { return k.get() == weakest; });
    if (list.empty()) m_lookup.erase(at);
  }
  return true;
}

}  // namespace ZFN_KIB
