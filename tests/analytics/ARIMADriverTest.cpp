// ARIMA drivers: reading and checking the training tables, the fitted-values
// table, the model table through the forecast drivers, and the per-group
// runs against single-group runs.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qtk/exception.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "ErrorOf.h"
#include "dispatch/KIBMethodFrame.h"
#include "ServiceTestTables.h"
#include "TimeSeries/ARIMA/Auto/KIBAutoARIMADriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMATrainDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMAXForecastDriverPop.h"
#include "TimeSeries/ARIMA/MassiveKIBARIMADriverPop.h"

namespace arima_driver_test {

#include "ARIMAFixtures.inc"

using kibtest::Cell;
using kibtest::Col;
using kibtest::errorOf;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;

// The 24 values are tied to the cases below: the limits for P, the seasonal lengths and the
// differencing orders are chosen to hit exactly 24, so adding or dropping a value changes which
// checks fire.
const std::vector<double> kSeries = {12, 15, 14, 18, 21, 19, 17, 22, 25, 24, 21, 26,
                                     29, 27, 25, 30, 33, 31, 28, 34, 36, 35, 32, 38};

// Stamps and values must have equal length. A default Cell() among the values stands for a NULL
// response.
TableHandle seriesTable(const std::vector<Cell>& stamps, const std::vector<Cell>& values) {
  return makeTable("DATA", {Col{"ID", 73, stamps}, Col{"Y", 100, values}});
}

// Stamps run from 1 to 24, so the first step after the series is 25, the stamp that the tables of
// future regressors start from.
TableHandle plainSeries() {
  std::vector<Cell> stamps, values;
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    stamps.emplace_back(static_cast<int>(i + 1));
    values.emplace_back(kSeries[i]);
  }
  return seriesTable(stamps, values);
}

// The output tables start empty, and the drivers fill them.
TableHandle modelTable() { return makeTable("MODEL", {Col{"KEY", 83, {}}, Col{"VALUE", 83, {}}}); }
// The column after the ID receives the fitted value and the last one the residual. The two add up
// to the observed response.
TableHandle fittedTable() { return makeTable("FITTED", {Col{"ID", 73, {}}, Col{"F", 100, {}}, Col{"R", 100, {}}}); }
// The table gets one ID column plus the given number of double columns. The column count selects
// the layout the forecast driver writes: 2 gives three columns (ID, forecast, standard error) and
// 6 gives seven, with the four bounds added.
TableHandle resultTable(int doubles) {
  std::vector<Col> cols{Col{"ID", 73, {}}};
  for (int i = 0; i < doubles; ++i) cols.push_back(Col{"C" + std::to_string(i), 100, {}});
  return makeTable("RESULT", cols);
}

// Each row becomes one string with "|" after every cell, so a model row with key p and value 1
// reads "p|1|". Comparing two results compares cell text and row order exactly, with no numeric
// tolerance. The row count comes from the table as a whole, so tables with columns of unequal
// length are read column by column instead.
std::vector<std::string> rows(const KoltCommonObjects::InternalTable* t) {
  std::vector<std::string> out;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string line;
    for (std::size_t c = 0; c < t->getColumnCount(); ++c) line += kibtest::textAt(t, c, r) + "|";
    out.push_back(line);
  }
  return out;
}

TEST(ARIMADriver, LeadingNullsAreSkippedAndTheCallersTableKept) {
  std::vector<Cell> stamps{100, 0}, values{Cell(), Cell()};  // unsorted, two leading NULL responses
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    stamps.emplace_back(static_cast<int>(i + 1));
    values.emplace_back(kSeries[i]);
  }
  // With -1 and 0 both NULL rows precede stamp 1 in stamp order. Left at 100, the first of them
  // would come after stamp 24 and no longer be a leading NULL.
  stamps[0] = -1;
  TableHandle data = seriesTable(stamps, values);
  // The snapshot is taken before training, so any sorting or row removal done in the caller's
  // table shows up in the later comparison.
  const std::vector<std::string> before = rows(data.get());
  TableHandle params = makeParams({{"P", 1, {}, {}}});
  TableHandle withNulls = modelTable(), plain = modelTable(), fitted = fittedTable();
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), withNulls.get(), fitted.get()).execute();
  TableHandle clean = plainSeries();
  // This run passes no fitted table. The equality below therefore also requires that asking for
  // fitted values leaves the model unchanged.
  ZFN_KIB::KIBARIMATrainDriverPop(clean.get(), params.get(), plain.get()).execute();
  EXPECT_EQ(rows(withNulls.get()), rows(plain.get()));
  EXPECT_EQ(rows(data.get()), before);
  // The input has 26 rows but the fitted table must have 24: the skipped rows get no output, and
  // the first fitted row carries stamp 1. The assertion stops the test here because the loop reads
  // rows by index.
  ASSERT_EQ(fitted->size64(), kSeries.size());
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    EXPECT_EQ(kibtest::textAt(fitted.get(), 0, i), std::to_string(i + 1));
    EXPECT_NEAR(kibtest::doubleAt(fitted, 1, i) + kibtest::doubleAt(fitted, 2, i), kSeries[i], 1e-9);
  }
}

