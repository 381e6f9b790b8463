// Change-point detection: the segment costs (hand-derived values, numpy closed
// forms), PELT at factor 0 and optimal partitioning against an exhaustive
// numpy search, the pruned dynamic programme's row costs against a numpy
// segment-neighbourhood programme, the adaptive PELT, and CPDETECTION_ANY
// through the area object (sampling, statistics, refusals).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"
#include "TimeSeries/ChangePointDetection/AdpPelt.h"
#include "TimeSeries/ChangePointDetection/Cost.h"
#include "TimeSeries/ChangePointDetection/CubicSpline.h"
#include "TimeSeries/ChangePointDetection/KIBCPDetectionDriverPop.h"
#include "TimeSeries/ChangePointDetection/Opt.h"
#include "TimeSeries/ChangePointDetection/Pelt.h"
#include "TimeSeries/ChangePointDetection/PrunedDP.h"
#include "TimeSeries/ChangePointDetection/Segments.h"
#include "services/kibDefines.h"

namespace change_point_test {

using namespace kibtest;
using namespace ZFN_KIB;
using namespace ZFN_KIB::cpd;

namespace {

// A detector's change points as a plain list, to compare with the expected ones.
std::vector<std::uint64_t> points(const cpd::DetectionSummary& s) {
  return {s.changePoints.begin(), s.changePoints.end()};
}

struct ExhaustiveCase {
  std::string cost;
  unsigned series;
  std::vector<double> samples;
  double beta;
  std::vector<std::uint64_t> changePoints;
  double totalLoss;
};
struct NeighbourhoodCase {
  std::string cost;
  double dispersion;
  std::vector<double> y;
  unsigned kMax;
  std::vector<double> rowCosts;
};

// expected: numpy 1.24 exhaustive enumeration / segment-neighbourhood
// programme (TimeSeriesFixtures.py)
const std::vector<ExhaustiveCase> kExhaustive = {
#define CPD_EXHAUSTIVE_CASES
#include "ChangePointNumpyFixtures.inc"
#undef CPD_EXHAUSTIVE_CASES
};
const std::vector<NeighbourhoodCase> kNeighbourhood = {
#define CPD_NEIGHBOURHOOD_CASES
#include "ChangePointNumpyFixtures.inc"
#undef CPD_NEIGHBOURHOOD_CASES
};

qtk::allocator& alloc() { return getGlobalKIBAllocator(); }

Cost costCode(const std::string& name) {
  for (std::size_t i = 0; i < costNames().size(); ++i)
    if (costNames()[i] == name) return static_cast<Cost>(i);
  return Cost::Normal_MSE;
}

DetectionConfig configOf(const std::vector<double>& samples, std::uint64_t n) {
  DetectionConfig c;
  c.samples = samples;
  c.sampleCount = n;
  return c;
}

template <Cost C>
double costOf(const std::vector<double>& v, std::uint64_t n, std::uint64_t start, std::uint64_t count,
              double dispersion = 1.0) {
  const CostType<C> cost(v, n, nullptr, dispersion, alloc());
  return cost(start, count);
}

}  // namespace

// ---- costs ----------------------------------------------------------------

TEST(ChangePointCosts, HandDerivedValues) {
  EXPECT_NEAR((costOf<Cost::Normal_MSE>({1, 2, 3}, 3, 0, 3)), 2.0, 1e-14);
  EXPECT_EQ((costOf<Cost::Normal_MSE>({4, 4, 4}, 3, 0, 3)), 0.0);
  EXPECT_NEAR((costOf<Cost::Poisson>({2, 2}, 2, 0, 2)), -8 * std::log(2.0), 1e-14);  // -5.545
  EXPECT_EQ((costOf<Cost::Poisson>({0, 0}, 2, 0, 2)), 0.0);
  EXPECT_NEAR((costOf<Cost::Exponential>({1, 3}, 2, 0, 2)), 2 * std::log(2.0), 1e-14);
  EXPECT_NEAR((costOf<Cost::Gamma>({1, 3}, 2, 0, 2, 1.0)), 4 * std::log(2.0), 1e-14);
  EXPECT_NEAR((costOf<Cost::Gamma>({1, 3}, 2, 0, 2, 2.0)), 0.0, 1e-14);
  EXPECT_NEAR((costOf<Cost::Normal_MV>({1, 2, 3}, 3, 0, 3)), -1.216395, 1e-6);
  EXPECT_NEAR((costOf<Cost::Normal_MV>({2, 2, 2}, 3, 0, 3)), 3 * std::log(1e-20), 1e-10);
  // a segment starting at sample 0 and one in the middle of a longer series
  EXPECT_NEAR((costOf<Cost::Normal_MSE>({9, 1, 2, 3, 9}, 5, 1, 3)), 2.0, 1e-13);
}

TEST(ChangePointCosts, SeveralSeries) {
  // two series: MSE, Poisson, Exponential, Gamma are sums of the single-series costs
  const std::vector<double> a{1, 4, 2, 7}, b{3, 3, 8, 1}, ab{1, 4, 2, 7, 3, 3, 8, 1};
  EXPECT_NEAR((costOf<Cost::Normal_MSE>(ab, 4, 1, 3)),
              (costOf<Cost::Normal_MSE>(a, 4, 1, 3)) + (costOf<Cost::Normal_MSE>(b, 4, 1, 3)), 1e-13);
  EXPECT_NEAR((costOf<Cost::Poisson>(ab, 4, 0, 4)),
              (costOf<Cost::Poisson>(a, 4, 0, 4)) + (costOf<Cost::Poisson>(b, 4, 0, 4)), 1e-12);
  EXPECT_NEAR((costOf<Cost::Gamma>(ab, 4, 0, 3, 1.5)),
              (costOf<Cost::Gamma>(a, 4, 0, 3, 1.5)) + (costOf<Cost::Gamma>(b, 4, 0, 3, 1.5)), 1e-12);
  // RBF: the constant is m - d
  const double rbf2 = costOf<Cost::Normal_RBF>(ab, 4, 0, 4);
  const double rbfa = costOf<Cost::Normal_RBF>(a, 4, 0, 4), rbfb = costOf<Cost::Normal_RBF>(b, 4, 0, 4);
  EXPECT_NEAR(rbf2, rbfa + rbfb - 4.0, 1e-13);  // (m - 2) instead of 2 (m - 1)
  EXPECT_EQ((costOf<Cost::Normal_RBF>(a, 4, 2, 1)), 0.0);
  // Normal_MV over several series: covariance with divisor m; n <= d is floored
  const std::vector<double> xy{1, 2, 4, 7, 2, 1, 5, 5};
  const double m = 4, mx = 3.5, my = 3.25;
  double sxx = 0, syy = 0, sxy = 0;
  for (int k = 0; k < 4; ++k) {
    sxx += (xy[k] - mx) * (xy[k] - mx);
    syy += (xy[4 + k] - my) * (xy[4 + k] - my);
    sxy += (xy[k] - mx) * (xy[4 + k] - my);
  }
  const double det = (sxx / m) * (syy / m) - (sxy / m) * (sxy / m);
  EXPECT_NEAR((costOf<Cost::Normal_MV>(xy, 4, 0, 4)), m * std::log(det), 1e-12);
  EXPECT_NEAR((costOf<Cost::Normal_MV>(xy, 4, 1, 2)), 2 * std::log(1e-20), 1e-9);
}

TEST(ChangePointCosts, MahalanobisRbfAndLinear) {
  // one series: the MSE cost divided by the sample variance (divisor n - 1)
  const std::vector<double> x{2, 5, 1, 7, 4, 3};
  double mean = 0, var = 0;
  for (double v : x) mean += v / 6;
  for (double v : x) var += (v - mean) * (v - mean) / 5;
  const CostType<Cost::Normal_MHLB> mhlb(x, 6, nullptr, 1.0, alloc());
  EXPECT_NEAR(mhlb(1, 4), (costOf<Cost::Normal_MSE>(x, 6, 1, 4)) / var, 1e-12);
  EXPECT_EQ(mhlb(3, 1), 0.0);
  // two observations: (x1 - x2)^T M (x1 - x2) / 2 with the metric in use
  const std::vector<double> xy{1, 3, 2, 6, 4, 2, 5, 1};
  const CostType<Cost::Normal_MHLB> two(xy, 4, nullptr, 1.0, alloc());
  const double c = two(1, 2);
  const auto M = two.usedMetric();
  const double d0 = xy[1] - xy[2], d1 = xy[5] - xy[6];
  EXPECT_NEAR(c, 0.5 * (d0 * d0 * M[0] + 2 * d0 * d1 * M[1] + d1 * d1 * M[3]), 1e-12);
  // RBF over one series of equal samples: the bandwidth is 0, the kernel NaN
  EXPECT_TRUE(std::isnan((costOf<Cost::Normal_RBF>({3, 3, 3}, 3, 0, 3))));
  // Linear: an exact linear relation costs 0; the cost scales with 1 / n
  const std::vector<double> lin{2, 4, 6, 8, 1, 2, 3, 4};
  EXPECT_NEAR((costOf<Cost::Linear>(lin, 4, 0, 4)), 0.0, 1e-12);
  const std::vector<double> noisy{2, 5, 6, 8, 1, 2, 3, 4}, longer{2, 5, 6, 8, 0, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9};
  EXPECT_NEAR((costOf<Cost::Linear>(noisy, 4, 0, 4)), 2 * (costOf<Cost::Linear>(longer, 8, 0, 4)), 1e-12);
}

// The segment cost's metric and work array, and the searches' tables and
// candidate lists, in the search's node. By hand, for 2,000 samples of one
// series: the cost's prefix sums and squares 2 x 2,001 x 8 bytes, the table
// 2,001 x (8 + 8 + 1) bytes: 32,016 + 34,017 (the adaptive search holds it
// in its inner PELT). The Mahalanobis cost of 200 samples of two series:
// the metric 2 x 2 x 8, the n x d products 200 x 2 x 8, the Gram diagonal
// 201 x 8 and lower triangle 19,900 x 8 bytes: 32 + 3,200 + 1,608 + 159,200.
TEST(ChangePointCosts, MetricWorkArrayAndTablesLiveInTheSearchsNode) {
  std::vector<double> y(2000);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = (i < 1000 ? 0.0 : 3.0) + std::sin(0.7 * static_cast<double>(i));
  const std::function<void(qtk::allocator&)> runs[] = {
      [&](qtk::allocator& a) { Pelt(configOf(y, 2000), a).solve(Cost::Normal_MSE, Penalty::BIC); },
      [&](qtk::allocator& a) { Opt(configOf(y, 2000), a).solve(Cost::Normal_MSE, Penalty::BIC); },
      [&](qtk::allocator& a) {
        DetectionConfig c = configOf(y, 2000);
        c.penaltyLow = 1;
        c.penaltyHigh = 100;
        c.maxIteration = 3;
        AdpPelt(c, a).solve(Cost::Normal_MSE, Penalty::Custom);
      }};
  for (const auto& run : runs) {
    const auto report = zfntest::allocatorReportOf([&] {
      ZFN_KIB::KIBSubAllocator node("KIBCPDAllocator");
      run(node.get());
    });
    EXPECT_GE(zfntest::peakBytesOf(report, "KIBCPDAllocator"), 32016u + 34017u);
  }
  std::vector<double> xy(400);
  for (std::size_t i = 0; i < 200; ++i) {
    xy[i] = std::sin(0.3 * static_cast<double>(i));
    xy[200 + i] = std::cos(0.11 * static_cast<double>(i * i));
  }
  const auto report = zfntest::allocatorReportOf([&] {
    ZFN_KIB::KIBSubAllocator node("KIBCPDAllocator");
    const CostType<Cost::Normal_MHLB> cost(xy, 200, nullptr, 1.0, node.get());
    (void)cost(0, 200);
  });
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBCPDAllocator"), 32u + 3200u + 1608u + 159200u);
}

// The metric of a Mahalanobis cost made without one is the inverse of the
// series' covariance (divisor n - 1), by hand for two series of three
// samples: x = (1, 2, 3), y = (2, 2, 5): var x 1, var y 3, cov 1.5, so the
// inverse is (3, -1.5; -1.5, 1) / 0.75.
TEST(ChangePointCosts, MetricAsInverseCovarianceIsItsOwnOperation) {
  const std::vector<double> xy{1, 2, 3, 2, 2, 5};
  const CostType<Cost::Normal_MHLB> cost(xy, 3, nullptr, 1.0, alloc());
  EXPECT_TRUE(cost.usedMetric().empty());
  cost.setMetricAsCov();
  const auto M = cost.usedMetric();
  ASSERT_EQ(M.size(), 4u);
  EXPECT_NEAR(M[0], 4.0, 1e-12);
  EXPECT_NEAR(M[1], -2.0, 1e-12);
  EXPECT_NEAR(M[2], -2.0, 1e-12);
  EXPECT_NEAR(M[3], 4.0 / 3.0, 1e-12);
}

// ---- the penalised searches against the exhaustive search ----------------------

TEST(ChangePointSearch, PeltAndOptMatchTheExhaustiveSearch) {
  ASSERT_EQ(kExhaustive.size(), 8u);
  for (const ExhaustiveCase& c : kExhaustive) {
    const std::uint64_t n = c.samples.size() / c.series;
    DetectionConfig config = configOf(c.samples, n);
    config.customPenalty = c.beta;
    config.dispersion = c.cost == "Gamma" ? 1.5 : 1.0;
    Pelt pelt(config, alloc());
    pelt.solve(costCode(c.cost), Penalty::Custom);
    EXPECT_EQ(points(pelt.getSummary()), c.changePoints) << c.cost << " Pelt";
    EXPECT_NEAR(pelt.getSummary().totalLoss, c.totalLoss, 1e-9) << c.cost << " Pelt";
    Opt opt(config, alloc());
    opt.solve(costCode(c.cost), Penalty::Custom);
    EXPECT_EQ(points(opt.getSummary()), c.changePoints) << c.cost << " Opt";
    EXPECT_NEAR(opt.getSummary().totalLoss, c.totalLoss, 1e-9) << c.cost << " Opt";
  }
}

TEST(ChangePointSearch, PeltEdgeCases) {
  const std::vector<double> v{1, 5, 2, 8, 3, 9, 4, 7};
  // n < 2: no search, the fresh summary stays empty
  for (std::uint64_t n : {0u, 1u}) {
    Pelt p(configOf(v, n), alloc());
    p.solve(Cost::Normal_MSE, Penalty::AIC);
    EXPECT_TRUE(p.getSummary().changePoints.empty());
    EXPECT_EQ(p.getSummary().totalLoss, 0.0);
  }
  // n = 2: one segment, total = cost + beta
  const std::vector<double> pair{1, 5};
  Pelt two(configOf(pair, 2), alloc());
  two.solve(Cost::Normal_MSE, Penalty::AIC);
  EXPECT_TRUE(two.getSummary().changePoints.empty());
  EXPECT_NEAR(two.getSummary().totalLoss, 8.0 + 2.0, 1e-14);
  // K > 1 with beta > 0 prunes every start: the change points 2, 4, ..., n - 2
  DetectionConfig hard = configOf(v, 8);
  hard.penalisationFactor = 1.5;
  Pelt p(hard, alloc());
  p.solve(Cost::Normal_MSE, Penalty::AIC);
  EXPECT_EQ(points(p.getSummary()), (std::vector<std::uint64_t>{2, 4, 6}));
  EXPECT_EQ(p.getSummary().penalisationFactor, 1.5);
  // BIC charges ln(n) per segment
  Pelt bic(configOf(pair, 2), alloc());
  bic.solve(Cost::Normal_MSE, Penalty::BIC);
  EXPECT_NEAR(bic.getSummary().totalLoss, 8.0 + std::log(2.0), 1e-14);
}

TEST(ChangePointSearch, FrameRefusesWhatAMethodDoesNotSupport) {
  const std::vector<double> v{1, 5, 2, 8, 3, 9};
  auto message = [&](DetectionBase& d, Cost c, Penalty p) {
    try {
      d.solve(c, p);
    } catch (const qtk::exception& e) {
      return kibExceptionText(e);
    }
    return std::string("<none>");
  };
  Opt opt(configOf(v, 6), alloc());
  EXPECT_NE(message(opt, Cost::Normal_M, Penalty::AIC).find("method Opt does not support parameter: Normal_M"),
            std::string::npos);
  Pelt pelt(configOf(v, 6), alloc());
  EXPECT_NE(message(pelt, Cost::Normal_MSE, Penalty::mBIC).find("Pelt does not support parameter: mBIC"),
            std::string::npos);
  EXPECT_NE(message(pelt, Cost::NegBinomial, Penalty::mBIC).find("parameter: NegBinomial"), std::string::npos);
  PrunedDP dp(configOf(v, 6), alloc());
  EXPECT_NE(message(dp, Cost::Normal_MSE, Penalty::AIC).find("PrunedDP does not support parameter: Normal_MSE"),
            std::string::npos);
}

TEST(ChangePointSearch, CancelledTransactionStopsTheSearch) {
  std::vector<double> v(250);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.2 * i);
  zfnhost::test::setCancelFlag(true);
  Pelt pelt(configOf(v, 250), alloc());
  Opt opt(configOf(v, 250), alloc());
  DetectionConfig dpConfig = configOf(v, 250);
  dpConfig.maxK = 3;
  PrunedDP dp(dpConfig, alloc());
  EXPECT_ANY_THROW(pelt.solve(Cost::Normal_MSE, Penalty::AIC));
  EXPECT_ANY_THROW(opt.solve(Cost::Normal_MSE, Penalty::AIC));
  EXPECT_ANY_THROW(dp.solve(Cost::Normal_M, Penalty::AIC));
  zfnhost::test::setCancelFlag(false);
  EXPECT_TRUE(pelt.getSummary().changePoints.empty());
  EXPECT_NO_THROW(opt.solve(Cost::Normal_MSE, Penalty::AIC));
}

