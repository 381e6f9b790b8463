// The data of a multi-dimensional bin packing problem with several bin types:
// capacities, fixed costs and instance limits of the bin types, sizes of the
// items, and which items may not share a bin or may not go into a bin type.
// A problem record only; it holds no solving method.
#pragma once

#include <vector>

#include "core_combinatorial/CoreBooleanMatrix.h"
#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace CORE {

// One component per dimension (weight, volume and the like).
using Quantity = std::vector<CoreInt64, CoreAllocator<CoreInt64>>;
using Cost = CoreDouble;
using IdxType = CoreUInt32;

struct Bin_Type {
  Quantity m_capacity;  // every component at least 1
  Cost m_fixedCost = 0;
  CoreSizeType m_maxNrOfInstances = 0;
};

struct Item {
  Quantity m_size;  // every component at least 0
};

class BinPackingProblem {
public:
  CORE_MEMMGR_OPERATORS

  // Sizes the item-item matrix (x, y items) and the item-bin matrix (x the
  // item, y the bin type); every pair starts compatible.
  BinPackingProblem(IdxType nrOfItems, IdxType nrOfBinTypes, IdxType nrOfDimensions);

  // False, nothing changed, when the capacity has not exactly one component
  // per dimension or a component is below 1. Otherwise the capacity is taken
  // over (the caller's vector is left empty).
  bool addBinType(Quantity& capacity, Cost fixedCost, CoreSizeType maxNrOfInstances);
  // False, nothing changed, for the wrong number of components or a negative
  // one. Otherwise the size is taken over (the caller's vector is left empty).
  bool addItem(Quantity& size);

  // Indices below the counts given at construction (not checked).
  void setItemItemIncompatible(IdxType item1, IdxType item2);
  void setItemBinTypeIncompatible(IdxType item, IdxType binType);

  // The smaller of the type's limit and the number of items.
  CoreSizeType getMaxNrOfInstancesOfBinType(IdxType binType) const;

  CoreSizeType getNrOfBinTypes() const { return m_binTypes.size(); }
  const Quantity& getBinTypeCapa(IdxType binType) const { return m_binTypes[binType].m_capacity; }
  Cost getCostOfBinType(IdxType binType) const { return m_binTypes[binType].m_fixedCost; }
  CoreSizeType getNrOfItems() const { return m_items.size(); }
  const Quantity& getSizesOfItem(IdxType item) const { return m_items[item].m_size; }
  CoreSizeType getNrOfDimensions() const { return m_nrOfDimensionOfQuantity; }
  bool areItemsCompatible(IdxType item1, IdxType item2) const { return m_itemItemCompatibility.getValue(item1, item2); }
  bool isItemCompatibleToBinType(IdxType item, IdxType binType) const {
    return m_itemBinCompatibility.getValue(item, binType);
  }

private:
  bool fits(const Quantity& q, CoreInt64 least) const;

  std::vector<Bin_Type, CoreAllocator<Bin_Type>> m_binTypes;
  std::vector<Item, CoreAllocator<Item>> m_items;
  CoreBooleanMatrix m_itemItemCompatibility;
  CoreBooleanMatrix m_itemBinCompatibility;
  CoreSizeType m_nrOfDimensionOfQuantity;
};

}  // namespace CORE