TEST(ARIMADriver, TrainingErrors) {
  struct Case {
    const char* what;
    std::vector<ParamRow> params;
    int error;
  };
  // A row gives the name, then an int, a double and a string value, with {} for the unused ones.
  // On the 24 rows, P = 23 with D = 1 fails because 23 >= 24 - 1, and SEASONAL_Q = 1 with period
  // 12 needs (1 + 1) * 12 = 24. P = 24 yields a different code, the one also used for values that
  // are not accepted, so it does not reach the length check.
  const std::vector<Case> cases = {
      {"seasonal order without period", {{"SEASONAL_P", 1, {}, {}}}, 73001569},
      {"p + P s >= n - d - D s", {{"P", 23, {}, {}}, {"D", 1, {}, {}}}, 73001551},
      {"(Q + 1) s too long", {{"SEASONAL_Q", 1, {}, {}}, {"SEASONAL_PERIOD", 12, {}, {}}}, 73001551},
      {"order equal to the row count", {{"P", 24, {}, {}}}, 73001043},
      {"FORECAST_METHOD 2 in training", {{"FORECAST_METHOD", 2, {}, {}}}, 73001043},
      {"DISPLACEMENT 0", {{"DISPLACEMENT", {}, 0.0, {}}}, 73001043},
  };
  for (const Case& c : cases) {
    // Each case gets fresh tables, so nothing a failed run leaves behind can influence the next
    // one.
    TableHandle data = plainSeries(), params = makeParams(c.params), model = modelTable();
    EXPECT_EQ(errorOf([&] { ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute(); }),
              c.error)
        << c.what;
  }
  // Stamp 2 occurs twice, which is refused even though the values differ. The empty parameter set
  // leaves everything at its defaults, and both it and the model table are reused by the checks
  // that follow.
  TableHandle dup = seriesTable({1, 2, 2, 3}, {1.0, 2.0, 3.0, 5.0}), params = makeParams({}), model = modelTable();
  EXPECT_EQ(errorOf([&] { ZFN_KIB::KIBARIMATrainDriverPop(dup.get(), params.get(), model.get()).execute(); }),
            73001565);
  // The NULL at stamp 2 follows a value, so it is not a leading one and raises an error instead of
  // being skipped.
  TableHandle hole = seriesTable({1, 2, 3, 4}, {1.0, Cell(), 3.0, 5.0});
  EXPECT_EQ(errorOf([&] { ZFN_KIB::KIBARIMATrainDriverPop(hole.get(), params.get(), model.get()).execute(); }),
            73001020);
  // A table of one row: insufficient data, naming the table.
  TableHandle single = seriesTable({1}, {4.0});
  std::string tab = "<none>";
  try {
    ZFN_KIB::KIBARIMATrainDriverPop(single.get(), params.get(), model.get()).execute();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), 73001551);
    tab = e.argument("TAB") != nullptr ? e.argument("TAB") : "<no TAB>";
  }
  EXPECT_EQ(tab, "DATA");
  // The data errors come before a bad INCLUDE_MEAN.
  TableHandle badMean = makeParams({{"INCLUDE_MEAN", 3, {}, {}}});
  // Both inputs are bad here, in the data and in the parameter, so the code that comes back tells
  // which check ran first. Moving the INCLUDE_MEAN check ahead of the data checks would break
  // these two expectations.
  EXPECT_EQ(errorOf([&] { ZFN_KIB::KIBARIMATrainDriverPop(dup.get(), badMean.get(), model.get()).execute(); }),
            73001565);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::KIBARIMATrainDriverPop(hole.get(), badMean.get(), model.get()).execute(); }),
            73001020);
}

