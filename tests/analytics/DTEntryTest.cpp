// Decision-tree training entries end to end: table and parameter checks,
// the caller's table left unchanged, and the round trip of trained models
// (JSON and PMML score the training rows alike; the kept model predicts as
// the model table does).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "frame/KIBObj.h"
#include "Classification/DecisionTree/Driver/DTModel.h"
#include "Classification/DecisionTree/Model/DecisionTreeNode.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "EntryTestSupport.h"
#include "../support/JobCapture.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "Utilities/Kits/ModelTextWriter.h"

namespace dt_entry_test {

using namespace kibtest;

namespace {

// 40 rows: COLOR (text), SIZE (double), N (integer), the class depends on
// COLOR and SIZE; one NULL size.
TableHandle golf(bool withNullTarget = false) {
  Col id{"ID", 73, {}}, color{"COLOR", 83, {}}, size{"SIZE", 100, {}}, n{"N", 73, {}}, cls{"CLASS", 83, {}};
  const char* colors[] = {"red", "green", "blue"};
  for (int i = 0; i < 40; ++i) {
    id.cells.push_back(i);
    color.cells.push_back(colors[i % 3]);
    const double s = (i * 7) % 23;
    size.cells.push_back(i == 5 ? Cell() : Cell(s));
    n.cells.push_back(i % 4);
    const bool yes = (i % 3 == 0) || s > 12.0;
    cls.cells.push_back(withNullTarget && i == 7 ? Cell() : Cell(yes ? "yes" : "no"));
  }
  return makeTable("GOLF", {id, color, size, n, cls});
}

TableHandle modelOut() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}); }
TableHandle rulesOut() { return makeTable("RULES", {{"ROW_INDEX", 73, {}}, {"RULES_CONTENT", 83, {}}}); }
TableHandle confusionOut() {
  return makeTable("CONFUSION", {{"ACTUAL", 83, {}}, {"PREDICTED", 83, {}}, {"COUNT", 73, {}}});
}
TableHandle statsOut() { return makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}}); }
TableHandle cvOut() {
  return makeTable(
      "CV", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
}
struct Trained {
  TableHandle model = modelOut(), rules = rulesOut(), confusion = confusionOut(), stats = statsOut(), cv = cvOut();
};

Trained train(CKIB& kib, TableHandle& data, std::vector<ParamRow> rows) {
  Trained t;
  auto p = makeParams(rows);
  kib.DECISIONTREE_ANY(data, p, t.model, t.rules, t.confusion, t.stats, t.cv);
  return t;
}

std::vector<std::pair<std::string, double>> score(CKIB& kib, TableHandle& data, TableHandle& model) {
  auto res = result3();
  auto p = makeParams({});
  kib.DTPREDICT_ANY(data, model, p, res);
  std::vector<std::pair<std::string, double>> out;
  for (std::uint64_t r = 0; r < res->size64(); ++r) {
    double c = -1;
    res->getColumn(2)->get(r, c);
    out.emplace_back(textAt(res.get(), 1, r), c);
  }
  return out;
}

}  // namespace

