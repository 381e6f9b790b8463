/*
 * Computes sums, means, variances, extremes and moment statistics over strided ranges of doubles,
 * in host jobs when the range is large enough. A kernel counts the elements, asks for a job count
 * and, below two jobs, runs the serial code on the calling thread. Otherwise runSplit hands each
 * job its own part and its own slot for a partial result, and the slots are reduced on the calling
 * thread after the jobs have ended. Variance, deviation, skewness and kurtosis are built on these
 * passes, so a mean must be complete before the pass about it starts. The forms without an
 * allocator forward to those with one.
 */
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <KoltUtils/Parallel.h>
#include <qtk/containers.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibPlaced.h"

namespace ZFN_KIB {
namespace STAT {

void raiseSumOverflow(const char* function) { KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", function); }

namespace {

// The fewest counted elements a job gets, so a range is split only from 1,280,000 upwards. A lower
// value would spread small ranges over more jobs.
constexpr std::uint64_t kPerJob = 640000;

// One job of statRunJobs: runs body(index).
class StatIndexJob : public KoltUtils::Parallel::JobBase, public KibPlaced {
public:
  StatIndexJob(const std::function<void(std::uint32_t)>& body, std::uint32_t index, const char* method)
      : m_body(body), m_index(index), m_method(method) {}
  int run() override {
    // The body gets nothing but the index, so it must find its own input and its own place for
    // results from that number.
    m_body(m_index);
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << m_method; }
  void getDetails(std::ostream&) const override {}

private:
  const std::function<void(std::uint32_t)>& m_body;
  std::uint32_t m_index;
  const char* m_method;
};

// Splits the range into `jobs` parts (the last takes the remainder) and runs
// body(i, begin, end) for each in host jobs named by `method`, made in
// `alloc`, in the job context `context` when one is given; a job's error is
// rethrown after all have ended.
void runSplit(const double* first, const double* last, std::uint32_t stride, std::uint64_t count, std::uint32_t jobs,
              qtk::allocator& alloc, const std::function<void(std::uint32_t, const double*, const double*)>& body,
              const char* method, const char* context = nullptr) {
  // Needs jobs of at least 1; callers get here only with two or more. For 2,000,000 counted
  // elements and 3 jobs the chunk is 666,666, and the last part gets 666,668.
  const std::uint64_t chunk = count / jobs;
  // The range being divided here is the job indices 0 to jobs - 1, not the elements; the inner
  // loop turns each index into its part of the data.
  runRanges(jobs, jobs, RangeJobTexts{method, {}, context, &alloc},
            [&](std::uint64_t from, std::uint64_t to, std::uint64_t) {
              for (std::uint64_t k = from; k < to; ++k) {
                const auto i = static_cast<std::uint32_t>(k);
                // A chunk counts visited elements, so it is scaled by the stride to get a pointer
                // offset. Every part therefore starts on an element the serial walk would also
                // visit: with stride 2 and chunk 666,666, part 1 starts at offset 1,333,332.
                const double* b = first + k * chunk * stride;
                // The last part ends at the caller's own end pointer, which takes in both the
                // remainder of the division and a tail shorter than one stride.
                const double* e = (i + 1 == jobs) ? last : first + (k + 1) * chunk * stride;
                body(i, b, e);
              }
            });
}

// Uses the machine's core count as the upper limit on jobs. The kernels treat a result of 0 or 1
// alike, as the signal to stay serial.
std::uint32_t jobsFor(std::uint64_t count) { return statParallelJobCount(count, getSysNumsCore()); }

}  // namespace

void statRunJobs(std::uint32_t jobs, const char* method, const std::function<void(std::uint32_t)>& body,
                 qtk::allocator* alloc) {
  // All jobs are pushed before the context is run, and the context lives only for this call. With
  // jobs at 0 nothing is pushed and the body is not called. The body may be called for different
  // indices at the same time, so it must not write shared data without its own protection.
  KoltUtils::Parallel::Context ctx(3);
  for (std::uint32_t i = 0; i < jobs; ++i) {
    auto* job = alloc != nullptr ? new (*alloc) StatIndexJob(body, i, method) : new StatIndexJob(body, i, method);
    KOLT_PARALLEL_PUSH(ctx, job);
    // This function gives up its hold on the job right after the push; the pointer must not be
    // used here from then on.
    job->release();
  }
  ctx.runThrows(4);
}

std::uint32_t statParallelJobCount(std::uint64_t count, int workers) {
  // A negative worker count is raised to 0 before the cast, since -1 as an unsigned number would
  // remove the limit. With 8 workers, 2,000,000 elements give min(8, 3) = 3 jobs and 1,279,999
  // give 1. The integer division also ensures that each part of a split holds at least 640,000
  // counted elements.
  const std::uint64_t j = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(workers, 0)), count / kPerJob);
  return static_cast<std::uint32_t>(j);
}

namespace {
// A sum over host jobs: part(b, e, out) sums a range of the strided input
// (the whole of it below two jobs); total(b, e, out) adds the jobs' sums
// (stride 1).
template <class Part, class Total>
bool statSumInJobs(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride, double& out,
                   const char* method, Part part, Total total) {
  const std::uint64_t count = statCount(first, last, stride);
  const std::uint32_t jobs = jobsFor(count);
  if (jobs < 2) return part(first, last, out);
  // One slot per job, each written by that job alone, so no lock is needed. They are added up in
  // index order, which keeps the rounding independent of which job ends first.
  qtk::vector<double> slots(jobs, 0.0, qtk::stl_allocator<double>(alloc));
  runSplit(
      first, last, stride, count, jobs, alloc,
      [&](std::uint32_t i, const double* b, const double* e) { part(b, e, slots[i]); }, method);
  // The slots lie next to each other whatever the stride of the input, so the reduction walks them
  // with stride 1. Its return value becomes the result of the whole sum.
  return total(slots.data(), slots.data() + jobs, out);
}
}  // namespace

bool statParallelSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                     double& out) {
  return statSumInJobs(
      first, last, alloc, stride, out, "StatParallelSumJob",
      [&](const double* b, const double* e, double& o) { return statSum(b, e, stride, o); },
      [](const double* b, const double* e, double& o) { return statSum(b, e, 1, o); });
}

