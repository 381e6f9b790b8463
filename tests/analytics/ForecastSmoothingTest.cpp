// FORECASTSMOOTHING (all four forms) and MULTIPLEFORECASTSMOOTHING through the
// area object: optimised fits against R's HoltWinters and statsmodels'
// optimised fits from the same starts (SmoothingFixtures.py), given constants
// against the fixed smoothing entries, the training split, model selection,
// the per-group forms and the refusals.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "../support/TraceCapture.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/Smooth/ForecastProcess.h"
#include "TimeSeries/Smooth/MultipleForecastSmoothing.h"
#include "frame/KIBObj.h"

namespace forecast_smoothing_test {

using namespace kibtest;

namespace {

// One series with the model to fit. cycle 0 means no season, and seasonal is then not passed on.
// sse / count is the reference's mean squared error. The tests below pick entries by index (0, 1
// and 3) and rely on their lengths and seasons, so new cases belong at the end of the list.
struct AutoCase {
  const char* model;
  int damped, cycle, seasonal;
  std::vector<double> x;
  double sse;  // the reference's optimised sum of squared one-step errors
  int count;   // one-step errors the library averages
};

// expected: R 4.2 HoltWinters (optim L-BFGS-B), statsmodels 0.13 Holt damped
// (SmoothingFixtures.py)
const std::vector<AutoCase> kAuto = {
#define SMOOTH_AUTO_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_AUTO_CASES
};

// Error codes as they appear in brackets in the exception text, which codeOf turns back into
// numbers.
constexpr int kInvalid = 73001043, kNotFound = 73001041, kEmpty = 73001021, kNoSeason = 73001568,
              kLackOfParameter = 73001503;

// Runs f and reduces its outcome to a number: 0 when nothing was thrown, the code between the
// first pair of brackets otherwise, and -1 when the message has no brackets. For a text starting
// with [73001043] the brackets are at 0 and 9, so the 8 characters from position 1 are parsed.
template <class F>
int codeOf(F&& f) {
  const std::string m = nonFatal(f);
  if (m == "<none>") return 0;
  const auto open = m.find('['), close = m.find(']');
  return open == std::string::npos || close == std::string::npos ? -1 : std::stoi(m.substr(open + 1, close - open - 1));
}

// A two-column input table. Without ids the rows are numbered from 1; given ids must be at least
// as many as the values, since they are read by the same index.
TableHandle series(const std::vector<double>& v, std::vector<int> ids = {}) {
  Col id{"ID", 73, {}}, val{"VALUE", 100, {}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    id.cells.push_back(ids.empty() ? static_cast<int>(i + 1) : ids[i]);
    val.cells.push_back(v[i]);
  }
  return makeTable("DATA", {id, val});
}

// The width decides what the forecast writes after ID and value: 3 columns add the error, 6 add
// the four interval bounds without an error, 7 add the error and then the bounds. The bounds
// therefore start at column 2 or at column 3.
TableHandle resultTable(int columns) {
  std::vector<Col> cols = {{"ID", 73, {}}, {"VALUE", 100, {}}};
  for (int c = 2; c < columns; ++c) cols.push_back({"C" + std::to_string(c), 100, {}});
  return makeTable("RESULT", cols);
}
// Statistics with a double value column, which suits runs without model selection.
TableHandle numericStats() { return makeTable("OUT", {{"NAME", 83, {}}, {"VALUE", 100, {}}}); }
// Statistics with a text value column. Model selection needs it, because it writes the model name
// and true or false among the values.
TableHandle textStats() { return makeTable("OUT", {{"NAME", 83, {}}, {"VALUE", 83, {}}}); }

// name -> value text of a statistics table
std::map<std::string, std::string> rowsOf(const TableHandle& t) {
  // A name that occurs twice keeps its last value, and the order of the rows is lost; the tests
  // that care about order read the table directly.
  std::map<std::string, std::string> m;
  for (std::uint64_t r = 0; r < t->size64(); ++r) m[textAt(t.get(), 0, r)] = textAt(t.get(), 1, r);
  return m;
}
// The first row of that name, read as text and parsed, so it works for both kinds of statistics
// table. A missing row gives NaN, which fails an equality or a near comparison.
double valueOf(const TableHandle& t, const std::string& name) {
  for (std::uint64_t r = 0; r < t->size64(); ++r)
    if (textAt(t.get(), 0, r) == name) {
      const std::string text = textAt(t.get(), 1, r);
      return std::stod(text);
    }
  return std::nan("");
}

// Noise around a level from a small linear congruential generator.
std::vector<double> noise(std::size_t n, double level) {
  std::vector<double> v;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    // The unsigned 32-bit product wraps modulo 2^32, which is well defined, so each run and
    // platform gets the same series.
    state = state * 1103515245u + 12345u;
    // Takes 15 bits, 0 to 32767, and divides by 32768: the values lie in [level, level + 1).
    v.push_back(level + static_cast<double>((state >> 16) & 0x7fff) / 32768.0);
  }
  return v;
}

// A per-group parameter table (group, name, integer, double, text) built row
// by row.
struct GroupedParams {
  // groupCode is the type of the group column and should match that of the data table: 73 for
  // integer groups, 83 for text.
  explicit GroupedParams(int groupCode) : g{"G", groupCode, {}} {}
  // Pushes one cell into each of the five columns per row, which keeps them equally long. A second
  // call for the same group appends to its rows, which is how one group gets extra parameters
  // later.
  void add(const Cell& group, const std::vector<ParamRow>& rows) {
    for (const ParamRow& row : rows) {
      g.cells.push_back(group);
      n.cells.push_back(row.name);
      i.cells.push_back(row.i);
      d.cells.push_back(row.d);
      s.cells.push_back(row.s);
    }
  }
  // Builds the table from copies of the columns, so rows can still be added afterwards without
  // changing a table already made.
  TableHandle table() const { return makeTable("P", {g, n, i, d, s}); }
  Col g, n{"NAME", 83, {}}, i{"I", 73, {}}, d{"D", 100, {}}, s{"S", 83, {}};
};

// Turns a fixture into parameter rows. The fixed seed makes the random search repeatable, and the
// 4 forecasts are counted again in the expected result size.
std::vector<ParamRow> autoParams(const AutoCase& c) {
  std::vector<ParamRow> p = {{"FORECAST_MODEL_NAME", {}, {}, c.model},
                             {"OPTIMIZER_RANDOM_SEED", 7, {}, {}},
                             {"OPTIMIZER_TIME_BUDGET", 60, {}, {}},
                             {"FORECAST_NUM", 4, {}, {}}};
  if (c.damped) p.push_back({"DAMPED", 1, {}, {}});
  // The seasonal parameters are passed together or not at all: cycle 0 stands for a model without
  // season.
  if (c.cycle) {
    p.push_back({"CYCLE", c.cycle, {}, {}});
    p.push_back({"SEASONAL", c.seasonal, {}, {}});
    p.push_back({"INITIAL_METHOD", 0, {}, {}});
  }
  return p;
}

}  // namespace