TEST(ARIMADriver, DifferencingBeyondTheRowsFailsTheFirstOrderCheck) {
  TableHandle data = plainSeries(), model = modelTable();
  // Differencing uses up 12 + 1 * 12 = 24 rows, which is the whole series, so nothing is left to
  // fit.
  TableHandle params = makeParams({{"D", 12, {}, {}}, {"SEASONAL_D", 1, {}, {}}, {"SEASONAL_PERIOD", 12, {}, {}}});
  int error = 0;
  // The helper returns the captured trace, so the error code leaves the lambda through a captured
  // variable.
  const std::string trace = zfntest::traceOf("ZFN_KIB_ARIMA", 1, [&] {
    error = errorOf([&] { ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute(); });
  });
  EXPECT_EQ(error, 73001551);
  EXPECT_NE(trace.find("p + P*s + d + D*s greater than the # of input records"), std::string::npos) << trace;
  // Both order checks could reject this input, so the error code alone cannot tell them apart. The
  // missing q + Q*s text shows that the run stopped at the first one.
  EXPECT_EQ(trace.find("q + Q*s"), std::string::npos) << trace;
}

TEST(ARIMADriver, ForecastTableMatchesTheFittedModel) {
  TableHandle data = plainSeries(), params = makeParams({{"P", 1, {}, {}}, {"D", 1, {}, {}}}), model = modelTable();
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute();
  // One trained model serves all three methods, since the method is a forecast parameter. Value 2
  // is accepted here although training refuses it.
  for (int method : {0, 1, 2}) {
    TableHandle fparams = makeParams({{"FORECAST_METHOD", method, {}, {}}, {"FORECAST_LENGTH", 5, {}, {}}});
    TableHandle seven = resultTable(6), three = resultTable(2);
    ZFN_KIB::KIBARIMAForecastDriverPop(model.get(), fparams.get(), seven.get()).execute();
    // The narrow layout must hold the very same forecast and standard error as the wide one, so
    // the comparison below is exact.
    ZFN_KIB::KIBARIMAForecastDriverPop(model.get(), fparams.get(), three.get()).execute();
    ASSERT_EQ(seven->size64(), 5u);
    for (std::size_t t = 0; t < 5; ++t) {
      const double f = kibtest::doubleAt(seven, 1, t), se = kibtest::doubleAt(seven, 2, t);
      EXPECT_EQ(kibtest::doubleAt(three, 1, t), f);
      EXPECT_EQ(kibtest::doubleAt(three, 2, t), se);
      // The bounds use the six-digit quantiles 1.281552 and 1.959964.
      EXPECT_DOUBLE_EQ(kibtest::doubleAt(seven, 3, t), f - 1.281552 * se);
      EXPECT_DOUBLE_EQ(kibtest::doubleAt(seven, 4, t), f + 1.281552 * se);
      EXPECT_DOUBLE_EQ(kibtest::doubleAt(seven, 5, t), f - 1.959964 * se);
      EXPECT_DOUBLE_EQ(kibtest::doubleAt(seven, 6, t), f + 1.959964 * se);
      // With a standard error of 0 all four bounds would equal the forecast and the checks above
      // would prove nothing.
      EXPECT_GT(se, 0);
    }
  }
}

// A candidate of the order search whose optimisation fails is scored as not
// fitted without a trace line; the same failure in training is traced and
// raised.
TEST(ARIMADriver, FailedSearchCandidatesWriteNoTrace) {
  TableHandle data = plainSeries(), model = modelTable();
  // MAX_ITERATION 1 stops the optimiser before it can converge, which provokes the failures that
  // the search must keep quiet about.
  TableHandle params = makeParams({{"D", 1, {}, {}},
                                   {"SEASONAL_PERIOD", 0, {}, {}},
                                   {"MAX_P", 2, {}, {}},
                                   {"MAX_Q", 2, {}, {}},
                                   {"SEARCH_STRATEGY", 0, {}, {}},
                                   {"MAX_ITERATION", 1, {}, {}}});
  const std::string searched = zfntest::traceOf(
      "ZFN_KIB_ARIMA", 1, [&] { ZFN_KIB::KIBAutoARIMADriverPop(data.get(), params.get(), model.get()).execute(); });
  // The search must still deliver a model although its candidates were cut short.
  EXPECT_GT(model->size64(), 0u);
  EXPECT_EQ(searched.find("Optimization"), std::string::npos) << searched;
  // This run is the control: with the same iteration limit and trace level, plain training does
  // write the message. Without it, the absence above could simply mean that tracing was off.
  TableHandle trainParams = makeParams({{"P", 1, {}, {}}, {"D", 1, {}, {}}, {"MAX_ITERATION", 1, {}, {}}});
  TableHandle trained = modelTable();
  const std::string training = zfntest::traceOf("ZFN_KIB_ARIMA", 1, [&] {
    ZFN_KIB::KIBARIMATrainDriverPop(data.get(), trainParams.get(), trained.get()).execute();
  });
  EXPECT_NE(training.find("Optimization does not converged, after 1 iterations."), std::string::npos) << training;
}

