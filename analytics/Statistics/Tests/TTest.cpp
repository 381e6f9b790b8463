/*
 * Runs the t test in three forms: one column against MU, paired columns reduced to their
 * differences, and two independent samples. The column count and PAIRED choose the form. Each form
 * arrives at a statistic, its degrees of freedom and a standard error, which one shared helper
 * turns into a p-value and confidence limits. The output rows are collected in memory and written
 * in one go at the end, so a failure during the computation leaves the output table unfilled.
 */
#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Statistics/Tests/StatTestDrivers.h"
#include "services/DataAdaptor.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using statio::Row;

namespace {

// An empty trace text skips the trace entry and just raises.
[[noreturn]] void internal(const std::string& trace, const std::string& msg) {
  if (!trace.empty()) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << trace;
  }
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", msg);
}

// Compares neighbours, not the overall spread, with an absolute tolerance. Fewer than two values
// count as constant.
bool isConstant(const double* v, std::size_t n) {
  if (n < 2) return true;
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (std::fabs(v[i] - v[i + 1]) > 1e-5) return false;
  return true;
}

// Working arrays of the run, in the run's allocator.
using Values = std::vector<double, qtk::stl_allocator<double>>;

bool isConstant(const Values& v) { return isConstant(v.data(), v.size()); }

// The non-null values of column `col`, in row order, in the run's allocator.
Values nonNullValues(const KoltCommonObjects::InternalTable* t, std::size_t col, qtk::allocator& a) {
  // NULLs are dropped per column, so two columns of one table can come back with different lengths
  // and their values no longer pair up by row.
  const std::vector<double> read = statio::readNonNull(t, col);
  Values v{qtk::stl_allocator<double>(a)};
  v.assign(read.begin(), read.end());
  return v;
}

// A limit whose flag is false holds the placeholder -1 and must not be written; callers test the
// flag first.
struct Limits {
  double p, lower, upper;
  bool hasLower, hasUpper;
};

// Type 0 has both limits, type 1 an upper one and type 2 a lower one. As t * se + mu gives back
// the estimate, a limit is the estimate plus or minus q * se: mean 5, mu 3 and se 0.5 give t = 4,
// and with q = 2 the lower limit is (4 - 2) * 0.5 + 3 = 4.
Limits alternative(double t, double pu, double df, double se, double mu, int testType, double conf) {
  Limits l{0, -1, -1, testType != 1, testType != 2};
  l.p = STAT::foldPValue(pu, testType);
  if (testType == 0) {
    // Two limits split the error: at 0.95 the quantile is taken at 0.975, while the one-sided case
    // below takes it at 0.95 itself.
    const double q = STAT::tQuantile(df, 1 - (1 - conf) * 0.5);
    l.lower = (t - q) * se + mu;
    l.upper = (t + q) * se + mu;
  } else {
    const double q = STAT::tQuantile(df, conf);
    if (testType == 1)
      l.upper = (t + q) * se + mu;
    else
      l.lower = (t - q) * se + mu;
  }
  return l;
}

// NaN becomes NULL in the output; an infinite value passes through.
std::optional<double> numOrNull(double v) {
  if (std::isnan(v)) return std::nullopt;
  return v;
}

}  // namespace

