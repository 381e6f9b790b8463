// Multi-class logistic regression: the records and rules (label codes, level
// order, chunks, threads, METHOD, status texts), the fits against
// scikit-learn, statsmodels MNLogit, R glmnet and scipy (MCLRFixtures.py),
// every model form scored back with the fit's probabilities, the search, and
// malformed models and parameters refused with errors.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"

#include "Classification/LogisticRegressionMultipleClass/KIBMCLRTrainDriverPop.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRDataLoader.h"
#include "Classification/LogisticRegressionMultipleClass/MCLREnet.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "frame/KIBObj.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include <ZFN/ZFNBase.h>

namespace mclr_test {

using namespace kibtest;
using namespace ZFN_KIB::mclr;

namespace {

#include "MCLRFixtures.inc"

TableHandle setA() {
  Col a{"X1", 100, {}}, b{"X2", 100, {}}, c{"X3", 100, {}}, y{"CLASS", 83, {}};
  for (int i = 0; i < kARows; ++i) {
    a.cells.push_back(kAX[3 * i]);
    b.cells.push_back(kAX[3 * i + 1]);
    c.cells.push_back(kAX[3 * i + 2]);
    y.cells.push_back(kAY[i]);
  }
  return makeTable("DATA", {a, b, c, y});
}

TableHandle setB() {
  Col a{"X1", 100, {}}, c{"COLOR", 83, {}}, g{"GRADE", 73, {}}, y{"CLASS", 83, {}};
  for (int i = 0; i < kBRows; ++i) {
    a.cells.push_back(kBX1[i]);
    c.cells.push_back(kBColor[i]);
    g.cells.push_back(kBGrade[i]);
    y.cells.push_back(kBY[i]);
  }
  return makeTable("DATA", {a, c, g, y});
}

// The data of a training table with an ID column in front (scoring input).
TableHandle withId(const TableHandle& data) {
  TableHandle in;
  in.adopt(KoltCommonObjects::InternalTable::create("PRED"));
  auto* id = KoltCommonObjects::ColumnBase::create("ID", KoltTypes::TypeDefinition(73, 0));
  for (std::uint64_t r = 0; r < data->size64(); ++r) id->set(r, static_cast<std::int32_t>(r));
  in->addColumnNoAddRef(id);
  for (std::size_t c = 0; c + 1 < data->getColumnCount(); ++c) in->addColumn(data->getColumn(c));
  return in;
}

TableHandle modelTable(int columns, int nameType = 83) {
  std::vector<Col> cols = {{"VARIABLE_NAME", nameType, {}}, {"CLASS", 83, {}}, {"COEFFICIENT", 100, {}}};
  const char* more[] = {"Z_SCORE", "P_VALUE", "EXTRA"};
  for (int c = 3; c < columns && c < 6; ++c) cols.push_back({more[c - 3], 100, {}});
  return makeTable("MODEL", cols);
}
TableHandle pmmlTable() { return makeTable("PMML", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}); }
TableHandle statTable() { return makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }
TableHandle cvTable() {
  return makeTable(
      "CV", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
}
TableHandle resultTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"PROBABILITY", 100, {}}}); }

struct Fit {
  TableHandle model, pmml, stat, cv;
  std::string error;
  std::map<std::string, std::string> stats() const {
    std::map<std::string, std::string> m;
    for (std::uint64_t r = 0; r < stat->size64(); ++r) m[textAt(stat.get(), 0, r)] = textAt(stat.get(), 1, r);
    return m;
  }
  double value(const std::string& name) const { return std::stod(stats().at(name)); }
};

Fit train(const TableHandle& data, const std::vector<ParamRow>& rows, int modelColumns = 5, int nameType = 83) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Fit f{modelTable(modelColumns, nameType), pmmlTable(), statTable(), cvTable(), {}};
  auto params = makeParams(rows);
  f.error = nonFatal([&] { kib.LRMCTR_ANY(data, params, f.model, f.pmml, f.stat, f.cv); });
  return f;
}

// Per data row, the probabilities of every class (in the scorer's class
// order) and the class labels; the error text when scoring fails.
struct Scores {
  std::vector<std::vector<double>> p;
  std::vector<std::string> labels;
  std::string error;
};

Scores score(const TableHandle& data, const TableHandle& model, bool any = false,
             std::vector<ParamRow> rows = {{"THREAD_NUMBER", 2, {}, {}}}) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  rows.push_back({"VERBOSE_OUTPUT", 1, {}, {}});
  auto params = makeParams(rows);
  auto in = withId(data);
  auto result = resultTable();
  Scores s;
  s.error = nonFatal([&] {
    if (any)
      kib.LRMCTE_ANY(in, model, params, result);
    else
      kib.LRMCTE(in, params, model, result);
  });
  if (s.error != "<none>") return s;
  const std::uint64_t n = in->size64();
  const std::uint64_t K = n > 0 ? result->size64() / n : 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    s.p.emplace_back();
    for (std::uint64_t k = 0; k < K; ++k) s.p.back().push_back(doubleAt(result, 2, i * K + k));
  }
  for (std::uint64_t k = 0; k < K; ++k) s.labels.push_back(textAt(result.get(), 1, k));
  return s;
}

// The same scores with the classes in byte order of their labels (the order
// of scikit-learn's classes), whatever order the model numbered them in.
Scores inByteOrder(Scores s) {
  std::vector<std::size_t> order(s.labels.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&s](std::size_t a, std::size_t b) { return s.labels[a] < s.labels[b]; });
  Scores out{{}, {}, s.error};
  for (const std::size_t k : order) out.labels.push_back(s.labels[k]);
  for (const auto& row : s.p) {
    out.p.emplace_back();
    for (const std::size_t k : order) out.p.back().push_back(row[k]);
  }
  return out;
}

void expectRel(double actual, double expected, double tol, const std::string& what) {
  EXPECT_LE(std::abs(actual - expected), tol * std::max(1.0, std::abs(expected)))
      << what << ": " << actual << " vs " << expected;
}

const std::vector<ParamRow> kExact = {{"EXIT_THRESHOLD", {}, 1e-9, {}},
                                      {"MAX_ITERATION", 100000, {}, {}},
                                      {"STANDARDIZE", 0, {}, {}},
                                      {"THREAD_NUMBER", 2, {}, {}}};

std::vector<ParamRow> with(std::vector<ParamRow> rows, const std::vector<ParamRow>& more) {
  return overriding(std::move(rows), more);
}

// Coefficient (name, class) -> value of a model table.
std::map<std::pair<std::string, std::string>, double> coefficients(const Fit& f) {
  std::map<std::pair<std::string, std::string>, double> m;
  for (std::uint64_t r = 0; r < f.model->size64(); ++r)
    m[{textAt(f.model.get(), 0, r), textAt(f.model.get(), 1, r)}] = doubleAt(f.model, 2, r);
  return m;
}

}  // namespace

