/*
 * Builds the merge sequence of hierarchical clustering from pairwise distances. impAlgorithm()
 * sets up an HcState, finds a nearest neighbour for the slots in parallel, then repeats n - 1
 * times: pick the closest pair, update the distances with hcUpdate(), repair the neighbours with
 * hcRepair(). The passes share the HcState and the distance array, and their order matters: the
 * update needs the cluster sizes from before the merge, and the repair needs the updated
 * distances. Within a parallel pass, a job writes only the entries belonging to its own slot
 * range.
 */
#include "ClusterAnalysis/HierarchicalAgglomerate/Agglomeration.h"

#include <algorithm>
#include <atomic>

#include "ClusterAnalysis/HierarchicalAgglomerate/GetDisMatrix.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

constexpr std::uint64_t kHcSlotChunk = 1000;

// Working state, indexed by slot: size is the number of rows in the cluster, nn its neighbour's
// slot (-1 for none) and nnDist the distance to it (-1.0 for none). A slot merged away gets active
// 0 and never returns.
struct HcState {
  const Agglomeration& a;
  HcVector<std::int64_t> size;
  HcVector<std::int64_t> nn;
  HcVector<double> nnDist;
  HcVector<char> active;

  // The array holds a pair once, under its lower slot, so the arguments are swapped when needed. x
  // and y must differ, as a slot has no position for itself.
  double d(std::uint64_t x, std::uint64_t y) const {
    return x < y ? a.distances[condensedIndex(a.n, x, y)] : a.distances[condensedIndex(a.n, y, x)];
  }

  // Nearest active slot above t; a negative best counts as none found yet.
  void scan(std::uint64_t t) {
    std::int64_t best = -1;
    double bestDist = -1.0;
    // The pairs (t, t + 1), (t, t + 2), ... are adjacent in the array, so the scan walks one
    // stretch of memory. The last slot has no such pair; offset 0 is a placeholder the loop never
    // reads.
    const double* row = a.distances + (t + 1 < a.n ? condensedIndex(a.n, t, t + 1) : 0);
    for (std::uint64_t u = t + 1; u < a.n; ++u) {
      if (!active[u]) continue;
      const double v = row[u - t - 1];
      if (bestDist < 0.0 || bestDist > v) {
        bestDist = v;
        best = static_cast<std::int64_t>(u);
      }
    }
    nn[t] = best;
    nnDist[t] = best < 0 ? -1.0 : bestDist;
  }
};

// The new d(i, k) of a merge of j into i (sizes before the merge).
template <HCLinkage M>
double hcLinkage(double dik, double djk, double dij, double ni, double nj, double nk) {
  // Example with dik = 3, djk = 6, ni = 2, nj = 1: single gives 3, complete 6, average 6/3 + 2*3/3
  // = 4, weighted 4.5. For three single rows at squared distance 4 from each other, centroid and
  // median both give 4 - 1 = 3. The final return is the Ward case, (8 + 8 - 4) / 3 = 4, and the
  // only one that uses nk.
  if constexpr (M == HCLinkage::SINGLE) return std::min(dik, djk);
  if constexpr (M == HCLinkage::COMPLETE) return std::max(dik, djk);
  if constexpr (M == HCLinkage::AVERAGE) return nj / (ni + nj) * djk + ni / (ni + nj) * dik;
  if constexpr (M == HCLinkage::WEIGHTED) return (djk + dik) * 0.5;
  if constexpr (M == HCLinkage::CENTROID)
    return nj / (ni + nj) * djk + ni / (ni + nj) * dik - ni * nj / ((ni + nj) * (ni + nj)) * dij;
  if constexpr (M == HCLinkage::MEDIAN) return (djk + dik) * 0.5 - 0.25 * dij;
  return ((nk + nj) * djk + (nk + ni) * dik - nk * dij) / (ni + nj + nk);
}

template <HCLinkage M>
void hcUpdateRange(HcState& s, std::uint64_t i, std::uint64_t j, std::uint64_t begin, std::uint64_t end) {
  // Read once up front: the loop skips k == i and the inactive j, so d(i, j) is not overwritten.
  // Each k writes its own entry d(i, k) and reads d(j, k), which no range changes, so ranges can
  // run side by side.
  const double dij = s.d(i, j);
  const auto ni = static_cast<double>(s.size[i]), nj = static_cast<double>(s.size[j]);
  const std::uint64_t n = s.a.n;
  double* D = s.a.distances;
  for (std::uint64_t k = begin; k < end; ++k) {
    if (k == i || !s.active[k]) continue;
    const std::uint64_t ik = k < i ? condensedIndex(n, k, i) : condensedIndex(n, i, k);
    const double djk = s.d(j, k);
    D[ik] = hcLinkage<M>(D[ik], djk, dij, ni, nj, static_cast<double>(s.size[k]));
  }
}

void hcUpdate(HcState& s, std::uint64_t i, std::uint64_t j, std::uint64_t begin, std::uint64_t end) {
  // Turns the runtime linkage into a template argument once per range, which keeps the choice out
  // of the inner loop.
  switch (s.a.linkage) {
    case HCLinkage::SINGLE:
      return hcUpdateRange<HCLinkage::SINGLE>(s, i, j, begin, end);
    case HCLinkage::COMPLETE:
      return hcUpdateRange<HCLinkage::COMPLETE>(s, i, j, begin, end);
    case HCLinkage::AVERAGE:
      return hcUpdateRange<HCLinkage::AVERAGE>(s, i, j, begin, end);
    case HCLinkage::WEIGHTED:
      return hcUpdateRange<HCLinkage::WEIGHTED>(s, i, j, begin, end);
    case HCLinkage::CENTROID:
      return hcUpdateRange<HCLinkage::CENTROID>(s, i, j, begin, end);
    case HCLinkage::MEDIAN:
      return hcUpdateRange<HCLinkage::MEDIAN>(s, i, j, begin, end);
    case HCLinkage::WARD:
      return hcUpdateRange<HCLinkage::WARD>(s, i, j, begin, end);
  }
}

