// Parallel statistic kernels over a strided range of doubles: a range of at
// least 2 x 640,000 counted elements is split into min(w, count / 640,000)
// host jobs (w the worker-thread count), each running the serial kernel on
// its part; the partial results are reduced in job order. Smaller ranges run
// the serial kernel directly. Same results and errors as the serial kernels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Utilities/StatisticKernels/BasicStatFunc.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace STAT {

// Number of jobs for `count` counted elements with w worker threads (below 2:
// serial).
std::uint32_t statParallelJobCount(std::uint64_t count, int workers);

// The kernels take the caller's allocator right after the range: their job
// objects and the vectors of partial results and flags are made there. The
// forms without one work in the library allocator.
bool statParallelSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride, double& out);
bool statParallelSumNoCheck(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                            double& out);
bool statParallelSumNoCheck(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                            double& out, const TransFormular& f);
bool statParallelSquaredSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                            double centre, double& out);
bool statParallelAbsoluteSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                             double centre, double& out);
bool statParallelMean(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                      double& out);
bool statParallelVarianceWithSampleMean(const double* first, const double* last, qtk::allocator& alloc,
                                        std::uint32_t stride, double mean, double& out);
bool statParallelVarianceWithPopulationMean(const double* first, const double* last, qtk::allocator& alloc,
                                            std::uint32_t stride, double mean, double& out);
bool statParallelVariance(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                          double& out);
bool statParallelStandardDeviation(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                                   double& out);
bool statParallelStandardDeviationWithSampleMean(const double* first, const double* last, qtk::allocator& alloc,
                                                 std::uint32_t stride, double mean, double& out);
bool statParallelMinValue(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                          double& out);
bool statParallelMaxValue(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                          double& out);

bool statParallelSum(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out,
                            const TransFormular& f);
bool statParallelSquaredSum(const double* first, const double* last, std::uint32_t stride, double centre, double& out);
bool statParallelAbsoluteSum(const double* first, const double* last, std::uint32_t stride, double centre, double& out);
bool statParallelMean(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelVarianceWithSampleMean(const double* first, const double* last, std::uint32_t stride, double mean,
                                        double& out);
// Population variance about the given mean: the squared sum divided by count.
bool statParallelVarianceWithPopulationMean(const double* first, const double* last, std::uint32_t stride, double mean,
                                            double& out);
bool statParallelVariance(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelStandardDeviation(const double* first, const double* last, std::uint32_t stride, double& out);
// The square root of statParallelVarianceWithSampleMean.
bool statParallelStandardDeviationWithSampleMean(const double* first, const double* last, std::uint32_t stride,
                                                 double mean, double& out);
bool statParallelMinValue(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelMaxValue(const double* first, const double* last, std::uint32_t stride, double& out);

// Runs body(i) for i = 0 .. jobs - 1 in host jobs of one parallel context and
// waits for all of them; the first job error is rethrown afterwards. `method`
// names the jobs in the host's job diagnostics; with `alloc` the job objects
// are made there.
void statRunJobs(std::uint32_t jobs, const char* method, const std::function<void(std::uint32_t)>& body,
                 qtk::allocator* alloc = nullptr);

// ---- third and fourth central moments ------------------------------------
// Power sums about a mean m, accumulated in long double in visiting order
// (each difference formed in long double): S2 = sum (x - m)^2,
// S3 = sum (x - m)^3, S4 = sum (x - m)^4.
struct StatMomentSums {
  std::uint64_t count = 0;
  long double s2 = 0;
  long double s3 = 0;
  long double s4 = 0;
};

// The moment sums of a strided range about `mean`; ranges of at least
// 2 x 640,000 counted elements are split into jobs like the other parallel
// kernels and the partial sums added in job order. S3 / S4 are left at 0 when
// not asked for. False for stride 0 or an empty range.
bool statParallelMomentSums(const double* first, const double* last, std::uint32_t stride, double mean, bool wantS3,
                            bool wantS4, qtk::allocator& alloc, StatMomentSums& out,
                            const char* method = "StatVarianceWithSkewnessAndKurtosisJob");

// Skewness / kurtosis by type from the sums (n = sums.count):
//   g1 = sqrt(n) S3 / S2^1.5; type 0 g1, 1 sqrt(n(n-1)) g1 / (n-2) (n > 2),
//   2 g1 (1 - 1/n)^1.5;
//   b = n S4 / S2^2, g2 = b - 3; type 0 g2, 1 (n-1)/((n-2)(n-3)) ((n+1) g2 + 6)
//   (n > 3), 2 (1 - 1/n)^2 b - 3.
// A sum beyond the long double range raises the overflow error ("statSkewness"
// / "statKurtosis"), a too small n for type 1 the logic error with the same
// FUNCTION. A zero S2 gives NaN.
double statSkewnessFromSums(const StatMomentSums& sums, std::uint32_t type);
double statKurtosisFromSums(const StatMomentSums& sums, std::uint32_t type);

// Sample skewness / kurtosis of a range by type (see above), about the range's
// parallel mean. False when the mean kernel returns false.
bool statParallelSkewness(const double* first, const double* last, std::uint32_t type, qtk::allocator& alloc,
                          double& skewness, std::uint32_t stride = 1);
bool statParallelKurtosis(const double* first, const double* last, std::uint32_t type, qtk::allocator& alloc,
                          double& kurtosis, std::uint32_t stride = 1);

// Variance S2 / (n - 1), skewness sqrt(n) S3 / S2^1.5 and excess kurtosis
// n S4 / S2^2 - 3 about the given mean in one pass; callers pass at least two
// counted elements. False for an empty range; sums beyond the long double
// range raise the overflow error "statVarianceWithSkewnessAndKurtosis". The
// unsigned argument is not used.
bool statParallelVarianceWithSkewnessAndKurtosis(const double* first, const double* last, std::uint32_t unused,
                                                 qtk::allocator& alloc, double mean, double& variance, double& skewness,
                                                 double& kurtosis, std::uint32_t stride = 1);

// The same kernels over any contiguous iterator (host vector iterators).
template <class Iter>
bool statParallelSkewness(Iter first, Iter last, std::uint32_t type, qtk::allocator& alloc, double& skewness,
                          std::uint32_t stride = 1) {
  const double* b = std::to_address(first);
  return statParallelSkewness(b, b + (last - first), type, alloc, skewness, stride);
}

template <class Iter>
bool statParallelKurtosis(Iter first, Iter last, std::uint32_t type, qtk::allocator& alloc, double& kurtosis,
                          std::uint32_t stride = 1) {
  const double* b = std::to_address(first);
  return statParallelKurtosis(b, b + (last - first), type, alloc, kurtosis, stride);
}

template <class Iter>
bool statParallelVarianceWithSkewnessAndKurtosis(Iter first, Iter last, std::uint32_t unused, qtk::allocator& alloc,
                                                 double mean, double& variance, double& skewness, double& kurtosis,
                                                 std::uint32_t stride = 1) {
  const double* b = std::to_address(first);
  return statParallelVarianceWithSkewnessAndKurtosis(b, b + (last - first), unused, alloc, mean, variance, skewness,
                                                     kurtosis, stride);
}

}  // namespace STAT
}  // namespace ZFN_KIB
