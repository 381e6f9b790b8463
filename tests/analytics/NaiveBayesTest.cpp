// Naive Bayes: the engine's probabilities on the hand-checked vectors, the
// log scores of trained models against scikit-learn CategoricalNB and scipy
// norm.logpdf (NaiveBayesFixtures.py), the round trips of the JSON, PMML
// and kept models, the cross-validation outputs, and malformed model tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/JobCapture.h"
#include "Classification/NaiveBayes/KIBNBCCrossValidation.h"
#include "Classification/NaiveBayes/NaiveBayesEngine.h"
#include "Classification/NaiveBayes/NaiveBayesModelText.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"
#include <ZFN/ZFNBase.h>
#include <zfnhost/TestHooks.h>

namespace naive_bayes_test {

using namespace kibtest;

#include "NaiveBayesFixtures.inc"
#include "NaiveBayesLooFixtures.inc"

namespace {

TableHandle modelOut() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}); }
TableHandle statsOut() { return makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }
TableHandle selOut() {
  return makeTable(
      "SEL", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
}

// ID, A, B, X, Y, Z, CLASS from the fixtures.
TableHandle fixtureData(int rows = kNbN) {
  Col id{"ID", 73, {}}, a{"A", 83, {}}, b{"B", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}}, z{"Z", 73, {}},
      c{"CLASS", 83, {}};
  for (int r = 0; r < rows; ++r) {
    id.cells.push_back(r);
    a.cells.push_back(kNbA[r]);
    b.cells.push_back(kNbB[r]);
    x.cells.push_back(kNbX[r]);
    y.cells.push_back(kNbY[r]);
    z.cells.push_back(kNbZ[r]);
    c.cells.push_back(kNbClass[r]);
  }
  return makeTable("NBDATA", {id, a, b, x, y, z, c});
}

// The attributes without the class: ID, A, B, X, Y, Z.
TableHandle fixturePredict() {
  auto t = fixtureData();
  t->removeColumn(6);
  return t;
}

std::vector<ParamRow> trainRows(double laplace, int format = 0) {
  return {{"HAS_ID", 1, {}, {}},
          {"LAPLACE", {}, laplace, {}},
          {"CATEGORICAL_VARIABLE", {}, {}, "B"},
          {"MODEL_FORMAT", format, {}, {}}};
}

TableHandle train(CKIB& kib, std::vector<ParamRow> rows, TableHandle* stats = nullptr, TableHandle* sel = nullptr) {
  auto data = fixtureData();
  auto p = makeParams(rows);
  auto m = modelOut();
  auto s = statsOut();
  auto o = selOut();
  EXPECT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(data, p, m, s, o); }), "<none>");
  if (stats != nullptr) *stats = s;
  if (sel != nullptr) *sel = o;
  return m;
}

TableHandle verboseOut() { return makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}, {"SCORE", 100, {}}}); }

// Per row the K log scores, in the order of the result rows.
std::vector<double> verboseScores(CKIB& kib, TableHandle& model, std::vector<ParamRow> rows = {}) {
  rows.push_back({"VERBOSE_OUTPUT", 1, {}, {}});
  auto p = makeParams(rows);
  auto data = fixturePredict();
  auto res = verboseOut();
  EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, res); }), "<none>");
  std::vector<double> out;
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    EXPECT_EQ(textAt(res.get(), 1, r), kNbClassOrder[r % 3]) << r;
    out.push_back(doubleAt(res, 2, r));
  }
  return out;
}

void expectScores(const std::vector<double>& got, const double* expected) {
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kNbN * 3));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12 * std::fabs(expected[i])) << i;
}

std::string modelText(const TableHandle& m) { return ZFN_KIB::readNaiveBayesModelText(m.get()); }

TableHandle modelFromText(const std::string& text) {
  return makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {Cell(text)}}});
}

}  // namespace

TEST(NaiveBayes, ProbabilitiesOfTheHandVectors) {
  auto prior = std::make_shared<ZFN_KIB::CPriorProb>();
  const int labels[] = {0, 0, 0, 0, 1, 1};
  prior->dataTraining(labels, 6);
  // A value seen twice with a class of 4 rows, 3 values, smoothing 1: 3/7.
  const int values[] = {0, 0, 1, 2, 1, 2};
  ZFN_KIB::CCondProbCategorical cat(prior, 1.0);
  cat.dataTraining(values, labels, 6);
  EXPECT_DOUBLE_EQ(cat.getCondProb(0, 0), 3.0 / 7.0);
  EXPECT_EQ(cat.getCondCount(0, 0), 2);
  EXPECT_DOUBLE_EQ(cat.getCondProb(-1, 1), 2.0 / 6.0);  // unseen value: the class prior
  EXPECT_EQ(cat.getCondProb(0, 5), 0.0);
  // Values 1, 2, 3 of one class: mean 2, deviation sqrt(1 + 1e-9).
  const double xs[] = {1, 2, 3, 0, -1, 1};
  ZFN_KIB::CCondProbContinuous cont(prior);
  cont.dataTraining(xs, labels, 6);
  EXPECT_NEAR(cont.means()[1], 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(cont.deviations()[1], std::sqrt(2.0 + 1e-9));
  auto three = std::make_shared<ZFN_KIB::CPriorProb>();
  const int one[] = {0, 0, 0};
  three->dataTraining(one, 3);
  ZFN_KIB::CCondProbContinuous c3(three);
  const double v3[] = {1, 2, 3};
  c3.dataTraining(v3, one, 3);
  EXPECT_DOUBLE_EQ(c3.means()[0], 2.0);
  EXPECT_DOUBLE_EQ(c3.deviations()[0], std::sqrt(1 + 1e-9));
  ZFN_KIB::CCondProbContinuous unit(three, {0.0}, {1.0});
  EXPECT_NEAR(unit.getCondProb(0.0, 0), 0.3989422804014327, 1e-16);
  // A NaN value or a deviation that is not positive is the library's error.
  ZFN_KIB::CCondProbContinuous bad(three, {0.0}, {0.0});
  EXPECT_ANY_THROW(bad.getCondProb(1.0, 0));
  EXPECT_ANY_THROW(unit.getCondProb(std::nan(""), 0));
}

TEST(NaiveBayes, LogScoresMatchScikitLearnAndScipy) {
  CKIB kib;
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    auto m05 = train(kib, trainRows(0.5, format));
    auto m1 = train(kib, trainRows(1.0, format));
    ASSERT_GT(m05->size64(), 0u);
    EXPECT_EQ(modelText(m05).substr(0, 1), format == 0 ? "{" : "<");
    // A PMML model carries no smoothing value: the prediction's LAPLACE is used.
    std::vector<ParamRow> with05, with1 = {{"LAPLACE", {}, 1.0, {}}};
    if (format == 1) with05.push_back({"LAPLACE", {}, 0.5, {}});
    expectScores(verboseScores(kib, m05, with05), kNbScores05);
    expectScores(verboseScores(kib, m1, with1), kNbScores1);
    // The prediction's LAPLACE replaces a JSON model's when it is above 0.
    expectScores(verboseScores(kib, m05, {{"LAPLACE", {}, 1.0, {}}}), kNbScores1);
  }
}

