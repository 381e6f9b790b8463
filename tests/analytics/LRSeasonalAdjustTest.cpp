// LRWITHSEASONALADJUST and its forms through the area object: coefficients,
// seasonal indices, fitted values and forecasts against numpy.polyfit and a
// numpy transcription (SmoothingFixtures.py), the hand-derived line
// y = 2x + 1, unevenly spaced time stamps, season detection, the per-group
// form and the refusals.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace lr_seasonal_adjust_test {

using namespace kibtest;

namespace {

// One series with its settings and expected results. The rows of the included file initialise the
// members in order, so the order of the members here must match that file. A period of 1 stands
// for a series without seasonality, and the size of forecast also sets the forecast length.
struct LRCase {
  int period, method, affectFutureOnly;
  double phi;
  std::vector<int> x;
  std::vector<double> y;
  double intercept, slope;
  std::vector<double> index, fitted, forecast;
};

// expected: numpy.polyfit and a numpy transcription (SmoothingFixtures.py)
const std::vector<LRCase> kLR = {
#define SMOOTH_LR_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_LR_CASES
};

TableHandle seriesTable(const std::vector<int>& x, const std::vector<double>& y) {
  Col t{"TIME STAMP", 73, {}}, v{"RAW DATA", 100, {}};
  // The condition tests i before lowering it, so the unsigned counter stops correctly at 0 and an
  // empty series adds no rows. y must be at least as long as x.
  for (std::size_t i = x.size(); i-- > 0;) {  // descending: sorted by the driver
    t.cells.push_back(x[i]);
    v.cells.push_back(y[i]);
  }
  return makeTable("DATA", {t, v});
}
TableHandle stats() { return makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}}); }
TableHandle forecastTable() { return makeTable("FORECAST", {{"TIMESTAMP", 73, {}}, {"VALUE", 100, {}}}); }

// Turns the statistics into a map from name to value. With it, at() throws when a row is missing
// and count() can prove that a row is absent.
std::map<std::string, double> named(const TableHandle& s) {
  std::map<std::string, double> out;
  for (std::uint64_t i = 0; i < s->size64(); ++i) out[textAt(s.get(), 0, i)] = doubleAt(s, 1, i);
  return out;
}

}  // namespace

TEST(LRSeasonalAdjustEntry, MatchesNumpy) {
  CKIB kib;
  for (const LRCase& c : kLR) {
    const int L = static_cast<int>(c.forecast.size());
    std::vector<ParamRow> rows = {{"FORECAST_LENGTH", L, {}, {}},
                                  {"TREND", {}, c.phi, {}},
                                  {"AFFECT_FUTURE_ONLY", c.affectFutureOnly, {}, {}},
                                  {"SEASONAL_HANDLE_METHOD", c.method, {}, {}},
                                  {"MEASURE_NAME", {}, {}, "MSE"}};
    // For period 1 both seasonal parameters are left out, so these cases also cover the defaults.
    if (c.period != 1) {
      rows.push_back({"SEASONALITY", 1, {}, {}});
      rows.push_back({"PERIODS", c.period, {}, {}});
    }
    TableHandle s = stats(), f = forecastTable();
    ASSERT_EQ(nonFatal([&] { kib.LRWITHSEASONALADJUST(seriesTable(c.x, c.y), makeParams(rows), s, f); }), "<none>");
    const auto st = named(s);
    EXPECT_NEAR(st.at("Intercept"), c.intercept, 1e-9);
    EXPECT_NEAR(st.at("Slope"), c.slope, 1e-10);
    EXPECT_EQ(st.at("HandleZero"), 0.0);
    // HandleZero closes the table whether or not seasonal rows come before it.
    EXPECT_EQ(textAt(s.get(), 0, s->size64() - 1), "HandleZero");
    if (c.period != 1) {
      EXPECT_EQ(st.at("Periods"), c.period);
      for (std::size_t j = 0; j < c.index.size(); ++j)
        EXPECT_NEAR(st.at("Index" + std::to_string(j)), c.index[j], 1e-12);
    } else {
      EXPECT_EQ(st.count("Periods"), 0u);
    }
    const std::size_t n = c.x.size();
    // One table holds both parts: n fitted rows first, then L forecasts.
    ASSERT_EQ(f->size64(), n + L);
    double mse = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The stamps come back in ascending order although seriesTable wrote them in descending
      // order.
      EXPECT_EQ(doubleAt(f, 0, i), c.x[i]);
      EXPECT_NEAR(doubleAt(f, 1, i), c.fitted[i], 1e-9) << i;
      // The expected error is built from the fixture's fitted values and not from the output, so
      // it checks the reported MSE independently.
      mse += (c.y[i] - c.fitted[i]) * (c.y[i] - c.fitted[i]);
    }
    EXPECT_NEAR(st.at("MSE"), mse / n, 1e-9);
    // Forecast stamps go on from the last stamp by the first gap of the series: forecast h stands
    // in row n + h - 1 at the last stamp plus h steps.
    const int step = c.x[1] - c.x[0];
    for (int h = 1; h <= L; ++h) {
      EXPECT_EQ(doubleAt(f, 0, n + h - 1), c.x.back() + h * step);
      EXPECT_NEAR(doubleAt(f, 1, n + h - 1), c.forecast[h - 1], 1e-9) << h;
    }
  }
}