// A model table read back: the differencing orders and their undifferenced
// tail come first, so a table that lacks both "p" and a chunk of
// "y(n-d:n-1)" names the chunk.
TEST(ARIMADriver, ModelTableReadsTheDifferencingTailBeforeTheArmaPart) {
  // D = 1 makes the model store an undifferenced tail, so the chunk key dropped below really
  // exists.
  TableHandle data = plainSeries(), params = makeParams({{"P", 1, {}, {}}, {"D", 1, {}, {}}}), model = modelTable();
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute();
  // Copies the model table without the rows whose key is listed. Keys are compared as whole
  // strings, so a chunk has to be named with its suffix, as in "y(n-d:n-1)_0".
  auto without = [&](const std::vector<std::string>& dropped) {
    std::vector<Cell> keys, values;
    for (std::uint64_t r = 0; r < model->size64(); ++r) {
      const std::string key = kibtest::textAt(model.get(), 0, r);
      if (std::find(dropped.begin(), dropped.end(), key) != dropped.end()) continue;
      keys.emplace_back(key);
      values.emplace_back(kibtest::textAt(model.get(), 1, r));
    }
    return makeTable("MODEL", {Col{"KEY", 83, keys}, Col{"VALUE", 83, values}});
  };
  // Runs a forecast on a damaged model and returns the key named in the exception. The placeholder
  // texts make a run that throws nothing, or names no key, fail with a readable value.
  auto missingKey = [&](const TableHandle& broken) {
    TableHandle fparams = makeParams({}), result = resultTable(1);
    try {
      ZFN_KIB::KIBARIMAForecastDriverPop(broken.get(), fparams.get(), result.get()).execute();
    } catch (const qtk::exception& e) {
      EXPECT_EQ(e.error_no(), 73001561);
      return std::string(e.argument("VAL") != nullptr ? e.argument("VAL") : "<no VAL>");
    }
    return std::string("<none>");
  };
  EXPECT_EQ(missingKey(without({"p", "y(n-d:n-1)_0"})), "y(n-d:n-1)_0");
  // Dropping "p" alone shows that it is required as well, so the result above comes from the
  // reading order and not from "p" being optional.
  EXPECT_EQ(missingKey(without({"p"})), "p");
}

// Only the columns of the layout are sized to the steps: with four columns the
// third and fourth keep their rows; with seven all are replaced.
TEST(ARIMADriver, ForecastWritesOnlyTheColumnsOfItsLayout) {
  TableHandle data = plainSeries(), params = makeParams({{"P", 1, {}, {}}}), model = modelTable();
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute();
  TableHandle fparams = makeParams({{"FORECAST_LENGTH", 3, {}, {}}});
  // The columns start with 1, 1, 1 and 2 rows of recognisable values, so a column that is resized
  // or overwritten can be told from one left alone. Four columns are too few for the bounds, so
  // just the ID and the forecast are written, at 3 rows each.
  TableHandle four =
      makeTable("RESULT", {Col{"ID", 73, {9}}, Col{"F", 100, {9.0}}, Col{"A", 100, {7.0}}, Col{"B", 100, {8.0, 6.0}}});
  ZFN_KIB::KIBARIMAForecastDriverPop(model.get(), fparams.get(), four.get()).execute();
  EXPECT_EQ(four->getColumn(0)->size64(), 3u);
  EXPECT_EQ(four->getColumn(1)->size64(), 3u);
  ASSERT_EQ(four->getColumn(2)->size64(), 1u);
  EXPECT_EQ(kibtest::doubleAt(four, 2, 0), 7.0);
  // The second cell of the last column is checked because a resize to one row would lose it.
  ASSERT_EQ(four->getColumn(3)->size64(), 2u);
  EXPECT_EQ(kibtest::doubleAt(four, 3, 1), 6.0);
  TableHandle seven = resultTable(6);
  ZFN_KIB::KIBARIMAForecastDriverPop(model.get(), fparams.get(), seven.get()).execute();
  for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(seven->getColumn(c)->size64(), 3u) << c;
}

