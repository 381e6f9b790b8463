// Multiple linear regression (LRREGRESSION and FORECASTWITHLR): QR, SVD and
// LDLT fits against statsmodels OLS and R (LRFixtures.py), the rank-deficient
// fit against numpy lstsq, categorical coding, the checks of the driver, the
// statistics of degenerate fits, and forecasts from the named, indexed and
// PMML model tables.
#include <gtest/gtest.h>

#include "Utilities/EigenCommon/EigenCommon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "Regression/LinearRegression/DataLoader.h"
#include "Regression/LinearRegression/MLRENetRegularizer.h"
#include "Regression/LinearRegression/MLRStatistic.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "Regression/LinearRegression/MLRVariableSelection.h"
#include "Regression/RegressionJobs.h"
#include "services/DataTableView.h"

namespace linear_regression_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::ParamRow;
using kibtest::TableHandle;

#include "LRFixtures.inc"
#include "LRJobFixtures.inc"
#include "LongleyFixtures.inc"
#include "LRFoldCodingFixtures.inc"

::testing::AssertionResult close(double a, double b, double rel, double floor = 1e-12) {
  if (std::fabs(a - b) <= rel * std::max(std::fabs(b), floor)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b;
}

Col doubles(const std::string& name, const std::vector<double>& v) {
  Col c{name, 100, {}};
  for (double x : v) c.cells.emplace_back(x);
  return c;
}

Col ids(int n, int first = 1) {
  Col c{"ID", 73, {}};
  for (int i = 0; i < n; ++i) c.cells.emplace_back(first + i);
  return c;
}

Col texts(const std::string& name, const std::vector<std::string>& v) {
  Col c{name, 83, {}};
  for (const auto& s : v) c.cells.emplace_back(s);
  return c;
}

TableHandle caseData(bool categorical) {
  std::vector<Col> cols = {ids(kLrRows), doubles("Y", kLrY), doubles("X1", kLrX1), doubles("X2", kLrX2),
                           doubles("X3", kLrX3)};
  if (categorical) cols.push_back(texts("C", kLrC));
  return kibtest::makeTable("DATA", cols);
}

struct Outputs {
  TableHandle coef = kibtest::makeTable(
      "COEFFICIENTS", {{"NAME", 83, {}}, {"VALUE", 100, {}}, {"T_VALUE", 100, {}}, {"P_VALUE", 100, {}}});
  TableHandle fitted = kibtest::makeTable("FITTED", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle stats = kibtest::makeTable("SIGNIFICANCE", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle pmml = kibtest::makeTable("PMML", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
};

Outputs train(const TableHandle& data, const std::vector<ParamRow>& rows, Outputs out = Outputs()) {
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  kib.LRREGRESSION(data, params, out.coef, out.fitted, out.stats, out.pmml);
  return out;
}

std::string failure(const TableHandle& data, const std::vector<ParamRow>& rows, Outputs out = Outputs()) {
  return kibtest::nonFatal([&] { train(data, rows, out); });
}

double stat(const Outputs& o, const std::string& name) {
  for (std::uint64_t r = 0; r < o.stats->size64(); ++r)
    if (kibtest::textAt(o.stats.get(), 0, r) == name) return kibtest::doubleAt(o.stats, 1, r);
  return std::nan("missing");
}

// Coefficient rows that carry a value: all but the reference level (and the
// intercept row without intercept).
std::vector<std::uint64_t> estimatedRows(const Outputs& o) {
  std::vector<std::uint64_t> rows;
  for (std::uint64_t r = 0; r < o.coef->size64(); ++r)
    if (!std::isnan(kibtest::doubleAt(o.coef, 2, r))) rows.push_back(r);
  return rows;
}

TEST(LinearRegression, FitsMatchStatsmodelsAndR) {
  for (const LrCase& c : kLrCases) {
    for (int alg : {1, 2, 5}) {
      SCOPED_TRACE(std::string(c.name) + " ALG " + std::to_string(alg));
      std::vector<ParamRow> rows = {{"ALG", alg, {}, {}}, {"STAT_INF", 1, {}, {}}, {"ADJUSTED_R2", 1, {}, {}}};
      if (!c.intercept) rows.push_back({"NO_INTERCEPT", 1, {}, {}});
      const Outputs o = train(caseData(c.categorical), rows);
      const std::vector<std::uint64_t> est = estimatedRows(o);
      ASSERT_EQ(est.size(), c.coef.size());
      for (std::size_t k = 0; k < est.size(); ++k) {
        EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 1, est[k]), c.coef[k], 1e-9));
        EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 2, est[k]), c.t[k], 1e-9));
        EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 3, est[k]), c.p[k], 1e-7));
      }
      ASSERT_EQ(o.fitted->size64(), static_cast<std::uint64_t>(kLrRows));
      for (int i = 0; i < kLrRows; ++i) EXPECT_TRUE(close(kibtest::doubleAt(o.fitted, 1, i), c.fitted[i], 1e-9));
      EXPECT_TRUE(close(stat(o, "R2"), c.r2, 1e-9));
      EXPECT_TRUE(close(stat(o, "F"), c.f, 1e-9));
      EXPECT_TRUE(close(stat(o, "F_PVALUE"), c.fPValue, 1e-7));
      EXPECT_TRUE(close(stat(o, "MSE"), c.mse, 1e-9));
      EXPECT_TRUE(close(stat(o, "Adjusted R2"), c.adjustedR2, 1e-9));
      EXPECT_NEAR(stat(o, "AIC"), c.aic, kLrRows * 1e-9);
      EXPECT_NEAR(stat(o, "BIC"), c.bic, kLrRows * 1e-9);
    }
  }
}

// Coordinate descent (ALG 4, 8) and ADMM (ALG 6) against scikit-learn's
// ElasticNet on the standardised data, back-transformed. Coordinate descent
// keeps the intercept coordinate at 0 on the centred data, ADMM leaves it
// free (they differ when indicator columns, which are not centred, are in).
TEST(LinearRegression, ElasticNetMatchesScikitLearn) {
  for (const LrEnetCase& c : kLrEnetCases) {
    for (int alg : {4, 6, 8}) {
      SCOPED_TRACE(std::string(c.name) + " ALG " + std::to_string(alg));
      std::vector<ParamRow> rows = {
          {"ALG", alg, {}, {}},         {"ENET_LAMBDA", {}, c.lambda, {}},  {"ENET_ALPHA", {}, c.alpha, {}},
          {"THRESHOLD", {}, 1e-13, {}}, {"MAX_ITERATION", 1000000, {}, {}}, {"STAT_INF", 1, {}, {}}};
      if (!c.intercept) rows.push_back({"NO_INTERCEPT", 1, {}, {}});
      const Outputs o = train(caseData(c.categorical), rows);
      std::vector<double> got;
      for (std::uint64_t r = 0; r < o.coef->size64(); ++r)
        if (kibtest::textAt(o.coef.get(), 0, r) != "C__KIB_DELIMIT__blue")
          got.push_back(kibtest::doubleAt(o.coef, 1, r));
      ASSERT_EQ(got.size(), c.coef.size());
      const std::vector<double>& expected = alg == 6 ? c.admmCoef : c.coef;
      for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
      // A coefficient the fit leaves at 0 has no t-value; no F p-value.
      for (std::size_t k = 1; k < got.size(); ++k)
        if (expected[k] == 0.0) {
          EXPECT_TRUE(std::isnan(kibtest::doubleAt(o.coef, 2, k)));
        }
      EXPECT_TRUE(std::isnan(stat(o, "F_PVALUE")));
      EXPECT_FALSE(std::isnan(kibtest::doubleAt(o.coef, 2, 1)));
    }
  }
}

TEST(LinearRegression, ResidualTestsMatchLmtestAndStatsmodels) {
  const Outputs o = train(caseData(true), {{"DW_TEST", 1, {}, {}}, {"RESET_TEST", 3, {}, {}}, {"BP_TEST", 1, {}, {}}});
  const char* names[] = {"Durbin-Watson statistic", "Durbin-Watson p-value",   "RESET statistic",
                         "RESET p-value",           "Breusch-Pagan statistic", "Breusch-Pagan p-value"};
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(close(stat(o, names[k]), kLrResidualTests[k], 1e-6)) << names[k];
}

// Kolmogorov-Smirnov (Lilliefors) test of the residuals: statistic and
// p-value up to 0.1 as statsmodels' lilliefors (Dallal-Wilkinson); above 0.1
// a real p-value, within 0.02 of a Monte-Carlo estimate (not 1).
TEST(LinearRegression, KolmogorovSmirnovMatchesLillieforsAndMonteCarlo) {
  for (const LrKsCase& c : kLrKsCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    const Outputs o =
        train(kibtest::makeTable("DATA", {ids(n), doubles("Y", c.y), doubles("X", c.x)}), {{"KS_TEST", 1, {}, {}}});
    EXPECT_TRUE(close(stat(o, "Kolmogorov-Smirnov statistic"), c.statistic, 1e-9));
    if (c.monteCarlo)
      EXPECT_NEAR(stat(o, "Kolmogorov-Smirnov p-value"), c.pValue, 0.02);
    else
      EXPECT_TRUE(close(stat(o, "Kolmogorov-Smirnov p-value"), c.pValue, 1e-9));
  }
  // After the other tests, in the statistics table's order.
  const Outputs all = train(caseData(true), {{"KS_TEST", 1, {}, {}}, {"DW_TEST", 1, {}, {}}});
  ASSERT_GE(all.stats->size64(), 2u);
  EXPECT_EQ(kibtest::textAt(all.stats.get(), 0, all.stats->size64() - 1), "Kolmogorov-Smirnov p-value");
  EXPECT_EQ(kibtest::textAt(all.stats.get(), 0, all.stats->size64() - 3), "Durbin-Watson p-value");
  // A perfect fit leaves nothing to test: -1 marks both values.
  const Outputs perfect = train(
      kibtest::makeTable("DATA", {ids(4), doubles("Y", {1.0, 3.0, 5.0, 7.0}), doubles("X", {0.0, 1.0, 2.0, 3.0})}),
      {{"KS_TEST", 1, {}, {}}});
  EXPECT_EQ(stat(perfect, "Kolmogorov-Smirnov p-value"), -1.0);
}

TableHandle stepData() {
  std::vector<Col> cols = {ids(kLrStepRows), doubles("Y", kLrStepY)};
  for (std::size_t k = 0; k < kLrStepX.size(); ++k) cols.push_back(doubles("X" + std::to_string(k + 1), kLrStepX[k]));
  return kibtest::makeTable("DATA", cols);
}

