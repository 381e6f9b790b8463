/*
 * Computes lag sums by brute force, with one pass over the overlapping part of the two series per
 * lag. Both entry points pack their arguments into a LagSumTask and give it to runLagSums, whose
 * jobs draw lag indices from one shared JobRange. One job sums a lag from start to finish into
 * that lag's own slot of out, so the results do not depend on the number of jobs.
 */
#include "Utilities/TimeSeriesKit/LagSums.h"

#include <algorithm>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/TimeSeriesKit/JobRange.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace lag_sums_impl {

// sum of x[j] * y[j] for j < len, four partial sums for instruction-level
// parallelism.
double dotProduct(const double* x, const double* y, std::uint64_t len) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::uint64_t j = 0;
  // A length of 7 takes one block of four and leaves three products to the tail loop, which adds
  // them to s0.
  for (; j + 4 <= len; j += 4) {
    s0 += x[j] * y[j];
    s1 += x[j + 1] * y[j + 1];
    s2 += x[j + 2] * y[j + 2];
    s3 += x[j + 3] * y[j + 3];
  }
  for (; j < len; ++j) s0 += x[j] * y[j];
  return (s0 + s1) + (s2 + s3);
}

struct LagSumTask {
  std::span<const double> a;
  std::span<const double> b;
  std::int64_t lowestLag;
  double* out;

  void lag(std::uint64_t index) const {
    kibPollCancel();  // a lag is a pass over the series
    const std::uint64_t n = std::min(a.size(), b.size());
    const std::int64_t k = lowestLag + static_cast<std::int64_t>(index);
    // With n = 5, k = -2 gives d = 2 and three terms: b[0] * a[2], b[1] * a[3] and b[2] * a[4].
    const std::uint64_t d = static_cast<std::uint64_t>(k < 0 ? -k : k);
    // No pair overlaps at this distance; leaving here also keeps the unsigned n - d from wrapping.
    if (d >= n) {
      out[index] = 0.0;
      return;
    }
    out[index] = k >= 0 ? dotProduct(a.data(), b.data() + d, n - d) : dotProduct(b.data(), a.data() + d, n - d);
  }
};

void runLagSums(const LagSumTask& task, std::uint64_t count, std::uint64_t jobs, const char* jobName) {
  // crossLagSums arrives with 0 jobs when count is 0.
  if (jobs == 0) return;
  JobRange range(0, count);
  // The lambda ignores the range it is given: the work comes from claim, so a job that drew short
  // lags simply takes more.
  runRanges(jobs, jobs, RangeJobTexts{jobName, fixedDetails(jobName)},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              std::uint64_t begin = 0, end = 0;
              while (range.claim(begin, end))
                for (std::uint64_t i = begin; i < end; ++i) task.lag(i);
            });
}

}  // namespace lag_sums_impl

void crossLagSums(std::span<const double> a, std::span<const double> b, std::int64_t lowestLag, std::uint64_t count,
                  std::uint64_t threads, double* out, const char* jobName) {
  // min(threads, count) jobs in the parallel context, a lone one included;
  // each claims lag after lag
  const std::uint64_t jobs = std::min(std::max<std::uint64_t>(threads, 1), count);
  lag_sums_impl::runLagSums(lag_sums_impl::LagSumTask{a, b, lowestLag, out}, count, jobs, jobName);
}

void autoLagSumsInJobs(std::span<const double> centred, std::uint64_t firstLag, std::uint64_t count, std::uint64_t jobs,
                       double* out, const char* jobName) {
  lag_sums_impl::runLagSums(lag_sums_impl::LagSumTask{centred, centred, static_cast<std::int64_t>(firstLag), out},
                            count, std::max<std::uint64_t>(jobs, 1), jobName);
}

}  // namespace ZFN_KIB