bool statParallelSumNoCheck(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                            double& out) {
  return statSumInJobs(
      first, last, alloc, stride, out, "StatParallelSumNoCheckJob",
      [&](const double* b, const double* e, double& o) { return statSumNoCheck(b, e, stride, o); },
      [](const double* b, const double* e, double& o) { return statSumNoCheck(b, e, 1, o); });
}

bool statParallelSumNoCheck(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                            double& out, const TransFormular& f) {
  // The transformation is applied to the input elements inside the jobs only. The reduction uses
  // the plain sum, because the slots already hold transformed values and a second pass through f
  // would scale or shift them again.
  return statSumInJobs(
      first, last, alloc, stride, out, "StatParallelSumNoCheckJob2",
      [&](const double* b, const double* e, double& o) { return statSumNoCheck(b, e, stride, o, f); },
      [](const double* b, const double* e, double& o) { return statSumNoCheck(b, e, 1, o); });
}

namespace {
// Squared (Squared = true) or absolute sum about a centre: every job runs
// the serial kernel over its part (a partial sum that is not finite raises
// the serial kernel's overflow error from the job) and sets its flag when
// that kernel finds nothing to sum; a set flag raises the overflow error
// under the parallel kernel's own name.
template <bool Squared>
bool flaggedSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride, double centre,
                double& out, const char* name, const char* method, const char* context) {
  const std::uint64_t count = statCount(first, last, stride);
  const std::uint32_t jobs = jobsFor(count);
  if (jobs < 2)
    return Squared ? statSquaredSum(first, last, stride, centre, out)
                   : statAbsoluteSum(first, last, stride, centre, out);
  qtk::vector<double> slots(jobs, 0.0, qtk::stl_allocator<double>(alloc));
  // One int per job, so jobs write separate memory. The flags are read only after runSplit has
  // returned, when no job is writing any more.
  qtk::vector<int> flags(jobs, 0, qtk::stl_allocator<int>(alloc));
  runSplit(
      first, last, stride, count, jobs, alloc,
      [&](std::uint32_t i, const double* b, const double* e) {
        const bool done =
            Squared ? statSquaredSum(b, e, stride, centre, slots[i]) : statAbsoluteSum(b, e, stride, centre, slots[i]);
        flags[i] = done ? 0 : 1;
      },
      method, context);
  // The flags are tested before the slots are added, so a part without a result raises an error
  // and cannot count as a silent zero.
  for (int f : flags)
    if (f != 0) raiseSumOverflow(name);
  return statSum(slots.data(), slots.data() + jobs, 1, out);
}
}  // namespace

bool statParallelSquaredSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                            double centre, double& out) {
  return flaggedSum<true>(first, last, alloc, stride, centre, out, "statParallelSquaredSum",
                          "StatParallelSquaredSumJob", nullptr);
}