// ---- the pruned dynamic programme --------------------------------------------

TEST(PrunedDPSearch, RowCostsMatchTheSegmentNeighbourhoodProgramme) {
  ASSERT_EQ(kNeighbourhood.size(), 5u);
  for (const NeighbourhoodCase& c : kNeighbourhood) {
    DetectionConfig config = configOf(c.y, c.y.size());
    config.maxK = c.kMax;
    config.dispersion = c.dispersion;
    config.cost = costCode(c.cost);
    PrunedDP dp(config, alloc());
    dp.solve(config.cost, Penalty::AIC);
    const std::uint64_t n = c.y.size();
    for (std::uint64_t r = 0; r < c.kMax; ++r) {
      EXPECT_NEAR(dp.costMatrix()[r * n + n - 1], c.rowCosts[r], 1e-8 * std::max(1.0, std::fabs(c.rowCosts[r])))
          << c.cost << " r=" << r;
    }
  }
}

TEST(PrunedDPSearch, StepSeriesAndPenalties) {
  std::vector<double> step(10, 0.0);
  for (std::size_t i = 5; i < 10; ++i) step[i] = 10.0;
  for (Penalty p : {Penalty::AIC, Penalty::BIC, Penalty::Custom, Penalty::mBIC}) {
    DetectionConfig config = configOf(step, 10);
    config.maxK = 3;
    config.customPenalty = 1.0;
    config.cost = Cost::Normal_M;
    PrunedDP dp(config, alloc());
    dp.solve(Cost::Normal_M, p);
    EXPECT_EQ(points(dp.getSummary()), std::vector<std::uint64_t>{5}) << static_cast<int>(p);
    EXPECT_EQ(dp.getSummary().kMax, 3u);
    EXPECT_NEAR(dp.costMatrix()[1 * 10 + 9], 0.0, 1e-12);
    EXPECT_NEAR(dp.costMatrix()[2 * 10 + 9], 0.0, 1e-12);
    if (p == Penalty::mBIC) {  // the true segment lengths 5 and 5
      EXPECT_NEAR(dp.getSummary().totalLoss, 0.5 * (2 * std::log(5.0)) + 1.5 * std::log(10.0), 1e-9);
    }
  }
  // Kmax = 1: no change point
  DetectionConfig one = configOf(step, 10);
  one.maxK = 1;
  PrunedDP dp1(one, alloc());
  dp1.solve(Cost::Normal_M, Penalty::Oracle);
  EXPECT_TRUE(dp1.getSummary().changePoints.empty());
}

