// Statistic kernels (serial and parallel), p-values and special functions,
// studentized range: the rules of the kernels and values from scipy.stats.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "ErrorOf.h"
#include "Statistics/Anova/StudentizedRange.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibDefines.h"

namespace stat_kernel_test {

using namespace ZFN_KIB;
using namespace ZFN_KIB::STAT;
using kibtest::textOf;

// The kernels take a half-open range [begin, end) and a stride, return false when there is nothing
// to compute, and deliver the value through the last argument.
TEST(StatKernels, RangesStridesAndOneElement) {
  const double x[5] = {1, 2, 3, 4, 10};
  double out = -7;
  // A zero stride and an empty range are both refused. The sentinel -7 shows that a refused call
  // leaves the output untouched.
  EXPECT_FALSE(statMean(x, x + 5, 0, out));
  EXPECT_FALSE(statMean(x, x, 1, out));
  EXPECT_EQ(out, -7);
  // Stride 2 over five elements visits indexes 0, 2 and 4, so the count rounds up to 3 and the sum
  // is 1 + 3 + 10 = 14.
  EXPECT_EQ(statCount(x, x + 5, 2), 3u);
  ASSERT_TRUE(statSum(x, x + 5, 2, out));
  EXPECT_EQ(out, 1 + 3 + 10);
  ASSERT_TRUE(statMean(x, x + 5, 9, out));  // stride beyond n: the first element
  EXPECT_EQ(out, 1);
  ASSERT_TRUE(statVariance(x, x + 1, 1, out));  // one element: variance 0
  EXPECT_EQ(out, 0);
  ASSERT_TRUE(statParallelVariance(x, x + 1, 1, out));
  EXPECT_EQ(out, 0);
  // The mean is 4 and the squared deviations are 9 + 4 + 1 + 0 + 36 = 50. Divided by n - 1 = 4
  // this gives 12.5, the sample variance.
  ASSERT_TRUE(statParallelVariance(x, x + 5, 1, out));
  EXPECT_DOUBLE_EQ(out, 12.5);
  double mn = 0, mx = 0;
  ASSERT_TRUE(statMinValue(x, x + 5, 1, mn));
  ASSERT_TRUE(statMaxValue(x, x + 5, 1, mx));
  EXPECT_EQ(mn, 1);
  EXPECT_EQ(mx, 10);
  // Integer input must still be averaged in floating point; integer division would give 2.
  const int ints[3] = {1, 2, 4};
  ASSERT_TRUE(statMean(ints, ints + 3, 1, out));
  EXPECT_DOUBLE_EQ(out, 7.0 / 3);
  double cov = 0;
  // Five values against four cannot be paired, so the covariance sum is refused.
  EXPECT_FALSE(statCovarianceSum(x, x + 5, 1, 0.0, x, x + 4, 1, 0.0, cov));
}

TEST(StatKernels, OverflowFallbackAndErrors) {
  const double big[2] = {1e308, 1e308};
  double out = 0;
  // 2e308 is beyond the largest double (about 1.8e308), so the sum is an error. The mean of the
  // same values is representable and must come out exactly, which a plain sum divided by n could
  // not deliver.
  EXPECT_NE(textOf([&] { statSum(big, big + 2, 1, out); }).find("statSum"), std::string::npos);
  ASSERT_TRUE(statMean(big, big + 2, 1, out));
  EXPECT_EQ(out, 1e308);
  ASSERT_TRUE(statParallelMean(big, big + 2, 1, out));
  EXPECT_EQ(out, 1e308);
  // A NaN, unlike an overflow, leaves no finite mean to fall back on, so the call must fail with
  // the kernel's name in the text.
  const double withNan[3] = {1, std::nan(""), 2};
  EXPECT_NE(textOf([&] { statParallelMean(withNan, withNan + 3, 1, out); }).find("statParallelMean"),
            std::string::npos);
  EXPECT_NE(textOf([&] { statSquaredSum(withNan, withNan + 3, 1, 0.0, out); }).find("statSquaredSum"),
            std::string::npos);
}

TEST(StatKernels, ParallelSplitEqualsSerial) {
  // The results fit one job per full 640,000 values, bounded by the second argument: 2,000,000 /
  // 640,000 = 3.125 gives 3, while 1,279,999 is one short of two jobs.
  EXPECT_EQ(statParallelJobCount(2000000, 4), 3u);
  EXPECT_EQ(statParallelJobCount(1279999, 8), 1u);
  EXPECT_EQ(statParallelJobCount(5000000, 1), 1u);
  // 2,000,003 is not divisible by 2, 3 or 4, so such splits leave a remainder that no job may
  // drop.
  std::vector<double> x(2000003);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.001 * static_cast<double>(i)) * 100 + 3;
  const double* b = x.data();
  const double* e = b + x.size();
  double ps = 0, ss = 0, pm = 0, sm = 0, pv = 0, sv = 0, pmn = 0, smn = 0, pmx = 0, smx = 0, pa = 0, sa = 0;
  ASSERT_TRUE(statParallelSum(b, e, 1, ps));
  ASSERT_TRUE(statSum(b, e, 1, ss));
  // Splitting changes the order of the additions and so the rounding, hence a relative tolerance.
  // Minimum and maximum involve no rounding and are compared exactly.
  EXPECT_NEAR(ps, ss, 1e-9 * std::fabs(ss));
  // With stride 3 each part has to start on a multiple of 3 from the beginning, or the jobs would
  // pick other elements than the serial kernel.
  ASSERT_TRUE(statParallelMean(b, e, 3, pm));
  ASSERT_TRUE(statMean(b, e, 3, sm));
  EXPECT_NEAR(pm, sm, 1e-12 * std::fabs(sm));
  ASSERT_TRUE(statParallelVariance(b, e, 1, pv));
  ASSERT_TRUE(statVariance(b, e, 1, sv));
  EXPECT_NEAR(pv, sv, 1e-10 * sv);
  ASSERT_TRUE(statParallelMinValue(b, e, 1, pmn));
  ASSERT_TRUE(statMinValue(b, e, 1, smn));
  ASSERT_TRUE(statParallelMaxValue(b, e, 1, pmx));
  ASSERT_TRUE(statMaxValue(b, e, 1, smx));
  EXPECT_EQ(pmn, smn);
  EXPECT_EQ(pmx, smx);
  ASSERT_TRUE(statParallelAbsoluteSum(b, e, 1, 3.0, pa));
  ASSERT_TRUE(statAbsoluteSum(b, e, 1, 3.0, sa));
  EXPECT_NEAR(pa, sa, 1e-9 * sa);
}

