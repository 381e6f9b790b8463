// Independent components of a model: groups of active variables that share no
// active constraint, their ordering, merging and a size report.
#pragma once

#include <algorithm>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "vorpex/vorpex_model.h"

namespace VORPEX {

// Every container of the unit takes its memory from the engine allocator.
using Component = std::vector<VorpexVariable*, CORE::CoreAllocator<VorpexVariable*>>;
using ComponentVector = std::vector<Component, CORE::CoreAllocator<Component>>;
using ComponentPtrVector = std::vector<Component*, CORE::CoreAllocator<Component*>>;
using ComponentConstPtrVector = std::vector<const Component*, CORE::CoreAllocator<const Component*>>;
using ComponentSizes = std::vector<CoreSizeType, CORE::CoreAllocator<CoreSizeType>>;

ComponentVector ComputeComponents(const VorpexModel& model);
void ReportComponents(const ComponentVector& components, CoreSizeType nbDetailedComps);
void mergeComponents(ComponentVector& components, CoreSizeType targetNrOfComponents);
bool SortComponentsByDecreasingSize(const Component* a, const Component* b);
ComponentSizes collectSizes(const ComponentVector& components);
CoreSizeType computeSizeSum(const ComponentVector& components);
void copy(const Component& source, Component& target);

template <class Compare>
void sort(ComponentVector& components, Compare compare) {
  ComponentConstPtrVector ptrs;
  ptrs.reserve(components.size());
  for (const Component& c : components) ptrs.push_back(&c);
  std::stable_sort(ptrs.begin(), ptrs.end(), compare);
  ComponentVector sorted;
  sorted.reserve(ptrs.size());
  for (const Component* c : ptrs) sorted.push_back(*c);
  components = std::move(sorted);
}

// The percentage text of divident in divisor, two decimals ("0.0" for a zero divisor).
CoreString toPercentage(int64_t divident, int64_t divisor);

}  // namespace VORPEX
