// What the CART split and surrogate visitors share: continuous fields go to
// the visitor's `continuous`, string and ordinal fields are refused; the
// sorted non-null values of a continuous field; the number of codes of a
// coded field; the rebalancing of a split whose codes all fell to one side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <qtk/containers.h>

#include "Classification/DecisionTree/DecisionTreeSplitInfo.h"

namespace ZFN_KIB {

// Raises ERR_KIB_COMM_ERROR with MSG "<visitor>: cannot support <what>."
[[noreturn]] void cartRefuseField(const char* visitor, const char* what);

template <class Derived>
class CartFieldVisitor : public KIBDataContainerVisitor {
public:
  void visit(ContinuousField<int>* f, void* a) override { static_cast<Derived*>(this)->continuous(f, a); }
  void visit(ContinuousField<double>* f, void* a) override { static_cast<Derived*>(this)->continuous(f, a); }
  void visit(CategoricalField<std::string>*, void*) override {
    cartRefuseField(m_name, "CategoricalField with string type");
  }
  void visit(OrdinalField<int>*, void*) override { cartRefuseField(m_name, "OrdinalField with int type"); }
  void visit(OrdinalField<std::string>*, void*) override { cartRefuseField(m_name, "OrdinalField with string type"); }

protected:
  // name: the visitor's name in the refusal messages
  explicit CartFieldVisitor(const char* name) : m_name(name) {}

private:
  const char* m_name;
};

// (value, tag(row)) of the non-null rows of a continuous field, sorted by
// value (equal values in no particular order), in the field's allocator;
// empty when the field cannot split its rows: fewer than two non-null rows,
// or one value only.
template <class T, class Tag>
auto cartSortedValues(const ContinuousField<T>* f, Tag tag) {
  using Entry = std::pair<double, decltype(tag(std::size_t{}))>;
  qtk::vector<Entry> pv{qtk::stl_allocator<Entry>(f->getAllocator())};
  const std::size_t n = f->size();
  const NullsIndexSet& nulls = f->nulls();
  if (nulls.size() + 1 >= n || !f->storage()) return pv;
  pv.reserve(n - nulls.size());
  const qtk::vector<T>& v = f->values();
  auto nit = nulls.begin();
  for (std::size_t r = 0; r < n; ++r) {
    if (nit != nulls.end() && *nit == r) {
      ++nit;
      continue;
    }
    pv.emplace_back(static_cast<double>(v[r]), tag(r));
  }
  std::sort(pv.begin(), pv.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  if (!(pv.front().first < pv.back().first)) pv.clear();
  return pv;
}

// Codes of a coded field: its transformation's distinct count, else the
// largest code + 1.
std::size_t cartDistinctCodes(const FieldWrapper<int>* f);

// A surrogate whose codes all went to one side: the code of the smallest
// difference (hmin) moves to the empty side and its difference leaves the
// agreement. False when no two-sided split remains.
template <class Differences, class A>
bool cartBalanceGroups(std::vector<int>& left, std::vector<int>& right, int hmin, const Differences& difference,
                       A& agreement) {
  if (hmin < 0) return false;
  auto move = [&](std::vector<int>& from, std::vector<int>& to) {
    from.erase(std::find(from.begin(), from.end(), hmin));
    to.insert(std::upper_bound(to.begin(), to.end(), hmin), hmin);
    agreement -= difference[static_cast<std::size_t>(hmin)];
  };
  if (left.empty())
    move(right, left);
  else if (right.empty())
    move(left, right);
  return !left.empty() && !right.empty();
}

}  // namespace ZFN_KIB
