// Neighbour search over a fixed set of points that mix continuous values
// (doubles) and categorical codes (int or unsigned int): all points within a
// radius of a query, and the k points nearest to a query. Two implementations
// stand behind the one interface: a bucket KD-tree that prunes with bounds of
// node boxes (KDTree, Utilities/KDTree/KDTree.h) and a plain scan
// (LinearKDTree). The metric is chosen once, at construction.
//
//   std::vector<KDT::InputPoint<unsigned>> points;          // (values, codes) per row
//   auto search = KDT::createKDTreeSearch<unsigned>(points, KDT::SearchKind::Tree,
//                                                   KDT::DistanceType::Euclidean,
//                                                   KDT::MeasureArgs{nc, nk, w}, allocator);
//   KDT::Neighbors<double> out(allocator);
//   search->kNearestNeighbors(row, codes, 5, out);          // max-heap by distance
//
// The caller's value and code arrays (and the scales of metric 5) are not
// copied: they must outlive the search object. A finished search object is
// read-only, so any number of threads may search it at once, each with its
// own result list. The search object and all it holds live in the caller's
// allocator. See Utilities/KDTree/README.md.
#pragma once

#include <cstdint>
#include <span>
#include <memory>
#include <utility>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace KDT {

// d_i are the continuous differences, m the number of differing codes, w the
// category weight:
//   1 Manhattan               sum |d_i|            + w * 2m
//   2 Euclidean               sqrt(sum d_i^2)      + w * sqrt(2m)
//   3 Minkowski (power p)     (sum |d_i|^p)^(1/p)  + w * (2m)^(1/p)
//   4 Chebyshev               max |d_i|            + w * (m > 0)
//   5 standardised Euclidean  sqrt(sum (d_i/s_i)^2) + w * sqrt(2m)
//   6 cosine                  1 - cos(q, r)        + w * m / nk   (always a scan)
//   7 Euclidean over the continuous values only (codes never read)
enum class DistanceType : int {
  Manhattan = 1,
  Euclidean = 2,
  Minkowski = 3,
  Chebyshev = 4,
  StandardisedEuclidean = 5,
  Cosine = 6,
  ContinuousEuclidean = 7,
};

// One search result: the point's position in the input list and its
// distance to the query; ordered by distance only.
template <class T>
struct Neighbor {
  std::uint64_t index;
  T distance;
  bool operator<(const Neighbor& o) const { return distance < o.distance; }
};

// A list of results; it lives in the allocator it is made with (the
// library's root by default).
template <class T>
using Neighbors = std::vector<Neighbor<T>, qtk::stl_allocator<Neighbor<T>>>;

// One input point: its continuous values and its categorical codes (the
// codes may be null when there are none, or for metric 7).
template <class Code>
using InputPoint = std::pair<const double*, const Code*>;

// nc continuous and nk categorical attributes, the categorical weight w >= 0,
// the Minkowski power p > 0 (metric 3) and nc positive scales (metric 5).
struct MeasureArgs {
  std::uint64_t numContinuous = 0;
  std::uint64_t numCategorical = 0;
  double categoryWeight = 0.0;
  double power = 1.0;
  const double* scales = nullptr;
};

template <class T, class Code>
class KDTreeSearch {
public:
  virtual ~KDTreeSearch() = default;
  // Appends (index, distance) for every point at distance <= radius,
  // unsorted; the query's own point, when it is in the set, included.
  virtual void fixedRadiusNeighbors(const T* point, const Code* codes, T radius, Neighbors<T>& result) const = 0;
  // Appends the k nearest points as a max-heap by distance (the farthest
  // first); all points, in the order met, when there are at most k. Among
  // equally distant points the first met stays. Entries already in the
  // list are kept in front and not looked at.
  virtual void kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k, Neighbors<T>& result) const = 0;
};

enum class SearchKind { Tree, Linear };

// A search object placed in a qtk allocator.
template <class Code>
using SearchHandle = qtk::smart_ptr<KDTreeSearch<double, Code>>;

// The bytes a search of `kind` over `points` records takes: the records and,
// for a tree, its build's pointers, its nodes and its copy of the values and
// codes in leaf order.
template <class Code>
long double searchBytes(std::uint64_t points, SearchKind kind, const MeasureArgs& args);

// The tree (leaf size 16) or the scan over the points for the metric. A tree
// asked for with the cosine metric is a scan. The memory is asked of
// `allocator` first (ERR_KIB_MEMORY_ERROR when it cannot hold the search);
// the object and its arrays are then taken from it.
template <class Code>
SearchHandle<Code> createKDTreeSearch(std::span<const InputPoint<Code>> points, SearchKind kind, DistanceType metric,
                                      const MeasureArgs& args, qtk::allocator& allocator);

extern template SearchHandle<int> createKDTreeSearch<int>(std::span<const InputPoint<int>>, SearchKind, DistanceType,
                                                          const MeasureArgs&, qtk::allocator&);
extern template SearchHandle<unsigned> createKDTreeSearch<unsigned>(std::span<const InputPoint<unsigned>>, SearchKind,
                                                                    DistanceType, const MeasureArgs&, qtk::allocator&);
extern template long double searchBytes<int>(std::uint64_t, SearchKind, const MeasureArgs&);
extern template long double searchBytes<unsigned>(std::uint64_t, SearchKind, const MeasureArgs&);

}  // namespace KDT
}  // namespace ZFN_KIB