// The jobs of each parallel kernel on a split range: their method and, for
// the minimum, maximum and absolute sum, the named job context they run in.
TEST(StatKernels, ParallelJobsNameTheirKernel) {
  zfnhost::test::setCoreHint(5);  // four workers: 2,000,000 values give three jobs
  std::vector<double> x(2000000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.002 * static_cast<double>(i)) * 10 + 1;
  const double* b = x.data();
  const double* e = b + x.size();
  double out = 0;
  // std::function lets lambdas of different types share one table. They all write to the same out,
  // whose value is not checked here.
  struct Row {
    std::function<void()> call;
    const char* method;
    const char* context;
  };
  // The names are compared verbatim, including the spelling statParallerAbsoluteSum, so a change
  // to a job's name or context must be made here too.
  const Row rows[] = {
      {[&] { statParallelSum(b, e, 1, out); }, "StatParallelSumJob", "KoltUtils::Parallel"},
      {[&] { statParallelSumNoCheck(b, e, 1, out); }, "StatParallelSumNoCheckJob", "KoltUtils::Parallel"},
      {[&] {
         statParallelSumNoCheck(b, e, 1, out, TransFormular{2.0, 1.0});
       },
       "StatParallelSumNoCheckJob2", "KoltUtils::Parallel"},
      {[&] { statParallelSquaredSum(b, e, 1, 1.0, out); }, "StatParallelSquaredSumJob", "KoltUtils::Parallel"},
      {[&] { statParallelAbsoluteSum(b, e, 1, 1.0, out); }, "StatParallelAbsoluteSumJob", "statParallerAbsoluteSum"},
      {[&] { statParallelMinValue(b, e, 1, out); }, "StatParallelMinValueJob", "statParallelMinValue"},
      {[&] { statParallelMaxValue(b, e, 1, out); }, "StatParallelMaxValueJob", "statParallelMaxValue"},
  };
  for (const Row& r : rows) {
    const auto jobs = zfntest::jobsOf(r.call);
    EXPECT_EQ(jobs.size(), 3u) << r.method;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.method, r.method);
      EXPECT_EQ(j.context, r.context) << r.method;
      EXPECT_EQ(j.details, "") << r.method;
    }
  }
  // A split squared or absolute sum whose part is not finite fails in its
  // job with the serial kernel's name (a NaN in the second job's part).
  x[1000000] = std::nan("");
  EXPECT_NE(textOf([&] { statParallelSquaredSum(b, e, 1, 1.0, out); }).find("function statSquaredSum"),
            std::string::npos);
  EXPECT_NE(textOf([&] { statParallelAbsoluteSum(b, e, 1, 1.0, out); }).find("function statAbsoluteSum"),
            std::string::npos);
  // A finite value has to be back in place before the mean and variance below read the same array.
  x[1000000] = 1.0;
  // The standard deviation about a given mean: sqrt(sum (x - m)^2 / (n - 1)),
  // serially and over the jobs.
  const double small[4] = {1, 2, 3, 4};
  // The squared deviations about 2.5 add up to 2.25 + 0.25 + 0.25 + 2.25 = 5, divided by n - 1 =
  // 3.
  double sd = 0;
  ASSERT_TRUE(statParallelStandardDeviationWithSampleMean(small, small + 4, 1, 2.5, sd));
  EXPECT_DOUBLE_EQ(sd, std::sqrt(5.0 / 3.0));
  EXPECT_FALSE(statParallelStandardDeviationWithSampleMean(small, small, 1, 2.5, sd));
  // Both sides get the same mean m, so they can differ only in how the squared deviations are
  // added up.
  double m = 0, v = 0, big = 0;
  ASSERT_TRUE(statMean(b, e, 1, m));
  ASSERT_TRUE(statVarianceWithSampleMean(b, e, 1, m, v));
  ASSERT_TRUE(statParallelStandardDeviationWithSampleMean(b, e, 1, m, big));
  EXPECT_NEAR(big, std::sqrt(v), 1e-12 * std::sqrt(v));
  zfnhost::test::reloadEnvironment();
}

