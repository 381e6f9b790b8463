// Training of one relevance vector machine by Bayesian backfitting: a sparse
// Bayesian linear regression whose inputs are switched on one at a time
// (greedy coordinate updates, so no P x P matrix is ever formed).
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

namespace ZFN_KIB {

struct BBFTrain {
  // o[i] = -(b + m - 1)/2 ln(max(0, c[i] - e[i]^2 / (a[i] + d[i])))
  //        + 1/2 ln(a[i] / (a[i] + d[i]))   for i < m; returns 0.
  static int subobj_batch(std::vector<double>& o, const std::vector<double>& a, std::int64_t b, std::int64_t m,
                          const std::vector<double>& c, const std::vector<double>& d, const std::vector<double>& e);

  // The weights (P values) of the model of targets y (N values) on the
  // inputs X (P x N, input after input); the residuals (N values) are taken
  // from the allocator of X.
  static std::vector<double> train(const qtk::vector<double>& X, const qtk::vector<double>& y, std::uint64_t P,
                                   std::uint64_t N);
};

}  // namespace ZFN_KIB