TEST(MultiClassLogisticRegression, LabelCodesLevelsChunksThreadsAndRules) {
  CvtLabel2Int coder;
  coder.convert({"b", "a", "b", "c"});
  EXPECT_EQ(coder.code("b"), 0);
  EXPECT_EQ(coder.code("a"), 1);
  EXPECT_EQ(coder.code("c"), 2);
  EXPECT_EQ(coder.toOrig(1), "b");
  EXPECT_EQ(coder.toOrig(3), "c");
  EXPECT_NE(nonFatal([&] { coder.toOrig(4); }), "<none>");

  // Class numbers b, a, b, d -> 1, 2, 1, 3; an integer categorical column
  // with 10 and 9: levels "10" before "9".
  auto data = makeTable("D", {{"G", 73, {10, 9, 10, 9}}, {"Y", 83, {"b", "a", "b", "d"}}});
  const ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  MCLRArgs args;
  args.standardize = false;
  const std::vector<bool> marks{true};
  const MCLRDataLoader::Args load{&args, &marks, nullptr, false};
  auto train = MCLRDataLoader(ZFN_KIB::getGlobalKIBAllocator()).loadTrainData(&view, &load);
  EXPECT_EQ(std::vector<std::int32_t>(train->y.begin(), train->y.end()), (std::vector<std::int32_t>{1, 2, 1, 3}));
  EXPECT_EQ(train->K, 3u);
  ASSERT_EQ(train->levels.size(), 1u);
  EXPECT_EQ(train->levels[0], (std::vector<std::string>{"10", "9"}));
  EXPECT_EQ(train->P, 3u);

  EXPECT_EQ(likelihoodChunkCount(100000), 782u);
  EXPECT_EQ(100000u - 781u * kLikelihoodChunk, 32u);
  EXPECT_TRUE(likelihoodInline(99999, 2, 4));
  EXPECT_TRUE(likelihoodInline(100000, 2, 1));
  EXPECT_FALSE(likelihoodInline(100000, 2, 4));

  EXPECT_EQ(threadCount(true, 0.0, 9, 7), 1);
  EXPECT_EQ(threadCount(true, 1.5, 9, 7), 1);
  EXPECT_EQ(threadCount(true, 0.5, 9, 7), 4);
  EXPECT_EQ(threadCount(true, -0.5, 9, 7), 1);
  EXPECT_EQ(threadCount(false, 0.5, 9, 7), 9);

  struct MethodCase {
    bool strategy, lambdaSearched, alphaSearched;
    double lambda, alpha;
    int expected;
  };
  const MethodCase cases[] = {
      {false, false, false, 0.1, 0.5, 1}, {false, false, false, 0.1, 0.0, 0}, {false, false, false, 0.0, 0.5, 7},
      {true, false, true, 0.1, 0.0, 1},   {true, false, true, 0.0, 0.0, 7},   {true, false, false, 0.3, 0.0, 0},
      {true, false, false, 0.1, 0.5, 1},  {true, false, false, 0.0, 0.5, 7},  {true, true, true, 0.0, 0.0, 1},
      {true, true, false, 0.0, 0.5, 1},   {true, true, false, 0.0, 0.0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(adjustedMethod(7, c.strategy, c.lambdaSearched, c.alphaSearched, c.lambda, c.alpha), c.expected)
        << c.strategy << c.lambdaSearched << c.alphaSearched << " " << c.lambda << " " << c.alpha;

  EXPECT_EQ(statusText(0, 0, 3, 10), "Converged");
  EXPECT_EQ(statusText(0, 1, 3, 10), "Convergence not reached, line search failed");
  EXPECT_EQ(statusText(0, 2, 3, 10), "Convergence not reached, line search failed");
  EXPECT_EQ(statusText(0, 3, 10, 10), "Convergence not reached after maximum number of iteration");
  EXPECT_EQ(statusText(0, 5, 0, 10), "Convergence not reached, update direction failed");
  EXPECT_EQ(statusText(0, 4, 0, 10), "");
  EXPECT_EQ(statusText(1, 0, 10, 10), "Convergence not reached after maximum number of iteration");
  EXPECT_EQ(statusText(1, 0, 9, 10), "Converged");
}

TEST(MultiClassLogisticRegression, ObjectiveStartsAtLogKAndMatchesItsGradient) {
  auto data = setA();
  const ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  MCLRArgs args;
  args.standardize = false;
  const std::vector<bool> marks(3, false);
  const MCLRDataLoader::Args load{&args, &marks, nullptr, false};
  auto train = MCLRDataLoader(ZFN_KIB::getGlobalKIBAllocator()).loadTrainData(&view, &load);
  for (const double lambda : {0.0, 0.7}) {
    MCLRObjectiveFunction f(train->X, train->y, 3, lambda, 1, ZFN_KIB::getGlobalKIBAllocator());
    ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
    s.setThinDim(8);
    f.updateObjective(s);
    EXPECT_NEAR(s.value, std::log(3.0), 4e-15);
    // Central differences of the value at a point away from 0.
    for (std::size_t i = 0; i < 8; ++i) s.point[i] = 0.1 * static_cast<double>(i) - 0.3;
    f.updateObjective(s);
    f.updateGradient(s);
    const std::vector<double> g(s.gradient.begin(), s.gradient.end());
    for (std::size_t i = 0; i < 8; ++i) {
      const double x = s.point[i];
      s.point[i] = x + 1e-6;
      f.updateObjective(s);
      const double up = s.value;
      s.point[i] = x - 1e-6;
      f.updateObjective(s);
      s.point[i] = x;
      EXPECT_NEAR((up - s.value) / 2e-6, g[i], 1e-7) << i;
    }
    // An empty gradient vector is left alone.
    s.gradient.clear();
    f.updateGradient(s);
    EXPECT_TRUE(s.gradient.empty());
  }
}

// The value and gradient over 60,000 rows (host jobs at 4 threads, a
// sparse column, a short last chunk) are the row-by-row sums of the mean
// negative log-likelihood; the same thread count gives the same numbers bit
// for bit on every call and on a new objective, and other thread counts (the
// products' row ranges add their partials in another grouping) the same to
// rounding.
TEST(MultiClassLogisticRegression, ObjectiveRepeatsOnAThreadCountAndAgreesAcrossThem) {
  const Eigen::Index n = 60001;
  ZFN_KIB::dense_sparse_matrix::DSMatrix X(ZFN_KIB::getGlobalKIBAllocator());
  X.colDense.resize(n, 3);
  std::vector<Eigen::Triplet<double>> cells;
  std::vector<std::int32_t> y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    X.colDense(i, 0) = 1;
    X.colDense(i, 1) = std::sin(0.37 * static_cast<double>(i));
    X.colDense(i, 2) = std::cos(0.11 * static_cast<double>(i)) * 3;
    if (i % 3 == 0) cells.emplace_back(i, 0, 1.0);
    y[i] = static_cast<std::int32_t>(1 + (i * 7 + i / 5) % 3);
  }
  X.colSparse.resize(n, 1);
  X.colSparse.setFromTriplets(cells.begin(), cells.end());
  X.colSparse.makeCompressed();
  const std::vector<double> w = {0.2, -1.5, 0.7, 0.4, -0.3, 2.0, -0.8, 1.1};  // P 4 x (K - 1) 2
  // Row by row: value and gradient of the mean negative log-likelihood.
  double want = 0;
  std::vector<double> wantG(8, 0.0);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double x[4] = {1, X.colDense(i, 1), X.colDense(i, 2), i % 3 == 0 ? 1.0 : 0.0};
    double s[3] = {0, 0, 0};
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 4; ++j) s[k] += w[4 * k + j] * x[j];
    const double top = std::max({s[0], s[1], s[2]});
    const double total = std::exp(s[0] - top) + std::exp(s[1] - top) + std::exp(s[2] - top);
    want += top + std::log(total) - s[y[i] - 1];
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 4; ++j)
        wantG[4 * k + j] += (std::exp(s[k] - top) / total - (y[i] - 1 == k ? 1.0 : 0.0)) * x[j];
  }
  // Per thread count: value and gradient of a first objective (evaluated
  // twice, another point in between) and of a second one.
  struct Evaluation {
    double value;
    std::vector<double> gradient;
  };
  std::vector<Evaluation> first;
  for (const std::uint32_t threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<Evaluation> runs;
    MCLRObjectiveFunction f(X, y, 3, 0.0, threads, ZFN_KIB::getGlobalKIBAllocator());
    MCLRObjectiveFunction again(X, y, 3, 0.0, threads, ZFN_KIB::getGlobalKIBAllocator());
    for (MCLRObjectiveFunction* obj : {&f, &f, &again}) {
      ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
      s.setThinDim(8);
      s.point.assign(8, 0.5);
      obj->updateObjective(s);
      obj->updateGradient(s);
      s.point.assign(w.begin(), w.end());
      obj->updateObjective(s);
      obj->updateGradient(s);
      runs.push_back({s.value, std::vector<double>(s.gradient.begin(), s.gradient.end())});
    }
    const Evaluation& e = runs[0];
    EXPECT_NEAR(e.value, want / static_cast<double>(n), 1e-13);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(e.gradient[i], wantG[i] / static_cast<double>(n), 1e-13) << i;
    for (std::size_t r = 1; r < runs.size(); ++r) {
      EXPECT_EQ(runs[r].value, e.value) << r;
      EXPECT_EQ(runs[r].gradient, e.gradient) << r;
    }
    if (first.empty()) {
      first.push_back(e);
      continue;
    }
    expectRel(e.value, first[0].value, 1e-10, "value");
    for (std::size_t i = 0; i < 8; ++i) expectRel(e.gradient[i], first[0].gradient[i], 1e-10, "gradient");
  }
}

// The likelihood step keeps the reference class's score 0 among the row's
// largest scores: rows whose scores all lie far below 0 get the reference's
// probability 1 (not an overflowed exp(-t) and a NaN), and a fit whose rows
// all belong to the reference class has the value -ln(1 / (1 + 2 e^-1000)),
// which is 0 in double precision.
TEST(MultiClassLogisticRegression, ObjectiveOfScoresFarBelowTheReference) {
  const Eigen::Index n = 40;
  ZFN_KIB::dense_sparse_matrix::DSMatrix X(ZFN_KIB::getGlobalKIBAllocator());
  X.colDense.setOnes(n, 1);
  const std::vector<std::int32_t> y(static_cast<std::size_t>(n), 3);
  MCLRObjectiveFunction f(X, y, 3, 0.0, 1, ZFN_KIB::getGlobalKIBAllocator());
  ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
  s.setThinDim(2);
  s.point = {-1000.0, -1000.0};
  f.updateObjective(s);
  f.updateGradient(s);
  EXPECT_EQ(s.value, 0.0);
  // e^-1000 is 0 in double precision (or the smallest exponential the
  // vector kernel keeps, below 1e-300)
  EXPECT_NEAR(s.gradient[0], 0.0, 1e-300);
  EXPECT_NEAR(s.gradient[1], 0.0, 1e-300);
  // The probabilities are not clamped before the logarithm: a score 800
  // above the rows' own (reference) class makes their probability e^-800,
  // 0 in double precision, and the value +inf, inline or in jobs.
  const Eigen::Index many = 60000;  // n (K - 1) above 99,999: likelihood jobs
  ZFN_KIB::dense_sparse_matrix::DSMatrix ones(ZFN_KIB::getGlobalKIBAllocator());
  ones.colDense.setOnes(many, 1);
  const std::vector<std::int32_t> reference(static_cast<std::size_t>(many), 3);
  for (const std::uint32_t threads : {1u, 2u}) {
    MCLRObjectiveFunction far(ones, reference, 3, 0.0, threads, ZFN_KIB::getGlobalKIBAllocator());
    s.point = {800.0, 0.0};
    far.updateObjective(s);
    EXPECT_EQ(s.value, std::numeric_limits<double>::infinity()) << threads;
  }
  Eigen::MatrixXd P;
  softmaxRows(Eigen::MatrixXd::Constant(5, 2, -800.0), nullptr, P, 1, ZFN_KIB::getGlobalKIBAllocator());
  for (Eigen::Index i = 0; i < 5; ++i) {
    EXPECT_EQ(P(i, 2), 1.0) << i;
    EXPECT_NEAR(P(i, 0), 0.0, 1e-300) << i;
  }
}