TEST(ARIMADriver, RegressorsNeedTheirFutureValues) {
  std::vector<Cell> stamps, y, x;
  // The regressor cycles through 0, 2, 4, 1, 3 and enters the response with factor 2, so for i = 1
  // the response is 15 + 2 * 2 = 19. The column after the response is taken as a regressor without
  // being named in the parameters.
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    stamps.emplace_back(static_cast<int>(i + 1));
    x.emplace_back(static_cast<double>((i * 7) % 5));
    y.emplace_back(kSeries[i] + 2.0 * ((i * 7) % 5));
  }
  TableHandle data = makeTable("DATA", {Col{"ID", 73, stamps}, Col{"Y", 100, y}, Col{"X", 100, x}});
  TableHandle params = makeParams({{"P", 1, {}, {}}}), model = modelTable(), result = resultTable(2);
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute();
  TableHandle fparams = makeParams({});
  // The driver without a future table cannot supply regressor values, so a model that has a
  // regressor is refused.
  EXPECT_EQ(errorOf([&] { ZFN_KIB::KIBARIMAForecastDriverPop(model.get(), fparams.get(), result.get()).execute(); }),
            73001564);
  // The future rows are given in descending stamp order and must still be accepted. The result has
  // one row for each of them.
  TableHandle future = makeTable("NEW", {Col{"ID", 73, {26, 25}}, Col{"X", 100, {1.0, 3.0}}});
  ZFN_KIB::KIBARIMAXForecastDriverPop(future.get(), model.get(), fparams.get(), result.get()).execute();
  EXPECT_EQ(result->size64(), 2u);
  // The number of regressors is right but the name is not the one stored in the model, which gives
  // a different code from missing regressors.
  TableHandle wrong = makeTable("NEW", {Col{"ID", 73, {25}}, Col{"Z", 100, {1.0}}});
  EXPECT_EQ(errorOf([&] {
              ZFN_KIB::KIBARIMAXForecastDriverPop(wrong.get(), model.get(), fparams.get(), result.get()).execute();
            }),
            73001563);
}

TEST(ARIMADriver, ForecastDriversTraceTheirStepsAndTakeUnnamedRegressorsByPosition) {
  std::vector<Cell> stamps, y, x, x2;
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    stamps.emplace_back(static_cast<int>(i + 1));
    x.emplace_back(static_cast<double>((i * 7) % 5));
    x2.emplace_back(static_cast<double>((i * 3) % 4));
    // The two regressors get different coefficients, 2 and -0.5, so swapping them would change the
    // forecast and could not go unnoticed.
    y.emplace_back(kSeries[i] + 2.0 * ((i * 7) % 5) - 0.5 * ((i * 3) % 4));
  }
  TableHandle data = makeTable("DATA", {Col{"ID", 73, stamps}, Col{"Y", 100, y}, Col{"X", 100, x}, Col{"X2", 100, x2}});
  TableHandle params = makeParams({{"P", 1, {}, {}}}), model = modelTable(), plainModel = modelTable();
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute();
  TableHandle plain = plainSeries();
  ZFN_KIB::KIBARIMATrainDriverPop(plain.get(), params.get(), plainModel.get()).execute();
  // the same model without its regressor names
  Col keys{"KEY", 83, {}}, values{"VALUE", 83, {}};
  // Leaving out the "regressor" row removes the stored names while the coefficients stay, so the
  // driver has to match the columns by position.
  for (std::uint64_t r = 0; r < model->size64(); ++r)
    if (kibtest::textAt(model.get(), 0, r) != "regressor") {
      keys.cells.emplace_back(kibtest::textAt(model.get(), 0, r));
      values.cells.emplace_back(kibtest::textAt(model.get(), 1, r));
    }
  TableHandle unnamed = makeTable("MODEL", {keys, values});
  // by name the columns may stand in any order; by position they are the model's order
  TableHandle future =
      makeTable("NEW", {Col{"ID", 73, {26, 25}}, Col{"X2", 100, {2.0, 0.0}}, Col{"X", 100, {1.0, 3.0}}});
  // A carries the values of X and B those of X2, in training order, while the table above has the
  // two swapped. Equal forecasts thus need matching by name there and by position here.
  TableHandle positional =
      makeTable("NEW", {Col{"ID", 73, {26, 25}}, Col{"A", 100, {1.0, 3.0}}, Col{"B", 100, {2.0, 0.0}}});
  TableHandle oneRegressor = makeTable("NEW", {Col{"ID", 73, {26, 25}}, Col{"A", 100, {1.0, 3.0}}});
  // The length of 3 governs the forecast without regressors. The regressor forecasts return 2
  // rows, as many as the future table has.
  TableHandle fparams = makeParams({{"FORECAST_LENGTH", 3, {}, {}}});
  TableHandle byName = resultTable(2), byPosition = resultTable(2), plainResult = resultTable(2);
  int shortError = 0;
  std::vector<std::string> allocators;
  // The four runs must stay in this order, because the expected trace lines are listed in the same
  // sequence. The failing run comes last, and its error is caught inside the lambda so that both
  // captures finish normally.
  const std::string trace = zfntest::traceOf("ZFN_KIB_ARIMA", 5, [&] {
    allocators = zfntest::allocatorsOf([&] {
      ZFN_KIB::KIBARIMAForecastDriverPop(plainModel.get(), fparams.get(), plainResult.get()).execute();
      ZFN_KIB::KIBARIMAXForecastDriverPop(future.get(), model.get(), fparams.get(), byName.get()).execute();
      ZFN_KIB::KIBARIMAXForecastDriverPop(positional.get(), unnamed.get(), fparams.get(), byPosition.get()).execute();
      shortError = errorOf([&] {
        TableHandle r = resultTable(2);
        ZFN_KIB::KIBARIMAXForecastDriverPop(oneRegressor.get(), unnamed.get(), fparams.get(), r.get()).execute();
      });
    });
  });
  EXPECT_EQ(plainResult->size64(), 3u);
  EXPECT_EQ(rows(byPosition.get()), rows(byName.get()));
  ASSERT_EQ(byName->size64(), 2u);
  EXPECT_EQ(shortError, 73001564);  // REGRESSOR_INSUFFICIENT
  // The last run contributes its begin line and then the shortage message, with no write step,
  // because it stops before producing a result. The upper or lower case of "Result" differs
  // between the drivers and is part of the expected text.
  EXPECT_TRUE(zfntest::inOrder(trace, {
                                          "Information:: KIBARIMAForecast::execute() begin",
                                          "Information:: KIBARIMAForecast::execute() write Result",
                                          "Information:: KIBARIMAXForecastDriverPop::execute() begin",
                                          "Information:: KIBARIMAForecast::execute() write result",
                                          "Information:: KIBARIMAXForecastDriverPop::execute() begin",
                                          "Information:: KIBARIMAForecast::execute() write result",
                                          "Information:: KIBARIMAXForecastDriverPop::execute() begin",
                                          "Input table has only 1 regressors, less than 2 in saved model.",
                                      }));
  // One allocator of this name is expected for each of the four runs, including the one that
  // fails.
  EXPECT_EQ(std::count(allocators.begin(), allocators.end(), "KIBARIMAAllocator"), 4);
  // a column the caller may not exclude
  TableHandle model2 = modelTable();
  TableHandle excluding = makeParams({{"P", 1, {}, {}}, {"EXCLUDED_FEATURE", {}, {}, "Y"}});
  // The gap inside "col    umn" belongs to the text being searched for, so tidying the literal
  // would change what the test matches.
  EXPECT_NE(kibtest::textOf([&] {
              ZFN_KIB::KIBARIMATrainDriverPop(data.get(), excluding.get(), model2.get()).execute();
            }).find("ID or dependent col    umn cannot be excluded"),
            std::string::npos);
}

