// The support vector machine entries of the current interface end to end:
// SVMTRAIN_ANY / SVMTRAIN__OVERLOAD_2_1 write the JSON model, SVMPREDICT_ANY
// and SVMPREDICT__OVERLOAD_3_1 score from it or from a kept state (algorithm
// 1) with the same labels as scikit-learn's SVC (SVMFixtures.inc); the
// caller's tables stay as passed; bad data and malformed models are errors.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "../support/JobCapture.h"
#include "Classification/SVM/CrossValidation/SVMParameterSearch.h"
#include "Classification/SVM/svmModel.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "frame/KIBObj.h"
#include <ZFN/ZFNBase.h>
#include <zfnhost/TestHooks.h>

namespace svm_entry_test {

#include "SVMFixtures.inc"

using namespace kibtest;

namespace {

constexpr int kN = 24;
const char* kNames[] = {"a", "b", "c"};

TableHandle data(bool withLabel = true, bool textLabel = true) {
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", textLabel ? 83 : 73, {}};
  for (int r = 0; r < kN; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    if (textLabel)
      y.cells.push_back(kNames[kSvcY[r]]);
    else
      y.cells.push_back(kSvcY[r]);
  }
  if (!withLabel) return makeTable("DATA", {id, x1, x2});
  return makeTable("DATA", {id, x1, x2, y});
}

std::vector<ParamRow> rbfParams(std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> rows = {{"TYPE", 1, {}, {}},    {"KERNEL_TYPE", 2, {}, {}},  {"RBF_GAMMA", {}, 0.7, {}},
                                {"SVM_C", {}, 5.0, {}}, {"ERROR_TOL", {}, 1e-6, {}}, {"SCALE_INFO", 0, {}, {}}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

struct Outputs {
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle stats = makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle cv = makeTable("CV", {{"PARAM_NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
};

std::string train(CKIB& kib, const TableHandle& d, const std::vector<ParamRow>& rows, Outputs& out) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.SVMTRAIN_ANY(d, p, out.model, out.stats, out.cv); });
}

TableHandle result(bool prob = true) {
  if (!prob) return makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}});
  return makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}, {"PROBABILITY", 100, {}}});
}

std::string modelText(const TableHandle& model) {
  std::string text;
  for (std::uint64_t r = 0; r < model->size64(); ++r) text += textAt(model.get(), 1, r);
  return text;
}

TableHandle modelTable(const std::string& text) {
  Col ri{"ROW_INDEX", 73, {}}, mc{"MODEL_CONTENT", 83, {}};
  ri.cells.push_back(0);
  mc.cells.push_back(text);
  return makeTable("MODEL", {ri, mc});
}

// `rows` scoring rows: the fixture's features, row r those of row r mod kN.
TableHandle repeatedRows(int rows) {
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}};
  for (int r = 0; r < rows; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[(r % kN) * 2]);
    x2.cells.push_back(kSvcX[(r % kN) * 2 + 1]);
  }
  return makeTable("DATA", {id, x1, x2});
}

// scikit-learn's one-against-one vote on its decision values.
int sklearnVote(int row) {
  int votes[3] = {0, 0, 0};
  int p = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j, ++p) ++votes[kSvcRbfDecision[row * 3 + p] > 0 ? i : j];
  int best = 0;
  for (int c = 1; c < 3; ++c)
    if (votes[c] > votes[best]) best = c;
  return best;
}

}  // namespace

TEST(SVMEntry, TrainsAndPredictsLikeScikitLearnThroughTableAndKeptState) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  auto d = data();
  ASSERT_EQ(train(kib, d, rbfParams(), out), "<none>");
  // DATA comes back as passed.
  EXPECT_EQ(4u, d->getColumnCount());
  EXPECT_EQ("Y", std::string(d->getColumn(3)->getName()));
  Json::Value root;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(modelText(out.model), root));
  EXPECT_EQ(0, root["svm_type"].asInt());
  EXPECT_EQ(3, root["class_number"].asInt());
  EXPECT_EQ(1, root["is_literal_label"].asInt());
  EXPECT_EQ(2u, root["attr_number"].asUInt());
  EXPECT_EQ(3u, root["bias"].size());
  EXPECT_EQ(2u * std::size(kSvcRbfSupport), root["svs"].size());
  for (int p = 0; p < 3; ++p) EXPECT_NEAR(kSvcRbfRho[p], root["bias"][p].asDouble(), 1e-4);
  EXPECT_TRUE(root.isMember("CONTENT"));
  EXPECT_FALSE(root.isMember("poly_degree"));
  ASSERT_EQ(2u, out.stats->size64());
  EXPECT_EQ("obj", textAt(out.stats.get(), 0, 0));
  EXPECT_NE(std::string::npos, textAt(out.stats.get(), 1, 0).find("\"a<=>b\":"));

  auto score = data(false);
  auto none = makeParams({});
  auto fromTable = result(false);
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(score, out.model, none, fromTable); }), "<none>");
  ASSERT_EQ(static_cast<std::uint64_t>(kN), fromTable->size64());
  for (int r = 0; r < kN; ++r) EXPECT_EQ(kNames[sklearnVote(r)], textAt(fromTable.get(), 1, r)) << r;
  auto older = result(false);
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT__OVERLOAD_3_1(score, none, out.model, older); }), "<none>");

  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto algo = makeParams({{"ALGORITHM", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(out.model, algo, st); }), "<none>");
  auto empty = Outputs().model;
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto kept = result(false);
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(score, empty, withId, kept); }), "<none>");
  for (int r = 0; r < kN; ++r) {
    EXPECT_EQ(textAt(fromTable.get(), 1, r), textAt(kept.get(), 1, r));
    EXPECT_EQ(textAt(fromTable.get(), 1, r), textAt(older.get(), 1, r));
  }
  zfnhost::clearStates();
}

