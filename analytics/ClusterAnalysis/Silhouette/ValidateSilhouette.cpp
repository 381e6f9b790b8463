#include "ClusterAnalysis/Silhouette/ValidateSilhouette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/exception.h>

#include "ClusterAnalysis/Kmeans/ClusteringBase.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

void runTracingFailure(const char* what, const std::function<void()>& f) {
  try {
    f();
  } catch (const qtk::exception& e) {
    KIB_TRACE(TRACE_KIB_KMEANS, 1) << what << ": " << kibExceptionText(e);
    throw;
  } catch (const std::exception& e) {
    KIB_TRACE(TRACE_KIB_KMEANS, 1) << what << ": " << e.what();
    throw;
  }
}

namespace {
// A job's work array of `count` values in the call's allocator; one that
// cannot be had raises the memory error naming it.
template <class T>
std::vector<T, qtk::stl_allocator<T>> silhouetteJobArray(std::size_t count, qtk::allocator& allocator,
                                                         const char* type) {
  try {
    return std::vector<T, qtk::stl_allocator<T>>(count, T(0), allocator);
  } catch (const std::bad_alloc&) {
  } catch (const qtk::bad_alloc&) {
  }
  KIB_RAISE(ERR_KIB_MEMORY_ERROR, "TYPE", type, "VAL", type);
  return std::vector<T, qtk::stl_allocator<T>>(allocator);
}
}  // namespace

double validateSilhouette(const double* x, const std::uint32_t* clusters, std::uint32_t n, std::uint32_t m, int threads,
                          std::uint32_t K, qtk::allocator& allocator) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Silhouette::execute begin";
  if (n == 0) return 0.0;
  std::vector<double, qtk::stl_allocator<double>> s(n, 0.0, allocator);
  // Job t of T takes the n / T rows (one more for t < n mod T) after those of
  // the jobs before it: the rows j with j mod T = t counted out in order.
  runTracingFailure("Silhouette::execute error", [&] {
    runRanges(n, static_cast<std::uint64_t>(std::max(1, threads)), RangeJobTexts{"getSValueJob"},
              [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                // the row's n distances, the K clusters' sums and sizes
                auto dist = silhouetteJobArray<double>(n, allocator, "distance");
                auto sums = silhouetteJobArray<double>(K, allocator, "tempS");
                auto sizes = silhouetteJobArray<std::uint64_t>(K, allocator, "num");
                for (std::uint32_t k = 0; k < n; ++k) ++sizes[clusters[k]];
                for (std::uint64_t j = b; j < e; ++j) {
                  kibPollCancel();
                  std::fill(sums.begin(), sums.end(), 0.0);
                  for (std::uint32_t k = 0; k < n; ++k) {
                    double q = 0.0;
                    for (std::uint32_t l = 0; l < m; ++l) {
                      const double diff =
                          x[static_cast<std::size_t>(l) * n + j] - x[static_cast<std::size_t>(l) * n + k];
                      q += diff * diff;
                    }
                    dist[k] = std::sqrt(q);
                  }
                  for (std::uint32_t k = 0; k < n; ++k) sums[clusters[k]] += dist[k];
                  const std::uint32_t own = clusters[j];
                  // a row alone in its cluster has no other member to measure
                  // itself against: its silhouette is 0
                  if (sizes[own] == 1) {
                    s[j] = 0.0;
                    continue;
                  }
                  // the own cluster's mean is over its other members: the row's
                  // zero distance to itself is no part of it
                  const double u = sums[own] / static_cast<double>(sizes[own] - 1);
                  double t = std::numeric_limits<double>::max();
                  for (std::uint32_t l = 0; l < K; ++l)
                    if (l != own && sizes[l] != 0) t = std::min(t, sums[l] / static_cast<double>(sizes[l]));
                  s[j] = t > u ? 1.0 - u / t : (t == u ? 0.0 : t / u - 1.0);
                }
              });
  });
  double sum = 0.0;
  for (double v : s) sum += v;
  return sum / static_cast<double>(n);
}

}  // namespace ZFN_KIB