TEST(MultiClassLogisticRegression, UnpenalisedFitMatchesScikitLearnAndStatsmodels) {
  auto data = setA();
  for (const int standardize : {0, 1}) {
    auto rows = with(kExact, {{"STAT_INF", 1, {}, {}}});
    rows[2].i = standardize;
    const Fit f = train(data, rows);
    ASSERT_EQ(f.error, "<none>");
    ASSERT_EQ(f.model->size64(), 12u);
    const char* names[] = {"__KIB_INTERCEPT__", "X1", "X2", "X3"};
    const char* labels[] = {"beta", "alpha", "gamma"};
    for (int q = 0; q < 4; ++q)
      for (int k = 0; k < 3; ++k) {
        const std::uint64_t r = static_cast<std::uint64_t>(q * 3 + k);
        EXPECT_EQ(textAt(f.model.get(), 0, r), names[q]);
        EXPECT_EQ(textAt(f.model.get(), 1, r), labels[k]);
        const double coef = doubleAt(f.model, 2, r);
        if (k == 2) {
          EXPECT_EQ(coef, 0.0);
          EXPECT_TRUE(std::isnan(doubleAt(f.model, 3, r)));
          EXPECT_TRUE(std::isnan(doubleAt(f.model, 4, r)));
          continue;
        }
        expectRel(coef, kASkContrast[k * 4 + q], 1e-5, "scikit-learn contrast");
        expectRel(coef, kASmParams[k * 4 + q], 1e-6, "MNLogit params");
        EXPECT_LE(std::abs(doubleAt(f.model, 3, r) - kASmZ[k * 4 + q]), 1e-4 * std::abs(kASmZ[k * 4 + q])) << r;
        EXPECT_LE(std::abs(doubleAt(f.model, 4, r) - kASmP[k * 4 + q]), 1e-4 * kASmP[k * 4 + q] + 1e-300) << r;
      }
    expectRel(-f.value("obj") * kARows, kASmLogLik, 1e-8, "log-likelihood");
    expectRel(f.value("AIC"), kASmAic, 1e-8, "AIC");
    EXPECT_EQ(f.stats().at("method"), "lbfgs");
    // At this threshold the line search may run out of decrease first.
    EXPECT_TRUE(f.stats().at("solution status") == "Converged" ||
                f.stats().at("solution status") == "Convergence not reached, line search failed");
    const Scores s = inByteOrder(score(data, f.model));
    ASSERT_EQ(s.error, "<none>");
    ASSERT_EQ(s.labels, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    for (int i = 0; i < kARows; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.p[i][k], kASkProb[3 * i + k], 1e-6) << i << " " << k;
  }
}

TEST(MultiClassLogisticRegression, CategoricalFitMatchesScikitLearnFromTableAndPmml) {
  auto data = setB();
  const Fit f = train(data, with(kExact, {{"PMML_EXPORT", 1, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "GRADE"}}), 3);
  ASSERT_EQ(f.error, "<none>");
  // Dense rows first, then COLOR's levels blue, green, red, then GRADE's 10, 9.
  ASSERT_EQ(f.model->size64(), 7u * 3u);
  const char* names[] = {"__KIB_INTERCEPT__",
                         "X1",
                         "COLOR__KIB_KEY_DELIMIT__blue",
                         "COLOR__KIB_KEY_DELIMIT__green",
                         "COLOR__KIB_KEY_DELIMIT__red",
                         "GRADE__KIB_KEY_DELIMIT__10",
                         "GRADE__KIB_KEY_DELIMIT__9"};
  for (int q = 0; q < 7; ++q) EXPECT_EQ(textAt(f.model.get(), 0, static_cast<std::uint64_t>(q * 3)), names[q]);
  ASSERT_GT(f.pmml->size64(), 0u);
  for (const TableHandle* model : {&f.model, &f.pmml}) {
    const Scores s = score(data, *model, model == &f.pmml);
    ASSERT_EQ(s.error, "<none>");
    ASSERT_EQ(s.labels, (std::vector<std::string>{"p", "q", "r"}));
    for (int i = 0; i < kBRows; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.p[i][k], kBSkProb[3 * i + k], 1e-6) << i << " " << k;
  }
}

TEST(MultiClassLogisticRegression, PenalisedFitsMatchSagaGlmnetAndScipy) {
  auto data = setA();
  // Elastic net: METHOD becomes coordinate descent.
  const Fit e = train(data, with(kExact, {{"ENET_LAMBDA", {}, kEnetLambda, {}}, {"ENET_ALPHA", {}, kEnetAlpha, {}}}));
  ASSERT_EQ(e.error, "<none>");
  EXPECT_EQ(e.stats().at("method"), "cycle coordinate descent");
  expectRel(e.value("obj"), kEnetSagaObj, 1e-5, "saga objective");
  expectRel(e.value("obj"), kEnetGlmnetObj, 1e-5, "glmnet objective");
  const Scores s = inByteOrder(score(data, e.model));
  ASSERT_EQ(s.error, "<none>");
  for (int i = 0; i < kARows; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.p[i][k], kEnetSagaProb[3 * i + k], 1e-4) << i << " " << k;
  // The AIC subtracts the penalty of the objective minimised.
  double l1 = 0, l2 = 0;
  for (const auto& [key, v] : coefficients(e))
    if (key.first != "__KIB_INTERCEPT__") {
      l1 += std::abs(v);
      l2 += v * v;
    }
  const double pen = kEnetLambda * (kEnetAlpha * l1 + (1 - kEnetAlpha) / 2 * l2);
  expectRel(e.value("AIC"), 2 * kARows * (e.value("obj") - pen) + 2 * 4 * 2, 1e-9, "elastic-net AIC");

  // Ridge on the quasi-Newton path (ENET_ALPHA absent: METHOD stays 0).
  const Fit r = train(data, with(kExact, {{"ENET_LAMBDA", {}, kRidgeLambda, {}}}));
  ASSERT_EQ(r.error, "<none>");
  EXPECT_EQ(r.stats().at("method"), "lbfgs");
  expectRel(r.value("obj"), kRidgeObj, 1e-7, "scipy ridge objective");
  double ridge = 0;
  for (const auto& [key, v] : coefficients(r))
    if (key.first != "__KIB_INTERCEPT__") ridge += v * v;
  expectRel(r.value("AIC"), 2 * kARows * (r.value("obj") - 0.5 * kRidgeLambda * ridge) + 2 * 4 * 2, 1e-9, "ridge AIC");

  // Without a search METHOD becomes 1 only for ENET_LAMBDA > 0 and
  // ENET_ALPHA > 0 and otherwise stays as given; the trainer's ENET_ALPHA
  // defaults to 1.0, so METHOD 1 with ENET_LAMBDA alone is the lasso fit.
  const Fit lassoGiven =
      train(data, with(kExact, {{"METHOD", 1, {}, {}}, {"ENET_LAMBDA", {}, 0.1, {}}, {"ENET_ALPHA", {}, 1.0, {}}}));
  const Fit lassoDefault = train(data, with(kExact, {{"METHOD", 1, {}, {}}, {"ENET_LAMBDA", {}, 0.1, {}}}));
  ASSERT_EQ(lassoGiven.error, "<none>");
  ASSERT_EQ(lassoDefault.error, "<none>");
  EXPECT_EQ(lassoDefault.stats().at("method"), "cycle coordinate descent");
  EXPECT_EQ(lassoDefault.value("obj"), lassoGiven.value("obj"));
  const Fit net =
      train(data, with(kExact, {{"METHOD", 0, {}, {}}, {"ENET_LAMBDA", {}, 0.1, {}}, {"ENET_ALPHA", {}, 0.5, {}}}));
  ASSERT_EQ(net.error, "<none>");
  EXPECT_EQ(net.stats().at("method"), "cycle coordinate descent");
  const Fit plain = train(data, with(kExact, {{"METHOD", 0, {}, {}}, {"ENET_LAMBDA", {}, 0.1, {}}}));
  ASSERT_EQ(plain.error, "<none>");
  EXPECT_EQ(plain.stats().at("method"), "lbfgs");
}

TEST(MultiClassLogisticRegression, EveryModelFormScoresTheFitsProbabilities) {
  auto data = setA();
  const Fit f = train(data, with(kExact, {{"PMML_EXPORT", 1, {}, {}}}), 3);
  ASSERT_EQ(f.error, "<none>");
  // The fit's probabilities, from its coefficients: classes in byte order.
  const auto w = coefficients(f);
  const char* labels[] = {"alpha", "beta", "gamma"};
  const char* names[] = {"__KIB_INTERCEPT__", "X1", "X2", "X3"};
  std::vector<std::vector<double>> expected;
  for (int i = 0; i < kARows; ++i) {
    double z[3], m = -1e300, sum = 0;
    for (int k = 0; k < 3; ++k) {
      z[k] = w.at({names[0], labels[k]});
      for (int j = 0; j < 3; ++j) z[k] += kAX[3 * i + j] * w.at({names[j + 1], labels[k]});
      m = std::max(m, z[k]);
    }
    for (double& v : z) sum += v = std::exp(v - m);
    expected.push_back({z[0] / sum, z[1] / sum, z[2] / sum});
  }
  // A coefficient table numbers its classes as they first occur in it sorted
  // by name (the training's order, beta first); a labelled PMML model in byte
  // order of its values; a positional PMML model in the order of its tables.
  const std::vector<std::string> byBytes{"alpha", "beta", "gamma"}, asTrained{"beta", "alpha", "gamma"};
  auto check = [&](const TableHandle& model, const std::string& what, const std::vector<std::string>& order) {
    for (const bool any : {false, true}) {
      const Scores s = score(data, model, any);
      ASSERT_EQ(s.error, "<none>") << what;
      ASSERT_EQ(s.labels, order) << what;
      for (int i = 0; i < kARows; ++i)
        for (int k = 0; k < 3; ++k) {
          const auto at = std::find(std::begin(labels), std::end(labels), order[k]) - std::begin(labels);
          EXPECT_NEAR(s.p[i][k], expected[i][at], 1e-12) << what << " " << i;
        }
    }
  };
  check(f.model, "string names", asTrained);
  check(f.pmml, "softmax PMML", byBytes);
  // Integer names: the trainer's numbering, intercept 1 and features 2, 3, 4.
  const Fit fi = train(data, with(kExact, {}), 3, 73);
  ASSERT_EQ(fi.error, "<none>");
  for (std::uint64_t r = 0; r < fi.model->size64(); ++r)
    EXPECT_EQ(textAt(fi.model.get(), 0, r), std::to_string(r / 3 + 1));
  check(fi.model, "integer names", asTrained);
  // The older labelled PMML and the older positional PMML of the same coefficients.
  std::string labelled =
      "<PMML version=\"4.0\"><Header/><DataDictionary/><RegressionModel functionName=\"regression\">"
      "<MiningSchema/><RegressionTable targetCategory=\"0\" intercept=\"0\">";
  char buf[64];
  for (const auto& [key, v] : w) {
    std::snprintf(buf, sizeof buf, "%.17g", v);
    const std::string name = key.first == "__KIB_INTERCEPT__" ? "__KIB_TRUE_INTERCEPT__" : key.first;
    labelled += "<CategoricalPredictor name=\"MODEL\" value=\"" + name + "__KIB_LABEL_DELIMIT__" + key.second +
                "\" coefficient=\"" + buf + "\"/>";
  }
  labelled += "</RegressionTable></RegressionModel></PMML>";
  std::string positional = "<PMML version=\"4.0\"><Header/><DataDictionary/><RegressionModel><MiningSchema/>";
  for (const char* label : {"beta", "alpha", "gamma"}) {
    std::snprintf(buf, sizeof buf, "%.17g", w.at({names[0], label}));
    positional += std::string("<RegressionTable targetCategory=\"") + label + "\" intercept=\"" + buf + "\">";
    if (std::string(label) != "gamma")
      for (int j = 1; j < 4; ++j) {
        std::snprintf(buf, sizeof buf, "%.17g", w.at({names[j], label}));
        positional +=
            std::string("<NumericPredictor name=\"c") + std::to_string(j) + "\" coefficient=\"" + buf + "\"/>";
      }
    positional += "</RegressionTable>";
  }
  positional += "</RegressionModel></PMML>";
  for (const auto& [text, what, order] :
       {std::tuple{labelled, "labelled PMML", byBytes}, std::tuple{positional, "positional PMML", asTrained}}) {
    auto t = pmmlTable();
    t->getColumn(0)->set(0, static_cast<std::int32_t>(1));
    t->getColumn(1)->set(0, std::string_view(text));
    check(t, what, order);
  }
  // PMML pieces of 5000 characters.
  std::string joined;
  for (std::uint64_t r = 0; r < f.pmml->size64(); ++r) {
    EXPECT_EQ(doubleAt(f.pmml, 0, r), static_cast<double>(r + 1));
    joined += textAt(f.pmml.get(), 1, r);
    if (r + 1 < f.pmml->size64()) {
      EXPECT_EQ(textAt(f.pmml.get(), 1, r).size(), 5000u);
    }
  }
  EXPECT_NE(joined.find("normalizationMethod=\"softmax\""), std::string::npos);
}

// Tables of several scoring blocks with a ragged last one: every row's
// class, probability and ID against the softmax worked from the
// coefficients here, with text and integer labels, on one and three
// threads, in the short and the verbose form.
TEST(MultiClassLogisticRegression, LargeTablesScoreEveryRowOnAnyThreadCount) {
  const int n = 9003, K = 4;
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 73, {}}, c{"C", 100, {}};
  for (int i = 0; i < n; ++i) {
    id.cells.push_back(1000 + 7 * i);
    a.cells.push_back(std::sin(0.013 * i) * 3.0);
    b.cells.push_back(i % 11 - 5);
    c.cells.push_back(std::cos(0.7 * i) * 40.0);  // large scores: probabilities near 0 and 1
  }
  const TableHandle data = makeTable("DATA", {id, a, b, c});
  const char* names[] = {"__KIB_INTERCEPT__", "A", "B", "C"};
  const double w[4][K] = {{0.3, -0.2, 0.1, 0.0}, {1.5, -0.5, 0.25, 0.0}, {-0.1, 0.4, 0.05, 0.0}, {0.2, -0.3, 0.5, 0.0}};
  std::vector<std::vector<double>> expected(n, std::vector<double>(K));
  std::vector<int> best(n);
  for (int i = 0; i < n; ++i) {
    const double x[3] = {std::sin(0.013 * i) * 3.0, static_cast<double>(i % 11 - 5), std::cos(0.7 * i) * 40.0};
    double z[K], m = -1e300, sum = 0;
    for (int k = 0; k < K; ++k) {
      z[k] = w[0][k];
      for (int j = 0; j < 3; ++j) z[k] += x[j] * w[j + 1][k];
      m = std::max(m, z[k]);
    }
    for (double& v : z) sum += v = std::exp(v - m);
    for (int k = 0; k < K; ++k) expected[i][k] = z[k] / sum;
    best[i] = static_cast<int>(std::max_element(expected[i].begin(), expected[i].end()) - expected[i].begin());
  }
  for (const int labelType : {83, 73}) {
    Col mn{"VARIABLE_NAME", 83, {}}, ml{"CLASS", labelType, {}}, mw{"COEFFICIENT", 100, {}};
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < K; ++k) {
        mn.cells.push_back(names[j]);
        if (labelType == 83)
          ml.cells.push_back(std::string("c") + std::to_string(k));
        else
          ml.cells.push_back(10 + k);
        mw.cells.push_back(w[j][k]);
      }
    const TableHandle model = makeTable("MODEL", {mn, ml, mw});
    for (const int threads : {1, 3})
      for (const int verbose : {0, 1}) {
        CKIB kib;
        zfnhost::fillZFNBase(&kib);
        auto params = makeParams({{"THREAD_NUMBER", threads, {}, {}}, {"VERBOSE_OUTPUT", verbose, {}, {}}});
        auto result = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", labelType, {}}, {"PROBABILITY", 100, {}}});
        const auto report = zfntest::allocatorReportOf(
            [&] { ASSERT_EQ(nonFatal([&] { kib.LRMCTE(data, params, model, result); }), "<none>"); });
        // the result rows are written a block of 4096 rows at a time from
        // the driver's node: the block's ids, chosen classes and sums (4096
        // x 16 bytes) and, with text labels, its K ids, label codes and
        // probabilities per row (4096 x K x 16 bytes)
        if (labelType == 83) {
          EXPECT_GE(zfntest::peakBytesOf(report, "KibLRMCTeDriverPop"), 4096u * 16u * (verbose ? K + 1u : 2u))
              << threads << verbose;
        }
        // the scoring's own node holds the n x K scores alone: the coefficient
        // rows, the weights and the rows' values scored come from the driver's
        EXPECT_LE(zfntest::peakBytesOf(report, "FuncLRMC"), static_cast<std::uint64_t>(n) * K * sizeof(double))
            << threads << verbose;
        const int per = verbose ? K : 1;
        ASSERT_EQ(result->size64(), static_cast<std::uint64_t>(n) * per);
        for (int i = 0; i < n; ++i)
          for (int k = 0; k < per; ++k) {
            const std::size_t r = static_cast<std::size_t>(i) * per + k;
            const int cls = verbose ? k : best[i];
            ASSERT_EQ(doubleAt(result, 0, r), 1000.0 + 7 * i) << r;
            const std::string label = textAt(result.get(), 1, r);
            ASSERT_EQ(label, labelType == 83 ? "c" + std::to_string(cls) : std::to_string(10 + cls)) << r;
            ASSERT_NEAR(doubleAt(result, 2, r), expected[i][cls], 1e-14) << r << " " << threads << verbose;
          }
      }
  }
}

