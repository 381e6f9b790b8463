/*
 * Grows a cluster count k from 1. Each round tests the clusters of the current trial partition in
 * turn; the first one whose projected rows fail the normality test raises k by one and causes a
 * fresh k-means over the whole block. At k = 1 there is no trial yet, so the whole block is the
 * single cluster. The rows gathered per cluster, the projections and the trial engines draw on the
 * caller's allocator, and the caller's block is only read.
 */
#include "ClusterAnalysis/AnomalyDetection/GMeans.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "services/kibDefines.h"
#include "services/kibPreProcess.h"
#include "services/kibCancel.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {
namespace ad {

namespace {

// A trial k-means over an in-memory block: k-means++-like spread start
// (INIT_TYPE 4), Euclidean, at most 100 passes, exit threshold 1e-6.
class SpecClusPart : public ClusPartition {
public:
  SpecClusPart(qtk::allocator& alloc, const double* rows, std::uint32_t X, std::uint32_t d, int threads, int k)
      : ClusPartition(ClusterMethod::KMEANS, alloc) {
    m_cont.assign(rows, rows + static_cast<std::size_t>(X) * d);
    m_n = X;
    m_d = d;
    m_threads = threads;
    for (std::uint32_t i = 0; i < d; ++i) m_attrs.push_back({i, false, 0});
    m_ctrl.groupNumber = k;
    m_ctrl.initType = 4;
    m_ctrl.distanceLevel = 2;
    m_ctrl.maxIteration = 100;
    m_ctrl.exitThreshold = 1e-6;
  }
};

template <class T>
using AdVector = std::vector<T, qtk::stl_allocator<T>>;

// Rows that differ from one another, counted up to `enough`.
std::uint32_t adDistinctRows(const double* block, std::uint32_t n, std::uint32_t d, std::uint32_t enough,
                             qtk::allocator& alloc) {
  // Holds pointers into the block, not copies of rows. Stopping at `enough` bounds the work to n *
  // enough row comparisons. A row with a NaN equals nothing, itself included, so it counts as
  // distinct.
  AdVector<const double*> seen(alloc);
  for (std::uint32_t r = 0; r < n && seen.size() < enough; ++r) {
    const double* x = block + static_cast<std::size_t>(r) * d;
    bool fresh = true;
    for (const double* s : seen)
      if (std::equal(x, x + d, s)) {
        fresh = false;
        break;
      }
    if (fresh) seen.push_back(x);
  }
  return static_cast<std::uint32_t>(seen.size());
}

}  // namespace

double andersonDarlingCorrected(std::span<double> z) {
  std::sort(z.begin(), z.end());
  const std::size_t X = z.size();
  const CalcNormalCDF phi;
  double S = 0.0;
  for (std::size_t i = 1; i <= X; ++i)
    S += static_cast<double>(2 * i - 1) * (std::log(phi(z[i - 1])) + std::log(1.0 - phi(z[X - i])));
  const double x = static_cast<double>(X);
  // For X = 10 the factor on the next line is 1 + 0.4 - 0.25 = 1.15.
  const double a2 = -x - S / x;
  return a2 * (1.0 + 4.0 / x - 25.0 / (x * x));
}

double andersonDarlingOfProjections(std::span<const double> y, qtk::allocator& allocator) {
  const std::size_t X = y.size();
  double mean = 0.0;
  for (double v : y) mean += v;
  mean /= static_cast<double>(X);
  double ss = 0.0;
  for (double v : y) ss += (v - mean) * (v - mean);
  // The sample deviation divides by X - 1, so at least two values are needed; gmeansSearch calls
  // this with three or more.
  const double sd = std::sqrt(ss / static_cast<double>(X - 1));
  AdVector<double> z(X, 0.0, allocator);
  for (std::size_t i = 0; i < X; ++i) z[i] = (y[i] - mean) / sd;
  return andersonDarlingCorrected(z);
}

int gmeansSearch(const double* block, std::uint32_t n, std::uint32_t d, const GMeansSetup& setup,
                 qtk::allocator& alloc) {
  // The search stops once k exceeds the maximum, so a split at the maximum
  // still adds one cluster; never more clusters than the rows or the
  // distinct rows.
  const std::uint32_t limit = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(1, setup.maxClusters)) + 1, n));
  // With maxClusters 5 and 100 rows the limit is 6; if just 4 rows differ, cap is 4. The distinct
  // count itself stops at the limit.
  const std::uint32_t cap = std::max<std::uint32_t>(1, std::min(limit, adDistinctRows(block, n, d, limit, alloc)));
  std::uint32_t k = 1;
  KibInPtr<SpecClusPart> trial;
  AdVector<double> work(alloc);
  AdVector<double> proj(alloc);
  for (;;) {
    bool split = false;
    // Ends at the first cluster that splits: the new k-means renumbers the rows, so testing the
    // remaining clusters of this partition would be wasted.
    for (std::uint32_t i = 0; i < k && !split; ++i) {
      kibPollCancel();
      work.clear();
      for (std::uint32_t r = 0; r < n; ++r)
        if (k == 1 || trial->assignment()[r] == i)
          work.insert(work.end(), block + static_cast<std::size_t>(r) * d, block + static_cast<std::size_t>(r + 1) * d);
      const std::uint32_t X = static_cast<std::uint32_t>(work.size() / std::max<std::uint32_t>(1, d));
      // Clusters of two rows or fewer, or of identical rows, count as not splittable.
      if (X <= 2 || adDistinctRows(work.data(), X, d, 2, alloc) < 2) continue;
      SpecClusPart two(alloc, work.data(), X, d, setup.threads, 2);
      two.calculateClusters();
      const std::vector<double>& c = two.centres();
      AdVector<double> v(d, 0.0, alloc);
      double vv = 0.0;
      for (std::uint32_t j = 0; j < d; ++j) {
        v[j] = c[j] - c[d + j];
        vv += v[j] * v[j];
      }
      // Nearly coincident centres give no direction to project on, and vv is the divisor below.
      if (vv < 1e-7) continue;
      proj.assign(X, 0.0);
      for (std::uint32_t r = 0; r < X; ++r) {
        double s = 0.0;
        for (std::uint32_t j = 0; j < d; ++j) s += work[static_cast<std::size_t>(r) * d + j] * v[j];
        proj[r] = s / vv;
      }
      const double a = andersonDarlingOfProjections(proj, alloc);
      // The negated comparison makes a NaN statistic split as well, like +inf.
      split = !(a < 1.092);
    }
    if (!split || k + 1 > cap) break;
    ++k;
    // The next round reads its rows' clusters from this trial, so it must be computed for the new
    // k before the loop repeats.
    trial = kibMakeIn<SpecClusPart>(alloc, alloc, block, n, d, setup.threads, static_cast<int>(k));
    trial->calculateClusters();
  }
  return static_cast<int>(k);
}

}  // namespace ad
}  // namespace ZFN_KIB
