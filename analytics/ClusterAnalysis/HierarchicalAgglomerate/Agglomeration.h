// Agglomerative merging over a condensed distance array (GetDisMatrix.h):
// every slot keeps its nearest neighbour among the higher slots; a step
// merges the closest pair (i < j; the lowest slot wins ties), updates the
// distances of slot i by the linkage's Lance-Williams formula and repairs
// the neighbours of the slots that pointed at i or j. The merged cluster
// stays in slot i, so a cluster always sits in the slot of its smallest row.
// The linkage update and the neighbour passes run as host jobs above 1000
// slots; the cancel flag is polled before every step.
#pragma once

#include <cstdint>
#include <vector>

#include "ClusterAnalysis/HierarchicalAgglomerate/HClustering.h"

namespace ZFN_KIB {

struct Agglomeration {
  double* distances = nullptr;  // consumed: slot i's entries hold linkage values
  std::uint64_t n = 0;
  HCLinkage linkage = HCLinkage::CENTROID;
  std::uint32_t threads = 1;
  // the work lists and the jobs: the run's allocator
  qtk::allocator* allocator = nullptr;

  // first[s], second[s], distance[s] for s = 0 .. n - 2 (each sized >= n - 1).
  void impAlgorithm(HcVector<std::int32_t>& first, HcVector<std::int32_t>& second, HcVector<double>& distance) const;
};

}  // namespace ZFN_KIB