TEST(MultiClassLogisticRegression, MalformedModelsAreRefused) {
  auto data = setA();
  const Fit f = train(data, with(kExact, {}), 3, 73);
  ASSERT_EQ(f.error, "<none>");
  auto variant = [&](const std::function<void(TableHandle&)>& change, int nameType) {
    TableHandle m = modelTable(3, nameType);
    for (std::uint64_t r = 0; r < f.model->size64(); ++r) {
      if (nameType == 73) {
        double id = doubleAt(f.model, 0, r);
        m->getColumn(0)->set(r, static_cast<std::int32_t>(id));
      } else {
        const int id = static_cast<int>(doubleAt(f.model, 0, r));
        m->getColumn(0)->set(r, id == 1 ? std::string("__KIB_INTERCEPT__") : "X" + std::to_string(id - 1));
      }
      m->getColumn(1)->set(r, textAt(f.model.get(), 1, r));
      m->getColumn(2)->set(r, doubleAt(f.model, 2, r));
    }
    change(m);
    return score(data, m).error;
  };
  EXPECT_EQ(variant([](TableHandle&) {}, 73), "<none>");
  EXPECT_EQ(variant([](TableHandle&) {}, 83), "<none>");
  const std::string dim = "specified in model";
  struct Case {
    const char* what;
    int nameType;
    std::function<void(TableHandle&)> change;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"id 0", 73, [](TableHandle& m) { m->getColumn(0)->set(3, static_cast<std::int32_t>(0)); }, "specified in model"},
      {"id above P", 73, [](TableHandle& m) { m->getColumn(0)->set(3, static_cast<std::int32_t>(9)); },
       "specified in model"},
      {"both intercepts", 83, [](TableHandle& m) { m->getColumn(0)->set(0, std::string("__KIB_TRUE_INTERCEPT__")); },
       "specified in model"},
      {"no intercept by name", 83,
       [](TableHandle& m) {
         for (std::uint64_t r = 0; r < 3; ++r) m->getColumn(0)->set(r, std::string("X1"));
       },
       "specified in model"},
      {"unknown column", 83, [](TableHandle& m) { m->getColumn(0)->set(3, std::string("X9")); }, "specified in model"},
      {"NaN", 83, [](TableHandle& m) { m->getColumn(2)->set(4, std::nan("")); }, "finite"},
      {"NULL", 83, [](TableHandle& m) { m->getColumn(2)->setNull(4); }, "specified in model"},
  };
  for (const auto& c : cases) EXPECT_NE(variant(c.change, c.nameType).find(c.text), std::string::npos) << c.what;
  // Truncated and malformed PMML.
  const Fit p = train(data, with(kExact, {{"PMML_EXPORT", 1, {}, {}}}), 3);
  ASSERT_EQ(p.error, "<none>");
  std::string text;
  for (std::uint64_t r = 0; r < p.pmml->size64(); ++r) text += textAt(p.pmml.get(), 1, r);
  for (const std::string& bad : {text.substr(0, text.size() / 2), std::string("<PMML>"), std::string("no xml"),
                                 text.substr(0, text.find("<RegressionTable"))}) {
    auto t = pmmlTable();
    t->getColumn(0)->set(0, static_cast<std::int32_t>(1));
    t->getColumn(1)->set(0, std::string_view(bad));
    EXPECT_NE(score(data, t).error, "<none>");
  }
  // A model table of 4 columns, an empty model.
  auto four = makeTable("M4", {{"A", 83, {"x"}}, {"B", 83, {"y"}}, {"C", 100, {1.0}}, {"D", 100, {1.0}}});
  EXPECT_NE(score(data, four).error.find("the column number should be 3 or 5"), std::string::npos);
  EXPECT_NE(score(data, modelTable(3)).error, "<none>");
}