// Data that lack the model's last attributes score with the first ones
// alone (scipy: the joint log scores without Z's log density).
TEST(NaiveBayes, FewerColumnsLeaveTheModelsLastAttributesUnused) {
  CKIB kib;
  auto m1 = train(kib, trainRows(1.0));
  auto data = fixturePredict();
  data->removeColumn(5);
  auto p = makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}});
  auto res = verboseOut();
  ASSERT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, m1, p, res); }), "<none>");
  std::vector<double> got;
  for (std::uint64_t r = 0; r < res->size64(); ++r) got.push_back(doubleAt(res, 2, r));
  expectScores(got, kNbScores1WithoutZ);
  EXPECT_EQ(data->getColumnCount(), 5u);
}

// Training takes min(attributes, threads) column jobs and prediction
// min(rows, threads) row jobs, a lone one on one thread; the scores are
// those of one thread.
TEST(NaiveBayes, ColumnAndRowJobsOfTheSplit) {
  CKIB kib;
  struct Case {
    int threads;
    std::size_t trainJobs, predictJobs;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{8, 5, 8}}) {
    SCOPED_TRACE(c.threads);
    std::vector<ParamRow> rows = trainRows(1.0);
    rows.push_back({"THREAD_NUMBER", c.threads, {}, {}});
    TableHandle model;
    const auto trained = zfntest::jobsOf([&] { model = train(kib, rows); });
    std::size_t columnJobs = 0;
    for (const auto& j : trained) columnJobs += j.method == "CNaiveBayesTandP::ColTrainParallel";
    EXPECT_EQ(columnJobs, c.trainJobs);
    std::vector<double> scores;
    const auto predicted = zfntest::jobsOf([&] {
      scores = verboseScores(kib, model, {{"THREAD_NUMBER", c.threads, {}, {}}});
    });
    std::size_t rowJobs = 0;
    for (const auto& j : predicted) rowJobs += j.method == "CNaiveBayesTandP::RowPredictParallel";
    EXPECT_EQ(rowJobs, std::min<std::size_t>(c.predictJobs, kNbN));
    expectScores(scores, kNbScores1);
  }
}

TEST(NaiveBayes, ModelFormsAndKeptModelPredictTheSame) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto json = train(kib, trainRows(1.0, 0));
  auto pmml = train(kib, trainRows(1.0, 1));
  auto predictWith = [&](TableHandle& model, std::vector<ParamRow> rows) {
    auto data = fixturePredict();
    auto res = result3();
    auto p = makeParams(rows);
    kib.NBCPREDICT_ANY(data, model, p, res);
    std::vector<std::string> out;
    for (std::uint64_t r = 0; r < res->size64(); ++r)
      out.push_back(textAt(res.get(), 1, r) + "/" + std::to_string(doubleAt(res, 2, r)));
    return out;
  };
  const auto a = predictWith(json, {});
  EXPECT_EQ(a.size(), static_cast<std::size_t>(kNbN));
  EXPECT_EQ(predictWith(pmml, {{"LAPLACE", {}, 1.0, {}}}), a);
  // NBCPREDICT (older order of tables), two result columns
  {
    auto data = fixturePredict();
    auto p = makeParams({});
    auto res = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}});
    kib.NBCPREDICT(data, p, json, res);
    ASSERT_EQ(res->size64(), static_cast<std::uint64_t>(kNbN));
    for (int r = 0; r < kNbN; ++r) EXPECT_EQ(textAt(res.get(), 1, r) + a[r].substr(a[r].find('/')), a[r]);
  }
  // kept model: the same (concurrent kept predictions: the next test)
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 7, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(json, p, st);
  const std::string id = textAt(st.get(), 1, 0);
  auto empty = modelOut();
  EXPECT_EQ(predictWith(empty, {{"STATE_ID", {}, {}, id}}), a);
  zfnhost::clearStates();
}

// A prediction works in its call's node, from the model table in
// "kib-nbc-allocator" and from a kept model in the predictor's node: the
// 30 rows' classes and scores (30 x 12 bytes) beside the job's block of the
// 5 attributes' codes and values and the integer cells (30 x (5 x 12 + 4)
// bytes): 2280 bytes.
TEST(NaiveBayes, PredictionWorksInTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto json = train(kib, trainRows(1.0, 0));
  auto predict = [&](TableHandle& model, std::vector<ParamRow> rows) {
    auto data = fixturePredict();
    auto res = result3();
    auto p = makeParams(rows);
    return zfntest::allocatorReportOf([&] { kib.NBCPREDICT_ANY(data, model, p, res); });
  };
  EXPECT_GE(zfntest::peakBytesOf(predict(json, {}), "kib-nbc-allocator"), 2280u);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  kib.CREATE_KIB_MODEL_STATE(json, makeParams({{"ALGORITHM", 7, {}, {}}}), st);
  auto empty = modelOut();
  EXPECT_GE(
      zfntest::peakBytesOf(predict(empty, {{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}}), "KIB_PredictWithState"),
      2280u);
  zfnhost::clearStates();
}

