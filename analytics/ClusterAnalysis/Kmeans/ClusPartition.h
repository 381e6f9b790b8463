// The partition clustering engine behind k-means (method 1), k-medoids (2)
// and k-medians (3): initial centres by INIT_TYPE, then assignment passes
// (every row to its nearest centre) alternating with centre updates until
// the relative change of the total distance is at most EXIT_THRESHOLD or
// MAX_ITERATION passes have run. Results go to a result table (ID, cluster,
// distance), a centre table and, for the k-means model, two JSON arrays.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <json/json.h>
#include <qtk/allocator.h>

#include "ClusterAnalysis/Kmeans/ClusteringBase.h"

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

enum class ClusterMethod : int { KMEANS = 1, KMEDOIDS = 2, KMEDIANS = 3 };

struct PartitionControl {
  int groupNumber = 0;
  int initType = 4;
  int distanceLevel = 2;
  int maxIteration = 100;
  double exitThreshold = 1e-6;
  double minkowskiPower = 3.0;
  double categoryWeight = 0.707;
};

// Per-job sums of the rows of each cluster and the cluster sizes, for the
// k-means centre update: rows are added in job order and, within a job, in
// row order; the means are the jobs' sums divided by the size, added in job
// order. The sums and sizes are taken from the given allocator.
class CentreSums {
public:
  explicit CentreSums(qtk::allocator& allocator) : m_sums(allocator), m_sizes(allocator) {}
  void reset(std::uint64_t jobs, std::uint32_t K, std::size_t D);
  // Rows [begin, end) of `data`, by their cluster in `assign`, to job `job`'s sums.
  void add(const ClusteringBase& data, const std::uint32_t* assign, std::uint64_t begin, std::uint64_t end,
           std::uint64_t job);
  // The cluster means into `centres` (K x D); a cluster without rows keeps its centre.
  void writeMeans(std::span<double> centres) const;

private:
  std::uint64_t m_jobs = 0;
  std::uint32_t m_K = 0;
  std::size_t m_D = 0, m_stride = 0, m_sizeStride = 0;
  std::size_t m_sumsFirst = 0, m_sizesFirst = 0;  // elements before the first line boundary
  std::vector<double, qtk::stl_allocator<double>> m_sums;
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> m_sizes;
};

class ClusPartition : public ClusteringBase {
public:
  // The assignment, the distances and the strategies' working lists come
  // from `alloc` with the data blocks.
  ClusPartition(ClusterMethod method, qtk::allocator& alloc)
      : ClusteringBase(alloc),
        m_method(method),
        m_assign(alloc),
        m_dist(alloc),
        m_clusterRows(alloc),
        m_groupedValues(alloc) {}

  void getArguments(const KoltCommonObjects::InternalTable* params) override;
  // The same, recording DISTANCE_LEVEL, MINKOWSKI_POWER, CATEGORY_WEIGHTS and
  // NORMALIZATION in `control`.
  void getArguments(Json::Value& control, const KoltCommonObjects::InternalTable* params);
  // Reads the data; K above the row count is refused.
  void getDataFromTable(const KoltCommonObjects::InternalTable* params,
                        const KoltCommonObjects::InternalTable* data) override;
  virtual void calculateClusters();

  // Result columns 1 and 2 and one centre row per cluster.
  void saveResults(KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* centres) const;
  // The same, filling the "Category" and "Cluster" arrays of a k-means model
  // from the (unchanged) data table.
  void saveResults(Json::Value& category, Json::Value& cluster, KoltCommonObjects::InternalTable* result,
                   KoltCommonObjects::InternalTable* centres, const KoltCommonObjects::InternalTable* data) const;

  // When set (> 0), getArguments takes this K instead of reading GROUP_NUMBER.
  void setGroupNumberOverride(int k) noexcept { m_groupOverride = k; }

  PartitionControl& control() noexcept { return m_ctrl; }
  const PartitionControl& control() const noexcept { return m_ctrl; }
  const ClusterBlock<std::uint32_t>& assignment() const noexcept { return m_assign; }
  const ClusterBlock<double>& distances() const noexcept { return m_dist; }
  const std::vector<double>& centres() const noexcept { return m_centres; }
  std::vector<double>& centres() noexcept { return m_centres; }
  // Assignment passes and centre updates of the last calculateClusters.
  int assignmentPasses() const noexcept { return m_passes; }
  int centreUpdates() const noexcept { return m_updates; }
  // Distance of two vectors in centre layout under the engine's distance.
  double centreDistance(const double* x, const double* y) const;

  // One assignment pass over all rows.
  void classification();
  double calcTotalDistance() const;
  void chooseInitCenters();
  // One centre update from the current assignment.
  void updateCenters();

protected:
  void writeCentres(KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* centres) const;

  ClusterMethod m_method;
  int m_groupOverride = 0;
  PartitionControl m_ctrl;
  std::vector<double> m_centres;  // K x (d + W)
  // Every row written by each assignment pass (the first one's row jobs take the first touch).
  ClusterBlock<std::uint32_t> m_assign;
  ClusterBlock<double> m_dist;
  // The k-medians rows grouped by cluster and their values grouped by cluster
  // and attribute, kept between updates (every cell written by the grouping
  // jobs, which take the first touch).
  ClusterBlock<std::uint32_t> m_clusterRows;
  ClusterBlock<double> m_groupedValues;
  int m_passes = 0, m_updates = 0;
};

// Rows [0, n) of the result's cluster and distance columns from `assign`
// and `dist`, as set() writes them.
void writeClusterColumns(const std::uint32_t* assign, const double* dist, std::uint64_t n,
                         KoltCommonObjects::ColumnBase* cluster, KoltCommonObjects::ColumnBase* distance);

// The cluster means of `assign` written into `centres` (K x (d + W)); a
// cluster without rows keeps its previous centre.
void kmeansUpdateCenters(const ClusteringBase& data, const std::uint32_t* assign, std::uint32_t K,
                         std::span<double> centres);

}  // namespace ZFN_KIB
