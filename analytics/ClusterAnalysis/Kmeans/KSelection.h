// The number of clusters when a k-means call gives a range GROUP_NUMBER_MIN
// ... GROUP_NUMBER_MAX instead of GROUP_NUMBER: the data are read and coded
// once, every K of the range is clustered from the largest down and scored
// by its slight silhouette; the best score wins (ties to the larger K).
// Optionally the one-way ANOVA F statistic of every clustering is kept.
#pragma once

#include <utility>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class ClusPartition;

class KSelection {
public:
  KSelection(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params, int minK,
             int maxK, qtk::allocator& alloc)
      : m_data(data), m_params(params), m_minK(minK), m_maxK(maxK), m_alloc(&alloc) {}
  // The accelerated engine (with its MEMORY_MODE) instead of the plain one.
  void setAccelerated(int memoryMode) noexcept {
    m_accelerated = true;
    m_memoryMode = memoryMode;
  }
  // The chosen K; `scores` (when given) receives (K, F(K)) sorted by K.
  int execute(std::vector<std::pair<int, double>>* scores);

  // F = [sum_j n_j d(centre_j, mean)^2 / (K - 1)] / [sum_r dist_r^2 / (n - K)] of a finished engine.
  static double anovaF(const ClusPartition& engine);

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  int m_minK, m_maxK;
  bool m_accelerated = false;
  int m_memoryMode = 0;
  qtk::allocator* m_alloc;
};

}  // namespace ZFN_KIB