TEST(DTEntry, ParameterAndTableChecks) {
  CKIB kib;
  auto data = golf();
  auto m = modelOut(), r = rulesOut(), c = confusionOut(), s = statsOut(), v = cvOut();
  auto call = [&](std::vector<ParamRow> rows) {
    auto p = makeParams(rows);
    return nonFatal([&] { kib.DECISIONTREE_ANY(data, p, m, r, c, s, v); });
  };
  EXPECT_NE(call({{"HAS_ID", 1, {}, {}}}).find("ALGORITHM"), std::string::npos);
  EXPECT_NE(call({{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 4, {}, {}}}).find("ALGORITHM"), std::string::npos);
  EXPECT_NE(
      call({{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}).find("NOPE"),
      std::string::npos);
  // C4.5 on an integer target that is not named categorical: classification only
  EXPECT_NE(call({{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "N"}})
                .find("C45 supports only classification"),
            std::string::npos);
  EXPECT_NE(call({{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"MAX_DEPTH", 57, {}, {}}}), "<none>");
  EXPECT_NE(call({{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"PERCENTAGE", {}, 0.0, {}}}), "<none>");
  auto withNull = golf(true);
  auto p0 = makeParams({{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"ALLOW_MISSING_DEPENDENT", 0, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.DECISIONTREE_ANY(withNull, p0, m, r, c, s, v); }).find("CLASS"), std::string::npos);
  // resampling through an entry without the statistics outputs is refused
  auto cartModel = modelOut();
  auto cartStats = confusionOut();
  auto pr = makeParams({{"HAS_ID", 1, {}, {}}, {"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 3, {}, {}}});
  EXPECT_NE(nonFatal([&] { kib.CART(data, pr, cartModel, cartStats); }).find("RESAMPLING_METHOD"), std::string::npos);
  EXPECT_EQ(cartModel->size64(), 0u);
}

TEST(DTEntry, CallerTableIsLeftAsItWas) {
  CKIB kib;
  auto data = golf(true);
  const auto cols = data->getColumnCount();
  const auto rows = data->size64();
  train(kib, data, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "COLOR"}});
  EXPECT_EQ(data->getColumnCount(), cols);
  EXPECT_EQ(data->size64(), rows);
  EXPECT_EQ(textAt(data.get(), 4, 0), "yes");
}

TEST(DTEntry, TrainedModelsRoundTrip) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data = golf();
  for (int algorithm : {1, 2, 3}) {
    SCOPED_TRACE(algorithm);
    Trained json = train(kib, data, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", algorithm, {}, {}}});
    Trained pmml =
        train(kib, data, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", algorithm, {}, {}}, {"MODEL_FORMAT", 2, {}, {}}});
    ASSERT_GT(json.model->size64(), 0u);
    ASSERT_GT(pmml.model->size64(), 0u);
    EXPECT_EQ(textAt(pmml.model.get(), 1, 0).substr(0, 1), "<");
    EXPECT_EQ(json.confusion->size64(), 4u);
    const auto a = score(kib, data, json.model);
    const auto b = score(kib, data, pmml.model);
    ASSERT_EQ(a.size(), 40u);
    ASSERT_EQ(b.size(), 40u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].first, b[i].first) << i;
      EXPECT_NEAR(a[i].second, b[i].second, 1e-12) << i;
    }
    // the kept model predicts as the model table
    auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
    auto p = makeParams({{"ALGORITHM", 3, {}, {}}});
    kib.CREATE_KIB_MODEL_STATE(json.model, p, st);
    auto empty = modelOut();
    auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
    auto res = result3();
    kib.DTPREDICT_ANY(data, empty, withId, res);
    ASSERT_EQ(res->size64(), 40u);
    for (std::uint64_t r = 0; r < 40; ++r) EXPECT_EQ(textAt(res.get(), 1, r), a[r].first);
  }
  zfnhost::clearStates();
}

// The kept model traces its filling and every prediction; its predictions
// work in the "KIB_ScoringWtTreeModel" node the model made.
TEST(DTEntry, KeptModelTraces) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data = golf();
  Trained json = train(kib, data, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 1, {}, {}}});
  std::vector<zfnhost::test::AllocatorRecord> report;
  const std::string text = traceOf("KIB_DECISIONTREE", 3, [&] {
    report = zfntest::allocatorReportOf([&] {
      auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
      kib.CREATE_KIB_MODEL_STATE(json.model, makeParams({{"ALGORITHM", 3, {}, {}}}), st);
      auto res = result3();
      kib.DTPREDICT_ANY(data, modelOut(), makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}}), res);
      EXPECT_EQ(res->size64(), data->size64());
    });
  });
  zfnhost::clearStates();
  EXPECT_TRUE(inOrder(text, {"DTModel::process() begins", "DTModel::process() end",
                             "DTPredictorWithModel::predict BEGIN", "DTPredictorWithModel::predict END"}));
  EXPECT_TRUE(zfntest::holdsBytes(report, "KIB_ScoringWtTreeModel"));
}