// A state kept from a trained model table: its id.
std::string keepState(CKIB& kib, TableHandle& model) {
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto create = makeParams({{"ALGORITHM", 7, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(model, create, st);
  return textAt(st.get(), 1, 0);
}

// The verbose form keeps every row's class scores in the call's node as
// well, asked for with the rest: 1200 rows (the fixture 40 times) give the
// classes and best scores (1200 x 12 bytes), the job's block of the 5
// attributes' codes and values and the integer cells (1200 x (5 x 12 + 4)
// bytes) and the 3 scores of each row (1200 x 3 x 8 bytes): 120000 bytes,
// from the model table and from a kept model (in the predictor's node, not
// the kept model's).
TEST(NaiveBayes, VerboseScoresLiveInTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto json = train(kib, trainRows(1.0, 0));
  constexpr int rows = 1200;
  Col id{"ID", 73, {}}, a{"A", 83, {}}, b{"B", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}}, z{"Z", 73, {}};
  for (int r = 0; r < rows; ++r) {
    const int f = r % kNbN;
    id.cells.push_back(r);
    a.cells.push_back(kNbA[f]);
    b.cells.push_back(kNbB[f]);
    x.cells.push_back(kNbX[f]);
    y.cells.push_back(kNbY[f]);
    z.cells.push_back(kNbZ[f]);
  }
  const std::string state = keepState(kib, json);
  struct Case {
    const char* node;
    bool kept;
  };
  for (const Case c : {Case{"kib-nbc-allocator", false}, Case{"KIB_PredictWithState", true}}) {
    auto data = makeTable("NBDATA", {id, a, b, x, y, z});
    auto model = c.kept ? modelOut() : json;
    std::vector<ParamRow> p{{"VERBOSE_OUTPUT", 1, {}, {}}};
    if (c.kept) p.push_back({"STATE_ID", {}, {}, state});
    auto params = makeParams(p);
    auto res = verboseOut();
    const auto report = zfntest::allocatorReportOf([&] { kib.NBCPREDICT_ANY(data, model, params, res); });
    EXPECT_GE(zfntest::peakBytesOf(report, c.node), 120000u) << c.node;
    ASSERT_EQ(res->size64(), static_cast<std::uint64_t>(rows) * 3) << c.node;
    // every 97th row's scores against scikit-learn's (the fixture row's)
    for (int r = 0; r < rows; r += 97)
      for (int k = 0; k < 3; ++k) {
        const double want = kNbScores1[(r % kNbN) * 3 + k];
        EXPECT_NEAR(doubleAt(res, 2, static_cast<std::size_t>(r * 3 + k)), want, 1e-12 * std::fabs(want)) << r;
      }
  }
  zfnhost::clearStates();
}

// A kept state predicts with its own algorithm whatever the entry: the SVM
// entry with a naive Bayes state gives the naive Bayes predictions (its
// predictor checks the entry's tables first), while the SVM entry refuses a
// naive Bayes model table instead of scoring every row alike.
TEST(NaiveBayes, KeptStateOfNaiveBayesPredictsThroughOtherEntries) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto json = train(kib, trainRows(1.0, 0));
  const std::string id = keepState(kib, json);
  auto data = fixturePredict();
  auto model = modelOut();
  auto p = makeParams({{"STATE_ID", {}, {}, id}});
  auto own = makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, own); }), "<none>");
  ASSERT_EQ(own->size64(), static_cast<std::uint64_t>(kNbN));
  const auto svmWith = [&](TableHandle& m, std::vector<ParamRow> rows, TableHandle& res) {
    auto d = fixturePredict();
    auto params = makeParams(std::move(rows));
    res = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}, {"PROBABILITY", 100, {}}});
    return nonFatal([&] { kib.SVMPREDICT_ANY(d, m, params, res); });
  };
  auto empty = modelOut();
  TableHandle res;
  ASSERT_EQ(svmWith(empty, {{"STATE_ID", {}, {}, id}}, res), "<none>");
  ASSERT_EQ(res->size64(), own->size64());
  for (std::uint64_t r = 0; r < own->size64(); ++r) {
    EXPECT_EQ(doubleAt(res, 0, r), doubleAt(own, 0, r)) << r;
    EXPECT_EQ(textAt(res.get(), 1, r), textAt(own.get(), 1, r)) << r;
  }
  EXPECT_NE(svmWith(json, {}, res).find("this is not an SVM model"), std::string::npos);
  EXPECT_EQ(res->size64(), 0u);
  zfnhost::clearStates();
}

// Predictions on one kept model from several threads at once, in every
// result form (class only, class and score on one or several threads, one
// row per class), each equal to the same prediction run alone: the calls
// share only the kept, read-only engine. Also worth running in a build
// configured with -DZFN_SANITIZE=thread (ThreadSanitizer).
TEST(NaiveBayes, ConcurrentKeptPredictionsEqualSerialOnes) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto json = train(kib, trainRows(1.0, 0));
  const std::string id = keepState(kib, json);
  struct Form {
    std::vector<ParamRow> rows;
    bool scores;
  };
  const std::vector<Form> forms = {
      {{{"STATE_ID", {}, {}, id}}, false},
      {{{"STATE_ID", {}, {}, id}, {"THREAD_NUMBER", 1, {}, {}}}, true},
      {{{"STATE_ID", {}, {}, id}, {"THREAD_NUMBER", 3, {}, {}}}, true},
      {{{"STATE_ID", {}, {}, id}, {"VERBOSE_OUTPUT", 1, {}, {}}, {"THREAD_NUMBER", 2, {}, {}}}, true},
  };
  // Every cell of the result as text (scores with 17 digits).
  const auto predictText = [&](const Form& f) {
    auto data = fixturePredict();
    auto model = modelOut();
    auto p = makeParams(f.rows);
    auto res = f.scores ? verboseOut() : makeTable("RESULT", {{"ID", 73, {}}, {"CLASS", 83, {}}});
    const std::string error = nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, res); });
    std::string out = error + "\n";
    char score[32];
    for (std::uint64_t r = 0; r < res->size64(); ++r) {
      std::int32_t rowId = -1;
      res->getColumn(0)->get(r, rowId);
      out += std::to_string(rowId) + "," + textAt(res.get(), 1, r);
      if (f.scores) {
        std::snprintf(score, sizeof score, ",%.17g", doubleAt(res, 2, r));
        out += score;
      }
      out += "\n";
    }
    return out;
  };
  std::vector<std::string> serial;
  for (const Form& f : forms) serial.push_back(predictText(f));
  for (const std::string& s : serial) ASSERT_EQ(s.substr(0, 7), "<none>\n");
  EXPECT_NE(serial[1], serial[3]);  // the verbose form has one row per class
  constexpr int kThreads = 8, kRounds = 3;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRounds * static_cast<int>(forms.size()); ++k)
        got[static_cast<std::size_t>(t)].push_back(predictText(forms[static_cast<std::size_t>(t + k) % forms.size()]));
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t k = 0; k < got[static_cast<std::size_t>(t)].size(); ++k)
      EXPECT_EQ(got[static_cast<std::size_t>(t)][k], serial[(static_cast<std::size_t>(t) + k) % forms.size()])
          << "thread " << t << ", call " << k;
  zfnhost::clearStates();
}

