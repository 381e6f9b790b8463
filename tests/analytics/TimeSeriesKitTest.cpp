// The time-series kit: sample autocorrelations (both kernels), partial
// autocorrelations and cross-correlations against statsmodels, the lag-sum
// jobs, and the Decomposer against statsmodels seasonal_decompose and R's
// decompose.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <qtk/allocator.h>
#include <qtk/exception.h>

#include "TimeSeries/CorrelationFunction/CrossCorrelation.h"
#include "Utilities/TimeSeriesKit/AutoCorrelation.h"
#include "Utilities/TimeSeriesKit/Decomposer.h"
#include "Utilities/TimeSeriesKit/LagSums.h"
#include "services/kibDefines.h"

namespace time_series_kit_test {

using ZFN_KIB::AutoCorrelation;
using ZFN_KIB::CrossCorrelation;
using ZFN_KIB::DecomposeMode;
using ZFN_KIB::Decomposer;
using ZFN_KIB::SeasonalityType;

namespace {

// Rows are filled by position, so the fixtures must keep this field order. The expected vectors
// run from lag 0 to L and hold L + 1 values. The ACF appears twice because the direct and the
// transform kernel are held to separate figures.
struct AcfCase {
  std::vector<double> x;
  unsigned L;
  std::vector<double> acv, acfDirect, acfFft, pacf;
};
// Both vectors cover negative and positive lags, 2L + 1 values in all, so L = 2 gives 5.
struct CcfCase {
  std::vector<double> x, y;
  unsigned L;
  std::vector<double> cov, cor;
};
// The two figure fields hold one seasonal cycle, not a value per observation; trend and random run
// over the whole series, with NaN where the reference has no value.
struct DecomposeCase {
  std::vector<double> x;
  unsigned period;
  bool multiplicative;
  std::vector<double> trend, figure, random, rTrend, rFigure, rRandom;
};

// expected: statsmodels 0.13 / R decompose (TimeSeriesFixtures.py)
const std::vector<AcfCase> kAcf = {
#define TS_ACF_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_ACF_CASES
};
// The same include file fills all three tables: the macro defined around the include picks the
// rows, and the #undef keeps them out of the next table.
const std::vector<CcfCase> kCcf = {
#define TS_CCF_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_CCF_CASES
};
const std::vector<DecomposeCase> kDecompose = {
#define TS_DECOMPOSE_CASES
#include "TimeSeriesStatsmodelsFixtures.inc"
#undef TS_DECOMPOSE_CASES
};

qtk::allocator& alloc() { return ZFN_KIB::getGlobalKIBAllocator(); }

void expectVector(const qtk::vector<double>& got, const std::vector<double>& want, double tol,
                  const std::string& what) {
  // ASSERT leaves only this helper, not the calling test, and keeps the loop from reading past a
  // shorter result. A NaN in want fails EXPECT_NEAR, so callers have to skip such values.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " k=" << k;
}

}  // namespace

TEST(AutoCorrelationKernel, BothKernelsAndPacfMatchStatsmodels) {
  // Pins the number of fixtures; with an empty table the loop would pass without checking
  // anything.
  ASSERT_EQ(kAcf.size(), 11u);
  for (const AcfCase& c : kAcf) {
    const std::string what = "n=" + std::to_string(c.x.size()) + " L=" + std::to_string(c.L);
    for (int method : {0, 1, -1}) {
      for (std::uint64_t threads : {1u, 3u}) {
        AutoCorrelation ac(threads, alloc());
        qtk::vector<double> acv(alloc()), acf(alloc());
        ASSERT_TRUE(ac.calcSampleACF(c.x, c.L, acv, acf, method)) << what;
        expectVector(acv, c.acv, 1e-10, what + " acv");
        // Only method 1 is held to the transform figures. Method -1 shares the direct ones, so it
        // must agree with the direct kernel on these series.
        expectVector(acf, method == 1 ? c.acfFft : c.acfDirect, 1e-10, what + " acf");
        // No more threads than lags: at L = 0 a request for 3 must come down to 1.
        EXPECT_LE(ac.threadCount(), c.L + 1u);
      }
    }
    // A NaN as the last expected value means there is nothing to compare, since NaN fails any
    // tolerance check. Rows with L = 0 are still checked.
    if (std::isnan(c.pacf.back()) && c.L > 0) continue;
    qtk::vector<double> acv(alloc()), pacf(alloc());
    AutoCorrelation ac(1, alloc());
    // The partial autocorrelations are computed from the autocovariances, not from the series, so
    // this call has to come first and reach the same lag.
    ASSERT_TRUE(ac.calcSampleACV(c.x, c.L, acv));
    ASSERT_TRUE(AutoCorrelation::calcSamplePACF(acv, c.L, pacf));
    expectVector(pacf, c.pacf, 1e-10, what + " pacf");
  }
}

TEST(AutoCorrelationKernel, LagLimitsAndEmptySeries) {
  const std::vector<double> five{1, 3, 2, 5, 4};
  AutoCorrelation ac(1, alloc());
  qtk::vector<double> acv(alloc()), acf(alloc()), pacf(alloc());
  EXPECT_TRUE(ac.calcSampleACF(five, 4, acv, acf, -1));
  // Two marker values: a refused call that cleared or resized its output would change the size
  // checked below. Five values allow lags up to 4, so lag 5 is refused.
  acv.assign(2, 7.0);
  EXPECT_FALSE(ac.calcSampleACF(five, 5, acv, acf, -1));
  EXPECT_EQ(acv.size(), 2u);  // untouched
  EXPECT_FALSE(ac.calcSampleACF(std::vector<double>{}, 0, acv, acf, -1));
  // Two autocovariances cover lags 0 and 1; lag 2 would need a third.
  EXPECT_FALSE(AutoCorrelation::calcSamplePACF(std::vector<double>{1, 0.5}, 2, pacf));
  ASSERT_TRUE(AutoCorrelation::calcSamplePACF(std::vector<double>{2.0}, 0, pacf));
  EXPECT_EQ(pacf.size(), 1u);
  EXPECT_EQ(pacf[0], 1.0);
}

TEST(AutoCorrelationKernel, CostRule) {
  struct {
    std::uint64_t n, L;
    bool fft;
  } cases[] = {{100, 10, false}, {1000, 200, true}, {5, 4, false}};
  // The direct sums take n - k products at lag k: about 1,045 for n = 100, L = 10 and only 15 for
  // n = 5, L = 4, but 180,900 for n = 1000, L = 200, where the transform must win.
  for (auto c : cases) EXPECT_EQ(AutoCorrelation::useTransform(c.n, c.L, c.L + 1), c.fft) << c.n << " " << c.L;
  // Rounds up to a power of two; a length that already is one stays as it is and is not doubled.
  EXPECT_EQ(AutoCorrelation::paddedLength(1000), 1024u);
  EXPECT_EQ(AutoCorrelation::paddedLength(1024), 1024u);
}

// A series without variation gives the same result from both kernels, at any
// scale, and so does a series whose variation is tiny but real.
TEST(AutoCorrelationKernel, FlatSeriesSameResultFromBothKernels) {
  for (double level : {0.0, 1e-9, 3.0, 1e12}) {
    const std::vector<double> flat(9, level);
    for (int method : {0, 1}) {
      AutoCorrelation ac(2, alloc());
      qtk::vector<double> acv(alloc()), acf(alloc());
      ASSERT_TRUE(ac.calcSampleACF(flat, 3, acv, acf, method));
      for (std::size_t k = 0; k < 4; ++k) {
        // Compared exactly: a rounding residue left after subtracting the mean, divided by itself,
        // would show up as an arbitrary correlation instead of the fixed 1.
        EXPECT_EQ(acv[k], 0.0);
        EXPECT_EQ(acf[k], 1.0);
      }
    }
  }
  const std::vector<double> tiny{1e-5, 2e-5, 1.5e-5, 3e-5, 2.5e-5, 1e-5};  // S0 ~ 3e-10
  qtk::vector<double> a(alloc()), b(alloc()), va(alloc()), vb(alloc());
  AutoCorrelation(1, alloc()).calcSampleACF(tiny, 3, va, a, 0);
  AutoCorrelation(1, alloc()).calcSampleACF(tiny, 3, vb, b, 1);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
  // The true lag-1 value is about -0.11. A kernel that took this small variance for a flat series
  // would return 1 at every lag, and the two kernels would still agree above.
  EXPECT_LT(a[1], 0.9);
}

TEST(CrossCorrelationKernel, BothMethodsMatchStatsmodels) {
  ASSERT_EQ(kCcf.size(), 3u);
  for (const CcfCase& c : kCcf)
    for (int method : {0, 1, -1})
      for (std::uint64_t threads : {1u, 4u}) {
        qtk::vector<double> cov(alloc()), cor(alloc());
        // Unlike the autocorrelation test, one set of expected values serves every method and
        // thread count.
        CrossCorrelation(threads, alloc()).calcSampleCCF(c.x, c.y, c.L, cov, cor, method);
        const std::string what = "n=" + std::to_string(c.x.size()) + " method=" + std::to_string(method);
        expectVector(cov, c.cov, 1e-10, what + " cov");
        expectVector(cor, c.cor, 1e-10, what + " cor");
      }
}

// A pair with a flat series: covariances 0 from both kernels; correlations 1
// from the brute-force kernel and 0 from the transform kernel.
TEST(CrossCorrelationKernel, FlatSeriesByMethod) {
  const std::vector<double> x{1, 2, 3, 5, 4}, flat(5, 2.5);
  for (const auto& [method, cf] : {std::pair{0, 1.0}, std::pair{1, 0.0}}) {
    qtk::vector<double> cov(alloc()), cor(alloc());
    CrossCorrelation(1, alloc()).calcSampleCCF(x, flat, 2, cov, cor, method);
    // Lags -2 to 2 make 5 entries; the check also guards the indexing below.
    ASSERT_EQ(cov.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(cov[i], 0.0) << "method " << method;
      EXPECT_EQ(cor[i], cf) << "method " << method;
    }
  }
}

TEST(LagSumJobs, JobsGiveTheSerialSums) {
  std::vector<double> a(300), b(300);
  for (std::size_t t = 0; t < a.size(); ++t) {
    a[t] = std::sin(0.1 * t);
    b[t] = std::cos(0.07 * t) + 0.01 * t;
  }
  std::vector<double> serial(41), parallel(41);
  ZFN_KIB::crossLagSums(a, b, -20, 41, 1, serial.data(), "TestLagJob");
  ZFN_KIB::crossLagSums(a, b, -20, 41, 6, parallel.data(), "TestLagJob");
  for (std::size_t i = 0; i < serial.size(); ++i) {
    // Entry 0 is lag -20 and entry 20 is lag 0. The cast to a signed type matters, because i - 20
    // on an unsigned index would wrap around.
    const long k = static_cast<long>(i) - 20;
    double direct = 0;
    for (long t = 0; t < 300; ++t)
      if (t + k >= 0 && t + k < 300) direct += a[static_cast<std::size_t>(t)] * b[static_cast<std::size_t>(t + k)];
    EXPECT_NEAR(serial[i], direct, 1e-10) << k;
    // Exact equality, not a tolerance: adding the terms of a lag in another order or in partial
    // sums could change the last bits.
    EXPECT_EQ(parallel[i], serial[i]) << k;
  }
}

// ---- Decomposer -----------------------------------------------------------

TEST(DecomposerKernel, DecompositionMatchesStatsmodelsAndRInTheInterior) {
  ASSERT_EQ(kDecompose.size(), 4u);
  for (const DecomposeCase& c : kDecompose) {
    Decomposer d(c.x, alloc());
    // Period and model are set by hand, so decompose() runs here without identifySeasonality().
    d.period = c.period;
    d.seasonalityType = c.multiplicative ? SeasonalityType::Multiplicative : SeasonalityType::Additive;
    d.decompose();
    const std::string what = "p=" + std::to_string(c.period) + (c.multiplicative ? " mult" : " add");
    ASSERT_EQ(d.seasonal.size(), c.period);
    for (std::size_t i = 0; i < c.period; ++i) {
      EXPECT_NEAR(d.seasonal[i], c.figure[i], 1e-10) << what << " figure " << i;
      EXPECT_NEAR(d.seasonal[i], c.rFigure[i], 1e-10) << what << " R figure " << i;
    }
    for (std::size_t j = 0; j < c.x.size(); ++j) {
      if (std::isnan(c.trend[j])) continue;  // the ends: statsmodels and R leave them empty
      EXPECT_NEAR(d.trend[j], c.trend[j], 1e-10) << what << " trend " << j;
      EXPECT_NEAR(d.trend[j], c.rTrend[j], 1e-10) << what << " R trend " << j;
      EXPECT_NEAR(d.random[j], c.random[j], 1e-10) << what << " random " << j;
      EXPECT_NEAR(d.random[j], c.rRandom[j], 1e-10) << what << " R random " << j;
    }
  }
}

TEST(DecomposerKernel, IdentifiesThePeriodAndModel) {
  // the additive p = 7 series of the fixtures, the multiplicative p = 12 one
  for (const DecomposeCase& c : kDecompose) {
    if (c.x.size() < 30) continue;
    Decomposer d(c.x, alloc());
    d.minPeriod = 2;
    // The longest candidate still fits twice into the series: 30 values allow periods up to 15.
    d.maxPeriod = static_cast<std::uint32_t>(c.x.size() / 2);
    d.threadCount = 3;
    d.identifySeasonality();
    EXPECT_EQ(d.period, c.period);
    // Either model passes here; it is the period that must match exactly.
    EXPECT_NE(d.seasonalityType, SeasonalityType::None);
    EXPECT_GT(d.bestAcf, d.alpha);
  }
}

TEST(DecomposerKernel, ShortAndConstantSeriesHaveNoSeasonality) {
  const std::vector<double> three{1, 2, 3};
  Decomposer d3(three, alloc());
  d3.minPeriod = 1;
  d3.maxPeriod = 1;
  d3.identifySeasonality();
  EXPECT_EQ(d3.period, 0u);
  // -2 lies below every possible correlation, so it cannot be mistaken for the score of a real
  // candidate.
  EXPECT_EQ(d3.bestAcf, -2.0);
  // With period 0 the trend is a fitted line, random is what remains of the series, and seasonal
  // stays empty.
  d3.decompose();
  // the least-squares line through 1, 2, 3
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(d3.trend[j], 1.0 + j, 1e-14);
    EXPECT_NEAR(d3.random[j], 0.0, 1e-14);
  }
  EXPECT_TRUE(d3.seasonal.empty());
  // The autocorrelation kernels give a flat series 1 at every lag, which would look like a perfect
  // cycle; still no period may be reported.
  const std::vector<double> constant(20, 4.0);
  Decomposer dc(constant, alloc());
  dc.maxPeriod = 10;
  dc.threadCount = 2;
  dc.identifySeasonality();
  EXPECT_EQ(dc.period, 0u);
  EXPECT_EQ(dc.bestAcf, -2.0);
}