// The programme's matrices and each row's candidate sets take their memory
// from the detector's allocator (the call's), and give it back at the end.
TEST(PrunedDPSearch, ProgrammeWorksInTheDetectorsAllocator) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("PrunedDPTestAllocator", options);
  std::vector<double> y(40);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = (i < 20 ? 0.0 : 4.0) + std::sin(1.3 * i * i) * 0.5;
  {
    DetectionConfig c = configOf(y, 40);
    c.maxK = 4;
    c.cost = Cost::Normal_M;
    PrunedDP dp(c, *node);
    dp.solve(Cost::Normal_M, Penalty::BIC);
    EXPECT_EQ(points(dp.getSummary()), std::vector<std::uint64_t>{20});
    EXPECT_EQ(qtk::allocator::owner_of(dp.costMatrix().data()), node.get());
    // the two 4 x 40 matrices, and a row's 40 summaries and parameter sets
    EXPECT_GE(node->peak_bytes(), 2u * 4u * 40u * 8u + 40u * (sizeof(double) * 5 + sizeof(Segments)));
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// The noise estimate of the Oracle penalty uses a zero-sum filter: shifting
// the series by a constant changes nothing.
TEST(PrunedDPSearch, OracleIsShiftInvariant) {
  std::vector<double> y(40), shifted(40);
  for (std::size_t i = 0; i < y.size(); ++i) {
    y[i] = (i < 20 ? 0.0 : 4.0) + std::sin(1.3 * i * i) * 0.5;
    shifted[i] = y[i] + 1000.0;
  }
  std::vector<std::uint64_t> results[2];
  double losses[2];
  for (int k = 0; k < 2; ++k) {
    DetectionConfig c = configOf(k == 0 ? y : shifted, 40);
    c.maxK = 5;
    c.cost = Cost::Normal_M;
    PrunedDP dp(c, alloc());
    dp.solve(Cost::Normal_M, Penalty::Oracle);
    results[k] = points(dp.getSummary());
    losses[k] = dp.getSummary().totalLoss;
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], std::vector<std::uint64_t>{20});
  EXPECT_NEAR(losses[0], losses[1], 1e-6 * std::fabs(losses[0]));
}

