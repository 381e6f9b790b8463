// Binary logistic regression: the training entries against statsmodels Logit
// (unpenalised) and R glmnet (elastic net), the prediction entries through
// coefficient tables, PMML and kept models, the search, and the faults that
// the library mends (see LogRFixtures.py for the fixtures).
#include "Utilities/EigenCommon/EigenCommon.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"

#include "Classification/LogisticRegression/KIBLREnetRegularizer.h"
#include "Classification/LogisticRegression/LogRData.h"
#include "Classification/LogisticRegression/LogREvaluator.h"
#include "Classification/LogisticRegression/LogRModelTrainer.h"
#include "Classification/LogisticRegression/LogRObjective.h"
#include "Classification/LogisticRegression/LogisticRegressionStateModel.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "frame/KIBObj.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/DSMatrix.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Optimization/LogisticLoss.h"
#include <ZFN/ZFNBase.h>

namespace logistic_regression_test {

using namespace kibtest;

namespace {

#include "LogRFixtures.inc"
#include "LongleyFixtures.inc"
#include "LogRAucFixtures.inc"

// Builds the training table from a flat array that holds three features per row, so row 2 reads
// elements 6, 7 and 8. The number beside a column name is its type: in these tables 100 columns
// take doubles, 73 columns whole numbers and 83 columns text. The label has to stay the last
// column, because predictionInput drops the last column and keeps the rest.
TableHandle contData() {
  Col a{"X1", 100, {}}, b{"X2", 100, {}}, c{"X3", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kContRows; ++i) {
    a.cells.push_back(kContX[3 * i]);
    b.cells.push_back(kContX[3 * i + 1]);
    c.cells.push_back(kContX[3 * i + 2]);
    y.cells.push_back(kContY[i]);
  }
  return makeTable("DATA", {a, b, c, y});
}

// Mixes a numeric feature, a text feature and a whole-number feature. K becomes categorical only
// where a test names it in CATEGORICAL_VARIABLE. The order X1, C, K, Y matters: the kept-model
// test copies the first three columns by position as its features.
TableHandle mixData() {
  Col a{"X1", 100, {}}, c{"C", 83, {}}, k{"K", 73, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kMixRows; ++i) {
    a.cells.push_back(kMixX1[i]);
    c.cells.push_back(kMixC[i]);
    k.cells.push_back(kMixK[i]);
    y.cells.push_back(kMixY[i]);
  }
  return makeTable("DATA", {a, c, k, y});
}

// The source array is row-major while the table is filled column by column, hence the index i *
// kEnetCols + j. Features are named F0, F1 and so on, and the label follows them as the last
// column. Cells go in through cols.back() after each push_back, so no reference is held across a
// reallocation of the vector.
TableHandle enetData() {
  std::vector<Col> cols;
  for (int j = 0; j < kEnetCols; ++j) {
    cols.push_back({std::string("F") + std::to_string(j), 100, {}});
    for (int i = 0; i < kEnetRows; ++i) cols.back().cells.push_back(kEnetX[i * kEnetCols + j]);
  }
  cols.push_back({"Y", 73, {}});
  for (int i = 0; i < kEnetRows; ++i) cols.back().cells.push_back(kEnetY[i]);
  return makeTable("DATA", cols);
}

// The key type chooses how a fit labels its coefficients. With 83 the rows carry names such as X1;
// with 73 they carry the positions 0, 1, 2 and so on, as the index-keyed test expects. The two
// last columns receive the z scores and p values when a test sets STAT_INF.
TableHandle coefTable(int keyType = 83) {
  return makeTable(
      "COEF", {{"VARIABLE_NAME", keyType, {}}, {"COEFFICIENT", 100, {}}, {"Z_SCORE", 100, {}}, {"P_VALUE", 100, {}}});
}
TableHandle statTable() { return makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }
TableHandle pmmlTable() { return makeTable("PMML", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}); }
TableHandle resultTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}, {"CLASS", 83, {}}}); }

// Holds the three output tables of one training run. The member order coef, stat, pmml is relied
// on by the brace initialisers that build a Fit, both in fit() and in the AUC search test, while
// some entries take the PMML table before the statistics.
struct Fit {
  TableHandle coef, stat, pmml;
  // Reads the statistics rows into a map from name to text. If a name occurred twice, the later
  // row would replace the earlier one. Values stay text because some of them, such as the solution
  // status, are not numbers.
  std::map<std::string, std::string> stats() const {
    std::map<std::string, std::string> m;
    for (std::uint64_t r = 0; r < stat->size64(); ++r) m[textAt(stat.get(), 0, r)] = textAt(stat.get(), 1, r);
    return m;
  }
  std::map<std::string, double> coefficients() const {
    std::map<std::string, double> m;
    for (std::uint64_t r = 0; r < coef->size64(); ++r) {
      const std::string name = textAt(coef.get(), 0, r);
      // Rows whose key starts with '{' carry JSON pieces of the imputation model rather than
      // coefficients, so they are passed over. The empty check comes first because name[0] is
      // meant to look at a real character.
      if (!name.empty() && name[0] != '{') m[name] = doubleAt(coef, 1, r);
    }
    return m;
  }
};

// What a logistic-regression entry raises: the text of the host exception,
// which these entries hand on as itself; "<none>" without a failure,
// "<converted>" for the library's non-fatal exception, "<other>" otherwise.
std::string hostError(const std::function<void()>& f) {
  // The handlers go from specific to general, and the catch-all must stay last. The three marker
  // texts in angle brackets let a test tell apart a run that succeeded, one whose exception was
  // converted and one that raised something else, without any exception escaping into the test.
  try {
    f();
  } catch (const qtk::exception& e) {
    return ZFN_KIB::kibExceptionText(e);
  } catch (const tulm::ZFNTech::ZFNNonFatalException&) {
    return "<converted>";
  } catch (...) {
    return "<other>";
  }
  return "<none>";
}

// Trains through the overload that writes coefficients, statistics and PMML, with fresh output
// tables for each call, so that two fits in one test never share rows. A failure is not caught
// here; tests that expect one wrap the call in hostError.
Fit fit(const TableHandle& data, const std::vector<ParamRow>& rows, int keyType = 83) {
  CKIB kib;
  Fit f{coefTable(keyType), statTable(), pmmlTable()};
  auto params = makeParams(rows);
  kib.LOGISTICREGRESSION__OVERLOAD_2_3(data, params, f.coef, f.stat, f.pmml);
  return f;
}

// Both steps throw when they cannot deliver: at() for a statistic that was not written and
// std::stod for a text that does not start with a number. A missing statistic therefore fails the
// test instead of comparing as 0.
double stat(const Fit& f, const std::string& name) { return std::stod(f.stats().at(name)); }

// The tolerance is relative for large values and absolute below 1. With tol 1e-6, an expected 250
// allows 2.5e-4, while an expected 0.01 still allows 1e-6. Small quantities that need true
// relative accuracy must be compared another way, as the standard errors of the Longley test are.
void expectRel(double actual, double expected, double tol, const std::string& what) {
  EXPECT_LE(std::abs(actual - expected), tol * std::max(1.0, std::abs(expected)))
      << what << ": " << actual << " vs " << expected;
}

// Prediction data: an ID column in front of the training data's features.
TableHandle predictionInput(const TableHandle& data) {
  TableHandle in;
  in.adopt(KoltCommonObjects::InternalTable::create("PRED"));
  auto* id = KoltCommonObjects::ColumnBase::create("ID", KoltTypes::TypeDefinition(73, 0));
  // The IDs are the row numbers 0 to n - 1 in the order of the training rows, which lets callers
  // compare scores with their data by position.
  for (std::uint64_t r = 0; r < data->size64(); ++r) id->set(r, static_cast<std::int32_t>(r));
  in->addColumnNoAddRef(id);
  // Stops one short of the end so that the label does not reach the prediction. Writing c + 1 <
  // count, not c < count - 1, also keeps the unsigned arithmetic from wrapping round for a table
  // without columns.
  for (std::size_t c = 0; c + 1 < data->getColumnCount(); ++c) in->addColumn(data->getColumn(c));
  return in;
}

// Scores the features of a training table with any model table and returns one pair of score and
// class text per result row, in result order. Passing rows replaces the default parameters
// altogether, so a caller that names a categorical column no longer sends THREAD_NUMBER 1.
std::vector<std::pair<double, std::string>> score(const TableHandle& data, const TableHandle& model,
                                                  std::vector<ParamRow> rows = {{"THREAD_NUMBER", 1, {}, {}}}) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  TableHandle in = predictionInput(data);
  auto params = makeParams(rows);
  auto result = resultTable();
  kib.FORECASTWITHLOGISTICR(in, params, model, result);
  std::vector<std::pair<double, std::string>> out;
  for (std::uint64_t r = 0; r < result->size64(); ++r)
    out.emplace_back(doubleAt(result, 1, r), textAt(result.get(), 2, r));
  return out;
}

// Thresholds far below the tolerances of the comparisons, so that what remains between a fit and
// the reference values is not an early stop. The higher iteration limit gives the solvers room to
// get there. Each row is a name followed by an integer, a double and a text slot, of which one is
// filled.
const std::vector<ParamRow> kTight = {{"EXIT_THRESHOLD", {}, 1e-14, {}},
                                      {"EPSILON", {}, 1e-11, {}},
                                      {"MAX_ITERATION", 2000, {}, {}},
                                      {"THREAD_NUMBER", 2, {}, {}}};

// Takes the first list by value and appends to that copy, so the shared kTight keeps its four rows
// however many tests extend it.
std::vector<ParamRow> with(std::vector<ParamRow> rows, const std::vector<ParamRow>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

}  // namespace

