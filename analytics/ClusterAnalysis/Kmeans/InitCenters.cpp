#include "ClusterAnalysis/Kmeans/InitCenters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>

#include <Basis/Timer.h>
#include <qtk/random.h>

#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"
#include "Utilities/Kits/UninitAllocator.h"

namespace ZFN_KIB {

namespace {

struct ClusInitContext {
  const ClusteringBase& data;
  std::uint32_t K, d, W, D, n;
  std::vector<double>& centres;

  double* centre(std::uint32_t j) const { return centres.data() + static_cast<std::size_t>(j) * D; }
  const double* cont(std::uint32_t r) const { return d ? data.contBlock() + static_cast<std::size_t>(r) * d : nullptr; }
  const std::uint32_t* cat(std::uint32_t r) const {
    return W ? data.catBlock() + static_cast<std::size_t>(r) * W : nullptr;
  }
  void copyRow(std::uint32_t r, double* out) const {
    for (std::uint32_t k = 0; k < d; ++k) out[k] = cont(r)[k];
    for (std::uint32_t k = 0; k < W; ++k) out[d + k] = static_cast<double>(cat(r)[k]);
  }
  bool rowsEqual(std::uint32_t a, std::uint32_t b) const {
    for (std::uint32_t k = 0; k < d; ++k)
      if (!(cont(a)[k] == cont(b)[k])) return false;
    return W == 0 || std::memcmp(cat(a), cat(b), sizeof(std::uint32_t) * W) == 0;
  }
  std::size_t rowHash(std::uint32_t r) const {
    std::size_t h = 0;
    for (std::uint32_t k = 0; k < d; ++k) h = h * 1000003u ^ std::hash<double>()(cont(r)[k]);
    for (std::uint32_t k = 0; k < W; ++k) h = h * 31u + cat(r)[k];
    return h;
  }
  bool centresDistinct() const {
    for (std::uint32_t a = 0; a < K; ++a)
      for (std::uint32_t b = a + 1; b < K; ++b) {
        bool same = true;
        for (std::uint32_t k = 0; k < D && same; ++k) same = centre(a)[k] == centre(b)[k];
        if (same) return false;
      }
    return true;
  }
  // The first row of every group of equal rows, in row order; stops at `enough`.
  std::vector<std::uint32_t> distinctRows(std::size_t enough) const {
    std::unordered_map<std::size_t, std::vector<std::uint32_t>> seen;
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < n && out.size() < enough; ++r) {
      auto& bucket = seen[rowHash(r)];
      bool dup = false;
      for (std::uint32_t o : bucket)
        if (rowsEqual(o, r)) {
          dup = true;
          break;
        }
      if (!dup) {
        bucket.push_back(r);
        out.push_back(r);
      }
    }
    return out;
  }
};

std::uint32_t clusDrawIndex(qtk::rng_mt& rng, std::uint32_t n) {
  std::uint32_t r = rng.uRand0();
  if (r == 0xFFFFFFFFu) r = 0;
  return r % n;
}

long long clusClockSeed() { return static_cast<long long>(Basis::Timer::s_fMicroTimer()); }

[[noreturn]] void raiseNotEnoughUnique(std::uint32_t K) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Kmeans: don't have enough unique data points, exit.";
  KIB_RAISE(ERR_KIB_CLUSTER_NOT_ENOUGH_UNIQUE_DATA, "VAL", static_cast<int>(K));
}

void initFirstK(const ClusInitContext& c) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "KMeans\tuse first k init method";
  for (std::uint32_t j = 0; j < c.K; ++j) c.copyRow(j, c.centre(j));
}

void initRandomWithReplacement(const ClusInitContext& c) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Kmeans:\tuse random init method with replacement";
  qtk::rng_mt rng(clusClockSeed());
  std::vector<double> row(c.D);
  const std::uint32_t draws = c.K > 1 ? c.K - 1 : 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::uint32_t j = 0; j < c.K; ++j) {
      double* z = c.centre(j);
      std::fill(z, z + c.D, 0.0);
      for (std::uint32_t t = 0; t < draws; ++t) {
        c.copyRow(clusDrawIndex(rng, c.n), row.data());
        for (std::uint32_t k = 0; k < c.D; ++k) z[k] += row[k];
      }
      for (std::uint32_t k = 0; k < c.D; ++k) z[k] /= static_cast<double>(draws);
    }
    if (c.centresDistinct()) return;
  }
  if (c.distinctRows(c.K).size() < c.K) raiseNotEnoughUnique(c.K);
}