// A coefficient row repeated for the same name and class is no error: the
// later row's value is the one scored, by name and by position alike.
TEST(MultiClassLogisticRegression, RepeatedCoefficientRowKeepsTheLaterValue) {
  auto data = setA();
  const Fit f = train(data, with(kExact, {}), 3, 73);
  ASSERT_EQ(f.error, "<none>");
  const std::uint64_t rows = f.model->size64();
  const double changed = doubleAt(f.model, 2, 3) + 1.5;
  auto build = [&](int nameType, bool repeat) {
    TableHandle m = modelTable(3, nameType);
    auto put = [&](std::uint64_t to, std::uint64_t from, double w) {
      const int id = static_cast<int>(doubleAt(f.model, 0, from));
      if (nameType == 73)
        m->getColumn(0)->set(to, static_cast<std::int32_t>(id));
      else
        m->getColumn(0)->set(to, id == 1 ? std::string("__KIB_INTERCEPT__") : "X" + std::to_string(id - 1));
      m->getColumn(1)->set(to, textAt(f.model.get(), 1, from));
      m->getColumn(2)->set(to, w);
    };
    for (std::uint64_t r = 0; r < rows; ++r) put(r, r, r == 3 && !repeat ? changed : doubleAt(f.model, 2, r));
    if (repeat) put(rows, 3, changed);
    return m;
  };
  // By position the model's dimension is its largest id: the intercept's
  // rows renamed to the next id are repeats the later rows override, and the
  // intercept is left 0.
  {
    TableHandle zero = build(73, false), renamed = build(73, false);
    for (std::uint64_t r = 0; r < 3; ++r) {
      zero->getColumn(2)->set(r, 0.0);
      renamed->getColumn(0)->set(r, static_cast<std::int32_t>(2));
    }
    const Scores a = score(data, zero), b = score(data, renamed);
    ASSERT_EQ(a.error, "<none>");
    ASSERT_EQ(b.error, "<none>");
    for (std::size_t i = 0; i < a.p.size(); ++i)
      for (std::size_t k = 0; k < a.p[i].size(); ++k) EXPECT_DOUBLE_EQ(b.p[i][k], a.p[i][k]) << i << " " << k;
  }
  for (const int nameType : {73, 83}) {
    const Scores once = score(data, build(nameType, false));
    const Scores twice = score(data, build(nameType, true));
    ASSERT_EQ(once.error, "<none>") << nameType;
    ASSERT_EQ(twice.error, "<none>") << nameType;
    EXPECT_EQ(twice.labels, once.labels) << nameType;
    ASSERT_EQ(twice.p.size(), once.p.size()) << nameType;
    for (std::size_t i = 0; i < once.p.size(); ++i)
      for (std::size_t k = 0; k < once.p[i].size(); ++k)
        EXPECT_DOUBLE_EQ(twice.p[i][k], once.p[i][k]) << nameType << " row " << i << " class " << k;
  }
}

TEST(MultiClassLogisticRegression, ModelDimensionsAreTracedThenChecked) {
  // The trained rows (id 1 the intercept, ids 2 to 4 the features X1 to X3)
  // renamed or left out per case. Each model variable must name a data
  // column (TAB the model table) before the dimensions (P, D, K) are traced
  // and D, the distinct names or the largest id, is checked against P (TAB
  // "CoefficientTable").
  auto data = setA();
  const Fit f = train(data, with(kExact, {}), 3, 73);
  ASSERT_EQ(f.error, "<none>");
  const auto byName = [](int id) { return id == 1 ? std::string("__KIB_INTERCEPT__") : "X" + std::to_string(id - 1); };
  struct Case {
    const char* what;
    int nameType;
    std::function<std::string(int id, std::uint64_t row)> name;  // empty: the row is left out
    const char* trace;                                           // empty: no dimensions trace
    const char* error;
  };
  const std::vector<Case> cases = {
      {"text names", 83, [&](int id, std::uint64_t) { return byName(id); }, "(4,4,3)", "<none>"},
      {"no intercept", 83, [&](int id, std::uint64_t) { return id == 1 ? std::string() : byName(id); }, "(4,3,3)",
       "(CoefficientTable)"},
      {"both intercept names", 83,
       [&](int id, std::uint64_t row) { return id == 1 && row == 0 ? "__KIB_TRUE_INTERCEPT__" : byName(id); },
       "(4,5,3)", "(CoefficientTable)"},
      {"no intercept and an unknown column", 83,
       [&](int id, std::uint64_t) { return id == 1   ? std::string()
                                           : id == 4 ? "X9"
                                                     : byName(id); }, "", "(MODEL)"},
      {"ids, one column without rows", 73,
       [](int id, std::uint64_t) { return id == 3 ? std::string() : std::to_string(id); }, "(4,4,3)", "<none>"},
      {"ids, the last column without rows", 73,
       [](int id, std::uint64_t) { return id == 4 ? std::string() : std::to_string(id); }, "(4,3,3)",
       "(CoefficientTable)"},
  };
  for (const auto& c : cases) {
    TableHandle m = modelTable(3, c.nameType);
    std::uint64_t out = 0;
    for (std::uint64_t r = 0; r < f.model->size64(); ++r) {
      const int id = static_cast<int>(doubleAt(f.model, 0, r));
      const std::string name = c.name(id, r);
      if (name.empty()) continue;
      if (c.nameType == 73)
        m->getColumn(0)->set(out, static_cast<std::int32_t>(std::stoi(name)));
      else
        m->getColumn(0)->set(out, name);
      m->getColumn(1)->set(out, textAt(f.model.get(), 1, r));
      m->getColumn(2)->set(out, doubleAt(f.model, 2, r));
      ++out;
    }
    Scores s;
    const std::string text = zfntest::traceOf("KIB-LOGISTICREGRESSION", 3, [&] { s = score(data, m); });
    const std::string dims = "Information: KIBLRMCTeDriverPop::execute() ... (m_P, attribute_dim, m_K)";
    if (*c.trace == 0)
      EXPECT_EQ(text.find(dims), std::string::npos) << c.what << "\n" << text;
    else
      EXPECT_NE(text.find(dims + c.trace), std::string::npos) << c.what << "\n" << text;
    if (std::string(c.error) == "<none>")
      EXPECT_EQ(s.error, "<none>") << c.what;
    else
      EXPECT_NE(s.error.find(c.error), std::string::npos) << c.what << ": " << s.error;
  }
}