TEST(LogisticRegression, UnpenalisedMethodsMatchStatsmodels) {
  auto data = contData();
  const char* names[] = {"__KIB_INTERCEPT__", "X1", "X2", "X3"};
  // These runs have no penalty, so the maximum of the likelihood is the same point whatever the
  // solver, and one set of reference numbers serves all four methods.
  for (int method : {0, 3, 5, 7}) {
    SCOPED_TRACE(method);
    Fit f = fit(data, with(kTight, {{"METHOD", method, {}, {}}, {"STAT_INF", 1, {}, {}}}));
    // A fatal check, because the loop below reads rows 0 to 3 and must not run past a shorter
    // table. It asks for at least four rows, not exactly four.
    ASSERT_GE(f.coef->size64(), 4u);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(textAt(f.coef.get(), 0, j), names[j]);
      expectRel(doubleAt(f.coef, 1, j), kContParams[j], 1e-6, "param");
      expectRel(doubleAt(f.coef, 2, j), kContZ[j], 1e-5, "z");
      expectRel(doubleAt(f.coef, 3, j), kContP[j], 1e-5, "p");
    }
    expectRel(stat(f, "log-likelihood"), kContLogLik, 1e-5, "llf");
    expectRel(stat(f, "AIC"), kContAic, 1e-5, "aic");
    // at the default tolerances every method ends converged
    EXPECT_EQ(fit(data, {{"METHOD", method, {}, {}}}).stats().at("solution status"), "Converged");
    // The reported name is that of the solver in use, not of the number asked for: 3 and 7 both
    // come out as lbfgs when there is no penalty.
    EXPECT_EQ(f.stats().at("method"), method == 0 ? "newton" : (method == 5 ? "bfgs" : "lbfgs"));
  }
}

// Two of Longley's regressors on their raw scales (X'WX has a condition
// number near 1e18): the standard errors (coefficient / z) come from the QR
// factor of W^1/2 X and match statsmodels' Logit to 6 significant digits.
TEST(LogisticRegression, IllConditionedDesignStandardErrorsMatchStatsmodels) {
  Col gnp{"GNP", 100, {}}, year{"YEAR", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kLongleyRows; ++i) {
    gnp.cells.push_back(kLongley_GNP[i]);
    year.cells.push_back(kLongley_YEAR[i]);
    y.cells.push_back(static_cast<int>(kLongleyAboveTrend[i]));
  }
  const TableHandle data = makeTable("DATA", {gnp, year, y});
  // STAT_INF 1 is needed here because the standard errors are recovered from the z score column,
  // which the test divides into the coefficients.
  Fit f = fit(data, with(kTight, {{"METHOD", 0, {}, {}}, {"STAT_INF", 1, {}, {}}}));
  ASSERT_GE(f.coef->size64(), 3u);
  for (int j = 0; j < 3; ++j) {
    expectRel(doubleAt(f.coef, 1, j), kLongleyLogitCoefficients[j], 1e-7, "param");
    const double se = doubleAt(f.coef, 1, j) / doubleAt(f.coef, 2, j);
    // Uses a purely relative bound instead of expectRel. That helper has a floor of 1 on the
    // scale, so for a standard error of 0.01 it would accept an error of 1e-6, which is only 4
    // correct digits where 6 are wanted.
    EXPECT_NEAR(se, kLongleyLogitStdErrors[j], 1e-6 * kLongleyLogitStdErrors[j]) << j;
  }
}

TEST(LogisticRegression, CategoricalCoefficientsArePlacedByLevelName) {
  // "10" sorts before "2" as text, so the loader's reference for K is 10; the
  // coefficient rows still name every level in numeric order with its own value.
  Fit f = fit(mixData(), with(kTight, {{"METHOD", 0, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "K"}}));
  // Eight rows are the intercept, X1, three levels of C and three levels of K. The levels of K
  // stand in the order 2, 7, 10 although the text order is 10, 2, 7. A value written by the
  // loader's order would therefore land beside the wrong name, which comparing name and value row
  // by row brings out.
  ASSERT_GE(f.coef->size64(), 8u);
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(textAt(f.coef.get(), 0, r), kMixNames[r]);
    expectRel(doubleAt(f.coef, 1, r), kMixParams[r], 1e-6, kMixNames[r]);
  }
  expectRel(stat(f, "log-likelihood"), kMixLogLik, 1e-6, "llf");
}

TEST(LogisticRegression, ElasticNetMatchesGlmnet) {
  auto data = enetData();
  struct Run {
    int method, precompute;
  };
  for (const auto& c : kEnetCases) {
    // Coordinate descent runs twice, with and without PRECOMPUTE, because the setting changes how
    // it works but must not change the answer. The other two methods run once each.
    for (const Run run : {Run{2, 0}, Run{2, 1}, Run{6, 0}, Run{7, 0}}) {
      SCOPED_TRACE(std::to_string(c.lambda) + "/" + std::to_string(c.alpha) + " method " + std::to_string(run.method) +
                   "/" + std::to_string(run.precompute));
      // STANDARDIZE 0 keeps the features on their own scales. Standardising would make the penalty
      // act on rescaled coefficients, and the minimum would then be a different one from the
      // reference.
      Fit f = fit(data, {{"METHOD", run.method, {}, {}},
                         {"PRECOMPUTE", run.precompute, {}, {}},
                         {"STANDARDIZE", 0, {}, {}},
                         {"ENET_LAMBDA", {}, c.lambda, {}},
                         {"ENET_ALPHA", {}, c.alpha, {}},
                         {"EXIT_THRESHOLD", {}, 1e-14, {}},
                         {"EPSILON", {}, 1e-10, {}},
                         {"MAX_ITERATION", 100000, {}, {}}});
      ASSERT_GE(f.coef->size64(), static_cast<std::uint64_t>(kEnetCols + 1));
      expectRel(stat(f, "obj"), c.objective, 1e-6, "objective");
      // The coefficients get a looser bound than the objective because the objective is flat near
      // its minimum: a small shift in a coefficient changes it only to second order. The loop runs
      // to kEnetCols inclusive, since row 0 is the intercept and the features follow it.
      for (int j = 0; j <= kEnetCols; ++j) EXPECT_NEAR(doubleAt(f.coef, 1, j), c.coef[j], 1e-4) << j;
    }
  }
}

