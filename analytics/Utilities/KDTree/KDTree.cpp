// Build and searches of the neighbour-search tree and scan.
#include "Utilities/KDTree/KDTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace KDT {

namespace {

// Also the marker of a keeper that holds fewer than k entries: renew tests for it before it
// derives any limit from maxDistance.
constexpr double kKdtNoCutoff = std::numeric_limits<double>::max();
// Squares below this may have lost their relative precision (near the
// subnormal range); 2^-40 is far above the relative error of a rounded square.
constexpr double kKdtTinySquare = 1e-290;
// Widens a squared limit by about 9e-13 of its size, so rounding in the square or in the sum
// cannot drop a point that lies exactly on the limit.
constexpr double kKdtSquareMargin = 1.0 + 0x1p-40;

// Copies the two pointers of each point, not the values, and numbers the records by input
// position. That number is what results report, however the build reorders the points later.
template <class Code>
KdtVector<Record<Code>> kdtRecords(std::span<const InputPoint<Code>> points, qtk::allocator& allocator) {
  KdtVector<Record<Code>> records(allocator);
  records.reserve(points.size());
  for (std::uint64_t i = 0; i < points.size(); ++i) records.push_back({points[i].first, points[i].second, i});
  return records;
}

// The k-nearest keeper: the entries from `base` on form a max-heap by
// distance once k are held; maxDistance is what a candidate must beat.
struct KdtNearestKeeper {
  std::uint64_t k;
  double maxDistance = kKdtNoCutoff;
  // The heap lives directly in the caller's vector, so the neighbours are left in heap order, not
  // sorted by distance.
  Neighbors<double>& result;
  std::uint64_t base;

  // Entries already in the vector stay untouched and do not count towards k: the heap starts
  // behind them.
  KdtNearestKeeper(std::uint64_t kk, Neighbors<double>& out) : k(kk), result(out), base(out.size()) {}

  // Needs k of at least 1, since with k = 0 it would pop from an empty heap; both searches return
  // before that. With k = 2 and distances 5, 3, 4, the first two are appended and maxDistance
  // becomes 5; then 4 replaces 5 and maxDistance drops to 4.
  void addNeighbor(std::uint64_t index, double distance) {
    // Valid only while the vector does not grow. The push_back below may reallocate, so that
    // branch computes its iterator anew.
    const auto first = result.begin() + static_cast<std::ptrdiff_t>(base);
    if (result.size() - base < k) {
      result.push_back({index, distance});
      if (result.size() - base == k) {
        std::make_heap(result.begin() + static_cast<std::ptrdiff_t>(base), result.end());
        maxDistance = result[base].distance;
      }
      return;
    }
    // A tie with the current maximum does not displace a held entry, so which of several equally
    // distant points is kept depends on the visiting order. NaN is turned away here too.
    if (!(distance < maxDistance)) return;
    std::pop_heap(first, result.end());
    result.back() = {index, distance};
    std::push_heap(result.begin() + static_cast<std::ptrdiff_t>(base), result.end());
    maxDistance = result[base].distance;
  }
};

// The squared Euclidean sum of q - p over n values, added in order as the
// metric adds them. After every 8 values it stops early, with a partial sum
// above `limit`, once the point is certainly too far (checks more often cost
// more in mispredicted branches than they save).
[[gnu::always_inline]] inline double kdtSquaredSum(const double* q, const double* p, std::uint64_t n, double limit) {
  // For n = 10 the limit is tested once, after 8 values, and the last 2 are added without a test.
  // A returned sum can therefore be complete and still above the limit, so callers compare it
  // again.
  constexpr std::uint64_t kBlock = 8;
  double s = 0.0;
  std::uint64_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (std::uint64_t j = i; j < i + kBlock; ++j) {
      const double d = q[j] - p[j];
      s += d * d;
    }
    // The terms are squares and the sum never shrinks, so a partial sum above the limit settles
    // the matter for the full one.
    if (s > limit) return s;
  }
  for (; i < n; ++i) {
    const double d = q[i] - p[i];
    s += d * d;
  }
  return s;
}