std::vector<Segments::Interval> intervalsOf(const Segments& s) { return {s.intervals().begin(), s.intervals().end()}; }

TEST(PrunedDPSearch, SegmentsSetOperations) {
  Segments a({{0, 4}, {6, 10}});
  a.Intersection(Segments({{2, 7}}));
  EXPECT_EQ(intervalsOf(a), (std::vector<Segments::Interval>{{2, 4}, {6, 7}}));
  const Segments c = Segments({{2, 4}}).Complementary();
  EXPECT_EQ(intervalsOf(c), (std::vector<Segments::Interval>{{-DBL_MAX, 2}, {4, DBL_MAX}}));
  EXPECT_EQ(intervalsOf(Segments().Complementary()), intervalsOf(Segments::whole()));
  Segments touching({{0, 2}});
  touching.Intersection(Segments({{2, 5}}));
  EXPECT_TRUE(touching.empty());
}

// ---- the adaptive PELT -------------------------------------------------------

TEST(AdpPeltSearch, RunsAndCorner) {
  std::vector<double> y(60);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = (i < 20 ? 0.0 : (i < 40 ? 6.0 : 2.0)) + std::sin(1.7 * i * i);
  // Normal_MSE: the interval search. Ends 0.01 (26 change points) and 100
  // (2); then beta = (Q_hi - Q_lo) / (26 - 2) twice more gives 2, and the
  // next 10; the last two calls stop on their penalty bounds (5 counted).
  AdpPelt mse(configOf(y, 60), alloc());
  mse.solve(Cost::Normal_MSE, Penalty::Custom);
  std::vector<std::uint64_t> counts;
  for (const auto& p : mse.lossCurve()) counts.push_back(p.first);
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{26, 2, 2, 2, 10}));
  const auto& runs = mse.penaltyRuns();
  EXPECT_NEAR(runs[2].first, (mse.lossCurve()[1].second - mse.lossCurve()[0].second) / 24.0, 1e-12);
  EXPECT_EQ(mse.getSummary().iterations, 5u);
  // the curve keeps the first run of each count; its steepest knot is 10
  EXPECT_EQ(CubicSpline(mse.lossCurve()).findCorner(), 10u);
  EXPECT_EQ(mse.getSummary().optimalPenalty, runs[4].first);
  EXPECT_EQ(points(mse.getSummary()), std::vector<std::uint64_t>(runs[4].second.begin(), runs[4].second.end()));
  EXPECT_EQ(mse.getSummary().totalLoss, mse.lossCurve()[4].second);
  // the other costs: the grid 0.01 + i (100 - 0.01) / 40, stopping at the
  // first repeated count; the result is a recorded run at the corner
  AdpPelt mv(configOf(y, 60), alloc());
  mv.solve(Cost::Normal_MV, Penalty::Custom);
  const auto& curve = mv.lossCurve();
  ASSERT_GE(curve.size(), 3u);
  EXPECT_NEAR(mv.penaltyRuns()[2].first, 0.01 + 99.99 / 40, 1e-12);
  EXPECT_EQ(mv.getSummary().iterations, curve.size() - 1);
  const std::uint64_t corner = CubicSpline(curve).findCorner();
  EXPECT_EQ(mv.getSummary().changePoints.size(), corner);
  // equal ends: one knot, the run of penaltyLow; MAX_ITERATION 1 runs no grid step
  DetectionConfig same = configOf(y, 60);
  same.penaltyLow = same.penaltyHigh = 5.0;
  AdpPelt one(same, alloc());
  one.solve(Cost::Poisson, Penalty::Custom);
  EXPECT_EQ(one.getSummary().optimalPenalty, 5.0);
  EXPECT_EQ(one.getSummary().iterations, 1u);  // the grid stops at its first run
  EXPECT_EQ(one.lossCurve().size(), 2u);
  DetectionConfig single = configOf(y, 60);
  single.maxIteration = 1;
  AdpPelt grid(single, alloc());
  grid.solve(Cost::Exponential, Penalty::Custom);
  EXPECT_EQ(grid.lossCurve().size(), 2u);
  // a range with low above high gives no result: the summary keeps its zeros
  DetectionConfig upside = configOf(y, 60);
  upside.penaltyLow = 10;
  upside.penaltyHigh = 1;
  AdpPelt none(upside, alloc());
  none.solve(Cost::Normal_MSE, Penalty::Custom);
  EXPECT_TRUE(none.getSummary().changePoints.empty());
  EXPECT_EQ(none.getSummary().totalLoss, 0.0);
  EXPECT_EQ(none.getSummary().optimalPenalty, 0.0);
}