TEST(LogisticRegression, CoefficientTablePmmlAndKeptModelScoreAlike) {
  auto data = mixData();
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Fit f = fit(data,
              with(kTight, {{"METHOD", 0, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "K"}, {"PMML_EXPORT", 2, {}, {}}}));
  const std::vector<ParamRow> predictParams = {{"CATEGORICAL_VARIABLE", {}, {}, "K"}};
  // K is a whole-number column, so the prediction must be told again that it is categorical.
  // Without this it would be read as a continuous feature, for which the model has level
  // coefficients and no single slope.
  const auto byCoef = score(data, f.coef, predictParams);
  const auto byPmml = score(data, f.pmml, predictParams);
  ASSERT_EQ(byCoef.size(), static_cast<std::size_t>(kMixRows));
  ASSERT_EQ(byPmml.size(), byCoef.size());
  // the kept model, made by CREATE_KIB_MODEL_STATE
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto createParams = makeParams({{"ALGORITHM", 20, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(f.coef, createParams, state);
  // The value in the first row of the state table identifies the kept model and is what STATE_ID
  // must carry later. An empty text would make the following prediction meaningless, hence the
  // fatal check after it.
  const std::string id = textAt(state.get(), 1, 0);
  ASSERT_FALSE(id.empty());
  TableHandle in;
  in.adopt(KoltCommonObjects::InternalTable::create("PRED"));
  auto* idCol = KoltCommonObjects::ColumnBase::create("ID", KoltTypes::TypeDefinition(73, 0));
  for (int r = 0; r < kMixRows; ++r) idCol->set(r, static_cast<std::int32_t>(r));
  in->addColumnNoAddRef(idCol);
  // Three columns are the features X1, C and K; Y, the fourth, stays out, which gives the same
  // layout as predictionInput.
  for (std::size_t c = 0; c < 3; ++c) in->addColumn(data->getColumn(c));
  auto keptParams = makeParams({{"STATE_ID", {}, {}, id}, {"CATEGORICAL_VARIABLE", {}, {}, "K"}});
  // The model table is passed without rows on purpose. The coefficients can then come only from
  // the state named by STATE_ID, so equal scores show that the kept model was used.
  auto emptyModel = coefTable();
  auto kept = resultTable();
  kib.FORECASTWITHLOGISTICR_ANY(in, emptyModel, keptParams, kept);
  ASSERT_EQ(kept->size64(), byCoef.size());
  // probability from the statsmodels coefficients, for the first rows
  for (std::size_t i = 0; i < byCoef.size(); ++i) {
    EXPECT_NEAR(byPmml[i].first, byCoef[i].first, 1e-12) << i;
    EXPECT_EQ(byPmml[i].second, byCoef[i].second) << i;
    EXPECT_NEAR(doubleAt(kept, 1, i), byCoef[i].first, 1e-12) << i;
    EXPECT_EQ(textAt(kept.get(), 2, i), byCoef[i].second) << i;
  }
  const std::string c = kMixC[0];
  // Works out row 0 by hand: intercept plus slope times X1 plus the coefficient of the row's level
  // of C and of K. The reference levels, a for C and 10 for K, add 0. Positions 3 and 4 of the
  // reference array are the levels b and c, and 5 and 6 are the levels 2 and 7 of K.
  double eta = kMixParams[0] + kMixParams[1] * kMixX1[0] +
               (c == "b"   ? kMixParams[3]
                : c == "c" ? kMixParams[4]
                           : 0.0) +
               (kMixK[0] == 2   ? kMixParams[5]
                : kMixK[0] == 7 ? kMixParams[6]
                                : 0.0);
  // The bound is wider than the 1e-12 above because this compares fitted coefficients with those
  // of another program, which agree to about 1e-6, and not two routes through the same
  // coefficients.
  EXPECT_NEAR(byCoef[0].first, 1.0 / (1.0 + std::exp(-eta)), 1e-6);
  // The state outlives the kib object's calls, so it is dropped at the end to keep it from being
  // found by a later test.
  zfnhost::clearStates();
}

// The class column of the result takes the class maps: texts into a text
// column; whole numbers into an integer column too; texts into an integer
// column are refused naming the column, never written as NULL.
TEST(LogisticRegression, ClassMapsFitTheClassColumnOrAreRefused) {
  auto data = contData();
  Fit f = fit(data, with(kTight, {{"METHOD", 0, {}, {}}}));
  // A null map pointer means that the parameter is not sent at all, in which case the classes are
  // written as 0 and 1. An empty error text marks a combination that must be scored; otherwise the
  // text must occur somewhere in the message.
  struct Case {
    int classType;
    const char* map0;
    const char* map1;
    const char* error;  // empty: scored
  } cases[] = {
      {73, nullptr, nullptr, ""},
      {73, "5", "9", ""},
      {83, "no", "yes", ""},
      {73, "no", "yes", "column CLASS of the result table is INTEGER and cannot hold the class \"no\" of CLASS_MAP0"},
  };
  for (const Case& c : cases) {
    CKIB kib;
    zfnhost::fillZFNBase(&kib);
    TableHandle in = predictionInput(data);
    std::vector<ParamRow> rows = {{"THREAD_NUMBER", 1, {}, {}}};
    if (c.map0) rows.push_back({"CLASS_MAP0", {}, {}, c.map0});
    if (c.map1) rows.push_back({"CLASS_MAP1", {}, {}, c.map1});
    auto result = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}, {"CLASS", c.classType, {}}});
    const std::string error =
        kibtest::messageOf([&] { kib.FORECASTWITHLOGISTICR(in, makeParams(rows), f.coef, result); });
    const std::string what = std::string(c.map0 ? c.map0 : "-") + " into type " + std::to_string(c.classType);
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << what << ": " << error;
      continue;
    }
    ASSERT_EQ(error, "") << what;
    ASSERT_EQ(result->size64(), data->size64()) << what;
    for (std::uint64_t r = 0; r < result->size64(); ++r) {
      // The expected class is derived from the score of the same row: above 0.5 it is class 1 and
      // takes CLASS_MAP1, otherwise it is class 0 and takes CLASS_MAP0. This ties the two result
      // columns together and needs no list of expected classes.
      const bool one = doubleAt(result, 1, r) > 0.5;
      std::string label;
      // Reads the cell as text whatever the column type, so one comparison serves the integer and
      // the text column. A false return means NULL, which must be told apart from an empty label.
      ASSERT_TRUE(result->getColumn(2)->get(r, label)) << what << " row " << r << " is NULL";
      EXPECT_EQ(label, one ? (c.map1 ? c.map1 : "1") : (c.map0 ? c.map0 : "0")) << what << " row " << r;
    }
  }
}

TEST(LogisticRegression, IndexKeyedTablesAndTheirChecks) {
  auto data = contData();
  Fit f = fit(data, with(kTight, {{"METHOD", 0, {}, {}}}), 73);
  // Exactly four rows here: the intercept at index 0 and three features. The data has no missing
  // value, so no imputation rows follow the coefficients.
  ASSERT_EQ(f.coef->size64(), 4u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(textAt(f.coef.get(), 0, j), std::to_string(j));
  // A two-column table of index and coefficient is enough as a model. It is filled with the
  // statsmodels numbers, and its scores must agree with those from the fitted table, which also
  // shows that index 0 is taken as the intercept and the rest in feature order.
  const auto s =
      score(data, makeTable("COEF", {{"ID", 73, {0, 1, 2, 3}},
                                     {"C", 100, {kContParams[0], kContParams[1], kContParams[2], kContParams[3]}}}));
  ASSERT_EQ(s.size(), static_cast<std::size_t>(kContRows));
  const auto t = score(data, f.coef);
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i].first, t[i].first, 1e-6);
  // a gap or a repeated index is refused; too few rows name VARIABLE_NUM
  EXPECT_NE(hostError([&] {
              // Index 2 is absent and 4 lies past the end, although the number of rows is the four
              // that three features and an intercept need.
              score(data, makeTable("COEF", {{"ID", 73, {0, 1, 3, 4}}, {"C", 100, {1.0, 2.0, 3.0, 4.0}}}));
            }).find("exactly once"),
            std::string::npos);
  EXPECT_NE(hostError([&] {
              // Again four rows, so a check of the row count alone would let this through: index 1
              // comes twice and 3 is absent.
              score(data, makeTable("COEF", {{"ID", 73, {0, 1, 1, 2}}, {"C", 100, {1.0, 2.0, 3.0, 4.0}}}));
            }).find("exactly once"),
            std::string::npos);
  EXPECT_NE(hostError([&] {
              score(data, makeTable("COEF", {{"ID", 73, {0, 1, 2}}, {"C", 100, {1.0, 2.0, 3.0}}}));
            }).find("VARIABLE_NUM 3"),
            std::string::npos);
}

TEST(LogisticRegression, MalformedModelTextsAreErrors) {
  auto data = contData();
  const std::vector<std::vector<Cell>> pmmlTexts = {
      {"<PMML><RegressionModel><RegressionTable targetCategory=\"1\"><NumericPredictor name=\"X1\"/>"},
      {"not xml at all"},
      {"<PMML><RegressionModel><RegressionTable>"},
      {""},
  };
  for (const auto& text : pmmlTexts) {
    auto model = makeTable("PMML", {{"ROW_INDEX", 73, {1}}, {"MODEL_CONTENT", 83, text}});
    // Two conditions together: the text must cause a failure, and that failure must be one of the
    // library's own exceptions, not something that merely escaped from a parser.
    EXPECT_NE(hostError([&] { score(data, model); }), "<none>");
    EXPECT_NE(hostError([&] { score(data, model); }), "<other>");
  }
  // imputation pieces must be JSON; pieces with a gap join into a text the imputation cannot parse
  auto pieces = [](std::vector<Cell> names) {
    std::vector<Cell> values(names.size(), Cell());
    names.insert(names.begin(), {Cell("__KIB_INTERCEPT__"), Cell("X1")});
    values.insert(values.begin(), {Cell(0.5), Cell(1.0)});
    return makeTable("COEF", {{"N", 83, names}, {"V", 100, values}});
  };
  EXPECT_NE(
      hostError([&] {
        score(data, pieces({"{\"ROW_INDEX\": 0, \"CONTENT\": \"ab\"}", "{\"ROW_INDEX\": 2, \"CONTENT\": \"cd\"}"}));
      }).find("parse missing value model failed"),
      std::string::npos);
  // This row is itself broken JSON, cut off after the comma, whereas the case before has
  // well-formed rows whose joined contents are the problem. Both must end in the same message.
  EXPECT_NE(hostError([&] { score(data, pieces({"{\"ROW_INDEX\": 0, "})); }).find("parse missing value model failed"),
            std::string::npos);
  // A name-keyed table without an intercept row, and an integer column named
  // categorical that the model keeps as continuous: the host map's lookup error.
  const auto mix = mixData();
  // The data member is a reference, so the tables it refers to have to live until the loop below
  // has finished. That is the reason for the named variable mix.
  const struct {
    const char* what;
    const TableHandle& data;
    TableHandle model;
    std::vector<ParamRow> rows;
  } lookups[] = {
      {"no intercept", data, makeTable("COEF", {{"N", 83, {"X1"}}, {"V", 100, {1.0}}}), {{"THREAD_NUMBER", 1, {}, {}}}},
      {"K continuous in the model",
       mix,
       makeTable("COEF", {{"N", 83, {"__KIB_INTERCEPT__", "X1", "K"}}, {"V", 100, {0.5, 1.0, 2.0}}}),
       {{"CATEGORICAL_VARIABLE", {}, {}, "K"}}},
  };
  for (const auto& c : lookups)
    EXPECT_EQ(hostError([&] { score(c.data, c.model, c.rows); }), "key does not exist in the map") << c.what;
}