// An INTEGER attribute column is scored by its values' text, whichever way
// the cells are read: the same column as BIGINT (read as text) gives the
// same scores, unseen values (the class prior) included; seen values keep
// the scores of the fixtures.
TEST(NaiveBayes, IntegerValuesScoreAsTheirText) {
  CKIB kib;
  auto model = train(kib, trainRows(1.0));
  const std::vector<int> unseen = {0, -5, 3, 2147483647, -2147483647};
  std::vector<std::vector<double>> byKind;
  for (int code : {73, 240}) {
    auto data = fixturePredict();
    Col b{"B", code, {}};
    for (int r = 0; r < kNbN; ++r) b.cells.push_back(r < static_cast<int>(unseen.size()) ? unseen[r] : kNbB[r]);
    auto column = makeTable("B", {b});
    ASSERT_TRUE(data->removeColumn(2));
    ASSERT_TRUE(data->insertColumn(2, column->getColumn(0)));
    auto p = makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}});
    auto res = verboseOut();
    EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, res); }), "<none>");
    std::vector<double> scores;
    for (std::uint64_t r = 0; r < res->size64(); ++r) scores.push_back(doubleAt(res, 2, r));
    ASSERT_EQ(scores.size(), static_cast<std::size_t>(kNbN * 3));
    for (std::size_t i = unseen.size() * 3; i < scores.size(); ++i)
      EXPECT_NEAR(scores[i], kNbScores1[i], 1e-12 * std::fabs(kNbScores1[i])) << i;
    for (std::size_t i = 0; i < unseen.size() * 3; ++i) EXPECT_TRUE(std::isfinite(scores[i])) << i;
    byKind.push_back(scores);
  }
  EXPECT_EQ(byKind[0], byKind[1]);
}

TEST(NaiveBayes, ModelTableRowsAndPieces) {
  CKIB kib;
  auto json = train(kib, trainRows(1.0));
  const std::string text = modelText(json);
  EXPECT_EQ(text.back(), '\n');
  // Three pieces stored in reverse order load the same as in order.
  const std::size_t third = text.size() / 3;
  auto pieces = makeTable(
      "MODEL", {{"ROW_INDEX", 73, {2, 1, 0}},
                {"MODEL_CONTENT",
                 83,
                 {Cell(text.substr(2 * third)), Cell(text.substr(third, third)), Cell(text.substr(0, third))}}});
  EXPECT_EQ(modelText(pieces), text);
  EXPECT_EQ(verboseScores(kib, pieces), verboseScores(kib, json));
  // Split writing: pieces of 5000 characters.
  auto m = modelOut();
  ZFN_KIB::writeNaiveBayesModelRows(m.get(), std::string(12001, 'x'), true);
  ASSERT_EQ(m->size64(), 3u);
  EXPECT_EQ(textAt(m.get(), 1, 2).size(), 2001u);
  ZFN_KIB::writeNaiveBayesModelRows(m.get(), std::string(12001, 'x'), false);
  EXPECT_EQ(m->size64(), 1u);
  // rows 0 and 2 of two: only row 0 counts
  auto gap = makeTable("MODEL", {{"ROW_INDEX", 73, {0, 2}}, {"MODEL_CONTENT", 83, {"ab", "cd"}}});
  EXPECT_EQ(modelText(gap), "ab");
}

TEST(NaiveBayes, TrainingChecksAndCallerTables) {
  CKIB kib;
  struct Case {
    std::vector<ParamRow> rows;
    int dataRows;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"HAS_ID", 1, {}, {}}}, 9, "KIB error[73001256]:Row size of source table cannot be less than 10"},
      {{{"HAS_ID", 1, {}, {}}, {"LAPLACE", {}, -1.0, {}}}, 30, "of parameter LAPLACE is invalid."},
      {{{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "ID"}},
       30,
       "KIB error[73001043]:Value ID of parameter DEPENDENT_VARIABLE is invalid. ID column cannot be the dependent "
       "variable column"},
      {{{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "NOPE"}},
       30,
       "KIB error[73001043]:Value NOPE of parameter DEPENDENT_VARIABLE is invalid. no column of the data table has "
       "this name"},
      {{{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "X"}},
       30,
       "KIB error[73001022]:Data types of input table NBDATA do not match KIB specification"},
      {{{"HAS_ID", 1, {}, {}},
        {"RESAMPLING_METHOD", {}, {}, "cv"},
        {"FOLD_NUM", 1, {}, {}},
        {"EVALUATION_METRIC", {}, {}, "ACCURACY"}},
       30,
       "KIB error[73001043]:Value [1] of parameter FOLD_NUM is invalid. "},
      {{{"HAS_ID", 1, {}, {}},
        {"RESAMPLING_METHOD", {}, {}, "cv"},
        {"FOLD_NUM", 2, {}, {}},
        {"EVALUATION_METRIC", {}, {}, "RMSE"}},
       30,
       "KIB error[73001043]:Value RMSE of parameter EVALUATION_METRIC is invalid. Evaluation Metric should be one "
       "of ACCRACY, F1_SCORE, AUC."},
      // the search settings are read without a fold table: no leave-one-out
      {{{"HAS_ID", 1, {}, {}}, {"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "ACCURACY"}},
       30,
       "RESAMPLING_METHOD is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto data = fixtureData(c.dataRows);
    auto p = makeParams(c.rows);
    auto m = modelOut(), s = statsOut(), o = selOut();
    const std::string got = nonFatal([&] { kib.NBCTRAIN_ANY(data, p, m, s, o); });
    EXPECT_NE(got.find(c.message), std::string::npos) << got;
    EXPECT_EQ(m->size64(), 0u);
  }
  // Smoothing 0: a value never seen with some class is refused at prediction.
  auto m0 = train(kib, trainRows(0.0));
  auto data = fixturePredict();
  auto p = makeParams({});
  auto res = result3();
  const std::string unseen = nonFatal([&] { kib.NBCPREDICT_ANY(data, m0, p, res); });
  EXPECT_NE(unseen.find("not found in some class"), std::string::npos) << unseen;
  // the column by its number in the data table (A is column 1 after the ID)
  EXPECT_NE(unseen.find("(COL:1, ROW:"), std::string::npos) << unseen;
  // a NULL cell: the column by its 0-based position, in training (once the ID
  // column is gone and the class column is last) and in prediction
  {
    auto withNull = fixtureData();
    ASSERT_TRUE(withNull->getColumn(3)->setNull(4));
    auto pn = makeParams({{"HAS_ID", 1, {}, {}}});
    auto mn = modelOut(), sn = statsOut(), on = selOut();
    EXPECT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(withNull, pn, mn, sn, on); }),
              "KIB error[73001032]:Column 2 contains null value");
    auto nullClass = fixtureData();
    ASSERT_TRUE(nullClass->getColumn(2)->setNull(1));
    auto pd = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "B"}});
    EXPECT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(nullClass, pd, mn, sn, on); }),
              "KIB error[73001032]:Column 5 contains null value");
    withNull->removeColumn(6);
    auto rn = result3();
    // prediction names the column by its 0-based index (X is column 3)
    EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(withNull, m0, p, rn); }),
              "KIB error[73001032]:Column 3 contains null value");
    EXPECT_EQ(rn->size64(), 0u);
  }
  // identifiers of different types in the data and the result table
  {
    auto textIds = makeTable("RESULT", {{"ID", 83, {}}, {"CLASS", 83, {}}, {"SCORE", 100, {}}});
    EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, m0, p, textIds); }),
              "KIB error[73001033]:Data type of column ID and column ID should be the same Data type of ID columns in "
              "data table and in result table do not match");
  }
  // The caller's data keep their columns; DEPENDENT_VARIABLE moves a copy.
  auto caller = fixtureData();
  auto pd = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "A"}});
  auto md = modelOut(), sd = statsOut(), od = selOut();
  kib.NBCTRAIN_ANY(caller, pd, md, sd, od);
  EXPECT_EQ(caller->getColumnCount(), 7u);
  EXPECT_EQ(std::string(caller->getColumn(0)->getName()), "ID");
  EXPECT_EQ(std::string(caller->getColumn(1)->getName()), "A");
  EXPECT_EQ(pd->size64(), 2u);
  EXPECT_NE(modelText(md).find("\"ClassName\":\"r\""), std::string::npos);
}