void initRandomWithoutReplacement(const ClusInitContext& c) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Kmeans:\tuse random init method without replacement";
  qtk::rng_mt rng;
  for (int attempt = 0; attempt < 100; ++attempt) {
    rng.sRand(clusClockSeed());
    std::set<std::uint32_t> drawn;
    for (std::uint32_t j = 0; j < c.K;) {
      const std::uint32_t r = clusDrawIndex(rng, c.n);
      if (!drawn.insert(r).second) continue;
      c.copyRow(r, c.centre(j++));
    }
    if (c.centresDistinct()) return;
  }
  const std::vector<std::uint32_t> unique = c.distinctRows(c.n);
  if (unique.size() < c.K) raiseNotEnoughUnique(c.K);
  rng.sRand(clusClockSeed());
  std::set<std::uint32_t> positions;
  while (positions.size() < c.K) positions.insert(clusDrawIndex(rng, static_cast<std::uint32_t>(unique.size())));
  std::uint32_t j = 0;
  for (std::uint32_t p : positions) c.copyRow(unique[p], c.centre(j++));
}

// Buffers of the US method's pool, each cell written by its segment's job
// before it is read (so the jobs also take the first touch of the fresh
// pages).
template <class T>
using UsRows = std::vector<T, UninitAllocator<T>>;

// The number of distances the US method samples per centre to bound the
// k-th smallest one.
constexpr std::size_t kUsSampleSize = 4096;

// Segments of the pool per job: rows leave the segments unevenly, so each
// job takes several in turn.
constexpr std::size_t kUsSegmentsPerJob = 4;

constexpr std::size_t kUsNoCell = std::numeric_limits<std::size_t>::max();

// The bins of equal width between the sampled bounds by which the pass
// sorts the distances within them.
constexpr std::size_t kUsBins = 1024;

// A pool entry's score and cell; the first highest score wins (a later
// entry only when strictly higher), nothing below the start of -1.
struct UsBest {
  double score = -1.0;
  std::size_t cell = kUsNoCell;
};

// A pool entry whose distance to the new centre lies within the sampled
// bounds of the k-th smallest one.
struct UsNear {
  double distance, score;
  std::size_t cell;
};

// Equal-width bins over [lo, hi] (one bin when a bound is infinite or both
// are equal); a larger distance never falls in a lower bin.
struct UsBins {
  double lo = 0.0, scale = 0.0;
  std::size_t count = 1;
  UsBins(double from, double to) {
    if (std::isfinite(from) && std::isfinite(to) && to > from) {
      lo = from;
      count = kUsBins;
      scale = static_cast<double>(count) / (to - from);
    }
  }
  std::size_t of(double d) const {
    if (count == 1) return 0;
    const double x = (d - lo) * scale;
    return x < static_cast<double>(count) ? static_cast<std::size_t>(x) : count - 1;
  }
};

// A pass's distances below the lower bound, whether one was NaN, and the
// first highest score among the entries above the upper bound.
struct UsCounts {
  std::size_t below = 0;
  bool nan = false;
  UsBest best;
};

// The pool in segments: segment t owns the cells [base, base + capacity) of
// the row, score and distance buffers and keeps its entries at the front,
// [base, base + size), in pool order; the pool is the segments' entries in
// segment order. Each pass of a segment's job squeezes out in place the
// entries that left it, so no pool is copied. Each segment on cache lines
// of its own (its job writes it).
struct alignas(64) UsSegment {
  std::size_t base = 0, size = 0;
  // The last pass over the segment: its distances below the lower bound,
  // whether one was NaN, the first highest score among the entries above
  // the upper bound, the entries within the bounds, the sampled distances.
  UsCounts counts;
  // The entries within the bounds sorted by bin (in pool order within a
  // bin), where each bin starts, and its first highest score.
  std::vector<UsNear> within, unsorted;
  std::vector<std::size_t> binStart, binFill;
  std::vector<UsBest> binBest;
  std::vector<double> sample;

  void sortWithin(const UsBins& bins) {
    binStart.assign(bins.count + 1, 0);
    binBest.assign(bins.count, UsBest{});
    for (const UsNear& e : within) ++binStart[bins.of(e.distance) + 1];
    for (std::size_t b = 0; b < bins.count; ++b) binStart[b + 1] += binStart[b];
    binFill.assign(binStart.begin(), binStart.end() - 1);
    unsorted.swap(within);
    within.resize(unsorted.size());
    for (const UsNear& e : unsorted) {
      const std::size_t b = bins.of(e.distance);
      within[binFill[b]++] = e;
      if (e.score > binBest[b].score) binBest[b] = {e.score, e.cell};
    }
  }
};

