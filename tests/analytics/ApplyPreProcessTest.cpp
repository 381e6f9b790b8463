// Strided apply, normalisation functors, the tabled normal CDF and the
// eigenvector sign convention.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibPreProcess.h"

namespace apply_pre_process_test {

using namespace ZFN_KIB;

TEST(ApplyPreProcess, CdfNormalTableAgainstScipy) {
  // expected: scipy.stats 1.10 norm.cdf, rounded to four decimals by the table
  struct Fixture {
    double x;
    double scipy;
  };
  const Fixture fixtures[] = {{0.0, 0.5},
                              {0.5, 0.6914624612740131},
                              {1.0, 0.8413447460685429},
                              {1.96, 0.9750021048517795},
                              {-1.96, 0.024997895148220435},
                              {2.5, 0.9937903346742238},
                              {3.0, 0.9986501019683699},
                              {3.09, 0.9989992175233859},
                              {-0.25, 0.4012936743170763}};
  CalcNormalCDF cdf;
  // The bound is half a unit in the fourth decimal, the most that rounding can move an entry, plus
  // 1e-6 of slack for entries held as floats.
  for (const Fixture& f : fixtures) EXPECT_NEAR(cdf(f.x), f.scipy, 0.5e-4 + 1e-6) << f.x;
  EXPECT_EQ(cdf(0.0), 0.5);
  // The widened float 0.8413f differs from the double 0.8413, so an exact comparison needs the
  // cast.
  EXPECT_EQ(cdf(1.0), static_cast<double>(0.8413f));
  // Negative arguments use the symmetry 1 - Phi(1.96), subtracted in float before widening; a
  // subtraction in double would give other low bits.
  EXPECT_EQ(cdf(-1.96), static_cast<double>(1.0f - 0.975f));
  // The table ends at 3.09, so from 3.1 outwards the result is exactly 1 or 0, and NaN gives 0.
  EXPECT_EQ(cdf(3.1), 1.0);
  EXPECT_EQ(cdf(-3.1), 0.0);
  EXPECT_EQ(cdf(std::nan("")), 0.0);
  // every entry is Phi(i/100) to four decimals (independent: std::erfc)
  for (int i = 0; i < 310; ++i) {
    const double phi = 0.5 * std::erfc(-(i / 100.0) / std::sqrt(2.0));
    EXPECT_NEAR(CDF_NORMAL[i], phi, 0.5e-4 + 1e-6) << i;
  }
  EXPECT_EQ(CDF_NORMAL[309], 0.9990f);
}

TEST(ApplyPreProcess, StridedVisitsAndShortRanges) {
  std::vector<double> v(10, 1.0);
  DivideGivenVal half{2.0};
  qtk::allocator& a = getGlobalKIBAllocator();
  // Stride 3 over ten values visits indexes 0, 3, 6 and 9.
  EXPECT_TRUE(applyFun2Data(v.begin(), v.end(), half, a, 3));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], i % 3 == 0 ? 0.5 : 1.0) << i;
  std::vector<double> shortRange(5, 4.0);
  // A range shorter than the stride is refused as a whole: even its first element stays 4.0.
  EXPECT_FALSE(applyFun2Data(shortRange.begin(), shortRange.end(), half, a, 10));
  EXPECT_EQ(shortRange, std::vector<double>(5, 4.0));
}

TEST(ApplyPreProcess, SplitRule) {
  EXPECT_EQ(applyFun2DataSplit(7999, 16).jobs, 8u);
  // 7999 / 8 rounds down to 999, so eight equal shares cover 7992 values and leave 7 over.
  EXPECT_EQ(applyFun2DataSplit(7999, 16).perJob, 999u);
  EXPECT_EQ(applyFun2DataSplit(8000, 16).perJob, 1000u);
  EXPECT_EQ(applyFun2DataSplit(5000, 1).jobs, 1u);
}

TEST(ApplyPreProcess, ParallelApplyEqualsSerial) {
  // large enough for jobs on any machine with more than one core; equal either way
  const std::size_t rows = 200000, cols = 3;
  std::vector<double> data(rows * cols);
  std::iota(data.begin(), data.end(), 0.0);
  std::vector<double> expected = data;
  NormalizationBase::FuncZScore z{10.0, 4.0};
  // Starting at offset 1 with stride 3 touches column 1 alone, from index 1 to 599998; comparing
  // whole buffers also catches writes to columns 0 and 2.
  stApplyFun2Data(expected.data() + 1, expected.data() + expected.size(), z, cols);
  EXPECT_TRUE(applyFun2Data(data.data() + 1, data.data() + data.size(), z, getGlobalKIBAllocator(), cols));
  EXPECT_EQ(data, expected);
}

TEST(ApplyPreProcess, Functors) {
  // 14 is (3 - 1) * 2 + 10.
  EXPECT_DOUBLE_EQ((NormalizationBase::FuncTrans2NewRegion{1.0, 10.0, 2.0})(3.0), 14.0);
  EXPECT_EQ((NormalizationBase::FuncZERO{})(3.0), 0.0);
  EXPECT_DOUBLE_EQ((LnFun{3.0})(2.0), 0.0);
  EXPECT_DOUBLE_EQ((Trans2Normal{1.0, 2.0})(5.0), 2.0);
  // A zero divisor is not refused: the quotient is infinite.
  EXPECT_TRUE(std::isinf((DivideGivenVal{0.0})(1.0)));
}

TEST(ApplyPreProcess, EigenvectorSigns) {
  // columns (0.2, -0.9, 0.9) and (0.5, -0.1), as rows of a row-major matrix
  std::vector<double> m = {0.2, 0.5, -0.9, -0.1, 0.9, 0.0};
  // The entry of largest magnitude in each column ends up positive. In the first column -0.9 and
  // 0.9 tie and the earlier one decides, so the column is negated; the second, led by 0.5, stays.
  eigenvectors2IMSLStyle(m.data(), 3, 2);
  EXPECT_EQ(m, (std::vector<double>{-0.2, 0.5, 0.9, -0.1, -0.9, 0.0}));
}

}  // namespace apply_pre_process_test
