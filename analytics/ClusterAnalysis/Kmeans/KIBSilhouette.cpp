/*
 * Computes silhouette values, which compare how near a row is to its own cluster with how near it
 * is to the closest other one. validate() counts the cluster sizes, builds centres if the slight
 * form needs them, and then lets parallel jobs fill one value per row before it averages them. The
 * slight form measures distances to centres, while the exact form measures each row against all
 * rows and so grows with the square of the row count.
 */
#include "ClusterAnalysis/Kmeans/KIBSilhouette.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <ostream>

#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Divides by the larger of the two distances, so the value lies between -1 and 1 for distances
// that are not negative: a = 1, b = 4 gives 0.75, and swapping them gives -0.75. If both are close
// to 0 the result is 0, not a division by almost nothing.
double silhouetteValue(double a, double b) {
  const double m = b > a ? b : a;
  return std::fabs(m) < 1e-8 ? 0.0 : (b - a) / m;
}

// Silhouette distances know levels 1 to 4 only.
int silhouetteLevel(int level) { return level >= 1 && level <= 4 ? level : 2; }

}  // namespace

// The data and the labels are read later, in validate(), so both must still be valid then. Without
// an allocator of its own the object uses that of the data.
KIBSilhouette::KIBSilhouette(const ClusteringBase& data, const std::uint32_t* clusters, const SilhouetteSetup& setup,
                             qtk::allocator* allocator)
    : m_data(data),
      m_clusters(clusters),
      m_setup(setup),
      m_alloc(allocator != nullptr ? *allocator : data.allocator()),
      m_rows(m_alloc) {}

double KIBSilhouette::validate() {
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to calculate silhouette";
  const std::uint32_t K = m_setup.K, n = m_data.rows(), d = m_data.contWidth(), W = m_data.catWidth();
  const std::size_t D = m_data.totalWidth();
  // Cleared ahead of the early return, so a run with one cluster or no rows leaves no values from
  // an earlier run behind.
  m_rows.clear();
  if (K <= 1 || n == 0) return 0.0;
  qtk::allocator& alloc = m_alloc;
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> sizes(K, 0, alloc);
  // Needs one label below K for each row, as the labels are used as indexes without a check.
  for (std::uint32_t r = 0; r < n; ++r) ++sizes[m_clusters[r]];
  const bool exact = m_setup.method != SilhouetteMethod::SLIGHT;
  Values centres(alloc);
  if (!exact) {
    KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to calculate centers";
    centres.assign(K * D, 0.0);
    if (m_setup.calcCenterType == 2) {
      KIB_TRACE(TRACE_KIB_SILHOUETTE, 1) << "currently, we don't support calc mode method";
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Calculate mode method is not supported. Check trace for details.");
    }
    if (m_setup.calcCenterType != 1) {
      KIB_TRACE(TRACE_KIB_SILHOUETTE, 1) << "the calcCenterType is not correct, currently it's value is: "
                                         << m_setup.calcCenterType;
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "The calcCenterType is incorrect. Check trace for details.");
    }
    kmeansUpdateCenters(m_data, m_clusters, K, centres);
    KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: OK, finished calculating centers";
  }
  // Sized before the jobs start, so each job writes its own elements and no lock is needed.
  m_rows.assign(n, 0.0);
  const double* cont = m_data.contBlock();
  const std::uint32_t* cat = m_data.catBlock();
  // A kind of column that the data lacks is passed as a null pointer.
  auto rowC = [&](std::uint64_t r) { return d ? cont + r * d : nullptr; };
  auto rowO = [&](std::uint64_t r) { return W ? cat + r * W : nullptr; };
  const std::uint64_t jobs = std::max(1, m_data.threads());
  constexpr double big = std::numeric_limits<double>::max();
  // The jobs take chunks of rows of about 500,000 distances each (n per row
  // in the exact form, K in the slight one) from one shared counter.
  const std::uint64_t chunk = 500000u / (exact ? n : K) + 1;
  // With K = 10 the slight form takes 50,001 rows at a time. The added 1 matters in the exact form
  // above 500,000 rows, where the division gives 0 and the counter would never advance.
  std::atomic<std::uint64_t> next{0};
  RangeJobTexts texts{"CalcLiteSilhouetteJob", {}, "KIBSilhouette"};
  if (exact) {
    texts.method = "CalcSilhouetteJob";
    texts.details = [n](std::ostream& os, std::uint64_t, std::uint64_t, std::uint64_t) { os << "Num of Trans: " << n; };
  }
  withClusterDistance(silhouetteLevel(m_setup.distanceLevel), d, W, m_setup.categoryWeight, m_setup.minkowskiPower,
                      [&](const auto& dist) {
                        // The range arguments are ignored: jobs draw rows from next, so a quick
                        // job takes more chunks.
                        runRanges(jobs, jobs, texts, [&](std::uint64_t, std::uint64_t, std::uint64_t) {
                          // Each job has its own sums, reset for each row in the exact form.
                          Values sums(K, 0.0, alloc);
                          for (std::uint64_t o = next.fetch_add(chunk); o < n; o = next.fetch_add(chunk)) {
                            // Polled once per chunk, so a cancel request waits for at most the
                            // chunk in hand.
                            kibPollCancel();
                            const std::uint64_t end = std::min<std::uint64_t>(n, o + chunk);
                            for (std::uint64_t i = o; i < end; ++i) {
                              const std::uint32_t own = m_clusters[i];
                              double a = 0.0, best = big;
                              if (!exact) {
                                a = dist(rowC(i), rowO(i), centres.data() + own * D);
                                // Clusters without rows are skipped, since their centres stand for
                                // no data and could pass for the nearest one.
                                for (std::uint32_t k = 0; k < K; ++k)
                                  if (k != own && sizes[k] != 0)
                                    best = std::min(best, dist(rowC(i), rowO(i), centres.data() + k * D));
                              } else {
                                std::fill(sums.begin(), sums.end(), 0.0);
                                for (std::uint32_t j = 0; j < n; ++j)
                                  sums[m_clusters[j]] += dist(rowC(i), rowO(i), rowC(j), rowO(j));
                                for (std::uint32_t k = 0; k < K; ++k) {
                                  // The own cluster's sum includes the row's distance to itself,
                                  // which adds nothing, so that row is left out of the count: a
                                  // sum of 6 over 4 rows gives 6 / 3 = 2. A row alone in its
                                  // cluster has divisor 0 and gets mean 0.
                                  const std::uint64_t div = k == own ? sizes[k] - 1 : sizes[k];
                                  const double mean = div == 0 ? 0.0 : sums[k] / static_cast<double>(div);
                                  if (k == own)
                                    a = mean;
                                  else if (sizes[k] != 0)
                                    best = std::min(best, mean);
                                }
                              }
                              m_rows[i] = silhouetteValue(a, best);
                            }
                          }
                        });
                      });
  // The mean in row order, whichever job took which rows.
  double s = 0.0;
  // Adding in a fixed order keeps rounding the same from run to run, whatever the number of jobs.
  for (double v : m_rows) s += v;
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: OK, finished calculating silhouette";
  return s / static_cast<double>(n);
}

}  // namespace ZFN_KIB
