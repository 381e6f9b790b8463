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

// Buffers of every row or pool position of the US method, each cell written
// by its chunk jobs before it is read (so the jobs also take the first touch
// of the fresh pages).
template <class T>
using UsRows = std::vector<T, UninitAllocator<T>>;

// The number of distances the US method samples per centre to bound the
// k-th smallest one.
constexpr std::size_t kUsSampleSize = 4096;

// The US method: pool rows keep their row numbers; the pool order follows
// the removals (a chosen row is replaced by the last entry, nearest rows
// leave with the order of the rest kept).
template <class Measure>
void initUSP(const ClusInitContext& c, const Measure& dist) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "KMeans:\t use US patent method to init";
  const std::uint32_t neighbours = c.n / c.K - 1;
  qtk::rng_mt rng(clusClockSeed());
  const std::uint32_t r0 = clusDrawIndex(rng, c.n);
  c.copyRow(r0, c.centre(0));
  auto rowDist = [&](std::uint32_t r, const double* z) { return dist(c.cont(r), c.cat(r), z); };
  const std::size_t threads = static_cast<std::size_t>(std::max(1, c.data.threads()));
  // Pool positions [0, m) in chunks of `chunk`, one work item per chunk.
  auto runChunks = [&](const char* name, std::size_t m, std::size_t chunk, const auto& body) {
    const std::size_t count = (m + chunk - 1) / chunk;
    kibRunItems(name, static_cast<std::uint32_t>(threads), static_cast<std::uint32_t>(count), c.data.allocator(),
                [&](std::uint32_t item) {
                  const std::size_t f = static_cast<std::size_t>(item) * chunk;
                  body(item, f, std::min(f + chunk, m));
                });
  };
  const std::size_t rowChunk = std::max<std::size_t>(1000, c.n / threads);
  UsRows<std::uint32_t> pool(c.n - 1);
  runChunks("RmTopKNearestJob", pool.size(), rowChunk, [&](std::uint32_t, std::size_t b, std::size_t e) {
    for (std::size_t p = b; p < e; ++p) pool[p] = static_cast<std::uint32_t>(p < r0 ? p : p + 1);
  });
  // The k records of smallest distance as the heap-based partial sort by
  // distance alone selects them (a later record displaces the largest kept
  // one only when strictly smaller). The k-th smallest distance v of all
  // follows from a sample: the chunk jobs that compute the distances also
  // keep every s-th of them; the sample's order statistics around rank k / m
  // bound v from both sides, a second chunk pass counts the distances below
  // the lower bound and keeps those within the bounds, and v is found among
  // these few (when the bounds miss it, all distances are kept and v found
  // among them). When no more than k records lie at or below v (no surplus
  // tie at v, no NaN) the selection is exactly the records at or below v.
  // Otherwise the partial sort runs on the calling thread. The rest of the
  // pool and its scores move into the second buffers in chunk jobs, each
  // chunk at the offset of the rows the chunks before it keep; the same jobs
  // find the pool's first highest score for the next centre. The distance,
  // flag, pool, score and per-chunk buffers are sized once and reused for
  // every centre.
  // Each pool row's score, the sum of its distances to the centres chosen
  // so far, by pool position (it moves with its row): it grows by the
  // distance to each new centre (added in the order the centres are chosen,
  // so the same sum as adding them all again at every step).
  UsRows<double> score(pool.size()), nextScore;
  runChunks("SelBestCenterJob", pool.size(), rowChunk, [&](std::uint32_t, std::size_t b, std::size_t e) {
    std::fill(score.begin() + static_cast<std::ptrdiff_t>(b), score.begin() + static_cast<std::ptrdiff_t>(e), 0.0);
  });
  auto addDistances = [&](std::uint32_t i) {
    const std::size_t m = pool.size();
    runChunks("SelBestCenterJob", m, std::max<std::size_t>(500, m / threads),
              [&](std::uint32_t, std::size_t b, std::size_t e) {
                for (std::size_t p = b; p < e; ++p) score[p] += rowDist(pool[p], c.centre(i));
              });
  };
  struct Best {
    double score;
    std::size_t position;
  };
  // Each chunk keeps its first highest score; the chunks are merged in order,
  // a later one winning only when strictly higher: the serial choice.
  auto firstHighest = [](const std::vector<Best>& results) {
    Best best{-1.0, 0};
    for (const Best& r : results)
      if (r.score > best.score) best = r;
    return best;
  };
  UsRows<double> rec;
  UsRows<std::uint8_t> drop;
  UsRows<std::uint32_t> nextPool;
  std::vector<std::vector<double>> sample, within;
  std::vector<Best> chunkBest;
  std::vector<double> all;
  rec.reserve(pool.size());
  drop.reserve(pool.size());
  nextPool.reserve(pool.size());
  nextScore.reserve(pool.size());
  // Set by removeNearest when its compaction found the next centre's row.
  bool bestFresh = false;
  Best nextBest{-1.0, 0};
  auto removeNearest = [&](std::uint32_t i) {
    bestFresh = false;
    const std::size_t m = pool.size();
    const std::size_t k = std::min<std::size_t>(neighbours, static_cast<std::size_t>(0.25 * static_cast<double>(m)));
    if (k == 0) {
      if (i + 1 < c.K) addDistances(i);
      return;
    }
    rec.resize(m);
    const std::size_t chunk = std::max<std::size_t>(1000, m / threads);
    const std::size_t chunks = (m + chunk - 1) / chunk;
    const std::size_t stride = std::max<std::size_t>(1, m / kUsSampleSize);
    sample.resize(chunks);
    within.resize(chunks);
    std::vector<std::uint8_t> hasNaN(chunks, 0);
    runChunks("RmTopKNearestJob", m, chunk, [&](std::uint32_t item, std::size_t b, std::size_t e) {
      for (std::size_t p = b; p < e; ++p) {
        const double d = rowDist(pool[p], c.centre(i));
        score[p] += d;
        rec[p] = d;
        if (std::isnan(d)) hasNaN[item] = 1;
      }
      std::vector<double>& own = sample[item];
      own.clear();
      for (std::size_t p = (b + stride - 1) / stride * stride; p < e; p += stride) own.push_back(rec[p]);
    });
    bool exact = std::none_of(hasNaN.begin(), hasNaN.end(), [](std::uint8_t f) { return f != 0; });
    std::vector<std::size_t> kept(chunks, 0), below(chunks, 0);
    double v = 0.0;
    if (exact) {
      all.clear();
      for (const auto& own : sample) all.insert(all.end(), own.begin(), own.end());
      // The sample position of rank k / m and a margin of five standard
      // deviations of the sample's count below it (plus a few positions).
      const double S = static_cast<double>(all.size()), q = static_cast<double>(k) / static_cast<double>(m);
      const double at = q * S, margin = 5.0 * std::sqrt(S * q * (1.0 - q)) + 8.0;
      const double loAt = std::floor(at - margin), hiAt = std::ceil(at + margin);
      const double inf = std::numeric_limits<double>::infinity();
      // The two order statistics by two selections instead of a sort: the
      // upper one over the whole sample, the lower one among the values
      // placed before it (loAt < hiAt, so it lies there).
      double lo = -inf, hi = inf;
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
      for (int attempt = 0;; ++attempt) {
        runChunks("RmTopKNearestJob", m, chunk, [&](std::uint32_t item, std::size_t b, std::size_t e) {
          std::size_t count = 0;
          std::vector<double>& own = within[item];
          own.clear();
          for (std::size_t p = b; p < e; ++p) {
            const double d = rec[p];
            if (d < lo)
              ++count;
            else if (d <= hi)
              own.push_back(d);
          }
          below[item] = count;
        });
        std::size_t B = 0, C = 0;
        for (std::size_t t = 0; t < chunks; ++t) {
          B += below[t];
          C += within[t].size();
        }
        if (attempt == 0 && !(B < k && k <= B + C)) {
          lo = -inf;  // the bounds missed v: every distance lies within these
          hi = inf;
          continue;
        }
        all.clear();
        for (const auto& own : within) all.insert(all.end(), own.begin(), own.end());
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k - B - 1), all.end());
        v = all[k - B - 1];
        break;
      }
      std::size_t total = 0;
      for (std::size_t t = 0; t < chunks; ++t) {
        const std::size_t dropped =
            below[t] + static_cast<std::size_t>(
                           std::count_if(within[t].begin(), within[t].end(), [v](double d) { return d <= v; }));
        kept[t] = (std::min(t * chunk + chunk, m) - t * chunk) - dropped;
        total += dropped;
      }
      exact = total == k;
    }
    if (!exact) {
      drop.resize(m);
      std::vector<std::pair<double, std::uint32_t>> byDistance(m);
      for (std::size_t p = 0; p < m; ++p) byDistance[p] = {rec[p], static_cast<std::uint32_t>(p)};
      std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(k), byDistance.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; });
      std::fill(drop.begin(), drop.end(), std::uint8_t{0});
      for (std::size_t t = 0; t < k; ++t) drop[byDistance[t].second] = 1;
      for (std::size_t t = 0; t < chunks; ++t) {
        const std::size_t b = t * chunk, e = std::min(b + chunk, m);
        kept[t] = (e - b) - static_cast<std::size_t>(std::count(drop.begin() + static_cast<std::ptrdiff_t>(b),
                                                                drop.begin() + static_cast<std::ptrdiff_t>(e), 1));
      }
    }
    std::vector<std::size_t> offset(chunks, 0);
    for (std::size_t t = 1; t < chunks; ++t) offset[t] = offset[t - 1] + kept[t - 1];
    nextPool.resize(m - k);
    nextScore.resize(m - k);
    chunkBest.assign(chunks, Best{-1.0, 0});
    runChunks("RmTopKNearestJob", m, chunk, [&](std::uint32_t item, std::size_t b, std::size_t e) {
      std::size_t w = offset[item];
      Best best{-1.0, 0};
      for (std::size_t p = b; p < e; ++p) {
        if (exact ? rec[p] <= v : drop[p] != 0) continue;
        const double sc = score[p];
        if (sc > best.score) best = {sc, w};
        nextScore[w] = sc;
        nextPool[w++] = pool[p];
      }
      chunkBest[item] = best;
    });
    pool.swap(nextPool);
    score.swap(nextScore);
    nextBest = firstHighest(chunkBest);
    bestFresh = true;
  };
  // The pool after the last centre is not read: its removal is skipped.
  if (c.K > 1) removeNearest(0);
  for (std::uint32_t i = 1; i < c.K; ++i) {
    if (!bestFresh) {
      const std::size_t m = pool.size(), chunk = std::max<std::size_t>(500, m / threads);
      std::vector<Best> results(m / chunk + 1, Best{-1.0, 0});
      runChunks("SelBestCenterJob", m, chunk, [&](std::uint32_t item, std::size_t b, std::size_t e) {
        Best best{-1.0, 0};
        for (std::size_t p = b; p < e; ++p)
          if (score[p] > best.score) best = {score[p], p};
        results[item] = best;
      });
      nextBest = firstHighest(results);
    }
    const std::size_t bestPos = nextBest.position;
    if (pool.empty()) {
      c.copyRow(0, c.centre(i));
    } else {
      c.copyRow(pool[bestPos], c.centre(i));
      pool[bestPos] = pool.back();
      pool.pop_back();
      score[bestPos] = score.back();
      score.pop_back();
    }
    if (i + 1 < c.K) removeNearest(i);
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