// The neighbour repair of the slots [begin, end) after j was merged into i.
void hcRepair(HcState& s, std::uint64_t i, std::uint64_t j, std::uint64_t begin, std::uint64_t end) {
  const auto si = static_cast<std::int64_t>(i), sj = static_cast<std::int64_t>(j);
  for (std::uint64_t t = begin; t < end; ++t) {
    if (!s.active[t]) continue;
    // The merge changed the distances to i and removed j, so a slot that pointed at either, and i
    // itself, must search again.
    if (s.nn[t] == si || s.nn[t] == sj || t == i) s.scan(t);
    // For the remaining slots only d(t, i) has changed, so one comparison replaces a scan. A slot
    // at distance 5 from its neighbour switches to i if d(t, i) is now 3.
    if (t != i && t != j && s.nn[t] != si && s.nn[t] != sj) {
      const double v = s.d(t, i);
      if (s.nnDist[t] > v) {
        s.nn[t] = si;
        s.nnDist[t] = v;
      }
    }
  }
}

// body(begin, end) over the slots [0, count) in chunks of 1000, taken one at
// a time from a shared counter by min(threads, chunks) jobs of the parallel
// context, at least one.
template <class F>
void hcChunks(std::uint64_t count, std::uint32_t threads, const char* name, qtk::allocator* jobAllocator, F&& body) {
  // 2500 slots make 3 chunks, so 8 threads still give 3 jobs. A count of 0 gives one job that
  // finds the counter already at the end and never calls body.
  const std::uint64_t chunks = (count + kHcSlotChunk - 1) / kHcSlotChunk;
  const std::uint64_t jobs = std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, chunks));
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{name, fixedDetails(""), nullptr, jobAllocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              for (std::uint64_t b = next.fetch_add(kHcSlotChunk); b < count; b = next.fetch_add(kHcSlotChunk))
                body(b, std::min(count, b + kHcSlotChunk));
            });
}

}  // namespace

void Agglomeration::impAlgorithm(HcVector<std::int32_t>& first, HcVector<std::int32_t>& second,
                                 HcVector<double>& distance) const {
  kibPollCancel();
  qtk::allocator& a = allocator ? *allocator : getGlobalKIBAllocator();
  HcState s{*this, HcVector<std::int64_t>(n, 1, a), HcVector<std::int64_t>(n, -1, a), HcVector<double>(n, -1.0, a),
            HcVector<char>(n, 1, a)};
  // at least one job, also for a single row (whose one slot is never scanned)
  hcChunks(n == 0 ? 0 : n - 1, threads, "GetNNJob", &a, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t t = b; t < e; ++t) s.scan(t);
  });
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "get all nearest neighbor before starting HC successfully!";
  // Range length for the distance update: 10000 slots on 4 threads give 4 jobs of 2500, while 3000
  // slots on 8 threads give 3 jobs of 1000.
  const std::uint64_t h = std::max<std::uint64_t>(kHcSlotChunk, n / std::max<std::uint32_t>(1, threads));
  const std::uint64_t updateJobs = (n + h - 1) / h;
  for (std::uint64_t q = 0; q + 1 < n; ++q) {
    kibPollCancel();
    std::int64_t best = -1;
    double bestDist = -1.0;
    for (std::uint64_t t = 0; t + 1 < n; ++t) {
      // Besides merged slots and those without a neighbour (-1), this passes over slots pointing
      // at slot 0. The repair can point a higher slot at a lower one, and slot 0's own entry
      // already covers that pair.
      if (!s.active[t] || s.nn[t] <= 0) continue;
      if (bestDist < 0.0 || bestDist > s.nnDist[t]) {
        bestDist = s.nnDist[t];
        best = static_cast<std::int64_t>(t);
      }
    }
    if (best < 0) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "no pair of clusters left to merge.");
    const auto i = static_cast<std::uint64_t>(best);
    const auto j = static_cast<std::uint64_t>(s.nn[i]);
    first[q] = static_cast<std::int32_t>(i);
    second[q] = static_cast<std::int32_t>(j);
    distance[q] = s.nnDist[i];
    // Cleared before the update so that k == j is skipped there; the distance of j to itself has
    // no position in the array.
    s.active[j] = 0;
    runChunkedRanges(n, updateJobs, h, RangeJobTexts{"MatUpdateJob", fixedDetails(""), nullptr, &a},
                     [&](std::uint64_t b, std::uint64_t e, std::uint64_t) { hcUpdate(s, i, j, b, e); });
    // Added only after the update, because the linkage formulas weight by the sizes from before
    // the merge.
    s.size[i] += s.size[j];
    hcChunks(n - 1, threads, "UpdateNNJob", &a, [&](std::uint64_t b, std::uint64_t e) { hcRepair(s, i, j, b, e); });
  }
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "finish the HC algorithm";
}

}  // namespace ZFN_KIB
