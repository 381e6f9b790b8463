// The best split of one node as a split search reports it: a score (gain
// ratio, p-value or impurity decrease, by criterion) and one predicate per
// child; plus the class-counting helpers the criteria and searches share.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include <qtk/containers.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/Model/DecisionTreePredicate.h"

namespace ZFN_KIB {

// The predicate list and the values lie in the allocator the record is made
// in (the criterion's for a search's records); copies keep it.
struct DECISIONTREE_SPLIT_INFO {
  using Predicates = qtk::vector<std::unique_ptr<DecisionTreePredicateBase>>;
  double score = -DBL_MAX;
  Predicates predicates;
  qtk::vector<double> values;

  DECISIONTREE_SPLIT_INFO() = default;
  explicit DECISIONTREE_SPLIT_INFO(qtk::allocator& a)
      : predicates(qtk::stl_allocator<std::unique_ptr<DecisionTreePredicateBase>>(a)),
        values(qtk::stl_allocator<double>(a)) {}
  DECISIONTREE_SPLIT_INFO(DECISIONTREE_SPLIT_INFO&&) noexcept = default;
  DECISIONTREE_SPLIT_INFO& operator=(DECISIONTREE_SPLIT_INFO&&) noexcept = default;
  DECISIONTREE_SPLIT_INFO(const DECISIONTREE_SPLIT_INFO& o)
      : score(o.score), predicates(o.predicates.get_allocator()), values(o.values, o.values.get_allocator()) {
    predicates.reserve(o.predicates.size());
    for (const auto& p : o.predicates) predicates.emplace_back(p ? p->clone() : nullptr);
  }
  DECISIONTREE_SPLIT_INFO& operator=(const DECISIONTREE_SPLIT_INFO& o) {
    if (this != &o) {
      DECISIONTREE_SPLIT_INFO c(o);
      *this = std::move(c);
    }
    return *this;
  }
  void appendPredicate(DecisionTreePredicateBase* p) { predicates.emplace_back(p); }
  qtk::allocator& allocator() const noexcept { return predicates.get_allocator().get_allocator(); }
};

// A search's records, one slot per field.
using SplitResults = qtk::vector<DECISIONTREE_SPLIT_INFO>;

// The allocator of the record of a search's slot `slot` (a visitor's
// argument): a field's result is made where the criterion put the slot.
inline qtk::allocator& slotAllocator(const SplitResults* results, const void* slot) {
  return (*results)[*static_cast<const std::uint32_t*>(slot)].allocator();
}

inline constexpr double kDtZero = 2.220446049250313e-14;

// counts[codes[r]] += 1 for every r in rows.
inline void calcNumEvClass(const RowList& rows, const int* codes, std::vector<std::uint32_t>& counts) {
  for (std::uint32_t r : rows) ++counts[static_cast<std::size_t>(codes[r])];
}

// Sum over i of counts[i] * priors[i] / totals[i] (classes without training rows add nothing).
template <class C>
double calcSumProbability(const std::vector<double>& priors, const std::vector<std::uint32_t>& totals,
                          const std::vector<C>& counts) {
  double s = 0.0;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (totals[i] > 0) s += static_cast<double>(counts[i]) * priors[i] / static_cast<double>(totals[i]);
  return s;
}

// Removes from rows every row of the null set, keeping the order.
inline void cartRemoveNullValues(RowList& rows, const NullsIndexSet& nulls) {
  if (nulls.empty()) return;
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](std::uint32_t r) { return nulls.count(r) != 0; }),
             rows.end());
}

// Row indices 0..n-1 sorted ascending by value.
template <class T>
void DecisionTreeSortIndex(const T* values, std::size_t n, std::vector<std::uint32_t>& idx) {
  idx.resize(n);
  std::iota(idx.begin(), idx.end(), 0u);
  std::sort(idx.begin(), idx.end(), [values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
}

// The non-null rows of a field sorted ascending by value. Rows are told null
// by the null set, never by their stored value, so a real value equal to the
// CART null sentinel is kept.
template <class T>
void sortNonNullRows(const T* values, std::size_t n, const NullsIndexSet& nulls, std::vector<std::uint32_t>& idx) {
  if (nulls.empty()) {
    DecisionTreeSortIndex(values, n, idx);
    return;
  }
  idx.clear();
  idx.reserve(n - std::min(n, nulls.size()));
  auto it = nulls.begin();
  for (std::uint32_t r = 0; r < n; ++r) {
    while (it != nulls.end() && *it < r) ++it;
    if (it != nulls.end() && *it == r) continue;
    idx.push_back(r);
  }
  std::sort(idx.begin(), idx.end(), [values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
}

}  // namespace ZFN_KIB