TEST(NaiveBayes, MalformedModelsAreErrors) {
  CKIB kib;
  const std::string good = modelText(train(kib, trainRows(1.0)));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  const std::vector<std::string> bad = {
      "{",
      "{}",
      replaced("\"ClassSize\":3", "\"ClassSize\":0"),
      replaced("\"ClassSize\":3", "\"ClassSize\":4"),
      replaced("\"ClassSize\":3", "\"ClassSize\":\"3\""),
      replaced("\"ColNumb\":5", "\"ColNumb\":6"),
      replaced("\"ColNumb\":5", "\"ColNumb\":-1"),
      replaced("\"ColType\":1", "\"ColType\":2"),
      replaced("\"ColType\":1", "\"ColType\":9"),
      replaced("\"Trans\":1", "\"Trans\":7"),
      replaced("\"Trans\":1", "\"Trans\":-1"),
      replaced("\"Size\":3", "\"Size\":4"),
      replaced("\"Size\":3", "\"Size\":99999999999"),
      replaced("\"TransValue\":1", "\"TransValue\":0"),
      replaced("\"PriorFreq\":", "\"PriorFreq\":-"),
      replaced("\"CondFreq\":[", "\"CondFreq\":[1,"),
      replaced("\"Mean\":[", "\"Mean\":[\"x\","),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 80));
    auto model = modelFromText(text);
    auto data = fixturePredict();
    auto p = makeParams({});
    auto res = result3();
    const std::string got = nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, res); });
    EXPECT_TRUE(got.find("KIB error[73001255]") == 0 || got.find("KIB error[73001022]") == 0) << got;
  }
  // PMML: a document without the model, and no model at all.
  for (const std::string& text : {std::string("<PMML version=\"4.0\"></PMML>"), std::string("<x")}) {
    auto model = modelFromText(text);
    auto data = fixturePredict();
    auto p = makeParams({});
    auto res = result3();
    EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, res); }).substr(0, 19), "KIB error[73001070]");
  }
  // More attribute columns than the model has.
  auto model = modelFromText(good);
  auto data = fixturePredict();
  data->addColumnNoAddRef(data->getColumn(5)->clone());
  auto p = makeParams({});
  auto res = result3();
  EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(data, model, p, res); }),
            "KIB error[73001022]:Data types of input table NBDATA do not match KIB specification");
  // A text column where the model has a continuous attribute.
  auto swapped = fixturePredict();
  swapped->swapColumns(1, 3);
  EXPECT_EQ(nonFatal([&] { kib.NBCPREDICT_ANY(swapped, model, p, res); }),
            "KIB error[73001022]:Data types of input table NBDATA do not match KIB specification");
  EXPECT_EQ(res->size64(), 0u);
}

TEST(NaiveBayes, CrossValidationOutputs) {
  CKIB kib;
  TableHandle stats, sel;
  auto rows = trainRows(1.0);
  rows.push_back({"RESAMPLING_METHOD", {}, {}, "cv"});
  rows.push_back({"FOLD_NUM", 2, {}, {}});
  rows.push_back({"EVALUATION_METRIC", {}, {}, "ACCURACY"});
  rows.push_back({"SEED", 3, {}, {}});
  auto m = train(kib, rows, &stats, &sel);
  ASSERT_GT(m->size64(), 0u);
  const std::vector<std::string> names = {"CONFUSIONMATRIX", "ACCURACY",      "ACCURACY.MEAN", "ACCURACY.DEV",
                                          "F1_SCORE",        "F1_SCORE.MEAN", "F1_SCORE.DEV",  "AUC",
                                          "AUC.MEAN",        "AUC.DEV",       "timeout"};
  ASSERT_EQ(stats->size64(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(textAt(stats.get(), 0, i), names[i]);
  EXPECT_EQ(textAt(stats.get(), 1, 10), "FALSE");
  EXPECT_EQ(textAt(stats.get(), 1, 0).substr(0, 19), "{\"ConfusionMatrix\":");
  ASSERT_EQ(sel->size64(), 2u);
  EXPECT_EQ(textAt(sel.get(), 0, 0), "LAPLACE");
  EXPECT_DOUBLE_EQ(doubleAt(sel, 2, 0), 1.0);
  EXPECT_EQ(textAt(sel.get(), 0, 1), "DISCRETIZATION");
  // The same call twice gives the same statistics.
  TableHandle stats2, sel2;
  train(kib, rows, &stats2, &sel2);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(textAt(stats2.get(), 1, i), textAt(stats.get(), 1, i));
  // A search over LAPLACE_VALUES: the search rows come first, equal means keep the first value.
  rows.push_back({"PARAM_SEARCH_STRATEGY", {}, {}, "grid"});
  rows.push_back({"LAPLACE_VALUES", {}, {}, "{0.5,1,2}"});
  TableHandle s3, o3;
  train(kib, rows, &s3, &o3);
  EXPECT_EQ(textAt(s3.get(), 0, 0), "EVAL_RESULTS_1");
  EXPECT_GT(doubleAt(o3, 2, 0), 0.0);
  // Both a range and a list are refused.
  rows.push_back({"LAPLACE_RANGE", {}, {}, "[0.5,0.5,2]"});
  auto data = fixtureData();
  auto p = makeParams(rows);
  auto mm = modelOut(), ss = statsOut(), oo = selOut();
  EXPECT_NE(nonFatal([&] { kib.NBCTRAIN_ANY(data, p, mm, ss, oo); }).find("Both of LAPLACE_RANGE and LAPLACE_VALUES"),
            std::string::npos);
}

// A fold whose AUC is not a number is left out of the "AUC" list but counts
// as 0 in "AUC.MEAN" and "AUC.DEV". With a single class every fold's AUC is
// undefined (no negatives), so the list is empty and both values are 0.
TEST(NaiveBayes, FoldWithoutAucCountsAsZero) {
  CKIB kib;
  auto data = fixtureData();
  for (int r = 0; r < kNbN; ++r) data->getColumn(6)->set(static_cast<std::uint64_t>(r), std::string_view("yes"));
  auto rows = trainRows(1.0);
  rows.push_back({"RESAMPLING_METHOD", {}, {}, "cv"});
  rows.push_back({"FOLD_NUM", 3, {}, {}});
  rows.push_back({"EVALUATION_METRIC", {}, {}, "ACCURACY"});
  rows.push_back({"SEED", 3, {}, {}});
  auto p = makeParams(rows);
  auto m = modelOut();
  auto stats = statsOut();
  auto sel = selOut();
  ASSERT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(data, p, m, stats, sel); }), "<none>");
  std::map<std::string, std::string> text;
  for (std::uint64_t r = 0; r < stats->size64(); ++r) text[textAt(stats.get(), 0, r)] = textAt(stats.get(), 1, r);
  EXPECT_EQ(text.at("ACCURACY"), "1,1,1");
  EXPECT_EQ(text.at("AUC"), "");
  EXPECT_EQ(std::stod(text.at("AUC.MEAN")), 0.0);
  EXPECT_EQ(std::stod(text.at("AUC.DEV")), 0.0);
}