namespace {

// 600 rows whose class follows no simple rule of X and Y, so that CART with
// leaves of one row grows a tree of some hundred leaves.
TableHandle scattered() {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}}, cls{"CLASS", 83, {}};
  for (int i = 0; i < 600; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(static_cast<double>(i * 37 % 211));
    y.cells.push_back(static_cast<double>(i * 53 % 97));
    cls.cells.push_back((i * 7919 % 13) % 2 == 0 ? "a" : "b");
  }
  return makeTable("SCATTERED", {id, x, y, cls});
}

// How often `mark` stands in the text.
std::size_t countOf(const std::string& text, const std::string& mark) {
  std::size_t n = 0;
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
  return n;
}

const zfnhost::test::AllocatorRecord* recordOf(const std::vector<zfnhost::test::AllocatorRecord>& report,
                                               const std::string& namePrefix) {
  for (const auto& r : report)
    if (r.name.rfind(namePrefix, 0) == 0) return &r;
  return nullptr;
}

}  // namespace

// The kept model's tree models lie in the state's node with their trees,
// and its driver with the model text in "KIB_ScoringWtTreeModel", both for
// as long as the state lives: at the end of the create call the state's
// node holds at least one tree node object per node of the model (JSON and
// PMML alike), and "KIB_ScoringWtTreeModel" at least the model text.
TEST(DTEntry, KeptModelHoldsItsTreeInTheStatesNode) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data = scattered();
  const struct {
    int format;             // MODEL_FORMAT
    const char* nodeMark;   // one per node in the text
    std::size_t nodeBytes;  // the least a node object takes
  } formats[] = {{1, "\"TreeNodePredicate\"", sizeof(ZFN_KIB::BasicDcTreeNode)},
                 {2, "<Node ", sizeof(ZFN_KIB::PdTreeNode<std::string>)}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    Trained cart = train(kib, data,
                         {{"HAS_ID", 1, {}, {}},
                          {"ALGORITHM", 3, {}, {}},
                          {"MIN_RECORDS_OF_LEAF", 1, {}, {}},
                          {"MODEL_FORMAT", f.format, {}, {}}});
    std::string text;  // the rows' pieces in row order
    for (std::uint64_t r = 0; r < cart.model->size64(); ++r) text += textAt(cart.model.get(), 1, r);
    const std::size_t nodes = countOf(text, f.nodeMark);
    ASSERT_GT(nodes, 100u) << text.substr(0, 200);
    std::vector<zfnhost::test::AllocatorRecord> report = zfntest::allocatorReportOf([&] {
      auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
      kib.CREATE_KIB_MODEL_STATE(cart.model, makeParams({{"ALGORITHM", 3, {}, {}}}), st);
    });
    const auto* state = recordOf(report, "ZFNState:");
    const auto* scoring = recordOf(report, "KIB_ScoringWtTreeModel");
    ASSERT_NE(state, nullptr);
    ASSERT_NE(scoring, nullptr);
    EXPECT_GE(state->endBytes, nodes * f.nodeBytes) << nodes << " nodes";
    EXPECT_GE(scoring->endBytes, text.size());
  }
  zfnhost::clearStates();
}

// A kept model filled from a JSON text and then from a PMML text holds both
// tree models and scores with the one of the text it read last: the PMML
// model of the other labels.
TEST(DTEntry, KeptModelScoresWithTheTreeOfItsText) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data = golf(), flipped = golf();
  for (std::uint64_t r = 0; r < flipped->size64(); ++r) {
    std::string label;
    flipped->getColumn(4)->get(r, label);
    flipped->getColumn(4)->set(r, std::string_view(label == "yes" ? "no" : "yes"));
  }
  Trained json = train(kib, data, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}});
  Trained pmml = train(kib, flipped, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"MODEL_FORMAT", 2, {}, {}}});
  const auto fromJson = score(kib, data, json.model);
  const auto fromPmml = score(kib, data, pmml.model);
  ASSERT_EQ(fromJson.size(), 40u);
  ASSERT_EQ(fromPmml.size(), 40u);
  qtk::allocator& a = qtk::allocator::adaptor_allocator();
  auto model = qtk::make_smart<ZFN_KIB::DTModel>(a, a);
  auto params = makeParams({});
  model->process({json.model.get()}, params.get());
  model->process({pmml.model.get()}, params.get());
  EXPECT_TRUE(model->m_json && model->m_pmml);
  ZFN_KIB::DTPredictorWithModel predictor(a, model);
  auto res = result3();
  ZFN_KIB::KIBTableList in{data.get()};
  predictor.predict(in, params.get(), {res.get()});
  ASSERT_EQ(res->size64(), 40u);
  std::size_t differing = 0;
  for (std::uint64_t r = 0; r < 40; ++r) {
    EXPECT_EQ(textAt(res.get(), 1, r), fromPmml[r].first) << r;
    differing += fromPmml[r].first != fromJson[r].first;
  }
  EXPECT_GT(differing, 0u);
}