// The higher score, or the earlier cell at equal scores (the first highest
// of two entries of one segment).
inline void usTakeBetter(UsBest& best, double score, std::size_t cell) {
  if (score > best.score || (score == best.score && cell < best.cell)) best = {score, cell};
}

// Which entries of the last pass stay in the pool: all (nothing was
// removed), those farther than the k-th smallest distance, or those the
// partial sort left unflagged.
enum class UsKeep { ALL, FARTHER, UNFLAGGED };

// The US method. Per centre one pass of the segments' jobs removes the
// previous centre's nearest rows, puts the last pool entry in place of the
// chosen centre, adds every remaining row's distance to the new centre to
// its score (the sum of its distances to the centres so far, in the order
// they were chosen) and finds the k records of smallest distance as the
// heap-based partial sort by distance alone selects them (a later record
// displaces the largest kept one only when strictly smaller): the k-th
// smallest distance v is bounded from both sides by the order statistics
// around rank k / m of a sample taken before the pass, the pass counts the
// distances below the lower bound and keeps those within the bounds sorted
// into bins, and v is found among the few of the bin that holds its rank
// (when the bounds miss it, all distances are kept and v found among them).
// When no more than k records lie at or below v (no surplus tie at v, no
// NaN) the selection is exactly the records at or below v, and the next
// centre is the first highest score above v, from the pass's best above the
// upper bound, the best of the higher bins and v's bin. Otherwise the
// partial sort runs on the calling thread and flags the records. The
// removal itself waits for the next pass; after the last centre's choice
// there is none.
template <class Measure>
void initUSP(const ClusInitContext& c, const Measure& dist) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "KMeans:\t use US patent method to init";
  const std::uint32_t neighbours = c.n / c.K - 1;
  qtk::rng_mt rng(clusClockSeed());
  const std::uint32_t r0 = clusDrawIndex(rng, c.n);
  c.copyRow(r0, c.centre(0));
  if (c.K < 2) return;
  auto rowDist = [&](std::uint32_t r, const double* z) { return dist(c.cont(r), c.cat(r), z); };
  const std::size_t threads = static_cast<std::size_t>(std::max(1, c.data.threads()));
  const std::size_t cells = c.n - 1;
  const std::size_t segments =
      threads < 2 ? 1 : std::max<std::size_t>(1, std::min(threads * kUsSegmentsPerJob, cells / 1000));
  const std::size_t capacity = (cells + segments - 1) / segments;
  std::vector<UsSegment> seg(segments);
  for (std::size_t t = 0; t < segments; ++t) {
    seg[t].base = std::min(cells, t * capacity);
    seg[t].size = std::min(cells, seg[t].base + capacity) - seg[t].base;
  }
  auto runSegments = [&](const auto& body) {
    kibRunItems(KibJobTexts{"RmTopKNearestJob", "RmTopKNearestJob", ""}, static_cast<std::uint32_t>(threads),
                static_cast<std::uint32_t>(segments), c.data.allocator(), [&](std::uint32_t t) { body(seg[t]); });
  };
  UsRows<std::uint32_t> pool(cells);
  UsRows<double> score(cells), rec(cells);
  UsRows<std::uint8_t> drop;
  // The last pass's removal, still to be applied: the rule, the k-th
  // smallest distance, the chosen centre's cell and the last entry's cell
  // (with its row and score) that takes the centre's place.
  bool first = true;
  UsKeep keep = UsKeep::ALL;
  double cut = 0.0;
  std::size_t centreCell = kUsNoCell, lastCell = kUsNoCell;
  std::uint32_t lastRow = 0;
  double lastScore = 0.0;
  auto kept = [&](std::size_t cell) {
    return keep == UsKeep::ALL || (keep == UsKeep::FARTHER ? rec[cell] > cut : drop[cell] == 0);
  };
  // The pool entry at a segment's index j before the pending removal: its
  // row and score, or false when it leaves the pool (removed, or the last
  // entry that takes the centre's place).
  auto entry = [&](const UsSegment& s, std::size_t j, std::uint32_t& row, double& sc) {
    const std::size_t cell = s.base + j;
    if (first) {
      row = static_cast<std::uint32_t>(cell < r0 ? cell : cell + 1);
      sc = 0.0;
      return true;
    }
    if (cell == lastCell || !kept(cell)) return false;
    if (cell == centreCell) {
      row = lastRow;
      sc = lastScore;
    } else {
      row = pool[cell];
      sc = score[cell];
    }
    return true;
  };
  std::vector<double> all;
  std::vector<std::size_t> before(segments);
  std::size_t m = cells;
  for (std::uint32_t i = 0; i + 1 < c.K; ++i) {
    const double* z = c.centre(i);
    const std::size_t k = std::min<std::size_t>(neighbours, static_cast<std::size_t>(0.25 * static_cast<double>(m)));
    const double inf = std::numeric_limits<double>::infinity();
    double lo = -inf, hi = inf;
    if (k == 0) {
      hi = -inf;  // nothing to select: every entry a candidate of the next centre
    } else {
      // Every stride-th pool position before the pass (positions counted
      // before the pending removal: the sample only bounds v).
      const std::size_t stride = std::max<std::size_t>(1, m / kUsSampleSize);
      for (std::size_t t = 0, p = 0; t < segments; p += seg[t++].size) before[t] = p;
      runSegments([&](UsSegment& s) {
        s.sample.clear();
        const std::size_t t = static_cast<std::size_t>(&s - seg.data());
        std::uint32_t row = 0;
        double sc = 0.0;
        for (std::size_t j = (stride - before[t] % stride) % stride; j < s.size; j += stride)
          if (entry(s, j, row, sc)) s.sample.push_back(rowDist(row, z));
      });
      all.clear();
      for (const UsSegment& s : seg) all.insert(all.end(), s.sample.begin(), s.sample.end());
      // The sample position of rank k / m and a margin of five standard
      // deviations of the sample's count below it (plus a few positions).
      const double S = static_cast<double>(all.size()), q = static_cast<double>(k) / static_cast<double>(m);
      const double at = q * S, margin = 5.0 * std::sqrt(S * q * (1.0 - q)) + 8.0;
      const double loAt = std::floor(at - margin), hiAt = std::ceil(at + margin);
      // The two order statistics by two selections instead of a sort: the
      // upper one over the whole sample, the lower one among the values
      // placed before it (loAt < hiAt, so it lies there).
      auto upper = all.end();
      if (hiAt < S) {
        upper = all.begin() + static_cast<std::ptrdiff_t>(hiAt);
        std::nth_element(all.begin(), upper, all.end());
        hi = *upper;
      }
      if (loAt >= 0.0) {
        const auto lower = all.begin() + static_cast<std::ptrdiff_t>(loAt);
        std::nth_element(all.begin(), lower, upper);
        lo = *lower;
      }
    }
    const UsBins bins(lo, hi);
    // Each entry's distance counted below lo, kept within [lo, hi], or a
    // candidate of the next centre above hi.
    runSegments([&](UsSegment& s) {
      UsCounts n;
      std::vector<UsNear>& within = s.within;
      within.clear();
      std::size_t w = s.base;
      std::uint32_t row = 0;
      double sc = 0.0;
      for (std::size_t j = 0; j < s.size; ++j) {
        if (!entry(s, j, row, sc)) continue;
        const double d = rowDist(row, z);
        sc += d;
        pool[w] = row;
        score[w] = sc;
        rec[w] = d;
        if (d < lo)
          ++n.below;
        else if (d <= hi)
          within.push_back({d, sc, w});
        else if (d > hi) {
          if (sc > n.best.score) n.best = {sc, w};
        } else
          n.nan = true;
        ++w;
      }
      s.size = w - s.base;
      s.counts = n;
      if (k > 0) s.sortWithin(bins);
    });
    first = false;
    m = 0;
    for (const UsSegment& s : seg) m += s.size;
    keep = UsKeep::ALL;
    UsBest best;
    if (k > 0) {
      const bool nan = std::any_of(seg.begin(), seg.end(), [](const UsSegment& s) { return s.counts.nan; });
      std::size_t B = 0, C = 0;
      for (const UsSegment& s : seg) {
        B += s.counts.below;
        C += s.within.size();
      }
      if (!nan && !(B < k && k <= B + C)) {
        // The bounds missed v: every distance lies within these.
        const UsBins one(-inf, inf);
        runSegments([&](UsSegment& s) {
          s.counts = UsCounts{};
          s.within.clear();
          for (std::size_t cell = s.base; cell < s.base + s.size; ++cell)
            s.within.push_back({rec[cell], score[cell], cell});
          s.sortWithin(one);
        });
        B = 0;
      }
      std::size_t removed = 0, inBin = 0;
      double v = 0.0;
      if (!nan) {
        // The bin of rank k - B among the distances within the bounds, then
        // v among that bin's few.
        const std::size_t rank = k - B, bins = seg[0].binBest.size();
        std::size_t below = 0;
        for (; inBin < bins; ++inBin) {
          std::size_t count = 0;
          for (const UsSegment& s : seg) count += s.binStart[inBin + 1] - s.binStart[inBin];
          if (below + count >= rank) break;
          below += count;
        }
        all.clear();
        for (const UsSegment& s : seg)
          for (std::size_t e = s.binStart[inBin]; e < s.binStart[inBin + 1]; ++e) all.push_back(s.within[e].distance);
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rank - below - 1), all.end());
        v = all[rank - below - 1];
        removed = B + below +
                  static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [v](double d) { return d <= v; }));
      }
      if (!nan && removed == k) {
        keep = UsKeep::FARTHER;
        cut = v;
        for (const UsSegment& s : seg) {
          // The segment's kept records: its best above hi, the best of each
          // higher bin, those above v in v's bin.
          UsBest b = s.counts.best;
          for (std::size_t bin = inBin + 1; bin < s.binBest.size(); ++bin)
            usTakeBetter(b, s.binBest[bin].score, s.binBest[bin].cell);
          for (std::size_t e = s.binStart[inBin]; e < s.binStart[inBin + 1]; ++e)
            if (s.within[e].distance > v) usTakeBetter(b, s.within[e].score, s.within[e].cell);
          if (b.score > best.score) best = b;
        }
      } else {
        keep = UsKeep::UNFLAGGED;
        drop.resize(cells);
        std::vector<std::pair<double, std::size_t>> byDistance;
        byDistance.reserve(m);
        for (const UsSegment& s : seg)
          for (std::size_t cell = s.base; cell < s.base + s.size; ++cell) {
            byDistance.emplace_back(rec[cell], cell);
            drop[cell] = 0;
          }
        std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(k), byDistance.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t t = 0; t < k; ++t) drop[byDistance[t].second] = 1;
        for (const UsSegment& s : seg)
          for (std::size_t cell = s.base; cell < s.base + s.size; ++cell)
            if (!drop[cell] && score[cell] > best.score) best = {score[cell], cell};
      }
      m -= k;
    } else {
      for (const UsSegment& s : seg)
        if (s.counts.best.score > best.score) best = s.counts.best;
    }
    // The next centre, replaced in the pool by the last entry (row 0 when
    // the pool is empty).
    centreCell = lastCell = kUsNoCell;
    if (m == 0) {
      c.copyRow(0, c.centre(i + 1));
      continue;
    }
    for (std::size_t t = segments; t-- > 0 && lastCell == kUsNoCell;)
      for (std::size_t cell = seg[t].base + seg[t].size; cell-- > seg[t].base;)
        if (kept(cell)) {
          lastCell = cell;
          break;
        }
    if (best.cell == kUsNoCell)  // no score above -1: the first entry
      for (std::size_t t = 0; t < segments && best.cell == kUsNoCell; ++t)
        for (std::size_t cell = seg[t].base; cell < seg[t].base + seg[t].size; ++cell)
          if (kept(cell)) {
            best.cell = cell;
            break;
          }
    centreCell = best.cell;
    c.copyRow(pool[centreCell], c.centre(i + 1));
    lastRow = pool[lastCell];
    lastScore = score[lastCell];
    --m;
  }
}

}  // namespace

void chooseClusterInitCenters(const ClusteringBase& data, const PartitionControl& ctrl, std::vector<double>& centres) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Begin to init the center point";
  const std::uint32_t K = static_cast<std::uint32_t>(ctrl.groupNumber);
  centres.assign(static_cast<std::size_t>(K) * data.totalWidth(), 0.0);
  ClusInitContext c{data, K, data.contWidth(), data.catWidth(), data.totalWidth(), data.rows(), centres};
  if (K == 0 || c.n == 0) return;
  switch (ctrl.initType) {
    case 1:
      initFirstK(c);
      break;
    case 2:
      initRandomWithReplacement(c);
      break;
    case 3:
      initRandomWithoutReplacement(c);
      break;
    default:
      withClusterDistance(ctrl.distanceLevel, c.d, c.W, ctrl.categoryWeight, ctrl.minkowskiPower,
                          [&](const auto& m) { initUSP(c, m); });
  }
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Finished initting";
}

}  // namespace ZFN_KIB