// The p-values are upper tails, P(X > x): 1 at the lower end of the distribution, 0 at plus
// infinity and 0.5 at the centre of a symmetric one.
TEST(StatPValues, EdgesAndScipyValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(pvalueNormalDist(-inf), 1.0);
  EXPECT_EQ(pvalueNormalDist(inf), 0.0);
  EXPECT_EQ(pvalueNormalDist(0), 0.5);
  EXPECT_EQ(pvalueTdist(0, 7), 0.5);
  EXPECT_EQ(pvalueFdist(0, 2, 3), 1.0);
  // Negative zero counts as zero, whereas even a tiny negative chi-square statistic is an error
  // further down.
  EXPECT_EQ(pvalueFdist(-0.0, 2, 3), 1.0);
  EXPECT_EQ(pvalueChisqDist(0.0, 3), 1.0);
  // expected: scipy.stats 1.10 norm.sf(1.5), t.sf(2.1, 9), f.sf(3.2, 4, 17), chi2.sf(7.5, 3)
  EXPECT_NEAR(pvalueNormalDist(1.5), 0.06680720126885807, 1e-15);
  EXPECT_NEAR(pvalueTdist(2.1, 9), 0.03255914120607599, 1e-14);
  EXPECT_NEAR(pvalueFdist(3.2, 4, 17), 0.039402570364665476, 1e-14);
  EXPECT_NEAR(pvalueChisqDist(7.5, 3), 0.0575584519726364, 1e-14);
  EXPECT_NE(textOf([] { pvalueTdist(1, 0); }).find("pvalueTdist"), std::string::npos);
  EXPECT_NE(textOf([] { pvalueChisqDist(-1e-300, 2); }).find("pvalueChisqDist"), std::string::npos);
  EXPECT_NE(textOf([] { pvalueTdist(std::nan(""), 3); }).find("call boost math function failed: "), std::string::npos);
  // This accepts anything from 0 to 2e-9, so an approximation need not hit zero exactly. The
  // qualified name keeps the call apart from the erf of the C math library.
  EXPECT_NEAR(ZFN_KIB::STAT::erf(0), 1e-9, 1e-9);
  EXPECT_EQ(ZFN_KIB::STAT::erf(-0.7), -ZFN_KIB::STAT::erf(0.7));
  EXPECT_EQ(lngamma(1), 0.0);
  EXPECT_EQ(lngamma(2), 0.0);
  EXPECT_NEAR(lngamma(0.5), 0.5723649429247001, 1e-12);
  // Gamma(-1.5) is about 2.363, so its logarithm exists. Gamma has a pole at -2 and is negative at
  // -0.5 (about -3.545), so those two must fail.
  EXPECT_NEAR(lngamma(-1.5), 0.8600470153764810, 1e-12);
  EXPECT_NE(textOf([] { lngamma(-2); }).find("lngamma"), std::string::npos);
  EXPECT_NE(textOf([] { lngamma(-0.5); }).find("73001800"), std::string::npos);
}

// The arguments run value, degrees of freedom, number of groups; scipy takes the groups before the
// degrees of freedom.
TEST(StudentizedRange, CdfAndQuantile) {
  EXPECT_EQ(studentized_range_cdf(0, 10, 3, true), 0.0);
  EXPECT_EQ(studentized_range_cdf(-1, 10, 3, false), 0.0);
  // expected: scipy.stats 1.10 studentized_range.cdf(3.5, 3, 10) and .ppf(0.95, 3, 10)
  EXPECT_NEAR(studentized_range_cdf(3.5, 10, 3, false), 0.9228966891615896, 2e-3);
  EXPECT_NEAR(studentized_range_quantile(0.95, 10, 3), 3.876776750013158, 5e-3);
  EXPECT_EQ(studentized_range_quantile(0, 10, 3), 0.0);
  // The quantile at probability 1 is infinite. It yields NaN, as do zero degrees of freedom and a
  // single group, where the p-value functions report an error.
  EXPECT_TRUE(std::isnan(studentized_range_quantile(1, 10, 3)));
  EXPECT_TRUE(std::isnan(studentized_range_quantile(0.5, 0, 3)));
  EXPECT_TRUE(std::isnan(studentized_range_quantile(0.5, 10, 1)));
}

}  // namespace stat_kernel_test