// Asks for the cache lines of [begin, end) at once: a leaf's block is read
// right after.
inline void kdtPrefetch(const double* begin, const double* end) {
  // Doubles per 64-byte cache line, that is 8. The prefetch is only a hint: a line missed at an
  // unaligned end costs time, not correctness.
  constexpr std::ptrdiff_t kLine = 64 / sizeof(double);
  for (const double* p = begin; p < end; p += kLine) __builtin_prefetch(p);
}

// A squared sum above this has a square root above `distance`: distance^2
// widened by far more than its rounding error (no limit where the square
// would lose its precision).
double kdtSquaredLimit(double distance) {
  // A distance of 0 or 1e-150 has a square below the threshold and gets an infinite limit; so does
  // one whose square overflows. Every sum is then completed and the comparison of the square root
  // alone decides.
  const double square = distance * distance;
  return square >= kKdtTinySquare ? square * kKdtSquareMargin : std::numeric_limits<double>::infinity();
}

}  // namespace

// ---- build -------------------------------------------------------------------

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::minMax(const KdtVector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                                 std::uint64_t d, const RecordT*& lo, const RecordT*& hi) const {
  // Needs a non-empty range. Both comparisons are strict, so the first of several equal records is
  // kept.
  lo = hi = data[first];
  for (std::uint64_t i = first + 1; i < last; ++i) {
    const RecordT* r = data[i];
    if (m_measure.less(*r, *lo, d)) lo = r;
    if (m_measure.less(*hi, *r, d)) hi = r;
  }
}

// Works on pointers first: buildTree permutes them until every node covers one contiguous range,
// and only then are values, codes and positions copied in that final order. Since all arrays are
// cleared at the start, a second call replaces the earlier tree.
template <class Code, DistanceType M>
void KDTree_imp<Code, M>::construct(const KdtVector<RecordT>& records, std::uint64_t leafSize) {
  m_nodes.clear();
  m_lowerBounds.clear();
  m_upperBounds.clear();
  m_values.clear();
  m_codes.clear();
  m_index.clear();
  // The node array stays empty, which is what both searches test before they touch the root.
  if (records.empty()) return;  // a tree over no records answers nothing
  KdtVector<const RecordT*> data(m_values.get_allocator());
  data.reserve(records.size());
  for (const RecordT& r : records) data.push_back(&r);
  const std::uint64_t n = data.size();
  const std::uint64_t dims = m_measure.dimension();
  for (std::uint64_t d = 0; d < dims; ++d) {
    const RecordT* lo = nullptr;
    const RecordT* hi = nullptr;
    minMax(data, 0, n, d, lo, hi);
    m_lowerBounds.push_back(m_measure.value(*lo, d));
    m_upperBounds.push_back(m_measure.value(*hi, d));
  }
  // Working copies, which buildTree narrows and restores on its way down. The members must keep
  // the box of the whole set, because rootBound reads them for every query.
  KdtVector<double> lower = m_lowerBounds;
  KdtVector<double> upper = m_upperBounds;
  buildTree(data, 0, n, lower, upper, leafSize);
  const std::uint64_t nc = m_measure.numContinuous;
  const std::uint64_t nk = m_measure.numCategorical;
  // Point i takes the slots from i * nc on: with 3 continuous values, point 5 lies at 15 to 17. A
  // node's range [first, last) thus maps straight to one block of m_values.
  m_values.resize(n * nc);
  m_codes.resize(n * nk);
  m_index.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::copy_n(data[i]->continuous, nc, m_values.begin() + static_cast<std::ptrdiff_t>(i * nc));
    if (nk > 0) std::copy_n(data[i]->categorical, nk, m_codes.begin() + static_cast<std::ptrdiff_t>(i * nk));
    m_index[i] = data[i]->index;
  }
}