TEST(LogisticRegression, KeptModelReadsNamesAndPieces) {
  using ZFN_KIB::LogisticRegressionStateModel;
  LogisticRegressionStateModel m(ZFN_KIB::getGlobalKIBAllocator());
  // The names cover the splitting rules. A name is cut at its first delimiter only, so the A row
  // gives the variable A with the level b__KIB_DELIMIT__c, and a name that starts with the
  // delimiter belongs to a variable with an empty name. The two JSON rows stand in reverse order
  // to show that ROW_INDEX, not row order, decides how they are joined.
  auto t = makeTable("COEF", {{"N",
                               83,
                               {"__KIB_INTERCEPT__", "X", "C__KIB_DELIMIT__a", "C__KIB_DELIMIT__b",
                                "A__KIB_DELIMIT__b__KIB_DELIMIT__c", "__KIB_DELIMIT__z",
                                "{\"ROW_INDEX\": 1, \"CONTENT\": \"cd\"}", "{\"ROW_INDEX\": 0, \"CONTENT\": \"ab\"}"}},
                              {"V", 100, {0.5, 1.2, 0.0, 0.7, 3.0, 4.0, Cell(), Cell()}}});
  m.process(ZFN_KIB::KIBTableList{t.get()}, nullptr);
  EXPECT_EQ(m.tableLayout, LogisticRegressionStateModel::LAYOUT_NAME);
  EXPECT_EQ(m.coefficientMap.at("__KIB_INTERCEPT__"), 0.5);
  EXPECT_EQ(m.coefficientMap.at("X"), 1.2);
  EXPECT_EQ(m.levelCoefficientMap.at("C").at("b"), 0.7);
  EXPECT_EQ(m.levelCoefficientMap.at("A").at("b__KIB_DELIMIT__c"), 3.0);
  EXPECT_EQ(m.levelCoefficientMap.at("").at("z"), 4.0);
  EXPECT_EQ(m.missingValueModel, "abcd");
  // pieces 0 and 2 alone: piece 0, then piece 2
  LogisticRegressionStateModel gap(ZFN_KIB::getGlobalKIBAllocator());
  auto g = makeTable(
      "COEF",
      {{"N",
        83,
        {"__KIB_INTERCEPT__", "{\"ROW_INDEX\": 2, \"CONTENT\": \"ef\"}", "{\"ROW_INDEX\": 0, \"CONTENT\": \"ab\"}"}},
       {"V", 100, {0.5, Cell(), Cell()}}});
  gap.process(ZFN_KIB::KIBTableList{g.get()}, nullptr);
  // The pieces are ordered by index and joined without regard to the absent number 1. Reading the
  // state therefore succeeds, and a gap is only noticed when the joined text is parsed.
  EXPECT_EQ(gap.missingValueModel, "abef");
  LogisticRegressionStateModel idx(ZFN_KIB::getGlobalKIBAllocator());
  // The rows are out of order: index 2 holds 3.0, index 0 holds 1.0 and index 1 holds 2.0. The
  // vector must be placed by index, giving 1, 2, 3; filling it in row order would give 3, 1, 2.
  auto it = makeTable("COEF", {{"I", 73, {2, 0, 1}}, {"V", 100, {3.0, 1.0, 2.0}}});
  idx.process(ZFN_KIB::KIBTableList{it.get()}, nullptr);
  EXPECT_EQ(std::vector<double>(idx.coefficientVector.begin(), idx.coefficientVector.end()),
            (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(LogisticRegression, KeptModelReadsNoCoefficientOfAnImputationPiece) {
  using ZFN_KIB::LogisticRegressionStateModel;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // a piece's second column is never read: any value is taken
  LogisticRegressionStateModel m(ZFN_KIB::getGlobalKIBAllocator());
  auto t = makeTable("COEF", {{"N", 83, {"__KIB_INTERCEPT__", "X", "{\"ROW_INDEX\": 0, \"CONTENT\": \"ab\"}"}},
                              {"V", 100, {0.5, 1.2, nan}}});
  m.process(ZFN_KIB::KIBTableList{t.get()}, nullptr);
  EXPECT_EQ(m.coefficientMap.at("X"), 1.2);
  EXPECT_EQ(m.missingValueModel, "ab");
  // a coefficient that is not finite is still refused
  LogisticRegressionStateModel bad(ZFN_KIB::getGlobalKIBAllocator());
  auto b = makeTable("COEF", {{"N", 83, {"__KIB_INTERCEPT__", "X", "{\"ROW_INDEX\": 0, \"CONTENT\": \"ab\"}"}},
                              {"V", 100, {0.5, nan, 1.0}}});
  // The row number in the message counts from 1: the NaN belongs to X, the second row. The piece
  // in the third row has a finite value here, so it cannot be the source of the message.
  EXPECT_EQ(hostError([&] { bad.process(ZFN_KIB::KIBTableList{b.get()}, nullptr); }),
            "Invalid value:nan, row 2 of column V of table COEF is not a finite number.");
}

TEST(LogisticRegression, LossKernelAndFvalVectors) {
  using ZFN_KIB::LOGR::ObjectFunction;
  double w = 0;
  // The loss of a row is log(1 + exp(z)) - y z. At z = 800 a direct exp(z) overflows a double,
  // whose limit is near exp(709.8), so the result must come from a form that avoids it: 800 for
  // label 0, and likewise 800 for z = -800 with label 1. The last argument receives the
  // probability, 1 and 0 in these two cases.
  EXPECT_DOUBLE_EQ(ObjectFunction::rowLoss(800, 0, true, w), 800.0);
  EXPECT_DOUBLE_EQ(w, 1.0);
  EXPECT_DOUBLE_EQ(ObjectFunction::rowLoss(-800, 1, true, w), 800.0);
  EXPECT_DOUBLE_EQ(w, 0.0);
  EXPECT_DOUBLE_EQ(ObjectFunction::rowLoss(0, 1, true, w), std::log(2.0));
  EXPECT_DOUBLE_EQ(w, 0.5);
  // serial and parallel sums agree
  for (int n : {99999, 100000}) {
    Eigen::VectorXd z = Eigen::VectorXd::LinSpaced(n, -5, 5), y = Eigen::VectorXd::Zero(n), p(n);
    for (int i = 0; i < n; i += 3) y[i] = 1;
    const double s1 = ObjectFunction::calculateLogExpByParallel(z, y, 1, qtk::allocator::adaptor_allocator(), p, true);
    const double s4 = ObjectFunction::calculateLogExpByParallel(z, y, 4, qtk::allocator::adaptor_allocator(), p, true);
    EXPECT_NEAR(s1, s4, 1e-9 * s1) << n;
  }
}

// The jobs that sum the loss over 128-row chunks, as the host's job list
// shows them; the sum is the serial one.
TEST(LogisticRegression, LossSumJobsNamed) {
  using ZFN_KIB::LOGR::ObjectFunction;
  // The hint gives a known number of cores, so the job count does not depend on the machine that
  // runs the test. With 4 cores and 3 threads asked for, three jobs are expected.
  zfnhost::test::setCoreHint(4);
  const int n = 100000;
  Eigen::VectorXd z = Eigen::VectorXd::LinSpaced(n, -3, 3), y = Eigen::VectorXd::Zero(n), p(n);
  for (int i = 0; i < n; i += 2) y[i] = 1;
  double parallel = 0;
  const auto jobs = zfntest::jobsOf([&] {
    parallel = ObjectFunction::calculateLogExpByParallel(z, y, 3, qtk::allocator::adaptor_allocator(), p, true);
  });
  // Comes before the first ASSERT, which leaves the test on failure; placed after it, a failing
  // count would skip this call and leave the hint in force.
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) {
    EXPECT_EQ(j.method, "ZFN_KIB::LOGR::calculateSumJob");
    EXPECT_EQ(j.details, "calculateSumJob");
  }
  const double serial =
      ObjectFunction::calculateLogExpByParallel(z, y, 1, qtk::allocator::adaptor_allocator(), p, true);
  EXPECT_NEAR(parallel, serial, 1e-9 * serial);
}

// The objective's value and gradient against row-by-row sums of the stable
// per-row loss (long double), serially and in jobs (row counts either side
// of the loss sum's 100000), with a sparse column and rows at z = +-800; the
// vectorised loss kernel against the per-row loss, with and without the
// probabilities.
TEST(LogisticRegression, ObjectiveAndGradientMatchRowSums) {
  using ZFN_KIB::dense_sparse_matrix::DSMatrix;
  using ZFN_KIB::LOGR::ObjectFunction;
  zfnhost::test::setCoreHint(4);
  const std::vector<double> b{0.3, -0.7, 0.2, 1.1, 2.0, -0.4};  // 5 dense columns, then 1 sparse
  std::uint64_t state = 12345;
  auto uniform = [&] {
    // A linear congruential generator on 64-bit unsigned integers, whose wrap-around is well
    // defined. The top 53 bits divided by 2^53 give a double in [0, 1). The fixed start makes the
    // data the same on every run and with every standard library.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (const Eigen::Index n : {Eigen::Index{20003}, Eigen::Index{100003}}) {
    DSMatrix X(qtk::allocator::adaptor_allocator());
    X.colDense.resize(n, 5);
    Eigen::VectorXd y(n);
    std::vector<Eigen::Triplet<double>> sparse;
    for (Eigen::Index i = 0; i < n; ++i) {
      X.colDense(i, 0) = 1.0;
      for (int j = 1; j < 5; ++j) X.colDense(i, j) = 4.0 * uniform() - 2.0;
      // Column 4 has the coefficient 2.0, so 400 brings z close to 800 and -400 close to -800.
      // These rows reach the range where exp(z) overflows inside an otherwise ordinary design.
      if (i % 1000 == 7) X.colDense(i, 4) = 400.0;
      if (i % 1000 == 8) X.colDense(i, 4) = -400.0;
      if (i % 3 == 0) sparse.emplace_back(static_cast<int>(i), 0, uniform() - 0.5);
      y[i] = uniform() < 0.4 ? 1.0 : 0.0;
    }
    X.colSparse.resize(n, 1);
    X.colSparse.setFromTriplets(sparse.begin(), sparse.end());
    Eigen::VectorXd z = X.colDense * Eigen::Map<const Eigen::VectorXd>(b.data(), 5) + X.colSparse * b[5];
    // The reference sums are kept in long double so that, where that type is wider than double,
    // their own rounding over 100003 additions stays well under the 1e-12 allowed below.
    long double loss = 0;
    std::vector<long double> g(6, 0.0L);
    for (Eigen::Index i = 0; i < n; ++i) {
      double p = 0;
      // rowLoss also writes the probability into p, which the gradient lines below use, so it has
      // to run first for each row. A row adds x (p - y) to the gradient of each column.
      loss += ObjectFunction::rowLoss(z[i], y[i], true, p);
      for (int j = 0; j < 5; ++j) g[j] += static_cast<long double>(X.colDense(i, j)) * (p - y[i]);
      g[5] += static_cast<long double>(X.colSparse.coeff(i, 0)) * (p - y[i]);
    }
    for (const std::uint32_t threads : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << n << " rows, " << threads << " threads");
      const double lambda = 0.2, alpha = 0.25;
      ObjectFunction f(X, y, threads, qtk::allocator::adaptor_allocator(), lambda, alpha);
      ZFN_KIB::State s(qtk::allocator::adaptor_allocator());
      s.point.assign(b.begin(), b.end());
      f.updateObjective(s);
      double ridge = 0;
      // Starts at 1 because the intercept is not penalised. The squares add up to 0.49 + 0.04 +
      // 1.21 + 4 + 0.16 = 5.9, and the ridge term is 0.5 * 0.2 * 0.75 * 5.9 = 0.4425. The
      // absolute-value part of the elastic net is not in the expected number: this value and its
      // gradient cover the smooth part only.
      for (std::size_t j = 1; j < b.size(); ++j) ridge += b[j] * b[j];
      const double expected = static_cast<double>(loss) / static_cast<double>(n) + 0.5 * lambda * (1 - alpha) * ridge;
      EXPECT_NEAR(s.value, expected, 1e-12 * expected);
      ASSERT_EQ(f.updateGradient(s), 0);
      ASSERT_EQ(s.gradient.size(), b.size());
      for (std::size_t j = 0; j < b.size(); ++j) {
        const double gj =
            static_cast<double>(g[j]) / static_cast<double>(n) + (j > 0 ? (1 - alpha) * lambda * b[j] : 0.0);
        EXPECT_NEAR(s.gradient[j], gj, 1e-12) << j;
      }
    }
  }
  zfnhost::test::reloadEnvironment();
  // the kernel over 131 rows (a tail of 3), with z at 0, +-800 and beyond
  // the exponential's range
  std::vector<double> z(131), y(131), w(131);
  for (std::size_t i = 0; i < z.size(); ++i) {
    z[i] = 40.0 * uniform() - 20.0;
    y[i] = i % 2 == 0 ? 1.0 : 0.0;
  }
  // Rows 0 to 3 fall in the part handled in blocks and row 130 in the tail of three, so an extreme
  // z passes through both. Labels alternate from 1 at even rows, which makes rows 1 and 2 lose 800
  // each while rows 3 and 130 lose practically nothing.
  z[0] = 0;
  z[1] = 800;
  z[2] = -800;
  z[3] = -1e6;
  z[130] = 800;
  for (const bool probabilities : {true, false}) {
    long double expected = 0;
    std::vector<double> wRef(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) expected += ZFN_KIB::logisticRowLoss(z[i], y[i], probabilities, wRef[i]);
    const double sum = ZFN_KIB::logisticLossBlock(z.data(), y.data(), z.size(), w.data(), probabilities);
    EXPECT_NEAR(sum, static_cast<double>(expected), 1e-14 * static_cast<double>(expected));
    for (std::size_t i = 0; i < z.size(); ++i) {
      EXPECT_NEAR(w[i], wRef[i], 1e-15 * std::max(1.0, wRef[i])) << i;
      EXPECT_TRUE(std::isfinite(w[i])) << i;
    }
    if (probabilities) {
      // Exact comparisons are right here: z = 0 gives precisely one half, and at +-800 the smaller
      // exponential underflows to 0 in double, leaving exactly 1 or 0.
      EXPECT_EQ(w[0], 0.5);
      EXPECT_EQ(w[1], 1.0);
      EXPECT_EQ(w[2], 0.0);
      EXPECT_EQ(w[130], 1.0);
    }
  }
}

// The jobs of a fit with more than one thread on 100000 rows: per value
// z = X b in row-range product jobs, the loss in calculateSumJob jobs
// (min(threads, rows, workers)), and per gradient X'(p - y) in column jobs
// (min(threads, columns, workers)), in that order.
TEST(LogisticRegression, FitJobsAreProductsAndLossSums) {
  const int n = 100000;
  Col a{"X1", 100, {}}, y{"Y", 73, {}};
  std::uint64_t state = 99;
  auto uniform = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < n; ++i) {
    const double x = 4.0 * uniform() - 2.0;
    a.cells.push_back(x);
    // Draws each label from a true logistic model with intercept 0.5 and slope 1.5; at x = 1 the
    // chance of a 1 is 1 / (1 + exp(-2)), about 0.88. The classes overlap, so the fit has a finite
    // solution.
    y.cells.push_back(uniform() < 1.0 / (1.0 + std::exp(-(0.5 + 1.5 * x))) ? 1 : 0);
  }
  const TableHandle data = makeTable("DATA", {a, y});
  zfnhost::test::setCoreHint(4);
  // Must be read after the core hint is set and before the environment is reloaded, because the
  // expected job counts below are meant for the fit that runs in between.
  const std::uint64_t workers = ZFN_KIB::kibWorkerCount();
  std::string status;
  const auto jobs = zfntest::jobsOf([&] {
    // Two iterations are enough to show the pattern of jobs. The status is copied out inside the
    // captured call, since the Fit itself does not leave the lambda.
    Fit f = fit(data, {{"METHOD", 3, {}, {}},
                       {"THREAD_NUMBER", 5, {}, {}},
                       {"MAX_ITERATION", 2, {}, {}},
                       {"HANDLE_MISSING", 0, {}, {}}});
    status = f.stats().at("solution status");
  });
  zfnhost::test::reloadEnvironment();
  ASSERT_FALSE(status.empty());
  // The design has two columns, the intercept and X1, which caps the column jobs at 2 however many
  // threads are asked for. With four workers the five threads asked for would give 4 row jobs.
  const std::uint64_t rowJobs = std::min<std::uint64_t>(5, workers), columnJobs = std::min<std::uint64_t>(2, workers);
  // runs of one method: (method, count)
  std::vector<std::pair<std::string, std::uint64_t>> runs;
  for (const auto& j : jobs) {
    EXPECT_EQ(j.context, "KoltUtils::Parallel") << j.method;
    EXPECT_EQ(j.details, j.method == "ZFN_KIB::LOGR::calculateSumJob" ? "calculateSumJob" : j.method);
    // Collapses consecutive jobs of one method into a run with a count, so the order can be
    // checked without caring how many jobs each stage used. Two loss sums in a row would merge
    // into one run and fail the count comparison below.
    if (runs.empty() || runs.back().first != j.method) runs.emplace_back(j.method, 0);
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 3u);
  std::uint64_t values = 0, gradients = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const auto& [method, count] = runs[k];
    if (method == "matrixProductJob") {
      ++values;
      EXPECT_EQ(count, rowJobs);
      // A product run computes z for one evaluation of the objective, so a loss run of the same
      // size must come directly after it. The fatal bound check protects the access to the next
      // run.
      ASSERT_LT(k + 1, runs.size());
      EXPECT_EQ(runs[k + 1], std::make_pair(std::string("ZFN_KIB::LOGR::calculateSumJob"), rowJobs));
    } else if (method == "matrixProductAtJob") {
      ++gradients;
      EXPECT_EQ(count, columnJobs);
      ASSERT_GE(k, 1u);
      // A gradient needs the probabilities that the loss sum has just written, so the run before
      // it has to be a loss sum.
      EXPECT_EQ(runs[k - 1].first, "ZFN_KIB::LOGR::calculateSumJob");
    } else {
      EXPECT_EQ(method, "ZFN_KIB::LOGR::calculateSumJob");
    }
  }
  EXPECT_GE(values, 2u);
  EXPECT_GE(gradients, 2u);
  // A line search may evaluate the objective at a trial point and reject it without a gradient, so
  // there can be more values than gradients, but not the reverse.
  EXPECT_LE(gradients, values);
}

