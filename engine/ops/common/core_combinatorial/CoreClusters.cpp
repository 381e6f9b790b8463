/*
 * Merges single-vertex clusters along edges until no further candidate fits. Each vertex index
 * maps to the cluster holding it, so several entries share one pointer after a merge. Both
 * strategies fill the same candidate list, sorted so that the lightest edge is at the back, and
 * pass each candidate to one merge routine that checks all limits before changing anything. The
 * builder owns the clusters until a run copies them into the results and deletes them.
 */
#include "core_combinatorial/CoreClusters.h"

#include <algorithm>
#include <cmath>

#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

namespace ClusterDetail {
CoreInt saveAdd(CoreInt a, CoreInt b) { return CoreSuperVisor::saveAdd(a, b); }
}  // namespace ClusterDetail

using ClusterDetail::saveAdd;

Weights operator+(const Weights& a, const Weights& b) {
  Weights r(a);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) r[i] = saveAdd(a[i], b[i]);
  return r;
}

IndexSetVector operator+(const IndexSetVector& a, const IndexSetVector& b) {
  IndexSetVector r(a);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) r[i].insert(b[i].begin(), b[i].end());
  return r;
}

// A partial order: two vectors can each fail against the other. It takes precedence over the
// vector's own lexicographic comparison, which would accept {1, 9} against {2, 3}; here 9 > 3
// refuses it. Dimensions beyond the shorter vector are not limited.
bool operator<=(const Weights& lhs, const Weights& rhs) {
  const std::size_t n = std::min(lhs.size(), rhs.size());
  for (std::size_t i = 0; i < n; ++i)
    if (lhs[i] > rhs[i]) return false;
  return true;
}

bool operator<=(const IndexSetVector& lhs, const IndexVector& rhs) {
  const std::size_t n = std::min(lhs.size(), rhs.size());
  for (std::size_t i = 0; i < n; ++i)
    if (lhs[i].size() > rhs[i]) return false;
  return true;
}

// Equal weights fall back to the indices, so the edge with the smallest from, then the smallest
// to, ends up at the back. This makes the merge order independent of how the sort treats ties.
bool Compare2Edges::operator()(const Edge& e1, const Edge& e2) const {
  // Weights that are not numbers count as larger than any other, so that the
  // order stays a strict weak one (sorting needs that).
  const bool n1 = std::isnan(e1.m_edgeData.m_weight);
  const bool n2 = std::isnan(e2.m_edgeData.m_weight);
  if (n1 != n2) return n1;
  if (!n1 && e1.m_edgeData.m_weight != e2.m_edgeData.m_weight) return e1.m_edgeData.m_weight > e2.m_edgeData.m_weight;
  if (e1.m_vertexIdxFrom != e2.m_vertexIdxFrom) return e1.m_vertexIdxFrom > e2.m_vertexIdxFrom;
  return e1.m_vertexIdxTo > e2.m_vertexIdxTo;
}

// A set uses this order, so two clusters that compare equivalent would collapse into one entry.
// Clusters of one builder share no vertex, hence two non-empty ones always differ. The lists are
// compared in joining order, not sorted.
bool Compare2PointersOfClusters::operator()(const Cluster* a, const Cluster* b) const {
  if (a == b) return false;
  const std::size_t na = a->m_vertices.size(), nb = b->m_vertices.size();
  if (na != nb) return na > nb;
  if (na == 0) return false;
  return std::lexicographical_compare(a->m_vertices.begin(), a->m_vertices.end(), b->m_vertices.begin(),
                                      b->m_vertices.end());
}

namespace ClusterDetail {
// A characteristic outside the matrix is compatible with nothing.
bool compatible(const CoreBooleanMatrix& m, CoreUInt32 a, CoreUInt32 b) {
  return m.hasStorage() && a <= m.getMaxX() && b <= m.getMaxY() && m.getValue(a, b);
}
}  // namespace ClusterDetail

bool CheckChararistics(const CharacteristicsSet& chars, const CoreBooleanMatrix* matrix) {
  if (!matrix) return true;
  // The set is ascending, so just the cells with a < b are read. Sets of fewer than two
  // characteristics pass.
  for (auto a = chars.begin(); a != chars.end(); ++a)
    for (auto b = std::next(a); b != chars.end(); ++b)
      if (!ClusterDetail::compatible(*matrix, *a, *b)) return false;
  return true;
}