// Every candidate of the search carries the six values of the candidate
// tree, which the statistics text lists from the root: the one-value groups
// RANDOM_SEARCH_TIMES, EVALUATION_SEED, PARAM_SELECTION_MEASURE,
// THREAD_NUMBER and DISCRETIZATION, then the searched LAPLACE.
TEST(NaiveBayes, SearchCandidatesCarryTheOneValueGroups) {
  CKIB kib;
  TableHandle stats, sel;
  auto rows = trainRows(1.0);
  rows.push_back({"RESAMPLING_METHOD", {}, {}, "cv"});
  rows.push_back({"FOLD_NUM", 2, {}, {}});
  rows.push_back({"EVALUATION_METRIC", {}, {}, "F1_SCORE"});
  rows.push_back({"SEED", 3, {}, {}});
  rows.push_back({"THREAD_NUMBER", 2, {}, {}});
  rows.push_back({"PARAM_SEARCH_STRATEGY", {}, {}, "grid"});
  rows.push_back({"LAPLACE_VALUES", {}, {}, "{0.5,2}"});
  train(kib, rows, &stats, &sel);
  std::string text;
  for (std::uint64_t r = 0; r < stats->size64(); ++r)
    if (textAt(stats.get(), 0, r).rfind("EVAL_RESULTS_", 0) == 0) text += textAt(stats.get(), 1, r);
  for (const char* laplace : {"0.5", "2"}) {
    const std::string parameters =
        std::string("\"parameters\":\"RANDOM_SEARCH_TIMES=0;EVALUATION_SEED=3;") +
        "PARAM_SELECTION_MEASURE=F1_SCORE;THREAD_NUMBER=2;DISCRETIZATION=0;LAPLACE=" + laplace + ";\"";
    EXPECT_NE(text.find(parameters), std::string::npos) << text;
  }
}

// The LAPLACE search and the evaluation run on the shared search, but naive
// Bayes training reports no progress to the host, even when the call names
// an indicator.
TEST(NaiveBayes, TrainingReportsNoProgress) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  zfnhost::test::clearProgressLog();
  TableHandle stats, sel;
  auto rows = trainRows(1.0);
  rows.push_back({"RESAMPLING_METHOD", {}, {}, "cv"});
  rows.push_back({"FOLD_NUM", 2, {}, {}});
  rows.push_back({"EVALUATION_METRIC", {}, {}, "ACCURACY"});
  rows.push_back({"SEED", 3, {}, {}});
  rows.push_back({"PARAM_SEARCH_STRATEGY", {}, {}, "grid"});
  rows.push_back({"LAPLACE_VALUES", {}, {}, "{0.5,1,2}"});
  rows.push_back({"PROGRESS_INDICATOR_ID", {}, {}, "nb-1"});
  auto m = train(kib, rows, &stats, &sel);
  ASSERT_GT(m->size64(), 0u);
  EXPECT_TRUE(zfnhost::test::progressLog().empty());
}

// A fold whose predictions and true labels differ in number: the search's
// text, and the model evaluation's own.
// One fold over four rows of X with the given classes: trained on all four,
// predicting all four.
struct OneFold {
  using Owned = std::unique_ptr<KoltCommonObjects::InternalTable, void (*)(KoltCommonObjects::InternalTable*)>;
  static void release(KoltCommonObjects::InternalTable* t) { t->release(); }
  explicit OneFold(std::vector<Cell> classes)
      : data(makeTable("T", {{"X", 100, {1.0, 2.0, 3.0, 4.5}}, {"CLASS", 83, std::move(classes)}})),
        train(ZFN_KIB::NBC::loadFoldTable(data.get(), {0, 1, 2, 3}, false), release),
        predict(ZFN_KIB::NBC::loadFoldTable(data.get(), {0, 1, 2, 3}, true), release),
        engine(
            ZFN_KIB::NBC::trainFold(qtk::allocator::adaptor_allocator(), train.get(), 1.0, false, {false, false}, 1)) {}
  TableHandle data;
  Owned train, predict;
  std::unique_ptr<ZFN_KIB::CNaiveBayesTandP> engine;
};

TEST(NaiveBayes, FoldSizeMismatchTexts) {
  OneFold fold({"a", "b", "a", "b"});
  auto& engine = fold.engine;
  auto& predict = fold.predict;
  const std::vector<std::string> tooFew(1, "a");
  const auto text = [&](const char* mismatch) {
    try {
      ZFN_KIB::NBC::evaluateFold(*engine, predict.get(), tooFew, "ACCURACY", true, 1, mismatch);
    } catch (const qtk::exception& e) {
      return ZFN_KIB::kibExceptionText(e);
    }
    return std::string("<none>");
  };
  EXPECT_NE(text(ZFN_KIB::NBC::kSelectionSizeMismatch).find("Size of compare column and result column does not equal"),
            std::string::npos);
  EXPECT_NE(text(ZFN_KIB::NBC::kEvaluationSizeMismatch).find("Size of compare column and result coumn does not equal."),
            std::string::npos);
  const std::vector<std::string> truth = {"a", "b", "a", "b"};
  const auto kept = ZFN_KIB::NBC::evaluateFold(*engine, predict.get(), truth, "ACCURACY", true, 1).labelLists[0];
  EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.end()), truth);
}