// The named constants of the automatic forecast carry the texts callers and
// tables know them by.
TEST(ForecastSmoothingEntries, NamedConstantsHoldTheirTexts) {
  using namespace ZFN_KIB;
  const std::pair<const char*, const char*> constants[] = {
      {FORECAST_HORIZON, "forecast_horizon"},
      {OPTIMIZATION_METHOD, "OPTIMIZATION_METHOD"},
      {COLUMN_NAME_TIMESTAMP, "timestamp"},
      {COLUMN_NAME_VALUE, "value"},
      {COLUMN_NAME_STDDEV, "stddev"},
      {THREADS, "THREAD_NUMBER"},
      {L_INITIAL, "l0"},
      {B_INITIAL, "b0"},
      {SEASONAL_INITIAL, "s"},
      {FORECAST_KIB_RAW_DATA_COL, "RAW_DATA_COL"},
      {FORECAST_KIB_STARTTIME, "STARTTIME"},
  };
  // Compares the characters, not the pointers.
  for (const auto& [constant, text] : constants) EXPECT_STREQ(constant, text);
}

// Fits each fixture with the library's optimiser and compares the error reached, not the
// constants, since different constants can give nearly the same error. It also fixes which
// statistics rows each model writes and which time steps the result covers.
TEST(ForecastSmoothingEntries, OptimisedFitsAreWithinOnePercentOfTheReferences) {
  CKIB kib;
  for (const AutoCase& c : kAuto) {
    TableHandle out = numericStats(), r = resultTable(3);
    ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(c.x), makeParams(autoParams(c)), out, r); }), "<none>")
        << c.model;
    ASSERT_EQ(textAt(out.get(), 0, 0), "MSE");
    // The library reports a mean, the reference a sum, hence the division by the number of errors.
    const double mse = doubleAt(out, 1, 0), reference = c.sse / c.count;
    EXPECT_LE(mse, 1.01 * reference) << c.model << " damped " << c.damped << " seasonal " << c.seasonal;
    // A much smaller error than the reference's would mean that another model or another set of
    // errors was being measured.
    EXPECT_GT(mse, 0.9 * reference) << c.model;  // the same model: no better than a true optimum by much
    // Shows that a search took place; a run with given constants reports 0 here.
    EXPECT_GT(valueOf(out, "NUMBER_OF_ITERATIONS"), 100.0);
    // the statistics rows the model has, in order
    std::vector<std::string> names;
    // Rows 0 and 1 hold the criterion and the iteration count, so the model's own rows start at 2.
    for (std::uint64_t k = 2; k < out->size64(); ++k) names.push_back(textAt(out.get(), 0, k));
    std::vector<std::string> expected = {"ALPHA"};
    // The rows grow with the model: SESM has ALPHA, DESM adds BETA, TESM adds GAMMA and, at the
    // end, CYCLE. PHI comes between them when damping is on.
    if (std::string(c.model) != "SESM") expected.push_back("BETA");
    if (std::string(c.model) == "TESM") expected.push_back("GAMMA");
    if (c.damped) expected.push_back("PHI");
    if (std::string(c.model) == "TESM") expected.push_back("CYCLE");
    EXPECT_EQ(names, expected) << c.model;
    // fitted values from the first fitted step on, then 4 forecasts
    const std::size_t first = c.cycle ? c.cycle : 1;
    // Fitting starts after one value, or after a full season. A series of 36 without season gives
    // 35 + 4 = 39 rows, one of 48 with season 4 gives 44 + 4 = 48.
    EXPECT_EQ(r->size64(), c.x.size() - first + 4);
    // IDs start at 1, so the first fitted one is 2 without a season and 5 with a season of 4.
    EXPECT_EQ(doubleAt(r, 0, 0), static_cast<double>(1 + first));
  }
}