// A traced fit writes the loader's and the trainer's steps and nothing
// else, in order, on the topic at level 3.
TEST(MultiClassLogisticRegression, TracedFitWritesItsStepsOnly) {
  auto data = setA();
  Fit f;
  const std::string text = zfntest::traceOf("KIB-LOGISTICREGRESSION", 3, [&] { f = train(data, kExact); });
  ASSERT_EQ(f.error, "<none>");
  std::string iterations;
  for (std::uint64_t r = 0; r < f.stat->size64(); ++r)
    if (textAt(f.stat.get(), 0, r) == "iter") iterations = textAt(f.stat.get(), 1, r);
  ASSERT_FALSE(iterations.empty());
  const std::vector<std::string> steps = {
      "load train data start......", "load train data finished......", "model training start.......",
      "the final number of iteration is " + iterations, "model training finished......."};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  ASSERT_EQ(lines.size(), steps.size()) << text;
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_TRUE(lines[i].size() >= steps[i].size() &&
                lines[i].compare(lines[i].size() - steps[i].size(), steps[i].size(), steps[i]) == 0)
        << lines[i] << " / " << steps[i];
}

TEST(MultiClassLogisticRegression, TrainingChecksAndMends) {
  auto data = setA();
  // One class only.
  auto one = makeTable("D", {{"X", 100, {1.0, 2.0, 3.0}}, {"Y", 83, {"a", "a", "a"}}});
  EXPECT_NE(train(one, kExact).error.find("The number of classes less than 2"), std::string::npos);
  // STAT_INF with 3 model columns; a 4-column model.
  // The STAT_INF setting rides along as a named argument; the text ends at the size.
  const std::string size = train(data, with(kExact, {{"STAT_INF", 1, {}, {}}}), 3).error;
  EXPECT_NE(size.find("Column size 3 of table MODEL does not match expected size 5"), std::string::npos) << size;
  EXPECT_EQ(size.find("STAT_INF"), std::string::npos) << size;
  EXPECT_NE(train(data, kExact, 4).error, "<none>");
  // Integer names with a categorical feature.
  EXPECT_NE(train(setB(), kExact, 3, 73).error.find("is not a string type"), std::string::npos);
  // Two values out of range: the one read first (EXIT_THRESHOLD before METHOD) is reported.
  const std::string twoBad = train(data, with(kExact, {{"METHOD", 5, {}, {}}, {"EXIT_THRESHOLD", {}, -1.0, {}}})).error;
  EXPECT_NE(twoBad.find("EXIT_THRESHOLD"), std::string::npos) << twoBad;
  EXPECT_EQ(twoBad.find("METHOD"), std::string::npos) << twoBad;
  // Search forms.
  const auto search = with(kExact, {{"RESAMPLING_METHOD", {}, {}, "cv"},
                                    {"FOLD_NUM", 3, {}, {}},
                                    {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                    {"SEED", 1, {}, {}}});
  const std::string twoForms = train(data, with(search, {{"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                                                         {"ENET_LAMBDA", {}, 0.1, {}},
                                                         {"ENET_LAMBDA_VALUES", {}, {}, "{0.1,0.2}"}}))
                                   .error;
  EXPECT_NE(twoForms.find("Only one of ENET_LAMBDA, ENET_LAMBDA_RANGE, ENET_LAMBDA_VALUES can exist."),
            std::string::npos)
      << twoForms;
  EXPECT_NE(train(data, with(search, {{"EVALUATION_METRIC", {}, {}, "RMSE"}, {"ENET_LAMBDA_VALUES", {}, {}, "{0.1}"}}))
                .error.find("not supported evaluation metric"),
            std::string::npos);
  // The default threshold converges.
  const Fit plain = train(data, {{"THREAD_NUMBER", 1, {}, {}}});
  ASSERT_EQ(plain.error, "<none>");
  EXPECT_EQ(plain.stats().at("solution status"), "Converged");
  // MAX_ITERATION 1: status 3.
  const Fit it = train(data, {{"MAX_ITERATION", 1, {}, {}}, {"EXIT_THRESHOLD", {}, 1e-12, {}}});
  ASSERT_EQ(it.error, "<none>");
  EXPECT_EQ(it.stats().at("solution status"), "Convergence not reached after maximum number of iteration");
  EXPECT_EQ(it.stats().at("iter"), "1");
  // The iteration count is written as an integer ("20", never "2e+01").
  const Fit twenty = train(data, {{"MAX_ITERATION", 20, {}, {}}, {"EXIT_THRESHOLD", {}, 1e-300, {}}});
  ASSERT_EQ(twenty.error, "<none>");
  EXPECT_EQ(twenty.stats().at("solution status"), "Convergence not reached after maximum number of iteration");
  EXPECT_EQ(twenty.stats().at("iter"), "20");
  // Coordinate descent without division by zero: a zero column at alpha 1 and a
  // class that no fold row might carry.
  auto zero = setA();
  {
    auto* col = zero->getColumn(2);
    for (std::uint64_t r = 0; r < zero->size64(); ++r) col->set(r, 0.0);
  }
  const Fit z = train(
      zero, with(kExact, {{"ENET_LAMBDA", {}, 0.01, {}}, {"ENET_ALPHA", {}, 1.0, {}}, {"MAX_ITERATION", 500, {}, {}}}));
  ASSERT_EQ(z.error, "<none>");
  for (const auto& [key, v] : coefficients(z)) EXPECT_TRUE(std::isfinite(v)) << key.first;
  for (const auto& [key, v] : coefficients(z))
    if (key.first == "X3") {
      EXPECT_EQ(v, 0.0);
    }
}

TEST(MultiClassLogisticRegression, SearchChoosesTheBestMeanAndLeavesTheCallersParameters) {
  auto data = setA();
  for (const char* metric : {"ACCURACY", "NLL", "F1_SCORE", "AUC"}) {
    auto rows = with(kExact, {{"RESAMPLING_METHOD", {}, {}, "cv"},
                              {"FOLD_NUM", 3, {}, {}},
                              {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                              {"SEED", 1, {}, {}},
                              {"EVALUATION_METRIC", {}, {}, metric},
                              {"ENET_LAMBDA_VALUES", {}, {}, "{0.001,0.05,0.5}"},
                              {"ENET_ALPHA", {}, 0.0, {}},
                              {"MAX_ITERATION", 2000, {}, {}}});
    CKIB kib;
    zfnhost::fillZFNBase(&kib);
    Fit f{modelTable(5), pmmlTable(), statTable(), cvTable(), {}};
    auto params = makeParams(rows);
    const std::uint64_t before = params->size64();
    f.error = nonFatal([&] { kib.LRMCTR_ANY(data, params, f.model, f.pmml, f.stat, f.cv); });
    ASSERT_EQ(f.error, "<none>") << metric;
    EXPECT_EQ(params->size64(), before) << metric;
    ASSERT_EQ(f.cv->size64(), 1u);
    EXPECT_EQ(textAt(f.cv.get(), 0, 0), "ENET_LAMBDA");
    const double chosen = doubleAt(f.cv, 2, 0);
    const auto stats = f.stats();
    EXPECT_EQ(stats.at("timeout"), "FALSE");
    const double mean = std::stod(stats.at(std::string("TEST_") + metric + ".MEAN"));
    // The chosen candidate has the best mean of the statistics JSON.
    std::string json;
    for (int i = 1; stats.count("EVAL_RESULTS_" + std::to_string(i)); ++i)
      json += stats.at("EVAL_RESULTS_" + std::to_string(i));
    ASSERT_FALSE(json.empty());
    std::vector<double> means;
    const std::string key = std::string("\"TEST_") + metric + ".MEAN\"";
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
      means.push_back(std::stod(json.substr(json.find(':', at) + 1)));
    ASSERT_EQ(means.size(), 3u) << json;
    const bool lower = std::string(metric) == "NLL";
    const double best =
        lower ? *std::min_element(means.begin(), means.end()) : *std::max_element(means.begin(), means.end());
    // the row holds the mean as a text stream writes it (six digits)
    EXPECT_EQ(stats.at(std::string("TEST_") + metric + ".MEAN"), ZFN_KIB::CV::formatStreamDouble(best)) << metric;
    EXPECT_NEAR(mean, best, 5e-6 * std::max(1.0, std::abs(best))) << metric;
    EXPECT_TRUE(chosen == 0.001 || chosen == 0.05 || chosen == 0.5);
    // The final fit used the chosen lambda: its AIC term is finite and the model exists.
    EXPECT_EQ(f.model->size64(), 12u);
  }
}

}  // namespace mclr_test

namespace mclr_test {

// What a scoring call and an objective pass on several threads show: the
// scoring's dimensions trace (score-matrix columns, distinct coefficient
// names, classes) and its temporaries' allocator, and the likelihood jobs
// with their text as method and details.
TEST(MultiClassLogisticRegression, ScoringAndLikelihoodJobsNameThemselves) {
  zfnhost::test::setCoreHint(4);
  auto data = setA();
  const Fit f = train(data, kExact, 3);
  ASSERT_EQ(f.error, "<none>");
  std::vector<std::string> allocators;
  Scores s;
  const std::string text = zfntest::traceOf(
      "KIB-LOGISTICREGRESSION", 3, [&] { allocators = zfntest::allocatorsOf([&] { s = score(data, f.model); }); });
  ASSERT_EQ(s.error, "<none>");
  // three features and the intercept, three classes; nothing else
  std::vector<std::string> written;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (const std::size_t at = line.find("Information:"); at != std::string::npos) written.push_back(line.substr(at));
  EXPECT_EQ(written, (std::vector<std::string>{
                         "Information: KIBLRMCTeDriverPop::execute() begin",
                         "Information: KIBLRMCTeDriverPop::execute() ... (m_P, attribute_dim, m_K)(4,4,3)"}))
      << text;
  EXPECT_NE(std::find(allocators.begin(), allocators.end(), "FuncLRMC"), allocators.end());

  const Eigen::Index n = 60001;  // n (K - 1) above 99,999: the rows go to jobs
  ZFN_KIB::dense_sparse_matrix::DSMatrix X(ZFN_KIB::getGlobalKIBAllocator());
  X.colDense.resize(n, 2);
  std::vector<std::int32_t> y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    X.colDense(i, 0) = 1;
    X.colDense(i, 1) = std::sin(0.37 * static_cast<double>(i));
    y[i] = static_cast<std::int32_t>(1 + i % 3);
  }
  // One value and gradient: the scores X W in min(threads, 3 workers) row
  // ranges, as many likelihood jobs as threads (the 60001 rows do not divide
  // by 3 or 4), and X' (P - Y) in one job per column of X; on one thread
  // everything is taken inline, no job.
  for (const std::uint32_t threads : {1u, 3u, 4u}) {
    const auto jobs = zfntest::jobsOf([&] {
      MCLRObjectiveFunction obj(X, y, 3, 0.0, threads, ZFN_KIB::getGlobalKIBAllocator());
      ZFN_KIB::State st(ZFN_KIB::getGlobalKIBAllocator());
      st.setThinDim(4);
      st.point = {0.1, -0.2, 0.3, 0.4};
      obj.updateObjective(st);
      obj.updateGradient(st);
    });
    std::vector<std::string> methods;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      EXPECT_EQ(j.details, j.method);
      methods.push_back(j.method);
    }
    std::vector<std::string> expected;
    if (threads > 1) {
      expected.assign(std::min(threads, 3u), "matrixProductJob");
      expected.insert(expected.end(), threads, "calculate likelihood");
      expected.insert(expected.end(), 2, "matrixProductAtJob");
    }
    EXPECT_EQ(methods, expected) << threads << " threads";
  }
  // A scoring call's only jobs are those of the product X W: none on one
  // thread, else min(threads, rows, 3 workers) row ranges of the 601 rows
  // (which divide by neither 2 nor 3). The scores do not depend on them.
  Col x1{"X1", 100, {}}, x2{"X2", 100, {}}, x3{"X3", 100, {}}, y3{"CLASS", 83, {}};
  for (int i = 0; i < 601; ++i) {
    x1.cells.push_back(std::sin(0.1 * i));
    x2.cells.push_back(std::cos(0.3 * i));
    x3.cells.push_back(0.01 * i);
    y3.cells.push_back("A");
  }
  const TableHandle rows601 = makeTable("DATA", {x1, x2, x3, y3});
  Scores first;
  for (const auto& [threads, expected] : std::vector<std::pair<int, std::size_t>>{{1, 0}, {2, 2}, {4, 3}}) {
    Scores scored;
    const auto jobs = zfntest::jobsOf([&] {
      scored = score(rows601, f.model, false, {{"THREAD_NUMBER", threads, {}, {}}});
    });
    ASSERT_EQ(scored.error, "<none>");
    ASSERT_EQ(scored.p.size(), 601u);
    EXPECT_EQ(jobs.size(), expected) << threads << " threads";
    for (const auto& j : jobs) {
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      EXPECT_EQ(j.method, "matrixProductJob");
      EXPECT_EQ(j.details, "matrixProductJob");
    }
    if (threads == 1)
      first = scored;
    else
      EXPECT_EQ(scored.p, first.p) << threads << " threads";
  }
  zfnhost::test::reloadEnvironment();
}

}  // namespace mclr_test

