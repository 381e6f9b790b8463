// Hamerly's bounds with grouped bookkeeping: every row keeps an upper bound
// on the distance to its own centre and a lower bound on the distance to
// every other centre, but the rows of each centre sit in a min-heap keyed so
// that the rows whose bounds no longer prove their assignment are exactly
// those at its top. Centre movement is summed once per centre (own offset:
// the centre's own movement; other offset: the largest movement of the other
// centres) instead of being applied to every row. For a row in heap g with
// key k and record P:
//   upper = (own_g - P.ownOffset) + P.upper
//   lower = ((P.upper + k) - P.ownOffset) - other_g
// so the assignment holds while k >= own_g + other_g, and run() visits only
// the rows below that. A visited row whose bounds fail gets a full nearest
// search restricted to the centres whose norm (distance to the origin) lies
// within the search radius of the row's norm; among equally near centres the
// first in norm order (lower norm, then lower index) wins.
//
// Measure is a DistanceMeasurer: a centre distance (two centre rows) and a
// row distance (continuous row, indicator row, centre row); both must obey
// the triangle inequality. The records, heaps and every working list of a
// pass come from the allocator handed to the constructor (the engine's).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <qtk/allocator.h>

#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "ClusterAnalysis/Kmeans/EuclideanNearest.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

template <class Measure>
class HamerlyPartition {
public:
  template <class T>
  using Vec = std::vector<T, qtk::stl_allocator<T>>;
  struct PointInfo {
    double upper;               // as of its store
    double ownOffset;           // the group's own offset when upper was stored
    std::uint64_t secondIndex;  // second nearest centre at the last full search
    double norm;                // distance of the row to the origin
  };
  struct GroupInfo {
    double own = 0;      // summed movement of the centre since the last rebase
    double other = 0;    // summed largest movement of the other centres
    double halfGap = 0;  // half the distance to the nearest other centre
  };
  struct PointUpdateInfo {
    std::uint64_t row;
    std::uint64_t group;
    double upper;
    double lower;
    std::uint64_t secondIndex;
  };
  using Entry = std::pair<double, std::uint64_t>;  // (key, row); smallest key on top, ties by row
  using Heap = Vec<Entry>;                         // a binary heap under std::greater