// With FORECAST_AUTOMATIC 0 the constants are taken from the table and nothing is searched, so the
// result must agree with DOUBLESMOOTH on the same constants. The fixed entry thus serves as the
// reference for values, intervals and the reported error.
TEST(ForecastSmoothingEntries, GivenConstantsEqualTheFixedSmoothingEntry) {
  CKIB kib;
  const std::vector<double>& x = kAuto[1].x;
  const std::vector<ParamRow> common = {{"ALPHA", {}, 0.4, {}}, {"BETA", {}, 0.2, {}}, {"FORECAST_NUM", 5, {}, {}}};
  std::vector<ParamRow> p = common;
  p.push_back({"FORECAST_MODEL_NAME", {}, {}, "DESM"});
  p.push_back({"FORECAST_AUTOMATIC", 0, {}, {}});
  // r has an error column and fixed has none, so the interval bounds start at column 3 in one and
  // at column 2 in the other.
  TableHandle out = numericStats(), r = resultTable(7), fixed = resultTable(6), stats = numericStats();
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(x), makeParams(p), out, r); }), "<none>");
  ASSERT_EQ(nonFatal([&] { kib.DOUBLESMOOTH(series(x), makeParams(common), fixed); }), "<none>");
  ASSERT_EQ(r->size64(), fixed->size64());
  const std::uint64_t n = r->size64();
  for (std::uint64_t i = 0; i < n; ++i) {
    EXPECT_EQ(doubleAt(r, 0, i), doubleAt(fixed, 0, i));
    EXPECT_DOUBLE_EQ(doubleAt(r, 1, i), doubleAt(fixed, 1, i));
  }
  // the intervals of the 5 forecasts, none before
  for (std::uint64_t i = n - 5; i < n; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(doubleAt(r, 3 + c, i), doubleAt(fixed, 2 + c, i));
  // Row n - 6 is the last fitted value before the 5 forecasts and carries no interval.
  EXPECT_TRUE(std::isnan(doubleAt(r, 3, n - 6)));
  // statistics: the fit's MSE, no evaluations, the table's constants
  const auto rows = rowsOf(out);
  EXPECT_EQ(textAt(out.get(), 0, 0), "MSE");
  // No evaluations are counted because there was nothing to optimise.
  EXPECT_EQ(valueOf(out, "NUMBER_OF_ITERATIONS"), 0.0);
  EXPECT_EQ(valueOf(out, "ALPHA"), 0.4);
  EXPECT_EQ(valueOf(out, "BETA"), 0.2);
  // An undamped model must not report a damping constant.
  EXPECT_EQ(rows.count("PHI"), 0u);
  // The first fitted value belongs to the second observation, so row i - 1 of the result is
  // compared with x[i], and there are x.size() - 1 errors to average.
  double sse = 0.0;
  for (std::size_t i = 1; i < x.size(); ++i)
    sse += (doubleAt(fixed, 1, i - 1) - x[i]) * (doubleAt(fixed, 1, i - 1) - x[i]);
  const double mse = sse / static_cast<double>(x.size() - 1);
  EXPECT_NEAR(doubleAt(out, 1, 0), mse, 1e-12 * mse);
  // row errors: the error, growing by alpha^2 times it per row
  for (std::uint64_t i = 0; i < n; ++i) EXPECT_NEAR(doubleAt(r, 2, i), (1.0 + 0.16 * i) * doubleAt(out, 1, 0), 1e-9);
  // six columns: the intervals and no error column
  TableHandle six = resultTable(6), out6 = numericStats();
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(x), makeParams(p), out6, six); }), "<none>");
  for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(doubleAt(six, 2 + c, n - 1), doubleAt(fixed, 2 + c, n - 1));
}

TEST(ForecastSmoothingEntries, AGivenConstantIsPinnedOnlyWithoutForecastAutomatic) {
  CKIB kib;
  const std::vector<double>& x = kAuto[1].x;
  // Runs the forecast with the given rows and returns the ALPHA it reports.
  auto alphaOf = [&](std::vector<ParamRow> p) {
    TableHandle out = numericStats(), r = resultTable(3);
    EXPECT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(x), makeParams(p), out, r); }), "<none>");
    return valueOf(out, "ALPHA");
  };
  // BETA is left out, so the optimiser still has a constant to find while ALPHA is given.
  const std::vector<ParamRow> base = {{"FORECAST_MODEL_NAME", {}, {}, "DESM"},
                                      {"OPTIMIZER_RANDOM_SEED", 3, {}, {}},
                                      {"OPTIMIZER_TIME_BUDGET", 60, {}, {}},
                                      {"ALPHA", {}, 0.3, {}}};
  // The given value must come back exactly: it is held fixed while the rest is searched.
  EXPECT_EQ(alphaOf(base), 0.3);
  std::vector<ParamRow> automatic = base;
  automatic.push_back({"FORECAST_AUTOMATIC", 1, {}, {}});
  // With FORECAST_AUTOMATIC 1 the given ALPHA no longer binds, and the search is expected to end
  // elsewhere.
  EXPECT_NE(alphaOf(automatic), 0.3);
}

// With a training ratio the model is fitted on the first part of the series and scored on the
// rest. The run needs a longer forecast and a shorter series for that, and the caller's tables
// must not show it.
TEST(ForecastSmoothingEntries, TrainingSplitScoresTheTestPartOnCopies) {
  CKIB kib;
  const std::vector<double>& x = kAuto[0].x;  // 36 values
  const std::vector<ParamRow> p = {{"FORECAST_MODEL_NAME", {}, {}, "SESM"},
                                   {"FORECAST_AUTOMATIC", 0, {}, {}},
                                   {"ALPHA", {}, 0.3, {}},
                                   {"TRAINING_RATIO", {}, 0.75, {}},
                                   {"FORECAST_NUM", 2, {}, {}}};
  TableHandle params = makeParams(p), out = numericStats(), r = resultTable(3);
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(x), params, out, r); }), "<none>");
  // 36 x 0.75 + 0.5 = 27.5: 27 training values, 9 tested, 9 + 2 forecasts
  EXPECT_EQ(valueOf(out, "NUMBER_OF_TRAINING"), 27.0);
  EXPECT_EQ(valueOf(out, "NUMBER_OF_TESTING"), 9.0);
  // 27 training values give 26 fitted ones, followed by 9 forecasts of the test part and the 2
  // that were asked for.
  ASSERT_EQ(r->size64(), 26u + 11u);
  double sse = 0.0;
  // Row 26 is the first forecast and belongs to observation 28, which is x[27].
  for (int j = 0; j < 9; ++j) sse += (doubleAt(r, 1, 26 + j) - x[27 + j]) * (doubleAt(r, 1, 26 + j) - x[27 + j]);
  EXPECT_NEAR(valueOf(out, "TEST_MSE"), sse / 9.0, 1e-12);
  // the caller's parameter table is left as it was
  ASSERT_EQ(params->size64(), p.size());
  // Row 4 is FORECAST_NUM. It still reads 2, although the run itself forecast 11 steps.
  EXPECT_EQ(doubleAt(params, 1, 4), 2.0);
  // no split at ratio 1 or when n r + 0.5 is below 1
  for (double ratio : {1.0, 0.01}) {
    std::vector<ParamRow> q = p;
    // Entry 3 is TRAINING_RATIO, so its position in p matters. Ratio 1 leaves nothing to test, and
    // 36 x 0.01 + 0.5 = 0.86 leaves nothing to train on.
    q[3].d = ratio;
    TableHandle o = numericStats(), rr = resultTable(3);
    ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(x), makeParams(q), o, rr); }), "<none>");
    EXPECT_EQ(rowsOf(o).count("TEST_MSE"), 0u) << ratio;
  }
}