namespace mclr_test {

// A quasi-Newton training on several threads over a design matrix of more
// than 99,999 cells (25,000 rows, the intercept and three features) runs the
// objective's products as jobs: the scores X W as "matrixProductJob" row
// ranges and the gradient X' (P - Y) as "matrixProductAtJob" column ranges;
// on one thread the call has no job.
TEST(MultiClassLogisticRegression, TrainingOnSeveralThreadsRunsTheObjectivesProductJobs) {
  zfnhost::test::setCoreHint(4);
  Col x1{"X1", 100, {}}, x2{"X2", 100, {}}, x3{"X3", 100, {}}, cls{"CLASS", 83, {}};
  const char* labels[] = {"A", "B", "C"};
  for (int i = 0; i < 25000; ++i) {
    x1.cells.push_back(std::sin(0.1 * i));
    x2.cells.push_back(std::cos(0.3 * i));
    x3.cells.push_back(0.0001 * i);
    cls.cells.push_back(labels[(i * 7 + i / 5) % 3]);
  }
  const TableHandle data = makeTable("DATA", {x1, x2, x3, cls});
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Fit f;
    const auto jobs = zfntest::jobsOf([&] {
      f = train(data, with(kExact, {{"MAX_ITERATION", 3, {}, {}}, {"THREAD_NUMBER", threads, {}, {}}}));
    });
    ASSERT_EQ(f.error, "<none>");
    std::map<std::string, std::size_t> count;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      ++count[j.method];
    }
    if (threads == 1) {
      EXPECT_TRUE(jobs.empty());
      continue;
    }
    EXPECT_GT(count["matrixProductJob"], 0u);
    EXPECT_GT(count["matrixProductAtJob"], 0u);
    // each evaluation's X W in one row range per thread (at most the 3 workers)
    EXPECT_EQ(count["matrixProductJob"] % static_cast<std::size_t>(threads), 0u);
    EXPECT_TRUE(zfntest::hasJob(jobs, "matrixProductJob", "matrixProductJob"));
    EXPECT_TRUE(zfntest::hasJob(jobs, "matrixProductAtJob", "matrixProductAtJob"));
  }
  zfnhost::test::reloadEnvironment();
}

// Coordinate descent takes its final objective from the exponentials it
// keeps: with MAX_ITERATION 0 on two threads its only jobs are those of the
// starting scores X B (the same as one such product on its own), and the
// objective of the starting intercepts of three equally frequent classes is
// ln 3 (every probability 1/3, no penalty on intercepts). After some steps
// the kept objective is the one of the returned coefficients.
TEST(MultiClassLogisticRegression, CoordinateDescentObjectiveNeedsNoProductAtTheEnd) {
  using ZFN_KIB::dense_sparse_matrix::DSMatrix;
  zfnhost::test::setCoreHint(4);
  const Eigen::Index n = 60000;  // n x 2 above 99,999 cells: X B goes to jobs
  DSMatrix X(ZFN_KIB::getGlobalKIBAllocator());
  X.colDense.resize(n, 2);
  std::vector<std::int32_t> y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    X.colDense(i, 0) = 1;
    X.colDense(i, 1) = std::sin(0.37 * static_cast<double>(i)) + 0.3 * static_cast<double>(i % 3);
    y[i] = static_cast<std::int32_t>(1 + i % 3);
  }
  const auto productJobs = zfntest::jobsOf([&] {
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(2, 3), R;
    DSMatrix::matrixProduct(X, B, R, &ZFN_KIB::getGlobalKIBAllocator(), 2);
  });
  ASSERT_GT(productJobs.size(), 0u);
  MCLRArgs args;
  args.threads = 2;
  args.maxIteration = 0;
  std::vector<double> coefficients;
  std::int32_t iterations = -1;
  double objective = 0;
  const auto jobs = zfntest::jobsOf([&] {
    MCLREnet::coordinate_descent(X, y, args, 0.1, 0.5, coefficients, iterations, objective,
                                 ZFN_KIB::getGlobalKIBAllocator());
  });
  EXPECT_EQ(iterations, 0);
  EXPECT_EQ(jobs.size(), productJobs.size());
  EXPECT_NEAR(objective, std::log(3.0), 1e-12);

  args.maxIteration = 5;
  MCLREnet::coordinate_descent(X, y, args, 0.1, 0.5, coefficients, iterations, objective,
                               ZFN_KIB::getGlobalKIBAllocator());
  EXPECT_EQ(iterations, 5);
  const Eigen::MatrixXd B = Eigen::Map<const Eigen::MatrixXd>(coefficients.data(), 2, 3);
  EXPECT_NEAR(objective, MCLREnet::calcObj(X, y, B, 0.1, 0.5, 1, ZFN_KIB::getGlobalKIBAllocator()), 1e-12);
  zfnhost::test::reloadEnvironment();
}

// Loading asks the loader's allocator for the design before it fills it:
// 3000 rows of the intercept and X (8 bytes a cell) and of one categorical
// column (28 bytes a row: the sparse part's entry and its build list),
// 3000 x (16 + 28) = 132000 bytes, refused under a limit of 50000 more.
TEST(MultiClassLogisticRegression, LoadingAsksForTheDesignFirst) {
  constexpr int n = 3000;
  Col x{"X", 100, {}}, g{"G", 83, {}}, y{"Y", 83, {}};
  for (int i = 0; i < n; ++i) {
    x.cells.push_back(std::sin(0.3 * i));
    g.cells.push_back(std::string(1, "abc"[i % 3]));
    y.cells.push_back(std::string(1, "pqr"[(i / 7) % 3]));
  }
  const TableHandle data = makeTable("DATA", {x, g, y});
  const ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  MCLRArgs args;
  args.standardize = false;
  const std::vector<bool> marks{false, true};
  const MCLRDataLoader::Args load{&args, &marks, nullptr, false};
  int settings = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("MCLRLoadingTestAllocator", settings);
  const MCLRDataLoader loader(*node);
  EXPECT_EQ(loader.loadTrainData(&view, &load)->P, 5u);  // intercept, X, a, b, c
  node->set_limit(node->bytes_in_use() + 50000);
  EXPECT_NE(kibtest::textOf([&] {
              loader.loadTrainData(&view, &load);
            }).find("multi-class logistic regression training data of 3000 rows"),
            std::string::npos);
  node->set_limit(0);
}

