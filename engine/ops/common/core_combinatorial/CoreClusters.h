// Groups n vertices into clusters by merging along weighted edges, cheapest
// first, as long as a merged cluster keeps its limits: a capacity per weight
// dimension, a maximum count of distinct features per feature dimension,
// pairwise compatibility of characteristics (a boolean matrix), a duration
// limit and a distance limit.
//
// Two strategies: over all edges at once (spanning-tree order), or growing
// one cluster at a time from start vertices, nearest vertex first. The
// result lists the clusters larger first, equal sizes by their vertex lists.
//
// Usage: construct with n, set limits, add every vertex 0..n-1 once and the
// edges, then run one strategy (a builder serves one run). Indices below n,
// one weight and feature dimension count for all vertices: the caller's part.
#pragma once

#include <set>
#include <vector>

#include "core_combinatorial/CoreBooleanMatrix.h"
#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace CORE {

using CoreDuration = CoreInt;
using Weights = std::vector<CoreInt, CoreAllocator<CoreInt>>;
using IndexVector = std::vector<CoreSizeType, CoreAllocator<CoreSizeType>>;
using IndexSet = std::set<CoreSizeType, std::less<CoreSizeType>, CoreAllocator<CoreSizeType>>;
using IndexSetVector = std::vector<IndexSet, CoreAllocator<IndexSet>>;
using CharacteristicsSet = std::set<CoreUInt32, std::less<CoreUInt32>, CoreAllocator<CoreUInt32>>;
using Vertices = std::vector<CoreSizeType, CoreAllocator<CoreSizeType>>;

// The weight of a missing edge.
inline constexpr CoreDouble CLUSTER_NO_EDGE = 1.7976931348623157e308;
// No duration limit.
inline constexpr CoreDuration CLUSTER_NO_DUR_LIMIT = COREINT_MAX;
// No distance limit: the engine's infinity, two units in the last place below
// the largest double (a limit of the largest double itself is checked).
inline constexpr CoreDouble CLUSTER_NO_DIST_LIMIT = COREDOUBLE_MAX;

struct EdgeData {
  CoreDouble m_weight = CLUSTER_NO_EDGE;
  CoreDuration m_duration = 0;
  CoreDouble m_distance = 0;
};

struct Edge {
  CoreSizeType m_vertexIdxFrom = 0;
  CoreSizeType m_vertexIdxTo = 0;
  EdgeData m_edgeData;
};

using Edges = std::vector<Edge, CoreAllocator<Edge>>;
using EdgeDataRow = std::vector<EdgeData, CoreAllocator<EdgeData>>;
using EdgeDataMatrix = std::vector<EdgeDataRow, CoreAllocator<EdgeDataRow>>;

class Cluster {
public:
  CORE_MEMMGR_OPERATORS
  Cluster(const Weights& usedWeight, const IndexSetVector& usedFeatures, CoreDuration usedDuration,
          CoreDouble usedDistance)
      : m_usedWeight(usedWeight),
        m_usedFeatures(usedFeatures),
        m_usedDuration(usedDuration),
        m_usedDistance(usedDistance) {}
  Cluster(const Cluster&) = default;
  Cluster& operator=(const Cluster&) = default;
  virtual ~Cluster() = default;

  Vertices m_vertices;  // in the order they joined
  Weights m_usedWeight;
  IndexSetVector m_usedFeatures;
  CharacteristicsSet m_usedChars;
  // A merged cluster's sums of its durations and distances where the
  // builder has a limit for them, the no-limit value otherwise.
  CoreDuration m_usedDuration;
  CoreDouble m_usedDistance;
};

using Clusters = std::vector<Cluster, CoreAllocator<Cluster>>;

// Element-wise saturating sums (CoreSuperVisor::saveAdd: COREINT_MAX and
// -COREINT_MAX stand for the infinities) / set unions over the common length, the rest
// of the left operand kept.
Weights operator+(const Weights& a, const Weights& b);
IndexSetVector operator+(const IndexSetVector& a, const IndexSetVector& b);
// Element-wise comparisons over the common length (set sizes for features).
bool operator<=(const Weights& lhs, const Weights& rhs);
bool operator<=(const IndexSetVector& lhs, const IndexVector& rhs);

