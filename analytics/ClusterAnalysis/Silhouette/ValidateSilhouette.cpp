#include "ClusterAnalysis/Silhouette/ValidateSilhouette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ClusterAnalysis/Kmeans/ClusteringBase.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

double validateSilhouette(const double* x, const std::uint32_t* clusters, std::uint32_t n, std::uint32_t m, int threads,
                          std::uint32_t K) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Silhouette::execute begin";
  if (n == 0) return 0.0;
  std::vector<double> s(n, 0.0);
  std::vector<std::uint64_t> sizes(K, 0);
  for (std::uint32_t j = 0; j < n; ++j) ++sizes[clusters[j]];
  runRanges(n, static_cast<std::uint64_t>(std::max(1, threads)), "getSValueJob",
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              std::vector<double> sums(K);
              for (std::uint64_t j = b; j < e; ++j) {
                kibPollCancel();
                std::fill(sums.begin(), sums.end(), 0.0);
                for (std::uint32_t k = 0; k < n; ++k) {
                  double q = 0.0;
                  for (std::uint32_t l = 0; l < m; ++l) {
                    const double diff = x[static_cast<std::size_t>(l) * n + j] - x[static_cast<std::size_t>(l) * n + k];
                    q += diff * diff;
                  }
                  sums[clusters[k]] += std::sqrt(q);
                }
                const std::uint32_t own = clusters[j];
                const double u = sums[own] / static_cast<double>(sizes[own]);
                double t = std::numeric_limits<double>::max();
                for (std::uint32_t l = 0; l < K; ++l)
                  if (l != own && sizes[l] != 0) t = std::min(t, sums[l] / static_cast<double>(sizes[l]));
                s[j] = t > u ? 1.0 - u / t : (t == u ? 0.0 : t / u - 1.0);
              }
            });
  double sum = 0.0;
  for (double v : s) sum += v;
  return sum / static_cast<double>(n);
}

}  // namespace ZFN_KIB