// A fold whose training rows hold one class only still has an area: the
// class its model never saw joins every row with probability 0, so every
// score ties and the area is 1/2 (the fold once failed "original label
// vector wrong"). PSME over the golf rows with a seed whose two-fold split
// leaves a training fold without a class ends normally.
TEST(NaiveBayes, FoldWithoutAClassOfTheTruth) {
  OneFold fold({"a", "a", "a", "a"});
  auto& engine = fold.engine;
  auto& predict = fold.predict;
  const std::vector<std::string> truth = {"a", "b", "a", "b"};
  EXPECT_DOUBLE_EQ(ZFN_KIB::NBC::evaluateFold(*engine, predict.get(), truth, "AUC", false, 1).auc, 0.5);
  EXPECT_DOUBLE_EQ(ZFN_KIB::NBC::evaluateFold(*engine, predict.get(), truth, "ACCURACY", true, 1).accuracy, 0.5);

  CKIB kib;
  auto names = makeTable("FUNCTION_NAME", {{"ID", 73, {1}}, {"NAME", 83, {"NBCTRAIN"}}});
  const std::vector<const char*> outlook = {"Sunny",    "Sunny",    "Sunny", "Sunny", "Sunny", "Overcast", "Overcast",
                                            "Overcast", "Overcast", "Rain",  "Rain",  "Rain",  "Rain",     "Rain"};
  const std::vector<int> temp = {75, 80, 85, 72, 69, 72, 83, 64, 81, 71, 65, 75, 68, 70};
  const std::vector<int> humidity = {70, 90, 85, 95, 70, 90, 78, 65, 75, 80, 70, 80, 80, 96};
  const std::vector<int> windy = {1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0};
  const std::vector<int> play = {1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1};
  Col id{"ID", 73, {}}, o{"OUTLOOK", 83, {}}, t{"TEMP", 73, {}}, h{"HUMIDITY", 73, {}}, w{"WINDY", 73, {}},
      c{"CLASS", 83, {}};
  for (std::size_t r = 0; r < outlook.size(); ++r) {
    id.cells.push_back(static_cast<int>(r + 1));
    o.cells.push_back(outlook[r]);
    t.cells.push_back(temp[r]);
    h.cells.push_back(humidity[r]);
    w.cells.push_back(windy[r]);
    c.cells.push_back(play[r] != 0 ? "Play" : "Do not Play");
  }
  for (int seed : {18, 19}) {
    SCOPED_TRACE(seed);
    auto golf = makeTable("GOLF", {id, o, t, h, w, c});
    auto p = makeParams({{"PARAM_SELECTION", 0, {}, {}}, {"LAPLACE", {}, 1.0, {}}, {"EVALUATION_SEED", seed, {}, {}}});
    auto iss = [](const char* name) { return makeTable(name, {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}}); };
    auto eval = iss("EVAL"), sel = iss("SEL");
    auto model = modelOut();
    ASSERT_EQ(nonFatal([&] { kib.PSME(names, golf, p, eval, sel, model); }), "<none>");
    ASSERT_EQ(eval->size64(), 3u);
    EXPECT_EQ(textAt(eval.get(), 1, 0), "ACCURACY");
  }
}

TEST(NaiveBayes, DiscretizedModelsRoundTrip) {
  CKIB kib;
  auto rows = trainRows(1.0);
  rows.push_back({"DISCRETIZATION", 1, {}, {}});
  auto json = train(kib, rows);
  rows.back() = {"DISCRETIZATION", 1, {}, {}};
  rows[3] = {"MODEL_FORMAT", 1, {}, {}};
  auto pmml = train(kib, rows);
  EXPECT_NE(modelText(json).find("\"ColType\":4"), std::string::npos);
  EXPECT_NE(modelText(pmml).find("<Discretize"), std::string::npos);
  EXPECT_EQ(verboseScores(kib, pmml, {{"LAPLACE", {}, 1.0, {}}}), verboseScores(kib, json));
}

TEST(NaiveBayes, ModelEvaluationFunctionRunsTheTraining) {
  CKIB kib;
  auto names = makeTable("FUNCTION_NAME", {{"ID", 73, {1}}, {"NAME", 83, {"NBCTRAIN"}}});
  auto iss = [](const char* name) { return makeTable(name, {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}}); };
  for (int selection : {0, 1}) {
    SCOPED_TRACE(selection);
    auto data = fixtureData();
    auto p = makeParams({{"CATEGORICAL_VARIABLE", {}, {}, "B"},
                         {"LAPLACE", {}, 1.0, {}},
                         {"NR_FOLD", 3, {}, {}},
                         {"EVALUATION_SEED", 5, {}, {}},
                         {"PARAM_SELECTION", selection, {}, {}},
                         {"MIN_LAPLACE", {}, 0.5, {}},
                         {"LAPLACE_STEP", {}, 0.5, {}},
                         {"MAX_LAPLACE", {}, 2.0, {}}});
    auto eval = iss("EVAL"), sel = iss("SEL");
    auto model = modelOut();
    ASSERT_EQ(nonFatal([&] { kib.PSME(names, data, p, eval, sel, model); }), "<none>");
    ASSERT_EQ(eval->size64(), 3u);
    EXPECT_EQ(textAt(eval.get(), 1, 0), "ACCURACY");
    EXPECT_EQ(textAt(eval.get(), 1, 1), "F1_SCORE");
    EXPECT_EQ(textAt(eval.get(), 1, 2), "CONFUSIONMATRIX");
    const double accuracy = std::stod(textAt(eval.get(), 2, 0));
    EXPECT_GT(accuracy, 0.3);
    EXPECT_LE(accuracy, 1.0);
    ASSERT_EQ(sel->size64(), 2u);
    EXPECT_EQ(textAt(sel.get(), 1, 0), "LAPLACE");
    EXPECT_EQ(textAt(sel.get(), 1, 1), "DISCRETIZATION");
    EXPECT_GT(model->size64(), 0u);
    EXPECT_EQ(data->getColumnCount(), 7u);
  }
}

