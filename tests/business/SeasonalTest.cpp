// Seasonal functions: worked examples derived by hand from the decomposition
// rules; the quadratic trend checked against numpy.polyfit (degree 2).
#include <cmath>
#include <cstdlib>

#include "../support/TraceCapture.h"
#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "functions/doqSeasonal.h"

namespace seasonal_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {
std::vector<double> simple(double m, std::vector<double> y, double p, double f) {
  TableHandle out = outTable({"FORECAST"});
  zfnSeasonalSimple(dcol("METHOD", {m}), dcol("ACTFLAG", {7, 7}), dcol("ORIGINAL", y), dcol("PERIODNUMBER", {p}),
                    dcol("FORECATPERIOD", {f}), out);
  return values(out, 0);
}
const std::vector<double> kSaw = {2, 4, 6, 8, 2, 4, 6, 8};
}  // namespace

TEST(DoqSeasonalSimple, TypicalYearMeanTrend) {
  DOQVector<double> idx;
  DOQSeasonalSimple::TypicalYear(doqVec(kSaw), 8, 4, true, idx);
  expectNear(plainVec(idx), {0.4, 0.8, 1.2, 1.6}, 1e-12);
  expectNear(simple(140113, kSaw, 4, 4), {2, 4, 6, 8}, 1e-12);
  // The average year gives the same index on an exactly periodic series.
  expectNear(simple(130113, kSaw, 4, 4), {2, 4, 6, 8}, 1e-9);
  // The moving and medial averages need ratios in every phase: three cycles.
  std::vector<double> three = kSaw;
  three.insert(three.end(), {2, 4, 6, 8});
  for (double m : {110113.0, 120113.0})
    for (double x : simple(m, three, 4, 4)) EXPECT_TRUE(std::isfinite(x));
  // With two cycles the even window leaves phase 1 without a ratio: a zero index.
  expectError([] { simple(120113, kSaw, 4, 4); }, 73000090);
}

TEST(DoqSeasonalSimple, TrendsAndChecks) {
  // A linear series with a flat season: trend methods 1 and 2 extend the line.
  std::vector<double> line = {1, 2, 3, 4, 5, 6, 7, 8};
  expectNear(simple(140112, line, 1, 2), {9, 10}, 1e-9);
  expectNear(simple(140111, line, 1, 2), {9, 10}, 1e-9);
  // Quadratic: y = x^2 + 1 is reproduced exactly (numpy.polyfit gives [1, 0, 1]).
  std::vector<double> quad;
  for (int x = 0; x < 8; ++x) quad.push_back(x * x + 1.0);
  expectNear(simple(140114, quad, 1, 2), {65, 82}, 1e-9);
  expectError([] { simple(99999, kSaw, 4, 4); }, 73000531);
  expectError([] { simple(300001, kSaw, 4, 4); }, 73000531);
  expectError([] { simple(200000, kSaw, 4, 4); }, 73000532);
  expectError([] { simple(100111, kSaw, 4, 4); }, 73000533);
  expectError([] { simple(125111, kSaw, 4, 4); }, 73000534);
  expectError([] { simple(140110, kSaw, 4, 4); }, 73000537);
  expectError([] { simple(140113, {}, 4, 4); }, 73000057);
  expectError([] { simple(140113, kSaw, 0, 4); }, 73000517);
  expectError([] { simple(140113, kSaw, 4, 0); }, 73000058);
  expectError([] { simple(140113, {1, 2, 3}, 4, 4); }, 73000057);  // less than one cycle
}

TEST(DoqSeasonalComplex, MatchesSimpleAndOverrides) {
  auto run = [](double m, std::vector<double> ovr, std::vector<double> ovv, std::vector<double> cfgExtra = {}) {
    TableHandle out = outTable({"TREND", "DIAGNOTICS", "CALCULATED", "FORECAST"});
    std::vector<double> cfg = {m, 4, 4};
    if (!cfgExtra.empty()) cfg = cfgExtra;
    zfnSeasonalComplex(dcol("ORIGINAL", kSaw), dcol("WORKINGDAYS", {}), dcol("CYCLE", {0}), dcol("OVERRIDE", ovr),
                       dcol("OVERRIDEVALUE", ovv), dcol("CONFIG", cfg), out);
    return out;
  };
  TableHandle out = run(141111, {0, 0, 0, 0}, {});
  std::vector<double> fc = values(out, 3);
  ASSERT_EQ(fc.size(), 12u);
  std::vector<double> tail(fc.begin() + 8, fc.end());
  expectNear(tail, simple(140111, kSaw, 4, 4), 1e-9);
  std::vector<double> diag = values(out, 1);
  EXPECT_EQ(diag[0], -1);
  EXPECT_NEAR(diag[6], 0, 1e-9);  // the adjusted history is flat and the trend fits it
  TableHandle o = run(141111, {0, 0, 1, 0}, {0, 0, 42, 0});
  EXPECT_EQ(values(o, 3)[10], 42);
  EXPECT_NEAR(values(o, 2)[10], 6, 1e-9);
  expectError([&] { run(300000, {0, 0, 0, 0}, {}); }, 73000510);
  expectError([&] { run(141311, {0, 0, 0, 0}, {}); }, 73000514);
  expectError([&] { run(141111, {0, 0, 0, 0}, {}, {141111, 4, 4, 1}); }, 73000057);
  expectError([&] { run(141111, {0, 0, 0}, {}); }, 73000519);
  // An empty history passes the checks and fails at the trend step; a history
  // shorter than one cycle is refused as too short.
  for (auto [hist, code] : {std::pair<std::vector<double>, int>{{}, 73000090}, {{1, 2, 3}, 73000057}}) {
    TableHandle out = outTable({"TREND", "DIAGNOTICS", "CALCULATED", "FORECAST"});
    expectError(
        [&] {
          zfnSeasonalComplex(dcol("ORIGINAL", hist), dcol("WORKINGDAYS", {}), dcol("CYCLE", {0}),
                             dcol("OVERRIDE", {0, 0, 0, 0}), dcol("OVERRIDEVALUE", {}), dcol("CONFIG", {141111, 4, 4}),
                             out);
        },
        code);
  }
  // Additive model on the same series.
  TableHandle add = run(241111, {0, 0, 0, 0}, {});
  std::vector<double> a = values(add, 3);
  expectNear(std::vector<double>(a.begin() + 8, a.end()), {2, 4, 6, 8}, 1e-9);
}

