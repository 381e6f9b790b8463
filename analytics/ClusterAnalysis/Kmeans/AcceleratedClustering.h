// The accelerated k-means engine: the k-means engine whose iterations keep
// distance bounds per row and skip the distances the bounds prove useless,
// with Elkan's method (an upper bound per row and a lower bound per row and
// centre) or Hamerly's (one upper and one lower bound per row, kept per
// centre in heaps so that rows whose bounds hold are not visited:
// HamerlyPartition.h). MEMORY_MODE
// 1 chooses Elkan, 2 Hamerly, anything else Hamerly for narrow rows (total
// width 5 or less) or when Elkan's bounds would exceed 1e9 bytes. The bounds
// need a metric: DISTANCE_LEVEL 6 (cosine) runs as Euclidean and a
// MINKOWSKI_POWER below 1 is refused. The iteration runs until no row changes
// or MAX_ITERATION centre updates have been made.
#pragma once

#include "ClusterAnalysis/Kmeans/ClusPartition.h"

namespace ZFN_KIB {

class AcceleratedClustering : public ClusPartition {
public:
  explicit AcceleratedClustering(qtk::allocator& alloc) : ClusPartition(ClusterMethod::KMEANS, alloc) {}
  void setMemoryMode(int mode) noexcept { m_memoryMode = mode; }
  using ClusPartition::getArguments;
  // Reads the k-means parameters; the distance level is the one the bounds use.
  void getArguments(const KoltCommonObjects::InternalTable* params) override;
  void calculateClusters() override;
  // True when the last run used Elkan's bounds.
  bool usedElkan() const noexcept { return m_elkan; }
  // Rows Hamerly's bounds took from their heaps over all passes of the last
  // run (n per pass when no bound ever held).
  std::uint64_t hamerlyVisits() const noexcept { return m_hamerlyVisits; }

private:
  int m_memoryMode = 0;
  bool m_elkan = false;
  std::uint64_t m_hamerlyVisits = 0;
};

}  // namespace ZFN_KIB