// Descending (weight, from, to): the strategies take edges from the back. A
// weight that is not a number sorts before every other (tried last).
struct Compare2Edges {
  bool operator()(const Edge& e1, const Edge& e2) const;
};

// Larger clusters first; equal sizes by their vertex lists.
struct Compare2PointersOfClusters {
  bool operator()(const Cluster* a, const Cluster* b) const;
};

// Whether every two characteristics a < b of the set are compatible
// (matrix(a, b)); true without a matrix.
bool CheckChararistics(const CharacteristicsSet& chars, const CoreBooleanMatrix* matrix);

class ClusterBuilder {
public:
  CORE_MEMMGR_OPERATORS

  explicit ClusterBuilder(CoreSizeType nrOfVertices);
  virtual ~ClusterBuilder();
  ClusterBuilder(const ClusterBuilder&) = delete;
  ClusterBuilder& operator=(const ClusterBuilder&) = delete;

  void setMaxClusterWeight(const Weights& maxWeight) { m_maxWeight = maxWeight; }
  void setDurLimits(const CoreDuration& durLimit) { m_durLimit = durLimit; }
  void setDistLimits(const CoreDouble& distLimit) { m_distLimit = distLimit; }
  void setMaxFeatures(const IndexVector& maxFeatures) { m_maxFeatures = maxFeatures; }
  // Not owned; must outlive the run. Null switches the check off.
  void setCompatibilityMatrix(const CoreBooleanMatrix* matrix) { m_pCompatMatrix = matrix; }

  void addVertex(CoreSizeType index, const Weights& weight, const IndexSetVector& features, CoreUInt32 charValue,
                 CoreDuration dur, CoreDouble dist);
  void addVertex(CoreSizeType index, const Weights& weight, const IndexSetVector& features,
                 const CharacteristicsSet& chars, CoreDuration dur, CoreDouble dist);
  // Sets from -> to, and to -> from unless isDirectedEdge.
  void addEdge(CoreSizeType vertexIdxFrom, CoreSizeType vertexIdxTo, CoreDouble weight, bool isDirectedEdge,
               CoreDuration dur, CoreDouble dist);

  // Append the clusters to results (not cleared first).
  void clusterVerticesBySpannTree(Clusters& results);
  void clusterVerticesByStartPoint(const IndexVector& startPointVertexIdcs, Clusters& results);

  // Weight capacity, feature counts and characteristics compatibility of the
  // union; derived builders may add their own rules.
  virtual bool canClustersBeMerged(const Cluster& c1, const Cluster& c2) const;

private:
  struct Estimate {
    CoreDuration duration;
    CoreDouble distance;
  };
  bool checkLimitForMergingCluster(CoreSizeType from, CoreSizeType to, Estimate& est) const;
  bool mergeClustersOfEdgeIfFit(const Edge& edge);
  void initializeSetOfNeededEdgesForSpannTree();
  void initializeSetOfNeededEdgesForStartPoint(CoreSizeType start, const Vertices& left);
  void updateInfoAfterClusteringOfCurrEdge(CoreSizeType to, Vertices& left);
  void clearUpAndFillResults(Clusters& results);
  void freeClusters();

  CoreSizeType m_nrOfVertices;
  Weights m_maxWeight;
  IndexVector m_maxFeatures;
  const CoreBooleanMatrix* m_pCompatMatrix = nullptr;
  CoreDuration m_durLimit = CLUSTER_NO_DUR_LIMIT;
  CoreDouble m_distLimit = CLUSTER_NO_DIST_LIMIT;
  EdgeDataMatrix m_edges;
  std::vector<Cluster*, CoreAllocator<Cluster*>> m_verticesToClusters;
  Edges m_neededEdges;
};

}  // namespace CORE