namespace {

// ID, X, Y, CLASS of the leave-one-out fixtures.
TableHandle looData() {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}}, c{"CLASS", 83, {}};
  for (int r = 0; r < kLooN; ++r) {
    id.cells.push_back(r);
    x.cells.push_back(kLooX[r]);
    y.cells.push_back(kLooY[r]);
    c.cells.push_back(kLooClass[r]);
  }
  return makeTable("LOO", {id, x, y, c});
}

// The statistics rows of a training call by name.
std::map<std::string, std::string> statRows(const TableHandle& stats) {
  std::map<std::string, std::string> text;
  for (std::uint64_t r = 0; r < stats->size64(); ++r) text[textAt(stats.get(), 0, r)] = textAt(stats.get(), 1, r);
  return text;
}

// The fixtures' leave-one-out matrix as the confusion-matrix text writes its counts.
std::string looCounts() {
  return "\"Count\":[" + std::to_string(kLooMatrix[0]) + "," + std::to_string(kLooMatrix[1]) + "," +
         std::to_string(kLooMatrix[2]) + "," + std::to_string(kLooMatrix[3]) + "]";
}

// The numbers of a fold list ("1,0,1").
std::vector<double> listed(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stod(item));
  return out;
}

}  // namespace

// The model evaluation keeps a candidate whose folds hold one class: such a
// fold's AUC is not a number, which the choice sums (no fold is left
// unevaluated), so the evaluation reports its rows instead of failing. With
// as many folds as rows every fold is one row of one class; its accuracy
// and F1 are 1 when the row is predicted right, else 0, and the pooled
// matrix is that of the leave-one-out predictions (NaiveBayesLooFixtures.py,
// scipy's densities over scikit-learn's splits).
TEST(NaiveBayes, EvaluationKeepsFoldsOfOneClass) {
  CKIB kib;
  const std::vector<ParamRow> cv = {{"HAS_ID", 1, {}, {}},
                                    {"RESAMPLING_METHOD", {}, {}, "cv"},
                                    {"FOLD_NUM", kLooN, {}, {}},
                                    {"EVALUATION_METRIC", {}, {}, "AUC"},
                                    {"SEED", 5, {}, {}}};
  auto data = looData();
  auto p = makeParams(cv);
  auto m = modelOut(), stats = statsOut(), sel = selOut();
  ASSERT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(data, p, m, stats, sel); }), "<none>");
  const auto text = statRows(stats);
  for (const char* name : {"ACCURACY", "F1_SCORE"}) {
    const std::vector<double> folds = listed(text.at(name));
    ASSERT_EQ(folds.size(), static_cast<std::size_t>(kLooN)) << name;
    EXPECT_EQ(std::count(folds.begin(), folds.end(), 1.0), kLooRight) << name;
    EXPECT_EQ(std::count(folds.begin(), folds.end(), 0.0), kLooN - kLooRight) << name;
    EXPECT_NEAR(std::stod(text.at(std::string(name) + ".MEAN")), static_cast<double>(kLooRight) / kLooN, 1e-12);
  }
  EXPECT_EQ(text.at("AUC"), "");
  EXPECT_EQ(std::stod(text.at("AUC.MEAN")), 0.0);
  EXPECT_NE(text.at("CONFUSIONMATRIX").find(looCounts()), std::string::npos) << text.at("CONFUSIONMATRIX");
  EXPECT_NE(text.at("CONFUSIONMATRIX").find("\"ActualCategories\":[\"no\",\"yes\"]"), std::string::npos);

  // 9 rows of one class and 3 of the other over 4 folds: the folds without
  // the second class are missing from the AUC list and count as 0 in the mean
  Col id{"ID", 73, {}}, x{"X", 100, {}}, c{"C", 83, {}};
  for (int i = 0; i < 12; ++i) {
    const bool b = i == 2 || i == 6 || i == 9;
    id.cells.push_back(i);
    x.cells.push_back((i * 7) % 5 + (b ? 3.5 : 0.5));
    c.cells.push_back(b ? "b" : "a");
  }
  auto few = makeTable("FEW", {id, x, c});
  auto pf = makeParams({{"HAS_ID", 1, {}, {}},
                        {"RESAMPLING_METHOD", {}, {}, "cv"},
                        {"FOLD_NUM", 4, {}, {}},
                        {"EVALUATION_METRIC", {}, {}, "AUC"},
                        {"SEED", 1, {}, {}}});
  auto mf = modelOut(), sf = statsOut(), of = selOut();
  ASSERT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(few, pf, mf, sf, of); }), "<none>");
  const auto fewText = statRows(sf);
  const std::vector<double> aucs = listed(fewText.at("AUC"));
  EXPECT_LT(aucs.size(), 4u) << fewText.at("AUC");
  double sum = 0;
  for (const double v : aucs) sum += v;
  EXPECT_NEAR(std::stod(fewText.at("AUC.MEAN")), sum / 4, 1e-12);
  EXPECT_EQ(listed(fewText.at("ACCURACY")).size(), 4u);
}

// After a random search of several candidates, the evaluation reports the
// chosen candidate's folds once each: as many fold values as folds, their
// mean, and the matrix of the data's rows (leave-one-out again, so that the
// values are those of NaiveBayesLooFixtures.py).
TEST(NaiveBayes, EvaluationAfterARandomSearchReportsEachFoldOnce) {
  CKIB kib;
  for (const int times : {1, 4}) {
    SCOPED_TRACE(times);
    auto data = looData();
    auto p = makeParams({{"HAS_ID", 1, {}, {}},
                         {"RESAMPLING_METHOD", {}, {}, "cv"},
                         {"FOLD_NUM", kLooN, {}, {}},
                         {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                         {"PARAM_SEARCH_STRATEGY", {}, {}, "random"},
                         {"RANDOM_SEARCH_TIMES", times, {}, {}},
                         {"LAPLACE_VALUES", {}, {}, "{0.5,1}"},
                         {"SEED", 5, {}, {}}});
    auto m = modelOut(), stats = statsOut(), sel = selOut();
    ASSERT_EQ(nonFatal([&] { kib.NBCTRAIN_ANY(data, p, m, stats, sel); }), "<none>");
    const auto text = statRows(stats);
    const std::vector<double> folds = listed(text.at("ACCURACY"));
    ASSERT_EQ(folds.size(), static_cast<std::size_t>(kLooN));
    EXPECT_EQ(std::count(folds.begin(), folds.end(), 1.0), kLooRight);
    EXPECT_NEAR(std::stod(text.at("ACCURACY.MEAN")), static_cast<double>(kLooRight) / kLooN, 1e-12);
    EXPECT_NE(text.at("CONFUSIONMATRIX").find(looCounts()), std::string::npos) << text.at("CONFUSIONMATRIX");
  }
}

}  // namespace naive_bayes_test
