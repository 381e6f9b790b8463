/*
 * Collects and validates the records of a packing problem. The constructor fixes the matrix sizes
 * and the dimension count, while bin types and items are appended one by one and get their indices
 * in that order. Both add methods share one check and move the vector in only after it passes.
 */
#include "core_combinatorial/CoreBinPacking.h"

#include <algorithm>
#include <utility>

namespace CORE {

namespace BinPackingDetail {
// Largest index of a matrix side of n entries (a side of none still has one).
CoreUInt32 lastIndex(IdxType n) { return n == 0 ? 0 : n - 1; }
}  // namespace BinPackingDetail

// The matrices take largest indices, not counts: 3 items and 2 bin types give an item-bin matrix
// with maxX 2 and maxY 1. For a count of 0, n - 1 would wrap to the largest 32-bit value.
BinPackingProblem::BinPackingProblem(IdxType nrOfItems, IdxType nrOfBinTypes, IdxType nrOfDimensions)
    : m_itemItemCompatibility(BinPackingDetail::lastIndex(nrOfItems), BinPackingDetail::lastIndex(nrOfItems), true),
      m_itemBinCompatibility(BinPackingDetail::lastIndex(nrOfItems), BinPackingDetail::lastIndex(nrOfBinTypes), true),
      m_nrOfDimensionOfQuantity(nrOfDimensions) {}

bool BinPackingProblem::fits(const Quantity& q, CoreInt64 least) const {
  return q.size() == m_nrOfDimensionOfQuantity &&
         std::all_of(q.begin(), q.end(), [least](CoreInt64 v) { return v >= least; });
}

bool BinPackingProblem::addBinType(Quantity& capacity, Cost fixedCost, CoreSizeType maxNrOfInstances) {
  if (!fits(capacity, 1)) return false;
  Bin_Type t;
  t.m_capacity = std::move(capacity);
  // A moved-from vector has unspecified content, so the promised emptiness needs this call.
  capacity.clear();
  t.m_fixedCost = fixedCost;
  t.m_maxNrOfInstances = maxNrOfInstances;
  m_binTypes.push_back(std::move(t));
  return true;
}

bool BinPackingProblem::addItem(Quantity& size) {
  if (!fits(size, 0)) return false;
  Item it;
  it.m_size = std::move(size);
  size.clear();
  m_items.push_back(std::move(it));
  return true;
}

// Both orders are written because areItemsCompatible() looks up just one cell.
void BinPackingProblem::setItemItemIncompatible(IdxType item1, IdxType item2) {
  m_itemItemCompatibility.setValue(item1, item2, false);
  m_itemItemCompatibility.setValue(item2, item1, false);
}

void BinPackingProblem::setItemBinTypeIncompatible(IdxType item, IdxType binType) {
  m_itemBinCompatibility.setValue(item, binType, false);
}

// Counts the items added so far, so the result is 0 before the first addItem().
CoreSizeType BinPackingProblem::getMaxNrOfInstancesOfBinType(IdxType binType) const {
  return std::min<CoreSizeType>(m_binTypes[binType].m_maxNrOfInstances, m_items.size());
}

}  // namespace CORE