  HamerlyPartition(std::uint64_t K, std::uint64_t d, std::uint64_t W, std::uint64_t n, const double* cont,
                   const std::uint32_t* cat, const Measure& dist, qtk::allocator& allocator, std::int64_t threads)
      : m_K(K),
        m_d(d),
        m_W(W),
        m_cont(cont),
        m_cat(cat),
        m_dist(dist),
        m_allocator(&allocator),
        m_threads(static_cast<std::uint32_t>(std::clamp<std::int64_t>(threads, 1, 0x7fffffff))),
        m_rows(n, PointInfo{}, allocator),
        m_groups(K, GroupInfo{}, allocator),
        m_norms(K, std::pair<double, std::uint64_t>{}, allocator),
        m_heaps(K, Heap(allocator), allocator),
        m_origin(d + W, 0.0, allocator),
        m_ordered(allocator),
        m_updates(allocator),
        m_selected(allocator),
        m_order(allocator) {
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i % kBlock == 0) kibPollCancel();
      m_rows[i] = {kHugeBound, 0.0, 1, rowDistance(i, m_origin.data())};
    }
    // All rows start in group 0 with the same key, in row order: a valid heap.
    Heap& h0 = m_heaps[0];
    h0.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) h0.emplace_back(0.0 - kHugeBound + (0.0 + 0.0), i);
  }

  // Brings every row's assignment up to date from the centres `before` to
  // `after` (K x (d + W) each); writes `assign` for the rows that were
  // searched. Returns the number of rows whose centre changed.
  std::uint64_t run(const double* before, const double* after, std::uint32_t* assign) {
    const std::size_t D = m_d + m_W;
    m_visited = 0;
    // Movements: the largest and the second largest.
    double largest = kTinyMove, second = kTinyMove;
    std::uint64_t largestIndex = 0;
    Vec<double> move(m_K, 0.0, *m_allocator);
    for (std::uint64_t g = 0; g < m_K; ++g) {
      move[g] = m_dist(before + g * D, after + g * D);
      if (move[g] > largest) {
        second = largest;
        largest = move[g];
        largestIndex = g;
      } else {
        second = std::max(move[g], second);
      }
    }
    for (std::uint64_t g = 0; g < m_K; ++g) {
      m_groups[g].own += move[g];
      m_groups[g].other += g == largestIndex ? second : largest;
    }
    // Half gaps.
    for (GroupInfo& G : m_groups) G.halfGap = std::numeric_limits<double>::max();
    for (std::uint64_t i = 0; i < m_K; ++i)
      for (std::uint64_t j = i + 1; j < m_K; ++j) {
        const double h = 0.5 * m_dist(after + i * D, after + j * D);
        m_groups[i].halfGap = std::min(m_groups[i].halfGap, h);
        m_groups[j].halfGap = std::min(m_groups[j].halfGap, h);
      }
    // Centre norms, ascending by norm, then index.
    m_normsUsable = true;
    for (std::uint64_t g = 0; g < m_K; ++g) {
      m_norms[g] = {m_dist(after + g * D, m_origin.data()), g};
      if (!std::isfinite(m_norms[g].first)) m_normsUsable = false;
    }
    if (m_normsUsable) std::sort(m_norms.begin(), m_norms.end());
    m_nearest.reset();
    if (kPlainEuclid && m_W == 0 && m_d != 0) {
      // The centres in norm order for the block searches: a centre's place in this copy is its place in
      // the norm order.
      m_ordered.resize(m_K * m_d);
      for (std::uint64_t k = 0; k < m_K; ++k)
        std::memcpy(m_ordered.data() + k * m_d, after + m_norms[k].second * D, m_d * sizeof(double));
      m_nearest.emplace(m_ordered.data(), static_cast<std::uint32_t>(m_K), static_cast<std::uint32_t>(m_d),
                        static_cast<std::uint32_t>(m_d));
    }
    Vec<Selected>& selected = m_selected;  // kept from pass to pass, as m_updates
    selected.clear();
    selectPoints(after, selected);
    return selectCenters(after, selected, assign);
  }

  // Rows taken from their heaps by the last run.
  std::uint64_t visitedRows() const noexcept { return m_visited; }
  // Rows that got a full nearest search in the last run.
  std::uint64_t searchedRows() const noexcept { return m_searched; }
  const GroupInfo& group(std::uint64_t g) const { return m_groups[g]; }
  const Heap& heap(std::uint64_t g) const { return m_heaps[g]; }

  // Stores a row's bounds and pushes it into the heap of its group. When the
  // row's gap is tiny against the group's offset sum, the group is first
  // rebased: the offsets go into every row of the heap and to 0, which keeps
  // every row's bounds as they are.
  static void pushPoint(const PointUpdateInfo& u, PointInfo* rows, Heap& heap, GroupInfo& G) {
    storePoint(u, rows, heap, G);
    std::push_heap(heap.begin(), heap.end(), std::greater<Entry>());
  }