TEST(ARIMADriver, PerGroupRunsEqualSingleRuns) {
  std::vector<Cell> g, t, v;
  for (int grp = 1; grp <= 2; ++grp)
    for (std::size_t i = 0; i < kSeries.size(); ++i) {
      g.emplace_back(grp);
      t.emplace_back(static_cast<int>(i + 1));
      // Group 2 is doubled and also gets 0, 1, 2 in turn, so i = 1 gives 15 * 2 + 1 = 31. The
      // groups therefore need different models, and mixing up their rows would show.
      v.emplace_back(kSeries[i] * grp + (grp == 2 ? static_cast<double>(i % 3) : 0.0));
    }
  TableHandle data = makeTable("DATA", {Col{"G", 73, g}, Col{"T", 73, t}, Col{"V", 100, v}});
  // Every argument row belongs to one group: both set P to 1 through the integer column and leave
  // the double and string columns NULL.
  TableHandle args =
      makeTable("ARGS", {Col{"GROUP_ID", 73, {1, 2}}, Col{"NAME", 83, {"P", "P"}}, Col{"INTARGS", 73, {1, 1}},
                         Col{"DOUBLEARGS", 100, {Cell(), Cell()}}, Col{"STRINGARGS", 83, {Cell(), Cell()}}});
  TableHandle result = makeTable("RESULT", {Col{"G", 83, {}}, Col{"K", 83, {}}, Col{"V", 83, {}}});
  TableHandle errors = makeTable("ERR", {Col{"G", 83, {}}, Col{"T", 83, {}}, Col{"C", 73, {}}, Col{"M", 83, {}}});
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBArimaTrainDriverPop>("KIB_MASSIVE_ARIMATRAIN", errors.get(), data.get(),
                                                                 args.get(), result.get());
  // Per-group failures are reported in this table, so it has to be empty before the models are
  // worth comparing.
  EXPECT_EQ(errors->size64(), 0u);
  for (int grp = 1; grp <= 2; ++grp) {
    std::vector<Cell> ts, vs;
    for (std::size_t i = 0; i < kSeries.size(); ++i) {
      ts.emplace_back(static_cast<int>(i + 1));
      vs.emplace_back(kSeries[i] * grp + (grp == 2 ? static_cast<double>(i % 3) : 0.0));
    }
    TableHandle one = seriesTable(ts, vs), p = makeParams({{"P", 1, {}, {}}}), model = modelTable();
    ZFN_KIB::KIBARIMATrainDriverPop(one.get(), p.get(), model.get()).execute();
    std::vector<std::string> expected, got;
    // The grouped result has the group ID as an extra first column, so the single-run row "p|1|"
    // is expected as "2|p|1|" for group 2.
    for (const std::string& r : rows(model.get())) expected.push_back(std::to_string(grp) + "|" + r);
    for (const std::string& r : rows(result.get()))
      if (r.rfind(std::to_string(grp) + "|", 0) == 0) got.push_back(r);
    EXPECT_EQ(got, expected) << "group " << grp;
  }
}

