// Independent components of a model: groups of active variables that share no
// active constraint, their ordering, merging and a size report.
#pragma once

#include <algorithm>
#include <vector>

#include "vorpex/vorpex_model.h"

namespace VORPEX {

using Component = std::vector<VorpexVariable*>;
using ComponentVector = std::vector<Component>;
using ComponentPtrVector = std::vector<Component*>;
using ComponentConstPtrVector = std::vector<const Component*>;

ComponentVector ComputeComponents(const VorpexModel& model);
void ReportComponents(const ComponentVector& components, CoreSizeType nbDetailedComps);
void mergeComponents(ComponentVector& components, CoreSizeType targetNrOfComponents);
bool SortComponentsByDecreasingSize(const Component* a, const Component* b);
std::vector<CoreSizeType> collectSizes(const ComponentVector& components);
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
