/*
 * Computes a sample covariance by summing products of deviations, serially or in parallel chunks,
 * and dividing once at the end. Both ranges are cut at the same element positions, so pairs stay
 * together even when the strides differ.
 */
#include "Utilities/StatisticKernels/MultivariateStatFuncParallel.h"

#include <cmath>

#include <qtk/containers.h>

#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace STAT {

bool statParallelCovWithSampleMean(const double* first1, const double* last1, double mean1, const double* first2,
                                   const double* last2, double mean2, qtk::allocator& alloc, double& covariance,
                                   std::uint32_t stride1, std::uint32_t stride2) {
  const std::uint64_t n = statCount(first1, last1, stride1);
  if (n == 0 || n != statCount(first2, last2, stride2)) return false;
  const std::uint32_t jobs = statParallelJobCount(n, getSysNumsCore());
  double s = 0;
  if (jobs < 2) {
    if (!statCovarianceSum(first1, last1, stride1, mean1, first2, last2, stride2, mean2, s)) return false;
  } else {
    // With n = 10 and 3 jobs, chunk is 3: the jobs start at elements 0, 3 and 6, and the last runs
    // to the end and takes 4.
    const std::uint64_t chunk = n / jobs;
    qtk::vector<double> slots(jobs, 0.0, qtk::stl_allocator<double>(alloc));
    statRunJobs(
        jobs, "StatParallelCovSumJob",
        [&](std::uint32_t i) {
          const double* b1 = first1 + i * chunk * stride1;
          const double* e1 = (i + 1 == jobs) ? last1 : first1 + (i + 1) * chunk * stride1;
          const double* b2 = first2 + i * chunk * stride2;
          const double* e2 = (i + 1 == jobs) ? last2 : first2 + (i + 1) * chunk * stride2;
          // Each job writes only its own slot, so no locking is needed.
          statCovarianceSum(b1, e1, stride1, mean1, b2, e2, stride2, mean2, slots[i]);
        },
        &alloc);
    statSumNoCheck(slots.data(), slots.data() + jobs, 1, s);
    if (!std::isfinite(s)) raiseSumOverflow("statParallelCovWithFixedMean");
  }
  // A single pair would otherwise divide by zero.
  covariance = n < 2 ? 0.0 : s / static_cast<double>(n - 1);
  return true;
}

}  // namespace STAT
}  // namespace ZFN_KIB