// Turns the model table into a lookup by key; if a key were repeated, the last row would win.
// Callers read it with operator[], which yields an empty string for an absent key, so two models
// that both lack a key compare as equal.
std::map<std::string, std::string> modelRows(const TableHandle& model) {
  std::map<std::string, std::string> m;
  for (std::uint64_t r = 0; r < model->size64(); ++r)
    m[kibtest::textAt(model.get(), 0, r)] = kibtest::textAt(model.get(), 1, r);
  return m;
}

TEST(ARIMADriver, ExcludedColumnsFollowTheKeptRegressorsWithBetaZero) {
  std::vector<Cell> stamps, y, x1, x2;
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    stamps.emplace_back(static_cast<int>(i + 1));
    x1.emplace_back(static_cast<double>((i * 3) % 7));
    x2.emplace_back(static_cast<double>((i * 7) % 5));
    // The response depends on X2 and not on X1, the column that is excluded.
    y.emplace_back(kSeries[i] + 2.0 * ((i * 7) % 5));
  }
  const std::vector<ParamRow> orders = {{"P", 1, {}, {}}, {"D", 1, {}, {}}};
  std::vector<ParamRow> excluding = orders;
  excluding.push_back({"EXCLUDED_FEATURE", {}, {}, "X1"});
  TableHandle data =
      makeTable("DATA", {Col{"ID", 73, stamps}, Col{"Y", 100, y}, Col{"X1", 100, x1}, Col{"X2", 100, x2}});
  TableHandle params = makeParams(excluding), model = modelTable();
  ZFN_KIB::KIBARIMATrainDriverPop(data.get(), params.get(), model.get()).execute();
  // The same fit without the column.
  TableHandle narrow = makeTable("DATA", {Col{"ID", 73, stamps}, Col{"Y", 100, y}, Col{"X2", 100, x2}});
  TableHandle narrowParams = makeParams(orders), narrowModel = modelTable();
  ZFN_KIB::KIBARIMATrainDriverPop(narrow.get(), narrowParams.get(), narrowModel.get()).execute();
  std::map<std::string, std::string> kept = modelRows(model), plain = modelRows(narrowModel);
  // The input order is X1, X2, yet the model lists the kept regressor first. Names and
  // coefficients are matched by place in the list, so the added 0 in "beta" belongs to X1.
  EXPECT_EQ(kept["regressor"], "X2;X1");
  EXPECT_EQ(kept["beta"], plain["beta"] + ";0");
  // The stored regressor tail must equal that of the narrow model, so the excluded column adds
  // nothing to this chunk.
  EXPECT_EQ(kept["x(n-d:n-1)_0"], plain["x(n-d:n-1)_0"]);
  // Had X1 taken part in the fit, its extra parameter would have changed the AICc.
  for (const char* key : {"AR", "mu", "sigma^2", "AICc"}) EXPECT_EQ(kept[key], plain[key]) << key;
  // ARIMAXFORECAST reads the excluded column too; its coefficient 0 leaves the forecast as without it.
  TableHandle future = makeTable(
      "NEW", {Col{"ID", 73, {25, 26, 27}}, Col{"X2", 100, {1.0, 3.0, 0.0}}, Col{"X1", 100, {9.0, -4.0, 2.0}}});
  TableHandle narrowFuture = makeTable("NEW", {Col{"ID", 73, {25, 26, 27}}, Col{"X2", 100, {1.0, 3.0, 0.0}}});
  TableHandle fparams = makeParams({}), withExcluded = resultTable(2), without = resultTable(2);
  ZFN_KIB::KIBARIMAXForecastDriverPop(future.get(), model.get(), fparams.get(), withExcluded.get()).execute();
  ZFN_KIB::KIBARIMAXForecastDriverPop(narrowFuture.get(), narrowModel.get(), fparams.get(), without.get()).execute();
  EXPECT_EQ(rows(withExcluded.get()), rows(without.get()));
  // The coefficient 0 does not make the column optional: the model still names X1, so a future
  // table without it is rejected.
  EXPECT_EQ(
      errorOf([&] {
        ZFN_KIB::KIBARIMAXForecastDriverPop(narrowFuture.get(), model.get(), fparams.get(), without.get()).execute();
      }),
      73001563);
}