TEST(LogisticRegression, AutomaticMethodAndThreadRules) {
  struct Case {
    int columns;
    double lambda, alpha;
    std::string method;
  };
  // labels as written to the statistics; columns counts features + label
  const std::vector<Case> cases = {{4, 0.0, 1.0, "newton"}, {4, 0.5, 0.3, "cyclical coordinate descent"}};
  for (const Case& c : cases) {
    Fit f = fit(contData(), {{"ENET_LAMBDA", {}, c.lambda, {}}, {"ENET_ALPHA", {}, c.alpha, {}}});
    EXPECT_EQ(f.stats().at("method"), c.method);
  }
  // without METHOD (-1, automatic) an elastic-net penalty gets coordinate descent: glmnet's fit
  const auto& e = kEnetCases[0];
  Fit automatic = fit(enetData(), {{"STANDARDIZE", 0, {}, {}},
                                   {"ENET_LAMBDA", {}, e.lambda, {}},
                                   {"ENET_ALPHA", {}, e.alpha, {}},
                                   {"EXIT_THRESHOLD", {}, 1e-14, {}},
                                   {"MAX_ITERATION", 100000, {}, {}}});
  EXPECT_EQ(automatic.stats().at("method"), "cyclical coordinate descent");
  for (int j = 0; j <= kEnetCols; ++j) EXPECT_NEAR(doubleAt(automatic.coef, 1, j), e.coef[j], 1e-4) << j;
  // METHOD 1 reports and trains as Newton; THREAD_RATIO 0 and 2 are accepted
  Fit a = fit(contData(), with(kTight, {{"METHOD", 1, {}, {}}}));
  Fit b = fit(contData(), {{"METHOD", 0, {}, {}},
                           {"THREAD_RATIO", {}, 0.0, {}},
                           {"EXIT_THRESHOLD", {}, 1e-14, {}},
                           {"EPSILON", {}, 1e-11, {}}});
  EXPECT_EQ(a.stats().at("method"), "newton");
  EXPECT_NEAR(doubleAt(a.coef, 1, 1), doubleAt(b.coef, 1, 1), 1e-9);
  // Sends a THREAD_RATIO of 2.0 on top of the THREAD_NUMBER from kTight and checks the slope
  // against the reference, so the thread settings may affect the work split but not the result.
  Fit c = fit(contData(), with(kTight, {{"METHOD", 3, {}, {}}, {"THREAD_RATIO", {}, 2.0, {}}}));
  EXPECT_NEAR(doubleAt(c.coef, 1, 1), kContParams[1], 1e-6);
}