TEST(DecomposerKernel, MovingAverageExtendsTheEnds) {
  const std::vector<double> x{1, 2, 4, 8, 16};
  qtk::vector<double> out(alloc());
  Decomposer::calcMovingAverage(x, 3, out);
  // The edge values are repeated beyond the ends: the first entry averages 1, 1, 2 and the last 8,
  // 16, 16.
  const double odd[5] = {(1 + 1 + 2) / 3.0, 7 / 3.0, 14 / 3.0, 28 / 3.0, (8 + 16 + 16) / 3.0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(out[i], odd[i], 1e-14);
  Decomposer::calcMovingAverage(x, 2, out);
  // An even window is centred by giving its two outer points half weight. At index 1 that is (0.5
  // * 1 + 2 + 0.5 * 4) / 2 = 2.25.
  const double even[5] = {(0.5 + 1 + 1) / 2.0, (0.5 + 2 + 2) / 2.0, (1 + 4 + 4) / 2.0, (2 + 8 + 8) / 2.0,
                          (4 + 16 + 8) / 2.0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(out[i], even[i], 1e-14);
  Decomposer::calcMovingAverage(x, 1, out);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i], x[i]);
}

// A failing candidate job fails the call; it is never read as "no seasonality".
TEST(DecomposerKernel, AFailingJobFailsTheCall) {
  // A clear cycle of 5 with a slight trend, so a period of 0 below comes from the failure and not
  // from the data.
  std::vector<double> x(200);
  for (std::size_t t = 0; t < x.size(); ++t) x[t] = std::sin(6.283185307179586 * t / 5.0) + 0.01 * t;
  for (std::uint32_t threads : {1u, 4u}) {
    int options = 0;
    // The limit applies to this child only, so the global allocator keeps serving other tests. The
    // child is declared before the Decomposer and therefore outlives it.
    auto tight = alloc().create_child("DecomposerTest", options);
    tight->set_limit(1000);  // less than one job's work vectors
    Decomposer d(x, *tight);
    d.maxPeriod = 100;
    d.threadCount = threads;
    // With 4 threads the error has to travel from a job back to the calling thread.
    EXPECT_ANY_THROW(d.identifySeasonality()) << threads;
    EXPECT_EQ(d.period, 0u);
  }
}

}  // namespace time_series_kit_test
