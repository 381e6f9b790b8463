/*
 * Runs five hypothesis tests on host tables: variance equality, chi-squared fit, chi-squared
 * independence, sign and signed rank. A driver holds just table pointers, and its execute does the
 * whole run: it checks the column layouts, refuses NULLs and too few rows, copies the numbers into
 * a buffer, computes a statistic and its p-value, and writes them as named rows. The helpers at
 * the top serve several drivers, while the sign test is split into counting, median and rank
 * functions that share one buffer. Those last two steps reorder that buffer, so row order is lost
 * after the counting.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/OrderSelection.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Statistics/Tests/StatTestDrivers.h"
#include "services/kibCommonFunction.h"
#include "services/DataAdaptor.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

using statio::Row;

namespace {

// Values up to this cut-off count as zero, and it is also the slack allowed for proportions that
// should add up to 1. Ten proportions of 0.1 added one after another give 0.9999999999999999 and
// pass, while three of 0.333 give 0.999 and are refused.
constexpr double kNearZero = 6.661338147750939e-16;

// Working vectors of a run, in the run's allocator.
using Doubles = std::vector<double, qtk::stl_allocator<double>>;

// The NULL refusal of these tests names the table alone.
[[noreturn]] void raiseNullInTable(const InternalTable* t) { impl_kib::raiseNullsOfTable(statio::tableLabel(t)); }

// The two texts go to different readers: trace to the trace log, msg into the raised record. The
// trace has to come first because the raise leaves the function.
[[noreturn]] void internalMsg(const std::string& trace, const std::string& msg, int level = 3) {
  KIB_TRACE(TRACE_KIB_STATISTICS, level) << trace;
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", msg);
}

// The goodness-of-fit test's internal errors carry no message argument: the
// reason goes to the trace (error level) alone.
[[noreturn]] void internalTraced(const std::string& trace) {
  KIB_TRACE(TRACE_KIB_STATISTICS, 1) << trace;
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
}

// The host's fixed-point codes compare as TYPE_DECIMAL.
int idTypeClass(const InternalTable* t) {
  // Both chi-squared drivers compare the input and output ID columns through this before copyIds
  // runs. Codes other than fixed-point ones must be equal as they stand.
  const int code = t->getColumn(0)->getValueType();
  return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_DECIMAL : code;
}

// Replaces the ID column of the output with the first n IDs of the input. Resizing to 0 first
// drops the rows the output held before, and a copy reported as failed is raised rather than
// leaving blank IDs.
void copyIds(const InternalTable* from, InternalTable* to, std::uint64_t n) {
  ColumnBase* out = to->getColumn(0);
  out->resize(0);
  out->resize(n);
  if (n > 0 && !from->getColumn(0)->writeTo(0, n, *out, 0))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "copying the ID column failed");
}

// Fills one column and leaves the others at their old length, so a caller has to write all columns
// of the table with the same n before its rows line up.
void writeDoubles(InternalTable* t, std::size_t col, const double* v, std::uint64_t n) {
  ColumnBase* c = t->getColumn(col);
  c->resize(0);
  c->resize(n);
  for (std::uint64_t i = 0; i < n; ++i) c->set(i, v[i]);
}

// THREAD_RATIO wins over THREAD_NUMBER when both are given. The ratio is rounded up: 8 cores with
// 0.3 give 2.4, so 3 threads. A ratio of 0 or outside (0, 1] gives one thread, and the result
// stays within 1 and cap.
int threadsFromRatio(const InternalTable* params, int cap) {
  const int w = getSysNumsCore();
  KibParameters<double> dp(params);
  // Presence is asked before registering, since the registered default of 0.0 would look the same
  // as a ratio given as 0 and THREAD_NUMBER would then be out of reach.
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    int t = (r > 0 && r <= 1) ? static_cast<int>(std::ceil(w * r)) : 1;
    return std::max(1, std::min(t, cap));
  }
  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  return std::max(1, std::min(static_cast<int>(ip["THREAD_NUMBER"]), cap));
}

}  // namespace

// ---------------------------------------------------------------- F test
void KIBVarEqualTestPop::execute() {
  // Divides the sample variance of the first table by that of the second and looks the ratio up in
  // the F distribution. Layouts are verified before the NULL and row checks, which rely on the
  // columns being the expected ones.
  TableVerifier v("[Id]");
  v.verify(m_x);
  v.verify(m_y);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[S][d]");
  v.verify(m_out);
  if (statio::tableHasNull(m_x)) raiseNullInTable(m_x);
  if (statio::tableHasNull(m_y)) raiseNullInTable(m_y);
  if (m_x->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_x));
  if (m_y->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_y));
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
  KibParameters<int> ip(m_params);
  ip.registerParameter("TEST_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  const int testType = ip["TEST_TYPE"];
  KIBSubAllocator sub("KIBVarEqualTestAllocator");
  // both samples copied into the run's allocator
  DataDuplicator<double, 0> dupX(*m_x, sub.get()), dupY(*m_y, sub.get());
  const double* const xs = dupX.duplicate(1, 2, 0);
  const double* const ys = dupY.duplicate(1, 2, 0);
  const std::size_t n1 = static_cast<std::size_t>(m_x->size64()), n2 = static_cast<std::size_t>(m_y->size64());
  double v1 = 0, v2 = 0;
  const bool ok1 = STAT::statParallelVariance(xs, xs + n1, sub.get(), 1, v1);
  const bool ok2 = STAT::statParallelVariance(ys, ys + n2, sub.get(), 1, v2);
  if (!ok1 || !ok2) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "calculate p-value in F distribution failed! ";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "sample variance of the F test");
  }
  // A sample of one value has no sample variance (divisor 0): it passes the
  // near-zero test and fails on its zero degree of freedom.
  if (n1 < 2) v1 = std::numeric_limits<double>::quiet_NaN();
  if (n2 < 2) v2 = std::numeric_limits<double>::quiet_NaN();
  // The second variance is the divisor, so a constant second sample is refused here. A constant
  // first sample passes and gives f = 0.
  if (std::fabs(v2) < kNearZero) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "FTestParallel");
  const double f = v1 / v2;
  // The sizes are tested by themselves because a NaN ratio slips through f < 0: comparisons with
  // NaN are false. Past this line both degrees of freedom are at least 1.
  if (f < 0 || n1 < 2 || n2 < 2) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "pvalueFdist");
  // Samples of 5 and 4 values with variances 6 and 2 give f = 3 on 4 and 3 degrees of freedom.
  const auto d1 = static_cast<std::uint32_t>(n1 - 1), d2 = static_cast<std::uint32_t>(n2 - 1);
  const double pu = STAT::pvalueFdist(f, d1, d2);
  const double p = STAT::foldPValue(pu, testType);
  statio::writeRows(m_out, {{"F Value", f},
                            {"numerator degree of freedom", static_cast<double>(d1)},
                            {"denominator degree of freedom", static_cast<double>(d2)},
                            {"p-value", p}});
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

// ---------------------------------------------------- chi-squared, fit
void KIBChisqTestFitPop::execute() {
  // Compares observed counts with the counts that given proportions predict. The input holds ID,
  // count and proportion; the result table gets ID, count, expected count and residual.
  TableVerifier v("[IS][Id][d]");
  v.verify(m_data);
  v.setRegExp("[IS][Id][d][d]");
  v.verify(m_result);
  v.setRegExp("[S][d]");
  v.verify(m_stats);
  if (statio::tableHasNull(m_data)) raiseNullInTable(m_data);
  const std::uint64_t n = m_data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_data));
  // Tested before anything is written, as copyIds later moves the IDs straight from one column
  // into the other.
  if (idTypeClass(m_data) != idTypeClass(m_result)) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "the ID column between input and output table should be the same ";
    KIB_RAISE(ERR_KIB_COMM_COL_SIZE_MISMATCH);
  }
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
  KIBSubAllocator sub("KIBChisqTestFitAllocator");
  // the counts and the proportions, one column after the other
  DataDuplicator<double, 0> dup(*m_data, sub.get());
  // Columns are numbered from 1 and the end is exclusive, so 2 to 4 takes the counts and the
  // proportions but skips the ID. The second column starts n values after the first.
  const double* const o = dup.duplicate(2, 4, 0);
  const double* const p = o + n;
  double total = 0, psum = 0;
  if (!STAT::statParallelSum(o, o + n, sub.get(), 1, total)) internalTraced("calculate total observed number failed");
  if (!STAT::statParallelSum(p, p + n, sub.get(), 1, psum)) internalTraced("calculate sum of proportion failed");
  if (std::fabs(psum - 1) > kNearZero) internalTraced("the sum of proportion is not equal to 1");

  // The result table (expected counts and residuals) is written before the
  // statistic, so a category the statistic refuses leaves it filled.
  Doubles e(n, 0.0, qtk::stl_allocator<double>(sub.get())), r(n, 0.0, qtk::stl_allocator<double>(sub.get()));
  // Counts 30 and 70 with proportions 0.5 and 0.5 have a total of 100, expected counts of 50 and
  // residuals of -20 and 20. The statistic is then 400 / 50 + 400 / 50 = 16.
  for (std::uint64_t i = 0; i < n; ++i) {
    e[i] = p[i] * total;
    r[i] = o[i] - e[i];
  }
  copyIds(m_data, m_result, n);
  writeDoubles(m_result, 1, o, n);
  writeDoubles(m_result, 2, e.data(), n);
  writeDoubles(m_result, 3, r.data(), n);
  double sum = 0;
  std::uint32_t dropped = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // A count where nothing is expected would be divided by zero, so it is refused along with
    // negative counts and negative expectations.
    if (o[i] < 0 || e[i] < 0 || (o[i] > kNearZero && e[i] <= kNearZero))
      KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "ChiSquaredTestFit");
    // Skipping keeps 0 / 0 out of the sum, where a single NaN would spoil the whole statistic.
    if (o[i] <= kNearZero && e[i] <= kNearZero) {
      ++dropped;
      continue;
    }
    sum += (o[i] - e[i]) * (o[i] - e[i]) / e[i];
  }
  if (!std::isfinite(sum)) KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", "ChiSquaredTestFit");
  // Categories with nothing observed and nothing expected carry no
  // information: they leave the degrees of freedom of the p-value (none left
  // fails in the p-value; every category left out leaves fewer than none).
  // The "degree of freedom" row shows n - 1, every category counted.
  const std::int64_t dfUsed = static_cast<std::int64_t>(n) - 1 - dropped;
  // Three categories without any counts give 3 - 1 - 3 = -1. The signed type keeps that visible;
  // an unsigned one would wrap to a huge number and pass this test.
  if (dfUsed < 0) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "fewer than two categories with observed or expected counts";
    KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "ChiSquaredTestFit");
  }
  const double pv =
      static_cast<double>(STAT::pvalueChisqDist(static_cast<long double>(sum), static_cast<std::uint32_t>(dfUsed)));
  // With four categories of which one is empty on both sides, the p-value uses 2 degrees of
  // freedom and this row shows 3.
  const auto df = static_cast<std::uint32_t>(n - 1);
  statio::writeRows(m_stats,
                    {{"Chi-squared Value", sum}, {"degree of freedom", static_cast<double>(df)}, {"p-value", pv}});
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "save result successfully";
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

// ------------------------------------------- chi-squared, independence
void KIBChisqTestIndPop::execute() {
  // Tests whether the row category and the column category of a table of counts are independent.
  // The expected counts come from the row and column sums, and the expected table is filled with
  // them at the end.
  TableVerifier v("[IS][Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][d]+");
  v.verify(m_expected);
  v.setRegExp("[S][d]");
  v.verify(m_stats);
  if (statio::tableHasNull(m_data)) raiseNullInTable(m_data);
  const std::uint64_t R = m_data->size64();
  if (R == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(m_data));
  const std::size_t cols = m_data->getColumnCount();
  // Three columns are the ID and two count columns, the least that leaves one degree of freedom
  // together with two rows.
  if (R < 2 || cols < 3)
    internalMsg("the input data is invalid! the number of categorical type must be larger than 1!",
                "Invalid input data. The number of categorical type must be larger than 1. Check trace for "
                "details.");
  if (m_expected->getColumnCount() != cols)
    internalMsg("the columns size in resultExpected table is not suit for the input table columns size",
                "The columns size in resultExpected table is not suit for the input table columns size. Check "
                "trace for details.");
  if (idTypeClass(m_data) != idTypeClass(m_expected))
    internalMsg("the ID column between input and expecteResult table should be the same ",
                "The ID column between input and expecteResult table should be the same. Check trace for "
                "details.");
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
  KibParameters<int> ip(m_params);
  ip.registerParameter("CORRECTION_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  const int correction = ip["CORRECTION_TYPE"];
  KIBSubAllocator sub("KIBChisqTestIndAllocator");
  const std::size_t K = cols - 1;
  // the counts, column after column: O[j * R + i] is row i of count column j
  DataDuplicator<double, 0> dup(*m_data, sub.get());
  // The first count column is number 2 and the end is exclusive, which makes the last one number
  // cols.
  const double* const O = dup.duplicate(2, static_cast<std::uint32_t>(cols + 1), 0);
  const std::size_t cells = R * K;
  const qtk::stl_allocator<double> a(sub.get());
  Doubles rs(R, 0.0, a), cs(K, 0.0, a);
  // The fourth argument is the step between values. Starting at O + i and stepping by R picks row
  // i out of one column after another, while the column sums below walk R neighbouring values with
  // step 1.
  for (std::uint64_t i = 0; i < R; ++i)
    STAT::statParallelSum(O + i, O + cells, sub.get(), static_cast<std::uint32_t>(R), rs[i]);
  for (std::size_t j = 0; j < K; ++j) STAT::statParallelSum(O + j * R, O + (j + 1) * R, sub.get(), 1, cs[j]);
  double total = 0;
  STAT::statParallelSum(rs.data(), rs.data() + R, sub.get(), 1, total);
  Doubles E(cells, 0.0, a);
  // In column order k % R is the row and k / R the column. Columns (10, 20) and (30, 40) have row
  // sums 40 and 60, column sums 30 and 70 and a total of 100, so the expected counts are 12, 18,
  // 28 and 42.
  for (std::size_t k = 0; k < cells; ++k) E[k] = rs[k % R] * cs[k / R] / total;
  double sum = 0;
  for (std::size_t k = 0; k < cells; ++k) {
    const double o = O[k], e = E[k];
    if (o < 0)
      internalMsg("the input data should not be negative!",
                  "The input data should not be negative. Check trace for details.");
    if (o <= kNearZero && e <= kNearZero) continue;
    if (o > kNearZero && e <= kNearZero)
      internalMsg("the input data is invalid!", "Invalid input data. Check trace for details.");
    // Yates's continuity correction, applied to 2 x 2 tables alone; CORRECTION_TYPE has no effect
    // on larger ones. The half is capped by the distance itself: 2 shrinks to 1.5, but 0.3 shrinks
    // to 0 instead of becoming -0.2, whose square would add to the sum.
    if (correction == 1 && R == 2 && K == 2) {
      double d = std::fabs(o - e);
      d -= std::min(0.5, d);
      sum += d * d / e;
    } else {
      sum += (o - e) * (o - e) / e;
    }
  }
  // Also catches a table of zeros. Its total of 0 makes the expected counts NaN, the comparisons
  // in the loop are false for NaN, and the sum ends up NaN.
  if (!std::isfinite(sum)) internalMsg("sum overflow happened!", "Sum overflow happend. Check trace for details.");
  // Three rows and four count columns give 2 * 3 = 6. Cells skipped as empty do not lower this
  // number, unlike in the goodness-of-fit test.
  const auto df = static_cast<std::uint32_t>((R - 1) * (K - 1));
  const double p = static_cast<double>(STAT::pvalueChisqDist(static_cast<long double>(sum), df));
  statio::writeRows(m_stats,
                    {{"Chi-squared Value", sum}, {"degree of freedom", static_cast<double>(df)}, {"p-value", p}});
  // The expected table is written after the checks on the data and the sum, so data refused by
  // them leaves it untouched.
  copyIds(m_data, m_expected, R);
  for (std::size_t j = 0; j < K; ++j) writeDoubles(m_expected, j + 1, E.data() + j * R, R);
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

// ------------------------------------------------------------ sign test
namespace {
// Counts one slice of the values on a worker. A job reads the shared values and writes to two
// slots of its own, so the jobs need no lock.
class SignTestStatJob : public KoltUtils::Parallel::JobBase {
public:
  SignTestStatJob(const double* x, double m0, double* differ, double* above, std::uint32_t b, std::uint32_t e)
      : m_x(x), m_m0(m0), m_differ(differ), m_above(above), m_begin(b), m_end(e) {}
  int run() override {
    // Counting in locals and storing once at the end keeps jobs from writing to neighbouring slots
    // of the caller's vectors throughout the loop.
    double d = 0, a = 0;
    for (std::uint32_t i = m_begin; i < m_end; ++i) {
      const double diff = m_x[i] - m_m0;
      // Values equal to M0 take no part in the test, and neither does a NaN, as its comparison is
      // false. Doubles near 5 lie about 9e-16 apart, so for an M0 of that size the tolerance
      // amounts to exact equality.
      if (std::fabs(diff) > 1e-18) {
        d += 1;
        if (diff > 1e-18) a += 1;
      }
    }
    *m_differ = d;
    *m_above = a;
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << "SignTestStatJob"; }
  void getDetails(std::ostream& os) const override { os << "Start index: " << m_begin << " End index: " << m_end; }

private:
  const double* m_x;
  double m_m0;
  // Borrowed slots in the vectors of doSignTest, which must outlive the run of the jobs.
  double* m_differ;
  double* m_above;
  // The slice is half-open: m_end is the first index of the next job.
  std::uint32_t m_begin, m_end;
};
}  // namespace

void doSignTest(const double* x, std::uint32_t n, double m0, std::uint32_t jobs, double& differ, double& above) {
  // One job is the fallback for small inputs and for a job count of 0, which would otherwise
  // divide by zero below.
  if (n < 10000 || n < jobs || jobs <= 1) jobs = 1;
  std::vector<double> dv(jobs, 0.0), av(jobs, 0.0);
  // The first r jobs take one value more. With 10,002 values and 4 jobs, q is 2500 and r is 2, so
  // the slices start at 0, 2501, 5002 and 7502.
  const std::uint32_t q = n / jobs, r = n % jobs;
  KoltUtils::Parallel::Context ctx(3);
  auto start = [&](std::uint32_t i) { return i < r ? i * (q + 1) : r * (q + 1) + (i - r) * q; };
  for (std::uint32_t i = 0; i < jobs; ++i) {
    auto* job = new SignTestStatJob(x, m0, &dv[i], &av[i], start(i), i + 1 == jobs ? n : start(i + 1));
    KOLT_PARALLEL_PUSH(ctx, job);
    // Gives up this function's own hold on the job, so job must not be used here after the push.
    job->release();
  }
  // The slots are complete once this returns; adding them up earlier would read unfinished counts.
  ctx.runThrows(4);
  differ = 0;
  above = 0;
  for (std::uint32_t i = 0; i < jobs; ++i) {
    differ += dv[i];
    above += av[i];
  }
}

// Normal approximation of the binomial interval for the median: the k-th
// smallest and k-th largest values with k = floor((n - z*sqrt(n)) / 2),
// z the two-sided normal quantile, bounded to [0, (n - 1) / 2].
std::uint32_t signTestRankOffset(std::uint32_t n, double confidence) {
  // For 100 values at 0.95, z is about 1.96 and (100 - 19.6) / 2 = 40.2, so k is 40. The caller
  // then reads the zero-based ranks 40 and 59 as the bounds.
  if (n == 0) return 0;
  double z;
  // The quantile would be infinite here. Offset 0 makes the interval run from the smallest to the
  // largest value.
  if (confidence >= 1) return 0;
  if (confidence <= 0)
    z = 0;
  else
    z = STAT::normalQuantile(0.5 + confidence / 2);
  const double k = std::floor((n - z * std::sqrt(static_cast<double>(n))) / 2.0);
  // Small samples end here: 3 values at 0.95 give a negative k. Written as a negation, the test
  // also catches NaN before the cast.
  if (!(k > 0)) return 0;
  // The cap keeps the lower rank from passing the upper one. Ten values at confidence 0 give k =
  // 5, cut to 4, so the bounds are ranks 4 and 5.
  return static_cast<std::uint32_t>(std::min<double>(k, (n - 1) / 2));
}

double signTestMedian(double* x, std::size_t n) {
  if (x == nullptr || n == 0) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "Warning!! getMedian() calculation failure happened!!";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Median calculation failed. Check trace for details.");
  }
  // ranks in ascending order, a NaN after every number
  const std::size_t mid = n / 2;
  // Selection puts the right value at mid and nothing larger before it, without sorting the rest.
  // For an even n the other middle value is therefore the largest of the first half: 7, 1, 5, 3
  // has 5 at mid and 3 before it, so the median is 4.
  std::nth_element(x, x + mid, x + n, STAT::lessNanLast);
  double median = x[mid];
  if (n % 2 == 0) median = (*std::max_element(x, x + mid, STAT::lessNanLast) + median) / 2;
  return median;
}

// Tests whether the median equals M0 by counting how many values lie above it among those that
// differ from it, and adds a confidence interval for the median taken from the ordered values.
void KIBSignTestPop::execute() {
  KIBSubAllocator sub("KIBSignTestAllocator");
  KibParameters<double> dp(m_params);
  dp.registerParameter("M0", 0.0);
  dp.registerParameter("CONFIDENCE_LEVEL", 0.95, new rangeChecker<double>(0.0, 1.0, true, true));
  KibParameters<int> ip(m_params);
  ip.registerParameter("TEST_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  const double m0 = dp["M0"];
  const double conf = dp["CONFIDENCE_LEVEL"];
  const int testType = ip["TEST_TYPE"];
  const int threads = threadsFromRatio(m_params, 512);
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "read in arguments!";
  TableVerifier v("[Id]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("Sd");
  v.verify(m_out);
  const std::uint64_t n = m_data->size64();
  if (n < 2) KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);
  if (statio::columnHasNull(m_data, 0))
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", statio::columnName(m_data, 0));
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table passed!";
  // the column's copy lives in the run's allocator
  DataDuplicator<double, 0> dup(*m_data, sub.get());
  double* const x = dup.duplicate(1, 2, 0);
  double N = 0, L = 0;
  doSignTest(x, static_cast<std::uint32_t>(n), m0, static_cast<std::uint32_t>(threads), N, L);
  // With no value different from M0 there is no evidence against it.
  double p = 1.0;
  if (std::fabs(N) >= 1e-18) {
    // Normal approximation to the binomial count with a half-step correction. With N = 10 and L =
    // 8, d is 3, zUp is 5 / 3.16 = 1.58 and zLow is 7 / 3.16 = 2.21. The upper tail is about
    // 0.057, so the two-sided p-value is about 0.114.
    const double d = L - N / 2;
    const double zUp = (2 * d - 1) / std::sqrt(N);
    const double zLow = (2 * d + 1) / std::sqrt(N);
    const double upper = STAT::pvalueNormalDist(zUp);
    const double lower = STAT::normalCdf(zLow);
    // The cap at 1 is needed when L is half of N: the correction pushes both tails above 0.5, and
    // twice the smaller one exceeds 1.
    p = testType == 0 ? std::min(1.0, 2 * std::min(upper, lower)) : testType == 1 ? lower : upper;
  }
  const double median = signTestMedian(x, static_cast<std::size_t>(n));
  const std::uint32_t k = signTestRankOffset(static_cast<std::uint32_t>(n), conf);
  // The lower bound is read before the second selection, which may move the value at rank k
  // elsewhere.
  std::nth_element(x, x + k, x + n, STAT::lessNanLast);
  const double lowerBound = x[k];
  std::nth_element(x, x + (n - 1 - k), x + n, STAT::lessNanLast);
  const double upperBound = x[n - 1 - k];
  statio::writeRows(m_out, {{"total number", static_cast<double>(n)},
                            {"number smaller than m0", N - L},
                            {"number larger than m0", L},
                            {"estimated median", median},
                            {"CI for estimated median, lower bound", lowerBound},
                            {"CI for estimated median, upper bound", upperBound},
                            {"sign test p-value", p}});
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully!";
}

// ------------------------------------------------- Wilcoxon signed rank
void KIBWilcoxTest::execute() {
  // Ranks the absolute differences, adds up the ranks of the positive ones and compares that sum
  // with its mean under the hypothesis through a normal approximation.
  KIBSubAllocator sub("KIBWilcoxTestAllocator");
  KibParameters<double> dp(m_params);
  dp.registerParameter("MU", 0.0);
  KibParameters<int> ip(m_params);
  ip.registerParameter("TEST_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("CORRECTION", 1, new rangeChecker<int>(0, 1, true, true));
  const double mu = dp["MU"];
  const int testType = ip["TEST_TYPE"];
  const int correction = ip["CORRECTION"];
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "read in arguments!";
  TableVerifier v("[Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("Sd");
  v.verify(m_out);
  if (m_data->getColumn(0)->size64() < 2 || m_data->size64() < 2) KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);
  // One column is tested against MU, two columns are compared row by row. In the second case MU is
  // read but not used.
  if (m_data->getColumnCount() > 2) KIB_RAISE(ERR_KIB_WILCOXTEST_WRONG_COL_NUMBER, "MSG", statio::tableLabel(m_data));
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    if (statio::columnHasNull(m_data, c))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", statio::columnName(m_data, c));
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table passed!";
  // the columns, the differences, their order and ranks on the host's
  // adaptor allocator
  qtk::allocator& adaptor = qtk::allocator::adaptor_allocator();
  const Doubles x = statio::readColumn(m_data, 0, adaptor);
  Doubles y(adaptor);
  if (m_data->getColumnCount() == 2) y = statio::readColumn(m_data, 1, adaptor);
  Doubles d(adaptor);
  d.reserve(x.size());
  // Zero differences are dropped, so d can be shorter than x and its indexes are no longer row
  // numbers.
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double di = y.empty() ? x[i] - mu : x[i] - y[i];
    if (std::fabs(di) > 1e-18) d.push_back(di);
  }
  const std::size_t n = d.size();
  std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>> idx(n, 0u, adaptor);
  std::iota(idx.begin(), idx.end(), 0u);
  // Indexes are sorted rather than the differences, so a rank can be stored under the index of its
  // difference and the sign is still at hand when W is summed.
  std::sort(idx.begin(), idx.end(),
            [&](std::uint32_t a, std::uint32_t b) { return std::fabs(d[a]) < std::fabs(d[b]); });
  Doubles rank(n, 0.0, adaptor);
  double tieTerm = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t t = 1;
    while (i + t < n && std::fabs(d[idx[i + t]]) == std::fabs(d[idx[i]])) ++t;
    // Tied values share the mean of the ranks they cover. For absolute differences 2, 3, 3, 5 the
    // tie starts at i = 1 with t = 2, giving 1 + 1 + 0.5 = 2.5 and the ranks 1, 2.5, 2.5, 4.
    const double r = static_cast<double>(i) + 1 + (static_cast<double>(t) - 1) / 2;
    for (std::size_t j = i; j < i + t; ++j) rank[idx[j]] = r;
    if (t > 1) {
      const double td = static_cast<double>(t);
      tieTerm += (td * td * td - td) / 2;
    }
    i += t;
  }
  double W = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (d[i] > 0) W += rank[i];
  // With every difference dropped there is nothing to rank: no evidence
  // against the hypothesis, p-value 1.
  double p = 1.0;
  if (n > 0) {
    const double nd = static_cast<double>(n);
    // n(n + 1) / 4 is the mean of W when positive and negative differences are equally likely.
    double u = W - nd * (nd + 1) / 4;
    // The half step moves the statistic towards a larger p-value: up for the lower tail, down for
    // the upper tail, and towards the mean for a non-zero two-sided u.
    if (correction == 1) {
      if (testType == 0)
        u = u > 0 ? u - 0.5 : u + 0.5;
      else if (testType == 1)
        u += 0.5;
      else
        u -= 0.5;
    }
    // This is the root of 24 times the variance of W, ties included; the factor 2 *
    // 2.449489742783178 below is the root of 24 and cancels it. The four ranks above, all
    // positive, give W = 10, u = 4.5 after correction, a root of 180 - 3 = 177 and z of about
    // 1.66.
    const double denom = std::sqrt(nd * (nd + 1) * (2 * nd + 1) - tieTerm);
    if (denom > 0) {
      const double z = u * 2 * 2.449489742783178 / denom;
      const double phi = STAT::normalCdf(z);
      p = testType == 0 ? 2 * std::min(1 - phi, phi) : testType == 1 ? phi : 1 - phi;
    }
  }
  statio::writeRows(m_out, {{"statistic", W}, {"p-value", p}});
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully!";
}

}  // namespace ZFN_KIB