// Stepwise selection: the order of R's add1/drop1 F tests; the selected
// columns carry R's lm coefficients, the others 0 without t-value.
TEST(LinearRegression, StepwiseSelectionFollowsRAddDrop) {
  Eigen::MatrixXd X(kLrStepRows, 7);
  X.col(0).setOnes();
  for (int k = 0; k < 6; ++k) X.col(k + 1) = Eigen::Map<const Eigen::VectorXd>(kLrStepX[k].data(), kLrStepRows);
  const Eigen::VectorXd y = Eigen::Map<const Eigen::VectorXd>(kLrStepY.data(), kLrStepRows);
  EXPECT_EQ(ZFN_KIB::MLR::mlrStepwiseColumns(X, y, 1, 0.05, 0.1), kLrStepForwardColumns);
  EXPECT_EQ(ZFN_KIB::MLR::mlrStepwiseColumns(X, y, 2, 0.05, 0.1), kLrStepBackwardColumns);
  // Nothing enters at a tiny threshold; a duplicate column never enters.
  EXPECT_EQ(ZFN_KIB::MLR::mlrStepwiseColumns(X, y, 1, 1e-300, 0.1), std::vector<std::uint64_t>{0});
  Eigen::MatrixXd twin(kLrStepRows, 8);
  twin << X, X.col(3);
  const auto both = ZFN_KIB::MLR::mlrStepwiseColumns(twin, y, 1, 0.05, 0.1);
  EXPECT_EQ(std::count(both.begin(), both.end(), 7u) + std::count(both.begin(), both.end(), 3u), 1);
  const auto kept = ZFN_KIB::MLR::mlrStepwiseColumns(twin, y, 2, 0.05, 0.1);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), 7u) + std::count(kept.begin(), kept.end(), 3u), 1);

  for (int direction : {1, 2}) {
    SCOPED_TRACE(direction);
    const auto& columns = direction == 1 ? kLrStepForwardColumns : kLrStepBackwardColumns;
    const auto& coef = direction == 1 ? kLrStepForwardCoef : kLrStepBackwardCoef;
    for (int alg : {1, 2, 5}) {
      const Outputs o = train(stepData(), {{"VARIABLE_SELECTION", direction, {}, {}},
                                           {"ALG", alg, {}, {}},
                                           {"STAT_INF", 1, {}, {}},
                                           {"DW_TEST", 1, {}, {}}});
      ASSERT_EQ(o.coef->size64(), 7u);
      std::vector<double> expected(7, 0.0);
      for (std::size_t k = 0; k < columns.size(); ++k) expected[columns[k]] = coef[k];
      for (std::size_t r = 0; r < 7; ++r) {
        EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 1, r), expected[r], 1e-9)) << r;
        EXPECT_EQ(std::isnan(kibtest::doubleAt(o.coef, 2, r)), expected[r] == 0.0) << r;
      }
      EXPECT_FALSE(std::isnan(stat(o, "Durbin-Watson p-value")));
    }
  }
  // A forward selection that lets every column in, out of their table order:
  // each coefficient and t-value stays with its own column (statsmodels' OLS
  // of the full model).
  EXPECT_EQ(ZFN_KIB::MLR::mlrStepwiseColumns(X, y, 1, 0.999, 0.1), kLrStepEveryColumns);
  const Outputs every = train(
      stepData(), {{"VARIABLE_SELECTION", 1, {}, {}}, {"ALPHA_TO_ENTER", {}, 0.999, {}}, {"STAT_INF", 1, {}, {}}});
  ASSERT_EQ(every.coef->size64(), 7u);
  for (std::size_t r = 0; r < 7; ++r) {
    EXPECT_TRUE(close(kibtest::doubleAt(every.coef, 1, r), kLrStepFullCoef[r], 1e-9)) << r;
    EXPECT_TRUE(close(kibtest::doubleAt(every.coef, 2, r), kLrStepFullT[r], 1e-7)) << r;
  }
  // Two rows leave no degree of freedom for the first test, also where the
  // rows are too few for the coefficients: the selection's test comes first.
  for (const auto& data : {kibtest::makeTable("DATA", {ids(2), doubles("Y", {1.0, 2.0}), doubles("X1", {0.0, 1.0})}),
                           kibtest::makeTable("DATA", {ids(2), doubles("Y", {1.0, 2.0}), doubles("X1", {0.0, 1.0}),
                                                       doubles("X2", {3.0, 1.0})})}) {
    const std::string text = failure(data, {{"VARIABLE_SELECTION", 1, {}, {}}});
    EXPECT_NE(text.find("pvalueFdist"), std::string::npos) << text;
  }
  EXPECT_NE(
      failure(stepData(), {{"VARIABLE_SELECTION", 1, {}, {}}, {"ALPHA_TO_ENTER", {}, 1.0, {}}}).find("ALPHA_TO_ENTER"),
      std::string::npos);
}