// Keeps a full n x n edge table, so memory grows with the square of n. Every pair starts as a
// missing edge, apart from the diagonal with weight 0.
ClusterBuilder::ClusterBuilder(CoreSizeType nrOfVertices)
    : m_nrOfVertices(nrOfVertices),
      m_edges(std::size_t(nrOfVertices), EdgeDataRow(std::size_t(nrOfVertices))),
      m_verticesToClusters(std::size_t(nrOfVertices), nullptr) {
  for (CoreSizeType i = 0; i < nrOfVertices; ++i) m_edges[i][i].m_weight = 0;
}

ClusterBuilder::~ClusterBuilder() { freeClusters(); }

// Merged vertices share a cluster, so the pointers are made distinct first to delete each one
// once. Null entries may be among them, and deleting null does nothing.
void ClusterBuilder::freeClusters() {
  std::set<Cluster*, std::less<Cluster*>, CoreAllocator<Cluster*>> distinct(m_verticesToClusters.begin(),
                                                                            m_verticesToClusters.end());
  for (Cluster* c : distinct) delete c;
  m_verticesToClusters.assign(m_verticesToClusters.size(), nullptr);
}

void ClusterBuilder::addVertex(CoreSizeType index, const Weights& weight, const IndexSetVector& features,
                               CoreUInt32 charValue, CoreDuration dur, CoreDouble dist) {
  CharacteristicsSet chars;
  chars.insert(charValue);
  addVertex(index, weight, features, chars, dur, dist);
}

// The vertex starts as a cluster of its own, whose use is that of the vertex alone. The
// characteristics are stored without a compatibility check.
void ClusterBuilder::addVertex(CoreSizeType index, const Weights& weight, const IndexSetVector& features,
                               const CharacteristicsSet& chars, CoreDuration dur, CoreDouble dist) {
  auto* c = new Cluster(weight, features, dur, dist);
  c->m_vertices.push_back(index);
  c->m_usedChars = chars;
  m_verticesToClusters[index] = c;
}

// A later call for the same pair replaces the earlier edge. An undirected edge is stored as two
// independent entries.
void ClusterBuilder::addEdge(CoreSizeType vertexIdxFrom, CoreSizeType vertexIdxTo, CoreDouble weight,
                             bool isDirectedEdge, CoreDuration dur, CoreDouble dist) {
  m_edges[vertexIdxFrom][vertexIdxTo] = EdgeData{weight, dur, dist};
  if (!isDirectedEdge) m_edges[vertexIdxTo][vertexIdxFrom] = EdgeData{weight, dur, dist};
}

// An empty limit vector switches its check off. Features are limited by the size of the union, so
// shared ones count once: {1, 2} and {2, 3} use 3. The matrix is read with the characteristic of
// c1 first and that of c2 second.
bool ClusterBuilder::canClustersBeMerged(const Cluster& c1, const Cluster& c2) const {
  if (!m_maxWeight.empty() && !((c1.m_usedWeight + c2.m_usedWeight) <= m_maxWeight)) return false;
  if (!m_maxFeatures.empty() && !((c1.m_usedFeatures + c2.m_usedFeatures) <= m_maxFeatures)) return false;
  if (m_pCompatMatrix) {
    // Pairs inside c2 were accepted when c2 was formed: the walk over c2
    // stops at the first characteristic the two share.
    for (CoreUInt32 a : c1.m_usedChars)
      for (CoreUInt32 b : c2.m_usedChars) {
        if (b == a) break;
        if (!ClusterDetail::compatible(*m_pCompatMatrix, a, b)) return false;
      }
  }
  return true;
}