TEST(DoqSeasonal, StepTraces) {
  const std::string simpleText = zfntest::traceOf("ZFNDOQSEASONALSIM", 3, [] { simple(140111, kSaw, 4, 4); });
  EXPECT_TRUE(zfntest::inOrder(
      simpleText,
      {"DOQSeasonalSimple::execute() begin.", "DOQSeasonalSimple::Multiplicative() begins.",
       "Information: DOQSeasonalSimplePop::AdjustOriginal begins.",
       "Information: DOQSeasonalSimplePop::AdjustOriginal ends.", "Information: DOQSeasonalSimplePop::Trend begins.",
       "Information: DOQSeasonalSimplePop::Trend ends.", "Information: DOQSeasonalSimplePop::AdjustTrend begins.",
       "Information: DOQSeasonalSimplePop::AdjustTrend ends."}));
  const std::string complexText = zfntest::traceOf("ZFNDOQSEASONALCOMPLEX", 3, [] {
    TableHandle out = outTable({"TREND", "DIAGNOTICS", "CALCULATED", "FORECAST"});
    zfnSeasonalComplex(dcol("ORIGINAL", kSaw), dcol("WORKINGDAYS", {}), dcol("CYCLE", {0}),
                       dcol("OVERRIDE", {0, 0, 0, 0}), dcol("OVERRIDEVALUE", {}), dcol("CONFIG", {141111, 4, 4}), out);
  });
  EXPECT_TRUE(zfntest::inOrder(
      complexText,
      {"Information: DOQSeasonalComplex::execute() begin", "Information: DOQSeasonalComplex::Multiplicative() begins",
       "Information: TRACE_DOQSEASONALCOMPLEX::AdjustOriginal begins.",
       "Information: TRACE_DOQSEASONALCOMPLEX::AdjustOriginal ends.",
       "Information: TRACE_DOQSEASONALCOMPLEX::Trend begins.", "Information: TRACE_DOQSEASONALCOMPLEX::Trend ends.",
       "Information: DOQSeasonalSimplePop::AdjustTrend begins.",
       "Information: DOQSeasonalSimplePop::AdjustTrend ends."}));
}

TEST(DoqSeasonal, FailedForecastWriteIsTraced) {
  const std::string text = zfntest::traceOf("ZFNDOQSEASONALSIM", 3, [] {
    zfnhost::test::failBulkWrites(1);
    expectError([] { simple(140113, kSaw, 4, 4); }, 73000090);  // ERR_DOQ_COMM_INTERNAL_ERR
    zfnhost::test::failBulkWrites(0);
  });
  EXPECT_TRUE(
      zfntest::inOrder(text, {"Information: DOQSeasonalSimplePop::AdjustTrend begins.", "result setNative() failed"}));
  EXPECT_EQ(text.find("Information: DOQSeasonalSimplePop::AdjustTrend ends."), std::string::npos);
  expectNear(simple(140113, kSaw, 4, 4), {2, 4, 6, 8}, 1e-12);
}