private:
  // pushPoint without the final ordering: the entry is appended at the end
  // (the heap may be unordered; a rebase only moves the keys).
  static void storePoint(const PointUpdateInfo& u, PointInfo* rows, Heap& heap, GroupInfo& G) {
    double O = G.own + G.other;
    const double gap = u.lower - u.upper;
    if (O != 0 && !(std::fabs(gap / O) >= 1e-6)) {
      for (Entry& e : heap) {
        PointInfo& q = rows[e.second];
        e.first -= O;
        q.upper = (G.own - q.ownOffset) + q.upper;
        q.ownOffset = 0;
      }
      std::make_heap(heap.begin(), heap.end(), std::greater<Entry>());
      G.own = G.other = 0;
      O = 0;
    }
    PointInfo& p = rows[u.row];
    p.upper = u.upper;
    p.ownOffset = G.own;
    p.secondIndex = u.secondIndex;
    heap.emplace_back(O + gap, u.row);
  }

  static constexpr double kHugeBound = 1.7976931348623158e307;  // the largest double / 10
  static constexpr double kTinyMove = 2.2250738585072014e-308;  // the smallest positive normal double
  static constexpr std::uint64_t kBlock = 1024;                 // selected rows per search item
  // Euclidean rows without indicators: the distances to the own centre are
  // measured eight rows at a time, and the full searches go by blocks of rows
  // through the bounds of the distance expansion (EuclideanNearest) over the
  // centres in norm order.
  static constexpr bool kPlainEuclid = std::is_same_v<Measure, DistanceMeasurer<EUCLIDEAN>>;
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kAhead = 16;  // rows fetched ahead of their visit
  // Rows below the offset sum are popped from their heap while they are at
  // most one in kPopShare of its entries (a pop costs about log2 of the
  // heap's size, the pass over the heap and its reordering about twice its
  // size).
  static constexpr std::size_t kPopShare = 8;
  static constexpr std::size_t kRadixFrom = 4096;  // entries from which sortByRow sorts by radix

  // A row that needs a full search: its group and its exact distance to the
  // group's centre, measured when it was taken from the heap.
  struct Selected {
    std::uint64_t row;
    std::uint64_t group;
    double upper;
    std::uint64_t secondIndex;  // the row's record's, read once by the visit
    double norm;
  };

  // Entries in ascending row order (the rows of a heap are distinct, so the
  // order is unique): long lists by a radix sort on the row index, eight bits
  // a pass.
  static void sortByRow(Vec<Entry>& v) {
    auto byRow = [](const Entry& a, const Entry& b) { return a.second < b.second; };
    if (std::is_sorted(v.begin(), v.end(), byRow)) return;
    if (v.size() < kRadixFrom) {
      std::sort(v.begin(), v.end(), byRow);
      return;
    }
    std::uint64_t top = 0;
    for (const Entry& e : v) top = std::max(top, e.second);
    Vec<Entry> buffer(v.size(), Entry{}, v.get_allocator());
    for (unsigned shift = 0; shift < 64 && (top >> shift) != 0; shift += 8) {
      std::size_t start[257] = {};
      for (const Entry& e : v) ++start[((e.second >> shift) & 255) + 1];
      for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
      for (const Entry& e : v) buffer[start[(e.second >> shift) & 255]++] = e;
      v.swap(buffer);
    }
  }

  double rowDistance(std::uint64_t x, const double* centre) const {
    return m_dist(m_d ? m_cont + x * m_d : nullptr, m_W ? m_cat + x * m_W : nullptr, centre);
  }

  // Per group: takes the rows whose key is below the offset sum, keeps those
  // whose bounds (tightened by the exact distance to the own centre) still
  // prove the assignment, and lists the others for a full search. Rows pushed
  // back are not taken again in the same call.
  void selectPoints(const double* after, Vec<Selected>& selected) {
    const std::size_t D = m_d + m_W;
    qtk::allocator& a = *m_allocator;
    Vec<Vec<Selected>> perGroup(m_K, Vec<Selected>(a), a);
    Vec<std::uint64_t> visited(m_K, 0, a);
    runClaimedItems(m_K, std::min<std::uint64_t>(m_threads, m_K), namedJob("ZFN_KIB::HamerlyPartition::SelectPointJob"),
                    [&](std::uint64_t g, std::uint64_t) {
                      GroupInfo& G = m_groups[g];
                      Heap& heap = m_heaps[g];
                      const double v = G.own + G.other;
                      // The entries below the offset sum, visited in row order. A few are popped from
                      // the top, which keeps the heap ordered; many are taken out in one pass over the
                      // heap, which is ordered again once the kept rows are back. A NaN key (a row
                      // without distances) is never below the sum and leaves the heap's order
                      // undefined: such a heap always goes the second way.
                      std::size_t count = 0;
                      bool ordered = true;
                      for (const Entry& e : heap) {
                        count += e.first < v;
                        ordered &= !std::isnan(e.first);
                      }
                      const bool popped = ordered && count <= heap.size() / kPopShare;
                      Vec<Entry> taken(a);
                      if (popped) {
                        taken.reserve(count);
                        for (std::size_t q = 0; q < count; ++q) {
                          std::pop_heap(heap.begin(), heap.end(), std::greater<Entry>());
                          taken.push_back(heap.back());
                          heap.pop_back();
                        }
                      } else if (count == heap.size()) {
                        taken.swap(heap);  // every entry, in the heap's order (the row order after the construction)
                      } else {
                        const auto below =
                            std::partition(heap.begin(), heap.end(), [v](const Entry& e) { return !(e.first < v); });
                        taken.assign(below, heap.end());
                        heap.erase(below, heap.end());
                      }
                      sortByRow(taken);
                      visited[g] = taken.size();
                      Vec<PointUpdateInfo> kept(a);
                      kept.reserve(taken.size());
                      // Bounds as they stand; the rows outside the half gap get their exact
                      // distance to the centre, measured for all of them at once.
                      const std::size_t m = taken.size();
                      Vec<double> upper(m, 0.0, a), lower(m, 0.0, a);
                      Vec<std::uint64_t> second(m, 0, a), measure(a);
                      for (std::size_t q = 0; q < m; ++q) {
                        if (q + kAhead < m) {
                          __builtin_prefetch(&m_rows[taken[q + kAhead].second]);
                          if (m_d != 0) __builtin_prefetch(m_cont + taken[q + kAhead].second * m_d);
                        }
                        const PointInfo& P = m_rows[taken[q].second];
                        upper[q] = (G.own - P.ownOffset) + P.upper;
                        lower[q] = ((P.upper + taken[q].first) - P.ownOffset) - G.other;
                        second[q] = P.secondIndex;
                        if (!(G.halfGap >= upper[q])) measure.push_back(q);
                      }
                      measureRows(taken, measure, after + g * D, upper);
                      std::size_t q = 0;
                      for (const std::uint64_t r : measure) {
                        // rows before r kept their bound; r is kept only when a bound proves it
                        for (; q < r; ++q) kept.push_back({taken[q].second, g, upper[q], lower[q], second[q]});
                        q = r + 1;
                        const std::uint64_t x = taken[r].second;
                        if (!(lower[r] >= upper[r] || G.halfGap >= upper[r]))
                          perGroup[g].push_back({x, g, upper[r], second[r], m_rows[x].norm});
                        else
                          kept.push_back({x, g, upper[r], lower[r], second[r]});
                      }
                      for (; q < m; ++q) kept.push_back({taken[q].second, g, upper[q], lower[q], second[q]});
                      // Every other centre is at least 2 s - u from a row u from its own centre
                      // (triangle inequality): a row deep inside its group keeps a lower bound
                      // that holds for several passes instead of being taken again at once.
                      for (PointUpdateInfo& k : kept) k.lower = std::max(k.lower, 2.0 * G.halfGap - k.upper);
                      // Into an ordered heap one by one; else stored and appended one by one (a rebase
                      // moves every entry already in the heap), then ordered once.
                      if (popped) {
                        for (const PointUpdateInfo& k : kept) pushPoint(k, m_rows.data(), heap, G);
                      } else {
                        for (const PointUpdateInfo& k : kept) storePoint(k, m_rows.data(), heap, G);
                        std::make_heap(heap.begin(), heap.end(), std::greater<Entry>());
                      }
                    });
    std::size_t total = 0;
    for (std::uint64_t g = 0; g < m_K; ++g) {
      total += perGroup[g].size();
      m_visited += visited[g];
    }
    selected.reserve(total);
    for (const Vec<Selected>& s : perGroup) selected.insert(selected.end(), s.begin(), s.end());
  }

  // a_i += e_i * e_i, lane by lane.
  static void addSquares(__m128d& a0, __m128d& a1, __m128d& a2, __m128d& a3, __m128d e0, __m128d e1, __m128d e2,
                         __m128d e3) {
    a0 = _mm_add_pd(a0, _mm_mul_pd(e0, e0));
    a1 = _mm_add_pd(a1, _mm_mul_pd(e1, e1));
    a2 = _mm_add_pd(a2, _mm_mul_pd(e2, e2));
    a3 = _mm_add_pd(a3, _mm_mul_pd(e3, e3));
  }

  // The square roots of the eight sums in a0 .. a3 (two a register).
  static void rootsOf(__m128d a0, __m128d a1, __m128d a2, __m128d a3, double* root) {
    _mm_storeu_pd(root, a0);
    _mm_storeu_pd(root + 2, a1);
    _mm_storeu_pd(root + 4, a2);
    _mm_storeu_pd(root + 6, a3);
    for (std::size_t l = 0; l < kLanes; ++l) root[l] = std::sqrt(root[l]);
  }

  // upper[q] := the distance of row taken[q] to `centre` for every q in
  // `which`; plain Euclidean rows eight at a time, each sum in coordinate
  // order as the one-row distance adds it.
  void measureRows(const Vec<Entry>& taken, const Vec<std::uint64_t>& which, const double* centre,
                   Vec<double>& upper) const {
    std::size_t k = 0;
    if (kPlainEuclid && m_W == 0) {
      for (; k + kLanes <= which.size(); k += kLanes) {
        for (std::size_t l = k + kAhead; l < k + kAhead + kLanes && l < which.size(); ++l) {
          const char* next = reinterpret_cast<const char*>(m_cont + taken[which[l]].second * m_d);
          for (std::size_t b = 0; b < m_d * sizeof(double); b += 64) __builtin_prefetch(next + b);
        }
        const double* r[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) r[l] = m_cont + taken[which[k + l]].second * m_d;
        __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (std::uint64_t t = 0; t < m_d; ++t) {
          const __m128d c = _mm_set1_pd(centre[t]);
          const __m128d e0 = _mm_sub_pd(_mm_set_pd(r[1][t], r[0][t]), c);
          const __m128d e1 = _mm_sub_pd(_mm_set_pd(r[3][t], r[2][t]), c);
          const __m128d e2 = _mm_sub_pd(_mm_set_pd(r[5][t], r[4][t]), c);
          const __m128d e3 = _mm_sub_pd(_mm_set_pd(r[7][t], r[6][t]), c);
          addSquares(a0, a1, a2, a3, e0, e1, e2, e3);
        }
        double root[kLanes];
        rootsOf(a0, a1, a2, a3, root);
        for (std::size_t l = 0; l < kLanes; ++l) upper[which[k + l]] = root[l];
      }
    }
    for (; k < which.size(); ++k) upper[which[k]] = rowDistance(taken[which[k]].second, centre);
  }

  // Nearest and second nearest centre of row x, scanning the centres in norm
  // order from place `first` to before place `last`.
  void scanNorms(std::uint64_t x, const double* after, std::size_t first, std::size_t last,
                 PointUpdateInfo& best) const {
    const std::size_t D = m_d + m_W;
    double b = std::numeric_limits<double>::max(), s = std::numeric_limits<double>::max();
    std::uint64_t bi = m_K, si = m_K;
    auto take = [&](double dz, std::uint64_t z) {
      if (dz < b) {
        s = b;
        si = bi;
        b = dz;
        bi = z;
      } else if (dz < s) {
        s = dz;
        si = z;
      }
    };
    for (std::size_t k = first; k < last; ++k) take(rowDistance(x, after + m_norms[k].second * D), m_norms[k].second);
    best.group = bi;
    best.upper = b;
    best.lower = s;
    best.secondIndex = si;
  }

  // A block search's result (places in the norm order) as centre indices.
  void fromNearest(const EuclideanNearest::NearestTwo& two, PointUpdateInfo& up) const {
    up.group = two.best < m_K ? m_norms[two.best].second : m_K;
    up.secondIndex = two.second < m_K ? m_norms[two.second].second : m_K;
    up.upper = two.bestDistance;
    up.lower = two.secondDistance;
  }

  // Full searches of the selected rows, then (on the calling thread, in the
  // order of the list) the new bounds pushed into the heaps of the rows' new
  // groups.
  std::uint64_t selectCenters(const double* after, const Vec<Selected>& selected, std::uint32_t* assign) {
    const std::size_t D = m_d + m_W;
    m_searched = selected.size();
    Vec<PointUpdateInfo>& updates = m_updates;  // kept from pass to pass: its pages stay mapped
    updates.resize(selected.size());
    const std::uint64_t blocks = (selected.size() + kBlock - 1) / kBlock;
    Vec<std::uint64_t> changed(blocks, 0, *m_allocator);
    // min(threads, selected rows) jobs; a job claims a block of them at a time
    std::atomic<std::uint64_t> nextBlock{0};
    const std::uint64_t searchJobs = std::min<std::uint64_t>(m_threads, selected.size());
    if (searchJobs > 0)
      runRanges(
          searchJobs, searchJobs, namedJob("ZFN_KIB::HamerlyPartition::SelectCenterJob"),
          [&](std::uint64_t, std::uint64_t, std::uint64_t) {
            for (std::uint64_t blk = nextBlock.fetch_add(1); blk < blocks; blk = nextBlock.fetch_add(1)) {
              kibPollCancel();
              const std::size_t begin = blk * kBlock, end = std::min<std::size_t>(selected.size(), begin + kBlock);
              // The annulus of every row of the block: the centres (in norm order) from first to last.
              Vec<EuclideanNearest::RowRange> ranges(end - begin, EuclideanNearest::RowRange{}, *m_allocator);
              for (std::size_t i = begin; i < end; ++i) {
                if (i + kAhead < end && m_d != 0) __builtin_prefetch(m_cont + selected[i + kAhead].row * m_d);
                const Selected& sel = selected[i];
                const double R = std::max(rowDistance(sel.row, after + sel.secondIndex * D), sel.upper);
                const double E = sel.norm;
                EuclideanNearest::RowRange& q = ranges[i - begin];
                q = {sel.row, 0, static_cast<std::uint32_t>(m_K)};
                if (m_normsUsable && std::isfinite(R) && std::isfinite(E)) {
                  // A little slack so that a centre on the annulus edge is not lost to rounding.
                  const double slack = 1e-9 * (std::fabs(E) + R);
                  const double lo = E - R - slack, hi = E + R + slack;
                  const auto it =
                      std::lower_bound(m_norms.begin(), m_norms.end(), lo,
                                       [](const std::pair<double, std::uint64_t>& a, double v) { return a.first < v; });
                  const auto past =
                      std::upper_bound(it, m_norms.end(), hi,
                                       [](double v, const std::pair<double, std::uint64_t>& a) { return v < a.first; });
                  q.from = static_cast<std::uint32_t>(it - m_norms.begin());
                  q.to = static_cast<std::uint32_t>(past - m_norms.begin());
                } else {
                  q.to = 0;  // straight to the search of every centre
                }
              }
              Vec<EuclideanNearest::NearestTwo> found(m_nearest ? ranges.size() : 0, EuclideanNearest::NearestTwo{},
                                                      *m_allocator);
              if (m_nearest) m_nearest->nearestTwo(m_cont, ranges.data(), ranges.size(), found.data());
              for (std::size_t i = begin; i < end; ++i) {
                const Selected& sel = selected[i];
                const EuclideanNearest::RowRange& q = ranges[i - begin];
                PointUpdateInfo& up = updates[i];
                up.row = sel.row;
                if (m_nearest) {
                  fromNearest(found[i - begin], up);
                } else {
                  scanNorms(sel.row, after, q.from, q.to, up);
                }
                // Rounding or a distance off the triangle inequality left fewer than two centres
                // in the annulus: every centre is searched.
                if (up.group >= m_K || up.secondIndex >= m_K) {
                  if (m_nearest) {
                    const EuclideanNearest::RowRange all{sel.row, 0, static_cast<std::uint32_t>(m_K)};
                    EuclideanNearest::NearestTwo two;
                    m_nearest->nearestTwo(m_cont, &all, 1, &two);
                    fromNearest(two, up);
                  } else {
                    scanNorms(sel.row, after, 0, m_K, up);
                  }
                }
                if (up.group >= m_K || up.secondIndex >= m_K) {
                  // No order among the distances (NaN): the row stays, to be searched again.
                  up = {sel.row, sel.group, sel.upper, 0.0, sel.group == 0 ? 1u : 0u};
                }
                if (up.group != sel.group) ++changed[blk];
              }
            }
          });
    std::uint64_t total = 0;
    for (std::uint64_t c : changed) total += c;
    auto apply = [&](const PointUpdateInfo& up) {
      pushPoint(up, m_rows.data(), m_heaps[up.group], m_groups[up.group]);
      assign[up.row] = static_cast<std::uint32_t>(up.group);
    };
    for (const PointUpdateInfo& up : updates) apply(up);
    return total;
  }

  std::uint64_t m_K, m_d, m_W;
  const double* m_cont;
  const std::uint32_t* m_cat;
  Measure m_dist;
  qtk::allocator* m_allocator;
  std::uint32_t m_threads;
  Vec<PointInfo> m_rows;
  Vec<GroupInfo> m_groups;
  Vec<std::pair<double, std::uint64_t>> m_norms;
  Vec<Heap> m_heaps;
  Vec<double> m_origin;
  Vec<double> m_ordered;                      // K x d, the centres in norm order (plain Euclidean only)
  std::optional<EuclideanNearest> m_nearest;  // the block search over m_ordered
  Vec<PointUpdateInfo> m_updates;             // the results of the full searches of one pass
  Vec<Selected> m_selected;                   // the rows of one pass that get a full search
  Vec<std::uint64_t> m_order;                 // m_updates by group, each group in list order
  bool m_normsUsable = true;
  std::uint64_t m_visited = 0;
  std::uint64_t m_searched = 0;
};

}  // namespace ZFN_KIB