TEST(LogisticRegression, StochasticGradientBatches) {
  // n = 10 rows, batch 4: batches of 4, 4 and 2 rows per pass
  Col x{"X", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < 10; ++i) {
    x.cells.push_back(0.3 * i - 1.0);
    y.cells.push_back(i % 3 == 0 ? 1 : 0);
  }
  auto data = makeTable("DATA", {x, y});
  struct Case {
    int type, batch, passes;
    std::string iter;
  };
  // The expected iteration count is batches per pass times passes. With ten rows, batch 4 gives 3
  // batches and 2 passes give 6; batch 20 exceeds the rows and counts as one batch, so 3 passes
  // give 3; batch 1 gives 10 * 2 = 20. Type 0 with 3 passes steps row by row and gives 30.
  for (const Case& c : {Case{1, 4, 2, "6"}, Case{1, 20, 3, "3"}, Case{1, 1, 2, "20"}, Case{0, 1, 3, "30"}}) {
    Fit f = fit(data, {{"METHOD", 4, {}, {}},
                       {"SGD_TYPE", c.type, {}, {}},
                       {"SGD_BATCH_NUMBER", c.batch, {}, {}},
                       {"MAX_PASS_NUMBER", c.passes, {}, {}},
                       {"SEED", 7, {}, {}}});
    EXPECT_EQ(f.stats().at("iter"), c.iter) << c.type << " " << c.batch;
    // This method runs a fixed number of passes, and its statistics carry no solution status row
    // at all.
    EXPECT_EQ(f.stats().count("solution status"), 0u);
    Fit g = fit(data, {{"METHOD", 4, {}, {}},
                       {"SGD_TYPE", c.type, {}, {}},
                       {"SGD_BATCH_NUMBER", c.batch, {}, {}},
                       {"MAX_PASS_NUMBER", c.passes, {}, {}},
                       {"SEED", 7, {}, {}}});
    // The same seed must lead to the same sequence of rows, so the two fits are compared for exact
    // equality and not within a tolerance.
    EXPECT_EQ(doubleAt(f.coef, 1, 1), doubleAt(g.coef, 1, 1));
  }
}

TEST(LogisticRegression, CoordinateDescentAtItsLimitKeepsTheLastIterate) {
  auto data = enetData();
  const auto& c = kEnetCases[1];
  for (int precompute : {0, 1}) {
    Fit f = fit(data, {{"METHOD", 2, {}, {}},
                       {"PRECOMPUTE", precompute, {}, {}},
                       {"STANDARDIZE", 0, {}, {}},
                       {"ENET_LAMBDA", {}, c.lambda, {}},
                       {"ENET_ALPHA", {}, c.alpha, {}},
                       {"EXIT_THRESHOLD", {}, 1e-14, {}},
                       {"MAX_ITERATION", 1, {}, {}}});
    EXPECT_EQ(f.stats().at("solution status"), "Convergence not reached after maximum number of iterations");
    EXPECT_EQ(f.stats().at("iter"), "1");
    // one IRLS step already moves the features off zero
    EXPECT_GT(std::abs(doubleAt(f.coef, 1, 1)), 0.1) << precompute;
  }
}

// The proximal-gradient solver called directly on a two-column design
// (constant, x). Expected values worked by hand: at z = 0 the gradient is
// -X'y / (2n); with x = -1, -0.5, 0.5, 1 the loss has Lipschitz constant
// 0.25, so the first backtracking keeps L = 1 and the first step is X'y / (2n)
// = (0.25, 0.25), the feature then soft-thresholded by lambda alpha / L.
TEST(LogisticRegression, ProximalGradientFirstStepLimitsAndRunOff) {
  using ZFN_KIB::dense_sparse_matrix::DSMatrix;
  using ZFN_KIB::LOGR::ENetRegularizer;
  auto design = [](DSMatrix& X, const std::vector<double>& x) {
    X.colDense = Eigen::MatrixXd::Ones(static_cast<Eigen::Index>(x.size()), 2);
    for (std::size_t i = 0; i < x.size(); ++i) X.colDense(static_cast<Eigen::Index>(i), 1) = x[i];
    // The design is held both by column and by row, and the two must describe the same matrix,
    // since a solver may read either of them.
    X.rowDense = X.colDense;
  };
  DSMatrix X(ZFN_KIB::getGlobalKIBAllocator());
  design(X, {-1, -0.5, 0.5, 1});
  Eigen::VectorXd y(4);
  // The labels are -1 and 1 for this solver, not 0 and 1. For the feature the sum of x y is 1 -
  // 0.5 + 0.5 + 1 = 2, and for the constant it is also 2, so both first steps are 2 / 8 = 0.25.
  y << -1, 1, 1, 1;
  struct Case {
    double lambda;
    std::uint64_t limit;
    double tolerance;
    std::uint64_t iterations;
    double b0, b1;
  };
  const Case cases[] = {
      {0.0, 0, 1e-7, 0, 0.0, 0.0},        // a limit of 0: no iteration, the zero start
      {0.0, 1000, 1e300, 1, 0.25, 0.25},  // the first step meets the tolerance
      {0.2, 1000, 1e300, 1, 0.25, 0.05},  // the intercept is not thresholded
  };
  for (const Case& c : cases) {
    // Starts from 7.0 and a count of 99, values that no case expects. The solver must overwrite
    // both, so a limit of 0 cannot pass by leaving its arguments untouched.
    qtk::vector<double> b(2, 7.0);
    std::uint64_t iterations = 99;
    ENetRegularizer::lrPGDSolver(X, y, c.lambda, 1.0, c.limit, 1, iterations, b, c.tolerance,
                                 ZFN_KIB::getGlobalKIBAllocator());
    EXPECT_EQ(iterations, c.iterations) << c.lambda << " " << c.limit;
    EXPECT_NEAR(b[0], c.b0, 1e-15) << c.lambda << " " << c.limit;
    EXPECT_NEAR(b[1], c.b1, 1e-15) << c.lambda << " " << c.limit;
  }
  // a feature of scale 1e5 needs 222 backtracking trials in the first
  // iteration (L = 1.1^222): the search has no cap on them, and the first
  // step is -g / L with g = (-0.25, -25000). expected: the first iteration
  // computed by hand from the method's formulas with numpy 1.24
  // (L 1545881162.6949768)
  DSMatrix scaled(ZFN_KIB::getGlobalKIBAllocator());
  design(scaled, {-1e5, -0.5e5, 0.5e5, 1e5});
  {
    qtk::vector<double> b(2, 7.0);
    std::uint64_t iterations = 99;
    ENetRegularizer::lrPGDSolver(scaled, y, 0.0, 1.0, 1000, 1, iterations, b, 1e300, ZFN_KIB::getGlobalKIBAllocator());
    EXPECT_EQ(iterations, 1u);
    EXPECT_NEAR(b[0], 1.6172006363294328e-10, 1e-12 * 1.6172006363294328e-10);
    // The feature's step is 25000 / 1545881162.69, about 1.617e-5, and the intercept's is 0.25
    // over the same L. One trial fewer would mean L = 1405346511 and a step a tenth larger, far
    // outside the 1e-12 relative bound, so the number of trials is checked indirectly.
    EXPECT_NEAR(b[1], 1.617200636329433e-05, 1e-12 * 1.617200636329433e-05);
  }
  // a feature of extreme scale: the first step overflows the linear
  // predictor, and the fit fails instead of returning overflowed numbers
  DSMatrix huge(ZFN_KIB::getGlobalKIBAllocator());
  // The sum of x y is 2e300, so with L = 1 the first step is 2e300 / 4 = 5e299. Multiplying this
  // by a feature value of 1e300 is far beyond the largest double, near 1.8e308.
  design(huge, {1e300, -1e300});
  Eigen::VectorXd y2(2);
  y2 << 1, -1;
  qtk::vector<double> b(2, 0.0);
  std::uint64_t iterations = 0;
  EXPECT_EQ(errorOf([&] {
              ENetRegularizer::lrPGDSolver(huge, y2, 0.0, 1.0, 1000, 1, iterations, b, 1e-7,
                                           ZFN_KIB::getGlobalKIBAllocator());
            }),
            73001099);
}