// Chooses the dimension with the largest spread and a pivot near the median, then moves the
// records below the pivot to the front. For the values 1, 1, 1, 5, 7 the median 1 is also the
// minimum, so the pivot becomes 5 and the parts are {1, 1, 1} and {5, 7}.
template <class Code, DistanceType M>
std::uint64_t KDTree_imp<Code, M>::split(KdtVector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                                         std::uint64_t& dimension) const {
  const std::uint64_t dims = m_measure.dimension();
  // Below any real spread, so a dimension of zero width can still be chosen. On equal spreads the
  // lowest dimension wins, as the test is strict.
  double best = -1.0;
  const RecordT* minRec = data[first];
  const RecordT* maxRec = data[first];
  dimension = 0;
  for (std::uint64_t d = 0; d < dims; ++d) {
    const RecordT* lo = nullptr;
    const RecordT* hi = nullptr;
    minMax(data, first, last, d, lo, hi);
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
  const auto begin = data.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = data.begin() + static_cast<std::ptrdiff_t>(last);
  const auto mid = begin + static_cast<std::ptrdiff_t>((last - first) / 2);
  // Leaves nothing greater than the median in front of mid, which is why the search for a larger
  // value below starts at mid + 1.
  std::nth_element(begin, mid, end, before);
  const RecordT* pivot = *mid;
  if (!m_measure.less(*minRec, *pivot, d)) {
    // the median is the minimum: the smallest value above it, else the maximum
    const RecordT* above = nullptr;
    // If nothing larger turns up, the records are all equal along d. The pivot is then the common
    // value, the left part comes out empty and buildTree keeps the node as a leaf.
    for (auto it = mid + 1; it != end; ++it)
      if (m_measure.less(*pivot, **it, d) && (above == nullptr || m_measure.less(**it, *above, d))) above = *it;
    pivot = above != nullptr ? above : maxRec;
  }
  // nth_element may leave values equal to the pivot on both sides of mid. This pass gathers them
  // on the right, so the children's intervals along d do not overlap: 1, 2, 2, 3 splits into {1}
  // and {2, 2, 3}.
  const auto p = std::partition(begin, end, [&](const RecordT* r) { return m_measure.less(*r, *pivot, d); });
  return first + static_cast<std::uint64_t>(p - begin);
}

// Appends the node, then its whole left subtree, then the right one, which is what puts a left
// child at the next position. On entry lower and upper hold this node's box, and they hold it
// again on return. The result is an index because the array may move while it grows.
template <class Code, DistanceType M>
std::uint64_t KDTree_imp<Code, M>::buildTree(KdtVector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                                             KdtVector<double>& lower, KdtVector<double>& upper,
                                             std::uint64_t leafSize) {
  const std::uint64_t at = m_nodes.size();
  m_nodes.emplace_back();
  m_nodes[at].first = first;
  m_nodes[at].last = last;
  // Leaves return with right still 0, the mark isLeaf looks for. Without dimensions there is
  // nothing to split by, so the root takes all records.
  if (last - first <= leafSize || m_measure.dimension() == 0) return at;
  if (last - first >= 4096) kibPollCancel();  // a split passes over its records
  std::uint64_t d = 0;
  const std::uint64_t p = split(data, first, last, d);
  m_nodes[at].splitDimension = d;
  if (p == first || p == last) return at;  // every record has the same value along every dimension
  const RecordT* leftMin = nullptr;
  const RecordT* leftMax = nullptr;
  const RecordT* rightMin = nullptr;
  const RecordT* rightMax = nullptr;
  minMax(data, first, p, d, leftMin, leftMax);
  minMax(data, p, last, d, rightMin, rightMax);
  // This reference lasts only until the first recursive call, whose emplace_back may reallocate
  // m_nodes. The right child's interval is therefore copied out beforehand, and later accesses go
  // through m_nodes[at].
  Node& node = m_nodes[at];
  node.lower = lower[d];
  node.upper = upper[d];
  node.leftMin = m_measure.value(*leftMin, d);
  node.leftMax = m_measure.value(*leftMax, d);
  node.rightMin = m_measure.value(*rightMin, d);
  node.rightMax = m_measure.value(*rightMax, d);
  const double rightLo = node.rightMin;
  const double rightHi = node.rightMax;
  // Only the split dimension narrows, down to the points really present. If a node spans 0 to 10
  // with points at 0 to 4 and 6 to 10, the left child gets 0 to 4 and the right one 6 to 10; the
  // gap belongs to neither box, which tightens the bounds.
  lower[d] = node.leftMin;
  upper[d] = node.leftMax;
  buildTree(data, first, p, lower, upper, leafSize);  // at + 1
  lower[d] = rightLo;
  upper[d] = rightHi;
  const std::uint64_t right = buildTree(data, p, last, lower, upper, leafSize);
  m_nodes[at].right = right;
  // Gives the caller its box back; otherwise the sibling subtree would be built with this node's
  // narrowed interval.
  lower[d] = m_nodes[at].lower;
  upper[d] = m_nodes[at].upper;
  return at;
}

// ---- searches ------------------------------------------------------------------

template <class Code, DistanceType M>
template <GapType G>
typename KDTree_imp<Code, M>::BoundDist KDTree_imp<Code, M>::rootBound(const RecordT& query) const {
  // The one place where a bound is summed over all dimensions. Each step down the tree then passes
  // update just the split dimension, with the node's interval and the child's.
  BoundDist b;
  for (std::uint64_t d = 0; d < m_measure.dimension(); ++d)
    m_measure.template addRootTerm<G>(b, m_measure.value(query, d), d, m_lowerBounds[d], m_upperBounds[d]);
  m_measure.finish(b);
  return b;
}

template <class Code, DistanceType M>
struct KDTree_imp<Code, M>::RadiusKeeper {
  const RecordT& query;
  double radius;
  // The radius in the units of the box bounds. Compare it with BoundDist totals only; point
  // distances are compared with radius.
  double radiusKey;
  double squaredLimit;  // metric 7: squared sums above it are beyond the radius
  Neighbors<double>& result;
};

// Also receives inner nodes whose box lies wholly within the radius, as their points form one
// block too. Each point is still measured, because the result needs its distance.
template <class Code, DistanceType M>
void KDTree_imp<Code, M>::radiusLeaf(const Node* node, RadiusKeeper& keeper) const {
  if constexpr (M == DistanceType::ContinuousEuclidean) {
    const std::uint64_t nc = m_measure.numContinuous;
    const double* q = keeper.query.continuous;
    const double limit = keeper.squaredLimit;
    const double radius = keeper.radius;
    kdtPrefetch(m_values.data() + node->first * nc, m_values.data() + node->last * nc);
    for (std::uint64_t i = node->first; i < node->last; ++i) {
      const double s = kdtSquaredSum(q, m_values.data() + i * nc, nc, limit);
      // Drops sums that were cut short as well as NaN. The widened limit is only a first filter:
      // points close to the border are decided by the rounded square root against the radius
      // itself.
      if (!(s <= limit)) continue;
      const double dist = std::sqrt(s);
      if (dist <= radius) keeper.result.push_back({m_index[i], dist});
    }
  } else {
    for (std::uint64_t i = node->first; i < node->last; ++i) {
      const double dist = m_measure.distance(keeper.query, point(i));
      if (dist <= keeper.radius) keeper.result.push_back({m_index[i], dist});
    }
  }
}

// Carries a lower and an upper bound of the distance from the query to the node's box. With a key
// of 3, a child whose nearest bound is 4 is skipped, while one whose farthest bound is 2.5 is
// scanned as a whole without further descent.
template <class Code, DistanceType M>
void KDTree_imp<Code, M>::recursiveSearch(const Node* node, const BoundDist& nearest, const BoundDist& farthest,
                                          RadiusKeeper& keeper) const {
  if (node->isLeaf() || farthest.total <= keeper.radiusKey) {
    radiusLeaf(node, keeper);
    return;
  }
  const std::uint64_t d = node->splitDimension;
  const double v = m_measure.value(keeper.query, d);
  // Each child starts from a fresh copy of the parent's bounds; updating them in place would carry
  // the left child's term over to the right one.
  BoundDist nearLeft = nearest;
  m_measure.template update<GapType::Nearest>(nearLeft, v, d, node->lower, node->upper, node->leftMin, node->leftMax);
  // Inclusive like the test on the points, so a box that just touches the radius is still visited.
  // The farthest bound is worked out only for a child that passes.
  if (nearLeft.total <= keeper.radiusKey) {
    BoundDist farLeft = farthest;
    m_measure.template update<GapType::Farthest>(farLeft, v, d, node->lower, node->upper, node->leftMin, node->leftMax);
    recursiveSearch(left(node), nearLeft, farLeft, keeper);
  }
  BoundDist nearRight = nearest;
  m_measure.template update<GapType::Nearest>(nearRight, v, d, node->lower, node->upper, node->rightMin,
                                              node->rightMax);
  if (!(nearRight.total <= keeper.radiusKey)) return;
  BoundDist farRight = farthest;
  m_measure.template update<GapType::Farthest>(farRight, v, d, node->lower, node->upper, node->rightMin,
                                               node->rightMax);
  recursiveSearch(right(node), nearRight, farRight, keeper);
}

template <class Code, DistanceType M>
void KDTree_imp<Code, M>::fixedRadiusNeighbors(const RecordT& query, double radius, Neighbors<double>& result) const {
  // The negated comparison turns away a NaN radius along with negative ones. An empty tree has a
  // null root, which must not reach the recursion.
  if (m_nodes.empty() || !(radius >= 0.0)) return;
  RadiusKeeper keeper{query, radius, m_measure.boundKey(radius), kdtSquaredLimit(radius), result};
  recursiveSearch(root(), rootBound<GapType::Nearest>(query), rootBound<GapType::Farthest>(query), keeper);
}

// Visits nodes in order of their nearest possible distance and stops once the smallest bound left
// reaches the cut-off, since no remaining box can then improve the result. With fewer than k
// points the cut-off never tightens.
template <class Code, DistanceType M>
void KDTree_imp<Code, M>::kNearestNeighbors(const RecordT& query, std::uint64_t k, Neighbors<double>& result) const {
  if (k == 0 || m_nodes.empty()) return;
  KdtNearestKeeper keeper(k, result);
  // The best-first queue: the smallest bound first, ties by node position.
  struct Entry {
    BoundDist bound;
    const Node* node;
  };
  const auto later = [](const Entry& a, const Entry& b) {
    // The nodes sit in one array, so comparing their addresses gives equal bounds a fixed order,
    // and repeated searches of a tree visit them alike.
    if (a.bound.total != b.bound.total) return a.bound.total > b.bound.total;
    return a.node > b.node;
  };
  // one queue per thread, kept from search to search
  static thread_local std::vector<Entry> queue;
  // A search that ends at the cut-off leaves entries behind, and their node pointers may belong to
  // another tree. Clearing drops them but keeps the capacity.
  queue.clear();
  // the current cut-off in the units of the bounds, and (metric 7) the
  // squared sum beyond which a point cannot beat maxDistance
  double cutoff = kKdtNoCutoff;
  double squaredLimit = std::numeric_limits<double>::infinity();
  const auto renew = [&] {
    // Until k neighbours are held, both limits stay open and no node or sum is cut short on their
    // account.
    if (keeper.maxDistance == kKdtNoCutoff) return;
    cutoff = m_measure.boundKey(keeper.maxDistance);
    if constexpr (M == DistanceType::ContinuousEuclidean) squaredLimit = kdtSquaredLimit(keeper.maxDistance);
  };
  const auto push = [&](const Entry& e) {
    queue.push_back(e);
    std::push_heap(queue.begin(), queue.end(), later);
  };
  // `top` is the pair taken out of the queue. A child that the queue would
  // hand out next anyway (it comes before every queued pair) is taken at once
  // instead of through the queue: the same pairs in the same order.
  Entry top{rootBound<GapType::Nearest>(query), root()};
  bool taken = top.bound.total < cutoff;
  // A taken pair needs no new test: it was below the cut-off when chosen, and the cut-off changes
  // only in leaves, which leave taken false.
  while (taken || (!queue.empty() && queue.front().bound.total < cutoff)) {
    if (!taken) {
      std::pop_heap(queue.begin(), queue.end(), later);
      top = queue.back();
      queue.pop_back();
    }
    taken = false;
    const Node* node = top.node;
    if (!node->isLeaf()) {
      const std::uint64_t d = node->splitDimension;
      const double v = m_measure.value(query, d);
      Entry near{top.bound, left(node)};  // the child to go on with, after the swap below
      m_measure.template update<GapType::Nearest>(near.bound, v, d, node->lower, node->upper, node->leftMin,
                                                  node->leftMax);
      Entry far{top.bound, right(node)};
      m_measure.template update<GapType::Nearest>(far.bound, v, d, node->lower, node->upper, node->rightMin,
                                                  node->rightMax);
      // Strict, unlike the radius search: a box that can at best equal the cut-off has no point
      // that would displace a held neighbour.
      const bool nearIn = near.bound.total < cutoff;
      const bool farIn = far.bound.total < cutoff;
      if (nearIn && farIn) {
        if (later(near, far)) std::swap(near, far);
        push(far);
      } else if (farIn) {
        near = far;
      } else if (!nearIn) {
        continue;
      }
      // Say the queue's front has bound 5 and the children 3 and 4. The child with 4 is pushed and
      // becomes the front, and the one with 3 is taken directly. Had the front been 2, the child
      // with 3 would be queued and 2 handed out next.
      if (queue.empty() || later(queue.front(), near)) {
        top = near;
        taken = true;
      } else {
        push(near);
      }
      continue;
    }
    if constexpr (M == DistanceType::ContinuousEuclidean) {
      const std::uint64_t nc = m_measure.numContinuous;
      const double* q = query.continuous;
      kdtPrefetch(m_values.data() + node->first * nc, m_values.data() + node->last * nc);
      for (std::uint64_t i = node->first; i < node->last; ++i) {
        const double s = kdtSquaredSum(q, m_values.data() + i * nc, nc, squaredLimit);
        if (!(s <= squaredLimit)) continue;
        const double dist = std::sqrt(s);
        // The same strict test as in addNeighbor, made here so that renew runs only after a point
        // was accepted. The tighter limits then already apply to the next point of this leaf.
        if (dist < keeper.maxDistance) {
          keeper.addNeighbor(m_index[i], dist);
          renew();
        }
      }
    } else {
      for (std::uint64_t i = node->first; i < node->last; ++i) {
        const double dist = m_measure.distance(query, point(i));
        if (dist < keeper.maxDistance) {
          keeper.addNeighbor(m_index[i], dist);
          renew();
        }
      }
    }
  }
}

// ---- the two search classes ----------------------------------------------------

template <class T, class Code, DistanceType M>
LinearKDTree<T, Code, M>::LinearKDTree(std::span<const InputPoint<Code>> points, const MeasureArgs& args,
                                       qtk::allocator& allocator)
    : m_measure(args), m_records(kdtRecords(points, allocator)) {}

// Results come in input order, whereas the tree appends them in leaf order; callers must not rely
// on either. The query's index 0 is a filler, as only r.index is reported.
template <class T, class Code, DistanceType M>
void LinearKDTree<T, Code, M>::fixedRadiusNeighbors(const T* point, const Code* codes, T radius,
                                                    Neighbors<T>& result) const {
  const RecordT q{point, codes, 0};
  for (const RecordT& r : m_records) {
    const double dist = m_measure.distance(q, r);
    if (dist <= radius) result.push_back({r.index, dist});
  }
}

template <class T, class Code, DistanceType M>
void LinearKDTree<T, Code, M>::kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k,
                                                 Neighbors<T>& result) const {
  // Keeps addNeighbor's precondition that k is at least 1.
  if (k == 0) return;
  const RecordT q{point, codes, 0};
  KdtNearestKeeper keeper(k, result);
  for (const RecordT& r : m_records) keeper.addNeighbor(r.index, m_measure.distance(q, r));
}

