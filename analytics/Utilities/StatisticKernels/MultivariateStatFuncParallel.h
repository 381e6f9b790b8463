// Covariance of two strided ranges about given means, split into host jobs
// for long ranges like the other parallel statistic kernels.
#pragma once

#include <cstdint>
#include <memory>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace STAT {

// covariance = sum (x_k - mean1)(y_k - mean2) / (n - 1) over the n paired
// visited elements (0 when n < 2). False for a zero stride, an empty range or
// unequal counts. With fewer than two jobs the guarded serial covariance sum
// runs ("statCovarianceSum" on overflow); otherwise the two ranges are split
// in step, each job sums its pair of sub-ranges, and a total that is not
// finite raises the overflow error "statParallelCovWithFixedMean".
bool statParallelCovWithSampleMean(const double* first1, const double* last1, double mean1, const double* first2,
                                   const double* last2, double mean2, qtk::allocator& alloc, double& covariance,
                                   std::uint32_t stride1, std::uint32_t stride2);

template <class Iter>
bool statParallelCovWithSampleMean(Iter first1, Iter last1, double mean1, Iter first2, Iter last2, double mean2,
                                   qtk::allocator& alloc, double& covariance, std::uint32_t stride1,
                                   std::uint32_t stride2) {
  const double* a = std::to_address(first1);
  const double* b = std::to_address(first2);
  return statParallelCovWithSampleMean(a, a + (last1 - first1), mean1, b, b + (last2 - first2), mean2, alloc,
                                       covariance, stride1, stride2);
}

}  // namespace STAT
}  // namespace ZFN_KIB