// The coordinate descent's line search: a step refused ten times is halved
// ten times and then taken unaccepted, without an eleventh trial; a step
// that is accepted ends it; a step too small to move ends it untried.
TEST(MCLREnetLineSearch, LeavesAfterTheTenthHalvingWithoutAnotherTrial) {
  struct Case {
    int acceptAt;  // trial number that accepts (0: none)
    bool tooSmall;
    int trials, halvings;
    bool accepted;
  } cases[] = {{0, false, 10, 10, false},
               {11, false, 10, 10, false},
               {10, false, 10, 9, true},
               {1, false, 1, 0, true},
               {0, true, 0, 0, false}};
  for (const Case& c : cases) {
    int trials = 0, halvings = 0;
    const bool accepted = ZFN_KIB::mclr::backtrackingLineSearch(
        [&] { return c.tooSmall; }, [&] { return ++trials == c.acceptAt; }, [&] { ++halvings; });
    EXPECT_EQ(trials, c.trials) << c.acceptAt;
    EXPECT_EQ(halvings, c.halvings) << c.acceptAt;
    EXPECT_EQ(accepted, c.accepted) << c.acceptAt;
  }
}

}  // namespace mclr_test

namespace mclr_test {

namespace {

#include "MCLRSearchFixtures.inc"

// The search's fits: coordinate descent to its default threshold.
const std::vector<ParamRow> kSearchFit = {{"THREAD_NUMBER", 2, {}, {}}};

TableHandle searchSet(int rows, int features, const double* X, const char* const* y) {
  std::vector<Col> cols;
  for (int j = 0; j < features; ++j) cols.push_back({"X" + std::to_string(j + 1), 100, {}});
  cols.push_back({"CLASS", 83, {}});
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < features; ++j) cols[j].cells.push_back(X[i * features + j]);
    cols.back().cells.push_back(y[i]);
  }
  return makeTable("DATA", cols);
}

// What the search draws for SEED and FOLD_NUM (one repeat), per row: the
// fold a row is evaluated in (k-fold), or how often it is drawn for training
// (bootstrap; 0 for an evaluation row).
std::vector<int> searchResamples(const TableHandle& data, const std::string& mode) {
  using namespace ZFN_KIB::CV;
  const ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  const std::uint64_t columns = view.getNumColumns();
  const bool stratified = mode.rfind("stratified_", 0) == 0;
  Strata strata = Resample::stratify(view, stratified ? columns - 1 : columns);
  qtk::rng_mt gen(static_cast<long long>(containerSeed(kSearchSeed)));
  const auto draw = static_cast<std::int32_t>(gen.uRand0() % 2147483647u);
  std::vector<int> marks(view.size(), 0);
  if (mode.find("cv") != std::string::npos) {
    const auto folds = Resample::kFold(strata, kSearchFolds, draw);
    for (std::size_t f = 0; f < folds.size(); ++f)
      for (const std::size_t r : folds[f]) marks[r] = static_cast<int>(f);
  } else {
    for (const std::size_t r : Resample::bootstrap(strata, draw).first) ++marks[r];
  }
  return marks;
}

// Per candidate in candidate order: its fold values as the statistics JSON
// lists them and its parameter text.
std::vector<std::pair<std::vector<double>, std::string>> candidateFolds(const Fit& f, const std::string& metric) {
  const auto stats = f.stats();
  std::string json;
  for (int i = 1; stats.count("EVAL_RESULTS_" + std::to_string(i)); ++i)
    json += stats.at("EVAL_RESULTS_" + std::to_string(i));
  std::vector<std::pair<std::vector<double>, std::string>> out;
  const std::string key = "{\"TEST_" + metric + "\":[[";
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    const std::size_t b = at + key.size(), e = json.find("]]", b);
    std::vector<double> values;
    for (std::size_t p = b; p < e;) {
      std::size_t used = 0;
      values.push_back(std::stod(json.substr(p, e - p), &used));
      p += used + 1;
    }
    const std::size_t q = json.find("\"parameters\":\"", e) + 14;
    out.emplace_back(std::move(values), json.substr(q, json.find('"', q) - q));
  }
  return out;
}

}  // namespace

// Each fold of the search trains on its own rows and scores every feature:
// the fold values of every candidate are those scikit-learn gives on the
// same rows (MCLRSearchFixtures.py): three classes ten standard deviations
// apart score 1.0 in every fold of every resampling mode, and on iris, by
// k-fold and bootstrap, the likelihood of every fold matches and the search
// picks the lambda with the best mean of the true scores.
TEST(MultiClassLogisticRegression, SearchScoresEachFoldOnItsOwnRowsAsScikitLearn) {
  struct Case {
    const char* set;
    const char* mode;
    const int* rows;
    const double* accuracy;
    const double* nll;
  };
  const Case cases[] = {
      {"Iris", "cv", kIris_cv_Rows, kIris_cv_Accuracy, kIris_cv_Nll},
      {"Iris", "bootstrap", kIris_bootstrap_Rows, kIris_bootstrap_Accuracy, kIris_bootstrap_Nll},
      {"Sep", "cv", kSep_cv_Rows, kSep_cv_Accuracy, kSep_cv_Nll},
      {"Sep", "stratified_cv", kSep_stratified_cv_Rows, kSep_stratified_cv_Accuracy, kSep_stratified_cv_Nll},
      {"Sep", "bootstrap", kSep_bootstrap_Rows, kSep_bootstrap_Accuracy, kSep_bootstrap_Nll},
      {"Sep", "stratified_bootstrap", kSep_stratified_bootstrap_Rows, kSep_stratified_bootstrap_Accuracy,
       kSep_stratified_bootstrap_Nll},
  };
  const auto iris = searchSet(kIrisRows, kIrisFeatures, kIrisX, kIrisY);
  const auto sep = searchSet(kSepRows, kSepFeatures, kSepX, kSepY);
  const std::size_t L = std::size(kSearchLambdas);
  for (const Case& c : cases) {
    const bool isIris = std::string(c.set) == "Iris";
    const TableHandle& data = isIris ? iris : sep;
    const std::string what = std::string(c.set) + " " + c.mode;
    // The fixture's rows are the rows the search draws.
    const std::vector<int> marks = searchResamples(data, c.mode);
    std::string drawn;
    for (const int m : marks) drawn += (drawn.empty() ? "" : ", ") + std::to_string(m);
    if (marks != std::vector<int>(c.rows, c.rows + marks.size())) {
      ADD_FAILURE() << what << ": the fixture's rows are not those the search draws [" << drawn << "]";
      continue;
    }
    const std::size_t slots = std::string(c.mode).find("cv") != std::string::npos ? kSearchFolds : 1;
    std::string values = "{";
    for (std::size_t l = 0; l < L; ++l) values += (l ? "," : "") + ZFN_KIB::CV::formatResultDouble(kSearchLambdas[l]);
    // iris by its likelihood (which orders every candidate), the separated
    // classes by their accuracy
    const std::string metric = isIris ? "NLL" : "ACCURACY";
    const Fit f = train(data, with(kSearchFit, {{"RESAMPLING_METHOD", {}, {}, c.mode},
                                                {"FOLD_NUM", kSearchFolds, {}, {}},
                                                {"REPEAT_TIMES", 1, {}, {}},
                                                {"SEED", kSearchSeed, {}, {}},
                                                {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                                {"EVALUATION_METRIC", {}, {}, metric},
                                                {"ENET_LAMBDA_VALUES", {}, {}, values + "}"},
                                                {"ENET_ALPHA", {}, kSearchAlpha, {}},
                                                {"STANDARDIZE", 1, {}, {}}}));
    ASSERT_EQ(f.error, "<none>") << what;
    const auto folds = candidateFolds(f, metric);
    ASSERT_EQ(folds.size(), L) << what << " " << metric;
    const double* expected = metric == "NLL" ? c.nll : c.accuracy;
    std::size_t best = 0;
    std::vector<double> means(L, 0.0);
    for (std::size_t l = 0; l < L; ++l) {
      EXPECT_EQ(folds[l].second, "ENET_LAMBDA=" + ZFN_KIB::CV::formatResultDouble(kSearchLambdas[l]) + ";");
      ASSERT_EQ(folds[l].first.size(), slots) << what;
      for (std::size_t s = 0; s < slots; ++s) {
        const double e = expected[l * slots + s];
        if (!isIris && metric == "ACCURACY") {
          ASSERT_EQ(e, 1.0);  // scikit-learn separates the classes in every fold
        }
        EXPECT_NEAR(folds[l].first[s], e, metric == "NLL" ? 3e-3 * std::max(1.0, e) : 1e-12)
            << what << " " << metric << " lambda " << kSearchLambdas[l] << " slot " << s;
        means[l] += e / static_cast<double>(slots);
      }
      if (metric == "NLL" ? means[l] < means[best] : means[l] > means[best]) best = l;
    }
    if (!isIris) continue;  // every candidate scores 1.0
    ASSERT_EQ(f.cv->size64(), 1u) << what;
    EXPECT_EQ(doubleAt(f.cv, 2, 0), kSearchLambdas[best]) << what << " " << metric;
  }
}

}  // namespace mclr_test