// Scoring works in the predictor's node, "KIB_SVM_Prediction" from the model
// table and the kept model's predictor node: 2400 rows of the fixture's two
// features and their scores (2400 x 3 doubles): 57600 bytes.
TEST(SVMEntry, ScoringRowsLiveInThePredictorsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  ASSERT_EQ(train(kib, data(), rbfParams(), out), "<none>");
  constexpr int rows = 2400;
  auto score = repeatedRows(rows);
  auto none = makeParams({});
  auto fromTable = result(false);
  const auto direct = zfntest::allocatorReportOf([&] { kib.SVMPREDICT_ANY(score, out.model, none, fromTable); });
  EXPECT_GE(zfntest::peakBytesOf(direct, "KIB_SVM_Prediction"), 57600u);
  ASSERT_EQ(fromTable->size64(), static_cast<std::uint64_t>(rows));
  for (int r = 0; r < rows; r += 97) EXPECT_EQ(kNames[sklearnVote(r % kN)], textAt(fromTable.get(), 1, r)) << r;
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.CREATE_KIB_MODEL_STATE(out.model, makeParams({{"ALGORITHM", 1, {}, {}}}), st);
            }),
            "<none>");
  auto empty = Outputs().model;
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto kept = result(false);
  const auto fromState = zfntest::allocatorReportOf([&] { kib.SVMPREDICT_ANY(score, empty, withId, kept); });
  EXPECT_GE(zfntest::peakBytesOf(fromState, "KIB_PredictWithState"), 57600u);
  zfnhost::clearStates();
}

// The class probabilities of the scored rows live in the predictor's node
// too, asked for with the feature rows: 2400 rows of the fixture's two
// features, their scores and their 3 probabilities (2400 x 6 doubles):
// 115200 bytes, from the model table and from a kept model. The verbose
// rows of a data row are those of the fixture's own scoring.
TEST(SVMEntry, ProbabilitiesLiveInThePredictorsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  ASSERT_EQ(train(kib, data(), rbfParams({{"PROBABILITY", 1, {}, {}}}), out), "<none>");
  auto verbose = makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}});
  auto fixture = data(false);
  auto once = result();
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(fixture, out.model, verbose, once); }), "<none>");
  ASSERT_EQ(once->size64(), static_cast<std::uint64_t>(3 * kN));
  constexpr int rows = 2400;
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.CREATE_KIB_MODEL_STATE(out.model, makeParams({{"ALGORITHM", 1, {}, {}}}), st);
            }),
            "<none>");
  struct Case {
    const char* node;
    bool kept;
  };
  for (const Case c : {Case{"KIB_SVM_Prediction", false}, Case{"KIB_PredictWithState", true}}) {
    auto score = repeatedRows(rows);
    auto model = c.kept ? Outputs().model : out.model;
    auto params = c.kept ? makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}, {"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}})
                         : makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}});
    auto all = result();
    const auto report = zfntest::allocatorReportOf([&] { kib.SVMPREDICT_ANY(score, model, params, all); });
    EXPECT_GE(zfntest::peakBytesOf(report, c.node), 115200u) << c.node;
    ASSERT_EQ(all->size64(), static_cast<std::uint64_t>(3 * rows)) << c.node;
    for (int r = 0; r < rows; r += 97)
      for (int k = 0; k < 3; ++k) {
        const auto at = static_cast<std::size_t>(r * 3 + k), from = static_cast<std::size_t>((r % kN) * 3 + k);
        EXPECT_EQ(textAt(all.get(), 1, at), textAt(once.get(), 1, from)) << r;
        EXPECT_EQ(doubleAt(all, 2, at), doubleAt(once, 2, from)) << r;
      }
  }
  zfnhost::clearStates();
}