TEST(ARIMADriver, AutoSearchGuessedOrNotReachesTheOptimumOfRsArimaGrid) {
  for (const RGridCase& c : kRGrid) {
    SCOPED_TRACE(c.name);
    std::vector<Cell> stamps, values;
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      stamps.emplace_back(static_cast<int>(i + 1));
      values.emplace_back(c.y[i]);
    }
    TableHandle data = seriesTable(stamps, values);
    std::map<std::string, std::string> runs[2][2];  // [strategy][guess]
    for (int strategy : {0, 1})
      for (int guess : {0, 1}) {
        // The differencing orders are fixed for each case and the search covers the remaining
        // orders. AICc values can be compared only between models fitted to equally differenced
        // data.
        TableHandle params = makeParams({{"D", c.d, {}, {}},
                                         {"SEASONAL_D", c.D, {}, {}},
                                         {"SEASONAL_PERIOD", c.s, {}, {}},
                                         {"MAX_P", c.maxP, {}, {}},
                                         {"MAX_Q", c.maxQ, {}, {}},
                                         {"MAX_SEASONAL_P", c.maxSP, {}, {}},
                                         {"MAX_SEASONAL_Q", c.maxSQ, {}, {}},
                                         {"SEARCH_STRATEGY", strategy, {}, {}},
                                         {"GUESS_STATES", guess, {}, {}}});
        TableHandle model = modelTable();
        ZFN_KIB::KIBAutoARIMADriverPop(data.get(), params.get(), model.get()).execute();
        runs[strategy][guess] = modelRows(model);
      }
    // Guessing the states may change how the optimum is reached but not the result, so the text
    // must agree within each strategy. The two strategies are not compared with each other, since
    // a stepwise result may differ from the exhaustive one.
    for (int strategy : {0, 1})
      for (const char* key : {"p", "q", "P", "Q", "mu", "AICc", "log-likelihood"})
        EXPECT_EQ(runs[strategy][1][key], runs[strategy][0][key]) << "strategy " << strategy << " " << key;
    // The exhaustive search finds R's best order; its log-likelihood is R's
    // and statsmodels' to the optimizer's tolerance (OBJECTIVE_THRESHOLD
    // 1e-5 stops about 1e-3 short of R's optimum here).
    std::map<std::string, std::string>& best = runs[0][1];
    EXPECT_EQ(best["p"], std::to_string(c.p));
    EXPECT_EQ(best["q"], std::to_string(c.q));
    // The seasonal orders are compared just for cases with a period above 1.
    if (c.s > 1) {
      EXPECT_EQ(best["P"], std::to_string(c.P));
      EXPECT_EQ(best["Q"], std::to_string(c.Q));
    }
    EXPECT_EQ(!best["mu"].empty(), c.mean == 1);  // "mu" only with a mean
    // std::stod throws on an empty string, so a model lacking either key fails here instead of
    // being compared as 0.
    const double loglik = std::stod(best["log-likelihood"]), aicc = std::stod(best["AICc"]);
    EXPECT_NEAR(loglik, c.loglik, 2e-3);
    EXPECT_NEAR(loglik, c.statsmodelsLoglik, 2e-3);
    // AICc contains -2 times the log-likelihood, so a deviation of 2e-3 there becomes 4e-3 here,
    // and the bound of 5e-3 leaves room for it.
    EXPECT_NEAR(aicc, c.aicc, 5e-3);
    // The optimiser's shortfall must stay smaller than the gap to the runner-up, otherwise the
    // choice of the best order would not be settled.
    EXPECT_LT(aicc, c.secondBest);
  }
}

}  // namespace arima_driver_test