// Tests the joining edge together with what both clusters already use. Limits are inclusive:
// durations 4 and 6 with an edge of 3 pass a limit of 13 and fail one of 12. The caller may use
// est only after a true result.
bool ClusterBuilder::checkLimitForMergingCluster(CoreSizeType from, CoreSizeType to, Estimate& est) const {
  const EdgeData& e = m_edges[from][to];
  if (e.m_weight == CLUSTER_NO_EDGE) return false;
  const Cluster& cf = *m_verticesToClusters[from];
  const Cluster& ct = *m_verticesToClusters[to];
  // The estimates start as the no-limit values: a merged cluster carries a
  // sum only where its limit is set (the sum of durations saturates instead
  // of overflowing).
  est = Estimate{CLUSTER_NO_DUR_LIMIT, CLUSTER_NO_DIST_LIMIT};
  if (m_durLimit != CLUSTER_NO_DUR_LIMIT) {
    const CoreDuration duration = saveAdd(saveAdd(e.m_duration, cf.m_usedDuration), ct.m_usedDuration);
    if (duration > m_durLimit) return false;
    est.duration = duration;
  }
  if (m_distLimit == CLUSTER_NO_DIST_LIMIT) return true;
  const CoreDouble distance = cf.m_usedDistance + e.m_distance + ct.m_usedDistance;
  if (distance > m_distLimit) return false;
  est.distance = distance;
  return true;
}

// The cluster of the from vertex absorbs the other one. A false result leaves both unchanged,
// since every test comes before the first change.
bool ClusterBuilder::mergeClustersOfEdgeIfFit(const Edge& edge) {
  Cluster* a = m_verticesToClusters[edge.m_vertexIdxFrom];
  Cluster* b = m_verticesToClusters[edge.m_vertexIdxTo];
  // Two vertices already in one cluster must stop here, or the cluster would be merged with itself
  // and then deleted.
  if (a == b || !canClustersBeMerged(*a, *b)) return false;
  Estimate est{};
  if (!checkLimitForMergingCluster(edge.m_vertexIdxFrom, edge.m_vertexIdxTo, est)) return false;
  a->m_vertices.insert(a->m_vertices.end(), b->m_vertices.begin(), b->m_vertices.end());
  a->m_usedWeight = a->m_usedWeight + b->m_usedWeight;
  a->m_usedFeatures = a->m_usedFeatures + b->m_usedFeatures;
  a->m_usedDuration = est.duration;
  a->m_usedDistance = est.distance;
  a->m_usedChars.insert(b->m_usedChars.begin(), b->m_usedChars.end());
  // Only the vertices of b need redirecting, and this must happen before b is deleted because the
  // list belongs to it.
  for (CoreSizeType v : b->m_vertices) m_verticesToClusters[v] = a;
  delete b;
  return true;
}

// Every vertex must have been added, as each pair's clusters are dereferenced. Both directions of
// an undirected edge are listed. A pair that cannot merge at this point is left out for the whole
// run.
void ClusterBuilder::initializeSetOfNeededEdgesForSpannTree() {
  m_neededEdges.clear();
  for (CoreSizeType i = 0; i < m_nrOfVertices; ++i)
    for (CoreSizeType j = 0; j < m_nrOfVertices; ++j) {
      if (j == i || m_edges[i][j].m_weight == CLUSTER_NO_EDGE) continue;
      if (canClustersBeMerged(*m_verticesToClusters[i], *m_verticesToClusters[j]))
        m_neededEdges.push_back(Edge{i, j, m_edges[i][j]});
    }
  std::sort(m_neededEdges.begin(), m_neededEdges.end(), Compare2Edges());
}

void ClusterBuilder::clusterVerticesBySpannTree(Clusters& results) {
  initializeSetOfNeededEdgesForSpannTree();
  if (m_nrOfVertices > 1) {
    CoreSizeType nrOfMergers = 0;
    // Walks from the lightest edge and tries each edge once. After n - 1 mergers a single cluster
    // is left, so the walk can stop. With unit weights, capacity 2 and edges 0-1 of weight 1 and
    // 1-2 of weight 2, the first merges, the second would need 3, and the result is {0, 1} and
    // {2}.
    for (auto it = m_neededEdges.rbegin(); it != m_neededEdges.rend() && nrOfMergers < m_nrOfVertices - 1; ++it)
      if (mergeClustersOfEdgeIfFit(*it)) ++nrOfMergers;
  }
  m_neededEdges.clear();
  clearUpAndFillResults(results);
}