TEST(SVMEntry, EveryTypeRoundTripsAndProbabilitiesSumToOne) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  // Classification with Platt probabilities and standardised features.
  {
    Outputs out;
    ASSERT_EQ(train(kib, data(), {{"TYPE", 1, {}, {}}, {"PROBABILITY", 1, {}, {}}}, out), "<none>");
    auto score = data(false);
    auto verbose = makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}});
    auto all = result();
    ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(score, out.model, verbose, all); }), "<none>");
    ASSERT_EQ(static_cast<std::uint64_t>(3 * kN), all->size64());
    for (int r = 0; r < kN; ++r) {
      double sum = 0;
      for (int c = 0; c < 3; ++c) sum += doubleAt(all, 2, static_cast<std::size_t>(r * 3 + c));
      EXPECT_NEAR(1.0, sum, 1e-9);
    }
  }
  // Regression (labels standardised), one-class, ranking, each kernel once.
  struct Case {
    int type, kernel;
    std::vector<ParamRow> extra;
  };
  const Case cases[] = {{2, 2, {}},
                        {2, 0, {{"SCALE_INFO", 2, {}, {}}}},
                        {4, 2, {}},
                        {1, 1, {{"COEF_LIN", {}, 0.5, {}}, {"COEF_CONST", {}, 1.0, {}}, {"POLY_DEGREE", 2, {}, {}}}},
                        {1, 3, {{"COEF_LIN", {}, 0.2, {}}, {"COEF_CONST", {}, -0.5, {}}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.kernel);
    Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 100, {}};
    for (int r = 0; r < kN; ++r) {
      id.cells.push_back(r);
      x1.cells.push_back(kSvcX[r * 2]);
      x2.cells.push_back(kSvcX[r * 2 + 1]);
      y.cells.push_back(c.type == 2 ? kSvrY[r] : kSvcY[r]);
    }
    auto d = c.type == 4 ? makeTable("DATA", {id, x1, x2}) : makeTable("DATA", {id, x1, x2, y});
    std::vector<ParamRow> rows = {{"TYPE", c.type, {}, {}}, {"KERNEL_TYPE", c.kernel, {}, {}}};
    rows.insert(rows.end(), c.extra.begin(), c.extra.end());
    Outputs out;
    ASSERT_EQ(train(kib, d, rows, out), "<none>");
    auto score = makeTable("DATA", {id, x1, x2});
    auto none = makeParams({});
    auto res = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}});
    ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(score, out.model, none, res); }), "<none>");
    ASSERT_EQ(static_cast<std::uint64_t>(kN), res->size64());
    if (c.type == 2) {
      // An epsilon tube of 0.1 on standardised labels: training rows score close.
      double sse = 0;
      for (int r = 0; r < kN; ++r) sse += std::pow(doubleAt(res, 1, r) - kSvrY[r], 2);
      EXPECT_LT(std::sqrt(sse / kN), 0.5);
    }
    if (c.type == 4) {
      for (int r = 0; r < kN; ++r) EXPECT_EQ(1.0, std::fabs(doubleAt(res, 1, r)));
    }
  }
}

// A model attribute the scoring data lacks scores as a 0.0 value (continuous,
// before scaling) or as a category no map holds (its one-hot block all zeros):
// the same scores as the data with that column written out so.
TEST(SVMEntry, AttributesMissingFromTheDataScoreAsZeroOrAnUnknownCategory) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, cat{"C", 83, {}}, y{"Y", 100, {}};
  Col zeros{"X2", 100, {}}, unknown{"C", 83, {}};
  for (int r = 0; r < kN; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    cat.cells.push_back(r % 3 == 0 ? "p" : "q");
    y.cells.push_back(kSvrY[r]);
    zeros.cells.push_back(0.0);
    unknown.cells.push_back("never-seen");
  }
  Outputs out;
  ASSERT_EQ(train(kib, makeTable("DATA", {id, x1, x2, cat, y}), {{"TYPE", 2, {}, {}}}, out), "<none>");
  auto none = makeParams({});
  const auto score = [&](const std::vector<Col>& cols) {
    auto res = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}});
    auto d = makeTable("DATA", cols);
    EXPECT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(d, out.model, none, res); }), "<none>");
    EXPECT_EQ(static_cast<std::uint64_t>(kN), res->size64());
    std::vector<double> v;
    for (int r = 0; r < kN; ++r) v.push_back(doubleAt(res, 1, r));
    return v;
  };
  EXPECT_EQ(score({id, x1, zeros, cat}), score({id, x1, cat}));
  EXPECT_EQ(score({id, x1, x2, unknown}), score({id, x1, x2}));
  EXPECT_EQ(score({id, x1, zeros, unknown}), score({id, x1}));
  EXPECT_NE(score({id, x1, x2, cat}), score({id, x1, cat}));
}

TEST(SVMEntry, RankingScoresFollowTheQueryGrades) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, q{"QID", 83, {}}, y{"Y", 73, {}};
  for (int r = 0; r < kN; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    q.cells.push_back("qid:" + std::to_string(kRankQuery[r]));
    y.cells.push_back(kRankGrade[r]);
  }
  Outputs out;
  ASSERT_EQ(train(kib, makeTable("DATA", {id, x1, x2, q, y}),
                  {{"TYPE", 3, {}, {}},
                   {"KERNEL_TYPE", 0, {}, {}},
                   {"SVM_C", {}, 1.0, {}},
                   {"SCALE_INFO", 0, {}, {}},
                   {"ERROR_TOL", {}, 1e-6, {}}},
                  out),
            "<none>");
  auto res = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 100, {}}});
  auto none = makeParams({});
  ASSERT_EQ(nonFatal([&] { kib.SVMPREDICT_ANY(makeTable("DATA", {id, x1, x2, q}), out.model, none, res); }), "<none>");
  for (int r = 0; r < kN; ++r)
    EXPECT_NEAR(kRankWeights[0] * kSvcX[r * 2] + kRankWeights[1] * kSvcX[r * 2 + 1], doubleAt(res, 1, r), 1e-4);
  // A query id past 64 bits is refused; fewer than two pairs too.
  Col big = q;
  big.cells[0] = std::string("qid:99999999999999999999");
  Outputs o2;
  EXPECT_NE(train(kib, makeTable("DATA", {id, x1, x2, big, y}), {{"TYPE", 3, {}, {}}}, o2).find("64 bits"),
            std::string::npos);
  Col flat = y;
  for (auto& cell : flat.cells) cell = 1;
  flat.cells[0] = 2;
  Col distinct = q;
  for (int r = 1; r < kN; ++r) distinct.cells[static_cast<std::size_t>(r)] = "qid:" + std::to_string(100 + r);
  EXPECT_NE(train(kib, makeTable("DATA", {id, x1, x2, distinct, flat}), {{"TYPE", 3, {}, {}}}, o2).find("two pairs"),
            std::string::npos);
}