void KIBTTestPop::getArgs() {
  KibParameters<int> ip(m_params);
  ip.registerParameter("PAIRED", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("TEST_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("VAR_EQUAL", 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<double> dp(m_params);
  dp.registerParameter("MU", 0.0);
  // Both ends are excluded, since the t quantile is infinite at 0 and at 1.
  dp.registerParameter("CONF_LEVEL", 0.95, new rangeChecker<double>(0.0, 1.0, false, false));
  m_paired = ip["PAIRED"];
  m_testType = ip["TEST_TYPE"];
  m_varEqual = ip["VAR_EQUAL"];
  m_mu = dp["MU"];
  m_confLevel = dp["CONF_LEVEL"];
}

// The parameters are loaded first, because the checks on columns and NULLs already depend on
// PAIRED.
void KIBTTestPop::execute() {
  getArgs();
  TableVerifier v("[Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[S][d]");
  v.verify(m_out);
  const std::size_t k = m_data->getColumnCount();
  const std::uint64_t n = m_data->size64();
  if (k > 2 && m_paired == 1) {
    // A paired t test takes a pair of columns.
    KIB_TRACE(TRACE_KIB_STATISTICS, 1) << "the data table of a t test holds one or two columns";
    KIB_RAISE(ERR_KIB_WILCOXTEST_WRONG_COL_NUMBER, "MSG", statio::tableLabel(m_data));
  }
  // A NULL is refused where it would break the single sample or a pair. Two independent samples
  // drop their NULLs instead.
  if ((k == 1 || m_paired == 1) && statio::tableHasNull(m_data))
    impl_kib::raiseNullsOfTable(statio::tableLabel(m_data));
  if (n < 2) internal("", "not enough observations");
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
  // More than two columns without pairing leave no sample to take the mean of.
  if (k > 2) internal("calculate mean failed! ", "calculate mean failed in t test");
  KIBSubAllocator sub("KIBTTestAllocator");

  const double mu = m_mu;
  const int tt = m_testType;
  std::vector<Row> rows;

  // One-sample computation over x (the values or the paired differences).
  auto oneSample = [&](const double* b, std::size_t count, const std::string& meanName, bool paired) {
    double mean = 0, sd = 0;
    const double* e = b + count;
    if (!STAT::statParallelMean(b, e, sub.get(), 1, mean))
      internal(paired ? "calculate difference of mean failed! " : "calculate mean failed! ",
               paired ? "calculate difference of mean failed in t test" : "calculate mean failed in t test");
    if (count == 0 || !STAT::statParallelStandardDeviation(b, e, sub.get(), 1, sd))
      internal(paired ? "calculate difference of standardDeviation failed! " : "calculate standardDeviation failed! ",
               paired ? "calculate difference of standardDeviation failed in t test"
                      : "calculate standardDeviation failed in t test");
    const double m = static_cast<double>(count);
    const double se = sd / std::sqrt(m);
    // Paired differences can all be equal, as the constant check looks at the columns themselves.
    // With an sd of 0 and a mean other than MU, t is infinite and the limits become infinity times
    // 0, a NaN written as NULL.
    const double t = (mean - mu) / se;
    const std::uint32_t df = static_cast<std::uint32_t>(count - 1);
    const double pu = STAT::pvalueTdist(t, df);
    const Limits l = alternative(t, pu, df, se, mu, tt, m_confLevel);
    // A paired test whose mean difference is exactly 0 reports no statistic,
    // p-value or limits (whatever MU is).
    const bool blank = paired && mean == 0.0;
    rows.push_back({"t-value", blank ? std::nullopt : numOrNull(t)});
    rows.push_back({"degree of freedom", static_cast<double>(df)});
    rows.push_back({"p-value", blank ? std::nullopt : numOrNull(l.p)});
    rows.push_back({meanName, mean});
    rows.push_back({"confidence level", m_confLevel});
    rows.push_back({"lowerLimit", (blank || !l.hasLower) ? std::nullopt : numOrNull(l.lower)});
    rows.push_back({"upperLimit", (blank || !l.hasUpper) ? std::nullopt : numOrNull(l.upper)});
  };

  // the data's values, copied column after column into the run's allocator:
  // asked for before they are taken
  const std::size_t rowCount = static_cast<std::size_t>(n);
  // Eight bytes for each double: 1,000 rows of two columns ask for 16,000 bytes. The product is
  // formed in long double, so a large row count cannot wrap it. More than two columns have been
  // refused by now.
  kibRequireMemory(sub.get(), 8.0L * static_cast<long double>(rowCount) * (k == 1 ? 1 : 2),
                   "the values of " + std::to_string(rowCount) + " rows of " + std::to_string(k == 1 ? 1 : 2) +
                       (k == 1 ? " column" : " columns"));
  DataDuplicator<double, 0> duplicator(*m_data, sub.get());
  if (k == 1) {
    const double* x = duplicator.duplicate(1, 2, 0);
    if (isConstant(x, rowCount)) internal("data are constant! ", "data are constant");
    oneSample(x, rowCount, "_KIB_MEAN_" + statio::columnName(m_data, 0) + "_", false);
  } else if (m_paired == 1) {
    double* x = duplicator.duplicate(1, 3, 0);
    const double* y = x + rowCount;
    // One constant column is fine here, since the differences still vary with the other; both
    // constant is refused.
    if (isConstant(x, rowCount) && isConstant(y, rowCount)) internal("data are constant! ", "data are constant");
    // The differences overwrite x in place, so the constant check has to come before. y lies in
    // the second half of the buffer and stays intact.
    for (std::size_t i = 0; i < rowCount; ++i) x[i] -= y[i];
    oneSample(x, rowCount, "_KIB_MEAN_DIFFERENCES_", true);
  } else {
    const std::string name1 = "_KIB_MEAN_" + statio::columnName(m_data, 0) + "_";
    const std::string name2 = "_KIB_MEAN_" + statio::columnName(m_data, 1) + "_";
    const Values x = nonNullValues(m_data, 0, sub.get());
    const Values y = nonNullValues(m_data, 1, sub.get());
    const std::size_t n1 = x.size(), n2 = y.size();
    // Without equal variances the degrees of freedom divide by the sample size less 1, so a sample
    // of one value cannot be used. An empty second sample is let through for the next step.
    if (n1 <= 1 && m_varEqual == 0) {
      const std::string msg = "not enough " + statio::columnName(m_data, 0) + " observations";
      internal(msg + " ", msg);
    } else if (n2 == 1 && m_varEqual == 0) {
      const std::string msg = "not enough " + statio::columnName(m_data, 1) + " observations";
      internal(msg + " ", msg);
    }
    // A second column holding nothing but NULLs turns the run into a one-sample test of the first
    // column against MU.
    if (n2 == 0) {
      oneSample(x.data(), x.size(), name1, false);
    } else {
      if (isConstant(x) && isConstant(y)) internal("data are constant! ", "data are constant");
      double mean1 = 0, mean2 = 0, sd1 = 0, sd2 = 0;
      const bool okm1 = STAT::statParallelMean(x.data(), x.data() + n1, sub.get(), 1, mean1);
      const bool okm2 = STAT::statParallelMean(y.data(), y.data() + n2, sub.get(), 1, mean2);
      if (!okm1 || !okm2) internal("calculate difference of mean failed! ", "calculate mean failed in t test");
      const bool oks1 = n1 > 0 && STAT::statParallelStandardDeviation(x.data(), x.data() + n1, sub.get(), 1, sd1);
      const bool oks2 = STAT::statParallelStandardDeviation(y.data(), y.data() + n2, sub.get(), 1, sd2);
      if (!oks1 || !oks2)
        internal("calculate difference of standardDeviation failed! ", "calculate standardDeviation failed in t test");
      double df, se, pu, t;
      if (m_varEqual == 1) {
        // Pools both variances, weighted by their degrees of freedom. Sizes 3 and 5 with
        // deviations 2 and 1 give df = 6, s = 2 * 4 + 4 * 1 = 12 and se = root(2) * root(1/3 +
        // 1/5), about 1.03. A sample of one value adds nothing to s.
        df = static_cast<double>(n1 + n2 - 2);
        double s = 0;
        if (n1 > 1) s += (n1 - 1.0) * sd1 * sd1;
        if (n2 > 1) s += (n2 - 1.0) * sd2 * sd2;
        se = std::sqrt(s / df) * std::sqrt(1.0 / n1 + 1.0 / n2);
        t = (mean1 - mean2 - mu) / se;
        pu = STAT::pvalueTdist(t, static_cast<std::uint32_t>(df));
      } else {
        const double se1 = sd1 / std::sqrt(static_cast<double>(n1));
        const double se2 = sd2 / std::sqrt(static_cast<double>(n2));
        se = std::sqrt(se1 * se1 + se2 * se2);
        // Welch's degrees of freedom, in general not a whole number, which is why the p-value
        // below takes df as a real. Two samples of 5 values with standard errors of 1 give 4 /
        // (1/4 + 1/4) = 8, the same as pooling.
        df = std::pow(se, 4) / (std::pow(se1, 4) / (n1 - 1.0) + std::pow(se2, 4) / (n2 - 1.0));
        t = (mean1 - mean2 - mu) / se;
        pu = STAT::pvalueTdistReal(t, df);
      }
      const Limits l = alternative(t, pu, df, se, mu, tt, m_confLevel);
      rows.push_back({"t-value", numOrNull(t)});
      rows.push_back({"degree of freedom", df});
      rows.push_back({"p-value", numOrNull(l.p)});
      rows.push_back({name1, mean1});
      rows.push_back({name2, mean2});
      rows.push_back({"confidence level", m_confLevel});
      rows.push_back({"lowerLimit", l.hasLower ? numOrNull(l.lower) : std::nullopt});
      rows.push_back({"upperLimit", l.hasUpper ? numOrNull(l.upper) : std::nullopt});
    }
  }
  statio::writeRows(m_out, rows);
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

}  // namespace ZFN_KIB
