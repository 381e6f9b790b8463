// Build and searches of the neighbour-search tree and scan.
#include "Utilities/KDTree/KDTree.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace ZFN_KIB {
namespace KDT {

namespace {

constexpr double kKdtNoCutoff = std::numeric_limits<double>::max();

template <class Code>
std::vector<Record<Code>> kdtRecords(const std::vector<InputPoint<Code>>& points) {
  std::vector<Record<Code>> records;
  records.reserve(points.size());
  for (std::uint64_t i = 0; i < points.size(); ++i) records.push_back({points[i].first, points[i].second, i});
  return records;
}

// The k-nearest keeper: the entries from `base` on form a max-heap by
// distance once k are held; maxDistance is what a candidate must beat.
struct KdtNearestKeeper {
  std::uint64_t k;
  double maxDistance = kKdtNoCutoff;
  std::vector<Neighbor<double>>& result;
  std::uint64_t base;

  KdtNearestKeeper(std::uint64_t kk, std::vector<Neighbor<double>>& out) : k(kk), result(out), base(out.size()) {}

  void addNeighbor(std::uint64_t index, double distance) {
    const auto first = result.begin() + static_cast<std::ptrdiff_t>(base);
    if (result.size() - base < k) {
      result.push_back({index, distance});
      if (result.size() - base == k) {
        std::make_heap(result.begin() + static_cast<std::ptrdiff_t>(base), result.end());
        maxDistance = result[base].distance;
      }
      return;
    }
    if (!(distance < maxDistance)) return;
    std::pop_heap(first, result.end());
    result.back() = {index, distance};
    std::push_heap(result.begin() + static_cast<std::ptrdiff_t>(base), result.end());
    maxDistance = result[base].distance;
  }
};

}  // namespace

// ---- build -------------------------------------------------------------------

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::minMax(std::uint64_t first, std::uint64_t last, std::uint64_t d, const RecordT*& lo,
                                 const RecordT*& hi) const {
  lo = hi = m_data[first];
  for (std::uint64_t i = first + 1; i < last; ++i) {
    const RecordT* r = m_data[i];
    if (m_measure.less(*r, *lo, d)) lo = r;
    if (m_measure.less(*hi, *r, d)) hi = r;
  }
}

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::construct(const std::vector<RecordT>& records, std::uint64_t leafSize) {
  m_data.clear();
  m_data.reserve(records.size());
  for (const RecordT& r : records) m_data.push_back(&r);
  m_nodes.clear();
  m_root = nullptr;
  m_lowerBounds.clear();
  m_upperBounds.clear();
  const std::uint64_t dims = m_measure.dimension();
  if (m_data.empty()) return;  // a tree over no records answers nothing
  for (std::uint64_t d = 0; d < dims; ++d) {
    const RecordT* lo = nullptr;
    const RecordT* hi = nullptr;
    minMax(0, m_data.size(), d, lo, hi);
    m_lowerBounds.push_back(lo);
    m_upperBounds.push_back(hi);
  }
  std::vector<const RecordT*> lower = m_lowerBounds;
  std::vector<const RecordT*> upper = m_upperBounds;
  m_root = buildTree(0, m_data.size(), lower, upper, leafSize);
}

template <class Code, DistanceType M>
std::uint64_t KDTree_imp<Code, M>::split(std::uint64_t first, std::uint64_t last, std::uint64_t& dimension) {
  const std::uint64_t dims = m_measure.dimension();
  double best = -1.0;
  const RecordT* minRec = m_data[first];
  const RecordT* maxRec = m_data[first];
  dimension = 0;
  for (std::uint64_t d = 0; d < dims; ++d) {
    const RecordT* lo = nullptr;
    const RecordT* hi = nullptr;
    minMax(first, last, d, lo, hi);
    const double s = m_measure.spread(*lo, *hi, d);
    if (s > best) {
      best = s;
      dimension = d;
      minRec = lo;
      maxRec = hi;
    }
  }
  const std::uint64_t d = dimension;
  auto before = [&](const RecordT* a, const RecordT* b) { return m_measure.less(*a, *b, d); };
  const auto begin = m_data.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = m_data.begin() + static_cast<std::ptrdiff_t>(last);
  const auto mid = begin + static_cast<std::ptrdiff_t>((last - first) / 2);
  std::nth_element(begin, mid, end, before);
  const RecordT* pivot = *mid;
  if (!m_measure.less(*minRec, *pivot, d)) {
    // the median is the minimum: the smallest value above it, else the maximum
    const RecordT* above = nullptr;
    for (auto it = mid + 1; it != end; ++it)
      if (m_measure.less(*pivot, **it, d) && (above == nullptr || m_measure.less(**it, *above, d))) above = *it;
    pivot = above != nullptr ? above : maxRec;
  }
  const auto p = std::partition(begin, end, [&](const RecordT* r) { return m_measure.less(*r, *pivot, d); });
  return first + static_cast<std::uint64_t>(p - begin);
}

template <class Code, DistanceType M>
typename KDTree_imp<Code, M>::Node* KDTree_imp<Code, M>::buildTree(std::uint64_t first, std::uint64_t last,
                                                                   std::vector<const RecordT*>& lower,
                                                                   std::vector<const RecordT*>& upper,
                                                                   std::uint64_t leafSize) {
  m_nodes.emplace_back();
  Node* node = &m_nodes.back();
  node->first = first;
  node->last = last;
  if (last - first <= leafSize || m_measure.dimension() == 0) return node;
  std::uint64_t d = 0;
  const std::uint64_t p = split(first, last, d);
  node->splitDimension = d;
  if (p == first || p == last) return node;  // every record has the same value along every dimension
  node->lower = lower[d];
  node->upper = upper[d];
  minMax(first, p, d, node->leftMin, node->leftMax);
  minMax(p, last, d, node->rightMin, node->rightMax);
  lower[d] = node->leftMin;
  upper[d] = node->leftMax;
  node->left = buildTree(first, p, lower, upper, leafSize);
  lower[d] = node->rightMin;
  upper[d] = node->rightMax;
  node->right = buildTree(p, last, lower, upper, leafSize);
  lower[d] = node->lower;
  upper[d] = node->upper;
  return node;
}

// ---- searches ------------------------------------------------------------------

template <class Code, DistanceType M>
template <GapType G>
typename KDTree_imp<Code, M>::BoundDist KDTree_imp<Code, M>::rootBound(const RecordT& query) const {
  BoundDist b;
  for (std::uint64_t d = 0; d < m_measure.dimension(); ++d)
    m_measure.template addRootTerm<G>(b, query, d, *m_lowerBounds[d], *m_upperBounds[d]);
  m_measure.finish(b);
  return b;
}

template <class Code, DistanceType M>
struct KDTree_imp<Code, M>::RadiusKeeper {
  const RecordT& query;
  double radius;
  double radiusKey;
  std::vector<Neighbor<double>>& result;
};

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::recursiveSearch(const Node* node, const BoundDist& nearest, const BoundDist& farthest,
                                          RadiusKeeper& keeper) const {
  if (node->isLeaf() || farthest.total <= keeper.radiusKey) {
    for (std::uint64_t i = node->first; i < node->last; ++i) {
      const double dist = m_measure.distance(keeper.query, *m_data[i]);
      if (dist <= keeper.radius) keeper.result.push_back({m_data[i]->index, dist});
    }
    return;
  }
  const std::uint64_t d = node->splitDimension;
  BoundDist nearLeft = nearest;
  m_measure.template update<GapType::Nearest>(nearLeft, keeper.query, d, *node->lower, *node->upper, *node->leftMin,
                                              *node->leftMax);
  if (nearLeft.total <= keeper.radiusKey) {
    BoundDist farLeft = farthest;
    m_measure.template update<GapType::Farthest>(farLeft, keeper.query, d, *node->lower, *node->upper, *node->leftMin,
                                                 *node->leftMax);
    recursiveSearch(node->left, nearLeft, farLeft, keeper);
  }
  BoundDist nearRight = nearest;
  m_measure.template update<GapType::Nearest>(nearRight, keeper.query, d, *node->lower, *node->upper, *node->rightMin,
                                              *node->rightMax);
  if (!(nearRight.total <= keeper.radiusKey)) return;
  BoundDist farRight = farthest;
  m_measure.template update<GapType::Farthest>(farRight, keeper.query, d, *node->lower, *node->upper, *node->rightMin,
                                               *node->rightMax);
  recursiveSearch(node->right, nearRight, farRight, keeper);
}

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::fixedRadiusNeighbors(const RecordT& query, double radius,
                                               std::vector<Neighbor<double>>& result) const {
  if (m_root == nullptr || !(radius >= 0.0)) return;
  RadiusKeeper keeper{query, radius, m_measure.boundKey(radius), result};
  recursiveSearch(m_root, rootBound<GapType::Nearest>(query), rootBound<GapType::Farthest>(query), keeper);
}

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::kNearestNeighbors(const RecordT& query, std::uint64_t k,
                                            std::vector<Neighbor<double>>& result) const {
  if (k == 0 || m_root == nullptr) return;
  KdtNearestKeeper keeper(k, result);
  using Entry = std::pair<BoundDist, const Node*>;
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.first.total != b.first.total) return a.first.total > b.first.total;
      return std::greater<const Node*>()(a.second, b.second);
    }
  };
  std::priority_queue<Entry, std::vector<Entry>, Later> queue;
  queue.push({rootBound<GapType::Nearest>(query), m_root});
  const auto cutoff = [&] {
    return keeper.maxDistance == kKdtNoCutoff ? kKdtNoCutoff : m_measure.boundKey(keeper.maxDistance);
  };
  while (!queue.empty()) {
    if (!(queue.top().first.total < cutoff())) break;
    const Entry top = queue.top();
    queue.pop();
    const Node* node = top.second;
    if (!node->isLeaf()) {
      const std::uint64_t d = node->splitDimension;
      BoundDist left = top.first;
      m_measure.template update<GapType::Nearest>(left, query, d, *node->lower, *node->upper, *node->leftMin,
                                                  *node->leftMax);
      if (left.total < cutoff()) queue.push({left, node->left});
      BoundDist right = top.first;
      m_measure.template update<GapType::Nearest>(right, query, d, *node->lower, *node->upper, *node->rightMin,
                                                  *node->rightMax);
      if (right.total < cutoff()) queue.push({right, node->right});
      continue;
    }
    for (std::uint64_t i = node->first; i < node->last; ++i) {
      const double dist = m_measure.distance(query, *m_data[i]);
      if (dist < keeper.maxDistance) keeper.addNeighbor(m_data[i]->index, dist);
    }
  }
}