TEST(AdpPeltSearch, SplineCorner) {
  // the steepest fall of the loss curve is at 1 change point
  const CubicSpline spline({{0, 100.0}, {1, 60.0}, {2, 30.0}, {3, 10.0}, {5, 8.0}, {8, 7.0}});
  EXPECT_EQ(spline.knotCount(), 6u);
  EXPECT_NEAR(spline(3.0), 10.0, 1e-12);
  EXPECT_NEAR(spline(8.0), 7.0, 1e-12);
  EXPECT_EQ(spline.findCorner(), 1u);
  // two knots: the line; the smallest count is never the corner
  const CubicSpline line({{4, 1.0}, {2, 5.0}, {4, 9.0}});
  EXPECT_EQ(line.knotCount(), 2u);
  EXPECT_NEAR(line(3.0), 3.0, 1e-14);
  EXPECT_EQ(line.findCorner(), 4u);
  EXPECT_EQ(CubicSpline({{7, 1.0}}).findCorner(), 7u);
  EXPECT_EQ(CubicSpline({}).findCorner(), 0u);
}

// ---- CPDETECTION_ANY -----------------------------------------------------------------

namespace {

struct CpRun {
  std::string error;
  TableHandle cp = makeTable("CPLIST", {{"ID", 73, {}}});
  TableHandle st = makeTable("STATISTICS", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  std::string stat(const std::string& name) const {
    for (std::uint64_t r = 0; r < st->size64(); ++r)
      if (textAt(st.get(), 0, r) == name) return textAt(st.get(), 1, r);
    return "<absent>";
  }
  std::vector<double> ids() const {
    std::vector<double> out;
    for (std::uint64_t r = 0; r < cp->size64(); ++r) out.push_back(doubleAt(cp, 0, r));
    return out;
  }
};

TableHandle cpData(const std::vector<double>& v, std::vector<int> ids = {}) {
  Col id{"ID", 73, {}}, val{"X", 100, {}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    id.cells.push_back(ids.empty() ? static_cast<int>(100 + i) : ids[i]);
    val.cells.push_back(v[i]);
  }
  return makeTable("DATA", {id, val});
}

CpRun detect(const TableHandle& data, const std::vector<ParamRow>& params, CpRun r = CpRun()) {
  CKIB kib;
  r.error = nonFatal([&] { kib.CPDETECTION_ANY(data, makeParams(params), r.cp, r.st); });
  return r;
}

std::vector<double> stepSeries(std::size_t n, std::size_t at) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = (i < at ? 1.0 : 9.0) + 0.1 * std::sin(2.3 * i * i);
  return v;
}

}  // namespace

