/*
 * Computes sums, means, variances and extremes over strided ranges of doubles, using several host
 * jobs when the range is long enough and the serial kernels otherwise. The sums and extremes share
 * one path: count the values, choose the number of jobs, give each job a slot of its own, and
 * combine the slots in the calling thread once runSplit has returned. The mean is built on the
 * unchecked sums, the variance on the mean and the squared sum, and the standard deviation on the
 * variance. Because the grouping of additions follows the number of jobs, the last digits of a sum
 * can differ between machines with different core counts.
 */
#include "Statistics/CommonFunctions/BasicStatFuncParallel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <KoltUtils/Parallel.h>

#include "kibCommonFunction.h"

namespace ZFN_KIB {
namespace STAT {

void raiseSumOverflow(const char* function)
{
    KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", function);
}

namespace {

// Least number of values that justifies a job of its own; ranges below twice this size stay
// serial.
constexpr std::uint64_t kPerJob = 640000;

// One job: runs a serial kernel over its sub-range and writes its slot.
class StatRangeJob : public KoltUtils::Parallel::JobBase {
public:
    using Body = std::function<void(const double*, const double*)>;
    // Keeps bare pointers into the caller's range, which must stay alive until the job has run.
    StatRangeJob(const double* b, const double* e, Body body) : m_begin(b), m_end(e), m_body(std::move(body)) {}
    int run() override
    {
        m_body(m_begin, m_end);
        return finished;
    }
    void getMethod(std::ostream& os) const override { os << "StatParallelJob"; }

private:
    const double* m_begin;
    const double* m_end;
    Body m_body;
};

// Splits the range into `jobs` parts (the last takes the remainder) and runs
// body(i, begin, end) for each in host jobs; a job's error is rethrown after
// all have ended.
void runSplit(const double* first, const double* last, std::uint32_t stride, std::uint64_t count,
              std::uint32_t jobs, const std::function<void(std::uint32_t, const double*, const double*)>& body)
{
    // Whole-number division leaves a remainder: 2,000,000 values in 3 jobs give parts of 666,666
    // and a last one of 666,668.
    const std::uint64_t chunk = count / jobs;
    KoltUtils::Parallel::Context ctx(3);
    for (std::uint32_t i = 0; i < jobs; ++i) {
        // Offsets are multiplied by the stride, so each part starts on a value of the series and
        // not between two.
        const double* b = first + i * chunk * stride;
        const double* e = (i + 1 == jobs) ? last : first + (i + 1) * chunk * stride;
        // body is captured by reference, which holds because this function does not return before
        // the jobs have ended. The index i must be copied, as the loop changes it.
        auto* job = new StatRangeJob(b, e, [&body, i](const double* jb, const double* je) { body(i, jb, je); });
        KOLT_PARALLEL_PUSH(ctx, job);
        // Gives up the creator's reference; the context keeps the pushed job for the run.
        job->release();
    }
    ctx.runThrows(4);
}

std::uint32_t jobsFor(std::uint64_t count)
{
    return statParallelJobCount(count, getSysNumsCore());
}

} // namespace

std::uint32_t statParallelJobCount(std::uint64_t count, int workers)
{
    // A negative worker count becomes zero before the unsigned cast, which would otherwise make it
    // huge. With 8 workers, 2,000,000 values give min(8, 3) = 3 jobs and 1,279,999 give 1, which
    // callers treat as serial.
    const std::uint64_t j = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(workers, 0)), count / kPerJob);
    return static_cast<std::uint32_t>(j);
}

bool statParallelSum(const double* first, const double* last, std::uint32_t stride, double& out)
{
    const std::uint64_t count = statCount(first, last, stride);
    const std::uint32_t jobs = jobsFor(count);
    if (jobs < 2)
        return statSum(first, last, stride, out);
    std::vector<double> slots(jobs, 0.0);
    // Each job writes only its own slot, so the jobs need no lock.
    runSplit(first, last, stride, count, jobs,
             [&](std::uint32_t i, const double* b, const double* e) { statSum(b, e, stride, slots[i]); });
    return statSum(slots.data(), slots.data() + jobs, 1, out);
}

