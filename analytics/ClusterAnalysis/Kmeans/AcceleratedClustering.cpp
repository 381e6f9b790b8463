/*
 * Runs k-means while skipping distances that the triangle inequality makes unnecessary.
 * calculateClusters picks Elkan's or Hamerly's bounds once, then alternates centre updates with
 * passes that loosen the bounds by how far the centres moved and recheck the rows they no longer
 * decide. Assignments and centres live in the base class; the bounds last for one call.
 * getArguments must run first, since it refuses or replaces settings the bounds cannot work with.
 */
#include "ClusterAnalysis/Kmeans/AcceleratedClustering.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <qtk/allocator.h>

#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "ClusterAnalysis/Kmeans/HamerlyPartition.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {

// Start value of the upper bounds: about a tenth of the largest double, which leaves room to add a
// centre shift without overflow.
constexpr double kAccelHugeBound = 1.7976931348623158e307;

// Elkan's bounds, taken from the engine's allocator.
using AccelBounds = std::vector<double, qtk::stl_allocator<double>>;

// Row access and the shared centre quantities of one bound pass.
template <class Measure>
struct AccelPass {
  const Measure& dist;
  const double* cont;
  const std::uint32_t* cat;
  std::uint32_t d, W, K;
  std::size_t D;
  const double* centres;

  double toCentre(std::uint64_t r, std::uint32_t j) const {
    return dist(d ? cont + r * d : nullptr, W ? cat + r * W : nullptr, centres + j * D);
  }
};

// Elkan: upper bound u per row, lower bounds l(r, j) per row and centre.
template <class Measure>
std::uint64_t elkanRun(const AccelPass<Measure>& p, const std::vector<double>& shift, AccelBounds& upper,
                       AccelBounds& lower, std::uint32_t* assign, std::uint32_t n, int threads) {
  const std::uint32_t K = p.K;
  // half holds half the distance between two centres, nearest the smallest of these per centre. A
  // row no farther than that from its own centre has no closer one: at distance 2, with the other
  // centre 5 away, it is at least 3 from that one. With K = 1 nearest stays at the largest double
  // and the rows keep centre 0.
  std::vector<double> half(static_cast<std::size_t>(K) * K, 0.0), nearest(K, std::numeric_limits<double>::max());
  for (std::uint32_t a = 0; a < K; ++a)
    for (std::uint32_t b = a + 1; b < K; ++b) {
      const double h = 0.5 * p.dist(p.centres + a * p.D, p.centres + b * p.D);
      half[a * K + b] = half[b * K + a] = h;
      nearest[a] = std::min(nearest[a], h);
      nearest[b] = std::min(nearest[b], h);
    }
  // one block of rows per thread (the first n mod threads blocks one row
  // longer); with fewer rows than threads the last jobs find no rows
  const std::uint64_t jobs = static_cast<std::uint64_t>(std::max(1, threads));
  std::vector<std::uint64_t> changed(jobs, 0);
  runRanges(n, jobs, namedJob("ZFN_KIB::ElkanPartition::ChooseGroupJob"),
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
              std::vector<bool> known(K);
              for (std::uint64_t r = b; r < e; ++r) {
                kibPollCancel();
                double* l = lower.data() + r * K;
                std::uint32_t best = assign[r];
                const std::uint32_t before = best;
                // The bounds first absorb the centres' moves: the row's own centre may be farther
                // by its shift, another one nearer by its own. A lower bound of 4 with a shift of
                // 1.5 becomes 2.5.
                double u = upper[r] + shift[best];
                for (std::uint32_t j = 0; j < K; ++j) l[j] = std::max(l[j] - shift[j], 0.0);
                if (u > nearest[best]) {
                  bool tight = false;
                  std::fill(known.begin(), known.end(), false);
                  for (std::uint32_t j = 0; j < K; ++j) {
                    if (j == best) continue;
                    // At most three rounds per centre: replace u by the true distance, then l[j]
                    // by the true one, then switch if j is still strictly closer. Ties keep the
                    // current centre, and tight stays true after a switch because u is then exact.
                    while (u > l[j] && u > half[best * K + j]) {
                      if (!tight) {
                        u = l[best] = p.toCentre(r, best);
                        known[best] = true;
                        tight = true;
                      } else if (!known[j]) {
                        l[j] = p.toCentre(r, j);
                        known[j] = true;
                      } else {
                        best = j;
                        u = l[j];
                        break;
                      }
                    }
                  }
                }
                upper[r] = u;
                assign[r] = best;
                if (best != before) ++changed[job];
              }
            });
  std::uint64_t total = 0;
  for (std::uint64_t c : changed) total += c;
  return total;
}

}  // namespace