// ---- the two search classes ----------------------------------------------------

template <class T, class Code, DistanceType M>
LinearKDTree<T, Code, M>::LinearKDTree(const std::vector<InputPoint<Code>>& points, const MeasureArgs& args)
    : m_measure(args), m_records(kdtRecords(points)) {}

template <class T, class Code, DistanceType M>
void LinearKDTree<T, Code, M>::fixedRadiusNeighbors(const T* point, const Code* codes, T radius,
                                                    std::vector<Neighbor<T>>& result) const {
  const RecordT q{point, codes, 0};
  for (const RecordT& r : m_records) {
    const double dist = m_measure.distance(q, r);
    if (dist <= radius) result.push_back({r.index, dist});
  }
}

template <class T, class Code, DistanceType M>
void LinearKDTree<T, Code, M>::kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k,
                                                 std::vector<Neighbor<T>>& result) const {
  if (k == 0) return;
  const RecordT q{point, codes, 0};
  KdtNearestKeeper keeper(k, result);
  for (const RecordT& r : m_records) keeper.addNeighbor(r.index, m_measure.distance(q, r));
}

template <class T, class Code, DistanceType M>
KDTree<T, Code, M>::KDTree(const std::vector<InputPoint<Code>>& points, const MeasureArgs& args)
    : m_records(kdtRecords(points)), m_tree(Measure<Code, M>(args)) {
  m_tree.construct(m_records, kLeafSize);
}