// An overflow stays in the total as a value that is not finite, and the caller has to test for it,
// as statParallelMean does.
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out)
{
    const std::uint64_t count = statCount(first, last, stride);
    const std::uint32_t jobs = jobsFor(count);
    if (jobs < 2)
        return statSumNoCheck(first, last, stride, out);
    std::vector<double> slots(jobs, 0.0);
    runSplit(first, last, stride, count, jobs,
             [&](std::uint32_t i, const double* b, const double* e) { statSumNoCheck(b, e, stride, slots[i]); });
    return statSumNoCheck(slots.data(), slots.data() + jobs, 1, out);
}

bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out,
                            const TransFormular& f)
{
    const std::uint64_t count = statCount(first, last, stride);
    const std::uint32_t jobs = jobsFor(count);
    if (jobs < 2)
        return statSumNoCheck(first, last, stride, out, f);
    std::vector<double> slots(jobs, 0.0);
    runSplit(first, last, stride, count, jobs,
             [&](std::uint32_t i, const double* b, const double* e) { statSumNoCheck(b, e, stride, slots[i], f); });
    // The slots already hold transformed sums, so they are added without f; passing it again would
    // apply it twice.
    return statSumNoCheck(slots.data(), slots.data() + jobs, 1, out);
}

namespace {
// Squared (Squared = true) or absolute sum about a centre; a job whose
// partial sum is not finite sets its flag, and the kernel then raises the
// overflow error under its own name.
template <bool Squared>
bool flaggedSum(const double* first, const double* last, std::uint32_t stride, double centre, double& out,
                const char* name)
{
    const std::uint64_t count = statCount(first, last, stride);
    const std::uint32_t jobs = jobsFor(count);
    // The serial kernels do their own checking on this path, so the flags are needed only for
    // split ranges.
    if (jobs < 2)
        return Squared ? statSquaredSum(first, last, stride, centre, out)
                       : statAbsoluteSum(first, last, stride, centre, out);
    std::vector<double> slots(jobs, 0.0);
    // One int per job, so that jobs write separate elements.
    std::vector<int> flags(jobs, 0);
    runSplit(first, last, stride, count, jobs, [&](std::uint32_t i, const double* b, const double* e) {
        double acc = 0;
        const std::uint64_t c = statCount(b, e, stride);
        for (std::uint64_t k = 0; k < c; ++k) {
            const double d = b[k * stride] - centre;
            acc += Squared ? d * d : std::fabs(d);
        }
        slots[i] = acc;
        // An infinity or NaN in the partial sum marks the job. The error is raised later in the
        // calling thread, once all jobs have ended.
        flags[i] = (c > 0 && std::isfinite(acc)) ? 0 : 1;
    });
    for (int f : flags)
        if (f != 0)
            raiseSumOverflow(name);
    // Finite partial sums can still overflow together, so they are combined with statSum and not
    // with its unchecked form.
    return statSum(slots.data(), slots.data() + jobs, 1, out);
}
} // namespace

bool statParallelSquaredSum(const double* first, const double* last, std::uint32_t stride, double centre,
                            double& out)
{
    return flaggedSum<true>(first, last, stride, centre, out, "statParallelSquaredSum");
}

bool statParallelAbsoluteSum(const double* first, const double* last, std::uint32_t stride, double centre,
                             double& out)
{
    return flaggedSum<false>(first, last, stride, centre, out, "statParallelAbsoluteSum");
}