bool statParallelAbsoluteSum(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                             double centre, double& out) {
  return flaggedSum<false>(first, last, alloc, stride, centre, out, "statParallelAbsoluteSum",
                           "StatParallelAbsoluteSumJob", "statParallerAbsoluteSum");
}

bool statParallelMean(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                      double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  const double n = static_cast<double>(count);
  double s = 0, m = 0;
  // The plain sum can overflow although the mean is representable: two values of 1e308 add up to
  // infinity. In that case the range is summed again with each element scaled by the count, giving
  // 5e307 + 5e307 = 1e308. Only a mean that is still not finite raises the error.
  if (statParallelSumNoCheck(first, last, alloc, stride, s) && std::isfinite(s)) {
    m = s / n;
  } else {
    statParallelSumNoCheck(first, last, alloc, stride, m, TransFormular{n, 0.0});
    if (!std::isfinite(m)) raiseSumOverflow("statParallelMean");
  }
  double r = 0;
  // A further pass sums the differences from m. With an exact mean they would add up to 0, so what
  // is left measures the rounding error, and its average is added to m. The correction is dropped
  // if it or the corrected mean is not finite, which keeps the finite first result.
  statParallelSumNoCheck(first, last, alloc, stride, r, TransFormular{1.0, m});
  if (std::isfinite(r) && std::isfinite(m + r / n)) m += r / n;
  out = m;
  return true;
}

bool statParallelVarianceWithSampleMean(const double* first, const double* last, qtk::allocator& alloc,
                                        std::uint32_t stride, double mean, double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  // One element has no spread about its sample mean, and dividing by count - 1 would be a division
  // by zero. The result is set to 0 without looking at the element or at the given mean.
  if (count == 1) {
    out = 0;
    return true;
  }
  double s = 0;
  if (!statParallelSquaredSum(first, last, alloc, stride, mean, s)) return false;
  out = s / static_cast<double>(count - 1);
  return true;
}

bool statParallelVarianceWithPopulationMean(const double* first, const double* last, qtk::allocator& alloc,
                                            std::uint32_t stride, double mean, double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  double s = 0;
  // Needs no special case for one element, as the divisor is the full count: a single x gives (x -
  // mean)^2. For 1, 2, 3 about 2 the squared sum is 2, so this gives 2/3 where the sample form
  // gives 2/2 = 1.
  if (count == 0 || !statParallelSquaredSum(first, last, alloc, stride, mean, s)) return false;
  out = s / static_cast<double>(count);
  return true;
}

bool statParallelVariance(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                          double& out) {
  double m = 0;
  // The mean must be finished first, because the squared sum is taken about it. An empty range
  // ends here with false and leaves the output untouched.
  if (!statParallelMean(first, last, alloc, stride, m)) return false;
  return statParallelVarianceWithSampleMean(first, last, alloc, stride, m, out);
}

bool statParallelStandardDeviation(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                                   double& out) {
  double v = 0;
  // The root is taken of a local value, so the caller's output changes only on success.
  if (!statParallelVariance(first, last, alloc, stride, v)) return false;
  out = std::sqrt(v);
  return true;
}

bool statParallelStandardDeviationWithSampleMean(const double* first, const double* last, qtk::allocator& alloc,
                                                 std::uint32_t stride, double mean, double& out) {
  double v = 0;
  if (!statParallelVarianceWithSampleMean(first, last, alloc, stride, mean, v)) return false;
  out = std::sqrt(v);
  return true;
}

namespace {
// Finds the smallest or largest value of each part, then applies the same serial kernel to the
// partial results, since the minimum of the minima is the minimum of the whole. Min also selects
// the job and context names.
template <bool Min>
bool parallelExtreme(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                     double& out) {
  const std::uint64_t count = statCount(first, last, stride);
  const std::uint32_t jobs = jobsFor(count);
  if (jobs < 2) return Min ? statMinValue(first, last, stride, out) : statMaxValue(first, last, stride, out);
  qtk::vector<double> slots(jobs, 0.0, qtk::stl_allocator<double>(alloc));
  // A char per job gives each job a memory location of its own; packed bits would make
  // neighbouring jobs write to the same word.
  qtk::vector<char> ok(jobs, 0, qtk::stl_allocator<char>(alloc));
  runSplit(
      first, last, stride, count, jobs, alloc,
      [&](std::uint32_t i, const double* b, const double* e) {
        ok[i] = Min ? statMinValue(b, e, stride, slots[i]) : statMaxValue(b, e, stride, slots[i]);
      },
      Min ? "StatParallelMinValueJob" : "StatParallelMaxValueJob",
      Min ? "statParallelMinValue" : "statParallelMaxValue");
  // One part without a value makes the whole call return false, before the output is written. The
  // squared and absolute sums raise an error in the same situation.
  for (char f : ok)
    if (!f) return false;
  return Min ? statMinValue(slots.data(), slots.data() + jobs, 1, out)
             : statMaxValue(slots.data(), slots.data() + jobs, 1, out);
}
}  // namespace

