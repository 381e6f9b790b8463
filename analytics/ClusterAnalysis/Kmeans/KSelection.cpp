/*
 * Scores one k-means engine at several cluster counts and returns the count with the highest mean
 * silhouette. execute prepares the engine once, then for each K only sets the group number and
 * reclusters. anovaF and the silhouette read the centres, distances and assignment left in the
 * engine, so both must run before the next calculateClusters.
 */
#include "ClusterAnalysis/Kmeans/KSelection.h"

#include <algorithm>
#include <limits>

#include "ClusterAnalysis/Kmeans/AcceleratedClustering.h"
#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "ClusterAnalysis/Kmeans/KIBSilhouette.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// Needs a finished run whose group number is still the one in control(), because K sizes the count
// table and bounds the walk over the centres.
double KSelection::anovaF(const ClusPartition& e) {
  const std::uint32_t n = e.rows(), d = e.contWidth(), W = e.catWidth();
  const std::uint32_t K = static_cast<std::uint32_t>(e.control().groupNumber);
  const std::size_t D = e.totalWidth();
  qtk::vector<double> mean(D, 0.0, e.allocator());
  for (std::uint32_t r = 0; r < n; ++r) {
    for (std::uint32_t k = 0; k < d; ++k) mean[k] += e.contBlock()[static_cast<std::size_t>(r) * d + k];
    for (std::uint32_t k = 0; k < W; ++k) mean[d + k] += e.catBlock()[static_cast<std::size_t>(r) * W + k];
  }
  for (double& m : mean) m /= static_cast<double>(n);
  qtk::vector<std::uint64_t> sizes(K, 0, e.allocator());
  for (std::uint32_t c : e.assignment()) ++sizes[c];
  double B = 0.0;
  for (std::uint32_t j = 0; j < K; ++j) {
    const double dj = e.centreDistance(e.centres().data() + j * D, mean.data());
    B += static_cast<double>(sizes[j]) * dj * dj;
  }
  // Each divisor applies only when positive, which also keeps the unsigned n - K from wrapping.
  // Sums of 40 and 30 with n = 13 and K = 3 give (40 / 2) / (30 / 10) = 6.
  if (K > 1) B /= static_cast<double>(K - 1);
  double Wt = 0.0;
  for (double v : e.distances()) Wt += v * v;
  if (n > K) Wt /= static_cast<double>(n - K);
  // No spread within the clusters gives the largest double instead of a division by zero.
  return Wt > 0.0 ? B / Wt : std::numeric_limits<double>::max();
}

int KSelection::execute(std::vector<std::pair<int, double>>* scores) {
  int result = m_maxK;
  // the engine is made in the driver's allocator, and holds its data there
  KibInPtr<ClusPartition> owned;
  if (m_accelerated) {
    auto acc = kibMakeIn<AcceleratedClustering>(*m_alloc, *m_alloc);
    acc->setMemoryMode(m_memoryMode);
    owned.reset(acc.release());
  } else {
    owned = kibMakeIn<ClusPartition>(*m_alloc, ClusterMethod::KMEANS, *m_alloc);
  }
  ClusPartition& engine = *owned;
  engine.setDefaultThreads(std::max(1, getSysNumsCore()));
  engine.setGroupNumberOverride(m_maxK);
  engine.getArguments(m_params);
  engine.getDataFromTable(m_params, m_data);
  engine.convData();
  engine.normalizeData();
  double best = -1.0;
  for (int K = m_maxK; K >= m_minK; --K) {
    engine.control().groupNumber = K;
    engine.calculateClusters();
    if (scores) scores->emplace_back(K, anovaF(engine));
    SilhouetteSetup setup;
    setup.K = static_cast<std::uint32_t>(K);
    setup.distanceLevel = engine.control().distanceLevel;
    setup.minkowskiPower = engine.control().minkowskiPower;
    setup.categoryWeight = engine.control().categoryWeight;
    // Each K's silhouette works in a node of its own. It counts the labels
    // that occur: one occupied cluster scores 0.
    KIBSubAllocator silhouetteNode("KIBSilhouette");
    qtk::vector<bool> used(static_cast<std::size_t>(K), false, silhouetteNode.get());
    for (std::uint32_t c : engine.assignment()) used[c] = true;
    KIBSilhouette sil(engine, engine.assignment().data(), setup, &silhouetteNode.get());
    const double s = std::count(used.begin(), used.end(), true) < 2 ? 0.0 : sil.validate();
    // The strict comparison keeps the earlier, larger K on a tie: scores 0.4, 0.6, 0.6 for K = 5,
    // 4, 3 choose 4.
    if (s > best) result = K;
    best = std::max(best, s);
  }
  // Pairs were appended from the largest K down; pair ordering compares K first.
  if (scores) std::sort(scores->begin(), scores->end());
  return result;
}

}  // namespace ZFN_KIB