// Neither a model name nor a cycle is given, so the call has to work out both from the series
// before it compares candidates. The three series stand for the three outcomes: TESM, DESM and
// SESM.
TEST(ForecastSmoothingEntries, ModelSelectionFixesTheModelAndKeepsTheBestCandidate) {
  CKIB kib;
  const std::vector<ParamRow> base = {{"MODELSELECTION", 1, {}, {}},
                                      {"OPTIMIZER_RANDOM_SEED", 11, {}, {}},
                                      {"OPTIMIZER_TIME_BUDGET", 60, {}, {}},
                                      {"FORECAST_NUM", 4, {}, {}}};
  // a multiplicative season of 4 with a trend: TESM, seasonal mode and
  // damping searched
  TableHandle params = makeParams(base), out = textStats(), r = resultTable(7);
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(kAuto[3].x), params, out, r); }), "<none>");
  // The selection tries out other settings, but the caller's parameter table keeps its rows.
  EXPECT_EQ(params->size64(), base.size());
  ASSERT_GE(out->size64(), 4u);
  // The chosen model takes the first row and moves the criterion to the second, unlike in a run
  // without selection.
  EXPECT_EQ(textAt(out.get(), 0, 0), "FORECAST_MODEL_NAME");
  EXPECT_EQ(textAt(out.get(), 1, 0), "TESM");
  EXPECT_EQ(textAt(out.get(), 0, 1), "MSE");
  auto rows = rowsOf(out);
  EXPECT_EQ(rows["CYCLE"], "4");
  // The settings that were searched are the last rows, the seasonal mode before the damping.
  EXPECT_EQ(textAt(out.get(), 0, out->size64() - 2), "SEASONAL");
  EXPECT_EQ(textAt(out.get(), 0, out->size64() - 1), "DAMPED");
  EXPECT_TRUE(rows["DAMPED"] == "true" || rows["DAMPED"] == "false");
  EXPECT_EQ(rows.count("SA_STOP_COND"), 1u);
  // the chosen candidate is at least as good as each fixed one
  for (int seasonal : {0, 1})
    for (int damped : {0, 1}) {
      // Each of the four combinations is run alone with the same seed as the selection, so its
      // error is what that candidate can reach.
      std::vector<ParamRow> p = {{"FORECAST_MODEL_NAME", {}, {}, "TESM"}, {"CYCLE", 4, {}, {}},
                                 {"SEASONAL", seasonal, {}, {}},          {"DAMPED", damped, {}, {}},
                                 {"OPTIMIZER_RANDOM_SEED", 11, {}, {}},   {"OPTIMIZER_TIME_BUDGET", 60, {}, {}}};
      TableHandle o = numericStats(), rr = resultTable(3);
      ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(kAuto[3].x), makeParams(p), o, rr); }), "<none>");
      // The selected error was read back from text, so a tiny relative margin absorbs the
      // rounding.
      EXPECT_LE(std::stod(rows["MSE"]), doubleAt(o, 1, 0) * (1 + 1e-12)) << seasonal << damped;
    }
  // a drifting walk without season: DESM with the damping search
  TableHandle out2 = textStats(), r2 = resultTable(3);
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(kAuto[0].x), makeParams(base), out2, r2); }), "<none>");
  EXPECT_EQ(textAt(out2.get(), 1, 0), "DESM");
  // A model without season has damping as its one searched setting, so no SEASONAL row comes
  // before it.
  EXPECT_EQ(textAt(out2.get(), 0, out2->size64() - 1), "DAMPED");
  // white noise: SESM, nothing searched
  const std::vector<double> flat = noise(40, 10.0);
  TableHandle out3 = textStats(), r3 = resultTable(3);
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(flat), makeParams(base), out3, r3); }), "<none>");
  EXPECT_EQ(textAt(out3.get(), 1, 0), "SESM");
  const auto rows3 = rowsOf(out3);
  // The three counts must all be 0 for the sum to be 0: SESM has no trend, no season and no
  // damping.
  EXPECT_EQ(rows3.count("DAMPED") + rows3.count("SEASONAL") + rows3.count("BETA"), 0u);
  // the selection writes text: a numeric value column is refused
  TableHandle numeric = numericStats();
  EXPECT_NE(codeOf([&] { kib.FORECASTSMOOTHING(series(flat), makeParams(base), numeric, r3); }), 0);
}

// Combines selection with a training split: 48 x 0.75 + 0.5 = 36.5 gives 36 training values and 12
// tested. TEST_MSE must describe the run whose result is in the table, not that of another
// candidate.
TEST(ForecastSmoothingEntries, SelectionWithSplitScoresTheChosenRun) {
  CKIB kib;
  const std::vector<double>& x = kAuto[3].x;  // 48 values, season of 4
  const std::vector<ParamRow> p = {
      {"MODELSELECTION", 1, {}, {}},    {"FORECAST_MODEL_NAME", {}, {}, "TESM"}, {"CYCLE", 4, {}, {}},
      {"TRAINING_RATIO", {}, 0.75, {}}, {"OPTIMIZER_RANDOM_SEED", 4, {}, {}},    {"OPTIMIZER_TIME_BUDGET", 60, {}, {}}};
  TableHandle out = textStats(), r = resultTable(3);
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(x), makeParams(p), out, r); }), "<none>");
  // 36 training values: the result holds the chosen candidate's 32 fitted
  // values and its 12 forecasts of the test part
  ASSERT_EQ(r->size64(), 32u + 12u);
  double sse = 0.0;
  // Fitting starts after one season of 4, so rows 0 to 31 are fitted values and row 32 + j is the
  // forecast of x[36 + j].
  for (int j = 0; j < 12; ++j) sse += (doubleAt(r, 1, 32 + j) - x[36 + j]) * (doubleAt(r, 1, 32 + j) - x[36 + j]);
  // The tolerance scales with the error because the statistic passed through text.
  EXPECT_NEAR(valueOf(out, "TEST_MSE"), sse / 12.0, 1e-9 * sse);
  EXPECT_EQ(textAt(out.get(), 0, out->size64() - 1), "TEST_MSE");
}

