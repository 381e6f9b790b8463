#include "ClusterAnalysis/Kmeans/InitCenters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <string_view>
#include <set>
#include <unordered_map>

#include <Basis/Timer.h>
#include <qtk/random.h>

#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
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
  // The first row of every group of equal rows, in row order; stops at
  // `enough`. Its lists in the engine's allocator.
  using Rows = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;
  Rows distinctRows(std::size_t enough) const {
    qtk::allocator& a = data.allocator();
    std::unordered_map<std::size_t, Rows, std::hash<std::size_t>, std::equal_to<std::size_t>,
                       qtk::stl_allocator<std::pair<const std::size_t, Rows>>>
        seen(0, std::hash<std::size_t>(), std::equal_to<std::size_t>(), a);
    Rows out(a);
    for (std::uint32_t r = 0; r < n && out.size() < enough; ++r) {
      auto& bucket = seen.try_emplace(rowHash(r), a).first->second;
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
  const ClusInitContext::Rows unique = c.distinctRows(c.n);
  if (unique.size() < c.K) raiseNotEnoughUnique(c.K);
  rng.sRand(clusClockSeed());
  std::set<std::uint32_t> positions;
  while (positions.size() < c.K) positions.insert(clusDrawIndex(rng, static_cast<std::uint32_t>(unique.size())));
  std::uint32_t j = 0;
  for (std::uint32_t p : positions) c.copyRow(unique[p], c.centre(j++));
}

// Buffers of the US method's pool, each cell written before it is read, in
// the engine's allocator.
template <class T>
using UsRows = std::vector<T, NodeUninitAllocator<T>>;

// Pool positions of a job between two polls of the cancel flag.
constexpr std::uint64_t kUsPollRows = 4096;

// What the host's job list shows of the US method's jobs: the method, and
// details naming the distance form (Minkowski or another metric, with or
// without a categorical part) and the job's pool positions [begin, end).
RangeDetails usJobDetails(const char* job, bool minkowski, bool categorical) {
  std::string header = std::string(job) + " with " + (minkowski ? "MINKOWSKI distance and " : "") +
                       (categorical ? "true_type." : "false_type.");
  // only the first form ends with a line feed of its own
  if (std::string_view(job) == "SelBestCenterJob" && !minkowski && !categorical) header += '\n';
  return [header](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t) {
    os << header << "begin= " << b << " end= " << e << '\n';
  };
}

// The US method. The pool holds the rows that may still become centres, in
// pool order, each with its score: the sum of its distances to the centres
// chosen so far, in the order they were chosen. At construction centre 0 is
// a drawn row and its nearest rows leave the pool; then each further centre
// is the pool's first highest score (jobs "SelBestCenterJob" over chunks of
// max(500, m / T) positions, one best per chunk, the earliest chunk winning
// ties), takes the last entry in its place, and its nearest rows leave the
// pool (jobs "RmTopKNearestJob" over chunks of max(1000, m / T) positions
// write each entry's distance to the centre; the k smallest as the
// heap-based partial sort by distance alone selects them, k = min(n / K - 1,
// m / 4), leave the pool on the calling thread, the others keep their order
// and add the distance to their score). Each pass of jobs runs in one
// parallel context; the pool changes only on the calling thread.
template <class Measure>
void initUSP(const ClusInitContext& c, const Measure& dist, bool minkowski) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "KMeans:\t use US patent method to init";
  const std::uint32_t neighbours = c.n / c.K - 1;
  const std::uint64_t T = static_cast<std::uint64_t>(std::max(1, c.data.threads()));
  const RangeJobTexts select{"SelBestCenterJob", usJobDetails("SelBestCenterJob", minkowski, c.W > 0)};
  const RangeJobTexts nearest{"RmTopKNearestJob", usJobDetails("RmTopKNearestJob", minkowski, c.W > 0)};
  qtk::rng_mt rng(clusClockSeed());
  const std::uint32_t r0 = clusDrawIndex(rng, c.n);
  c.copyRow(r0, c.centre(0));
  std::size_t m = c.n - 1;
  qtk::allocator& a = c.data.allocator();
  UsRows<std::uint32_t> pool(m, a);
  UsRows<double> score(m, a);
  for (std::size_t p = 0; p < m; ++p) {
    pool[p] = static_cast<std::uint32_t>(p < r0 ? p : p + 1);
    score[p] = 0.0;
  }
  // {distance to the newest centre, pool position} of every entry
  std::vector<std::pair<double, std::uint32_t>, qtk::stl_allocator<std::pair<double, std::uint32_t>>> records(a);
  std::vector<std::uint8_t, qtk::stl_allocator<std::uint8_t>> leaves(a);
  const auto chunks = [](std::size_t size, std::size_t chunk) { return (size + chunk - 1) / chunk; };
  // The rows nearest to centre i leave the pool.
  const auto removeNearest = [&](std::uint32_t i) {
    const double* z = c.centre(i);
    records.resize(m);
    if (m > 0) {
      const std::size_t chunk = std::max<std::size_t>(1000, m / T);
      runChunkedRanges(m, chunks(m, chunk), chunk, nearest, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
        for (std::uint64_t p = b; p < e; ++p) {
          if ((p - b) % kUsPollRows == 0) kibPollCancel();
          records[p] = {dist(c.cont(pool[p]), c.cat(pool[p]), z), static_cast<std::uint32_t>(p)};
        }
      });
    }
    const std::size_t k = std::min<std::size_t>(neighbours, static_cast<std::size_t>(0.25 * static_cast<double>(m)));
    for (std::size_t p = 0; p < m; ++p) score[p] += records[p].first;
    leaves.assign(m, 0);
    if (k > 0) {
      std::partial_sort(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(k), records.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t t = 0; t < k; ++t) leaves[records[t].second] = 1;
    }
    std::size_t w = 0;
    for (std::size_t p = 0; p < m; ++p) {
      if (leaves[p]) continue;
      pool[w] = pool[p];
      score[w] = score[p];
      ++w;
    }
    m = w;
  };
  // Centre i: the pool's first highest score, replaced by the last entry.
  const auto chooseCentre = [&](std::uint32_t i) {
    if (m == 0) {  // no row left to choose: the first row
      c.copyRow(0, c.centre(i));
      return;
    }
    const std::size_t chunk = std::max<std::size_t>(500, m / T);
    const std::size_t n = chunks(m, chunk);
    std::vector<std::pair<double, std::size_t>, qtk::stl_allocator<std::pair<double, std::size_t>>> best(n, {-1.0, 0},
                                                                                                         a);
    runChunkedRanges(m, n, chunk, select, [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
      std::pair<double, std::size_t> own{-1.0, 0};
      for (std::uint64_t p = b; p < e; ++p) {
        if ((p - b) % kUsPollRows == 0) kibPollCancel();
        if (score[p] > own.first) own = {score[p], p};
      }
      best[job] = own;
    });
    std::pair<double, std::size_t> chosen{-1.0, 0};
    for (const auto& r : best)
      if (r.first > chosen.first) chosen = r;
    c.copyRow(pool[chosen.second], c.centre(i));
    pool[chosen.second] = pool[m - 1];
    score[chosen.second] = score[m - 1];
    --m;
  };
  removeNearest(0);
  for (std::uint32_t i = 1; i < c.K; ++i) {
    kibPollCancel();
    chooseCentre(i);
    removeNearest(i);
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
                          [&](const auto& m) { initUSP(c, m, clusterDistanceCode(ctrl.distanceLevel) == MINKOWSKI); });
  }
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Finished initting";
}

}  // namespace ZFN_KIB
