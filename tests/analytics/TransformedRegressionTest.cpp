// Transformed-linear regressions (EXPREGRESSION, GEOREGRESSION, LNREGRESSION,
// POLYNOMIALREGRESSION and their forecasts): fits with ALG 0, 1, 2 and 5
// against numpy lstsq / polyfit and statsmodels OLS of the linearised model
// (TransformedRegressionFixtures.py), the exact vectors y = 2 e^(0.5 x) and
// y = 3 x^2, the degree search against scikit-learn's cross-validation,
// forecasts from the indexed, named and PMML model tables, per-group runs,
// and the refusals of the drivers.
#include <gtest/gtest.h>

#include "Utilities/EigenCommon/EigenCommon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "Regression/NonLinearRegression/ParallelJobFactory.h"
#include "Regression/RegressionLeastSquares.h"
#include "Regression/RegressionStateModel.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace transformed_regression_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::ParamRow;
using kibtest::TableHandle;

#include "TransformedRegressionFixtures.inc"

enum class K { Exp, Geo, Ln, Poly };

K kindOf(const std::string& k) { return k == "EXP" ? K::Exp : k == "GEO" ? K::Geo : k == "LN" ? K::Ln : K::Poly; }

::testing::AssertionResult close(double a, double b, double rel, double floor = 1e-12) {
  if (std::fabs(a - b) <= rel * std::max(std::fabs(b), floor)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b;
}

Col doubles(const std::string& name, const std::vector<double>& v) {
  Col c{name, 100, {}};
  for (double x : v) c.cells.emplace_back(x);
  return c;
}

Col ids(std::size_t n, int first = 1) {
  Col c{"ID", 73, {}};
  for (std::size_t i = 0; i < n; ++i) c.cells.emplace_back(first + static_cast<int>(i));
  return c;
}

// ID, Y, then X1, X2, ...
TableHandle dataOf(const std::vector<double>& y, const std::vector<std::vector<double>>& columns) {
  std::vector<Col> cols = {ids(y.size()), doubles("Y", y)};
  for (std::size_t j = 0; j < columns.size(); ++j) cols.push_back(doubles("X" + std::to_string(j + 1), columns[j]));
  return kibtest::makeTable("DATA", cols);
}

struct Outputs {
  explicit Outputs(bool named = true)
      : coef(kibtest::makeTable("COEFFICIENTS", {{"NAME", named ? 83 : 73, {}}, {"VALUE", 100, {}}})) {}
  TableHandle coef;
  TableHandle fitted = kibtest::makeTable("FITTED", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle stats = kibtest::makeTable("SIGNIFICANCE", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle pmml = kibtest::makeTable("PMML", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
};

void trainInto(K kind, const TableHandle& data, const std::vector<ParamRow>& rows, Outputs& o) {
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  switch (kind) {
    case K::Exp:
      kib.EXPREGRESSION(data, params, o.coef, o.fitted, o.stats, o.pmml);
      break;
    case K::Geo:
      kib.GEOREGRESSION(data, params, o.coef, o.fitted, o.stats, o.pmml);
      break;
    case K::Ln:
      kib.LNREGRESSION(data, params, o.coef, o.fitted, o.stats, o.pmml);
      break;
    case K::Poly:
      kib.POLYNOMIALREGRESSION(data, params, o.coef, o.fitted, o.stats, o.pmml);
      break;
  }
}

Outputs train(K kind, const TableHandle& data, const std::vector<ParamRow>& rows, bool named = true) {
  Outputs o(named);
  trainInto(kind, data, rows, o);
  return o;
}

std::string trainFailure(K kind, const TableHandle& data, const std::vector<ParamRow>& rows, bool named = true) {
  return kibtest::nonFatal([&] { train(kind, data, rows, named); });
}

TableHandle forecast(K kind, const TableHandle& data, const TableHandle& model, const std::vector<ParamRow>& rows) {
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  TableHandle result = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  switch (kind) {
    case K::Exp:
      kib.FORECASTWITHEXPR(data, model, params, result);
      break;
    case K::Geo:
      kib.FORECASTWITHGEOR(data, model, params, result);
      break;
    case K::Ln:
      kib.FORECASTWITHLNR(data, model, params, result);
      break;
    case K::Poly:
      kib.FORECASTWITHPOLYNOMIALR(data, model, params, result);
      break;
  }
  return result;
}

std::string forecastFailure(K kind, const TableHandle& data, const TableHandle& model,
                            const std::vector<ParamRow>& rows = {{"THREAD_NUMBER", 1, {}, {}}}) {
  return kibtest::nonFatal([&] { forecast(kind, data, model, rows); });
}

double stat(const Outputs& o, const std::string& name) {
  for (std::uint64_t r = 0; r < o.stats->size64(); ++r)
    if (kibtest::textAt(o.stats.get(), 0, r) == name) return kibtest::doubleAt(o.stats, 1, r);
  return std::nan("missing");
}

std::vector<double> coefficients(const Outputs& o) {
  std::vector<double> v;
  for (std::uint64_t r = 0; r < o.coef->size64(); ++r) v.push_back(kibtest::doubleAt(o.coef, 1, r));
  return v;
}

TEST(TransformedRegression, FitsMatchNumpyAndStatsmodels) {
  for (const TrCase& c : kTrCases) {
    for (int alg : {0, 1, 2, 5}) {
      SCOPED_TRACE(std::string(c.name) + " ALG " + std::to_string(alg));
      std::vector<ParamRow> rows = {{"ALG", alg, {}, {}}, {"ADJUSTED_R2", 1, {}, {}}};
      if (c.degree > 0) rows.push_back({"POLYNOMIAL_NUM", c.degree, {}, {}});
      const Outputs o = train(kindOf(c.kind), dataOf(c.y, c.columns), rows);
      const std::vector<double> coef = coefficients(o);
      ASSERT_EQ(coef.size(), c.coef.size());
      for (std::size_t k = 0; k < coef.size(); ++k) EXPECT_TRUE(close(coef[k], c.coef[k], 1e-9)) << k;
      ASSERT_EQ(o.fitted->size64(), c.y.size());
      for (std::size_t i = 0; i < c.y.size(); ++i)
        EXPECT_TRUE(close(kibtest::doubleAt(o.fitted, 1, i), c.fitted[i], 1e-9));
      EXPECT_TRUE(close(stat(o, "R2"), c.r2, 1e-9));
      EXPECT_TRUE(close(stat(o, "F"), c.f, 1e-9));
      EXPECT_TRUE(close(stat(o, "MSE"), c.mse, 1e-9));
      EXPECT_TRUE(close(stat(o, "RMSE"), std::sqrt(c.mse), 1e-9));
      EXPECT_TRUE(close(stat(o, "Adjusted R2"), c.adjustedR2, 1e-9));
      EXPECT_TRUE(close(stat(o, "MAE"), c.mae, 1e-9));
      EXPECT_TRUE(close(stat(o, "MAPE"), c.mape, 1e-9));
      // The F p-value belongs to the polynomial statistics only.
      if (kindOf(c.kind) == K::Poly)
        EXPECT_TRUE(close(stat(o, "F_PVALUE"), c.fPValue, 1e-7));
      else
        EXPECT_TRUE(std::isnan(stat(o, "F_PVALUE")));
      EXPECT_EQ(kibtest::textAt(o.stats.get(), 0, 0), "R2");
    }
  }
}

// y = 2 e^(0.5 x) gives b0 = 2, b1 = 0.5 and fitted values equal to y;
// y = 3 x^2 gives b0 = 3, b1 = 2 (geometric) and 0, 0, 3 (polynomial).
TEST(TransformedRegression, ExactVectors) {
  std::vector<double> x, yExp, ySquare;
  for (int i = 1; i <= 10; ++i) {
    x.push_back(i);
    yExp.push_back(2.0 * std::exp(0.5 * i));
    ySquare.push_back(3.0 * i * i);
  }
  const Outputs e = train(K::Exp, dataOf(yExp, {x}), {{"ALG", 1, {}, {}}});
  EXPECT_NEAR(kibtest::doubleAt(e.coef, 1, 0), 2.0, 1e-12);
  EXPECT_NEAR(kibtest::doubleAt(e.coef, 1, 1), 0.5, 1e-13);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_TRUE(close(kibtest::doubleAt(e.fitted, 1, i), yExp[i], 1e-12));
  const Outputs g = train(K::Geo, dataOf(ySquare, {x}), {{"ALG", 2, {}, {}}});
  EXPECT_NEAR(kibtest::doubleAt(g.coef, 1, 0), 3.0, 1e-12);
  EXPECT_NEAR(kibtest::doubleAt(g.coef, 1, 1), 2.0, 1e-12);
  const Outputs p = train(K::Poly, dataOf(ySquare, {x}), {{"POLYNOMIAL_NUM", 2, {}, {}}});
  const std::vector<double> b = coefficients(p);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_NEAR(b[0], 0.0, 1e-10);
  EXPECT_NEAR(b[1], 0.0, 1e-10);
  EXPECT_NEAR(b[2], 3.0, 1e-11);
  // A perfect fit: R2 1, F and its p-value -1, MSE 0.
  EXPECT_EQ(stat(p, "R2"), 1.0);
  EXPECT_EQ(stat(p, "F"), -1.0);
  EXPECT_EQ(stat(p, "F_PVALUE"), -1.0);
  EXPECT_NEAR(stat(p, "MSE"), 0.0, 1e-20);
  // A constant (linearised) response: R2 -1, the adjusted R2 formed from it,
  // 1 - 9/8 * 2 with n = 10 and p = 2; as many rows as coefficients: -1.
  const std::vector<double> flat(x.size(), 3.0);
  const Outputs c = train(K::Ln, dataOf(flat, {x}), {{"ADJUSTED_R2", 1, {}, {}}});
  EXPECT_EQ(stat(c, "R2"), -1.0);
  EXPECT_DOUBLE_EQ(stat(c, "Adjusted R2"), -1.25);
  const Outputs two = train(K::Ln, dataOf({3.0, 5.0}, {{1.0, 2.0}}), {{"ADJUSTED_R2", 1, {}, {}}});
  EXPECT_EQ(stat(two, "Adjusted R2"), -1.0);
  EXPECT_EQ(stat(two, "MSE"), -1.0);
  EXPECT_EQ(stat(two, "MAPE"), -1.0);
}

// Coefficient names: the intercept, the columns, the powers; keys 0 .. p with
// an integer key column.
TEST(TransformedRegression, CoefficientTableForms) {
  const TrCase& poly = kTrCases[3];
  const Outputs named = train(K::Poly, dataOf(poly.y, poly.columns), {{"POLYNOMIAL_NUM", 2, {}, {}}});
  ASSERT_EQ(named.coef->size64(), 3u);
  EXPECT_EQ(kibtest::textAt(named.coef.get(), 0, 0), "__KIB_INTERCEPT__");
  EXPECT_EQ(kibtest::textAt(named.coef.get(), 0, 1), "X1__KIB_DELIMIT__1");
  EXPECT_EQ(kibtest::textAt(named.coef.get(), 0, 2), "X1__KIB_DELIMIT__2");
  const Outputs indexed = train(K::Poly, dataOf(poly.y, poly.columns), {{"POLYNOMIAL_NUM", 2, {}, {}}}, false);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(kibtest::doubleAt(indexed.coef, 0, r), r);
  const TrCase& exp = kTrCases[0];
  const Outputs e = train(K::Exp, dataOf(exp.y, exp.columns), {{"ALG", 1, {}, {}}});
  EXPECT_EQ(kibtest::textAt(e.coef.get(), 0, 1), "X1");
  EXPECT_EQ(kibtest::textAt(e.coef.get(), 0, 2), "X2");
}

// A degree given only as VARIABLE_NUM is the degree fitted.
TEST(TransformedRegression, VariableNumIsThePolynomialDegree) {
  const TrCase& c = kTrCases[3];
  const Outputs o = train(K::Poly, dataOf(c.y, c.columns), {{"VARIABLE_NUM", 3, {}, {}}});
  const std::vector<double> coef = coefficients(o);
  ASSERT_EQ(coef.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(close(coef[k], c.coef[k], 1e-9));
  // An invalid POLYNOMIAL_NUM falls back to VARIABLE_NUM; without both the
  // missing VARIABLE_NUM is reported.
  EXPECT_EQ(
      coefficients(train(K::Poly, dataOf(c.y, c.columns), {{"POLYNOMIAL_NUM", 0, {}, {}}, {"VARIABLE_NUM", 2, {}, {}}}))
          .size(),
      3u);
  EXPECT_NE(trainFailure(K::Poly, dataOf(c.y, c.columns), {{"POLYNOMIAL_NUM", 0, {}, {}}}).find("VARIABLE_NUM"),
            std::string::npos);
}

// ALG 0 on a singular system (a repeated column) takes the QR solution.
TEST(TransformedRegression, SingularNormalEquationsStayFinite) {
  const TrCase& c = kTrCases[0];
  const Outputs o = train(K::Exp, dataOf(c.y, {c.columns[0], c.columns[0]}), {{"ALG", 0, {}, {}}});
  for (double b : coefficients(o)) EXPECT_TRUE(std::isfinite(b));
  for (std::size_t i = 0; i < c.y.size(); ++i) EXPECT_TRUE(std::isfinite(kibtest::doubleAt(o.fitted, 1, i)));
}

struct Refusal {
  const char* name;
  K kind;
  std::vector<double> y;
  std::vector<std::vector<double>> columns;
  std::vector<ParamRow> params;
  const char* message;  // a part of the error text
};

TEST(TransformedRegression, TrainingRefusals) {
  const std::vector<double> x = {1, 2, 3, 4, 5}, y = {2, 3, 5, 7, 11};
  const std::vector<Refusal> cases = {
      {"zero response", K::Exp, {2, 3, 0, 7, 11}, {x}, {{"ALG", 1, {}, {}}}, "row 3 contains value 0"},
      {"negative x", K::Geo, y, {{1, -2, 3, 4, 5}}, {{"ALG", 1, {}, {}}}, "Column X: row 2 contains value -2"},
      {"negative y", K::Geo, {2, 3, 5, 7, -11}, {x}, {{"ALG", 1, {}, {}}}, "Column Y: row 5"},
      {"zero x", K::Ln, y, {{1, 2, 0, 4, 5}}, {{"ALG", 1, {}, {}}}, "Column X: row 3"},
      {"two features", K::Geo, y, {x, x}, {{"ALG", 1, {}, {}}}, "Column size 4 of table DATA"},
      {"short", K::Poly, {1, 2, 3}, {{1, 2, 3}}, {{"POLYNOMIAL_NUM", 3, {}, {}}}, "fitting 4 coefficients"},
      {"one row", K::Poly, {1}, {{1}}, {{"POLYNOMIAL_NUM", 3, {}, {}}}, "fitting 4 coefficients"},
      {"ALG 3", K::Ln, y, {x}, {{"ALG", 3, {}, {}}}, "ALG"},
      {"PMML_EXPORT 3", K::Ln, y, {x}, {{"PMML_EXPORT", 3, {}, {}}}, "PMML_EXPORT"},
      {"THREAD_NUMBER 513", K::Ln, y, {x}, {{"THREAD_NUMBER", 513, {}, {}}}, "THREAD_NUMBER"},
      // the common settings are checked in the order SEED, thread count,
      // the statistic switches, PMML_EXPORT: the first invalid one is named
      {"THREAD_NUMBER before ADJUSTED_R2",
       K::Exp,
       y,
       {x},
       {{"ADJUSTED_R2", 5, {}, {}}, {"THREAD_NUMBER", 513, {}, {}}},
       "Value [513] of parameter THREAD_NUMBER"},
      {"THREAD_NUMBER before PMML_EXPORT",
       K::Poly,
       y,
       {x},
       {{"POLYNOMIAL_NUM", 1, {}, {}}, {"PMML_EXPORT", 3, {}, {}}, {"THREAD_NUMBER", 0, {}, {}}},
       "Value [0] of parameter THREAD_NUMBER"},
      {"SEED before THREAD_NUMBER",
       K::Ln,
       y,
       {x},
       {{"THREAD_NUMBER", 513, {}, {}}, {"SEED", -1, {}, {}}},
       "Value [-1] of parameter SEED"},
      {"VARIABLE_NUM 3 of 2", K::Exp, y, {x, x}, {{"VARIABLE_NUM", 3, {}, {}}}, "VARIABLE_NUM"},
      {"VARIABLE_NUM 0 of 2", K::Exp, y, {x, x}, {{"VARIABLE_NUM", 0, {}, {}}}, "Value [0] of parameter VARIABLE_NUM"},
      // fewer terms than independent columns: refused before the design is
      // made, in words
      {"VARIABLE_NUM 1 of 2",
       K::Exp,
       y,
       {x, x},
       {{"VARIABLE_NUM", 1, {}, {}}},
       "KIB error[73001013]:Invalid Parameter: VARIABLE_NUM 1 is below the 2 independent columns of table DATA: every "
       "independent column is a term of the model, so leave VARIABLE_NUM out or set it to 2."},
      {"VARIABLE_NUM with SELECTED_FEATURES",
       K::Exp,
       y,
       {x, x},
       {{"VARIABLE_NUM", 2, {}, {}}, {"SELECTED_FEATURES", {}, {}, "X1,X2"}},
       "SELECTED_FEATURES and VARIABLE_NUM shouldn't be used at the same time"},
      {"no degree", K::Poly, y, {x}, {{"ALG", 1, {}, {}}}, "VARIABLE_NUM"},
      {"empty parameters", K::Ln, y, {x}, {}, "Input table PARAMETERS is empty"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(trainFailure(c.kind, dataOf(c.y, c.columns), c.params).find(c.message), std::string::npos)
        << trainFailure(c.kind, dataOf(c.y, c.columns), c.params);
  }
  // SELECTED_FEATURES needs a name-keyed coefficient table; the ID cannot be
  // the dependent variable; a NULL is refused.
  EXPECT_NE(trainFailure(K::Exp, dataOf(y, {x}), {{"SELECTED_FEATURES", {}, {}, "X1"}}, false).find("not a string"),
            std::string::npos);
  EXPECT_NE(trainFailure(K::Ln, dataOf(y, {x}), {{"DEPENDENT_VARIABLE", {}, {}, "ID"}}).find("ID column CANNOT"),
            std::string::npos);
  TableHandle withNull = kibtest::makeTable("DATA", {ids(3), doubles("Y", {1, 2, 3}), {"X1", 100, {1.0, Cell(), 3.0}}});
  EXPECT_NE(trainFailure(K::Ln, withNull, {{"ALG", 1, {}, {}}}).find("Column X1 contains null value"),
            std::string::npos);
}

// A response that is not finite is refused naming its row, column and table,
// as the other regressions refuse it (no NaN coefficients with success);
// where the kind needs values greater than zero, NaN and -inf meet that
// check instead. An infinite independent value is refused the same way.
TEST(TransformedRegression, ResponsesThatAreNotFiniteAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<double> x = {1, 2, 3, 4, 5};
  const std::vector<ParamRow> params = {{"ALG", 1, {}, {}}, {"POLYNOMIAL_NUM", 1, {}, {}}};
  struct Case {
    K kind;
    double value;
    bool inResponse;
    std::string message;
  };
  const std::string notFinite = " of column Y of table DATA is not a finite number";
  const std::vector<Case> cases = {
      {K::Ln, nan, true, "row 3" + notFinite},
      {K::Ln, inf, true, "row 3" + notFinite},
      {K::Ln, -inf, true, "row 3" + notFinite},
      {K::Poly, nan, true, "row 3" + notFinite},
      {K::Poly, -inf, true, "row 3" + notFinite},
      {K::Exp, inf, true, "row 3" + notFinite},
      {K::Geo, inf, true, "row 3" + notFinite},
      {K::Exp, nan, true, "Column Y: row 3 contains value nan"},
      {K::Geo, -inf, true, "Column Y: row 3 contains value -inf"},
      {K::Poly, inf, false, "row 3 of column X1 of table DATA is not a finite number"},
      {K::Exp, nan, false, "row 3 of column X1 of table DATA is not a finite number"},
      {K::Geo, inf, false, "row 3 of column X1 of table DATA is not a finite number"},
      {K::Ln, nan, false, "Column X: row 3 contains value nan"},
  };
  for (const Case& c : cases) {
    std::vector<double> y = {2, 3, 5, 7, 11}, xs = x;
    (c.inResponse ? y : xs)[2] = c.value;
    const std::string failure = trainFailure(c.kind, dataOf(y, {xs}), params);
    EXPECT_NE(failure.find(c.message), std::string::npos)
        << static_cast<int>(c.kind) << " " << c.value << " " << c.inResponse << ": " << failure;
  }
}

// A polynomial whose powers of a finite x pass the largest double has no
// design to fit (every coefficient was NaN or 0 and the statistics NaN, exit
// 0): it is refused naming the lowest power that is not finite, its row and
// column and the degree's parameter. 1000^102 = 1e306 is a double, 1000^103
// is not; (-1000)^103 is -inf; 3^647 is the first power of 3 beyond
// 1.797e308 (log(1.797e308) / log(3) = 646.07).
TEST(TransformedRegression, PowersThatAreNotFiniteAreRefused) {
  struct Case {
    double x;
    std::vector<ParamRow> params;
    std::string message;
  };
  const std::string where = " of row 3 of column X1 of table DATA is not a finite number";
  const std::vector<Case> cases = {
      {1000, {{"POLYNOMIAL_NUM", 200, {}, {}}}, "Invalid value:1000, the power 103" + where + " (POLYNOMIAL_NUM 200)"},
      {-1000,
       {{"POLYNOMIAL_NUM", 103, {}, {}}, {"ALG", 2, {}, {}}},
       "Invalid value:-1000, the power 103" + where + " (POLYNOMIAL_NUM 103)"},
      {1000, {{"POLYNOMIAL_NUM", 200, {}, {}}, {"ALG", 0, {}, {}}}, "the power 103" + where},
      {1000, {{"POLYNOMIAL_NUM", 200, {}, {}}, {"ALG", 5, {}, {}}}, "the power 103" + where},
      {1000, {{"VARIABLE_NUM", 150, {}, {}}}, "the power 103" + where + " (VARIABLE_NUM 150)"},
      {3, {{"POLYNOMIAL_NUM", 1000, {}, {}}}, "Invalid value:3, the power 647" + where + " (POLYNOMIAL_NUM 1000)"},
  };
  for (const Case& c : cases) {
    std::vector<double> x(1200), y(1200);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = 0.001 * static_cast<double>(i);
      y[i] = 1.0 + 0.5 * x[i];
    }
    x[2] = c.x;
    const std::string failure = trainFailure(K::Poly, dataOf(y, {x}), c.params);
    EXPECT_NE(failure.find(c.message), std::string::npos) << c.x << ": " << failure;
  }
}

// A design of finite values whose squares add up past the largest double
// (1e308^2, or the square 1e200 of the quadratic's x = 1e100 squared again)
// has no finite inner products: its coefficients came out 1 and 0, or NaN,
// with exit 0, in every ALG. It is refused naming the column (the power of a
// polynomial), the value and its row. 1e150 beside 1 .. 5 (squares up to
// 1e300) is no such design.
TEST(TransformedRegression, DesignsWhoseSquaresPassTheLargestDoubleAreRefused) {
  struct Case {
    K kind;
    double x;
    std::vector<ParamRow> params;
    std::string message;  // empty: fitted
  };
  const std::string where = " of table DATA add up past the largest double (the largest in row 6)";
  std::vector<Case> cases;
  for (const int alg : {0, 1, 2, 5}) {
    cases.push_back({K::Exp, 1e308, {{"ALG", alg, {}, {}}}, "Invalid value:1e+308, the squares of column X1" + where});
    cases.push_back({K::Poly,
                     1e100,
                     {{"ALG", alg, {}, {}}, {"POLYNOMIAL_NUM", 2, {}, {}}},
                     "Invalid value:1e+100, the squares of the power 2 of column X1" + where + " (POLYNOMIAL_NUM 2)"});
  }
  cases.push_back({K::Poly,
                   -1e200,
                   {{"POLYNOMIAL_NUM", 1, {}, {}}},
                   "Invalid value:-1e+200, the squares of column X1" + where + " (POLYNOMIAL_NUM 1)"});
  cases.push_back({K::Exp, 1e150, {{"ALG", 1, {}, {}}}, ""});
  for (const Case& c : cases) {
    const std::vector<double> x = {1, 2, 3, 4, 5, c.x}, y = {2, 3, 4, 5, 6, 7};
    const std::string failure = trainFailure(c.kind, dataOf(y, {x}), c.params);
    if (c.message.empty())
      EXPECT_EQ(failure.find("add up past"), std::string::npos) << c.x << ": " << failure;
    else
      EXPECT_NE(failure.find(c.message), std::string::npos) << c.x << ": " << failure;
  }
}

// The caller's data table keeps its columns, order and rows; without an ID
// the fitted table stays empty.
TEST(TransformedRegression, CallerTablesStayUnchanged) {
  const TrCase& c = kTrCases[2];
  TableHandle data = kibtest::makeTable("DATA", {ids(c.y.size()), doubles("X1", c.columns[0]), doubles("Y", c.y)});
  const Outputs o = train(K::Ln, data, {{"DEPENDENT_VARIABLE", {}, {}, "Y"}});
  EXPECT_TRUE(close(kibtest::doubleAt(o.coef, 1, 1), c.coef[1], 1e-9));
  ASSERT_EQ(data->getColumnCount(), 3u);
  EXPECT_EQ(data->size64(), c.y.size());
  EXPECT_EQ(kibtest::textAt(data.get(), 1, 0), kibtest::textAt(data.get(), 1, 0));
  EXPECT_EQ(std::string(data->getColumn(1)->getName()), "X1");
  EXPECT_EQ(kibtest::doubleAt(data, 1, 0), c.columns[0][0]);

  TableHandle noId = kibtest::makeTable("DATA", {doubles("Y", c.y), doubles("X1", c.columns[0])});
  const Outputs n = train(K::Ln, noId, {{"HAS_ID", 0, {}, {}}});
  EXPECT_TRUE(close(kibtest::doubleAt(n.coef, 1, 0), c.coef[0], 1e-9));
  EXPECT_EQ(n.fitted->size64(), 0u);
  EXPECT_EQ(noId->getColumnCount(), 2u);
  EXPECT_EQ(noId->size64(), c.y.size());
}

// The model tables written as named, indexed and PMML forecast alike, and
// equal the model's formula.
TEST(TransformedRegression, ModelTablesRoundTrip) {
  const std::vector<double> xs = {0.8, 1.7, 2.5, 4.1};
  for (const TrCase& c : kTrCases) {
    SCOPED_TRACE(c.name);
    const K kind = kindOf(c.kind);
    std::vector<ParamRow> rows = {{"PMML_EXPORT", 2, {}, {}}};
    if (c.degree > 0) rows.push_back({"POLYNOMIAL_NUM", c.degree, {}, {}});
    const Outputs named = train(kind, dataOf(c.y, c.columns), rows);
    const Outputs indexed = train(kind, dataOf(c.y, c.columns), rows, false);
    std::vector<Col> cols = {ids(xs.size(), 100)};
    for (std::size_t j = 0; j < c.columns.size(); ++j) {
      std::vector<double> v;
      for (double x : xs) v.push_back(x + static_cast<double>(j));
      cols.push_back(doubles("X" + std::to_string(j + 1), v));
    }
    TableHandle fresh = kibtest::makeTable("NEW", cols);
    const TableHandle a = forecast(kind, fresh, named.coef, {{"THREAD_NUMBER", 1, {}, {}}});
    const TableHandle b = forecast(kind, fresh, indexed.coef, {{"THREAD_RATIO", {}, 0.5, {}}});
    const TableHandle p = forecast(kind, fresh, named.pmml, {{"MODEL_FORMAT", 1, {}, {}}});
    ASSERT_EQ(a->size64(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const double x = xs[i];
      double expected = 0;
      switch (kind) {
        case K::Exp:
          expected = c.coef[0] * std::exp(c.coef[1] * x + c.coef[2] * (x + 1));
          break;
        case K::Geo:
          expected = c.coef[0] * std::pow(x, c.coef[1]);
          break;
        case K::Ln:
          expected = c.coef[0] + c.coef[1] * std::log(x);
          break;
        case K::Poly:
          expected = c.coef[0] + c.coef[1] * x + c.coef[2] * x * x + c.coef[3] * x * x * x;
          break;
      }
      EXPECT_EQ(kibtest::doubleAt(a, 0, i), 100 + static_cast<int>(i));
      EXPECT_TRUE(close(kibtest::doubleAt(a, 1, i), expected, 1e-9));
      EXPECT_EQ(kibtest::doubleAt(b, 1, i), kibtest::doubleAt(a, 1, i));
      EXPECT_TRUE(close(kibtest::doubleAt(p, 1, i), expected, 1e-12));
    }
  }
}

// The PMML data dictionary describes each column by its own type: integer
// columns as "integer", double ones as "double".
TEST(TransformedRegression, PmmlFieldsKeepTheColumnTypes) {
  Col y{"Y", 73, {}}, x1{"X1", 73, {}};
  for (int i = 1; i <= 6; ++i) {
    y.cells.emplace_back(i * i + 1);
    x1.cells.emplace_back(i);
  }
  const TableHandle data = kibtest::makeTable("DATA", {ids(6), y, x1, doubles("X2", {0.5, 1.5, 1.0, 3.0, 2.5, 4.0})});
  const Outputs o = train(K::Exp, data, {{"PMML_EXPORT", 1, {}, {}}});
  const std::string text = kibtest::textAt(o.pmml.get(), 1, 0);
  for (const char* field : {"<DataField name=\"Y\" optype=\"continuous\" dataType=\"integer\"",
                            "<DataField name=\"X1\" optype=\"continuous\" dataType=\"integer\"",
                            "<DataField name=\"X2\" optype=\"continuous\" dataType=\"double\""})
    EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
}

// The kept regression model's name-keyed rows: the missing-value pieces are
// joined in ascending ROW_INDEX order, a repeated index keeps the later
// piece and an absent index adds nothing (1 and 2 give what 0 and 1 would).
TEST(TransformedRegression, StateModelMissingValuePieces) {
  const std::string first = R"({"ROW_INDEX":1,"CONTENT":"ab"})", second = R"({"ROW_INDEX":2,"CONTENT":"cd"})",
                    again = R"({"ROW_INDEX":2,"CONTENT":"ef"})";
  const TableHandle model = kibtest::makeTable(
      "MODEL",
      {{"NAME", 83, {"__KIB_INTERCEPT__", "A__KIB_DELIMIT__x", "A__KIB_DELIMIT__y", "B", second, first, again}},
       {"VALUE", 100, {1.0, 2.0, 3.0, 4.0, Cell(), Cell(), Cell()}}});
  ZFN_KIB::RegressionStateModel state;
  state.readModelFromCoeKeyTab(model.get());
  EXPECT_EQ(state.missingValueModel, "abef");
  EXPECT_EQ(state.coefficientMap.size(), 4u);
  EXPECT_EQ(state.coefficientMap.at("A__KIB_DELIMIT__y"), 3.0);
  EXPECT_EQ(state.categoricalLevels.at("A"), (std::set<std::string>{"x", "y"}));
  const TableHandle broken = kibtest::makeTable("MODEL", {{"NAME", 83, {"{ROW_INDEX"}}, {"VALUE", 100, {Cell()}}});
  EXPECT_NE(kibtest::messageOf([&] {
              ZFN_KIB::RegressionStateModel().readModelFromCoeKeyTab(broken.get());
            }).find("parse missing value model failed."),
            std::string::npos);
}

TEST(TransformedRegression, ForecastRefusals) {
  TableHandle model = kibtest::makeTable("M", {{"ID", 73, {0, 1}}, {"VALUE", 100, {1.0, 2.0}}});
  TableHandle data = kibtest::makeTable("NEW", {ids(4), doubles("X1", {1, 2, 3, 0})});
  EXPECT_NE(forecastFailure(K::Ln, data, model).find("row 4 contains value 0"), std::string::npos);
  TableHandle negative = kibtest::makeTable("NEW", {ids(1), doubles("X1", {-8})});
  TableHandle half = kibtest::makeTable("M", {{"ID", 73, {0, 1}}, {"VALUE", 100, {2.0, 0.5}}});
  EXPECT_NE(forecastFailure(K::Geo, negative, half).find("Column 1 contains invalid value -8"), std::string::npos);
  TableHandle square = kibtest::makeTable("M", {{"ID", 73, {0, 1}}, {"VALUE", 100, {2.0, 2.0}}});
  EXPECT_EQ(kibtest::doubleAt(forecast(K::Geo, negative, square, {{"THREAD_NUMBER", 1, {}, {}}}), 1, 0), 128.0);
  // Coefficient counts: the exponential kind takes one per data column.
  TableHandle two = kibtest::makeTable("NEW", {ids(1), doubles("X1", {1}), doubles("X2", {2})});
  EXPECT_NE(forecastFailure(K::Exp, two, model).find("VARIABLE_NUM 2 is not equal"), std::string::npos);
  TableHandle three = kibtest::makeTable("M", {{"ID", 73, {0, 1, 2}}, {"VALUE", 100, {1.0, 2.0, 3.0}}});
  EXPECT_NE(forecastFailure(K::Ln, data, three).find("VARIABLE_NUM 1"), std::string::npos);
  // Position-keyed: every key 0 .. p; a repeated key uses its first row.
  TableHandle gap = kibtest::makeTable("M", {{"ID", 73, {0, 1, 3}}, {"VALUE", 100, {1.0, 2.0, 3.0}}});
  EXPECT_NE(forecastFailure(K::Poly, data, gap).find("invalid ID 2"), std::string::npos);
  TableHandle shuffled = kibtest::makeTable("M", {{"ID", 73, {2, 0, 1}}, {"VALUE", 100, {3.0, 1.0, 2.0}}});
  EXPECT_EQ(kibtest::doubleAt(forecast(K::Poly, data, shuffled, {{"THREAD_NUMBER", 1, {}, {}}}), 1, 1),
            1.0 + 2.0 * 2 + 3.0 * 4);
  // Name-keyed: a name without a data column, a power without a slot.
  TableHandle unknown = kibtest::makeTable("M", {{"NAME", 83, {"__KIB_INTERCEPT__", "Z"}}, {"VALUE", 100, {1.0, 2.0}}});
  EXPECT_NE(forecastFailure(K::Ln, data, unknown).find("invalid ID Z"), std::string::npos);
  TableHandle far =
      kibtest::makeTable("M", {{"NAME", 83, {"__KIB_INTERCEPT__", "X1__KIB_DELIMIT__5"}}, {"VALUE", 100, {1.0, 2.0}}});
  EXPECT_NE(forecastFailure(K::Poly, data, far).find("X1__KIB_DELIMIT__5"), std::string::npos);
  TableHandle word = kibtest::makeTable(
      "M", {{"NAME", 83, {"__KIB_INTERCEPT__", "X1__KIB_DELIMIT__two"}}, {"VALUE", 100, {1.0, 2.0}}});
  EXPECT_NE(forecastFailure(K::Poly, data, word).find("X1__KIB_DELIMIT__two"), std::string::npos);
  // A table of three columns (ID, names, values) has names where the values
  // are read: refused (it scored every row 0), keyed by position or by name.
  TableHandle threeColumns = kibtest::makeTable(
      "COEFFICIENTS", {{"ID", 73, {0, 1, 2}},
                       {"VARIABLE_NAME", 83, {"__KIB_INTERCEPT__", "X1__KIB_DELIMIT__1", "X1__KIB_DELIMIT__2"}},
                       {"COEFFICIENT_VALUE", 100, {1.5, 2.0, 0.5}}});
  TableHandle namedThree = kibtest::makeTable(
      "COEFFICIENTS",
      {{"NAME", 83, {"__KIB_INTERCEPT__", "X1"}}, {"NOTE", 83, {"a", "b"}}, {"COEFFICIENT_VALUE", 100, {1.5, 2.0}}});
  for (const auto& [kind, m, name] :
       {std::tuple{K::Poly, threeColumns, "VARIABLE_NAME"}, std::tuple{K::Exp, threeColumns, "VARIABLE_NAME"},
        std::tuple{K::Poly, namedThree, "NOTE"}, std::tuple{K::Ln, namedThree, "NOTE"}}) {
    const std::string text = forecastFailure(kind, data, m);
    EXPECT_NE(text.find(std::string("Invalid column type:") + name + " is not a numeric column."), std::string::npos)
        << text;
  }
  // Narrow tables, empty data, a NULL, bad parameters, an unreadable PMML text.
  // A data table without the design's columns (or an exponential model of the
  // intercept alone, whose design has none) is refused by the data copy.
  TableHandle idOnly = kibtest::makeTable("NEW", {ids(2)});
  TableHandle interceptOnly = kibtest::makeTable("M", {{"ID", 73, {0}}, {"VALUE", 100, {1.0}}});
  for (const auto& [kind, m] : {std::pair{K::Ln, model}, std::pair{K::Exp, interceptOnly}}) {
    const std::string text = forecastFailure(kind, idOnly, m);
    EXPECT_NE(text.find("Internal error."), std::string::npos) << text;
    EXPECT_NE(text.find("Column index is out of range"), std::string::npos) << text;
  }
  TableHandle oneColumn = kibtest::makeTable("M", {{"ID", 73, {0}}});
  EXPECT_NE(forecastFailure(K::Ln, data, oneColumn).find("Column size 1 of table M"), std::string::npos);
  TableHandle empty = kibtest::makeTable("NEW", {{"ID", 73, {}}, {"X1", 100, {}}});
  EXPECT_NE(forecastFailure(K::Ln, empty, model).find("Input table NEW is empty"), std::string::npos);
  TableHandle withNull = kibtest::makeTable("NEW", {ids(2), {"X1", 100, {1.0, Cell()}}});
  EXPECT_NE(forecastFailure(K::Ln, withNull, model).find("Column X1 contains null value"), std::string::npos);
  EXPECT_NE(forecastFailure(K::Ln, data, model, {{"THREAD_NUMBER", 600, {}, {}}}).find("THREAD_NUMBER"),
            std::string::npos);
  TableHandle text = kibtest::makeTable("M", {{"ID", 73, {1}}, {"TEXT", 83, {"<PMML"}}});
  EXPECT_NE(forecastFailure(K::Ln, data, text, {{"MODEL_FORMAT", 1, {}, {}}}).find("Internal error"),
            std::string::npos);
}

// A name-keyed model reads only the columns it names, whatever their order.
TEST(TransformedRegression, NamedModelSelectsItsColumns) {
  TableHandle model =
      kibtest::makeTable("M", {{"NAME", 83, {"B", "__KIB_INTERCEPT__", "A"}}, {"VALUE", 100, {-0.5, 2.0, 0.25}}});
  TableHandle data =
      kibtest::makeTable("NEW", {ids(2), doubles("A", {1.0, 2.0}), doubles("C", {9.0, 9.0}), doubles("B", {3.0, 4.0})});
  const TableHandle r = forecast(K::Exp, data, model, {{"THREAD_NUMBER", 1, {}, {}}});
  EXPECT_TRUE(close(kibtest::doubleAt(r, 1, 0), 2.0 * std::exp(0.25 * 1.0 - 0.5 * 3.0), 1e-14));
  EXPECT_TRUE(close(kibtest::doubleAt(r, 1, 1), 2.0 * std::exp(0.25 * 2.0 - 0.5 * 4.0), 1e-14));
  EXPECT_EQ(data->getColumnCount(), 4u);
  // The selector looks at every data column, the first one too: a model that
  // names the ID column gets it as its variable, after the ID itself.
  TableHandle byId = kibtest::makeTable("M", {{"NAME", 83, {"__KIB_INTERCEPT__", "ID"}}, {"VALUE", 100, {2.0, 0.25}}});
  const TableHandle s = forecast(K::Exp, data, byId, {{"THREAD_NUMBER", 1, {}, {}}});
  ASSERT_EQ(s->size64(), 2u);
  for (std::uint64_t r = 0; r < 2; ++r) {
    const double id = static_cast<double>(r + 1);  // ids(2): 1, 2
    EXPECT_TRUE(close(kibtest::doubleAt(s, 1, r), 2.0 * std::exp(0.25 * id), 1e-14)) << r;
  }
}

// A traced forecast names its steps to the end; the driver's allocator is
// named after its algorithm, and the selector of a named model uses it
// (the training selector, handed none, makes its own).
// The forecast reads its coefficients into its "<algorithm>Forecast" node
// too: with 400 columns and one row, the node's peak holds the design (400
// doubles) and the 401 coefficients at once.
TEST(TransformedRegression, ForecastCoefficientsInTheForecastNode) {
  constexpr int k = 400;
  std::vector<Col> cols = {ids(1)};
  Col keys{"ID", 73, {}}, values{"VALUE", 100, {}};
  keys.cells.emplace_back(0);
  values.cells.emplace_back(1.0);
  for (int j = 1; j <= k; ++j) {
    cols.push_back(doubles("X" + std::to_string(j), {0.001}));
    keys.cells.emplace_back(j);
    values.cells.emplace_back(0.001);
  }
  const TableHandle data = kibtest::makeTable("NEW", cols);
  const TableHandle model = kibtest::makeTable("M", {keys, values});
  TableHandle r;
  const auto report = zfntest::allocatorReportOf([&] {
    r = forecast(K::Exp, data, model, {{"THREAD_NUMBER", 1, {}, {}}});
  });
  ASSERT_TRUE(r);
  EXPECT_NEAR(kibtest::doubleAt(r, 1, 0), std::exp(k * 1e-6), 1e-12);
  std::uint64_t peak = 0;
  for (const auto& a : report)
    if (a.name == "ExponentialRegressionForecast") peak = a.peakBytes;
  EXPECT_GE(peak, 8u * (k + k + 1));
}

TEST(TransformedRegression, TracedForecastStepsAndAllocators) {
  struct Case {
    K kind;
    const char* topic;
    TableHandle model;
    const char* allocator;
  };
  const std::vector<Case> cases = {
      {K::Exp, "ZFN_KIB_EXPREGRESSION",
       kibtest::makeTable("M", {{"NAME", 83, {"B", "__KIB_INTERCEPT__", "A"}}, {"VALUE", 100, {-0.5, 2.0, 0.25}}}),
       "ExponentialRegressionForecast"},
      {K::Geo, "ZFN_KIB_GEOREGRESSION", kibtest::makeTable("M", {{"ID", 73, {0, 1}}, {"VALUE", 100, {2.0, 0.5}}}),
       "GeometricRegressionForecast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allocator);
    TableHandle data = kibtest::makeTable("NEW", {ids(2), doubles("A", {1.0, 2.0}), doubles("B", {3.0, 4.0})});
    TableHandle r;
    std::vector<zfnhost::test::AllocatorRecord> report;
    std::vector<zfnhost::test::JobRecord> jobs;
    const std::string text = zfntest::traceOf(c.topic, 3, [&] {
      report = zfntest::allocatorReportOf([&] {
        jobs = zfntest::jobsOf([&] { r = forecast(c.kind, data, c.model, {{"THREAD_NUMBER", 1, {}, {}}}); });
      });
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size64(), 2u);
    EXPECT_TRUE(zfntest::inOrder(text, {"Information: RegressionForecastBase::execute() begin",
                                        "Information: writing fitted value ...", "Information: release memory ..."}));
    // The design is copied into the driver's node by one column-copy job.
    EXPECT_TRUE(zfntest::holdsBytes(report, c.allocator));
    for (const auto& a : report) EXPECT_NE(a.name, "KIBFeatureSelectorForecastDefault");
    EXPECT_TRUE(zfntest::hasJob(jobs, "ColDupJob"));
  }
  const std::vector<std::string> training = zfntest::allocatorsOf([&] {
    train(K::Exp, kibtest::makeTable("D", {ids(4), doubles("Y", {1.0, 2.0, 4.0, 8.5}), doubles("X", {0, 1, 2, 3})}),
          {{"PMML_EXPORT", 1, {}, {}}});
  });
  // Training works in its own node, which the feature selector and the
  // document writer share: it is the only node the call makes.
  EXPECT_EQ(training, std::vector<std::string>{"ExponentialRegressionTraining"});
}

// A traced training writes its steps and nothing else, in order, on the
// kind's topic at level 3.
TEST(TransformedRegression, TracedTrainingWritesItsStepsOnly) {
  TableHandle data = kibtest::makeTable("D", {ids(4), doubles("Y", {1.0, 2.0, 4.0, 8.5}), doubles("X", {0, 1, 2, 3})});
  const std::string text = zfntest::traceOf("ZFN_KIB_EXPREGRESSION", 3, [&] {
    train(K::Exp, data, {{"PMML_EXPORT", 1, {}, {}}});
  });
  std::vector<std::string> written;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (const std::size_t at = line.find("Information:"); at != std::string::npos) written.push_back(line.substr(at));
  const std::vector<std::string> steps = {"Information: execute() begin",
                                          "Information: getFittedValue() begin",
                                          "Information: computeStatistics() begin",
                                          "Information: writing coefficient result ...",
                                          "Information: writing significance value ...",
                                          "Information:pmml will be generated."};
  EXPECT_EQ(written, steps) << text;
}

// The degree chosen by 5-fold cross-validation agrees with scikit-learn on
// clear cases; the chosen degree is fitted and reported.
TEST(TransformedRegression, DegreeSearchMatchesScikitLearn) {
  for (const TrDegreeCase& c : kTrDegreeCases) {
    SCOPED_TRACE(c.name);
    std::string list = "{";
    for (std::size_t i = 0; i < c.degrees.size(); ++i) list += (i ? "," : "") + std::to_string(c.degrees[i]);
    list += "}";
    Outputs o;
    o.stats = kibtest::makeTable("SIGNIFICANCES", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
    TableHandle selected = kibtest::makeTable(
        "SELPARAMS",
        {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    TableHandle params = kibtest::makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                                              {"FOLD_NUM", 5, {}, {}},
                                              {"EVALUATION_METRIC", {}, {}, "RMSE"},
                                              {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                              {"POLYNOMIAL_NUM_VALUES", {}, {}, list},
                                              {"SEED", 11, {}, {}},
                                              {"THREAD_NUMBER", 2, {}, {}}});
    CKIB kib;
    kib.POLYNOMIALREGRESSION_ANY(kibtest::makeTable("DATA", {ids(c.x.size()), doubles("Y", c.y), doubles("X", c.x)}),
                                 params, o.coef, o.pmml, o.fitted, o.stats, selected);
    ASSERT_EQ(selected->size64(), 1u);
    EXPECT_EQ(kibtest::textAt(selected.get(), 0, 0), "POLYNOMIAL_NUM");
    EXPECT_EQ(kibtest::doubleAt(selected, 1, 0), c.chosen);
    EXPECT_EQ(o.coef->size64(), static_cast<std::uint64_t>(c.chosen) + 1);
    EXPECT_EQ(kibtest::textAt(o.stats.get(), 0, 0), "timeout");
    EXPECT_EQ(kibtest::textAt(o.stats.get(), 1, 0), "FALSE");
    EXPECT_EQ(kibtest::textAt(o.stats.get(), 0, 1), "TEST_RMSE");
    bool r2 = false;
    for (std::uint64_t r = 0; r < o.stats->size64(); ++r) r2 = r2 || kibtest::textAt(o.stats.get(), 0, r) == "R2";
    EXPECT_TRUE(r2);
  }
}

TEST(TransformedRegression, DegreeSearchRefusals) {
  const TrDegreeCase& c = kTrDegreeCases[0];
  const auto run = [&](std::vector<ParamRow> rows) {
    Outputs o;
    TableHandle selected = kibtest::makeTable(
        "SELPARAMS",
        {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    rows.push_back({"FOLD_NUM", 3, {}, {}});
    rows.push_back({"PARAM_SEARCH_STRATEGY", {}, {}, "grid"});
    return kibtest::nonFatal([&] {
      CKIB kib;
      kib.POLYNOMIALREGRESSION_ANY(kibtest::makeTable("DATA", {ids(c.x.size()), doubles("Y", c.y), doubles("X", c.x)}),
                                   kibtest::makeParams(rows), o.coef, o.pmml, o.fitted, o.stats, selected);
    });
  };
  EXPECT_NE(run({{"RESAMPLING_METHOD", {}, {}, "cv"}, {"EVALUATION_METRIC", {}, {}, "MAE"}})
                .find("not supported evaluation metric"),
            std::string::npos);
  // The search settings are checked before the common settings.
  EXPECT_NE(run({{"RESAMPLING_METHOD", {}, {}, "cv"}, {"EVALUATION_METRIC", {}, {}, "MAE"}, {"SEED", -1, {}, {}}})
                .find("not supported evaluation metric"),
            std::string::npos);
  EXPECT_NE(run({{"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                 {"EVALUATION_METRIC", {}, {}, "RMSE"},
                 {"POLYNOMIAL_NUM_VALUES", {}, {}, "{1,2}"}})
                .find("regression does not support stratify"),
            std::string::npos);
  // Stratification is refused when the search starts, after the checks of
  // the data: a table with two independent columns reports its width.
  {
    Outputs o;
    TableHandle selected = kibtest::makeTable(
        "SELPARAMS",
        {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    const std::string wide = kibtest::nonFatal([&] {
      CKIB kib;
      kib.POLYNOMIALREGRESSION_ANY(
          kibtest::makeTable("DATA", {ids(c.x.size()), doubles("Y", c.y), doubles("X", c.x), doubles("X2", c.x)}),
          kibtest::makeParams({{"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                               {"EVALUATION_METRIC", {}, {}, "RMSE"},
                               {"FOLD_NUM", 3, {}, {}},
                               {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                               {"POLYNOMIAL_NUM_VALUES", {}, {}, "{1,2}"}}),
          o.coef, o.pmml, o.fitted, o.stats, selected);
    });
    EXPECT_NE(wide.find("Column size 4 of table DATA"), std::string::npos) << wide;
  }
  EXPECT_NE(run({{"RESAMPLING_METHOD", {}, {}, "cv"},
                 {"EVALUATION_METRIC", {}, {}, "RMSE"},
                 {"POLYNOMIAL_NUM_RANGE", {}, {}, "[1,,5]"}})
                .find("Step must be provided in POLYNOMIAL_NUM_RANGE for grid search."),
            std::string::npos);
  EXPECT_NE(run({{"RESAMPLING_METHOD", {}, {}, "cv"},
                 {"EVALUATION_METRIC", {}, {}, "RMSE"},
                 {"POLYNOMIAL_NUM", 2, {}, {}},
                 {"POLYNOMIAL_NUM_VALUES", {}, {}, "{1,2}"}})
                .find("Only one of POLYNOMIAL_NUM, POLYNOMIAL_NUM_RANGE, POLYNOMIAL_NUM_VALUES can exist."),
            std::string::npos);
  // Candidate degrees are not refused by range: degrees above 1000 are
  // searched; a degree of 0 fails in its training, whose design already has
  // the x column; a negative degree has no design and is refused.
  const auto search = [&](const char* name, const char* text) {
    return run({{"RESAMPLING_METHOD", {}, {}, "cv"}, {"EVALUATION_METRIC", {}, {}, "RMSE"}, {name, {}, {}, text}});
  };
  EXPECT_EQ(search("POLYNOMIAL_NUM_RANGE", "[1001,1,1001]"), "<none>");
  EXPECT_EQ(search("POLYNOMIAL_NUM_VALUES", "{1200,2}"), "<none>");
  EXPECT_NE(search("POLYNOMIAL_NUM_VALUES", "{0,2}").find("Coordinate are invalid"), std::string::npos);
  EXPECT_EQ(search("POLYNOMIAL_NUM_VALUES", "{-1,2}"),
            "KIB error[73001043]:Value {-1,2} of parameter POLYNOMIAL_NUM is invalid. Degrees must not be negative.");
  EXPECT_NE(search("POLYNOMIAL_NUM_RANGE", "[-2,1,2]").find("Degrees must not be negative."), std::string::npos);
  EXPECT_EQ(run({{"RESAMPLING_METHOD", {}, {}, "bootstrap"},
                 {"EVALUATION_METRIC", {}, {}, "RMSE"},
                 {"POLYNOMIAL_NUM_RANGE", {}, {}, "[1,1,3]"}}),
            "<none>");
}

// The search's jobs work in the driver's training node: a candidate of
// degree 200 trained on 20 of 30 rows holds its 20 x 201 design there,
// though the final fit is of degree 2 (y = x^2 exactly).
TEST(TransformedRegression, DegreeSearchJobsWorkInTheTrainingNode) {
  std::vector<double> x, y;
  for (int i = 1; i <= 30; ++i) {
    x.push_back(0.1 * i);
    y.push_back(0.01 * i * i);
  }
  Outputs o;
  TableHandle selected = kibtest::makeTable(
      "SELPARAMS",
      {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
  const auto report = zfntest::allocatorReportOf([&] {
    CKIB kib;
    kib.POLYNOMIALREGRESSION_ANY(kibtest::makeTable("DATA", {ids(x.size()), doubles("Y", y), doubles("X", x)}),
                                 kibtest::makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                                                      {"EVALUATION_METRIC", {}, {}, "RMSE"},
                                                      {"FOLD_NUM", 3, {}, {}},
                                                      {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                                      {"POLYNOMIAL_NUM_VALUES", {}, {}, "{2,200}"}}),
                                 o.coef, o.pmml, o.fitted, o.stats, selected);
  });
  ASSERT_EQ(o.coef->size64(), 3u);  // degree 2 chosen
  EXPECT_GE(zfntest::peakBytesOf(report, "PolynomialRegressionTraining"), 20u * 201u * sizeof(double));
}

// The search's fits solve in the training node: the least-squares solver
// given an allocator takes its work there, counted in doubles for n = 40
// rows and p = 6 columns: LU the normal equations X'X and X'y, X'X
// row-major, its inverse and the determinant's factorisation (p (4 p + 1));
// LDLT X'X and X'y and their factorisation (p (p + 1) twice, and p 32-bit
// pivots); QR the copy of X with the solve's vectors (n p + n + 2 p) and the
// right-hand side and solution (n + p). The coefficients are those of the
// plain form.
// The normal equations' products X'X and X'y of a design of 100,000 cells
// run as the matrix layer's "matrixProductJob" jobs: min(threads, columns,
// workers) column ranges each; QR and SVD start none. The fitted values X b
// are that layer's matrix-vector product: min(threads, rows, workers) row
// ranges, with every method.
TEST(TransformedRegression, NormalEquationProductJobs) {
  // two workers for THREAD_NUMBER 2 whatever this machine has
  const zfntest::CoreHint cores(4);
  constexpr std::size_t n = 25000;
  std::vector<double> y(n), x1(n), x2(n), x3(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i % 997) / 997.0;
    x1[i] = t;
    x2[i] = static_cast<double>(i % 13) / 13.0;
    x3[i] = static_cast<double>(i % 7) / 7.0;
    y[i] = std::exp(0.2 + 0.5 * x1[i] - 0.3 * x2[i] + 0.1 * x3[i]);
  }
  const TableHandle data = dataOf(y, {x1, x2, x3});
  for (const int alg : {0, 5, 1}) {
    SCOPED_TRACE(alg);
    const auto jobs = zfntest::jobsOf([&] {
      train(K::Exp, data, {{"ALG", alg, {}, {}}, {"THREAD_NUMBER", 2, {}, {}}});
    });
    std::size_t products = 0;
    for (const auto& j : jobs) {
      EXPECT_NE(j.method, "matrixProductAtJob");
      if (j.method == "matrixProductJob") {
        EXPECT_EQ(j.details, "matrixProductJob");
        ++products;
      }
    }
    EXPECT_EQ(products, alg == 1 ? 2u : 6u);
  }
}

TEST(TransformedRegression, LeastSquaresWorkInTheGivenAllocator) {
  using namespace ZFN_KIB::RegressionHelper;
  constexpr Eigen::Index n = 40, p = 6;
  Eigen::MatrixXd X(n, p);
  Eigen::VectorXd y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double x = 0.05 * static_cast<double>(i) - 1.0;
    double power = 1.0;
    for (Eigen::Index j = 0; j < p; ++j, power *= x) X(i, j) = power;
    y(i) = 1.0 + 0.5 * x - 0.25 * x * x + 0.01 * static_cast<double>(i % 7);
  }
  const struct {
    int method;
    std::uint64_t bytes;
  } cases[] = {
      {LS_LU, 8 * p * (4 * p + 1)}, {LS_LDLT, 8 * 2 * p * (p + 1) + 4 * p}, {LS_QR, 8 * (n * p + n + 2 * p + n + p)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    int options = 0;
    const qtk::refcounted_handle<qtk::allocator> node =
        qtk::allocator::global_allocator().create_child("LeastSquaresWork", options);
    const Eigen::VectorXd held = solveLeastSquares(X, y, c.method, 1, *node);
    EXPECT_GE(node->peak_bytes(), c.bytes);
    EXPECT_EQ(node->bytes_in_use(), 0u);
    const Eigen::VectorXd plain = solveLeastSquares(X, y, c.method);
    ASSERT_EQ(held.size(), p);
    for (Eigen::Index j = 0; j < p; ++j) EXPECT_EQ(held(j), plain(j));
  }
}

// The forms without the selected-parameter table read and check the search
// settings and the candidate degrees as well, and then fit the given degree
// without searching (no "timeout" row).
TEST(TransformedRegression, SixTableFormsCheckTheSearchSettings) {
  const TrDegreeCase& c = kTrDegreeCases[0];
  const auto data = [&] { return kibtest::makeTable("DATA", {ids(c.x.size()), doubles("Y", c.y), doubles("X", c.x)}); };
  const std::vector<ParamRow> grid = {{"FOLD_NUM", 3, {}, {}}, {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"}};
  const auto with = [&](std::vector<ParamRow> rows) {
    rows.insert(rows.end(), grid.begin(), grid.end());
    return rows;
  };
  const struct {
    std::vector<ParamRow> rows;
    const char* want;
  } cases[] = {
      {with({{"RESAMPLING_METHOD", {}, {}, "cv"}, {"EVALUATION_METRIC", {}, {}, "MAE"}}),
       "not supported evaluation metric"},
      {with({{"RESAMPLING_METHOD", {}, {}, "cv"},
             {"EVALUATION_METRIC", {}, {}, "RMSE"},
             {"POLYNOMIAL_NUM", 2, {}, {}},
             {"POLYNOMIAL_NUM_VALUES", {}, {}, "{1,2}"}}),
       "Only one of POLYNOMIAL_NUM, POLYNOMIAL_NUM_RANGE, POLYNOMIAL_NUM_VALUES can exist."},
      {with({{"RESAMPLING_METHOD", {}, {}, "cv"},
             {"EVALUATION_METRIC", {}, {}, "RMSE"},
             {"POLYNOMIAL_NUM_RANGE", {}, {}, "[1,,5]"}}),
       "Step must be provided in POLYNOMIAL_NUM_RANGE for grid search."},
      {{{"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "RMSE"}}, "RESAMPLING_METHOD is invalid"},
  };
  for (const auto& k : cases) {
    EXPECT_NE(trainFailure(K::Poly, data(), k.rows).find(k.want), std::string::npos) << k.want;
    CKIB kib;
    Outputs o;
    TableHandle message = kibtest::makeTable("MSG", {{"TS", 83, {}}, {"NO", 73, {}}, {"TEXT", 83, {}}});
    kib.POLYNOMIALREGRESSIONNOEXCEPTION(data(), kibtest::makeParams(k.rows), o.coef, o.fitted, o.stats, o.pmml,
                                        message);
    ASSERT_EQ(1u, message->size64()) << k.want;
    EXPECT_NE(kibtest::textAt(message.get(), 2, 0).find(k.want), std::string::npos) << k.want;
  }
  // Valid settings: the given degree is fitted, nothing is searched.
  const Outputs plain = train(K::Poly, data(), {{"POLYNOMIAL_NUM", 2, {}, {}}});
  const Outputs o = train(
      K::Poly, data(),
      with(
          {{"RESAMPLING_METHOD", {}, {}, "cv"}, {"EVALUATION_METRIC", {}, {}, "RMSE"}, {"POLYNOMIAL_NUM", 2, {}, {}}}));
  EXPECT_EQ(coefficients(plain), coefficients(o));
  for (std::uint64_t r = 0; r < o.stats->size64(); ++r) EXPECT_NE("timeout", kibtest::textAt(o.stats.get(), 0, r));
  EXPECT_EQ(plain.stats->size64(), o.stats->size64());
}

// The per-group entries equal one plain call per group, and the group
// forecast uses the group's model; NOEXCEPTION writes an error row.
TEST(TransformedRegression, MassiveAndNoExceptionForms) {
  const TrCase& c = kTrCases[3];
  const std::size_t half = c.y.size() / 2;
  Col group{"G", 73, {}}, id{"ID", 73, {}};
  for (std::size_t i = 0; i < c.y.size(); ++i) {
    group.cells.emplace_back(i < half ? 1 : 2);
    id.cells.emplace_back(static_cast<int>(i) + 1);
  }
  TableHandle data = kibtest::makeTable("DATA", {group, id, doubles("Y", c.y), doubles("X1", c.columns[0])});
  TableHandle params = kibtest::makeTable("P", {{"GROUP_ID", 73, {1, 2}},
                                                {"NAME", 83, {"POLYNOMIAL_NUM", "POLYNOMIAL_NUM"}},
                                                {"INTARGS", 73, {2, 2}},
                                                {"DOUBLEARGS", 100, {Cell(), Cell()}},
                                                {"STRINGARGS", 83, {Cell(), Cell()}}});
  TableHandle coef = kibtest::makeTable("C", {{"GROUP_ID", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle fitted = kibtest::makeTable("F", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle stats = kibtest::makeTable("S", {{"GROUP_ID", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle pmml = kibtest::makeTable("M", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"TEXT", 83, {}}});
  TableHandle errors = kibtest::makeTable("E", {{"GROUP_ID", 83, {}}, {"T", 83, {}}, {"N", 73, {}}, {"TEXT", 83, {}}});
  CKIB kib;
  kib.MASSIVE_POLYNOMIALREGRESSION(data, params, coef, fitted, stats, pmml, errors);
  EXPECT_EQ(errors->size64(), 0u);
  ASSERT_EQ(coef->size64(), 6u);
  std::vector<double> beta;
  for (std::size_t g = 0; g < 2; ++g) {
    const auto slice = [&](const std::vector<double>& v) {
      return std::vector<double>(v.begin() + static_cast<long>(g * half),
                                 v.begin() + static_cast<long>((g + 1) * half));
    };
    const Outputs single = train(K::Poly, dataOf(slice(c.y), {slice(c.columns[0])}), {{"POLYNOMIAL_NUM", 2, {}, {}}});
    for (std::uint64_t r = 0; r < 3; ++r) {
      EXPECT_EQ(kibtest::textAt(coef.get(), 0, g * 3 + r), std::to_string(g + 1));
      EXPECT_EQ(kibtest::textAt(coef.get(), 1, g * 3 + r), kibtest::textAt(single.coef.get(), 0, r));
      EXPECT_EQ(kibtest::doubleAt(coef, 2, g * 3 + r), kibtest::doubleAt(single.coef, 1, r));
      beta.push_back(kibtest::doubleAt(coef, 2, g * 3 + r));
    }
  }
  TableHandle fresh = kibtest::makeTable("NEW", {{"G", 73, {1, 2}}, {"ID", 73, {100, 101}}, {"X1", 100, {1.5, -0.5}}});
  TableHandle fparams = kibtest::makeTable("P", {{"GROUP_ID", 83, {"1"}},
                                                 {"NAME", 83, {"THREAD_NUMBER"}},
                                                 {"INTARGS", 73, {1}},
                                                 {"DOUBLEARGS", 100, {Cell()}},
                                                 {"STRINGARGS", 83, {Cell()}}});
  TableHandle result = kibtest::makeTable("R", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle ferrors = kibtest::makeTable("E", {{"GROUP_ID", 83, {}}, {"T", 83, {}}, {"N", 73, {}}, {"TEXT", 83, {}}});
  kib.MASSIVE_FORECASTWITHPOLYNOMIALR(fresh, coef, fparams, result, ferrors);
  EXPECT_EQ(ferrors->size64(), 0u);
  ASSERT_EQ(result->size64(), 2u);
  for (std::size_t g = 0; g < 2; ++g) {
    const double x = g == 0 ? 1.5 : -0.5;
    EXPECT_TRUE(
        close(kibtest::doubleAt(result, 2, g), beta[g * 3] + beta[g * 3 + 1] * x + beta[g * 3 + 2] * x * x, 1e-12));
  }

  Outputs o;
  TableHandle message = kibtest::makeTable("MSG", {{"TS", 83, {}}, {"NO", 73, {}}, {"TEXT", 83, {}}});
  kib.EXPREGRESSIONNOEXCEPTION(dataOf({1, 0, 2}, {{1, 2, 3}}), kibtest::makeParams({{"ALG", 1, {}, {}}}), o.coef,
                               o.fitted, o.stats, o.pmml, message);
  ASSERT_EQ(message->size64(), 1u);
  EXPECT_NE(kibtest::textAt(message.get(), 2, 0).find("row 2 contains value 0"), std::string::npos);
  TableHandle fmessage = kibtest::makeTable("MSG", {{"TS", 83, {}}, {"NO", 73, {}}, {"TEXT", 83, {}}});
  TableHandle fres = kibtest::makeTable("RESULT", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  kib.FORECASTWITHPOLYNOMIALRNOEXCEPTION(kibtest::makeTable("NEW", {ids(1)}), o.coef,
                                         kibtest::makeParams({{"THREAD_NUMBER", 1, {}, {}}}), fres, fmessage);
  EXPECT_EQ(fmessage->size64(), 1u);
}

// Many interleaved groups, some refused for their parameters, some too
// short: at 1, 3 and 7 jobs the same rows in group order, every fitted group
// equal to a plain call on its rows, and one error row per refused group.
TEST(TransformedRegression, MassiveGroupsAtAnyJobCount) {
  constexpr int kGroups = 24;
  std::vector<std::vector<double>> xs(kGroups), ys(kGroups);
  Col group{"G", 73, {}}, id{"ID", 73, {}}, y{"Y", 100, {}}, x{"X1", 100, {}};
  for (int r = 0; r < 10 * kGroups; ++r) {
    const int g = (r * 7) % kGroups;  // rows of the groups interleaved
    const std::size_t n = xs[g].size();
    if (g % 6 == 5 && n >= 1) continue;  // one row only
    const double xv = 0.5 * static_cast<double>(n) - 1.0 + 0.01 * g;
    const double yv = 1.0 + 0.3 * g - 0.7 * xv + 0.2 * xv * xv + 0.05 * std::sin(3.0 * r);
    xs[g].push_back(xv);
    ys[g].push_back(yv);
    group.cells.emplace_back(g);
    id.cells.emplace_back(r + 1);
    y.cells.emplace_back(yv);
    x.cells.emplace_back(xv);
  }
  TableHandle data = kibtest::makeTable("DATA", {group, id, y, x});
  auto degreeOf = [](int g) { return g % 4 == 2 ? 0 : 1 + g % 3; };  // 0: refused (no degree)
  auto run = [&](int jobs) {
    Col pg{"GROUP_ID", 83, {}}, pn{"NAME", 83, {}}, pi{"INTARGS", 73, {}}, pd{"DOUBLEARGS", 100, {}},
        ps{"STRINGARGS", 83, {}};
    auto add = [&](const std::string& g, const char* name, int v) {
      pg.cells.emplace_back(g);
      pn.cells.emplace_back(std::string(name));
      pi.cells.emplace_back(v);
      pd.cells.emplace_back(Cell());
      ps.cells.emplace_back(Cell());
    };
    add("KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", "GROUP_THREAD_NUMBER", jobs);
    add("KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", "POLYNOMIAL_NUM", 2);
    for (int g = 0; g < kGroups; ++g)
      if (g % 8 != 7) add(std::to_string(g), "POLYNOMIAL_NUM", degreeOf(g));  // 7, 15, 23: the shared rows
    TableHandle params = kibtest::makeTable("P", {pg, pn, pi, pd, ps});
    TableHandle coef = kibtest::makeTable("C", {{"GROUP_ID", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
    TableHandle fitted = kibtest::makeTable("F", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
    TableHandle stats = kibtest::makeTable("S", {{"GROUP_ID", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
    TableHandle pmml = kibtest::makeTable("M", {{"GROUP_ID", 83, {}}, {"ID", 73, {}}, {"TEXT", 83, {}}});
    TableHandle errors =
        kibtest::makeTable("E", {{"GROUP_ID", 83, {}}, {"T", 83, {}}, {"N", 73, {}}, {"TEXT", 83, {}}});
    CKIB kib;
    kib.MASSIVE_POLYNOMIALREGRESSION(data, params, coef, fitted, stats, pmml, errors);
    std::vector<std::vector<std::string>> out(4);
    const TableHandle* results[] = {&coef, &fitted, &stats};
    for (std::size_t k = 0; k < 3; ++k) {
      const TableHandle& t = *results[k];
      for (std::uint64_t r = 0; r < t->size64(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < t->getColumnCount(); ++c) line += kibtest::textAt(t.get(), c, r) + "|";
        out[k].push_back(line);
      }
    }
    for (std::uint64_t r = 0; r < errors->size64(); ++r)
      out[3].push_back(kibtest::textAt(errors.get(), 0, r) + "|" + kibtest::textAt(errors.get(), 2, r) + "|" +
                       kibtest::textAt(errors.get(), 3, r));
    return out;
  };
  const auto serial = run(1);
  EXPECT_EQ(run(3), serial);
  EXPECT_EQ(run(7), serial);

  // group order is the id texts' order; each group against a plain call
  std::vector<std::string> order;
  for (int g = 0; g < kGroups; ++g) order.push_back(std::to_string(g));
  std::sort(order.begin(), order.end());
  std::vector<std::string> coefRows, errorGroups;
  for (const std::string& gid : order) {
    const int g = std::stoi(gid);
    const int degree = g % 8 == 7 ? 2 : degreeOf(g);
    Outputs single;
    const std::string refused = kibtest::nonFatal([&] {
      trainInto(K::Poly, dataOf(ys[g], {xs[g]}), {{"POLYNOMIAL_NUM", degree, {}, {}}}, single);
    });
    if (refused != "<none>") {
      errorGroups.push_back(gid);
      continue;
    }
    for (std::uint64_t r = 0; r < single.coef->size64(); ++r)
      coefRows.push_back(gid + "|" + kibtest::textAt(single.coef.get(), 0, r) + "|" +
                         kibtest::textAt(single.coef.get(), 1, r) + "|");
  }
  EXPECT_EQ(serial[0], coefRows);
  std::vector<std::string> serialErrorGroups;
  for (const std::string& e : serial[3]) serialErrorGroups.push_back(e.substr(0, e.find('|')));
  EXPECT_EQ(serialErrorGroups, errorGroups);
  EXPECT_GE(errorGroups.size(), 6u);  // the refused degrees and the one-row groups
  EXPECT_LT(errorGroups.size(), static_cast<std::size_t>(kGroups) / 2);
}

}  // namespace transformed_regression_test

namespace transformed_regression_test {

namespace R = ZFN_KIB::Regression;
namespace H = ZFN_KIB::RegressionHelper;
using ZFN_KIB::transformed::Kind;

// The design [1, x, x, x] and the response of a transform on n rows.
struct Design {
  Eigen::MatrixXd X;
  Eigen::VectorXd y;
};

Design designOf(int n) {
  Design d{Eigen::MatrixXd::Ones(n, 4), Eigen::VectorXd(n)};
  for (int i = 0; i < n; ++i) {
    d.X(i, 1) = d.X(i, 2) = d.X(i, 3) = 0.5 + 0.01 * i;
    d.y[i] = 1.0 + std::fabs(std::sin(0.1 * i));
  }
  return d;
}

// The transform and fitted-value revision jobs work row by row: one job, a
// split (1000 rows into 4 ranges, one row per job) and the plain formulas
// give the same bits.
TEST(TransformedRegression, TransformJobsEqualOneJob) {
  for (const Kind kind : {Kind::Exponential, Kind::Geometric, Kind::Logarithmic, Kind::Polynomial}) {
    for (const int n : {999, 1000}) {
      Design one = designOf(n);
      H::parallelTransform(one.X, one.y, static_cast<std::uint32_t>(n), R::jobFactoryOf(kind), 1);
      for (const std::uint32_t jobs : {4u, static_cast<std::uint32_t>(n)}) {
        Design split = designOf(n);
        H::parallelTransform(split.X, split.y, static_cast<std::uint32_t>(n), R::jobFactoryOf(kind), jobs);
        EXPECT_TRUE(split.X == one.X && split.y == one.y) << static_cast<int>(kind) << ", " << n << " rows";
      }
      const Design raw = designOf(n);
      for (const int i : {0, n / 2, n - 1}) {
        const double x = raw.X(i, 1), y = raw.y[i];
        switch (kind) {
          case Kind::Exponential:
            EXPECT_EQ(one.y[i], std::log(y));
            EXPECT_EQ(one.X(i, 1), x);
            break;
          case Kind::Geometric:
            EXPECT_EQ(one.y[i], std::log(y));
            EXPECT_EQ(one.X(i, 1), std::log(x));
            break;
          case Kind::Logarithmic:
            EXPECT_EQ(one.y[i], y);
            EXPECT_EQ(one.X(i, 1), std::log(x));
            break;
          case Kind::Polynomial:
            EXPECT_EQ(one.X(i, 2), x * x);
            EXPECT_EQ(one.X(i, 3), x * x * x);
            break;
        }
      }
      // Fitted-value revision: exp(sum_j>=1 X(i, j) b_j) b0 and exp(fitted).
      const Eigen::Vector4d b(2.0, 0.1, -0.2, 0.05);
      Eigen::VectorXd fitted1 = Eigen::VectorXd::LinSpaced(n, -1.0, 1.0), fitted4 = fitted1;
      H::parallelFittedRevise(raw.X, b, fitted1, static_cast<std::uint32_t>(n), R::jobFactoryOf(kind), 1);
      H::parallelFittedRevise(raw.X, b, fitted4, static_cast<std::uint32_t>(n), R::jobFactoryOf(kind), 4);
      EXPECT_TRUE(fitted1 == fitted4);
      const double x = raw.X(7, 1), f = -1.0 + 14.0 / (n - 1);
      double expected = f;
      if (kind == Kind::Exponential) expected = std::exp(0.1 * x - 0.2 * x + 0.05 * x) * 2.0;
      if (kind == Kind::Geometric) expected = std::exp(f);
      EXPECT_NEAR(fitted1[7], expected, 1e-14);
    }
  }
  // Two columns: the polynomial transform changes nothing.
  Eigen::MatrixXd two = Eigen::MatrixXd::Constant(5, 2, 3.0);
  Eigen::VectorXd y = Eigen::VectorXd::Ones(5);
  H::parallelTransform(two, y, 5, R::jobFactoryOf(Kind::Polynomial), 1);
  EXPECT_TRUE(two == Eigen::MatrixXd::Constant(5, 2, 3.0));
}

// A value not above zero in two ranges: the first row in row order is the
// one reported, with one job and with four.
TEST(TransformedRegression, TransformJobFailureIsTheFirstRow) {
  for (const std::uint32_t jobs : {1u, 4u}) {
    Design d = designOf(1000);
    d.X(900, 1) = -2.0;
    d.X(10, 1) = 0.0;
    const std::string text =
        kibtest::textOf([&] { H::parallelTransform(d.X, d.y, 1000, R::jobFactoryOf(Kind::Logarithmic), jobs); });
    EXPECT_NE(text.find("row 11 "), std::string::npos) << text;
    Design g = designOf(1000);
    g.y[600] = -1.0;
    g.X(700, 1) = -1.0;
    const std::string geo =
        kibtest::textOf([&] { H::parallelTransform(g.X, g.y, 1000, R::jobFactoryOf(Kind::Geometric), jobs); });
    EXPECT_NE(geo.find("Column Y: row 601 "), std::string::npos) << geo;
  }
}

Eigen::VectorXd forecastOf(Kind kind, const Eigen::MatrixXd& X, const Eigen::VectorXd& b, std::uint32_t jobs = 1) {
  Eigen::VectorXd out(X.rows());
  H::parallelForecast(X, b, out, static_cast<std::uint32_t>(X.rows()), R::jobFactoryOf(kind), jobs);
  return out;
}

TEST(TransformedRegression, ForecastJobs) {
  EXPECT_EQ(forecastOf(Kind::Polynomial, Eigen::MatrixXd::Constant(1, 1, 2.0), Eigen::Vector3d(1, 2, 3))[0], 17.0);
  EXPECT_EQ(forecastOf(Kind::Exponential, Eigen::MatrixXd::Zero(1, 1), Eigen::Vector2d(2, 0.5))[0], 2.0);
  EXPECT_EQ(forecastOf(Kind::Geometric, Eigen::MatrixXd::Constant(1, 1, -8.0), Eigen::Vector2d(3, 2))[0], 64.0 * 3);
  constexpr int ERR_KIB_CLASSIFY_GEO_FORECAST = 73001251;  // analytics/errors/kib_errors.tsv
  EXPECT_EQ(kibtest::errorOf(
                [] { forecastOf(Kind::Geometric, Eigen::MatrixXd::Constant(1, 1, -8.0), Eigen::Vector2d(3, 0.5)); }),
            ERR_KIB_CLASSIFY_GEO_FORECAST);
  Eigen::MatrixXd x = Eigen::MatrixXd::Constant(6, 1, 1.0);
  x(3, 0) = 0.0;
  const std::string text = kibtest::textOf([&] { forecastOf(Kind::Logarithmic, x, Eigen::Vector2d(1, 2)); });
  EXPECT_NE(text.find("row 4 "), std::string::npos) << text;
  // 1003 rows on four jobs: the same values as on one.
  const Eigen::MatrixXd many = Eigen::MatrixXd::Random(1003, 1).cwiseAbs();
  for (const Kind kind : {Kind::Exponential, Kind::Geometric, Kind::Logarithmic, Kind::Polynomial})
    EXPECT_TRUE(forecastOf(kind, many, Eigen::Vector3d(1.5, 0.5, -0.25), 4) ==
                forecastOf(kind, many, Eigen::Vector3d(1.5, 0.5, -0.25), 1));
}

// A factory makes its job in the allocator it is given, and the job returns
// there when it ends; the range functions make their row jobs in the
// allocator they are given (one job per range of 1000 rows and more).
TEST(TransformedRegression, JobDetailsAndDefaultReviseJob) {
  Design d = designOf(600);
  const ZFN_KIB::KIBSubAllocator node(ZFN_KIB::getGlobalKIBAllocator(), "RegressionJobs");
  {
    const auto job = R::jobFactoryOf(Kind::Polynomial).createTransformJob(d.X, d.y, 251, 502, node.get());
    EXPECT_EQ(qtk::allocator::owner_of(job.get()), &node.get());
    std::ostringstream method, details;
    job->getMethod(method);
    job->getDetails(details);
    EXPECT_EQ(method.str(), "PolyTransJob");
    EXPECT_EQ(details.str(), "Start index: 251 End index: 502");
    EXPECT_EQ(R::jobFactoryOf(Kind::Logarithmic).createFittedReviseJob(d.X, d.y, d.y, 0, 10, node.get()), nullptr);
  }
  EXPECT_EQ(node.get().bytes_in_use(), 0u);
  Design big = designOf(4000);
  const auto report = zfntest::allocatorReportOf([&] {
    const ZFN_KIB::KIBSubAllocator ranges(ZFN_KIB::getGlobalKIBAllocator(), "RegressionRangeJobs");
    H::parallelTransform(big.X, big.y, 4000, R::jobFactoryOf(Kind::Polynomial), 4, ranges.get());
  });
  EXPECT_TRUE(zfntest::holdsBytes(report, "RegressionRangeJobs"));
}

// The normal equations (LU, LDLT) from 100000 cells on: X'X and X'y in
// column-split jobs, the same coefficients to rounding as on one thread;
// just below, the serial product.
TEST(TransformedRegression, NormalEquationsInColumnJobs) {
  for (const int n : {19999, 20000}) {
    Eigen::MatrixXd X(n, 5);
    Eigen::VectorXd y(n);
    for (int i = 0; i < n; ++i) {
      X(i, 0) = 1.0;
      for (int j = 1; j < 5; ++j) X(i, j) = std::sin(0.01 * i * j + j);
      y[i] = 1.0 + X(i, 1) - 2.0 * X(i, 3) + 0.1 * std::cos(7.0 * i);
    }
    for (const int method : {H::LS_LU, H::LS_LDLT}) {
      const Eigen::VectorXd one = H::solveLeastSquares(X, y, method, 1);
      const Eigen::VectorXd four = H::solveLeastSquares(X, y, method, 4);
      const Eigen::VectorXd qr = H::solveLeastSquares(X, y, H::LS_QR, 1);
      for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(close(four[j], one[j], 1e-10, 1e-6)) << n << " " << method << " " << j;
        EXPECT_TRUE(close(four[j], qr[j], 1e-8, 1e-6)) << n << " " << method << " " << j;
      }
    }
  }
}

// The host's job list of the row jobs: each job shows its class name and
// "Start index: ... End index: ..." (1003 rows on 4 jobs: 251, 251, 251, 250;
// below 1000 rows one job over all of them, a lone job too); the
// logarithmic and polynomial kinds revise no fitted values and start no job.
TEST(TransformedRegression, RowJobTexts) {
  const struct {
    Kind kind;
    const char* transform;
    const char* revise;
  } cases[] = {{Kind::Exponential, "ExpTransJob", "ExpFittedReviseJob"},
               {Kind::Geometric, "GeoTransJob", "GeoFittedReviseJob"},
               {Kind::Logarithmic, "LnTransJob", nullptr},
               {Kind::Polynomial, "PolyTransJob", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transform);
    Design d = designOf(1003);
    const auto four = zfntest::jobsOf([&] { H::parallelTransform(d.X, d.y, 1003, R::jobFactoryOf(c.kind), 4); });
    ASSERT_EQ(four.size(), 4u);
    const char* ranges[] = {"Start index: 0 End index: 251", "Start index: 251 End index: 502",
                            "Start index: 502 End index: 753", "Start index: 753 End index: 1003"};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(four[k].method, c.transform);
      EXPECT_EQ(four[k].details, ranges[k]);
      EXPECT_EQ(four[k].context, "KoltUtils::Parallel");
    }
    Design small = designOf(999);
    const auto one = zfntest::jobsOf([&] { H::parallelTransform(small.X, small.y, 999, R::jobFactoryOf(c.kind), 4); });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].details, "Start index: 0 End index: 999");
    Eigen::VectorXd fitted = Eigen::VectorXd::Ones(1003);
    const auto revise = zfntest::jobsOf(
        [&] { H::parallelFittedRevise(d.X, Eigen::Vector4d(1, 0, 0, 0), fitted, 1003, R::jobFactoryOf(c.kind), 3); });
    if (c.revise == nullptr) {
      EXPECT_TRUE(revise.empty());
    } else {
      ASSERT_EQ(revise.size(), 3u);
      EXPECT_EQ(revise[0].method, c.revise);
      EXPECT_EQ(revise[2].details, "Start index: 669 End index: 1003");
    }
  }
}

}  // namespace transformed_regression_test