bool statParallelMinValue(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                          double& out) {
  return parallelExtreme<true>(first, last, alloc, stride, out);
}

bool statParallelMaxValue(const double* first, const double* last, qtk::allocator& alloc, std::uint32_t stride,
                          double& out) {
  return parallelExtreme<false>(first, last, alloc, stride, out);
}

// ---- the kernels in the library allocator --------------------------------

bool statParallelSum(const double* first, const double* last, std::uint32_t stride, double& out) {
  // The allocator in third place selects the overload that does the work. Passing the stride there
  // would call this same function again without end; this holds for each of the forwarding forms
  // below.
  return statParallelSum(first, last, getGlobalKIBAllocator(), stride, out);
}
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out) {
  return statParallelSumNoCheck(first, last, getGlobalKIBAllocator(), stride, out);
}
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out,
                            const TransFormular& f) {
  return statParallelSumNoCheck(first, last, getGlobalKIBAllocator(), stride, out, f);
}
bool statParallelSquaredSum(const double* first, const double* last, std::uint32_t stride, double centre, double& out) {
  return statParallelSquaredSum(first, last, getGlobalKIBAllocator(), stride, centre, out);
}
bool statParallelAbsoluteSum(const double* first, const double* last, std::uint32_t stride, double centre,
                             double& out) {
  return statParallelAbsoluteSum(first, last, getGlobalKIBAllocator(), stride, centre, out);
}
bool statParallelMean(const double* first, const double* last, std::uint32_t stride, double& out) {
  return statParallelMean(first, last, getGlobalKIBAllocator(), stride, out);
}
bool statParallelVarianceWithSampleMean(const double* first, const double* last, std::uint32_t stride, double mean,
                                        double& out) {
  return statParallelVarianceWithSampleMean(first, last, getGlobalKIBAllocator(), stride, mean, out);
}
bool statParallelVarianceWithPopulationMean(const double* first, const double* last, std::uint32_t stride, double mean,
                                            double& out) {
  return statParallelVarianceWithPopulationMean(first, last, getGlobalKIBAllocator(), stride, mean, out);
}
bool statParallelVariance(const double* first, const double* last, std::uint32_t stride, double& out) {
  return statParallelVariance(first, last, getGlobalKIBAllocator(), stride, out);
}
bool statParallelStandardDeviation(const double* first, const double* last, std::uint32_t stride, double& out) {
  return statParallelStandardDeviation(first, last, getGlobalKIBAllocator(), stride, out);
}
bool statParallelStandardDeviationWithSampleMean(const double* first, const double* last, std::uint32_t stride,
                                                 double mean, double& out) {
  return statParallelStandardDeviationWithSampleMean(first, last, getGlobalKIBAllocator(), stride, mean, out);
}
bool statParallelMinValue(const double* first, const double* last, std::uint32_t stride, double& out) {
  return statParallelMinValue(first, last, getGlobalKIBAllocator(), stride, out);
}
bool statParallelMaxValue(const double* first, const double* last, std::uint32_t stride, double& out) {
  return statParallelMaxValue(first, last, getGlobalKIBAllocator(), stride, out);
}

// ---- third and fourth central moments ------------------------------------