template <class T, class Code, DistanceType M>
void KDTree<T, Code, M>::fixedRadiusNeighbors(const T* point, const Code* codes, T radius,
                                              std::vector<Neighbor<T>>& result) const {
  m_tree.fixedRadiusNeighbors(RecordT{point, codes, 0}, radius, result);
}

template <class T, class Code, DistanceType M>
void KDTree<T, Code, M>::kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k,
                                           std::vector<Neighbor<T>>& result) const {
  m_tree.kNearestNeighbors(RecordT{point, codes, 0}, k, result);
}

// ---- factory ---------------------------------------------------------------------

template <class Code>
std::unique_ptr<KDTreeSearch<double, Code>> createKDTreeSearch(const std::vector<InputPoint<Code>>& points,
                                                               SearchKind kind, DistanceType metric,
                                                               const MeasureArgs& args) {
  const auto make = [&]<DistanceType M>() -> std::unique_ptr<KDTreeSearch<double, Code>> {
    if (kind == SearchKind::Linear) return std::make_unique<LinearKDTree<double, Code, M>>(points, args);
    return std::make_unique<KDTree<double, Code, M>>(points, args);
  };
  switch (metric) {
    case DistanceType::Manhattan:
      return make.template operator()<DistanceType::Manhattan>();
    case DistanceType::Euclidean:
      return make.template operator()<DistanceType::Euclidean>();
    case DistanceType::Minkowski:
      return make.template operator()<DistanceType::Minkowski>();
    case DistanceType::Chebyshev:
      return make.template operator()<DistanceType::Chebyshev>();
    case DistanceType::StandardisedEuclidean:
      return make.template operator()<DistanceType::StandardisedEuclidean>();
    case DistanceType::Cosine:
      return make.template operator()<DistanceType::Cosine>();
    case DistanceType::ContinuousEuclidean:
      return make.template operator()<DistanceType::ContinuousEuclidean>();
  }
  return nullptr;
}