void ClusterBuilder::initializeSetOfNeededEdgesForStartPoint(CoreSizeType start, const Vertices& left) {
  m_neededEdges.clear();
  const Cluster& cs = *m_verticesToClusters[start];
  // Vertices without an edge from the start are listed too, with the missing-edge weight. A vertex
  // that joins later may supply a real edge to them; until then the limit check refuses them.
  for (CoreSizeType v : left)
    if (canClustersBeMerged(cs, *m_verticesToClusters[v])) m_neededEdges.push_back(Edge{start, v, m_edges[start][v]});
  std::sort(m_neededEdges.begin(), m_neededEdges.end(), Compare2Edges());
}

// Brings the candidates up to date after a vertex has joined. Removing it from left keeps it from
// becoming a start vertex of its own later.
void ClusterBuilder::updateInfoAfterClusteringOfCurrEdge(CoreSizeType to, Vertices& left) {
  auto pos = std::find(left.begin(), left.end(), to);
  if (pos != left.end()) left.erase(pos);
  const Cluster& grown = *m_verticesToClusters[to];
  Edges kept;
  kept.reserve(m_neededEdges.size());
  for (Edge& e : m_neededEdges) {
    // The cluster has grown, so a candidate that fitted before may now exceed a limit.
    if (!canClustersBeMerged(grown, *m_verticesToClusters[e.m_vertexIdxTo])) continue;
    const EdgeData& viaT = m_edges[to][e.m_vertexIdxTo];
    // Keeps the lightest known edge into the cluster. If 0 reaches 2 at weight 8 and the newly
    // joined 1 reaches it at 3, the candidate becomes 1 to 2 with 3. On a tie the earlier source
    // stays.
    if (viaT.m_weight < e.m_edgeData.m_weight) {
      e.m_vertexIdxFrom = to;
      e.m_edgeData = viaT;
    }
    kept.push_back(e);
  }
  m_neededEdges.swap(kept);
  // Replaced weights break the order, and the caller relies on the lightest edge being at the
  // back.
  std::sort(m_neededEdges.begin(), m_neededEdges.end(), Compare2Edges());
}

void ClusterBuilder::clusterVerticesByStartPoint(const IndexVector& startPointVertexIdcs, Clusters& results) {
  Vertices left;
  {
    std::vector<char, CoreAllocator<char>> isStart(std::size_t(m_nrOfVertices), 0);
    for (CoreSizeType s : startPointVertexIdcs) isStart[s] = 1;
    for (CoreSizeType v = 0; v < m_nrOfVertices; ++v)
      if (!isStart[v]) left.push_back(v);
    // Start points go last because the loop takes from the back. With 5 vertices and start points
    // {0, 3}, left is 1, 2, 4, 0, 3: vertex 3 grows first, then 0 unless it was absorbed, then the
    // others from the highest index down.
    left.insert(left.end(), startPointVertexIdcs.begin(), startPointVertexIdcs.end());
  }
  // A single remaining vertex has no partner and stays a cluster of its own, which the final
  // collection still finds.
  while (left.size() >= 2) {
    const CoreSizeType start = left.back();
    left.pop_back();
    initializeSetOfNeededEdgesForStartPoint(start, left);
    while (!m_neededEdges.empty()) {
      // Copied because the next line destroys the element. A refused candidate is not tried again
      // for this start vertex, but it stays in left for later ones.
      const Edge e = m_neededEdges.back();
      m_neededEdges.pop_back();
      if (mergeClustersOfEdgeIfFit(e)) updateInfoAfterClusteringOfCurrEdge(e.m_vertexIdxTo, left);
    }
  }
  clearUpAndFillResults(results);
}

// The ordered set both removes repeated pointers and sorts the output: {4, 1}, {0} and {2, 3} come
// out as {2, 3}, {4, 1}, {0}.
void ClusterBuilder::clearUpAndFillResults(Clusters& results) {
  std::set<Cluster*, Compare2PointersOfClusters, CoreAllocator<Cluster*>> ordered;
  for (Cluster* c : m_verticesToClusters)
    if (c) ordered.insert(c);
  for (Cluster* c : ordered) {
    results.push_back(*c);
    delete c;
  }
  // The clusters are gone, so the pointers are reset to keep the destructor from deleting them
  // again.
  m_verticesToClusters.assign(m_verticesToClusters.size(), nullptr);
}

}  // namespace CORE