namespace {

// Serial moment sums of one (sub-)range; the same expressions for every
// kernel, so S2 does not depend on which other sums are taken.
template <bool S3, bool S4>
void momentSums(const double* first, const double* last, std::uint32_t stride, double mean, long double& s2,
                long double& s3, long double& s4) {
  const std::uint64_t count = statCount(first, last, stride);
  const long double m = mean;
  // The sums are kept in locals and handed over once at the end, so jobs with neighbouring slots
  // do not keep writing to the same cache line. For 1, 2, 3, 6 about 3 the differences are -2, -1,
  // 0, 3, giving S2 = 14, S3 = 18 and S4 = 98.
  long double a2 = 0, a3 = 0, a4 = 0;
  // Takes the element access as a parameter, so both loops share one body and cannot drift apart
  // in their arithmetic. A sum that was not asked for is compiled out and comes back as 0.
  auto accumulate = [&](auto at) {
    for (std::uint64_t k = 0; k < count; ++k) {
      const long double d = static_cast<long double>(at(k)) - m;
      const long double d2 = d * d;
      a2 += d2;
      if constexpr (S3) a3 += d2 * d;
      if constexpr (S4) a4 += d2 * d2;
    }
  };
  // the contiguous case as a loop of its own, for the vectorizer
  if (stride == 1)
    accumulate([first](std::uint64_t k) { return first[k]; });
  else
    accumulate([first, stride](std::uint64_t k) { return first[k * stride]; });
  s2 = a2;
  s3 = a3;
  s4 = a4;
}

void momentSumsOf(const double* first, const double* last, std::uint32_t stride, double mean, bool wantS3, bool wantS4,
                  long double& s2, long double& s3, long double& s4) {
  // Turns the two run-time flags into template arguments, so they are tested once per range and
  // not once per element.
  if (wantS3 && wantS4)
    momentSums<true, true>(first, last, stride, mean, s2, s3, s4);
  else if (wantS3)
    momentSums<true, false>(first, last, stride, mean, s2, s3, s4);
  else if (wantS4)
    momentSums<false, true>(first, last, stride, mean, s2, s3, s4);
  else
    momentSums<false, false>(first, last, stride, mean, s2, s3, s4);
}

// True for either infinity. A NaN compares false, so it is not reported as an overflow and passes
// on into the statistic.
bool beyondLongDouble(long double v) { return std::fabs(v) > std::numeric_limits<long double>::max(); }

// Being marked as not returning, it can end the default branch of a function that has to return a
// value.
[[noreturn]] void raiseLogicError(const char* function) {
  KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", function);
}

}  // namespace

bool statParallelMomentSums(const double* first, const double* last, std::uint32_t stride, double mean, bool wantS3,
                            bool wantS4, qtk::allocator& alloc, StatMomentSums& out, const char* method) {
  const std::uint64_t count = statCount(first, last, stride);
  if (count == 0) return false;
  // Filled locally and copied to the output at the end, so a false return or an error from a job
  // leaves the caller's sums as they were.
  StatMomentSums r;
  r.count = count;
  const std::uint32_t jobs = jobsFor(count);
  if (jobs < 2) {
    momentSumsOf(first, last, stride, mean, wantS3, wantS4, r.s2, r.s3, r.s4);
  } else {
    // Three slots per job in the order S2, S3, S4: job 2 owns indices 6, 7 and 8. The reduction
    // below relies on the same layout.
    qtk::vector<long double> slots(3 * static_cast<std::size_t>(jobs), 0.0L, qtk::stl_allocator<long double>(alloc));
    runSplit(
        first, last, stride, count, jobs, alloc,
        [&](std::uint32_t i, const double* b, const double* e) {
          long double* slot = slots.data() + 3 * static_cast<std::size_t>(i);
          if (b < e) momentSumsOf(b, e, stride, mean, wantS3, wantS4, slot[0], slot[1], slot[2]);
        },
        method);
    for (std::uint32_t i = 0; i < jobs; ++i) {
      r.s2 += slots[3 * static_cast<std::size_t>(i)];
      r.s3 += slots[3 * static_cast<std::size_t>(i) + 1];
      r.s4 += slots[3 * static_cast<std::size_t>(i) + 2];
    }
  }
  out = r;
  return true;
}

double statSkewnessFromSums(const StatMomentSums& sums, std::uint32_t type) {
  // The overflow test comes before the type is looked at, so sums out of range are reported as
  // such even when the type or the count would also raise an error.
  if (beyondLongDouble(sums.s2) || beyondLongDouble(sums.s3)) raiseSumOverflow("statSkewness");
  const long double n = static_cast<long double>(sums.count);
  // With n = 4, S2 = 14 and S3 = 18 this gives 2 * 18 / 52.383 = 0.687. Type 1 makes it sqrt(12) *
  // 0.687 / 2 = 1.190, and type 2 makes it 0.687 * 0.75^1.5 = 0.446.
  const long double g1 = std::sqrt(n) * sums.s3 / std::pow(sums.s2, 1.5L);
  switch (type) {
    case 0:
      return static_cast<double>(g1);
    case 1:
      // Two elements would make the divisor n - 2 zero. An unknown type ends in the same logic
      // error.
      if (sums.count <= 2) raiseLogicError("statSkewness");
      return static_cast<double>(std::sqrt(n * (n - 1)) * g1 / (n - 2));
    case 2:
      return static_cast<double>(g1 * std::pow(1 - 1 / n, 1.5L));
    default:
      raiseLogicError("statSkewness");
  }
}