TEST(SVMEntry, RefusesBadDataParametersAndModels) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  auto emptyData = makeTable("DATA", {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 73, {}}});
  // no rows: the call succeeds and writes nothing, whatever the parameters
  {
    Outputs nothing;
    EXPECT_EQ(train(kib, emptyData, {{"TYPE", 1, {}, {}}, {"PROBABILITY", 7, {}, {}}}, nothing), "<none>");
    EXPECT_EQ(nothing.model->size64(), 0u);
    EXPECT_EQ(nothing.stats->size64(), 0u);
    EXPECT_EQ(nothing.cv->size64(), 0u);
  }
  // no feature column (ranking: none besides the query id): the call
  // succeeds and writes nothing, as for an empty table
  {
    auto narrow = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"Y", 73, {1, 2, 1}}});
    auto ranking = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"Q", 83, {"a", "a", "b"}}, {"Y", 73, {1, 2, 1}}});
    const std::vector<std::pair<TableHandle*, int>> quiet = {{&narrow, 1}, {&narrow, 2}, {&ranking, 3}};
    for (const auto& [table, type] : quiet) {
      Outputs nothing;
      EXPECT_EQ(train(kib, *table, {{"TYPE", type, {}, {}}}, nothing), "<none>") << type;
      EXPECT_EQ(nothing.model->size64(), 0u) << type;
      EXPECT_EQ(nothing.stats->size64(), 0u) << type;
      EXPECT_EQ(nothing.cv->size64(), 0u) << type;
    }
  }
  EXPECT_NE(train(kib, data(), {{"TYPE", 2, {}, {}}, {"PROBABILITY", 1, {}, {}}}, out).find("Probability is not"),
            std::string::npos);
  EXPECT_NE(train(kib, data(),
                  {{"TYPE", 2, {}, {}},
                   {"RESAMPLING_METHOD", {}, {}, "cv"},
                   {"FOLD_NUM", 3, {}, {}},
                   {"EVALUATION_METRIC", {}, {}, "ACCURACY"}},
                  out)
                .find("not supported evaluation metric for SVR"),
            std::string::npos);
  EXPECT_NE(train(kib, data(), {{"TYPE", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}, out).find("NOPE"),
            std::string::npos);
  ASSERT_EQ(train(kib, data(), rbfParams(), out), "<none>");
  auto none = makeParams({});
  // Probabilities asked of a model without them.
  auto verbose = makeParams({{"VERBOSE_OUTPUT", 1, {}, {}}});
  auto res3 = result();
  EXPECT_NE(nonFatal([&] { kib.SVMPREDICT_ANY(data(false), out.model, verbose, res3); }).find("retrain"),
            std::string::npos);
  // Malformed model texts: errors, never a crash.
  Json::Value root;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(modelText(out.model), root));
  const auto mutate = [&](const std::function<void(Json::Value&)>& f) {
    Json::Value copy = root;
    f(copy);
    return modelTable(ZFN_KIB::ModelTextWriter::writeCompactJson(copy));
  };
  const std::vector<std::function<void(Json::Value&)>> faults = {
      [](Json::Value& v) { v["class_number"] = "three"; },
      [](Json::Value& v) { v["class_number"] = -3; },
      [](Json::Value& v) { v["class_number"] = 1e12; },
      [](Json::Value& v) { v["sv_number"][0] = 1e9; },
      [](Json::Value& v) {
        v["attr_number"] = 0;
        v["categorical_attr_number"] = 1;
      },
      [](Json::Value& v) { v["svs"][0]["sv"].resize(1); },
      [](Json::Value& v) { v["bias"].resize(1); },
      [](Json::Value& v) { v["continuous_feature"].resize(1); },
      [](Json::Value& v) { v["converted_attributes_number"] = 7; },
      [](Json::Value& v) { v["svs"] = Json::Value(Json::arrayValue); },
      [](Json::Value& v) { v["literal_label"][0] = 5; },
      [](Json::Value& v) { v["transformed_integer_label"].resize(1); },
  };
  for (std::size_t i = 0; i < faults.size(); ++i) {
    auto bad = mutate(faults[i]);
    auto r = result(false);
    const std::string msg = nonFatal([&] { kib.SVMPREDICT_ANY(data(false), bad, none, r); });
    EXPECT_NE(msg, "<none>") << i;
    EXPECT_NE(msg, "<other>") << i;
  }
  auto garbage = modelTable("{not json");
  auto r = result(false);
  EXPECT_NE(nonFatal([&] { kib.SVMPREDICT_ANY(data(false), garbage, none, r); }).find("parse json model failed"),
            std::string::npos);
}

}  // namespace svm_entry_test