// The model's points, fits and seasonal vectors live in the call's
// "KIBLRWithSeasonalAdjustAllocator".
TEST(LRSeasonalAdjustEntry, ModelWorksInTheCallsAllocator) {
  std::vector<int> x;
  std::vector<double> y;
  for (int i = 1; i <= 400; ++i) {
    x.push_back(i);
    // A rising line with 3 added at every fourth point, which gives the season of length 4 passed
    // below.
    y.push_back(10.0 + 0.1 * i + (i % 4 == 0 ? 3.0 : 0.0));
  }
  CKIB kib;
  TableHandle s = stats(), f = forecastTable();
  const auto report = zfntest::allocatorReportOf([&] {
    kib.LRWITHSEASONALADJUST(seriesTable(x, y), makeParams({{"SEASONALITY", 1, {}, {}}, {"PERIODS", 4, {}, {}}}), s, f);
  });
  // The Periods row proves that the seasonal branch ran; without it the memory bound below would
  // say nothing about the seasonal vectors.
  ASSERT_EQ(named(s).count("Periods"), 1u);
  // x and y, the linear fit, the seasonal line and fit, and the deseasonalised copy: six series
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBLRWithSeasonalAdjustAllocator"), 6 * x.size() * sizeof(double));
}

TEST(LRSeasonalAdjustEntry, StraightLineAndDamping) {
  // y = 2x + 1 at x = 1..10
  std::vector<int> x;
  std::vector<double> y;
  for (int i = 1; i <= 10; ++i) {
    x.push_back(i);
    y.push_back(2.0 * i + 1.0);
  }
  CKIB kib;
  struct Damped {
    double phi;
    int affectFutureOnly;
    double firstFitted;
    std::vector<double> forecast;
  };
  // Undamped, the line gives 2 * 11 + 1 = 23, then 25 and 27. With 0.5 the steps of 2 shrink to 1,
  // 0.5 and 0.25, so from the last value 21 come 22, 22.5 and 22.75. With the flag at 0 the past
  // is damped as well: the first fitted value is 1 + 0.5 * 2 * 1 = 2, and the same steps start
  // from 1 + 0.5 * 2 * 10 = 11, giving 12, 12.5 and 12.75.
  for (const Damped& d : {Damped{1.0, 1, 3.0, {23, 25, 27}}, Damped{0.5, 1, 3.0, {22, 22.5, 22.75}},
                          Damped{0.5, 0, 2.0, {12, 12.5, 12.75}}}) {
    TableHandle s = stats(), f = forecastTable();
    kib.LRWITHSEASONALADJUST(seriesTable(x, y),
                             makeParams({{"FORECAST_LENGTH", 3, {}, {}},
                                         {"TREND", {}, d.phi, {}},
                                         {"AFFECT_FUTURE_ONLY", d.affectFutureOnly, {}, {}}}),
                             s, f);
    const auto st = named(s);
    // Damping changes the fitted values and forecasts but not the reported coefficients, which
    // stay those of the plain line in all three cases.
    EXPECT_NEAR(st.at("Intercept"), 1.0, 1e-12);
    EXPECT_NEAR(st.at("Slope"), 2.0, 1e-12);
    EXPECT_EQ(s->size64(), 3u);  // Intercept, Slope, HandleZero
    ASSERT_EQ(f->size64(), 13u);
    EXPECT_NEAR(doubleAt(f, 1, 0), d.firstFitted, 1e-12);
    for (int h = 0; h < 3; ++h) {
      EXPECT_EQ(doubleAt(f, 0, 10 + h), 11 + h);
      EXPECT_NEAR(doubleAt(f, 1, 10 + h), d.forecast[h], 1e-12);
    }
  }
  // unevenly spaced stamps 1, 2, 4: each fitted value is the line at its own stamp
  TableHandle s = stats(), f = forecastTable();
  // The stamps lie on y = 2x + 1. At stamp 4 the line gives 9, while counting positions would give
  // 2 * 3 + 1 = 7, so the check tells the two apart. The fourth row is the single forecast made by
  // default.
  kib.LRWITHSEASONALADJUST(seriesTable({1, 2, 4}, {3, 5, 9}), makeParams({{"EXPOST_FLAG", 1, {}, {}}}), s, f);
  ASSERT_EQ(f->size64(), 4u);
  EXPECT_NEAR(doubleAt(f, 1, 2), 9.0, 1e-12);
  EXPECT_EQ(doubleAt(f, 0, 3), 5.0);  // the step is x(1) - x(0) = 1
}