TEST(CPDetectionEntry, SamplingAndReportedIds) {
  // defaults over 20 rows: samples are rows 2 .. 19; the step at row 10 is
  // sample 8, reported by the ID of row 9
  const CpRun r = detect(cpData(stepSeries(20, 10)), {});
  ASSERT_EQ(r.error, "<none>");
  EXPECT_EQ(r.ids(), std::vector<double>{109});
  EXPECT_EQ(r.st->size64(), 5u);
  EXPECT_EQ(r.stat("solver"), "Pelt");
  EXPECT_EQ(r.stat("cost function"), "Normal_MSE");
  EXPECT_EQ(r.stat("penalty type"), "AIC");
  EXPECT_EQ(r.stat("penalisation factor"), "0.02");
  // MIN_SIZE 1, MIN_SEP 3 over 11 rows samples rows 1, 4, 7, 10: every ID one of theirs
  const CpRun s = detect(
      cpData(stepSeries(11, 6)),
      {{"MIN_SIZE", 1, {}, {}}, {"MIN_SEP", 3, {}, {}}, {"SOLVER", {}, {}, "Opt"}, {"PENALTY", {}, 0.0, "Custom"}});
  ASSERT_EQ(s.error, "<none>");
  for (double id : s.ids()) EXPECT_TRUE(id == 101 || id == 104 || id == 107 || id == 110) << id;
  EXPECT_EQ(s.stat("custom penalty"), "0");
  // rows given in descending ID order give the same result
  std::vector<int> ids(20);
  std::vector<double> v = stepSeries(20, 10), reversed(v.rbegin(), v.rend());
  for (int i = 0; i < 20; ++i) ids[static_cast<std::size_t>(i)] = 119 - i;
  EXPECT_EQ(detect(cpData(reversed, ids), {}).ids(), std::vector<double>{109});
}