TEST(DoqSeasonalSimulation, Methods) {
  auto run = [](double m, std::vector<double> periods, std::vector<double> param) {
    TableHandle out = outTable({"RESULT"});
    zfnSeasonalSimulation(dcol("METHOD", {m}), dcol("PERIODS", periods), dcol("PARAM", param), out);
    return values(out, 0);
  };
  expectNear(run(0, {1, 2, 3}, {2.5}), {3.5, 4.5, 5.5}, 0);
  std::vector<double> prof = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<double> p14 = run(1, std::vector<double>(14, 0), prof);
  EXPECT_EQ(p14[12], 1);
  EXPECT_EQ(p14[13], 2);
  expectError([&] { run(1, {1}, {1, 2}); }, 73000057);
  std::vector<double> f = run(2, {0, 1, 2}, {4, 2, 1, 0});
  EXPECT_NEAR(f[0], 1, 1e-6);
  EXPECT_NEAR(f[1], 0, 1e-6);
  EXPECT_NEAR(f[2], -1, 1e-6);
  expectError([&] { run(2, {0}, {2, 2, 1, 0}); }, 73000522);
  expectError([&] { run(2, {0}, {4, 2, 1}); }, 73000524);
  expectNear(run(4, {0, 0, 0}, {3, 4}), {3, 3, 3}, 0);
  expectError([&] { run(4, {0}, {3, 3}); }, 73000523);
  EXPECT_EQ(run(6, {0, 0}, {2, 0, 1}).size(), 4u);
  expectError([&] { run(8, {0}, {0}); }, 73000058);
  // A fixed clock repeats the series of the reseeded methods.
  zfnhost::test::setNowMicros(1700000000000000ULL);
  std::vector<double> n1 = run(3, std::vector<double>(50, 0), {10, 2});
  std::vector<double> n2 = run(3, std::vector<double>(50, 0), {10, 2});
  EXPECT_EQ(n1, n2);
  double mean = 0;
  for (double x : n1) mean += x / 50;
  EXPECT_NEAR(mean, 10, 1.5);
  resetSimulationSeed();
  std::vector<double> g1 = run(5, std::vector<double>(20, 0), {1, 0, 1});
  resetSimulationSeed();
  std::vector<double> g2 = run(5, std::vector<double>(20, 0), {1, 0, 1});
  EXPECT_EQ(g1, g2);  // the same start gives the same sequence
  std::vector<double> g3 = run(5, std::vector<double>(20, 0), {1, 0, 1});
  EXPECT_NE(g1, g3);  // later calls continue it
  for (double x : g3) EXPECT_TRUE(std::isfinite(x));
  zfnhost::test::resetClock();
}

// The result has a row per period from the start (also when a parameter
// check fails); rows a method does not write hold no value: methods 5 and 6
// with no values per period write none, and a fractional count of method 5
// leaves rows between the periods' rows.
TEST(DoqSeasonalSimulation, RowsNotWrittenHoldNoValue) {
  auto run = [](double m, size_t n, std::vector<double> param, int error = 0) {
    TableHandle out = outTable({"RESULT"});
    auto call = [&] {
      zfnSeasonalSimulation(dcol("METHOD", {m}), dcol("PERIODS", std::vector<double>(n, 0)), dcol("PARAM", param), out);
    };
    if (error != 0)
      expectError(call, error);
    else
      call();
    return nulls(out, 0);
  };
  const std::vector<bool> none(4, true);
  EXPECT_EQ(run(5, 4, {0, 0, 1}), none);
  EXPECT_EQ(run(5, 4, {-1, 0, 1}), none);
  EXPECT_EQ(run(6, 4, {0, 0, 1}), none);
  EXPECT_EQ(run(7, 4, {}), none);
  EXPECT_EQ(run(3, 4, {1}, 73000057), none);
  // Half a value per period: periods 0 and 1 write row 0, periods 2 and 3 row 1.
  EXPECT_EQ(run(5, 4, {0.5, 0, 1}), (std::vector<bool>{false, false, true, true}));
  // Two and a half: rows 0 to 2, 2 to 4, 5 to 7 and 7 to 9; every row written.
  EXPECT_EQ(run(5, 4, {2.5, 0, 1}), std::vector<bool>(10, false));
}

// Methods 4 and 6 (and 3) draw from the C library's generator, seeded with
// the calendar second: the expected series are the C library's own draws
// after the same srand.
TEST(DoqSeasonalSimulation, RandomMethodsDrawFromTheCLibrary) {
  auto run = [](double m, size_t n, std::vector<double> param) {
    TableHandle out = outTable({"RESULT"});
    zfnSeasonalSimulation(dcol("METHOD", {m}), dcol("PERIODS", std::vector<double>(n, 0)), dcol("PARAM", param), out);
    return values(out, 0);
  };
  constexpr unsigned kSecond = 1700000000u;
  zfnhost::test::setNowMicros(uint64_t{kSecond} * 1000000u);
  std::srand(kSecond);
  std::vector<double> uniformInts(6);
  for (double& x : uniformInts) x = -5 + std::rand() % 1005;
  EXPECT_EQ(run(4, 6, {-5, 1000}), uniformInts);
  std::srand(kSecond);
  std::vector<double> uniformReals(6);
  for (double& x : uniformReals) x = std::rand() / 2147483647.0 * (7 - 2) + 2;
  EXPECT_EQ(run(6, 3, {2, 2, 7}), uniformReals);
  zfnhost::test::resetClock();
}

}  // namespace seasonal_test