template <class T, class Code, DistanceType M>
KDTree<T, Code, M>::KDTree(std::span<const InputPoint<Code>> points, const MeasureArgs& args, qtk::allocator& allocator)
    : m_records(kdtRecords(points, allocator)), m_tree(Measure<Code, M>(args), allocator) {
  // The constructor of m_tree only stores the measure and sets up empty arrays; the tree exists
  // after this call. Searches then read its own copy of the values, not m_records.
  m_tree.construct(m_records, kLeafSize);
}

template <class T, class Code, DistanceType M>
void KDTree<T, Code, M>::fixedRadiusNeighbors(const T* point, const Code* codes, T radius, Neighbors<T>& result) const {
  m_tree.fixedRadiusNeighbors(RecordT{point, codes, 0}, radius, result);
}

template <class T, class Code, DistanceType M>
void KDTree<T, Code, M>::kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k,
                                           Neighbors<T>& result) const {
  m_tree.kNearestNeighbors(RecordT{point, codes, 0}, k, result);
}

// ---- factory ---------------------------------------------------------------------

template <class Code>
long double searchBytes(std::uint64_t points, SearchKind kind, const MeasureArgs& args) {
  // Computed in long double so that a huge row count cannot wrap around as an integer product
  // would.
  const auto n = static_cast<long double>(points);
  long double bytes = n * sizeof(Record<Code>);
  if (kind == SearchKind::Linear) return bytes;
  const auto dims = static_cast<long double>(args.numContinuous + args.numCategorical);
  // the build's pointers, the copy in leaf order with the positions, the
  // nodes (leaves of 8 to 16 records and the inner ones above them, in an
  // array of up to twice their number) and the root box with its working
  // copy
  bytes += n * sizeof(void*);
  // With 3 continuous values and no codes this is 3 * 8 + 8 = 32 bytes a point.
  bytes += n * (static_cast<long double>(args.numContinuous) * sizeof(double) +
                static_cast<long double>(args.numCategorical) * sizeof(Code) + sizeof(std::uint64_t));
  // The node layout does not depend on the metric, so one instance serves for all of them.
  constexpr auto nodeBytes = static_cast<long double>(sizeof(typename KDTree_imp<Code, DistanceType::Euclidean>::Node));
  // For 1600 points: 1600 / 8 = 200 leaves, doubled to 400 for the inner nodes, plus 1, and
  // doubled again for array growth, gives 802 nodes.
  bytes += (n / static_cast<long double>(kLeafSize / 2) * 2.0L + 1.0L) * 2.0L * nodeBytes;
  bytes += 4.0L * dims * sizeof(double);
  return bytes;
}