TEST(CPDetectionEntry, MethodsAndStatistics) {
  std::vector<double> v = stepSeries(30, 15);
  const CpRun dp = detect(
      cpData(v), {{"SOLVER", {}, {}, "PrunedDP"}, {"COSTFUNCTION", {}, {}, "Normal_M"}, {"PENALTY", {}, {}, "BIC"}});
  ASSERT_EQ(dp.error, "<none>");
  EXPECT_EQ(dp.ids(), std::vector<double>{114});  // samples from row 2 as well
  EXPECT_EQ(dp.stat("kMax"), "5");                // floor(sqrt(28))
  const CpRun adp =
      detect(cpData(v),
             {{"SOLVER", {}, {}, "AdpPelt"}, {"PENALTY", {}, {}, "BIC"}, {"RANGED_PENALITIES", {}, {}, "(0.5; 50)"}});
  ASSERT_EQ(adp.error, "<none>");
  EXPECT_EQ(adp.stat("penalty type"), "Custom");
  EXPECT_EQ(adp.stat("custom penalty"), "<absent>");
  EXPECT_NE(adp.stat("iteration"), "<absent>");
  EXPECT_NE(adp.stat("optimal penalty"), "<absent>");
  EXPECT_EQ(adp.ids(), std::vector<double>{114});
}