// The Gram-matrix coordinate descent with an iteration limit of 0 hands back
// the null model: intercept log(t / (1 - t)) for the class-1 share t (here
// 3 / 4, so log 3), every feature 0, no iteration.
TEST(LogisticRegression, GramCoordinateDescentLimitZeroIsTheNullModel) {
  using ZFN_KIB::dense_sparse_matrix::DSMatrix;
  using ZFN_KIB::LOGR::ENetRegularizer;
  DSMatrix X(ZFN_KIB::getGlobalKIBAllocator());
  X.colDense = Eigen::MatrixXd::Ones(4, 2);
  X.colDense.col(1) << -1, -0.5, 0.5, 1;
  X.rowDense = X.colDense;
  Eigen::VectorXd y(4);
  // The Gram solver takes labels 0 and 1, unlike the proximal-gradient solver. Three of the four
  // are 1, which gives the share 3 / 4.
  y << 0, 1, 1, 1;
  qtk::vector<double> b(2, 7.0);
  std::uint64_t iterations = 99;
  ENetRegularizer::coordinateDesc_PreCompute(1.0, 4, 1, X, y, 0.1, 1e-7, 0, b, iterations, 1,
                                             ZFN_KIB::getGlobalKIBAllocator());
  EXPECT_EQ(iterations, 0u);
  EXPECT_NEAR(b[0], std::log(3.0), 1e-15);
  EXPECT_EQ(b[1], 0.0);
}

TEST(LogisticRegression, SearchChoosesByMetricAndLeavesTheCallerAlone) {
  auto data = enetData();
  const auto cols = data->getColumnCount();
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  for (const char* metric : {"NLL", "AUC", "ACCURACY", "F1_SCORE"}) {
    SCOPED_TRACE(metric);
    // Only ENET_LAMBDA_VALUES lists candidates; ENET_ALPHA is fixed. The table of chosen
    // parameters therefore has a single row. The candidates lie far apart, 0.001 against 5.0, so
    // the choice does not hang on how the folds fall.
    auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                              {"FOLD_NUM", 3, {}, {}},
                              {"EVALUATION_METRIC", {}, {}, metric},
                              {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                              {"ENET_LAMBDA_VALUES", {}, {}, "{0.001, 5.0}"},
                              {"ENET_ALPHA", {}, 0.5, {}},
                              {"SEED", 3, {}, {}},
                              {"THREAD_NUMBER", 2, {}, {}}});
    const auto paramRows = params->size64();
    auto coef = coefTable(), pmml = pmmlTable(), st = statTable();
    auto opt = makeTable(
        "OPT", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    // This entry takes the PMML table before the statistics, the reverse of the overload used by
    // fit().
    kib.LOGISTICREGRESSION_ANY(data, params, coef, pmml, st, opt);
    ASSERT_EQ(opt->size64(), 1u);
    EXPECT_EQ(textAt(opt.get(), 0, 0), "ENET_LAMBDA");
    // the heavy penalty flattens the model: every metric prefers 0.001
    EXPECT_DOUBLE_EQ(doubleAt(opt, 2, 0), 0.001);
    // A search tries several parameter sets and splits the data into folds, so it is checked that
    // the caller's parameter table keeps its rows and order and that the data table gains no
    // column.
    EXPECT_EQ(params->size64(), paramRows);
    EXPECT_EQ(textAt(params.get(), 0, 4), "ENET_LAMBDA_VALUES");
    EXPECT_EQ(data->getColumnCount(), cols);
    EXPECT_EQ(textAt(st.get(), 0, 0), "timeout");
    bool testRow = false;
    for (std::uint64_t r = 0; r < st->size64(); ++r) testRow |= textAt(st.get(), 0, r) == std::string("TEST_") + metric;
    EXPECT_TRUE(testRow);
    EXPECT_GE(coef->size64(), static_cast<std::uint64_t>(kEnetCols + 1));
  }
}

// A search scored by AUC: each fold's area is scikit-learn's roc_auc_score
// of the fold (LogRAucFixtures.py reproduces the folds of SEED 7 and fits
// them with statsmodels), where rows whose probabilities differ by a few
// 1e-11 are ranked apart, not tied; each fold's area is computed in a
// "KIBAUCAllocator" node of its own.
TEST(LogisticRegression, SearchAucOfEachFoldIsTheExactArea) {
  Col a{"X1", 100, {}}, b{"X2", 100, {}}, c{"X3", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kAucRows; ++i) {
    a.cells.push_back(kAucX[3 * i]);
    b.cells.push_back(kAucX[3 * i + 1]);
    c.cells.push_back(kAucX[3 * i + 2]);
    y.cells.push_back(kAucY[i]);
  }
  auto data = makeTable("DATA", {a, b, c, y});
  auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 4, {}, {}},
                            {"EVALUATION_METRIC", {}, {}, "AUC"},
                            {"SEED", 7, {}, {}}});
  auto coef = coefTable(), pmml = pmmlTable(), st = statTable();
  auto opt = makeTable(
      "OPT", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
  CKIB kib;
  const std::vector<std::string> nodes =
      zfntest::allocatorsOf([&] { kib.LOGISTICREGRESSION_ANY(data, params, coef, pmml, st, opt); });
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "KIBAUCAllocator"), 4);
  std::string json;
  // The evaluation results are one JSON text spread over several statistics rows whose names share
  // a prefix. Joining them in table order restores the text, and a search in a single row could
  // miss a key that is cut in two.
  for (std::uint64_t r = 0; r < st->size64(); ++r)
    if (textAt(st.get(), 0, r).rfind("EVAL_RESULTS_", 0) == 0) json += textAt(st.get(), 1, r);
  const std::string key = "\"TEST_AUC\":[[";
  const std::size_t at = json.find(key);
  ASSERT_NE(at, std::string::npos) << json;
  std::istringstream folds(json.substr(at + key.size()));
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    double v = 0;
    char sep = 0;
    // Reads a number and then the one character after it: a comma after the first three folds and
    // the closing bracket after the last. The key ends with two brackets, for the list of
    // candidates and the list of folds, so reading starts at the first fold of the first
    // candidate.
    folds >> v >> sep;
    EXPECT_NEAR(v, kAucFolds[k], 1e-12) << "fold " << k;
    sum += kAucFolds[k];
  }
  EXPECT_NEAR(stat(Fit{coef, st, pmml}, "TEST_AUC.MEAN"), sum / 4, 1e-6);

  // Folds of one class have no area (two of the five folds of SEED 7 here):
  // no candidate has a mean, so none is chosen and the optimal-parameter
  // table stays empty.
  auto few = makeTable("DATA", {{"X1", 100, {0.1, 0.5, 0.9, 0.2, 0.4, 0.3, 0.8, 0.7, 0.25, 0.6}},
                                {"Y", 73, {0, 0, 1, 0, 1, 0, 0, 1, 0, 0}}});
  auto grid = makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                          {"FOLD_NUM", 5, {}, {}},
                          {"EVALUATION_METRIC", {}, {}, "AUC"},
                          {"SEED", 7, {}, {}},
                          {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                          {"ENET_LAMBDA_VALUES", {}, {}, "{0.01, 0.1}"},
                          {"ENET_ALPHA", {}, 0.5, {}}});
  auto coef2 = coefTable(), pmml2 = pmmlTable(), st2 = statTable();
  auto opt2 = makeTable(
      "OPT", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
  kib.LOGISTICREGRESSION_ANY(few, grid, coef2, pmml2, st2, opt2);
  std::string json2;
  for (std::uint64_t r = 0; r < st2->size64(); ++r)
    if (textAt(st2.get(), 0, r).rfind("EVAL_RESULTS_", 0) == 0) json2 += textAt(st2.get(), 1, r);
  // Five folds of two rows share three rows of class 1. Two folds get none of them and are written
  // as null rather than 0 or 0.5, which would look like a measured area; each of the other three
  // ranks its pair correctly and has area 1.
  EXPECT_NE(json2.find("\"TEST_AUC\":[[null,null,1.0,1.0,1.0]]"), std::string::npos) << json2;
  EXPECT_EQ(opt2->size64(), 0u);
}

TEST(LogisticRegression, NllFoldMetricNeverScoresAConfidentMistakeZero) {
  // one validation row labelled 0 predicted with probability ~1
  using namespace ZFN_KIB::LOGR;
  LogRModel model(ZFN_KIB::getGlobalKIBAllocator());
  model.denseColumnCount = 2;
  // One coefficient per dense column, the constant first. With a feature value of 1 the linear
  // predictor is 100, and the probability of class 1 rounds to exactly 1 in double.
  model.unscaledCoefficients = {0.0, 100.0};
  ZFN_KIB::LOGR::LogRPredictData pred(ZFN_KIB::getGlobalKIBAllocator());
  pred.features.colDense = Eigen::MatrixXd::Ones(1, 2);
  pred.denseColumnCount = 2;
  LogRCompareData cmp;
  cmp.labels = Eigen::VectorXd::Zero(1);
  cmp.labelTexts = {"0"};
  LogROptions o;
  o.evalMetric = EVAL_NLL;
  const std::vector<std::string> noMap;
  const LogREvaluator::Args args{&o, &noMap};
  // The true class has probability 0 after rounding, so its logarithm would be minus infinity. The
  // probability is held at 1e-15 or above, and the row costs -ln(1e-15), about 34.54: large,
  // finite and not 0.
  EXPECT_NEAR(LogREvaluator()(model, pred, cmp, &args, 1), -std::log(1e-15), 1e-9);
}