TEST(ForecastSmoothingEntries, NoFiniteCriterionAndBudgetShares) {
  CKIB kib;
  // squared errors overflow for every candidate: nothing can be chosen
  std::vector<double> huge;
  // The smallest magnitude is 1e200, whose square is beyond the largest double of about 1.8e308.
  // The alternating signs keep the one-step errors as large as the values.
  for (int i = 0; i < 30; ++i) huge.push_back(1e200 * (1.0 + i) * (i % 2 ? 1.0 : -1.0));
  TableHandle out = textStats(), r = resultTable(3);
  const std::string message = nonFatal([&] {
    kib.FORECASTSMOOTHING(series(huge),
                          makeParams({{"MODELSELECTION", 1, {}, {}},
                                      {"FORECAST_MODEL_NAME", {}, {}, "DESM"},
                                      {"OPTIMIZER_RANDOM_SEED", 4, {}, {}}}),
                          out, r);
  });
  EXPECT_NE(message.find("No candidate model gives a finite MSE"), std::string::npos) << message;
  // job counts: a ratio outside (0, 1] gives one job; else THREAD_NUMBER
  using ZFN_KIB::ForecastProcess;
  EXPECT_EQ(ForecastProcess::jobCount(makeParams({{"THREAD_RATIO", {}, 1.5, {}}}).get()), 1u);
  EXPECT_EQ(ForecastProcess::jobCount(makeParams({{"THREAD_RATIO", {}, 0.0, {}}}).get()), 1u);
  // A ratio of 1 may use what the machine offers, so only the lower bound is fixed.
  EXPECT_GE(ForecastProcess::jobCount(makeParams({{"THREAD_RATIO", {}, 1.0, {}}}).get()), 1u);
  EXPECT_EQ(ForecastProcess::jobCount(makeParams({{"THREAD_NUMBER", 3, {}, {}}}).get()), 3u);
  // Without a ratio or a thread number there is one job.
  EXPECT_EQ(ForecastProcess::jobCount(makeParams({{"OTHER", 3, {}, {}}}).get()), 1u);
  // 64-bit budgets, shares capped at the optimisers' 32-bit budget
  EXPECT_EQ(ForecastProcess::budgetShare(10ull * 1000000, 0.2), 2000000u);
  EXPECT_EQ(ForecastProcess::budgetShare(10ull * 1000000, 0.4), 4000000u);
  // 2147483646 x 1000000 x 0.4 is about 8.6e14, far above 32 bits, so the share stops at 2^32 - 1
  // instead of wrapping to a small budget.
  EXPECT_EQ(ForecastProcess::budgetShare(2147483646ull * 1000000, 0.4), 4294967295u);
}

// The annealing starts detect the season length only with GETPERIODS_AUTOMATIC
// 1, each on its own table copy; without it they read CYCLE, while the final
// model detects when no CYCLE is given.
TEST(ForecastSmoothingEntries, AnnealingStartsDetectOnlyWhenAsked) {
  CKIB kib;
  const AutoCase* seasonal = nullptr;
  // Takes the first seasonal fixture by its model name, so this test does not depend on its place
  // in the list.
  for (const AutoCase& c : kAuto)
    if (std::string(c.model) == "TESM" && !seasonal) seasonal = &c;
  ASSERT_NE(seasonal, nullptr);
  // Counts the detections from the trace text, since the result table shows no difference: both
  // settings end with CYCLE 4.
  auto detections = [&](int periodsAutomatic) {
    TableHandle out = numericStats(), r = resultTable(3);
    const std::string trace = zfntest::traceOf("ZFN_KIB_FORECASTSMOOTHING", 3, [&] {
      kib.FORECASTSMOOTHING(series(seasonal->x),
                            makeParams({{"FORECAST_MODEL_NAME", {}, {}, "TESM"},
                                        {"GETPERIODS_AUTOMATIC", periodsAutomatic, {}, {}},
                                        {"THREAD_NUMBER", 3, {}, {}},
                                        {"OPTIMIZER_RANDOM_SEED", 7, {}, {}},
                                        {"MAX_ITERATION", 20, {}, {}}}),
                            out, r);
    });
    std::size_t n = 0;
    // The search resumes one character after the last hit, so each line of the trace is counted
    // once. The text must match the library's trace message exactly, including the space before
    // the colon.
    for (std::size_t at = trace.find("Auto-detected seasonal period is : "); at != std::string::npos;
         at = trace.find("Auto-detected seasonal period is : ", at + 1))
      ++n;
    EXPECT_EQ(valueOf(out, "CYCLE"), 4.0) << periodsAutomatic;
    return n;
  };
  // THREAD_NUMBER 3 gives three annealing starts, and each detects on its own: 3 + 1 = 4.
  EXPECT_EQ(detections(1), 4u);  // the final model and three starts
  EXPECT_EQ(detections(0), 1u);  // the final model alone; the starts take CYCLE's default
}