// Divides the plain sum by the count, falls back to a scaled sum if that overflows, and then
// refines the result with a second pass. An empty range returns false and leaves out unchanged.
bool statParallelMean(const double* first, const double* last, std::uint32_t stride, double& out)
{
    const std::uint64_t count = statCount(first, last, stride);
    if (count == 0)
        return false;
    const double n = static_cast<double>(count);
    double s = 0, m = 0;
    if (statParallelSumNoCheck(first, last, stride, s) && std::isfinite(s)) {
        m = s / n;
    } else {
        // Dividing each value by n before adding avoids the overflow: 1e308 and 1.5e308 have no
        // finite sum, but 0.5e308 + 0.75e308 gives the mean 1.25e308.
        statParallelSumNoCheck(first, last, stride, m, TransFormular{n, 0.0});
        if (!std::isfinite(m))
            raiseSumOverflow("statParallelMean");
    }
    double r = 0;
    // Sums the deviations from m, which would be zero for an exact mean. Their average is the
    // rounding error left in m and is added back, unless the correction is not finite.
    statParallelSumNoCheck(first, last, stride, r, TransFormular{1.0, m});
    if (std::isfinite(r) && std::isfinite(m + r / n))
        m += r / n;
    out = m;
    return true;
}

// Expects the mean of this same range, which is what makes count - 1 the right divisor. An empty
// range returns false.
bool statParallelVarianceWithSampleMean(const double* first, const double* last, std::uint32_t stride,
                                        double mean, double& out)
{
    const std::uint64_t count = statCount(first, last, stride);
    if (count == 0)
        return false;
    // One value has no spread, and the general formula would divide by zero.
    if (count == 1) {
        out = 0;
        return true;
    }
    double s = 0;
    if (!statParallelSquaredSum(first, last, stride, mean, s))
        return false;
    out = s / static_cast<double>(count - 1);
    return true;
}

// Reads the range several times, first for the mean and its correction and then for the squares,
// so the data must not change in between.
bool statParallelVariance(const double* first, const double* last, std::uint32_t stride, double& out)
{
    double m = 0;
    if (!statParallelMean(first, last, stride, m))
        return false;
    return statParallelVarianceWithSampleMean(first, last, stride, m, out);
}

bool statParallelStandardDeviation(const double* first, const double* last, std::uint32_t stride, double& out)
{
    double v = 0;
    if (!statParallelVariance(first, last, stride, v))
        return false;
    // Written only on success, so after a false return out still has its former value.
    out = std::sqrt(v);
    return true;
}

namespace {
// Takes the extreme of each part and then the extreme of those. If any part reports failure the
// whole call returns false without setting out.
template <bool Min>
bool parallelExtreme(const double* first, const double* last, std::uint32_t stride, double& out)
{
    const std::uint64_t count = statCount(first, last, stride);
    const std::uint32_t jobs = jobsFor(count);
    if (jobs < 2)
        return Min ? statMinValue(first, last, stride, out) : statMaxValue(first, last, stride, out);
    std::vector<double> slots(jobs, 0.0);
    // char and not bool: vector<bool> packs its elements into shared words, and jobs writing
    // neighbouring flags would race.
    std::vector<char> ok(jobs, 0);
    runSplit(first, last, stride, count, jobs, [&](std::uint32_t i, const double* b, const double* e) {
        ok[i] = Min ? statMinValue(b, e, stride, slots[i]) : statMaxValue(b, e, stride, slots[i]);
    });
    for (char f : ok)
        if (!f)
            return false;
    return Min ? statMinValue(slots.data(), slots.data() + jobs, 1, out)
               : statMaxValue(slots.data(), slots.data() + jobs, 1, out);
}
} // namespace

bool statParallelMinValue(const double* first, const double* last, std::uint32_t stride, double& out)
{
    return parallelExtreme<true>(first, last, stride, out);
}

bool statParallelMaxValue(const double* first, const double* last, std::uint32_t stride, double& out)
{
    return parallelExtreme<false>(first, last, stride, out);
}

} // namespace STAT
} // namespace ZFN_KIB