template <class Code>
SearchHandle<Code> createKDTreeSearch(std::span<const InputPoint<Code>> points, SearchKind kind, DistanceType metric,
                                      const MeasureArgs& args, qtk::allocator& allocator) {
  // Comes before any construction, so the estimate is checked while nothing has been allocated for
  // the search yet.
  kibRequireMemory(allocator, searchBytes<Code>(points.size(), kind, args),
                   "the neighbour search over " + std::to_string(points.size()) + " rows");
  // Turns the run-time metric into a template argument: each case of the switch names one
  // instance, and kind then picks scan or tree.
  const auto make = [&]<DistanceType M>() -> SearchHandle<Code> {
    if (kind == SearchKind::Linear)
      return qtk::make_smart<LinearKDTree<double, Code, M>>(allocator, points, args, allocator);
    return qtk::make_smart<KDTree<double, Code, M>>(allocator, points, args, allocator);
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
  // Reached only with a value that matches no case; the caller gets an empty handle.
  return {};
}

#define KIB_KDT_INSTANCE(CODE, M)                             \
  template class KDTree_imp<CODE, DistanceType::M>;           \
  template class LinearKDTree<double, CODE, DistanceType::M>; \
  template class KDTree<double, CODE, DistanceType::M>;
// Cosine is spelled out because its KDTree derives from the scan and so needs no KDTree_imp
// instance.
#define KIB_KDT_INSTANCE_ALL(CODE)                                 \
  KIB_KDT_INSTANCE(CODE, Manhattan)                                \
  KIB_KDT_INSTANCE(CODE, Euclidean)                                \
  KIB_KDT_INSTANCE(CODE, Minkowski)                                \
  KIB_KDT_INSTANCE(CODE, Chebyshev)                                \
  KIB_KDT_INSTANCE(CODE, StandardisedEuclidean)                    \
  template class LinearKDTree<double, CODE, DistanceType::Cosine>; \
  template class KDTree<double, CODE, DistanceType::Cosine>;       \
  KIB_KDT_INSTANCE(CODE, ContinuousEuclidean)
// The template bodies are in this .cpp and the header declares the search classes extern, so a new
// code type or metric needs an entry here as well as there.
KIB_KDT_INSTANCE_ALL(int)
KIB_KDT_INSTANCE_ALL(unsigned)
#undef KIB_KDT_INSTANCE_ALL
#undef KIB_KDT_INSTANCE

template SearchHandle<int> createKDTreeSearch<int>(std::span<const InputPoint<int>>, SearchKind, DistanceType,
                                                   const MeasureArgs&, qtk::allocator&);
template SearchHandle<unsigned> createKDTreeSearch<unsigned>(std::span<const InputPoint<unsigned>>, SearchKind,
                                                             DistanceType, const MeasureArgs&, qtk::allocator&);
template long double searchBytes<int>(std::uint64_t, SearchKind, const MeasureArgs&);
template long double searchBytes<unsigned>(std::uint64_t, SearchKind, const MeasureArgs&);

}  // namespace KDT
}  // namespace ZFN_KIB