TEST(ForecastSmoothingEntries, Refusals) {
  CKIB kib;
  const std::vector<double>& x = kAuto[0].x;
  // Returns the error code of a run with a numeric statistics table, or 0 if it is accepted.
  auto code = [&](std::vector<ParamRow> p, const std::vector<double>& v) {
    TableHandle out = numericStats(), r = resultTable(3);
    return codeOf([&] { kib.FORECASTSMOOTHING(series(v), makeParams(p), out, r); });
  };
  const ParamRow sesm{"FORECAST_MODEL_NAME", {}, {}, "SESM"};
  // A criterion that names no statistics row is refused only where it scores
  // candidates; a single forecast writes its "MSE" row.
  for (const char* measure : {"RMSE", "mape"}) {
    // The lower-case mape is refused while MAPE is accepted further down, so the names are
    // case-sensitive. Here the criterion has to pick a candidate, and an unknown name leaves it
    // nothing to compare.
    TableHandle stats = textStats(), fitted = resultTable(3);
    EXPECT_EQ(codeOf([&] {
                kib.FORECASTSMOOTHING(series(x),
                                      makeParams({{"MODELSELECTION", 1, {}, {}},
                                                  {"FORECAST_MODEL_NAME", {}, {}, "DESM"},
                                                  {"ACCURACY_MEASURE", {}, {}, measure}}),
                                      stats, fitted);
              }),
              kInvalid)
        << measure;
  }
  for (const char* measure : {"RMSE", "mape"}) {
    TableHandle stats = numericStats(), fitted = resultTable(3);
    // The same two names pass without selection, because there are no candidates to score.
    ASSERT_EQ(nonFatal([&] {
                kib.FORECASTSMOOTHING(
                    series(x),
                    makeParams({sesm, {"ACCURACY_MEASURE", {}, {}, measure}, {"OPTIMIZER_RANDOM_SEED", 3, {}, {}}}),
                    stats, fitted);
              }),
              "<none>")
        << measure;
    EXPECT_EQ(textAt(stats.get(), 0, 0), "MSE") << measure;
  }
  EXPECT_EQ(code({sesm, {"OPTIMIZER_TIME_BUDGET", 0, {}, {}}}, x), kInvalid);
  EXPECT_EQ(code({sesm, {"THREAD_NUMBER", 513, {}, {}}}, x), kInvalid);
  // the annealing's job count is worked out before its threshold is read:
  // with both wrong, the thread number is the one reported
  {
    TableHandle o = numericStats(), rr = resultTable(3);
    // Both parameters are wrong, so the name in the message shows which check runs first.
    const std::string text = nonFatal([&] {
      kib.FORECASTSMOOTHING(series(x),
                            makeParams({sesm, {"THREAD_NUMBER", 0, {}, {}}, {"SA_THREASHOLD", {}, -1.0, {}}}), o, rr);
    });
    EXPECT_NE(text.find("THREAD_NUMBER"), std::string::npos) << text;
    EXPECT_EQ(text.find("SA_THREASHOLD"), std::string::npos) << text;
  }
  // The parameter table has a row but no model name, which is reported as not found. An empty
  // parameter table gives a different code, as the last check of this test shows.
  EXPECT_EQ(code({{"FORECAST_NUM", 2, {}, {}}}, x), kNotFound);
  EXPECT_EQ(code({{"FORECAST_MODEL_NAME", {}, {}, "XESM"}}, x), kInvalid);
  const std::vector<double> flat = noise(30, 5.0);
  // TESM without a CYCLE must detect the season, and plain noise has none to find.
  EXPECT_EQ(code({{"FORECAST_MODEL_NAME", {}, {}, "TESM"}, {"OPTIMIZER_RANDOM_SEED", 1, {}, {}}}, flat), kNoSeason);
  // The series has no rows, which is reported before any fitting.
  EXPECT_EQ(code({sesm}, {}), kEmpty);
  // MAPE is accepted and named
  TableHandle out = numericStats(), r = resultTable(3);
  ASSERT_EQ(nonFatal([&] {
              kib.FORECASTSMOOTHING(
                  series(x),
                  makeParams({sesm, {"ACCURACY_MEASURE", {}, {}, "MAPE"}, {"OPTIMIZER_RANDOM_SEED", 3, {}, {}}}), out,
                  r);
            }),
            "<none>");
  EXPECT_EQ(textAt(out.get(), 0, 0), "MAPE");
  EXPECT_LT(doubleAt(out, 1, 0), 0.1);
  // the NOEXCEPTION form writes the error row and returns
  TableHandle errors = makeTable("ERR", {{"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  EXPECT_EQ(nonFatal([&] { kib.FORECASTSMOOTHINGNOEXCEPTION(series(x), makeParams({}), out, r, errors); }), "<none>");
  ASSERT_EQ(errors->size64(), 1u);
  // The parameter table of this call has no rows, so the code in the error table is the one for
  // empty input.
  EXPECT_EQ(doubleAt(errors, 1, 0), kEmpty);
}

// The _ANY form differs in the order of its output tables, and the MASSIVE_ form runs one forecast
// per group. With the same seed both must reproduce the plain runs exactly.
TEST(ForecastSmoothingEntries, AnyAndMassiveFormsEqualThePlainRuns) {
  CKIB kib;
  const std::vector<double> a = kAuto[0].x;
  // The second group is the first one reversed, so a mix-up of the groups would change the values.
  const std::vector<double> b(a.rbegin(), a.rend());
  const std::vector<ParamRow> prm = {{"FORECAST_MODEL_NAME", {}, {}, "DESM"},
                                     {"OPTIMIZER_RANDOM_SEED", 5, {}, {}},
                                     {"OPTIMIZER_TIME_BUDGET", 60, {}, {}},
                                     {"FORECAST_NUM", 3, {}, {}}};
  // _ANY: forecast third, statistics fourth
  TableHandle plainOut = textStats(), plain = resultTable(6), anyOut = textStats(), any = resultTable(6);
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(a), makeParams(prm), plainOut, plain); }), "<none>");
  // The result comes before the statistics here, the reverse of the plain form.
  ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING_ANY(series(a), makeParams(prm), any, anyOut); }), "<none>");
  ASSERT_EQ(any->size64(), plain->size64());
  for (std::uint64_t i = 0; i < any->size64(); ++i) EXPECT_EQ(doubleAt(any, 1, i), doubleAt(plain, 1, i));
  EXPECT_EQ(textAt(anyOut.get(), 1, 0), textAt(plainOut.get(), 1, 0));
  // MASSIVE_: two groups, each as its own run
  Col g{"G", 73, {}}, id{"ID", 73, {}}, val{"VALUE", 100, {}};
  GroupedParams grouped(73);
  std::map<int, TableHandle> single;
  for (int group : {1, 2}) {
    const std::vector<double>& v = group == 1 ? a : b;
    for (std::size_t i = 0; i < v.size(); ++i) {
      g.cells.push_back(group);
      // IDs restart at 1 in each group, so rows can be told apart only together with the group
      // column.
      id.cells.push_back(static_cast<int>(i + 1));
      val.cells.push_back(v[i]);
    }
    // The parameters are repeated for each group, since the parameter table is read per group.
    grouped.add(group, prm);
    TableHandle o = numericStats(), r = resultTable(3);
    ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(v), makeParams(prm), o, r); }), "<none>");
    single[group] = r;
  }
  TableHandle out = makeTable("OUT", {{"G", 73, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle r = makeTable("R", {{"G", 73, {}}, {"ID", 73, {}}, {"V", 100, {}}, {"E", 100, {}}});
  TableHandle errors = makeTable("ERR", {{"G", 73, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.MASSIVE_FORECASTSMOOTHING(makeTable("DATA", {g, id, val}), grouped.table(), out, r, errors);
            }),
            "<none>");
  EXPECT_EQ(errors->size64(), 0u);
  // Results are collected by group, so the check does not depend on the order in which groups are
  // written.
  std::map<int, std::vector<double>> values;
  for (std::uint64_t i = 0; i < r->size64(); ++i)
    values[static_cast<int>(doubleAt(r, 0, i))].push_back(doubleAt(r, 2, i));
  for (int group : {1, 2}) {
    // The sizes are compared first, as the loop below indexes one result by the length of the
    // other.
    ASSERT_EQ(values[group].size(), single[group]->size64());
    for (std::size_t i = 0; i < values[group].size(); ++i) EXPECT_EQ(values[group][i], doubleAt(single[group], 1, i));
  }
}

// Gives groups and rows in a mixed order and expects output sorted by group, equal to a single run
// per group. Further parts cover a selecting group among fixed ones and a group that has no
// parameters.
TEST(MultipleForecastSmoothingEntry, GroupsInIdOrderEqualSingleRuns) {
  CKIB kib;
  // Neither sorted nor reversed. "a" and "aa" also share a prefix, so the text order has to handle
  // different lengths.
  const std::vector<std::string> ids = {"b", "a", "aa"};
  Col g{"G", 83, {}}, id{"ID", 73, {}}, val{"VALUE", 100, {}};
  GroupedParams grouped(83);
  std::map<std::string, std::vector<ParamRow>> prm;
  std::map<std::string, std::vector<double>> data;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // "aa" gets the seasonal series, "b" the first fixture and "a" the same fixture reversed, so
    // no two groups share data.
    const std::vector<double>& v = kAuto[k == 2 ? 3 : 0].x;
    data[ids[k]] = k == 1 ? std::vector<double>(v.rbegin(), v.rend()) : v;
    // Each group has a different model: "b" DESM, "a" SESM and "aa" TESM with its cycle added
    // below.
    prm[ids[k]] = {{"FORECAST_MODEL_NAME", {}, {}, k == 2 ? "TESM" : (k == 1 ? "SESM" : "DESM")},
                   {"OPTIMIZER_RANDOM_SEED", 9, {}, {}},
                   {"OPTIMIZER_TIME_BUDGET", 60, {}, {}},
                   {"FORECAST_NUM", 2, {}, {}}};
    if (k == 2) prm[ids[k]].push_back({"CYCLE", 4, {}, {}});
    // rows out of ID order
    for (std::size_t i = data[ids[k]].size(); i-- > 0;) {
      g.cells.push_back(ids[k]);
      id.cells.push_back(static_cast<int>(i + 1));
      val.cells.push_back(data[ids[k]][i]);
    }
    grouped.add(ids[k], prm[ids[k]]);
  }
  // parameters of a group without data are ignored
  grouped.add("zz", {{"FORECAST_MODEL_NAME", {}, {}, "SESM"}});
  TableHandle input = makeTable("IN", {g, id, val}), params = grouped.table();
  TableHandle out = makeTable("OUT", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle r = makeTable("R", {{"G", 83, {}}, {"ID", 73, {}}, {"V", 100, {}}, {"E", 100, {}}});
  ASSERT_EQ(nonFatal([&] { kib.MULTIPLEFORECASTSMOOTHING(input, params, out, r); }), "<none>");
  // Both counters run on across the groups, so the rows must be contiguous, in the expected order
  // and without gaps.
  std::uint64_t row = 0, outRow = 0;
  for (const std::string group : {"a", "aa", "b"}) {
    TableHandle o = numericStats(), single = resultTable(3);
    // The single run gets its values in ID order, while the grouped input was filled backwards.
    // Equal results therefore show that the rows were sorted by ID.
    ASSERT_EQ(nonFatal([&] { kib.FORECASTSMOOTHING(series(data[group]), makeParams(prm[group]), o, single); }),
              "<none>");
    for (std::uint64_t i = 0; i < single->size64(); ++i, ++row) {
      EXPECT_EQ(textAt(r.get(), 0, row), group);
      EXPECT_EQ(doubleAt(r, 1, row), doubleAt(single, 0, i));
      EXPECT_EQ(doubleAt(r, 2, row), doubleAt(single, 1, i)) << group << " " << i;
      EXPECT_EQ(doubleAt(r, 3, row), doubleAt(single, 2, i));
    }
    // the statistics rows of the single run, in order
    for (std::uint64_t i = 0; i < o->size64(); ++i, ++outRow) {
      EXPECT_EQ(textAt(out.get(), 0, outRow), group);
      EXPECT_EQ(textAt(out.get(), 1, outRow), textAt(o.get(), 0, i));
      EXPECT_EQ(doubleAt(out, 2, outRow), doubleAt(o, 1, i));
    }
  }
  // No rows are left over, so the group "zz", which had parameters but no data, wrote nothing.
  EXPECT_EQ(row, r->size64());
  EXPECT_EQ(outRow, out->size64());

  // one selecting group: three text columns and its chosen model first
  GroupedParams selecting(83);
  // "b" keeps its plain parameters; the next line adds the selection to "a" alone.
  for (const std::string group : {"a", "b"}) selecting.add(group, prm[group]);
  selecting.add("a", {{"MODELSELECTION", 1, {}, {}}, {"CYCLE", 4, {}, {}}});
  Col g2{"G", 83, {}}, id2{"ID", 73, {}}, val2{"VALUE", 100, {}};
  for (const std::string group : {"a", "b"})
    for (std::size_t i = 0; i < data[group].size(); ++i) {
      g2.cells.push_back(group);
      id2.cells.push_back(static_cast<int>(i + 1));
      val2.cells.push_back(data[group][i]);
    }
  // One selecting group is enough to need the text value column for the whole table.
  TableHandle text = makeTable("OUT", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle r2 = makeTable("R", {{"G", 83, {}}, {"ID", 73, {}}, {"V", 100, {}}, {"E", 100, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.MULTIPLEFORECASTSMOOTHING(makeTable("IN", {g2, id2, val2}), selecting.table(), text, r2);
            }),
            "<none>");
  EXPECT_EQ(textAt(text.get(), 0, 0), "a");
  EXPECT_EQ(textAt(text.get(), 1, 0), "FORECAST_MODEL_NAME");
  const std::string chosen = textAt(text.get(), 2, 0);
  // Which model wins depends on the search, so any of the three names is accepted.
  EXPECT_TRUE(chosen == "SESM" || chosen == "DESM" || chosen == "TESM") << chosen;
  std::size_t modelRows = 0;
  for (std::uint64_t i = 0; i < text->size64(); ++i) modelRows += textAt(text.get(), 1, i) == "FORECAST_MODEL_NAME";
  // The other group does not select and must not write a model row, so there is exactly one.
  EXPECT_EQ(modelRows, 1u);

  // a group with data but no parameters fails the call, naming it
  GroupedParams onlyA(83);
  // The data still contains "a" and "b", so "b" is the group without parameters.
  onlyA.add("a", {{"FORECAST_MODEL_NAME", {}, {}, "SESM"}});
  TableHandle o3 = makeTable("OUT", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle r3 = makeTable("R", {{"G", 83, {}}, {"ID", 73, {}}, {"V", 100, {}}, {"E", 100, {}}});
  const std::string message = nonFatal([&] {
    kib.MULTIPLEFORECASTSMOOTHING(makeTable("IN", {g2, id2, val2}), onlyA.table(), o3, r3);
  });
  // The code is looked for anywhere in the text instead of through codeOf, which would read just
  // the first pair of brackets.
  EXPECT_NE(message.find(std::to_string(kLackOfParameter)), std::string::npos) << message;
  EXPECT_NE(message.find("GroupID b"), std::string::npos) << message;
}

// The remainder goes to the first jobs: 10 groups on 4 jobs are split 3, 3, 2 and 2, hence the
// starts 0, 3, 6 and 8. The vector must already have one entry per job.
TEST(MultipleForecastSmoothingEntry, JobsSplitTheGroups) {
  std::vector<std::uint64_t> starts(4);
  ZFN_KIB::MultipleForecastSmoothing::perStartJob(starts, 10, 4);
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 3, 6, 8}));
  starts.assign(3, 0);
  ZFN_KIB::MultipleForecastSmoothing::perStartJob(starts, 3, 3);
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 1, 2}));
}