// The kept model reads the thread number before the model text: a call with
// both wrong reports the thread number.
TEST(DTEntry, KeptModelReadsTheThreadNumberFirst) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  // one model row without text: no model text to read
  auto noText = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {Cell()}}});
  const std::string both = nonFatal([&] {
    kib.CREATE_KIB_MODEL_STATE(noText, makeParams({{"ALGORITHM", 3, {}, {}}, {"THREAD_NUMBER", 0, {}, {}}}), st);
  });
  EXPECT_NE(both.find("THREAD_NUMBER"), std::string::npos) << both;
  const std::string text = nonFatal([&] {
    kib.CREATE_KIB_MODEL_STATE(noText, makeParams({{"ALGORITHM", 3, {}, {}}}), st);
  });
  EXPECT_NE(text, "<none>");
  EXPECT_EQ(text.find("THREAD_NUMBER"), std::string::npos) << text;
  zfnhost::clearStates();
}

TEST(DTEntry, OlderEntriesWriteTheirTables) {
  CKIB kib;
  auto data = golf();
  auto json = modelOut();
  auto pmml = modelOut();
  auto p = makeParams({{"HAS_ID", 1, {}, {}}, {"PMML_EXPORT", 1, {}, {}}, {"IS_SPLIT_MODEL", 0, {}, {}}});
  kib.CREATEDTWITHCHAID(data, p, json, pmml);
  ASSERT_EQ(json->size64(), 1u);
  EXPECT_EQ(textAt(json.get(), 1, 0).substr(0, 1), "{");
  ASSERT_EQ(pmml->size64(), 1u);
  EXPECT_NE(textAt(pmml.get(), 1, 0).find("CHAID"), std::string::npos);
  // CART with rules: only the rules go to its first output
  auto cartOut = modelOut();
  auto confusion = confusionOut();
  auto pr = makeParams({{"HAS_ID", 1, {}, {}}, {"IS_OUTPUT_RULES", 1, {}, {}}});
  kib.CART(data, pr, cartOut, confusion);
  ASSERT_GT(cartOut->size64(), 0u);
  EXPECT_NE(textAt(cartOut.get(), 1, 0).find(" => "), std::string::npos);
  EXPECT_EQ(confusion->size64(), 4u);
}

// A training call traces, at level 3, only the tree summary it was asked for:
// the seven summary lines in their order, no other line.
TEST(DTEntry, TrainingTracesTheSummaryOnly) {
  CKIB kib;
  auto data = golf();
  const std::string text = traceOf("KIB_DECISIONTREE", 3, [&] {
    train(kib, data, {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"IS_OUTPUT_STATISTIC_INFO", 1, {}, {}}});
  });
  EXPECT_TRUE(inOrder(
      text, {"=========================================", "# of leaf: ", "# of internal node: ", "minimum depth: ",
             "maximum depth: ", "R-star error: ", "========================================="}))
      << text;
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 7u) << text;
}