double statKurtosisFromSums(const StatMomentSums& sums, std::uint32_t type) {
  if (beyondLongDouble(sums.s2) || beyondLongDouble(sums.s4)) raiseSumOverflow("statKurtosis");
  const long double n = static_cast<long double>(sums.count);
  // Dividing by S2 twice avoids forming its square, which could overflow while S2 itself is still
  // in range. With n = 4, S2 = 14 and S4 = 98 this gives 2, so type 0 is -1, type 1 is 3/2 * (5 *
  // -1 + 6) = 1.5, and type 2 is 0.5625 * 2 - 3 = -1.875.
  const long double b = n * sums.s4 / sums.s2 / sums.s2;
  const long double g2 = b - 3;
  switch (type) {
    case 0:
      return static_cast<double>(g2);
    case 1:
      // Two or three elements would put a zero into (n - 2)(n - 3).
      if (sums.count <= 3) raiseLogicError("statKurtosis");
      return static_cast<double>((n - 1) / ((n - 2) * (n - 3)) * ((n + 1) * g2 + 6));
    case 2:
      return static_cast<double>((1 - 1 / n) * (1 - 1 / n) * b - 3);
    default:
      raiseLogicError("statKurtosis");
  }
}

namespace {
// The mean, then the third (skewness) or fourth (kurtosis) central moment
// sums in host jobs named `job`, then the statistic of `type` from them.
bool statParallelFromMomentSums(const double* first, const double* last, std::uint32_t stride, bool fourth,
                                std::uint32_t type, qtk::allocator& alloc, const char* job, double& out) {
  double m = 0;
  if (!statParallelMean(first, last, alloc, stride, m)) return false;
  StatMomentSums sums;
  // Exactly one of the third and fourth powers is requested, so the jobs skip the work for the
  // other. S2 is computed either way, as both statistics divide by it.
  if (!statParallelMomentSums(first, last, stride, m, !fourth, fourth, alloc, sums, job)) return false;
  out = fourth ? statKurtosisFromSums(sums, type) : statSkewnessFromSums(sums, type);
  return true;
}
}  // namespace

bool statParallelSkewness(const double* first, const double* last, std::uint32_t type, qtk::allocator& alloc,
                          double& skewness, std::uint32_t stride) {
  // The false selects the third moment. Here the stride comes last, after the type and the
  // allocator, unlike in the kernels above.
  return statParallelFromMomentSums(first, last, stride, false, type, alloc, "StatSkewnessJob", skewness);
}

bool statParallelKurtosis(const double* first, const double* last, std::uint32_t type, qtk::allocator& alloc,
                          double& kurtosis, std::uint32_t stride) {
  return statParallelFromMomentSums(first, last, stride, true, type, alloc, "StatKurtosisJob", kurtosis);
}

bool statParallelVarianceWithSkewnessAndKurtosis(const double* first, const double* last, std::uint32_t,
                                                 qtk::allocator& alloc, double mean, double& variance, double& skewness,
                                                 double& kurtosis, std::uint32_t stride) {
  // Takes the mean as given and does not compute or refine it, so all three results are about that
  // value.
  StatMomentSums sums;
  if (!statParallelMomentSums(first, last, stride, mean, true, true, alloc, sums,
                              "StatVarianceWithSkewnessAndKurtosisJob"))
    return false;
  // The three sums are tested together before anything is stored, so an overflow leaves none of
  // the outputs half updated.
  if (beyondLongDouble(sums.s2) || beyondLongDouble(sums.s3) || beyondLongDouble(sums.s4))
    raiseSumOverflow("statVarianceWithSkewnessAndKurtosis");
  const long double n = static_cast<long double>(sums.count);
  // Skewness and kurtosis use the type 0 formulas, while the variance divides by n - 1. For 1, 2,
  // 3, 6 about 3 the results are 14/3 = 4.667, 0.687 and -1.
  variance = static_cast<double>(sums.s2 / (n - 1));
  skewness = static_cast<double>(std::sqrt(n) * sums.s3 / std::pow(sums.s2, 1.5L));
  kurtosis = static_cast<double>(n * sums.s4 / sums.s2 / sums.s2 - 3);
  return true;
}

}  // namespace STAT
}  // namespace ZFN_KIB