TEST(LRSeasonalAdjustEntry, DetectionAndRefusals) {
  CKIB kib;
  // y = 20 + x / 2 + (5, -3, -2) by position: the residual autocorrelation
  // (numpy) peaks at lag 3 (0.749) among the lags above 0.2; SEASONALITY 1
  // without PERIODS detects as well
  std::vector<int> xs;
  std::vector<double> ys;
  // The pattern sums to 0, so it adds a season of length 3 without shifting the level of the line.
  const double pattern[] = {5, -3, -2};
  for (int i = 1; i <= 24; ++i) {
    xs.push_back(i);
    ys.push_back(20 + 0.5 * i + pattern[(i - 1) % 3]);
  }
  for (const std::vector<ParamRow>& rows :
       std::vector<std::vector<ParamRow>>{{{"SEASONALITY", 2, {}, {}}}, {{"SEASONALITY", 1, {}, {}}}}) {
    TableHandle s = stats(), f = forecastTable();
    ASSERT_EQ(nonFatal([&] { kib.LRWITHSEASONALADJUST(seriesTable(xs, ys), makeParams(rows), s, f); }), "<none>");
    EXPECT_EQ(named(s).at("Periods"), 3.0);
  }
  // 4 or 5 points: season length 1
  TableHandle s = stats(), f = forecastTable();
  // Too few points for a season to be looked for, so the call succeeds as a plain regression and
  // writes no Periods row.
  kib.LRWITHSEASONALADJUST(seriesTable({1, 2, 3, 4}, {1, 5, 2, 6}), makeParams({{"SEASONALITY", 2, {}, {}}}), s, f);
  EXPECT_EQ(named(s).count("Periods"), 0u);
  // a mean of 0 under index method 0 is moved to 1e-6 and reported
  TableHandle s0 = stats(), f0 = forecastTable();
  // The values sum to 0, so their mean cannot serve as a divisor for seasonal indices.
  kib.LRWITHSEASONALADJUST(seriesTable({1, 2, 3, 4, 5, 6}, {1, -1, 2, -2, 1, -1}),
                           makeParams({{"SEASONALITY", 1, {}, {}}, {"PERIODS", 2, {}, {}}}), s0, f0);
  EXPECT_EQ(named(s0).at("HandleZero"), 1.0);
  // Runs a constant series over the given stamps and returns the error text. The values do not
  // matter, as each call is refused for its parameters or its length.
  auto message = [&](const std::vector<int>& x, const std::vector<ParamRow>& rows) {
    TableHandle ss = stats(), ff = forecastTable();
    return nonFatal([&] {
      kib.LRWITHSEASONALADJUST(seriesTable(x, std::vector<double>(x.size(), 1.0)), makeParams(rows), ss, ff);
    });
  };
  const std::vector<int> x = {1, 2, 3, 4, 5, 6};
  // A season may not be longer than the series: 7 against six points. A negative length gets the
  // same code.
  EXPECT_NE(message(x, {{"SEASONALITY", 1, {}, {}}, {"PERIODS", 7, {}, {}}}).find("[73001507]"), std::string::npos);
  EXPECT_NE(message(x, {{"SEASONALITY", 1, {}, {}}, {"PERIODS", -1, {}, {}}}).find("[73001507]"), std::string::npos);
  EXPECT_NE(message(x, {{"FORECAST_LENGTH", 0, {}, {}}}).find("[73001043]"), std::string::npos);
  EXPECT_NE(message(x, {{"TREND", {}, 0.0, {}}}).find("[73001043]"), std::string::npos);
  // The largest 32-bit integer: added to the six points it would overflow an int row count, so it
  // has to be refused beforehand.
  EXPECT_NE(message(x, {{"FORECAST_LENGTH", 2147483647, {}, {}}}).find("[73001043]"), std::string::npos);
  // Three points are refused when detection is asked for, while the four points above were
  // accepted.
  EXPECT_NE(message({1, 2, 3}, {{"SEASONALITY", 2, {}, {}}}).find("[73001507]"), std::string::npos);
  EXPECT_NE(message({}, {}).find("[73001021]"), std::string::npos);
}