namespace {

// 1,000 rows of a 50/50 label: X = A holds 400 P and 100 N, X = B 100 P and
// 400 N, so that CART splits the root on X into two leaves.
TableHandle halves() {
  Col id{"ID", 73, {}}, x{"X", 83, {}}, cls{"CLASS", 83, {}};
  const struct {
    const char* x;
    int p, n;
  } blocks[] = {{"A", 400, 100}, {"B", 100, 400}};
  int i = 0;
  for (const auto& b : blocks)
    for (int k = 0; k < b.p + b.n; ++k) {
      id.cells.push_back(i++);
      x.cells.push_back(b.x);
      cls.cells.push_back(k < b.p ? "P" : "N");
    }
  return makeTable("HALVES", {id, x, cls});
}

// A node's class probabilities as the tree weighs them: class i's share of
// its class total times its prior, normalised over the classes.
std::vector<double> weighed(const std::vector<int>& counts, const std::vector<int>& totals,
                            const std::vector<double>& priors) {
  std::vector<double> w(counts.size());
  double sum = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) sum += w[i] = priors[i] * counts[i] / totals[i];
  for (double& v : w) v /= sum;
  return w;
}

}  // namespace

// The priors a call gives ("<label>_PRIOR_") weigh the tree it grows: the
// leaves' probabilities and predictions are the prior-weighted shares of the
// class totals (computed here by hand), not the class frequencies; and the
// search's trees are weighed alike (every fold predicts P for every row, so
// that each fold's error rate is its share of N rows).
TEST(DTEntry, PriorsOfTheParameterTableWeighTheTree) {
  CKIB kib;
  const std::vector<ParamRow> cart = {{"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}};
  std::vector<ParamRow> weighted = cart;
  weighted.push_back({"P_PRIOR_", {}, 0.9, {}});
  weighted.push_back({"N_PRIOR_", {}, 0.1, {}});
  auto plainData = halves(), weightedData = halves();
  const Trained plain = train(kib, plainData, cart);
  const Trained prior = train(kib, weightedData, weighted);
  ASSERT_EQ(prior.model->size64(), 1u);
  EXPECT_NE(textAt(plain.model.get(), 1, 0), textAt(prior.model.get(), 1, 0));
  Json::Value model;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(prior.model.get(), 1, 0), model));
  // classes in the order of first appearance: P, N
  const Json::Value& root = model["TreeModel"];
  const std::vector<int> totals = {500, 500};
  const std::vector<double> priors = {0.9, 0.1};
  const struct {
    const Json::Value& node;
    std::vector<int> counts;
    const char* score;
  } nodes[] = {{root, {500, 500}, "P"}, {root["Child"][0], {400, 100}, "P"}, {root["Child"][1], {100, 400}, "P"}};
  for (const auto& n : nodes) {
    const std::vector<double> want = weighed(n.counts, totals, priors);
    const Json::Value& dist = n.node["ScoreDistribution"];
    ASSERT_EQ(dist.size(), 2u);
    EXPECT_EQ(dist[0][0].asInt(), n.counts[0]);
    EXPECT_EQ(dist[0][1].asInt(), n.counts[1]);
    EXPECT_NEAR(dist[1][0].asDouble(), want[0], 1e-12) << n.counts[0] << "/" << n.counts[1];
    EXPECT_NEAR(dist[1][1].asDouble(), want[1], 1e-12) << n.counts[0] << "/" << n.counts[1];
    EXPECT_EQ(n.node["Score"].asString(), n.score);
  }
  // B's leaf: 0.9 * 100/500 against 0.1 * 400/500, P = 0.18 / 0.26
  EXPECT_NEAR(weighed({100, 400}, totals, priors)[0], 0.18 / 0.26, 1e-15);
  EXPECT_EQ(textAt(prior.rules.get(), 1, 1), "(X=B) => P");
  EXPECT_EQ(textAt(plain.rules.get(), 1, 1), "(X=B) => N");
  // the search's trees: stratified folds of 200 rows, 100 of them N
  std::vector<ParamRow> searched = weighted;
  searched.push_back({"RESAMPLING_METHOD", {}, {}, "stratified_cv"});
  searched.push_back({"FOLD_NUM", 5, {}, {}});
  searched.push_back({"SEED", 1, {}, {}});
  auto searchData = halves();
  const Trained search = train(kib, searchData, searched);
  std::string mean;
  for (std::uint64_t r = 0; r < search.stats->size64(); ++r)
    if (textAt(search.stats.get(), 0, r) == "TEST_ERROR_RATE.MEAN") mean = textAt(search.stats.get(), 1, r);
  EXPECT_EQ(mean, "0.5");
}

}  // namespace dt_entry_test