#define KIB_KDT_INSTANCE(CODE, M)                             \
  template class KDTree_imp<CODE, DistanceType::M>;           \
  template class LinearKDTree<double, CODE, DistanceType::M>; \
  template class KDTree<double, CODE, DistanceType::M>;
#define KIB_KDT_INSTANCE_ALL(CODE)                                 \
  KIB_KDT_INSTANCE(CODE, Manhattan)                                \
  KIB_KDT_INSTANCE(CODE, Euclidean)                                \
  KIB_KDT_INSTANCE(CODE, Minkowski)                                \
  KIB_KDT_INSTANCE(CODE, Chebyshev)                                \
  KIB_KDT_INSTANCE(CODE, StandardisedEuclidean)                    \
  template class LinearKDTree<double, CODE, DistanceType::Cosine>; \
  template class KDTree<double, CODE, DistanceType::Cosine>;       \
  KIB_KDT_INSTANCE(CODE, ContinuousEuclidean)
KIB_KDT_INSTANCE_ALL(int)
KIB_KDT_INSTANCE_ALL(unsigned)
#undef KIB_KDT_INSTANCE_ALL
#undef KIB_KDT_INSTANCE

template std::unique_ptr<KDTreeSearch<double, int>> createKDTreeSearch<int>(const std::vector<InputPoint<int>>&,
                                                                            SearchKind, DistanceType,
                                                                            const MeasureArgs&);
template std::unique_ptr<KDTreeSearch<double, unsigned>> createKDTreeSearch<unsigned>(
    const std::vector<InputPoint<unsigned>>&, SearchKind, DistanceType, const MeasureArgs&);

}  // namespace KDT
}  // namespace ZFN_KIB
