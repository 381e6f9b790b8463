// Moment and covariance kernels: hand-worked values, scipy.stats / numpy
// values on a seeded sample, the logic errors of the small-sample types, and
// the split into jobs against a serial long double reference.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qtk/containers.h>

#include "ErrorOf.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/MultivariateStatFuncParallel.h"
#include "services/kibDefines.h"

namespace stat_moment_kernel_test {

using namespace ZFN_KIB;
using namespace ZFN_KIB::STAT;
using kibtest::textOf;

namespace {

// expected: numpy 1.24 / scipy 1.10.1 (StatMomentFixtures.py)
#include "StatMomentScipyFixtures.inc"

// The tolerance scales with the expected value, and the fixed 1e-14 keeps it above zero when that
// value is 0. For want = 2 and rel = 1e-11 the allowed gap is 2e-11 + 1e-14.
void expectRel(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want) + 1e-14) << what;
}

// Each test works on an allocator of its own.
class StatMomentKernels : public ::testing::Test {
protected:
  qtk::allocator& alloc() { return m_sub.get(); }

private:
  KIBSubAllocator m_sub{"KIBStatMomentTestAllocator"};
};

}  // namespace

TEST_F(StatMomentKernels, HandWorkedValues) {
  const std::vector<double> a{1, 2, 3, 4, 5};
  // By type, from n = 5, s2 = 10 and s4 = 34: type 0 is 5 * 34 / 10^2 - 3 = -1.3; type 1 is 4 / (3
  // * 2) * (6 * -1.3 + 6) = -1.2; type 2 is 1.7 * (4/5)^2 - 3 = -1.912.
  const double kurtA[3] = {-1.3, -1.2, -1.912};
  for (std::uint32_t t = 0; t < 3; ++t) {
    // Start values that match no expected result, so a kernel that returns true without writing
    // its output fails below.
    double s = 9, k = 9;
    ASSERT_TRUE(statParallelSkewness(a.data(), a.data() + 5, t, alloc(), s));
    ASSERT_TRUE(statParallelKurtosis(a.data(), a.data() + 5, t, alloc(), k));
    EXPECT_NEAR(s, 0.0, 1e-15) << t;
    EXPECT_NEAR(k, kurtA[t], 1e-14) << t;
  }
  StatMomentSums sums;
  // Deviations from the mean 3 are -2, -1, 0, 1, 2: squares add to 10, cubes cancel, fourth powers
  // add to 34. They are all small integers, so the checks can be exact.
  ASSERT_TRUE(statParallelMomentSums(a.data(), a.data() + 5, 1, 3.0, true, true, alloc(), sums));
  EXPECT_EQ(sums.count, 5u);
  EXPECT_EQ(static_cast<double>(sums.s2), 10.0);
  EXPECT_EQ(static_cast<double>(sums.s3), 0.0);
  EXPECT_EQ(static_cast<double>(sums.s4), 34.0);

  const std::vector<double> b{1, 2, 10};
  // Type 0 is sqrt(3) * s3 / s2^1.5 with s2 = 438/9 and s3 = 3570/27. Type 1 multiplies it by
  // sqrt(3 * 2) / 1, type 2 by (2/3)^1.5. The literals have six decimals, hence the 1e-6 below.
  const double skewB[3] = {0.674555, 1.652317, 0.367181};
  for (std::uint32_t t = 0; t < 3; ++t) {
    double s = 0;
    ASSERT_TRUE(statParallelSkewness(b.data(), b.data() + 3, t, alloc(), s));
    EXPECT_NEAR(s, skewB[t], 1e-6) << t;
  }
  double k = 0;
  // Type 1 kurtosis divides by (n - 2)(n - 3), which is 0 for three values.
  EXPECT_NE(textOf([&] { statParallelKurtosis(b.data(), b.data() + 3, 1, alloc(), k); }).find("statKurtosis"),
            std::string::npos);

  const std::vector<double> c{1, 3};
  double s = 0;
  // Type 1 skewness divides by n - 2, which is 0 for two values; types 0 and 2 have no such factor
  // and give 0 for the symmetric pair.
  EXPECT_NE(textOf([&] { statParallelSkewness(c.data(), c.data() + 2, 1, alloc(), s); }).find("statSkewness"),
            std::string::npos);
  for (std::uint32_t t : {0u, 2u}) {
    ASSERT_TRUE(statParallelSkewness(c.data(), c.data() + 2, t, alloc(), s));
    EXPECT_EQ(s, 0.0);
  }

  // Empty range and stride 0: false, out value untouched.
  s = 7;
  EXPECT_FALSE(statParallelSkewness(a.data(), a.data(), 0, alloc(), s));
  // The trailing 0 is the stride. The kurtosis call writes to s as well, so the one check for 7
  // covers both refusals.
  EXPECT_FALSE(statParallelKurtosis(a.data(), a.data() + 5, 0, alloc(), s, 0));
  EXPECT_EQ(s, 7.0);
  double v = 1, sk = 1, ku = 1;
  EXPECT_FALSE(statParallelVarianceWithSkewnessAndKurtosis(a.data(), a.data(), 0, alloc(), 0.0, v, sk, ku));
  EXPECT_EQ(v, 1.0);

  // A constant range: zero second moment, the shape statistics are not numbers.
  const std::vector<double> flat{4, 4, 4, 4};
  ASSERT_TRUE(statParallelSkewness(flat.data(), flat.data() + 4, 0, alloc(), s));
  // Both s2 and s3 are 0 here, so the quotient is 0 / 0. The call still returns true: callers have
  // to test the value, not just the result.
  EXPECT_TRUE(std::isnan(s));
}