// The grouped input of one series per group (the first fixture series) and
// its parameters: simple exponential smoothing, ALPHA 0.3, two forecasts.
std::pair<TableHandle, TableHandle> sesmGroups(const std::vector<std::string>& groups) {
  Col g{"G", 83, {}}, id{"ID", 73, {}}, val{"VALUE", 100, {}};
  GroupedParams grouped(83);
  // The groups share one series; they differ in their IDs alone, which is enough to count jobs and
  // memory.
  const std::vector<double>& v = kAuto[0].x;
  for (const std::string& group : groups) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      g.cells.push_back(group);
      id.cells.push_back(static_cast<int>(i + 1));
      val.cells.push_back(v[i]);
    }
    // ALPHA is the sole constant of SESM, and given without FORECAST_AUTOMATIC it is fixed, so
    // these calls have no search to wait for.
    grouped.add(group, {{"FORECAST_MODEL_NAME", {}, {}, "SESM"}, {"ALPHA", {}, 0.3, {}}, {"FORECAST_NUM", 2, {}, {}}});
  }
  return {makeTable("IN", {g, id, val}), grouped.table()};
}

// The host's job list of a call of three groups: one calculateJob per
// worker (at most one per group) in the parallel context, a lone one on one
// worker too.
TEST(MultipleForecastSmoothingEntry, CalculateJobsPerWorker) {
  CKIB kib;
  const auto grouped = sesmGroups({"a", "b", "c"});
  const TableHandle &input = grouped.first, &params = grouped.second;
  // The workers: the core hint less one (one for a hint of 1).
  const struct {
    // The expected jobs are the smaller of the 3 groups and the workers: hint 3 gives 2 workers,
    // and hint 9 gives 8, limited to 3 by the groups.
    unsigned hint;
    std::size_t jobs;
  } cases[] = {{1, 1}, {3, 2}, {9, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("core hint " + std::to_string(c.hint));
    // The hint is global to the process, so it is set immediately before the call and taken back
    // right after it.
    zfnhost::test::setCoreHint(c.hint);
    TableHandle out = makeTable("OUT", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
    TableHandle r = makeTable("R", {{"G", 83, {}}, {"ID", 73, {}}, {"V", 100, {}}, {"E", 100, {}}});
    std::string error;
    const auto jobs =
        zfntest::jobsOf([&] { error = nonFatal([&] { kib.MULTIPLEFORECASTSMOOTHING(input, params, out, r); }); });
    // Stands before the ASSERT because a failing ASSERT leaves the test at once and would pass the
    // changed hint on to later tests.
    zfnhost::test::reloadEnvironment();
    ASSERT_EQ(error, "<none>");
    std::size_t calculate = 0;
    // The list may hold other jobs as well, so the calculateJob entries are picked out by name.
    for (const auto& j : jobs)
      if (j.method == "calculateJob") {
        ++calculate;
        EXPECT_EQ(j.context, "KoltUtils::Parallel");
      }
    EXPECT_EQ(calculate, c.jobs);
  }
}

// The groups' forecasts work in the call's "KIBMULTIPLEFORECASTSMOOTHINGALLOCATOR"
// (the jobs take it as their allocator); no node of their own is made.
TEST(MultipleForecastSmoothingEntry, GroupsWorkInTheCallsAllocator) {
  CKIB kib;
  // The series has 36 values, so the bound at the end is 3 x 8 x 38 = 912 bytes, the need of one
  // group.
  const std::vector<double>& v = kAuto[0].x;
  const auto grouped = sesmGroups({"a", "b"});
  const TableHandle &input = grouped.first, &params = grouped.second;
  TableHandle out = makeTable("OUT", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle r = makeTable("R", {{"G", 83, {}}, {"ID", 73, {}}, {"V", 100, {}}, {"E", 100, {}}});
  std::string error;
  const auto report = zfntest::allocatorReportOf(
      [&] { error = nonFatal([&] { kib.MULTIPLEFORECASTSMOOTHING(input, params, out, r); }); });
  ASSERT_EQ(error, "<none>");
  // No allocator of this name may appear at any path of the report, which would mean that a group
  // had made a node for itself.
  for (const auto& a : report) EXPECT_NE(a.name, "KIBMULTIPLEFORECASTSMOOTHINGGROUP") << a.path;
  // one group's time indexes, values and errors: n + 2 entries of 8 bytes each
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBMULTIPLEFORECASTSMOOTHINGALLOCATOR"), 3 * 8 * (v.size() + 2));
}

}  // namespace forecast_smoothing_test