void AcceleratedClustering::getArguments(const KoltCommonObjects::InternalTable* params) {
  // The base class has already refused Minkowski powers that are not above 0, NaN included.
  // Between 0 and 1 the triangle inequality fails, and the bounds would skip centres that are
  // closer.
  ClusPartition::getArguments(params);
  if (m_ctrl.distanceLevel == 3 && m_ctrl.minkowskiPower < 1.0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", m_ctrl.minkowskiPower, "PARA", "MINKOWSKI_POWER", "APPEND",
              "The accelerated k-means needs a metric: it must be at least 1");
  // Levels outside 1 to 5 (cosine included) run as Euclidean, and the model records that.
  if (m_ctrl.distanceLevel < 1 || m_ctrl.distanceLevel > 5) m_ctrl.distanceLevel = 2;
}

void AcceleratedClustering::calculateClusters() {
  kibPollCancel();
  if (m_ctrl.distanceLevel == 5 && m_d != 0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", 5, "PARA", "DISTANCE_LEVEL", "APPEND",
              "Jaccard distance only support category input");
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Begin to calculate the clusters";
  chooseInitCenters();
  const std::uint32_t K = static_cast<std::uint32_t>(m_ctrl.groupNumber);
  const std::size_t D = totalWidth();
  m_assign.assign(m_n, 0u);
  // Filled after the last pass, since the bounds kept meanwhile may be looser than the true
  // distances.
  m_dist.assign(m_n, 0.0);
  // With more than 5 values per row and 1,000,000 rows, K = 100 gives 8e8 bytes and Elkan, K = 126
  // gives 1.008e9 and Hamerly. The product is taken in double, so it cannot wrap around.
  m_elkan = m_memoryMode == 1 ||
            (m_memoryMode != 2 && D > 5 && static_cast<double>(m_n) * 8.0 * static_cast<double>(K) <= 1e9);
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << (m_elkan ? "choose Elkan method\n" : "choose Hamerly method\n");
  // The rows' bounds, asked for before they are taken: Elkan's upper bound
  // and lower bound to each centre, Hamerly's bounds record and heap entry
  // (16 bytes, up to three times that while a heap grows).
  kibRequireMemory(*m_alloc,
                   static_cast<long double>(m_n) * (m_elkan ? 8.0L * (static_cast<long double>(K) + 1.0L) : 80.0L),
                   "the bounds of " + std::to_string(m_n) + " rows to GROUP_NUMBER " + std::to_string(K) + " centres");
  withClusterDistance(
      m_ctrl.distanceLevel, m_d, m_W, m_ctrl.categoryWeight, m_ctrl.minkowskiPower, [&](const auto& dist) {
        // p keeps the address of the centre data, so updateCenters must overwrite m_centres in
        // place and not reallocate it.
        AccelPass<std::decay_t<decltype(dist)>> p{dist, m_cont.data(), m_cat.data(), m_d, m_W, K, D, m_centres.data()};
        using Hamerly = HamerlyPartition<std::decay_t<decltype(dist)>>;
        AccelBounds upper(m_elkan ? m_n : 0, kAccelHugeBound, *m_alloc);
        AccelBounds lower(m_elkan ? static_cast<std::size_t>(m_n) * K : 0, 0.0, *m_alloc);
        KibInPtr<Hamerly> hamerly;
        if (!m_elkan)
          hamerly = kibMakeIn<Hamerly>(*m_alloc, K, m_d, m_W, m_n, p.cont, p.cat, dist, *m_alloc, m_threads);
        std::vector<double> previous(K * D, 0.0), shift(K, 0.0);
        m_hamerlyVisits = 0;
        auto run = [&] {
          if (hamerly) {
            const std::uint64_t changed = hamerly->run(previous.data(), m_centres.data(), m_assign.data());
            m_hamerlyVisits += hamerly->visitedRows();
            return changed;
          }
          for (std::uint32_t j = 0; j < K; ++j) shift[j] = dist(previous.data() + j * D, m_centres.data() + j * D);
          return elkanRun(p, shift, upper, lower, m_assign.data(), m_n, m_threads);
        };
        m_passes = m_updates = 0;
        run();
        ++m_passes;
        std::uint64_t changed = m_n;
        int i = 0;
        // MAX_ITERATION 0 keeps the assignment to the starting centres; otherwise it counts centre
        // updates, not passes.
        while (m_ctrl.maxIteration != 0 && m_n != 0) {
          // Saved before updateCenters overwrites the centres; otherwise the shifts would come out
          // as zero and outdated bounds would be taken as valid.
          previous = m_centres;
          updateCenters();
          changed = run();
          ++m_passes;
          ++i;
          if (changed == 0 || i == m_ctrl.maxIteration) break;
        }
        // each row's distance to its centre, on the calling thread
        for (std::uint64_t r = 0; r < m_n; ++r) m_dist[r] = p.toCentre(r, m_assign[r]);
        if (changed != 0 && i == m_ctrl.maxIteration) {
          KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Reach to the max iterator times.\t";
        }
      });
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Finished calculating the clusters";
}

}  // namespace ZFN_KIB