TEST(LRSeasonalAdjustEntry, MassiveEqualsSingleGroupRuns) {
  CKIB kib;
  const LRCase& c = kLR.front();
  Col g{"G", 73, {}}, t{"T", 73, {}}, v{"V", 100, {}};
  Col pg{"G", 73, {}}, pn{"NAME", 83, {}}, pi{"I", 73, {}}, pd{"D", 100, {}}, ps{"S", 83, {}};
  const std::vector<ParamRow> prm = {
      {"SEASONALITY", 1, {}, {}}, {"PERIODS", 4, {}, {}}, {"FORECAST_LENGTH", 2, {}, {}}};
  std::vector<TableHandle> single;
  for (int group : {1, 2}) {
    std::vector<double> y = c.y;
    // The second group holds doubled values, so results that mix up the groups or use the wrong
    // data cannot match.
    for (double& val : y) val *= group;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      g.cells.push_back(group);
      t.cells.push_back(c.x[i]);
      v.cells.push_back(y[i]);
    }
    // The per-group form reads its parameters from one table with the group in front, so the same
    // settings are written once for each group.
    for (const ParamRow& row : prm) {
      pg.cells.push_back(group);
      pn.cells.push_back(row.name);
      pi.cells.push_back(row.i);
      pd.cells.push_back(row.d);
      ps.cells.push_back(row.s);
    }
    TableHandle s = stats(), f = forecastTable();
    // The run of each group on its own gives the expected values for the combined call.
    kib.LRWITHSEASONALADJUST(seriesTable(c.x, y), makeParams(prm), s, f);
    single.push_back(f);
  }
  TableHandle s = makeTable("S", {{"G", 73, {}}, {"N", 83, {}}, {"V", 100, {}}});
  TableHandle f = makeTable("F", {{"G", 73, {}}, {"T", 73, {}}, {"V", 100, {}}});
  TableHandle errors = makeTable("ERR", {{"G", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.MASSIVE_LRWITHSEASONALADJUST(makeTable("DATA", {g, t, v}), makeTable("P", {pg, pn, pi, pd, ps}), s, f,
                                               errors);
            }),
            "<none>");
  EXPECT_EQ(errors->size64(), 0u);
  std::vector<double> got[2];
  // Splits the combined output by its group column and keeps the row order, so within a group the
  // rows must come in the same time order as in the single run.
  for (std::uint64_t i = 0; i < f->size64(); ++i) got[doubleAt(f, 0, i) == 1 ? 0 : 1].push_back(doubleAt(f, 2, i));
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(got[k].size(), single[k]->size64());
    // The value is column 2 here and column 1 in the single run, because the group column comes
    // first. The comparison allows a difference of a few units in the last place.
    for (std::size_t i = 0; i < got[k].size(); ++i) EXPECT_DOUBLE_EQ(got[k][i], doubleAt(single[k], 1, i));
  }
}

}  // namespace lr_seasonal_adjust_test