TEST(LogisticRegression, NllFoldMetricIsTheSumOverTheFoldsRows) {
  // eta 0, ln 3, ln 3 with labels 1, 1, 0: true-class probabilities 1/2, 3/4
  // and 1/4, so the sum is ln 2 + ln(4/3) + ln 4 = ln(32/3), not its third
  using namespace ZFN_KIB::LOGR;
  LogRModel model(ZFN_KIB::getGlobalKIBAllocator());
  model.denseColumnCount = 2;
  model.unscaledCoefficients = {0.0, 1.0};
  ZFN_KIB::LOGR::LogRPredictData pred(ZFN_KIB::getGlobalKIBAllocator());
  pred.features.colDense = Eigen::MatrixXd::Ones(3, 2);
  // Column 0 stays at 1 for the intercept, whose coefficient is 0, and column 1 has coefficient 1,
  // so the value placed there is the linear predictor itself. At ln 3 the probability of class 1
  // is 3 / (3 + 1).
  pred.features.colDense(0, 1) = 0.0;
  pred.features.colDense(1, 1) = std::log(3.0);
  pred.features.colDense(2, 1) = std::log(3.0);
  pred.denseColumnCount = 2;
  LogRCompareData cmp;
  cmp.labels = Eigen::VectorXd::Zero(3);
  cmp.labels(0) = 1.0;
  cmp.labels(1) = 1.0;
  // The labels are given twice, as numbers and as text, and both forms must describe the same rows
  // in the same order.
  cmp.labelTexts = {"1", "1", "0"};
  LogROptions o;
  o.evalMetric = EVAL_NLL;
  const std::vector<std::string> noMap;
  const LogREvaluator::Args args{&o, &noMap};
  EXPECT_NEAR(LogREvaluator()(model, pred, cmp, &args, 1), std::log(32.0 / 3.0), 1e-12);
}

// Training and coefficient-table prediction hand a host exception of their
// driver on as itself (its record number intact); the kept-model path of
// FORECASTWITHLOGISTICR_ANY converts it like every prediction from a state.
TEST(LogisticRegression, HostExceptionsReachTheCallerAsThemselves) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const auto one = makeTable("DATA", {{"X", 100, {1.0, 2.0, 3.0}}, {"Y", 73, {1, 1, 1}}});
  const auto params = makeParams({});
  const auto noCoefficients = makeTable("COEF", {{"N", 83, {"X"}}, {"V", 100, {1.0}}});
  const auto pred = makeTable("PRED", {{"ID", 73, {1}}, {"X", 100, {1.0}}});
  auto stateParams = makeParams({{"STATE_ID", {}, {}, "no such state"}});
  struct Case {
    const char* entry;
    // Each callable creates its output tables inside the lambda, because cases that expect a host
    // exception are run twice: once for the text and once for the error number. Tables shared
    // between the runs could carry rows from the first into the second.
    std::function<void()> call;
    bool hostException;
  };
  const std::vector<Case> cases{
      {"LOGISTICREGRESSION",
       [&] {
         auto c = coefTable(), p = pmmlTable();
         kib.LOGISTICREGRESSION(one, params, c, p);
       },
       true},
      {"LOGISTICREGRESSION__OVERLOAD_2_3",
       [&] {
         auto c = coefTable(), st = statTable(), p = pmmlTable();
         kib.LOGISTICREGRESSION__OVERLOAD_2_3(one, params, c, st, p);
       },
       true},
      {"LOGISTICREGRESSION_ANY",
       [&] {
         auto c = coefTable(), p = pmmlTable(), st = statTable(), sel = statTable();
         kib.LOGISTICREGRESSION_ANY(one, params, c, p, st, sel);
       },
       true},
      {"FORECASTWITHLOGISTICR",
       [&] {
         auto r = resultTable();
         kib.FORECASTWITHLOGISTICR(pred, params, noCoefficients, r);
       },
       true},
      {"FORECASTWITHLOGISTICR_ANY",
       [&] {
         auto r = resultTable();
         // This entry takes the model before the parameters, while FORECASTWITHLOGISTICR takes the
         // parameters first. Both are table handles, so exchanging them would still compile.
         kib.FORECASTWITHLOGISTICR_ANY(pred, noCoefficients, params, r);
       },
       true},
      {"FORECASTWITHLOGISTICR_ANY with STATE_ID",
       [&] {
         auto r = resultTable();
         kib.FORECASTWITHLOGISTICR_ANY(pred, coefTable(), stateParams, r);
       },
       false},
  };
  for (const Case& c : cases) {
    const std::string got = hostError(c.call);
    if (c.hostException) {
      EXPECT_NE(kibtest::errorOf(c.call), 0) << c.entry << ": " << got;
      // Searching backwards from position 0 can match only at the start of the text, so the record
      // number must open the message and not merely occur somewhere in it.
      EXPECT_NE(got.rfind("KIB error[", 0), std::string::npos) << c.entry << ": " << got;
    } else {
      EXPECT_EQ(got, "<converted>") << c.entry;
    }
  }
  zfnhost::clearStates();
}

TEST(LogisticRegression, ParameterAndTableErrors) {
  auto data = contData();
  struct Case {
    std::vector<ParamRow> rows;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"METHOD", 9, {}, {}}}, "METHOD"},
      {{{"ENET_ALPHA", {}, 1.5, {}}}, "ENET_ALPHA"},
      {{{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 3, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}},
       "not supported evaluation metric"},
      {{{"STAT_INF", 1, {}, {}}, {"HAS_ID", 1, {}, {}}}, ""},
  };
  for (const Case& c : cases) {
    const std::string msg = hostError([&] { fit(data, c.rows); });
    if (c.text.empty()) continue;
    EXPECT_NE(msg.find(c.text), std::string::npos) << msg;
  }
  // STAT_INF with a three-column coefficient table
  CKIB kib;
  // STAT_INF needs room for the z score and the p value after the name and the coefficient, which
  // makes four columns. The message must mention the 3 it was given.
  auto coef3 = makeTable("COEF3", {{"N", 83, {}}, {"C", 100, {}}, {"Z", 100, {}}});
  auto st = statTable(), pm = pmmlTable();
  auto params = makeParams({{"STAT_INF", 1, {}, {}}});
  EXPECT_NE(hostError([&] { kib.LOGISTICREGRESSION__OVERLOAD_2_3(data, params, coef3, st, pm); }).find("3"),
            std::string::npos);
  // labels outside {0, 1}, one class only
  auto bad = makeTable("DATA", {{"X", 100, {1.0, 2.0, 3.0}}, {"Y", 73, {0, 2, 1}}});
  EXPECT_NE(hostError([&] { fit(bad, {}); }).find("CLASS_MAP0 or CLASS_MAP1 is incorrect"), std::string::npos);
  auto one = makeTable("DATA", {{"X", 100, {1.0, 2.0, 3.0}}, {"Y", 73, {1, 1, 1}}});
  EXPECT_NE(hostError([&] { fit(one, {}); }).find("only one class"), std::string::npos);
  // HAS_ID with two columns
  auto two = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"Y", 73, {0, 1, 1}}});
  EXPECT_NE(hostError([&] { fit(two, {{"HAS_ID", 1, {}, {}}}); }).find("No enough data"), std::string::npos);
}

TEST(LogisticRegression, ImputationKeepsTheCallerTableAndTravelsWithTheModel) {
  auto data = contData();
  data->getColumn(0)->setNull(5);
  // The neighbouring cell in the row with the missing value is remembered as well, to show that
  // imputation does not write to the caller's other columns either.
  auto before = doubleAt(data, 1, 5);
  Fit f = fit(data, {{"METHOD", 0, {}, {}}});
  EXPECT_TRUE(data->getColumn(0)->isNull(5));
  EXPECT_EQ(doubleAt(data, 1, 5), before);
  // More than the four coefficient rows must be there: the imputation model is appended after them
  // as JSON pieces, so that the table alone is enough to fill missing values when scoring.
  ASSERT_GT(f.coef->size64(), 4u);
  EXPECT_EQ(textAt(f.coef.get(), 0, 4).substr(0, 1), "{");
  // the prediction imputes a copy
  const auto s = score(data, f.coef);
  EXPECT_EQ(s.size(), static_cast<std::size_t>(kContRows));
  EXPECT_TRUE(data->getColumn(0)->isNull(5));
}

// Loading asks the loader's allocator for the design before it fills it:
// 3000 rows of the intercept and X (8 bytes a cell) and of one categorical
// column (28 bytes a row: the sparse part's entry and its build list),
// 3000 x (16 + 28) = 132000 bytes, refused under a limit of 50000 more.
TEST(LogisticRegressionLoading, AsksForTheDesignFirst) {
  constexpr int n = 3000;
  Col x{"X", 100, {}}, c{"C", 83, {}}, y{"Y", 73, {}};
  for (int i = 0; i < n; ++i) {
    x.cells.push_back(std::sin(0.3 * i));
    c.cells.push_back(std::string(1, "abc"[i % 3]));
    y.cells.push_back(i % 2);
  }
  const TableHandle data = makeTable("DATA", {x, c, y});
  const ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  ZFN_KIB::LOGR::LogROptions options;
  // One flag for each feature column in table order: X is continuous and C is categorical. The
  // label has no entry.
  const std::vector<bool> flags{false, true};
  ZFN_KIB::LOGR::LogRDataLoader::Args args;
  args.options = &options;
  args.categoricalFlags = &flags;
  int settings = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("LogRLoadingTestAllocator", settings);
  const ZFN_KIB::LOGR::LogRDataLoader loader(*node);
  // A load without a limit comes first, which shows that the data itself is acceptable and that
  // the later refusal is due to memory. Level a is the reference of C and has no column, so four
  // columns remain.
  EXPECT_EQ(loader.loadTrainData(&view, &args)->features.cols(), 4u);  // intercept, X, b, c
  // The limit is set relative to what the node already uses, so memory it still holds does not
  // matter. The 132000 bytes asked for exceed the 50000 left, and the message names the training
  // data, which shows that the request for the whole design is what was refused.
  node->set_limit(node->bytes_in_use() + 50000);
  EXPECT_NE(textOf([&] { loader.loadTrainData(&view, &args); }).find("logistic regression training data of 3000 rows"),
            std::string::npos);
  node->set_limit(0);
}

}  // namespace logistic_regression_test