TEST(LinearRegression, CategoricalCodingAndTableLayout) {
  const Outputs o = train(caseData(true), {{"STAT_INF", 1, {}, {}}});
  const std::vector<std::string> names = {
      "__KIB_INTERCEPT__", "X1", "X2", "X3", "C__KIB_DELIMIT__blue", "C__KIB_DELIMIT__green", "C__KIB_DELIMIT__red"};
  ASSERT_EQ(o.coef->size64(), names.size());
  for (std::size_t r = 0; r < names.size(); ++r) EXPECT_EQ(kibtest::textAt(o.coef.get(), 0, r), names[r]);
  EXPECT_EQ(kibtest::doubleAt(o.coef, 1, 4), 0.0);  // the reference level
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(o.coef, 2, 4)));
  // Without intercept: the intercept row is 0 with NULL statistics.
  const Outputs none = train(caseData(false), {{"STAT_INF", 1, {}, {}}, {"NO_INTERCEPT", 1, {}, {}}});
  EXPECT_EQ(kibtest::doubleAt(none.coef, 1, 0), 0.0);
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(none.coef, 2, 0)));
  // An integer-keyed table: keys 0 .. 3; HAS_ID 0: the fitted table stays empty.
  Outputs indexed;
  indexed.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle noId = kibtest::makeTable(
      "DATA", {doubles("Y", kLrY), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  const Outputs k = train(noId, {{"HAS_ID", 0, {}, {}}}, indexed);
  ASSERT_EQ(k.coef->size64(), 4u);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(kibtest::textAt(k.coef.get(), 0, r), std::to_string(r));
  EXPECT_TRUE(close(kibtest::doubleAt(k.coef, 1, 1), kLrCases[0].coef[1], 1e-9));
  EXPECT_EQ(k.fitted->size64(), 0u);
}

TEST(LinearRegression, RankDeficientFits) {
  std::vector<double> x4(kLrRows);
  for (int i = 0; i < kLrRows; ++i) x4[i] = kLrX1[i] + kLrX2[i];
  TableHandle data = kibtest::makeTable(
      "DATA", {ids(kLrRows), doubles("Y", kLrY), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X4", x4)});
  const Outputs svd = train(data, {{"ALG", 2, {}, {}}});
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(close(kibtest::doubleAt(svd.coef, 1, r), kLrCollinearCoef[r], 1e-9));
  const Outputs qr = train(data, {{"ALG", 1, {}, {}}});
  int zeros = 0;
  for (int r = 1; r < 4; ++r) zeros += kibtest::doubleAt(qr.coef, 1, r) == 0.0;
  EXPECT_EQ(zeros, 1);
  for (int i = 0; i < kLrRows; ++i) EXPECT_TRUE(close(kibtest::doubleAt(qr.fitted, 1, i), kLrCollinearFitted[i], 1e-9));
  // ALG 0 without a lambda is the QR fit: finite coefficients.
  const Outputs lu = train(data, {{"ALG", 0, {}, {}}});
  for (int r = 0; r < 4; ++r) EXPECT_EQ(kibtest::doubleAt(lu.coef, 1, r), kibtest::doubleAt(qr.coef, 1, r));
}

// Longley's data: X'X has a condition number near 1e19, so its inverse
// carries no digit; the standard errors (coefficient / t-value) come from
// the QR factor of the design and match NIST's certified values to 6
// significant digits, with every solver that fits the coefficients to 7.
TEST(LinearRegression, IllConditionedLongleyMatchesNistCertifiedValues) {
  std::vector<Col> cols = {ids(kLongleyRows), doubles("TOTEMP", {kLongleyY, kLongleyY + kLongleyRows})};
  const double* const x[] = {kLongley_GNPDEFL, kLongley_GNP, kLongley_UNEMP,
                             kLongley_ARMED,   kLongley_POP, kLongley_YEAR};
  for (int j = 0; j < 6; ++j) cols.push_back(doubles(kLongleyNames[j], {x[j], x[j] + kLongleyRows}));
  const TableHandle data = kibtest::makeTable("LONGLEY", cols);
  for (int alg : {1, 2}) {
    SCOPED_TRACE("ALG " + std::to_string(alg));
    const Outputs o = train(data, {{"ALG", alg, {}, {}}, {"STAT_INF", 1, {}, {}}});
    ASSERT_EQ(o.coef->size64(), 7u);
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(k);
      const double b = kibtest::doubleAt(o.coef, 1, k), t = kibtest::doubleAt(o.coef, 2, k);
      EXPECT_TRUE(close(b, kLongleyCertifiedCoefficients[k], 1e-7));
      EXPECT_TRUE(close(b / t, kLongleyCertifiedStdErrors[k], 1e-6));
    }
  }
}

// Tall data (more than 511 rows, at least 1.6 rows per column) goes through
// the two-stage QR: the same fit as the SVD, a collinear column at 0.
TEST(LinearRegression, TwoStageQRForTallData) {
  const int n = 600;
  std::vector<double> x1(n), x2(n), x3(n), y(n);
  for (int i = 0; i < n; ++i) {
    x1[i] = std::sin(0.37 * i) * 3.0;
    x2[i] = std::cos(0.11 * i * i) + 0.01 * i;
    x3[i] = x1[i] - 2.0 * x2[i];
    y[i] = 1.0 + 2.0 * x1[i] - 0.5 * x2[i] + std::sin(1.7 * i);
  }
  TableHandle data = kibtest::makeTable("DATA", {ids(n), doubles("Y", y), doubles("X1", x1), doubles("X2", x2)});
  const Outputs qr = train(data, {{"ALG", 1, {}, {}}});
  const Outputs svd = train(data, {{"ALG", 2, {}, {}}});
  for (int r = 0; r < 3; ++r)
    EXPECT_TRUE(close(kibtest::doubleAt(qr.coef, 1, r), kibtest::doubleAt(svd.coef, 1, r), 1e-9)) << r;
  TableHandle collinear =
      kibtest::makeTable("DATA", {ids(n), doubles("Y", y), doubles("X1", x1), doubles("X2", x2), doubles("X3", x3)});
  const Outputs deficient = train(collinear, {{"ALG", 1, {}, {}}});
  int zeros = 0;
  for (int r = 1; r < 4; ++r) zeros += kibtest::doubleAt(deficient.coef, 1, r) == 0.0;
  EXPECT_EQ(zeros, 1);
  for (int i = 0; i < n; i += 37)
    EXPECT_TRUE(close(kibtest::doubleAt(deficient.fitted, 1, i), kibtest::doubleAt(svd.fitted, 1, i), 1e-9));
}

TEST(LinearRegression, DegenerateStatistics) {
  // Constant response: R2 is -1 (not computable), and the adjusted R2 is
  // formed from that -1: 1 - (n - 1) / (n - p) * 2.
  std::vector<double> flat(kLrRows, 3.0);
  TableHandle data = kibtest::makeTable("DATA", {ids(kLrRows), doubles("Y", flat), doubles("X1", kLrX1)});
  const Outputs o = train(data, {{"ADJUSTED_R2", 1, {}, {}}});
  EXPECT_EQ(stat(o, "R2"), -1.0);
  const double n = static_cast<double>(kLrRows);
  EXPECT_DOUBLE_EQ(stat(o, "Adjusted R2"), 1.0 - (n - 1.0) / (n - 2.0) * 2.0);
  // As many rows as coefficients: F, MSE and the adjusted R2 are -1, AIC
  // and BIC (-infinity) NULL.
  const Outputs p = train(kibtest::makeTable("DATA", {ids(2), doubles("Y", {1.0, 3.0}), doubles("X", {0.0, 1.0})}),
                          {{"ADJUSTED_R2", 1, {}, {}}});
  EXPECT_EQ(stat(p, "F"), -1.0);
  EXPECT_TRUE(std::isnan(stat(p, "AIC")));
  EXPECT_TRUE(std::isnan(stat(p, "BIC")));
  EXPECT_EQ(stat(p, "MSE"), -1.0);
  EXPECT_EQ(stat(p, "Adjusted R2"), -1.0);
  EXPECT_EQ(stat(p, "F_PVALUE"), -1.0);
}

TEST(LinearRegression, ChecksAndCallerTablesUnchanged) {
  const auto has = [](const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << text;
  };
  TableHandle data = caseData(false);
  // DEPENDENT_VARIABLE moves X3 into the response slot in a private table.
  const Outputs moved = train(data, {{"DEPENDENT_VARIABLE", {}, {}, "X3"}});
  EXPECT_EQ(kibtest::textAt(moved.coef.get(), 0, 1), "Y");
  EXPECT_EQ(kibtest::textAt(data.get(), 1, 0), kibtest::textAt(caseData(false).get(), 1, 0));
  EXPECT_EQ(std::string(data->getColumn(1)->getName().data()), "Y");
  EXPECT_TRUE(has(failure(data, {{"DEPENDENT_VARIABLE", {}, {}, "ID"}}),
                  "ID column CANNOT be specified as dependent variable"));
  EXPECT_TRUE(has(failure(data, {{"VARIABLE_NUM", 2, {}, {}}}), "expected size 4"));
  EXPECT_TRUE(has(failure(data, {{"ENET_LAMBDA", {}, 0.1, {}}, {"DW_TEST", 1, {}, {}}}),
                  "Statistical tests and ElasticNet Regularization shouldn't be applied simultaneously"));
  EXPECT_TRUE(has(failure(data, {{"ALG", 6, {}, {}}, {"ENET_LAMBDA_VALUES", {}, {}, "{0.1,0.2}"}}), "ENET_LAMBDA"));
  EXPECT_TRUE(has(failure(data, {{"VARIABLE_SELECTION", 1, {}, {}}, {"NO_INTERCEPT", 1, {}, {}}}),
                  "variable selection and linear regression without intercept"));
  Outputs two;
  two.coef = kibtest::makeTable("COEFFICIENTS", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  EXPECT_TRUE(has(failure(data, {{"STAT_INF", 1, {}, {}}}, two), "4"));
  Outputs indexed;
  indexed.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  EXPECT_TRUE(has(failure(caseData(true), {}, indexed), "is not a string type"));
  std::vector<double> flat(kLrRows, 1.0);
  TableHandle constant =
      kibtest::makeTable("DATA", {ids(kLrRows), doubles("Y", kLrY), doubles("K", flat), doubles("X1", kLrX1)});
  EXPECT_TRUE(has(failure(constant, {}), "K is constant column"));
  // A constant numeric column is refused after the column loop: a one-level
  // categorical column after it is named first.
  TableHandle constantThenOneLevel =
      kibtest::makeTable("DATA", {ids(kLrRows), doubles("Y", kLrY), doubles("K", flat), doubles("X1", kLrX1),
                                  texts("C", std::vector<std::string>(kLrRows, "a"))});
  EXPECT_TRUE(has(failure(constantThenOneLevel, {}), "In normal training, C only has one item"));
  const Outputs dropped = train(constant, {{"IGNORE_CONST_COL", 1, {}, {}}});
  EXPECT_EQ(kibtest::doubleAt(dropped.coef, 1, 1), 0.0);
  TableHandle shortData = kibtest::makeTable(
      "DATA", {ids(2), doubles("Y", {1.0, 2.0}), doubles("X1", {1.0, 3.0}), doubles("X2", {2.0, 1.0})});
  EXPECT_TRUE(has(failure(shortData, {}), "fitting 3 coefficients"));
  TableHandle withNull = caseData(false);
  withNull->getColumn(2)->setNull(3);
  EXPECT_TRUE(has(failure(withNull, {{"HANDLE_MISSING", 0, {}, {}}}), "X1"));
  EXPECT_TRUE(has(failure(withNull, {}, indexed), "X1"));  // only a name-keyed model keeps imputation rules
  // A text response ("NA" in some rows) is refused with the type error that
  // names it, before any fit: the reads of its cells would give no number.
  std::vector<std::string> na;
  for (int i = 0; i < kLrRows; ++i) na.push_back(i % 3 == 1 ? "NA" : std::to_string(kLrY[i]));
  TableHandle textResponse = kibtest::makeTable(
      "DATA", {ids(kLrRows), texts("Y", na), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  EXPECT_TRUE(has(failure(textResponse, {}), "[73001030]"));
  EXPECT_TRUE(has(failure(textResponse, {}), "Data type of column Y is not supported"));
  Outputs o;
  TableHandle selparams = kibtest::makeTable(
      "SELPARAMS",
      {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
  CKIB kib;
  EXPECT_TRUE(has(kibtest::nonFatal([&] {
                    kib.LRREGRESSION_ANY(textResponse, kibtest::makeParams({}), o.coef, o.pmml, o.fitted, o.stats,
                                         selparams);
                  }),
                  "Data type of column Y is not supported"));
}

// HANDLE_MISSING 1 (default): nulls of a numeric column get the column's
// mean, of a text column its most frequent level, in a private copy; the
// rules follow the coefficients and the forecast imputes alike.
TEST(LinearRegression, ImputesMissingValuesInACopy) {
  TableHandle data = caseData(true);
  data->getColumn(2)->setNull(3);  // X1
  data->getColumn(5)->setNull(7);  // C
  double sum = 0;
  std::map<std::string, int> counts;
  for (int i = 0; i < kLrRows; ++i) {
    if (i != 3) sum += kLrX1[i];
    if (i != 7) ++counts[kLrC[i]];
  }
  std::vector<double> x1 = kLrX1;
  x1[3] = sum / (kLrRows - 1);
  std::vector<std::string> c = kLrC;
  c[7] = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  TableHandle filled = kibtest::makeTable("DATA", {ids(kLrRows), doubles("Y", kLrY), doubles("X1", x1),
                                                   doubles("X2", kLrX2), doubles("X3", kLrX3), texts("C", c)});
  const Outputs o = train(data, {});
  const Outputs expected = train(filled, {});
  ASSERT_GT(o.coef->size64(), expected.coef->size64());  // the imputation rules follow
  EXPECT_EQ(kibtest::textAt(o.coef.get(), 0, expected.coef->size64()).substr(0, 1), "{");
  for (std::uint64_t r = 0; r < expected.coef->size64(); ++r)
    EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 1, r), kibtest::doubleAt(expected.coef, 1, r), 1e-12)) << r;
  EXPECT_TRUE(data->getColumn(2)->isNull(3));  // the caller's table keeps its nulls
  EXPECT_TRUE(data->getColumn(5)->isNull(7));
  // The forecast fills a null the same way.
  CKIB kib;
  TableHandle fresh = kibtest::makeTable("NEW", {ids(2), doubles("X1", {1.0, 2.0}), doubles("X2", {3.0, 4.0}),
                                                 doubles("X3", {0.5, 0.5}), texts("C", {"red", "red"})});
  fresh->getColumn(1)->setNull(1);
  TableHandle known = kibtest::makeTable("NEW", {ids(2), doubles("X1", {1.0, x1[3]}), doubles("X2", {3.0, 4.0}),
                                                 doubles("X3", {0.5, 0.5}), texts("C", {"red", "red"})});
  TableHandle params = kibtest::makeParams({{"THREAD_NUMBER", 1, {}, {}}});
  TableHandle r1 = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle r2 = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  kib.FORECASTWITHLR(fresh, o.coef, params, r1);
  kib.FORECASTWITHLR(known, o.coef, params, r2);
  EXPECT_TRUE(close(kibtest::doubleAt(r1, 1, 1), kibtest::doubleAt(r2, 1, 1), 1e-12));
  // A missing response is not imputed.
  TableHandle noResponse = caseData(false);
  noResponse->getColumn(1)->setNull(0);
  EXPECT_NE(failure(noResponse, {}).find("Y"), std::string::npos);
}

// The lambda search of LRREGRESSION_ANY chooses what scikit-learn's
// ElasticNetCV chooses on clear cases; the final fit is the plain fit with
// the chosen lambda; SELPARAMS holds the searched parameter.
TEST(LinearRegression, ParameterSearchChoosesAsElasticNetCV) {
  const auto text = [](const TableHandle& t, std::uint64_t r, std::size_t c) { return kibtest::textAt(t.get(), c, r); };
  for (const LrSearchCase& c : kLrSearchCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.y.size());
    std::vector<Col> cols = {ids(n), doubles("Y", c.y)};
    for (std::size_t k = 0; k < c.x.size(); ++k) cols.push_back(doubles("X" + std::to_string(k + 1), c.x[k]));
    TableHandle data = kibtest::makeTable("DATA", cols);
    std::string grid = "{";
    for (std::size_t k = 0; k < c.lambdas.size(); ++k) grid += (k ? "," : "") + std::to_string(c.lambdas[k]);
    grid += "}";
    Outputs o;
    o.stats = kibtest::makeTable("SIGNIFICANCE", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    TableHandle selparams = kibtest::makeTable(
        "SELPARAMS",
        {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    CKIB kib;
    TableHandle params = kibtest::makeParams({{"ALG", 4, {}, {}},
                                              {"ENET_ALPHA", {}, c.alpha, {}},
                                              {"ENET_LAMBDA_VALUES", {}, {}, grid},
                                              {"THRESHOLD", {}, 1e-12, {}},
                                              {"RESAMPLING_METHOD", {}, {}, "cv"},
                                              {"FOLD_NUM", 5, {}, {}},
                                              {"EVALUATION_METRIC", {}, {}, "RMSE"},
                                              {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                              {"SEED", 3, {}, {}}});
    ASSERT_EQ(
        kibtest::nonFatal([&] { kib.LRREGRESSION_ANY(data, params, o.coef, o.pmml, o.fitted, o.stats, selparams); }),
        "<none>");
    ASSERT_EQ(selparams->size64(), 1u);
    EXPECT_EQ(text(selparams, 0, 0), "ENET_LAMBDA");
    EXPECT_EQ(kibtest::doubleAt(selparams, 2, 0), c.chosenLambda);
    EXPECT_EQ(text(o.stats, 0, 0), "timeout");
    EXPECT_EQ(text(o.stats, 0, 1), "FALSE");
    EXPECT_EQ(text(o.stats, 1, 0), "TEST_RMSE");
    const Outputs plain = train(data, {{"ALG", 4, {}, {}},
                                       {"ENET_ALPHA", {}, c.alpha, {}},
                                       {"ENET_LAMBDA", {}, c.chosenLambda, {}},
                                       {"THRESHOLD", {}, 1e-12, {}}});
    ASSERT_EQ(o.coef->size64(), plain.coef->size64());
    for (std::uint64_t r = 0; r < plain.coef->size64(); ++r)
      EXPECT_NEAR(kibtest::doubleAt(o.coef, 1, r), kibtest::doubleAt(plain.coef, 1, r), 1e-9) << r;
  }
  // Least squares with resampling: one candidate, its error reported; the
  // search's checks; LRREGRESSION reads the settings but does not search.
  TableHandle data = caseData(false);
  const auto anyCall = [&](std::vector<ParamRow> rows, TableHandle& stats) {
    Outputs o;
    TableHandle selparams = kibtest::makeTable(
        "SELPARAMS",
        {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    stats = kibtest::makeTable("SIGNIFICANCE", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    CKIB kib;
    return kibtest::nonFatal(
        [&] { kib.LRREGRESSION_ANY(data, kibtest::makeParams(rows), o.coef, o.pmml, o.fitted, stats, selparams); });
  };
  TableHandle stats;
  const std::vector<ParamRow> cv = {
      {"RESAMPLING_METHOD", {}, {}, "bootstrap"}, {"REPEAT_TIMES", 2, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}};
  EXPECT_EQ(anyCall(cv, stats), "<none>");
  EXPECT_EQ(text(stats, 1, 0), "TEST_1_RMSE");
  EXPECT_EQ(text(stats, 3, 0), "TEST_RMSE.MEAN");
  std::vector<ParamRow> mae = cv;
  mae[2] = {"EVALUATION_METRIC", {}, {}, "MAE"};
  EXPECT_NE(anyCall(mae, stats).find("not supported evalution metric"), std::string::npos);
  std::vector<ParamRow> strat = cv;
  strat[0] = {"RESAMPLING_METHOD", {}, {}, "stratified_cv"};
  strat.push_back({"FOLD_NUM", 3, {}, {}});
  EXPECT_NE(anyCall(strat, stats).find("regression does not support stratify"), std::string::npos);
  // the elastic net's searched parameters: at most one of NAME, NAME_RANGE
  // and NAME_VALUES, a grid range with its step (the invalid-value error);
  // a value list keeps its order and its repeats
  std::vector<ParamRow> net = {{"ALG", 4, {}, {}},
                               {"RESAMPLING_METHOD", {}, {}, "cv"},
                               {"FOLD_NUM", 3, {}, {}},
                               {"EVALUATION_METRIC", {}, {}, "RMSE"},
                               {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"}};
  auto with = [&](std::vector<ParamRow> extra) {
    std::vector<ParamRow> rows = net;
    rows.insert(rows.end(), extra.begin(), extra.end());
    return rows;
  };
  EXPECT_NE(anyCall(with({{"ENET_LAMBDA", {}, 0.1, {}}, {"ENET_LAMBDA_VALUES", {}, {}, "{0.1,0.2}"}}), stats)
                .find("KIB error[73001043]:Value 0.1, {0.1,0.2} of parameter ENET_LAMBDA is invalid. Only one of "
                      "ENET_LAMBDA, ENET_LAMBDA_RANGE, ENET_LAMBDA_VALUES can exist."),
            std::string::npos)
      << anyCall(with({{"ENET_LAMBDA", {}, 0.1, {}}, {"ENET_LAMBDA_VALUES", {}, {}, "{0.1,0.2}"}}), stats);
  EXPECT_NE(anyCall(with({{"ENET_ALPHA_RANGE", {}, {}, "[0.1,,0.9]"}, {"ENET_LAMBDA", {}, 0.1, {}}}), stats)
                .find("Step must be provided in ENET_ALPHA_RANGE for grid search."),
            std::string::npos);
  EXPECT_EQ(anyCall(with({{"ENET_LAMBDA_VALUES", {}, {}, "{0.3,0.1,0.3}"}}), stats), "<none>");
  const Outputs plain = train(data, cv);
  EXPECT_EQ(kibtest::textAt(plain.stats.get(), 0, 0), "R2");

  // The search settings are read without the data: "loocv" is refused.
  std::vector<ParamRow> loocv = cv;
  loocv[0] = {"RESAMPLING_METHOD", {}, {}, "loocv"};
  EXPECT_NE(anyCall(loocv, stats).find("RESAMPLING_METHOD is invalid"), std::string::npos);
  // The search forms are read before the other settings, on LRREGRESSION
  // too: two forms of ENET_LAMBDA are named before the double ID column and
  // before the iteration limit; EXIT_THRESHOLD is checked with them.
  TableHandle doubleId = kibtest::makeTable(
      "DATA", {doubles("ID", {1, 2, 3, 4, 5, 6}), doubles("Y", {1, 3, 2, 5, 4, 6}), doubles("X1", {1, 2, 3, 4, 5, 7})});
  const std::string twoForms = failure(
      doubleId,
      with({{"ENET_LAMBDA", {}, 0.1, {}}, {"ENET_LAMBDA_VALUES", {}, {}, "{0.1,0.2}"}, {"MAX_ITERATION", 0, {}, {}}}));
  EXPECT_NE(twoForms.find("Only one of ENET_LAMBDA, ENET_LAMBDA_RANGE, ENET_LAMBDA_VALUES can exist."),
            std::string::npos)
      << twoForms;
  const std::string threshold =
      failure(doubleId, with({{"ENET_LAMBDA", {}, 0.1, {}}, {"EXIT_THRESHOLD", {}, -1.0, {}}}));
  EXPECT_NE(threshold.find("EXIT_THRESHOLD"), std::string::npos) << threshold;
  EXPECT_NE(failure(doubleId, with({{"ENET_LAMBDA", {}, 0.1, {}}})).find("ID column CANNOT be the DOUBLE type"),
            std::string::npos);
  // The search runs before the normal training and its load.
  const std::string searched = zfntest::traceOf("ZFN_KIB_LR", 3, [&] { anyCall(cv, stats); });
  EXPECT_TRUE(zfntest::inOrder(searched,
                               {"Information: cross validation start....", "Information: cross validation finished....",
                                "Information: normal training start....", "load train data start....",
                                "Information: KIBMLRDriverPop::execute() end"}))
      << searched;
}

// A PMML model whose intercept cannot be cut from the text: no text between
// "RegressionTable intercept" and "NumericPredictor", or no quoted value in it.
TEST(LinearRegression, ForecastFromPmmlWithoutAReadableIntercept) {
  Outputs indexed;
  indexed.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  const Outputs idx = train(caseData(false), {{"PMML_EXPORT", 1, {}, {}}}, indexed);
  ASSERT_EQ(idx.pmml->size64(), 1u);
  const std::string text = kibtest::textAt(idx.pmml.get(), 1, 0);
  const std::size_t at = text.find("<RegressionTable intercept=\"");
  ASSERT_NE(at, std::string::npos);
  const std::size_t open = text.find('"', at), close = text.find('"', open + 1);
  std::string apart = text, singleQuoted = text;
  apart.replace(at, 26, "<RegressionTable  intercept");  // the marker no longer occurs
  singleQuoted[open] = singleQuoted[close] = '\'';       // the value is not in double quotes
  CKIB kib;
  TableHandle data =
      kibtest::makeTable("NEW", {ids(kLrRows), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  for (const auto& [pmml, message] :
       {std::pair{apart, "LOGIC ERROR:cannot find intercept string in MLR PMML."},
        std::pair{singleQuoted, "LOGIC ERROR:cannot extract intercept term from intercept string in MLR PMML."}}) {
    TableHandle model = kibtest::makeTable("PMML", {{"ROW_INDEX", 73, {1}}, {"CONTENT", 83, {pmml}}});
    TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    EXPECT_EQ(kibtest::nonFatal([&] { kib.FORECASTWITHLR(data, model, kibtest::makeParams({}), result); }), message);
  }
}

// A PMML model with a document type declaration forecasts as the model
// without it; one that declares an entity is refused.
TEST(LinearRegression, ForecastFromPmmlWithADocumentTypeDeclaration) {
  Outputs indexed;
  indexed.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  const Outputs idx = train(caseData(false), {{"PMML_EXPORT", 1, {}, {}}}, indexed);
  ASSERT_EQ(idx.pmml->size64(), 1u);
  const std::string text = kibtest::textAt(idx.pmml.get(), 1, 0);
  const std::size_t root = text.find("<PMML");
  ASSERT_NE(root, std::string::npos);
  CKIB kib;
  TableHandle data =
      kibtest::makeTable("NEW", {ids(kLrRows), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  const auto forecast = [&](const std::string& pmml, TableHandle& result) {
    TableHandle model = kibtest::makeTable("PMML", {{"ROW_INDEX", 73, {1}}, {"CONTENT", 83, {pmml}}});
    result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    return kibtest::nonFatal([&] { kib.FORECASTWITHLR(data, model, kibtest::makeParams({}), result); });
  };
  TableHandle plain;
  ASSERT_EQ(forecast(text, plain), "<none>");
  ASSERT_EQ(plain->size64(), static_cast<std::uint64_t>(kLrRows));
  for (const std::string doctype : {"<!DOCTYPE PMML>\n", "<!DOCTYPE PMML [<!ELEMENT PMML ANY>]>\n"}) {
    std::string declared = text;
    declared.insert(root, doctype);
    TableHandle result;
    ASSERT_EQ(forecast(declared, result), "<none>") << doctype;
    ASSERT_EQ(result->size64(), plain->size64());
    for (std::uint64_t r = 0; r < plain->size64(); ++r)
      EXPECT_EQ(kibtest::doubleAt(result, 1, r), kibtest::doubleAt(plain, 1, r)) << doctype << r;
  }
  std::string entity = text;
  entity.insert(root, "<!DOCTYPE PMML [<!ENTITY a \"aaaa\">]>\n");
  TableHandle refused;
  EXPECT_EQ(forecast(entity, refused), "LOGIC ERROR:cannot parse MLR PMML.");
}

// Each fold is coded from its own training rows: leave-one-out errors of a
// least-squares fit whose held-out row has a level no training row has
// (numpy lstsq, LRFoldCodingFixtures.py); a fold whose training rows hold
// one level of a column is refused with the fold's message, or the column
// dropped with IGNORE_CONST_COL.
TEST(LinearRegression, CrossValidationCodesEveryFoldFromItsTrainingRows) {
  const int n = static_cast<int>(kFoldY.size());
  const auto run = [&](std::vector<Col> extra, std::vector<ParamRow> rows, TableHandle& stats) {
    std::vector<Col> cols = {ids(n), doubles("Y", kFoldY), doubles("X1", kFoldX1), texts("C", kFoldC)};
    for (Col& c : extra) cols.push_back(std::move(c));
    TableHandle data = kibtest::makeTable("DATA", cols);
    Outputs o;
    TableHandle selparams = kibtest::makeTable(
        "SELPARAMS",
        {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    stats = kibtest::makeTable("SIGNIFICANCE", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    rows.insert(rows.end(), {{"RESAMPLING_METHOD", {}, {}, "cv"},
                             {"FOLD_NUM", n, {}, {}},
                             {"EVALUATION_METRIC", {}, {}, "RMSE"},
                             {"SEED", 5, {}, {}}});
    CKIB kib;
    return kibtest::nonFatal(
        [&] { kib.LRREGRESSION_ANY(data, kibtest::makeParams(rows), o.coef, o.pmml, o.fitted, stats, selparams); });
  };
  const auto statText = [](const TableHandle& stats, const std::string& name) {
    for (std::uint64_t r = 0; r < stats->size64(); ++r)
      if (kibtest::textAt(stats.get(), 0, r) == name) return kibtest::textAt(stats.get(), 1, r);
    return std::string("<missing>");
  };
  TableHandle stats;
  ASSERT_EQ(run({}, {{"ALG", 1, {}, {}}}, stats), "<none>");
  // One fold per row: the fold values are the held-out rows' |error|, each
  // written with a text stream's six significant digits.
  std::vector<double> folds;
  std::stringstream list(statText(stats, "TEST_RMSE"));
  for (std::string item; std::getline(list, item, ',');) folds.push_back(std::stod(item));
  std::vector<double> expected = kFoldLooErrors;
  std::sort(folds.begin(), folds.end());
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(folds.size(), expected.size());
  for (std::size_t i = 0; i < folds.size(); ++i) EXPECT_TRUE(close(folds[i], expected[i], 5e-6)) << i;
  double mean = 0;
  for (double e : expected) mean += e / static_cast<double>(n);
  EXPECT_TRUE(close(std::stod(statText(stats, "TEST_RMSE.MEAN")), mean, 5e-6));

  // D has the level "u" in one row only: the fold holding it out sees one level.
  std::vector<std::string> d(static_cast<std::size_t>(n), "v");
  d[4] = "u";
  EXPECT_NE(run({texts("D", d)}, {{"ALG", 1, {}, {}}}, stats).find("In cross validation, D only has one item"),
            std::string::npos);
  EXPECT_EQ(run({texts("D", d)}, {{"ALG", 1, {}, {}}, {"IGNORE_CONST_COL", 1, {}, {}}}, stats), "<none>");
  // The elastic net's folds too (sparse indicator columns).
  EXPECT_NE(
      run({texts("D", d)},
          {{"ALG", 4, {}, {}}, {"ENET_LAMBDA_VALUES", {}, {}, "{0.1,0.2}"}, {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"}},
          stats)
          .find("In cross validation, D only has one item"),
      std::string::npos);
}

// The held-out rows of a fold are coded into the training rows' columns: a
// level the training rows left out (their reference level) or never had is
// 0 in every indicator column; the responses come in row order.
TEST(LinearRegression, DataLoaderCodesHeldOutRowsLikeTheTrainingRows) {
  TableHandle data = kibtest::makeTable("DATA", {doubles("Y", {1, 2, 3, 4, 5, 6}), doubles("X", {1, 4, 2, 8, 5, 7}),
                                                 texts("C", {"r", "g", "b", "g", "r", "z"})});
  const ZFN_KIB::Utility::DataTableAdaptView whole(data.get());
  for (int noIntercept : {0, 1}) {
    SCOPED_TRACE(noIntercept);
    ZFN_KIB::MLR::MLR_ARGUMENT argument;
    argument.algorithm = ZFN_KIB::MLR::MLR_ALG_QR;
    argument.noIntercept = noIntercept;
    const std::vector<bool> mask{false, false, true};
    ZFN_KIB::MLR::MLRFeatureNames names;
    ZFN_KIB::MLR::MLRDataLoader loader(qtk::allocator::adaptor_allocator());
    const ZFN_KIB::MLR::MLRDataLoader::Args args{&argument, &mask, &names, true};
    // Training rows 0..4 (levels b, g, r), held out row 5 (z) and rows 0..2.
    const ZFN_KIB::Utility::DataTableRowMappingView train(&whole, {0, 1, 2, 3, 4});
    const auto trained = loader.loadTrainData(train, args, 0);
    const ZFN_KIB::Utility::DataTableRowMappingView held(&whole, {5, 2, 1, 0});
    const ZFN_KIB::Utility::DataTableColFilterView features(&held, 0, 1, 1);
    const ZFN_KIB::Utility::DataTableColFilterView response(&held, 0, 1, 0);
    const auto predict = loader.loadPredictData(features, args, 0);
    const auto compare = loader.loadCompareData(response, args, 0);
    const auto& X = predict->X;
    const Eigen::Index intercept = noIntercept == 0 ? 1 : 0;
    ASSERT_EQ(X.dense().cols(), 1 + intercept);
    ASSERT_EQ(X.sparse().cols(), noIntercept == 0 ? 2 : 3);  // g, r; or b, g, r
    EXPECT_EQ(trained->X.cols(), X.cols());
    const Eigen::MatrixXd sparse(X.sparse());
    const std::vector<std::vector<double>> withRef = {{0, 0}, {0, 0}, {1, 0}, {0, 1}};
    const std::vector<std::vector<double>> allLevels = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto& want = noIntercept == 0 ? withRef : allLevels;
    const std::vector<double> x = {7, 2, 4, 1}, y = {6, 3, 2, 1};
    for (Eigen::Index r = 0; r < 4; ++r) {
      if (intercept == 1) {
        EXPECT_EQ(X.dense()(r, 0), 1.0);
      }
      EXPECT_EQ(X.dense()(r, intercept), x[static_cast<std::size_t>(r)]);
      for (Eigen::Index c = 0; c < sparse.cols(); ++c)
        EXPECT_EQ(sparse(r, c), want[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) << r << " " << c;
      EXPECT_EQ(compare->response[r], y[static_cast<std::size_t>(r)]);
    }
  }
  // No categorical column: the sparse part stays empty.
  ZFN_KIB::MLR::MLR_ARGUMENT argument;
  const std::vector<bool> mask{false, false, false};
  ZFN_KIB::MLR::MLRFeatureNames names;
  ZFN_KIB::MLR::MLRDataLoader loader(qtk::allocator::adaptor_allocator());
  const ZFN_KIB::MLR::MLRDataLoader::Args args{&argument, &mask, &names, true};
  const ZFN_KIB::Utility::DataTableColSelectView numeric(&whole, {0, 1});
  loader.loadTrainData(numeric, args, 0);
  const ZFN_KIB::Utility::DataTableColFilterView features(&numeric, 0, 1, 1);
  EXPECT_EQ(loader.loadPredictData(features, args, 0)->X.sparse().cols(), 0);
}

// Forecasts from the three model forms reproduce the training's fitted
// values; the forecast's own checks.
TEST(LinearRegression, ForecastFromEveryModelForm) {
  const TableHandle train0 = caseData(true);
  const Outputs named = train(train0, {{"PMML_EXPORT", 2, {}, {}}});
  Outputs indexed;
  indexed.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  const Outputs idx = train(caseData(false), {{"PMML_EXPORT", 1, {}, {}}}, indexed);
  CKIB kib;
  TableHandle params = kibtest::makeParams({{"THREAD_RATIO", {}, 0.5, {}}});
  const auto forecast = [&](const TableHandle& data, const TableHandle& model) {
    TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    kib.FORECASTWITHLR(data, model, params, result);
    return result;
  };
  TableHandle data = kibtest::makeTable(
      "NEW", {ids(kLrRows), texts("C", kLrC), doubles("X3", kLrX3), doubles("X1", kLrX1), doubles("X2", kLrX2)});
  for (const TableHandle& model : {named.coef, named.pmml}) {
    const TableHandle r = forecast(data, model);
    for (int i = 0; i < kLrRows; ++i) EXPECT_TRUE(close(kibtest::doubleAt(r, 1, i), kLrCases[1].fitted[i], 1e-9));
  }
  TableHandle plain =
      kibtest::makeTable("NEW", {ids(kLrRows), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  for (const TableHandle& model : {idx.coef, idx.pmml}) {
    const TableHandle r = forecast(plain, model);
    for (int i = 0; i < kLrRows; ++i) EXPECT_TRUE(close(kibtest::doubleAt(r, 1, i), kLrCases[0].fitted[i], 1e-9));
  }
  const auto fails = [&](const TableHandle& d, const TableHandle& m) {
    return kibtest::nonFatal([&] { forecast(d, m); });
  };
  TableHandle unseen = kibtest::makeTable(
      "NEW", {ids(1), texts("C", {"purple"}), doubles("X3", {1.0}), doubles("X1", {1.0}), doubles("X2", {1.0})});
  EXPECT_NE(fails(unseen, named.coef).find("C has items that do not exist in the training data"), std::string::npos);
  TableHandle missing =
      kibtest::makeTable("NEW", {ids(1), texts("C", {"red"}), doubles("X1", {1.0}), doubles("X2", {1.0})});
  EXPECT_NE(fails(missing, named.coef).find("X3 is not a column"), std::string::npos);
  TableHandle narrow = kibtest::makeTable("NEW", {ids(1), doubles("X1", {1.0}), doubles("X2", {1.0})});
  EXPECT_NE(fails(narrow, idx.coef).find("VARIABLE_NUM 2"), std::string::npos);
  TableHandle empty = kibtest::makeTable("NEW", {{"ID", 73, {}}, {"X1", 100, {}}, {"X2", 100, {}}, {"X3", 100, {}}});
  EXPECT_NE(fails(empty, idx.coef).find("NEW"), std::string::npos);
  TableHandle badKeys = kibtest::makeTable("M", {{"ID", 73, {0, 2}}, {"VALUE", 100, {1.0, 2.0}}});
  EXPECT_NE(fails(kibtest::makeTable("NEW", {ids(1), doubles("X1", {1.0})}), badKeys), "<none>");
  // FORECASTWITHLRNOEXCEPTION: an error row instead of an exception.
  TableHandle message = kibtest::makeTable("MSG", {{"T", 83, {}}, {"N", 73, {}}, {"TEXT", 83, {}}});
  TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  EXPECT_EQ(kibtest::nonFatal([&] { kib.FORECASTWITHLRNOEXCEPTION(narrow, idx.coef, params, result, message); }),
            "<none>");
  EXPECT_EQ(message->size64(), 1u);
}

// The kept model's categorical checks walk the data's columns in table
// order: of two categorical columns that both fail, the first in the table
// is named, whatever their names' order (Z before A here), and a column of
// neither integer nor text type is refused where it stands.
TEST(LinearRegression, CategoricalChecksFollowTheTableOrder) {
  const std::string d = "__KIB_DELIMIT__";
  TableHandle model = kibtest::makeTable(
      "COEF", {texts("NAME", {"__KIB_INTERCEPT__", "Z" + d + "a", "Z" + d + "b", "A" + d + "p", "A" + d + "q"}),
               doubles("VALUE", {1.0, 0.0, 2.0, 0.0, 3.0})});
  CKIB kib;
  TableHandle params = kibtest::makeParams({});
  const auto fails = [&](const TableHandle& data) {
    TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    return kibtest::nonFatal([&] { kib.FORECASTWITHLR(data, model, params, result); });
  };
  struct Case {
    Col z, a;
    const char* named;
  };
  const Case cases[] = {
      {texts("Z", {"c"}), texts("A", {"r"}), "Z has items that do not exist in the training data"},
      {doubles("Z", {1.0}), texts("A", {"r"}), "Z is not a INT or STRING column"},
      {texts("Z", {"a"}), texts("A", {"r"}), "A has items that do not exist in the training data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_NE(fails(kibtest::makeTable("NEW", {ids(1), c.z, c.a})).find(c.named), std::string::npos);
  }
  // scored when every level is known: 1 + 2 (Z = b) + 3 (A = q)
  TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  kib.FORECASTWITHLR(kibtest::makeTable("NEW", {ids(1), texts("Z", {"b"}), texts("A", {"q"})}), model, params, result);
  EXPECT_EQ(kibtest::doubleAt(result, 1, 0), 6.0);
}

// What a traced training and forecast write: the result steps in their
// order, the one allocator of the driver, and
// the categorical step of the forecast with and without categorical columns.
TEST(LinearRegression, TracedTrainingAndForecastSteps) {
  Outputs o;
  std::vector<std::string> allocators;
  const std::string training = zfntest::traceOf("ZFN_KIB_LR", 3, [&] {
    allocators = zfntest::allocatorsOf([&] { o = train(caseData(true), {{"STAT_INF", 1, {}, {}}}); });
  });
  EXPECT_EQ(o.coef->size64(), 7u);
  EXPECT_TRUE(zfntest::inOrder(
      training, {"Information: KIBMLRDriverPop::execute() begin", "Information: compute fitted begin",
                 "Information: compute fitted end", "Information: compute statistic begin",
                 "Information: compute statistic end", "Information: compute t-value and p-value begin",
                 "Information: compute t-value and p-value end", "Information: write coefficient table begin()",
                 "Information: write coefficient table end", "Information: write fitted table begin",
                 "Information: write fitted table end", "Information: KIBMLRDriverPop::execute() end"}));
  // the normal training loads through the data loader, whatever the solver
  for (int alg : {0, 1, 2}) {
    const std::string loading = zfntest::traceOf("ZFN_KIB_LR", 3, [&] {
      train(caseData(false), {{"ALG", alg, {}, {}}});
    });
    EXPECT_TRUE(zfntest::inOrder(loading, {"Information: normal training start....", "load train data start....",
                                           "load train data finished...."}))
        << alg << "\n"
        << loading;
  }
  // One node for the whole training: the selector works in the driver's.
  EXPECT_EQ(std::count(allocators.begin(), allocators.end(), "KIBMLRDriverPop"), 1);
  for (const char* none : {"KIBFeatureSelectorDefault", "KIBMLRImputation", "KIBMLRResults", "KIBMLRPmml"})
    EXPECT_EQ(std::find(allocators.begin(), allocators.end(), none), allocators.end()) << none;
  EXPECT_TRUE(zfntest::holdsBytes(zfntest::allocatorReportOf([&] {
                                    train(caseData(true), {{"STAT_INF", 1, {}, {}}, {"PMML_EXPORT", 1, {}, {}}});
                                  }),
                                  "KIBMLRDriverPop"));

  CKIB kib;
  const TableHandle params = kibtest::makeParams({});
  struct Case {
    TableHandle data, model;
    const char* step;
    const char* absent;
  };
  Outputs indexed;
  indexed.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  const Outputs idx = train(caseData(false), {}, indexed);
  const TableHandle plain =
      kibtest::makeTable("NEW", {ids(kLrRows), doubles("X1", kLrX1), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  const std::vector<Case> cases = {
      {caseData(true), o.coef, "start to transform data ", "No categorical column needs to be transformed "},
      {plain, idx.coef, "No categorical column needs to be transformed ", "start to transform data "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    const std::string text =
        zfntest::traceOf("ZFN_KIB_LR", 3, [&] { kib.FORECASTWITHLR(c.data, c.model, params, result); });
    EXPECT_EQ(result->size64(), static_cast<std::uint64_t>(kLrRows));
    EXPECT_TRUE(zfntest::inOrder(
        text, {"LRForecastWithStateModel::predict BEGIN", c.step, "LRForecastWithStateModel::predict END"}));
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
  }
  // A named model whose feature the data lacks is refused, not scored
  // without that term.
  TableHandle lacking = kibtest::makeTable("NEW", {ids(kLrRows), doubles("X1", kLrX1), doubles("X2", kLrX2)});
  TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  const Outputs named = train(caseData(false), {});
  const std::string refused = kibtest::nonFatal([&] { kib.FORECASTWITHLR(lacking, named.coef, params, result); });
  EXPECT_NE(refused.find("the model's feature X3 is not a column of the data table"), std::string::npos) << refused;
  EXPECT_EQ(result->size64(), 0u);
}

}  // namespace linear_regression_test

namespace linear_regression_test {

// The per-group entries equal one plain call per group.
TEST(LinearRegression, MassiveEqualsSingleGroupRuns) {
  const int half = kLrRows / 2;
  Col group{"G", 73, {}}, id{"ID", 73, {}};
  for (int i = 0; i < kLrRows; ++i) {
    group.cells.emplace_back(i < half ? 1 : 2);
    id.cells.emplace_back(i + 1);
  }
  TableHandle data =
      kibtest::makeTable("DATA", {group, id, doubles("Y", kLrY), doubles("X1", kLrX1), doubles("X2", kLrX2)});
  TableHandle params = kibtest::makeTable("P", {{"GROUP_ID", 73, {2}},
                                                {"NAME", 83, {"ALG"}},
                                                {"INTARGS", 73, {5}},
                                                {"DOUBLEARGS", 100, {Cell()}},
                                                {"STRINGARGS", 83, {Cell()}}});
  TableHandle coef = kibtest::makeTable("C", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle fitted = kibtest::makeTable("F", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle stats = kibtest::makeTable("S", {{"GROUP_ID", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle pmml = kibtest::makeTable("M", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"TEXT", 83, {}}});
  TableHandle errors = kibtest::makeTable("E", {{"GROUP_ID", 83, {}}, {"T", 83, {}}, {"N", 73, {}}, {"TEXT", 83, {}}});
  CKIB kib;
  kib.MASSIVE_LRREGRESSION(data, params, coef, fitted, stats, pmml, errors);
  EXPECT_EQ(errors->size64(), 0u);
  ASSERT_EQ(coef->size64(), 6u);
  for (int g = 0; g < 2; ++g) {
    const auto slice = [&](const std::vector<double>& v) {
      return std::vector<double>(v.begin() + g * half, v.begin() + (g + 1) * half);
    };
    Outputs single;
    single.coef = kibtest::makeTable("COEFFICIENTS", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    single = train(kibtest::makeTable("DATA", {ids(half, g * half + 1), doubles("Y", slice(kLrY)),
                                               doubles("X1", slice(kLrX1)), doubles("X2", slice(kLrX2))}),
                   g == 1 ? std::vector<ParamRow>{{"ALG", 5, {}, {}}} : std::vector<ParamRow>{}, single);
    for (std::uint64_t r = 0; r < 3; ++r) {
      const std::uint64_t row = g * 3 + r;
      EXPECT_EQ(kibtest::textAt(coef.get(), 0, row), std::to_string(g + 1));
      EXPECT_EQ(kibtest::doubleAt(coef, 2, row), kibtest::doubleAt(single.coef, 1, r));
    }
  }
  // The group forecast from the group models.
  TableHandle fresh = kibtest::makeTable(
      "NEW", {{"G", 73, {1, 2}}, {"ID", 73, {100, 101}}, {"X1", 100, {1.0, 2.0}}, {"X2", 100, {3.0, 4.0}}});
  TableHandle fparams = kibtest::makeTable("P", {{"GROUP_ID", 83, {"1"}},
                                                 {"NAME", 83, {"THREAD_NUMBER"}},
                                                 {"INTARGS", 73, {1}},
                                                 {"DOUBLEARGS", 100, {Cell()}},
                                                 {"STRINGARGS", 83, {Cell()}}});
  TableHandle result = kibtest::makeTable("R", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle ferrors = kibtest::makeTable("E", {{"GROUP_ID", 83, {}}, {"T", 83, {}}, {"N", 73, {}}, {"TEXT", 83, {}}});
  std::vector<double> beta;  // the per-group frame releases its inputs' rows
  for (std::uint64_t r = 0; r < 6; ++r) beta.push_back(kibtest::doubleAt(coef, 2, r));
  kib.MASSIVE_FORECASTWITHLR(fresh, coef, fparams, result, ferrors);
  EXPECT_EQ(ferrors->size64(), 0u);
  ASSERT_EQ(result->size64(), 2u);
  for (int g = 0; g < 2; ++g) {
    const double x1 = g + 1.0, x2 = g + 3.0;
    const double expected = beta[g * 3] + beta[g * 3 + 1] * x1 + beta[g * 3 + 2] * x2;
    EXPECT_TRUE(close(kibtest::doubleAt(result, 2, g), expected, 1e-12));
  }
}

}  // namespace linear_regression_test

namespace linear_regression_test {

using RangeList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

RangeList jobRanges(std::uint64_t rows, std::uint64_t threads) {
  RangeList ranges(ZFN_KIB::RegressionHelper::regressionJobCount(rows, threads));
  ZFN_KIB::RegressionHelper::runRegressionRows(rows, threads, "jobRanges",
                                               [&](std::uint64_t b, std::uint64_t e, std::uint64_t j) {
                                                 ranges[j] = {b, e};
                                               });
  return ranges;
}

// One job below 1000 rows, below as many rows as threads or with one thread;
// otherwise contiguous ranges, the first rows mod threads one row longer.
TEST(LinearRegression, StatisticJobRanges) {
  EXPECT_EQ(jobRanges(999, 4), (RangeList{{0, 999}}));
  EXPECT_EQ(jobRanges(1000, 3), (RangeList{{0, 334}, {334, 667}, {667, 1000}}));
  EXPECT_EQ(jobRanges(1003, 4), (RangeList{{0, 251}, {251, 502}, {502, 753}, {753, 1003}}));
  EXPECT_EQ(jobRanges(1000, 8).size(), 8u);
  EXPECT_EQ(jobRanges(1500, 2000), (RangeList{{0, 1500}}));
  EXPECT_EQ(jobRanges(5000, 1), (RangeList{{0, 5000}}));
  EXPECT_EQ(jobRanges(0, 4), (RangeList{{0, 0}}));
  const RangeList single = jobRanges(1000, 1000);
  ASSERT_EQ(single.size(), 1000u);
  for (std::uint64_t j = 0; j < 1000; ++j) EXPECT_EQ(single[j], std::make_pair(j, j + 1));
}

ZFN_KIB::MLR::MLRStatisticList statisticsOf(const Eigen::VectorXd& fitted, const Eigen::VectorXd& y, bool noIntercept,
                                            std::uint32_t threads) {
  ZFN_KIB::MLR::MLRStatisticOptions options;
  options.adjustedR2 = true;
  options.noIntercept = noIntercept;
  options.threads = threads;
  ZFN_KIB::MLR::MLRStatisticList out;
  ZFN_KIB::MLR::computeStatistics(fitted, y, 3, options, out);
  return out;
}

// The row sums of the fit statistics in StatisticsJob jobs: responses that
// are powers of two and fitted values one off (or equal) make every sum
// exact, so each split (one job, several, one row per job) gives the bits of
// the single job, and the values of the hand sums. Real data agree to
// rounding.
TEST(LinearRegression, StatisticsJobsEqualOneJob) {
  for (const int n : {999, 1000, 1001}) {
    Eigen::VectorXd y(n), fitted(n);
    double sst = 0, ssr = 0, sse = 0, sae = 0, spe = 0;
    for (int i = 0; i < n; ++i) {
      y[i] = std::ldexp(1.0, i % 4);
      fitted[i] = y[i] + (i % 3) - 1;
      sst += y[i] * y[i];
      ssr += fitted[i] * fitted[i];
      sse += ((i % 3) - 1) * ((i % 3) - 1);
      sae += std::fabs((i % 3) - 1.0);
      spe += std::fabs((i % 3) - 1.0) / y[i];
    }
    const auto one = statisticsOf(fitted, y, true, 1);
    ASSERT_EQ(one[0].first, "R2");
    EXPECT_EQ(one[0].second, 1.0 - sse / sst);
    EXPECT_EQ(one[1].second, ssr * (n - 3) / (sse * 3));
    for (const std::uint32_t threads : {2u, 3u, 4u, static_cast<std::uint32_t>(n)}) {
      const auto split = statisticsOf(fitted, y, true, threads);
      ASSERT_EQ(split.size(), one.size());
      for (std::size_t k = 0; k < one.size(); ++k)
        EXPECT_EQ(split[k].second, one[k].second) << n << " rows, " << threads << " threads, " << one[k].first;
    }
    const double mae = sae / n, mape = spe / n * 100.0;
    EXPECT_EQ(std::find_if(one.begin(), one.end(), [](const auto& s) { return s.first == "MAE"; })->second, mae);
    EXPECT_EQ(std::find_if(one.begin(), one.end(), [](const auto& s) { return s.first == "MAPE"; })->second, mape);
    // Centred sums of real values: the split only reorders the additions.
    for (int i = 0; i < n; ++i) {
      y[i] = std::sin(0.3 * i) * 5.0 + 0.01 * i;
      fitted[i] = y[i] + 0.3 * std::cos(1.3 * i);
    }
    const auto serial = statisticsOf(fitted, y, false, 1);
    const auto jobs = statisticsOf(fitted, y, false, 4);
    for (std::size_t k = 0; k < serial.size(); ++k)
      EXPECT_TRUE(close(jobs[k].second, serial[k].second, 1e-12)) << serial[k].first;
  }
}

TableHandle residualData(int n) {
  std::vector<double> x1(n), x2(n), y(n);
  for (int i = 0; i < n; ++i) {
    x1[i] = std::sin(0.37 * i) * 3.0;
    x2[i] = std::cos(0.011 * i) + 0.001 * i;
    y[i] = 1.0 + 2.0 * x1[i] - 0.5 * x2[i] + std::sin(1.7 * i) * (1.0 + 0.2 * x2[i]) + 0.05 * x1[i] * x1[i];
  }
  return kibtest::makeTable("DATA", {ids(n), doubles("Y", y), doubles("X1", x1), doubles("X2", x2)});
}

// The numeric columns are read on the calling thread, one by one, whatever
// the thread count: constant columns before and between the others (dropped,
// the later columns moving left) give statsmodels' fit of the other columns
// on every thread count (and
// scikit-learn's elastic net, whose columns are standardised as they are
// read), and of two columns with a NULL the error names the first.
TEST(LinearRegression, ColumnReadsOnOneJobAndSeveral) {
  const std::vector<double> flat(kLrRows, 1.0), flat2(kLrRows, -2.5);
  TableHandle data =
      kibtest::makeTable("DATA", {ids(kLrRows), doubles("Y", kLrY), doubles("K", flat), doubles("X1", kLrX1),
                                  doubles("K2", flat2), doubles("X2", kLrX2), doubles("X3", kLrX3)});
  TableHandle holed = caseData(false);
  holed->getColumn(3)->setNull(5);
  holed->getColumn(4)->setNull(2);
  const LrCase& c = kLrCases[0];
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    const Outputs o = train(data, {{"IGNORE_CONST_COL", 1, {}, {}}, {"THREAD_NUMBER", threads, {}, {}}});
    ASSERT_EQ(o.coef->size64(), 6u);
    const std::vector<std::uint64_t> kept{0, 2, 4, 5};  // intercept, X1, X2, X3
    for (std::size_t t = 0; t < kept.size(); ++t)
      EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 1, kept[t]), c.coef[t], 1e-9)) << t;
    EXPECT_EQ(kibtest::doubleAt(o.coef, 1, 1), 0.0);
    EXPECT_EQ(kibtest::doubleAt(o.coef, 1, 3), 0.0);
    for (int i = 0; i < kLrRows; ++i) EXPECT_TRUE(close(kibtest::doubleAt(o.fitted, 1, i), c.fitted[i], 1e-9)) << i;
    const LrEnetCase& e = kLrEnetCases[0];
    const Outputs enet = train(data, {{"IGNORE_CONST_COL", 1, {}, {}},
                                      {"THREAD_NUMBER", threads, {}, {}},
                                      {"ALG", 4, {}, {}},
                                      {"ENET_LAMBDA", {}, e.lambda, {}},
                                      {"ENET_ALPHA", {}, e.alpha, {}},
                                      {"THRESHOLD", {}, 1e-13, {}},
                                      {"MAX_ITERATION", 1000000, {}, {}}});
    ASSERT_EQ(enet.coef->size64(), 6u);
    for (std::size_t t = 0; t < kept.size(); ++t)
      EXPECT_NEAR(kibtest::doubleAt(enet.coef, 1, kept[t]), e.coef[t], 1e-6) << t;
    const std::string error = failure(holed, {{"HANDLE_MISSING", 0, {}, {}}, {"THREAD_NUMBER", threads, {}, {}}});
    EXPECT_NE(error.find("X2"), std::string::npos) << error;
    EXPECT_EQ(error.find("X3"), std::string::npos) << error;
  }
}

// The residual tests on one job and on several (calcAMJob, AttachPolyTermJob,
// SelfProductJob, writeResidualJob, DPlusDMinusJob and the products; from
// 1024 rows the least-squares solutions of RESET and Breusch-Pagan go
// through the row-block QR): the values of statsmodels on each side of 1000
// rows, and the same values to rounding on one job and on several.
TEST(LinearRegression, ResidualTestsOnOneJobAndSeveral) {
  const std::vector<std::string> names = {"R2",
                                          "F",
                                          "MSE",
                                          "Durbin-Watson statistic",
                                          "Durbin-Watson p-value",
                                          "RESET statistic",
                                          "RESET p-value",
                                          "Breusch-Pagan statistic",
                                          "Breusch-Pagan p-value",
                                          "Kolmogorov-Smirnov statistic",
                                          "Kolmogorov-Smirnov p-value"};
  for (const LrJobCase& c : kLrJobCases) {
    SCOPED_TRACE(c.rows);
    TableHandle data = residualData(c.rows);
    const auto run = [&](int threads) {
      return train(data, {{"DW_TEST", 1, {}, {}},
                          {"RESET_TEST", 3, {}, {}},
                          {"BP_TEST", 1, {}, {}},
                          {"KS_TEST", 1, {}, {}},
                          {"THREAD_NUMBER", threads, {}, {}}});
    };
    const Outputs one = run(1);
    EXPECT_TRUE(close(stat(one, "Durbin-Watson statistic"), c.dw, 1e-9));
    EXPECT_TRUE(close(stat(one, "RESET statistic"), c.reset, 1e-7));
    EXPECT_TRUE(close(stat(one, "RESET p-value"), c.resetP, 1e-6));
    EXPECT_TRUE(close(stat(one, "Breusch-Pagan statistic"), c.bp, 1e-7));
    EXPECT_TRUE(close(stat(one, "Breusch-Pagan p-value"), c.bpP, 1e-6));
    EXPECT_TRUE(close(stat(one, "Kolmogorov-Smirnov statistic"), c.ks, 1e-9));
    for (const int threads : {2, 4}) {
      const Outputs several = run(threads);
      for (const std::string& name : names) {
        ASSERT_FALSE(std::isnan(stat(one, name))) << name;
        EXPECT_TRUE(close(stat(several, name), stat(one, name), 1e-9)) << name << ", " << threads << " threads";
      }
    }
  }
}

// A response that is not finite is refused naming its row, column and table
// (it gave NaN coefficients with success), whatever the solver.
TEST(LinearRegression, ResponsesThatAreNotFiniteAreRefused) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()})
    for (int alg : {0, 1, 2, 4, 5, 6}) {
      std::vector<double> y = kLrY;
      y[2] = v;
      std::vector<Col> cols = {ids(kLrRows), doubles("Y", y), doubles("X1", kLrX1), doubles("X2", kLrX2)};
      const std::string text = failure(kibtest::makeTable("DATA", cols), {{"ALG", alg, {}, {}}});
      EXPECT_NE(text.find("row 3 of column Y of table DATA is not a finite number"), std::string::npos)
          << alg << " " << v << ": " << text;
    }
}
}  // namespace linear_regression_test

namespace linear_regression_test {

// The host's job list of a training with the residual tests: the fit
// statistics in StatisticsJob jobs ("Begin row: ... End row: ..."), the
// residual tests' jobs with "Start index: ... End index: ...", over the
// ranges of the row rule (1003 rows on 4 threads: 251, 251, 251, 250; the
// Durbin-Watson rows cut from the 1001 interior rows, from row 1 to row
// 1002), and on one thread one job of each over all rows.
TEST(LinearRegression, JobTextsOfTheStatisticsAndResidualTests) {
  const auto has = [](const std::vector<zfnhost::test::JobRecord>& jobs, const char* method, const char* details) {
    return zfntest::hasJob(jobs, method, details, "KoltUtils::Parallel");
  };
  const auto count = [](const std::vector<zfnhost::test::JobRecord>& jobs, const char* method) {
    return std::count_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.method == method; });
  };
  const TableHandle data = residualData(1003);
  const auto four = zfntest::jobsOf([&] {
    train(data, {{"DW_TEST", 1, {}, {}}, {"KS_TEST", 1, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}});
  });
  const struct {
    const char* method;
    const char* details;
  } expected[] = {
      {"StatisticsJob", "Begin row: 0 End row: 251"},        {"StatisticsJob", "Begin row: 251 End row: 502"},
      {"StatisticsJob", "Begin row: 502 End row: 753"},      {"StatisticsJob", "Begin row: 753 End row: 1003"},
      {"calcAMJob", "Start index: 1 End index: 251"},        {"calcAMJob", "Start index: 251 End index: 501"},
      {"calcAMJob", "Start index: 501 End index: 751"},      {"calcAMJob", "Start index: 751 End index: 1002"},
      {"writeResidualJob", "Start index: 0 End index: 251"}, {"writeResidualJob", "Start index: 753 End index: 1003"},
      {"DPlusDMinusJob", "Start index: 0 End index: 251"},   {"DPlusDMinusJob", "Start index: 753 End index: 1003"},
  };
  for (const auto& e : expected) EXPECT_TRUE(has(four, e.method, e.details));
  for (const char* m : {"StatisticsJob", "calcAMJob", "writeResidualJob", "DPlusDMinusJob"})
    EXPECT_EQ(count(four, m), 4) << m;
  // The training data are read on the calling thread.
  EXPECT_EQ(count(four, "MLRReadColumnJob"), 0);

  const auto one = zfntest::jobsOf([&] {
    train(data, {{"DW_TEST", 1, {}, {}}, {"KS_TEST", 1, {}, {}}, {"THREAD_NUMBER", 1, {}, {}}});
  });
  EXPECT_TRUE(has(one, "StatisticsJob", "Begin row: 0 End row: 1003"));
  EXPECT_TRUE(has(one, "calcAMJob", "Start index: 1 End index: 1002"));
  EXPECT_TRUE(has(one, "writeResidualJob", "Start index: 0 End index: 1003"));
  for (const char* m : {"StatisticsJob", "calcAMJob", "writeResidualJob", "DPlusDMinusJob"})
    EXPECT_EQ(count(one, m), 1) << m;
}

// RESET fills the powers of the fitted values into Z in one batch of
// AttachPolyTermJob jobs over the ranges of the row rule (1003 rows on 3
// threads: 335, 334, 334; 3000 rows, whose solution goes through the
// row-block QR: 1000 each), one job on one thread; f = Z beta is the
// product's, not a second batch of them.
TEST(LinearRegression, ResetFillsThePowersInOneBatchOfJobs) {
  const struct {
    int rows, threads;
    std::vector<const char*> details;
  } cases[] = {
      {1003,
       3,
       {"Start index: 0 End index: 335", "Start index: 335 End index: 669", "Start index: 669 End index: 1003"}},
      {1003, 1, {"Start index: 0 End index: 1003"}},
      {3000,
       3,
       {"Start index: 0 End index: 1000", "Start index: 1000 End index: 2000", "Start index: 2000 End index: 3000"}},
  };
  for (const auto& c : cases) {
    const TableHandle data = residualData(c.rows);
    const auto jobs = zfntest::jobsOf([&] {
      train(data, {{"RESET_TEST", 3, {}, {}}, {"THREAD_NUMBER", c.threads, {}, {}}});
    });
    std::vector<std::string> attach;
    for (const auto& j : jobs)
      if (j.method == "AttachPolyTermJob") attach.push_back(j.details);
    EXPECT_EQ(attach, std::vector<std::string>(c.details.begin(), c.details.end())) << c.rows << " rows, " << c.threads;
  }
}

// The training works in the driver's node: the loading's level row lists and
// indicator entries, the QR's factorised copy and the residual tests'
// working lists and expanded design. Each bound is the bytes of the lists
// named, counted by hand (8 bytes a double or row number, 16 an indicator
// entry); these lists came from the general heap before.
TEST(LinearRegression, TrainingWorksInTheDriversAllocator) {
  const auto withLevels = [](int n) {
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    std::vector<std::string> levels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      x[k] = std::sin(0.37 * i);
      levels[k] = std::string(1, static_cast<char>('a' + i % 3));
      y[k] = 1.0 + 2.0 * x[k] + 0.5 * (i % 3) + std::sin(1.7 * i);
    }
    return kibtest::makeTable("DATA", {ids(n), doubles("Y", y), doubles("X1", x), texts("C", levels)});
  };
  const struct {
    const char* what;
    TableHandle data;
    std::vector<ParamRow> params;
    std::uint64_t bound;
  } cases[] = {
      // residuals e: 3000 x 8
      {"KS", residualData(3000), {{"KS_TEST", 1, {}, {}}}, 24000},
      // squared residuals: 3000 x 8
      {"BP", residualData(3000), {{"BP_TEST", 1, {}, {}}}, 24000},
      // QR of 500 x 3: the copy 500 x 3 x 8, the solve's work and the
      // right-hand side at least 500 x 8 each
      {"QR", residualData(500), {{"ALG", 1, {}, {}}}, 20000},
      // the row-block QR of 3000 rows (one block): the block of [1 X1 X2 Y],
      // 3000 x 4 x 8, and the 4 x 4 triangle, x 8
      {"blocked QR", residualData(3000), {{"ALG", 1, {}, {}}}, 96000 + 128},
      // Breusch-Pagan's auxiliary fit of the squared residuals on 3000 rows
      // (over 1023: the row-block QR): the squared residuals, 3000 x 8, held
      // with the block of [1 X1 X2 r2], 3000 x 4 x 8, and its 4 x 4 triangle
      {"BP blocked QR", residualData(3000), {{"BP_TEST", 1, {}, {}}}, 24000 + 96000 + 128},
      // the level row lists of 3000 rows x 8 and 2000 indicator entries x 16
      {"levels", withLevels(3000), {{"ALG", 5, {}, {}}}, 24000 + 32000},
      // the Durbin-Watson test's expanded design: 3000 rows of the
      // intercept, X1 and two indicator columns, x 8
      {"expanded", withLevels(3000), {{"ALG", 5, {}, {}}, {"DW_TEST", 1, {}, {}}}, 3000 * 4 * 8},
      // RESET with the cubes on 900 rows: Z of 900 rows x (intercept, X1,
      // X2, the fitted values squared and cubed) and f = Z beta, x 8
      {"RESET", residualData(900), {{"ALG", 1, {}, {}}, {"RESET_TEST", 3, {}, {}}}, 900 * 6 * 8},
      // RESET with the cubes on 3000 rows (over 1023: the row-block QR): Z
      // of [1 X1 X2 f^2 f^3] and f = Z beta, 3000 x 6 x 8, held with the one
      // block of [Z Y], 3000 x 6 x 8, and its 6 x 6 triangle, x 8
      {"RESET blocked QR", residualData(3000), {{"ALG", 1, {}, {}}, {"RESET_TEST", 3, {}, {}}}, 2 * 3000 * 6 * 8 + 288},
  };
  for (const auto& c : cases) {
    const auto report = zfntest::allocatorReportOf([&] { train(c.data, c.params); });
    EXPECT_GE(zfntest::peakBytesOf(report, "KIBMLRDriverPop"), c.bound) << c.what;
  }
}

// Coordinate descent takes its coefficient vectors and coordinate order from
// the allocator it is given, once for the fit: for p = 301 coefficients the
// three vectors of 302 doubles (each starts at an even offset) and the 301
// positions, 3 x 302 x 8 + 301 x 8 = 9656 bytes. The Gram product and the
// design are the matrix library's.
TEST(LinearRegression, CoordinateDescentWorksInTheGivenAllocator) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("CoordinateDescentTestAllocator", options);
  const Eigen::Index n = 400, p = 301;
  ZFN_KIB::dense_sparse_matrix::DSMatrix X(*node);
  X.colDense.resize(n, p);
  Eigen::VectorXd y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    X.colDense(i, 0) = 1.0;
    for (Eigen::Index j = 1; j < p; ++j) X.colDense(i, j) = std::sin(0.37 * static_cast<double>(i * j + j));
    y[i] = std::cos(0.11 * static_cast<double>(i));
  }
  ZFN_KIB::MLR::MLRENetSettings settings;
  settings.lambda = 0.1;
  settings.maxIteration = 3;
  const Eigen::VectorXd beta = ZFN_KIB::MLR::MLRENetRegularizer::cdSolver(X, y, settings, *node);
  EXPECT_EQ(beta.size(), p);
  EXPECT_EQ(beta[0], 0.0);  // the intercept coordinate is never updated
  EXPECT_GE(node->peak_bytes(), 3u * 302u * 8u + 301u * 8u);
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// The loader makes the objects it loads in its allocator, and a fold's
// held-out rows are coded there: the row lists of the recorded levels and
// the indicator entries, asked for before the first cell is read.
TEST(LinearRegression, LoadedFoldDataLivesInTheLoadersAllocator) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("MLRLoaderTestAllocator", options);
  constexpr int held = 3000;
  std::vector<double> y, x;
  std::vector<std::string> c;
  // six training rows of the levels b, g, r (b the reference), then 3000
  // held-out rows of g and r
  for (int i = 0; i < 6 + held; ++i) {
    y.push_back(1.0 + i % 7);
    x.push_back(std::sin(0.3 * i));
    c.push_back(i < 6 ? std::string(1, "bgr"[i % 3]) : std::string(1, "gr"[i % 2]));
  }
  const TableHandle data = kibtest::makeTable("DATA", {doubles("Y", y), doubles("X", x), texts("C", c)});
  const ZFN_KIB::Utility::DataTableAdaptView whole(data.get());
  ZFN_KIB::MLR::MLR_ARGUMENT argument;
  argument.algorithm = ZFN_KIB::MLR::MLR_ALG_QR;
  const std::vector<bool> mask{false, false, true};
  ZFN_KIB::MLR::MLRFeatureNames names;
  ZFN_KIB::MLR::MLRDataLoader loader(*node);
  const ZFN_KIB::MLR::MLRDataLoader::Args args{&argument, &mask, &names, true};
  qtk::vector<std::uint64_t> trainRows, heldRows;
  for (std::uint64_t r = 0; r < 6; ++r) trainRows.push_back(r);
  for (std::uint64_t r = 6; r < 6 + held; ++r) heldRows.push_back(r);
  const ZFN_KIB::Utility::DataTableRowMappingView train(&whole, trainRows);
  const ZFN_KIB::Utility::DataTableRowMappingView heldOut(&whole, heldRows);
  const ZFN_KIB::Utility::DataTableColFilterView features(&heldOut, 0, 1, 1);
  const ZFN_KIB::Utility::DataTableColFilterView response(&heldOut, 0, 1, 0);
  {
    const auto trained = loader.loadTrainData(train, args, 0);
    const std::uint64_t before = node->bytes_in_use();
    {
      const auto predict = loader.loadPredictData(features, args, 0);
      ASSERT_EQ(predict->X.sparse().cols(), 2);  // g, r
      EXPECT_EQ(predict->X.sparse().nonZeros(), held);
      // the object itself stays; the 3000 rows' row numbers (8 bytes each)
      // and indicator entries (16 bytes each) were held together
      EXPECT_GE(node->bytes_in_use(), before + sizeof(ZFN_KIB::MLR::MLRPredictData));
      EXPECT_GE(node->peak_bytes(), before + 3000u * (8u + 16u));
      const auto compare = loader.loadCompareData(response, args, 0);
      EXPECT_EQ(compare->response.size(), held);
      EXPECT_GE(node->bytes_in_use(),
                before + sizeof(ZFN_KIB::MLR::MLRPredictData) + sizeof(ZFN_KIB::MLR::MLRCompareData));
    }
    EXPECT_EQ(node->bytes_in_use(), before);
    // asked for first: the dense part of 3000 rows x 2 and per row a row
    // number and an indicator entry, 3000 x (16 + 24) bytes
    node->set_limit(before + 100000);
    EXPECT_NE(kibtest::textOf([&] {
                loader.loadPredictData(features, args, 0);
              }).find("linear regression prediction data of 3000 rows"),
              std::string::npos);
    node->set_limit(0);
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// In dense mode the indicator columns are part of the dense design, which is
// asked for once its width is known: 3000 rows of the intercept, X and the
// 99 indicator columns of a 100-level column, 3000 x 101 x 8 = 2424000
// bytes, refused under a limit 1000000 above the loader's start (the first
// request, 3000 x (16 + 8 + 24) bytes, passes).
TEST(LinearRegression, DenseDesignIsAskedForFirst) {
  constexpr int n = 3000;
  std::vector<double> y, x;
  std::vector<std::string> c;
  for (int i = 0; i < n; ++i) {
    y.push_back(1.0 + i % 7);
    x.push_back(std::sin(0.3 * i));
    c.push_back("L" + std::to_string(i % 100));
  }
  const TableHandle data = kibtest::makeTable("DATA", {doubles("Y", y), doubles("X", x), texts("C", c)});
  const ZFN_KIB::Utility::DataTableAdaptView whole(data.get());
  ZFN_KIB::MLR::MLR_ARGUMENT argument;
  argument.algorithm = ZFN_KIB::MLR::MLR_ALG_QR;
  const std::vector<bool> mask{false, false, true};
  ZFN_KIB::MLR::MLRFeatureNames names;
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("MLRDenseDesignTestAllocator", options);
  ZFN_KIB::MLR::MLRDataLoader loader(*node);
  const ZFN_KIB::MLR::MLRDataLoader::Args args{&argument, &mask, &names, false};
  EXPECT_EQ(loader.loadTrainData(whole, args, 0)->X.dense().cols(), 101);
  node->set_limit(node->bytes_in_use() + 1000000);
  EXPECT_NE(
      kibtest::textOf([&] { loader.loadTrainData(whole, args, 0); }).find("linear regression design of 3000 x 101"),
      std::string::npos);
  node->set_limit(0);
}

// The design reduced to the active columns for the t-values is asked for
// before it is sized: 3000 rows of 3 of the 5 dense columns, 3000 x 3 x 8 =
// 72000 bytes, refused under a limit 10000 above what the node holds; the
// same columns without a limit.
TEST(LinearRegression, ReducedDesignIsAskedForFirst) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("MLRReducedDesignTestAllocator", options);
  ZFN_KIB::dense_sparse_matrix::DSMatrix X(*node);
  X.colDense.resize(3000, 5);
  for (Eigen::Index i = 0; i < 3000; ++i)
    for (Eigen::Index j = 0; j < 5; ++j) X.colDense(i, j) = std::sin(0.1 * static_cast<double>(i + 7 * j));
  const std::vector<std::uint64_t> columns{0, 2, 4};
  const auto reduced = ZFN_KIB::MLR::mlrSelectColumns(X, columns, *node);
  ASSERT_EQ(reduced->dense().cols(), 3);
  for (Eigen::Index k = 0; k < 3; ++k) EXPECT_EQ(reduced->dense().col(k), X.colDense.col(2 * k));
  node->set_limit(node->bytes_in_use() + 10000);
  EXPECT_NE(kibtest::textOf([&] {
              ZFN_KIB::MLR::mlrSelectColumns(X, columns, *node);
            }).find("Memory allocation failed:linear regression reduced design of 3000 x 3"),
            std::string::npos);
  node->set_limit(0);
}

}  // namespace linear_regression_test