namespace svm_entry_test {

// SVMTRAIN_ANY reports every fold of its search as "KIB_SVM" when the call
// asks for progress.
TEST(SVMEntry, SearchReportsItsFoldsAsKibSvm) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  zfnhost::test::clearProgressLog();
  Outputs out;
  ASSERT_EQ(train(kib, data(),
                  {{"TYPE", 1, {}, {}},
                   {"RESAMPLING_METHOD", {}, {}, "cv"},
                   {"FOLD_NUM", 3, {}, {}},
                   {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                   {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                   {"SVM_C_VALUES", {}, {}, "{0.01, 1}"},
                   {"PROGRESS_INDICATOR_ID", {}, {}, "svm-3"}},
                  out),
            "<none>");
  const std::vector<std::string> log = zfnhost::test::progressLog();
  ASSERT_EQ(log.size(), 6u);  // two candidates x three folds
  for (const std::string& line : log) EXPECT_EQ(line.rfind("ZFNKIB KIB_SVM svm-3 ", 0), 0u) << line;
}

TEST(SVMEntry, SearchChoosesACandidateAndRetrainsWithIt) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  ASSERT_EQ(train(kib, data(),
                  {{"TYPE", 1, {}, {}},
                   {"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                   {"FOLD_NUM", 3, {}, {}},
                   {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                   {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                   {"SVM_C_VALUES", {}, {}, "{0.01, 1, 10}"},
                   {"RBF_GAMMA_VALUES", {}, {}, "{0.1, 1}"},
                   {"SEED", 7, {}, {}}},
                  out),
            "<none>");
  ASSERT_GE(out.cv->size64(), 2u);
  std::map<std::string, double> chosen;
  for (std::uint64_t r = 0; r < out.cv->size64(); ++r) chosen[textAt(out.cv.get(), 0, r)] = doubleAt(out.cv, 2, r);
  ASSERT_EQ(1u, chosen.count("SVM_C"));
  ASSERT_EQ(1u, chosen.count("RBF_GAMMA"));
  EXPECT_NE(0.01, chosen["SVM_C"]);  // a penalty of 0.01 cannot separate three classes
  Json::Value root;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(modelText(out.model), root));
  EXPECT_EQ(chosen["SVM_C"], root["C"].asDouble());
  EXPECT_EQ(chosen["RBF_GAMMA"], root["rbf_gamma"].asDouble());
  std::set<std::string> names;
  for (std::uint64_t r = 0; r < out.stats->size64(); ++r) names.insert(textAt(out.stats.get(), 0, r));
  for (const char* n : {"timeout", "TEST_ACCURACY", "TEST_ACCURACY.MEAN", "EVAL_RESULTS_1", "obj", "iter"})
    EXPECT_EQ(1u, names.count(n)) << n;
  // Stratification is for classification only; the metric must suit the type.
  Outputs o2;
  EXPECT_NE(train(kib, data(true, false),
                  {{"TYPE", 4, {}, {}},
                   {"RESAMPLING_METHOD", {}, {}, "stratified_bootstrap"},
                   {"EVALUATION_METRIC", {}, {}, "ACCURACY"}},
                  o2)
                .find("does not support stratify"),
            std::string::npos);
  EXPECT_NE(train(kib, data(),
                  {{"TYPE", 1, {}, {}},
                   {"RESAMPLING_METHOD", {}, {}, "cv"},
                   {"FOLD_NUM", 3, {}, {}},
                   {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                   {"SVM_C", {}, 1.0, {}},
                   {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                   {"SVM_C_VALUES", {}, {}, "{1, 2}"}},
                  o2)
                .find("Only one of SVM_C"),
            std::string::npos);
}

// A search scored by AUC keeps each fold's predictions and class
// probabilities in the call's "KIBSVMAllocator", asked for with the scoring
// rows: two folds of 1000 evaluation rows of ten classes, a prediction and
// ten probabilities a row, 1000 x 11 x 8 = 88000 bytes.
TEST(SVMEntry, SearchScoresItsFoldsInTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  constexpr int rows = 2000;
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 73, {}};
  for (int r = 0; r < rows; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(r % 10 + 0.3 * std::sin(0.7 * r));
    x2.cells.push_back(std::cos(1.3 * r));
    y.cells.push_back(r % 10);
  }
  Outputs out;
  const auto report = zfntest::allocatorReportOf([&] {
    EXPECT_EQ(train(kib, makeTable("DATA", {id, x1, x2, y}),
                    {{"TYPE", 1, {}, {}},
                     {"RESAMPLING_METHOD", {}, {}, "cv"},
                     {"FOLD_NUM", 2, {}, {}},
                     {"EVALUATION_METRIC", {}, {}, "AUC"},
                     {"SEED", 1, {}, {}}},
                    out),
              "<none>");
  });
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBSVMAllocator"), 88000u);
}

// The search traces its start and end and, per fold, the loading of the
// training, prediction and comparison data and the evaluation.
TEST(SVMEntry, SearchTracesItsSteps) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  const std::string text = traceOf("ZFN_KIB_SVM", 3, [&] {
    EXPECT_EQ(train(kib, data(),
                    {{"TYPE", 1, {}, {}},
                     {"RESAMPLING_METHOD", {}, {}, "cv"},
                     {"FOLD_NUM", 2, {}, {}},
                     {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                     {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                     {"SVM_C_VALUES", {}, {}, "{1}"}},
                    out),
              "<none>");
  });
  EXPECT_TRUE(inOrder(text, {"cross validation starting......", "load train data starting...... ",
                             "load train data finished...... ", "load predict data starting...... ",
                             "load predict data finished......", "load compare data starting...... ",
                             "load compare data finished...... ", "model evaluation starting...... ",
                             "model evaluation finished...... ", "cross validation finished...... "}));
  // the final training comes after the search and loads its data as a fold
  // does
  const std::size_t searchEnd = text.find("cross validation finished...... ");
  ASSERT_NE(searchEnd, std::string::npos);
  EXPECT_EQ(text.rfind("normal training starting...... ", searchEnd), std::string::npos) << text;
  EXPECT_TRUE(
      inOrder(text.substr(searchEnd),
              {"normal training starting...... ", "load train data starting...... ", "load train data finished...... ",
               "begin to write model into table...... ", "write model finished...... "}))
      << text;
  // without a search the same steps
  const std::string plain = traceOf("ZFN_KIB_SVM", 3, [&] {
    Outputs o;
    EXPECT_EQ(train(kib, data(), {{"TYPE", 1, {}, {}}}, o), "<none>");
  });
  EXPECT_TRUE(inOrder(
      plain,
      {"Information: KIBSVMTrainDriverPop::execute() begin......", "normal training starting...... ",
       "load train data starting...... ", "load train data finished...... ", "begin to write model into table...... ",
       "write model finished...... ", "Information: KIBSVMTrainDriverPop::execute() finished......"}))
      << plain;
}

TEST(SVMEntry, RankingErrorCountsDiscordantPairs) {
  using Texts = qtk::vector<qtk::string>;  // as the compare data keeps them
  const struct {
    std::vector<double> y, p;
    Texts queries;
    double want;
  } cases[] = {
      // Reversed scores: the 6 ordered pairs j != k of one query are
      // discordant, the 3 pairs j = k are not.
      {{1, 2, 3}, {3, 2, 1}, {"5", "5", "5"}, 6.0 / 9.0},
      {{1, 2, 3}, {1, 2, 3}, {"5", "5", "5"}, 0.0},
      // Rows of different queries make no pair; no rows at all: 1.
      {{1, 2}, {2, 1}, {"1", "1"}, 0.5},
      {{1, 2}, {2, 1}, {"1", "2"}, 0.0},
      {{}, {}, {}, 1.0},
      // Queries are told apart by their texts: the same number written
      // twice, or two texts that are no numbers, are two queries.
      {{1, 2}, {2, 1}, {"qid:7", "qid:007"}, 0.0},
      {{1, 2}, {2, 1}, {"a", "b"}, 0.0},
      {{1, 2}, {2, 1}, {"qid:7", "qid:7"}, 0.5},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(c.want, ZFN_KIB::SVM::rankingErrorRate(c.y, c.p.data(), c.queries)) << c.queries.size();
}

}  // namespace svm_entry_test

namespace svm_entry_test {

// A kept model with range scaling and a categorical attribute, read and
// scored on several threads: the model reader's and the predictor's traces
// in their order, and the scoring jobs with the rows they hold; the older
// interface's prediction jobs likewise.
TEST(SVMEntry, ModelReadingAndScoringJobsAreTraced) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const char* soils[] = {"clay", "loam", "sand"};
  const auto table = [&](int rows, bool withLabel) {
    Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, soil{"SOIL", 83, {}}, y{"Y", 83, {}};
    for (int r = 0; r < rows; ++r) {
      id.cells.push_back(r);
      x1.cells.push_back(kSvcX[(r % kN) * 2]);
      x2.cells.push_back(kSvcX[(r % kN) * 2 + 1]);
      soil.cells.push_back(soils[(r * 5) % 3]);
      y.cells.push_back(kNames[kSvcY[r % kN]]);
    }
    if (!withLabel) return makeTable("DATA", {id, x1, x2, soil});
    return makeTable("DATA", {id, x1, x2, soil, y});
  };
  Outputs out;
  ASSERT_EQ(
      train(kib, table(kN, true),
            {{"TYPE", 1, {}, {}}, {"KERNEL_TYPE", 2, {}, {}}, {"RBF_GAMMA", {}, 0.7, {}}, {"SCALE_INFO", 2, {}, {}}},
            out),
      "<none>");
  auto score = table(60, false);  // 60 rows: four jobs of 15
  auto params = makeParams({{"THREAD_NUMBER", 4, {}, {}}});
  auto res = result();
  std::string msg;
  std::vector<zfnhost::test::JobRecord> jobs;
  const std::string text = traceOf("ZFN_KIB_SVM", 3, [&] {
    jobs = zfntest::jobsOf([&] { msg = nonFatal([&] { kib.SVMPREDICT_ANY(score, out.model, params, res); }); });
  });
  ASSERT_EQ(msg, "<none>");
  EXPECT_TRUE(inOrder(
      text, {"nPiece: ", "is_prob: 0", "categorical_attr_number: 1", "scale_info: 2", "svm_type: 0",
             "JSON conversion string stream: Round number (i): 0 | count: 3 | category_weight: ",
             " | {idnex: 0 | val: clay | location: ", "}", "attributeNumber: 5", "Max and min range: i: 0 | max: ",
             // a range-scaled model carries no means: they read as 0
             " | i: 1 | max: ", "Means and deviations: i: 0 | means: 0 | deviations: 0 | i: 1 | means: 0 | ",
             "Model Info: hasProbInfo: 0", "Column number for result table: 3", "isVerbose: 0",
             "Scale Range: {i: 0 | max: ", "} {i: 1 | max: "}))
      << text;
  for (const char* range : {"start index: 0 end index: 15", "start index: 45 end index: 60"})
    EXPECT_TRUE(zfntest::hasJob(jobs, "ParallelScoringJob", range));

  // The older interface: SVMPREDICT's jobs over the same 60 rows.
  auto m1 = makeTable("MODEL1", {{"ID", 73, {}}, {"VALUE", 100, {}}});
  auto m2 = makeTable("MODEL2", {{"ID", 73, {}}, {"ALPHA", 100, {}}, {"X1", 100, {}}, {"X2", 100, {}}});
  Col id{"ID", 73, {}}, y{"Y", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}};
  for (int r = 0; r < 60; ++r) {
    id.cells.push_back(r);
    y.cells.push_back(kSvcY[r % kN]);
    x1.cells.push_back(kSvcX[(r % kN) * 2]);
    x2.cells.push_back(kSvcX[(r % kN) * 2 + 1]);
  }
  auto legacyTrain = makeParams({{"TYPE", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.SVMTRAIN(makeTable("DATA", {id, y, x1, x2}), legacyTrain, m1, m2); }), "<none>");
  auto legacyRes = makeTable("RESULT", {{"ID", 73, {}}, {"PREDICT", 100, {}}});
  const auto legacyJobs = zfntest::jobsOf([&] {
    msg = nonFatal([&] { kib.SVMPREDICT(makeTable("DATA", {id, x1, x2}), params, m1, m2, legacyRes); });
  });
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(msg, "<none>");
  for (const char* range : {"start index: 0 end index: 15", "start index: 45 end index: 60"})
    EXPECT_TRUE(zfntest::hasJob(legacyJobs, "ParallelPredictJob", range));
}

}  // namespace svm_entry_test

namespace svm_entry_test {

// The driver's reading order decides which error a user sees: HAS_ID and
// DEPENDENT_VARIABLE before the other settings, RBF_GAMMA after the data
// checks; the search settings are read without a fold table ("loocv" is not
// a method here) and the candidates are built whenever a resampling method is
// set, also by the three-table entry that never searches.
TEST(SVMEntry, ReadingOrderAndSearchSettings) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const std::vector<ParamRow> cvRows = {
      {"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 3, {}, {}}, {"EVALUATION_METRIC", {}, {}, "ACCURACY"}};
  const auto with = [&](std::vector<ParamRow> rows, bool search) {
    if (search) rows.insert(rows.end(), cvRows.begin(), cvRows.end());
    return rows;
  };
  const struct {
    std::vector<ParamRow> rows;
    const char* want;
  } cases[] = {
      {{{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}, "Cannot find column with name NOPE"},
      {{{"TYPE", 1, {}, {}}, {"RBF_GAMMA", {}, -1.0, {}}, {"DEPENDENT_VARIABLE", {}, {}, "NOPE"}},
       "Cannot find column with name NOPE"},
      {{{"HAS_ID", 3, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}, "HAS_ID"},
      {{{"TYPE", 1, {}, {}}, {"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "ACCURACY"}},
       "RESAMPLING_METHOD is invalid"},
  };
  for (const auto& c : cases) {
    Outputs out;
    EXPECT_NE(train(kib, data(), c.rows, out).find(c.want), std::string::npos) << c.want;
    EXPECT_EQ(0u, out.model->size64()) << c.want;
  }
  // CV_METRIC is looked up (in the text column) after the settings, whatever it holds.
  const std::string lookups = traceOf("ZFN_KIB_COMMONFUNCTION", 5, [&] {
    Outputs out;
    train(kib, data(), {{"TYPE", 1, {}, {}}, {"CV_METRIC", {}, {}, "zzz"}}, out);
  });
  const std::size_t weight = lookups.find("looks up CATEGORY_WEIGHT in floatCol");
  const std::size_t metric = lookups.find("looks up CV_METRIC in stringCol");
  ASSERT_NE(metric, std::string::npos) << lookups;
  EXPECT_LT(weight, metric);
  // SVMTRAIN__OVERLOAD_2_1 has no search tables, yet its candidates are checked.
  const struct {
    std::vector<ParamRow> rows;
    const char* want;
  } threeTable[] = {
      {with({{"TYPE", 1, {}, {}},
             {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
             {"SVM_C", {}, 1.0, {}},
             {"SVM_C_VALUES", {}, {}, "{1, 2}"}},
            true),
       "Only one of SVM_C, SVM_C_RANGE, SVM_C_VALUES can exist."},
      {with({{"TYPE", 1, {}, {}}, {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"}, {"RBF_GAMMA_RANGE", {}, {}, "[0.1,,1]"}},
            true),
       "Step must be provided in RBF_GAMMA_RANGE for grid search."},
      // Every listed kernel meets the checks of its own parameters.
      {with({{"TYPE", 1, {}, {}},
             {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
             {"KERNEL_TYPE_VALUES", {}, {}, "{0, 1}"},
             {"COEF_LIN", {}, 1.0, {}},
             {"COEF_LIN_VALUES", {}, {}, "{1, 2}"}},
            true),
       "Only one of COEF_LIN, COEF_LIN_RANGE, COEF_LIN_VALUES can exist."},
  };
  for (const auto& c : threeTable) {
    auto p = makeParams(c.rows);
    Outputs out;
    EXPECT_NE(nonFatal([&] { kib.SVMTRAIN__OVERLOAD_2_1(data(), p, out.model); }).find(c.want), std::string::npos)
        << c.want;
    EXPECT_EQ(0u, out.model->size64()) << c.want;
    Outputs five;
    EXPECT_NE(train(kib, data(), c.rows, five).find(c.want), std::string::npos) << c.want;
  }
}

// RBF_GAMMA's default: 1 / (feature columns) for the search's candidates, so
// the model trained after a search carries it; 1 / (converted attributes)
// without a search. A text column of three values makes 3 feature columns
// and 5 converted attributes.
TEST(SVMEntry, GammaDefaultOfTheSearchAndOfThePlainFit) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, cat{"C", 83, {}}, y{"Y", 83, {}};
  for (int r = 0; r < kN; ++r) {
    id.cells.push_back(r);
    x1.cells.push_back(kSvcX[r * 2]);
    x2.cells.push_back(kSvcX[r * 2 + 1]);
    cat.cells.push_back(kNames[r % 3]);
    y.cells.push_back(kNames[kSvcY[r]]);
  }
  const auto table = [&] { return makeTable("DATA", {id, x1, x2, cat, y}); };
  const auto gammaOf = [&](const std::vector<ParamRow>& rows) {
    Outputs out;
    EXPECT_EQ(train(kib, table(), rows, out), "<none>");
    Json::Value root;
    EXPECT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(modelText(out.model), root));
    return root["rbf_gamma"].asDouble();
  };
  EXPECT_DOUBLE_EQ(1.0 / 5.0, gammaOf({{"TYPE", 1, {}, {}}}));
  EXPECT_DOUBLE_EQ(1.0 / 3.0, gammaOf({{"TYPE", 1, {}, {}},
                                       {"RESAMPLING_METHOD", {}, {}, "cv"},
                                       {"FOLD_NUM", 3, {}, {}},
                                       {"EVALUATION_METRIC", {}, {}, "ACCURACY"}}));
  EXPECT_DOUBLE_EQ(0.25, gammaOf({{"TYPE", 1, {}, {}},
                                  {"RBF_GAMMA", {}, 0.25, {}},
                                  {"RESAMPLING_METHOD", {}, {}, "cv"},
                                  {"FOLD_NUM", 3, {}, {}},
                                  {"EVALUATION_METRIC", {}, {}, "ACCURACY"}}));
}

}  // namespace svm_entry_test

namespace svm_entry_test {

// NULL_VALUE_ELIMINATE cleans the working table whatever HANDLE_MISSING says:
// 2 deletes the rows with a NULL, 1 fills them; without it a NULL is refused.
TEST(SVMEntry, NullValueEliminateCleansTheDataInEveryCase) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const auto withNull = [] {
    auto d = data();
    EXPECT_TRUE(d->getColumn(1)->setNull(3));
    return d;
  };
  const std::vector<ParamRow> noImputation = {{"TYPE", 1, {}, {}}, {"HANDLE_MISSING", 0, {}, {}}};
  {
    Outputs out;
    EXPECT_NE(train(kib, withNull(), noImputation, out).find("NULL value"), std::string::npos);
  }
  for (int mode : {1, 2}) {
    auto rows = noImputation;
    rows.push_back({"NULL_VALUE_ELIMINATE", mode, {}, {}});
    Outputs out;
    auto d = withNull();
    EXPECT_EQ(train(kib, d, rows, out), "<none>") << mode;
    EXPECT_GT(out.model->size64(), 0u) << mode;
    EXPECT_TRUE(d->getColumn(1)->isNull(3)) << mode;  // the caller's table as passed
  }
  {
    // every row deleted
    auto d = withNull();
    for (std::uint64_t r = 0; r < d->size64(); ++r) ASSERT_TRUE(d->getColumn(2)->setNull(r));
    auto rows = noImputation;
    rows.push_back({"NULL_VALUE_ELIMINATE", 2, {}, {}});
    Outputs out;
    EXPECT_NE(train(kib, d, rows, out).find("is empty after applying the imputation strategy"), std::string::npos);
  }
}

}  // namespace svm_entry_test

namespace svm_entry_test {

// KERNEL_TYPE_VALUES: the kernel-dependent values are no candidates, so an
// RBF candidate trains with RBF_GAMMA 0.005 unless the call gives one; its
// fold values are those of a search over the one kernel with that gamma.
TEST(SVMEntry, ListedKernelsTrainWithTheCandidateDefaults) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const auto foldRow = [&](std::vector<ParamRow> rows) {
    const std::vector<ParamRow> common = {{"TYPE", 1, {}, {}},
                                          {"RESAMPLING_METHOD", {}, {}, "cv"},
                                          {"FOLD_NUM", 3, {}, {}},
                                          {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                                          {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                          {"SEED", 11, {}, {}},
                                          {"SCALE_INFO", 0, {}, {}}};
    rows.insert(rows.end(), common.begin(), common.end());
    Outputs out;
    EXPECT_EQ(train(kib, data(), rows, out), "<none>");
    for (std::uint64_t r = 0; r < out.stats->size64(); ++r)
      if (textAt(out.stats.get(), 0, r) == "TEST_ACCURACY") return textAt(out.stats.get(), 1, r);
    return std::string("<no fold row>");
  };
  const std::string listed = foldRow({{"KERNEL_TYPE_VALUES", {}, {}, "{2}"}});
  EXPECT_EQ(listed, foldRow({{"KERNEL_TYPE", 2, {}, {}}, {"RBF_GAMMA", {}, 0.005, {}}}));
  EXPECT_EQ(foldRow({{"KERNEL_TYPE_VALUES", {}, {}, "{2}"}, {"RBF_GAMMA", {}, 3.0, {}}}),
            foldRow({{"KERNEL_TYPE", 2, {}, {}}, {"RBF_GAMMA", {}, 3.0, {}}}));
  EXPECT_NE(listed, foldRow({{"KERNEL_TYPE", 2, {}, {}}, {"RBF_GAMMA", {}, 3.0, {}}}));
  // nor the plain fit's default, 1 / (converted attributes) = 1 / 2
  EXPECT_NE(listed, foldRow({{"KERNEL_TYPE", 2, {}, {}}, {"RBF_GAMMA", {}, 0.5, {}}}));
}

}  // namespace svm_entry_test