TEST(CPDetectionEntry, Refusals) {
  const std::vector<double> v = stepSeries(12, 6);
  auto err = [&](std::vector<ParamRow> p) { return detect(cpData(v), p).error; };
  EXPECT_NE(err({{"SOLVER", {}, {}, "pelt"}}).find("SOLVER"), std::string::npos);
  EXPECT_NE(err({{"PENALTY", {}, {}, "Custom"}}).find("PENALTY"), std::string::npos);  // empty double value
  EXPECT_EQ(err({{"PENALTY", {}, 0.0, "Custom"}}), "<none>");
  EXPECT_NE(err({{"COSTFUNCTION", {}, {}, "NegBinomial"}}).find("Pelt does not support parameter: NegBinomial"),
            std::string::npos);
  EXPECT_NE(err({{"SOLVER", {}, {}, "AdpPelt"}, {"RANGED_PENALITIES", {}, {}, "[5]"}}).find("RANGED_PENALITIES"),
            std::string::npos);
  // the range is checked when read: low above high is refused
  EXPECT_NE(err({{"SOLVER", {}, {}, "AdpPelt"}, {"RANGED_PENALITIES", {}, {}, "[50, 5]"}}).find("lower end"),
            std::string::npos);
  // MaxK above the sample count is refused before anything is written
  CpRun before;
  before.cp->getColumn(0)->set(0, 42);
  const CpRun big = detect(
      cpData(v), {{"SOLVER", {}, {}, "PrunedDP"}, {"COSTFUNCTION", {}, {}, "Normal_M"}, {"MaxK", 11, {}, {}}}, before);
  EXPECT_NE(big.error.find("MaxK"), std::string::npos) << big.error;
  ASSERT_EQ(big.cp->size64(), 1u);
  EXPECT_EQ(doubleAt(big.cp, 0, 0), 42);
  EXPECT_NE(detect(cpData({1, 2, 3, 4}), {}).error.find("insufficient data"), std::string::npos);
  EXPECT_NE(detect(cpData({}), {}).error.find("is empty"), std::string::npos);
  Col id{"ID", 73, {1, 2, 3, 4, 5}}, x{"X", 100, {1.0, 2.0, Cell(), 4.0, 5.0}};
  EXPECT_NE(detect(makeTable("DATA", {id, x}), {}).error.find("NULL"), std::string::npos);
  // a NaN or infinite point would make every cost NaN and cut the series
  // everywhere: refused, naming the cell (the 7th row of X)
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    std::vector<double> w = stepSeries(20, 10);
    w[6] = bad;
    const CpRun r = detect(cpData(w), {});
    EXPECT_NE(r.error.find("row 7 of column X of table DATA is not a finite number"), std::string::npos) << r.error;
    EXPECT_EQ(r.cp->size64(), 0u);
  }
  // an integer ID needs an integer CPLIST column; the refusal comes after
  // the search, once CPLIST has a row per change point (left empty)
  CpRun text;
  text.cp = makeTable("CPLIST", {{"ID", 83, {}}});
  const CpRun mismatch = detect(cpData(stepSeries(20, 10)), {}, text);
  EXPECT_NE(mismatch.error.find("do not match"), std::string::npos);
  const CpRun matching = detect(cpData(stepSeries(20, 10)), {});
  ASSERT_GT(matching.cp->size64(), 0u);
  ASSERT_EQ(mismatch.cp->size64(), matching.cp->size64());
  for (std::uint64_t r = 0; r < mismatch.cp->size64(); ++r) EXPECT_TRUE(mismatch.cp->getColumn(0)->isNull(r));
}

}  // namespace change_point_test