TEST_F(StatMomentKernels, CovarianceAboutGivenMeans) {
  const std::vector<double> x{1, 2, 3}, y{2, 4, 6};
  double cov = 0;
  // Products of deviations are 2 + 0 + 2 = 4, divided by n - 1 = 2.
  ASSERT_TRUE(
      statParallelCovWithSampleMean(x.data(), x.data() + 3, 2.0, y.data(), y.data() + 3, 4.0, alloc(), cov, 1, 1));
  EXPECT_DOUBLE_EQ(cov, 2.0);
  cov = 5;
  // Ranges of three and two values do not pair up; the next call has stride 0 for x. Both leave
  // cov at 5.
  EXPECT_FALSE(
      statParallelCovWithSampleMean(x.data(), x.data() + 3, 2.0, y.data(), y.data() + 2, 4.0, alloc(), cov, 1, 1));
  EXPECT_FALSE(
      statParallelCovWithSampleMean(x.data(), x.data() + 3, 2.0, y.data(), y.data() + 3, 4.0, alloc(), cov, 0, 1));
  EXPECT_EQ(cov, 5.0);
  // One pair: covariance 0.
  ASSERT_TRUE(
      statParallelCovWithSampleMean(x.data(), x.data() + 1, 1.0, y.data(), y.data() + 1, 2.0, alloc(), cov, 1, 1));
  EXPECT_EQ(cov, 0.0);
  // Columns of a row-major block, as factor analysis calls it (host vector iterators).
  qtk::vector_iterator<const double> b(kBlock.data()), e(kBlock.data() + kBlock.size());
  // Both columns end at e, so the second range is one element shorter. The counts agree only if a
  // partial last stride counts as a value: three rows give 6 and 5 elements, both three values at
  // stride 2.
  ASSERT_TRUE(statParallelCovWithSampleMean(b, e, kBlockMeans[0], b + 1, e, kBlockMeans[1], alloc(), cov, 2, 2));
  expectRel(cov, kBlockCov, 1e-12, "numpy cov");
}

TEST_F(StatMomentKernels, MatchScipyOnSample) {
  const double* b = kSample.data();
  const double* e = b + kSample.size();
  for (std::uint32_t t = 0; t < 3; ++t) {
    double s = 0, k = 0;
    ASSERT_TRUE(statParallelSkewness(b, e, t, alloc(), s));
    ASSERT_TRUE(statParallelKurtosis(b, e, t, alloc(), k));
    expectRel(s, kSkew[t], 1e-11, "skewness type " + std::to_string(t));
    expectRel(k, kKurt[t], 1e-11, "kurtosis type " + std::to_string(t));
  }
  double v = 0, s = 0, k = 0;
  qtk::vector<double> copy(kSample.begin(), kSample.end());
  // The mean is an input here, and type 0 is requested, hence the comparison with index 0 of the
  // fixtures.
  ASSERT_TRUE(statParallelVarianceWithSkewnessAndKurtosis(qtk::vector_iterator<double>(copy.begin()),
                                                          qtk::vector_iterator<double>(copy.end()), 0, alloc(), kMean,
                                                          v, s, k));
  expectRel(v, kVariance, 1e-12, "variance");
  expectRel(s, kSkew[0], 1e-11, "skewness");
  expectRel(k, kKurt[0], 1e-11, "kurtosis");
}

TEST_F(StatMomentKernels, SplitIntoJobsMatchesSerialReference) {
  // The length is a multiple of neither 2 nor 3. At stride 3 the last value taken is index
  // 2000001, and the count is 666668, rounded up.
  std::vector<double> x(2000003);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::exp(std::sin(0.0007 * static_cast<double>(i))) * 10 + 0.001 * static_cast<double>(i % 97);
  const double* b = x.data();
  const double* e = b + x.size();
  for (std::uint32_t stride : {1u, 3u}) {
    double m = 0;
    // The reference loop centres on this same mean, so the comparison is about the summing and not
    // about two differently rounded means.
    ASSERT_TRUE(statParallelMean(b, e, stride, m));
    long double s2 = 0, s3 = 0, s4 = 0;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < x.size(); i += stride, ++n) {
      const long double d = static_cast<long double>(x[i]) - m;
      s2 += d * d;
      s3 += d * d * d;
      s4 += d * d * d * d;
    }
    const long double nn = static_cast<long double>(n);
    // Equal to (s3 / n) / (s2 / n)^1.5, the type 0 form.
    const double g1 = static_cast<double>(std::sqrt(nn) * s3 / std::pow(s2, 1.5L));
    const double g2 = static_cast<double>(nn * s4 / s2 / s2 - 3);
    double s = 0, k = 0, v = 0, sk = 0, ku = 0;
    ASSERT_TRUE(statParallelSkewness(b, e, 0, alloc(), s, stride));
    ASSERT_TRUE(statParallelKurtosis(b, e, 0, alloc(), k, stride));
    ASSERT_TRUE(statParallelVarianceWithSkewnessAndKurtosis(b, e, 0, alloc(), m, v, sk, ku, stride));
    expectRel(s, g1, 1e-10, "skewness");
    expectRel(k, g2, 1e-10, "kurtosis");
    // The variance divides by n - 1, although the type 0 shape statistics use n.
    expectRel(v, static_cast<double>(s2 / (nn - 1)), 1e-12, "variance");
    // Exact on purpose: the separate kernels are given no mean, yet must agree to the last bit
    // with the combined one. Changing the summing order or job split in just one of them can break
    // this.
    EXPECT_EQ(sk, s);
    EXPECT_EQ(ku, k);
    // Covariance of the range with itself is its variance.
    double cov = 0;
    ASSERT_TRUE(statParallelCovWithSampleMean(b, e, m, b, e, m, alloc(), cov, stride, stride));
    expectRel(cov, v, 1e-10, "covariance");
  }
}

}  // namespace stat_moment_kernel_test
