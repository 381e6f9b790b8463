// The model evaluation kits: the AUC calculator (pairs, records, tables),
// the confusion matrix and report, its JSON text, the older metrics,
// cross-validation and grid search. Expected values from scikit-learn
// (ModelEvaluationFixtures.py) and from the formulas by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelEvaluationUtility.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/EvaluationMeasures/ConfusionMatrix.h"
#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "Utilities/EvaluationMeasures/LegacyCrossValidation.h"
#include "Utilities/EvaluationMeasures/LegacyMetrics.h"
#include "Utilities/EvaluationMeasures/LegacyParameterSelection.h"

namespace model_evaluation_kit_test {

#include "ModelEvaluationSklearnFixtures.inc"

using namespace ZFN_KIB;
using kibtest::Cell;
using kibtest::Col;
using kibtest::errorOf;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::textOf;

constexpr int kWrongInput = 73002102, kWrongFormat = 73002103, kBinaryLabel = 73002105, kInputId = 73002106,
              kPredictLabel = 73002107, kOriginalLabel = 73002108, kException = 73002109;

std::vector<LabelProb> pairsOf(const std::vector<std::pair<int, double>>& v) {
  std::vector<LabelProb> out;
  for (auto [l, p] : v) out.push_back(LabelProb{l, p});
  return out;
}

TEST(AucCalculator, PairsAndRocPoints) {
  auto pairs = pairsOf({{1, 0.9}, {0, 0.8}, {1, 0.7}, {0, 0.6}});
  RocPoints points;
  RocThresholds thresholds;
  AUC::getROC(pairs, points, thresholds);
  const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}};
  ASSERT_EQ(points.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(points[i].positives, static_cast<std::uint64_t>(want[i].first));
    EXPECT_EQ(points[i].negatives, static_cast<std::uint64_t>(want[i].second));
  }
  EXPECT_EQ(std::vector<double>(thresholds.begin(), thresholds.end()), (std::vector<double>{0.0, 0.9, 0.8, 0.7, 0.6}));
  EXPECT_DOUBLE_EQ(AUC::calculateAUC(points), 0.75);

  struct Case {
    std::vector<std::pair<int, double>> pairs;
    double auc;  // NaN: undefined
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {{{1, 0.5}, {0, 0.5}, {1, 0.5}, {0, 0.5}}, 0.5},  // all tied
      {{{1, 0.9}, {1, 0.8}, {0, 0.2}}, 1.0},            // perfect
      {{{0, 0.9}, {1, 0.1}}, 0.0},                      // reversed
      {{{1, 0.3}}, nan},                                // one pair
      {{{0, 0.3}, {0, 0.2}}, nan},                      // one label
      {{}, nan},                                        // empty
      {{{1, nan}, {0, 0.4}, {1, 0.6}}, 0.5},            // NaN sorts last, a run of its own
  };
  AUC auc;
  for (const Case& c : cases) {
    auto p = pairsOf(c.pairs);
    const double got = auc.getAUC(1, p);
    if (std::isnan(c.auc)) {
      EXPECT_TRUE(std::isnan(got)) << c.pairs.size();
    } else {
      EXPECT_DOUBLE_EQ(got, c.auc) << c.pairs.size();
    }
  }
  auto bad = pairsOf({{2, 0.5}, {0, 0.1}});
  EXPECT_EQ(errorOf([&] { auc.getAUC(1, bad); }), kBinaryLabel);
  bad = pairsOf({{-1, 0.5}});
  EXPECT_EQ(errorOf([&] { auc.getAUC(1, bad); }), kBinaryLabel);
}

TEST(AucCalculator, SklearnBinary) {
  std::vector<LabelProb> pairs;
  for (std::size_t i = 0; i < kBinN; ++i) pairs.push_back(LabelProb{kBinLabel[i], kBinProb[i]});
  RocPoints points;
  RocThresholds thresholds;
  AUC::getROC(pairs, points, thresholds);
  ASSERT_EQ(points.size(), kBinRocRows);
  const RocPoint last = points.back();
  for (std::size_t i = 0; i < kBinRocRows; ++i) {
    EXPECT_NEAR(static_cast<double>(points[i].negatives) / static_cast<double>(last.negatives), kBinFpr[i], 1e-15);
    EXPECT_NEAR(static_cast<double>(points[i].positives) / static_cast<double>(last.positives), kBinTpr[i], 1e-15);
    if (i > 0) {
      EXPECT_EQ(thresholds[i], kBinThreshold[i - 1]);
    }
  }
  EXPECT_NEAR(AUC::calculateAUC(points), kBinAuc, 1e-15);
}

TEST(AucCalculator, RecordsPooled) {
  // sklearn: label_binarize + roc_auc_score(average="micro")
  const std::vector<std::string> names = {"A", "B", "C"};
  std::vector<std::string> truth;
  std::vector<IDLabelProb> records;
  for (std::size_t i = 0; i < kMulN; ++i) {
    truth.push_back(names[static_cast<std::size_t>(kMulLabel[i])]);
    IDLabelProb r;
    r.id = std::to_string(i);
    for (std::size_t c : {2u, 0u, 1u}) {  // any order within a record
      r.labels.push_back(names[c]);
      r.probabilities.push_back(kMulProb[i * 3 + c]);
    }
    records.push_back(r);
  }
  AUC auc;
  EXPECT_NEAR(auc.getAUC(1, truth, records), kMulAuc, 1e-15);
  truth[3] = "D";
  EXPECT_EQ(textOf([&] { auc.getAUC(1, truth, records); }), "KIB error[73002102]:wrong : original label vector wrong");
  truth[3] = "A";
  records[4].labels[0] = "Z";
  EXPECT_EQ(textOf([&] { auc.getAUC(1, truth, records); }), "KIB error[73002109]:wrong: WRONG(UNKNOWN)");
}

TEST(AucCalculator, SingleTable) {
  using Rows = std::vector<Cell>;
  auto data = [](Col label, Rows probs) {
    Col id{"ID", 73, {}};
    for (std::size_t i = 0; i < probs.size(); ++i) id.cells.push_back(static_cast<int>(i));
    return makeTable("DATA", {id, label, Col{"P", 100, probs}});
  };
  AUC auc;
  RocPoints pts;
  RocThresholds thr;
  const auto none = makeParams({});
  // Plain 0/1: POSITIVE_LABEL ignored.
  auto t = data(Col{"Y", 73, {1, 0, 1, 0}}, {0.9, 0.8, 0.7, 0.6});
  EXPECT_DOUBLE_EQ(auc.getAUC(t.get(), nullptr, makeParams({{"POSITIVE_LABEL", {}, {}, "0"}}).get(), 1, pts, thr),
                   0.75);
  EXPECT_EQ(t->getColumnCount(), 3u);  // the table is not changed
  EXPECT_EQ(t->getColumn(1)->getName(), "Y");
  // Integer labels 1 / 2.
  t = data(Col{"Y", 73, {2, 1, 2, 1}}, {0.9, 0.8, 0.7, 0.6});
  EXPECT_DOUBLE_EQ(auc.getAUC(t.get(), nullptr, makeParams({{"POSITIVE_LABEL", {}, {}, " +2x"}}).get(), 1, pts, thr),
                   0.75);
  struct Bad {
    std::vector<kibtest::ParamRow> params;
    std::string text;
  };
  const std::vector<Bad> bad = {
      {{{"POSITIVE_LABEL", {}, {}, "3"}}, "The value of positive label is incorrect"},
      {{{"POSITIVE_LABEL", 2, {}, {}}}, "The value of positive label is incorrect"},  // only the integer column
      {{}, "The value of positive label is empty"},
  };
  for (const Bad& b : bad) {
    pts.clear();
    thr.clear();
    EXPECT_EQ(textOf([&] { auc.getAUC(t.get(), nullptr, makeParams(b.params).get(), 1, pts, thr); }),
              "KIB error[73002102]:wrong : " + b.text);
    EXPECT_TRUE(pts.empty());
  }
  // Text labels.
  t = data(Col{"Y", 83, {"yes", "no", "yes", "no"}}, {0.9, 0.8, 0.7, 0.6});
  EXPECT_DOUBLE_EQ(auc.getAUC(t.get(), nullptr, makeParams({{"POSITIVE_LABEL", {}, {}, "no"}}).get(), 1, pts, thr),
                   0.25);
  EXPECT_EQ(textOf([&] { auc.getAUC(t.get(), nullptr, none.get(), 1, pts, thr); }),
            "KIB error[73002102]:wrong : The value of positive label is empty");
  t = data(Col{"Y", 73, {1, 1}}, {0.9, 0.8});
  EXPECT_EQ(
      textOf([&] { auc.getAUC(t.get(), nullptr, none.get(), 1, pts, thr); }),
      "KIB error[73002102]:wrong : Only one class present in original label, ROC AUC is not defined in that case");
  t = data(Col{"Y", 73, {1, 0, 2}}, {0.9, 0.8, 0.1});
  EXPECT_EQ(textOf([&] { auc.getAUC(t.get(), nullptr, none.get(), 1, pts, thr); }),
            "KIB error[73002102]:wrong : label number is > 2, please use multi class version");
}

// Label table (ID, class) and one predicted row per (ID, class).
struct TwoTables {
  kibtest::TableHandle labels, predicted;
};
TwoTables twoTables(std::size_t n, const int* truth, const double* prob) {
  const std::vector<std::string> names = {"A", "B", "C"};
  Col id{"ID", 73, {}}, y{"Y", 83, {}}, pid{"ID", 73, {}}, pc{"CLASS", 83, {}}, pp{"P", 100, {}};
  for (std::size_t i = 0; i < n; ++i) {
    id.cells.push_back(static_cast<int>(1000 + i));
    y.cells.push_back(names[static_cast<std::size_t>(truth[i])]);
  }
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t i = n; i-- > 0;) {
      pid.cells.push_back(static_cast<int>(1000 + i));
      pc.cells.push_back(names[c]);
      pp.cells.push_back(prob[i * 3 + c]);
    }
  return {makeTable("LABELS", {id, y}), makeTable("PREDICTED", {pid, pc, pp})};
}

TEST(AucCalculator, TwoTables) {
  AUC auc;
  RocPoints pts;
  RocThresholds thr;
  const auto none = makeParams({});
  TwoTables t = twoTables(kMulN, kMulLabel, kMulProb);
  EXPECT_NEAR(auc.getAUC(t.labels.get(), t.predicted.get(), none.get(), 1, pts, thr), kMulAuc, 1e-15);
  EXPECT_EQ(pts.size(), kMulRocRows);

  // Distinct numeric IDs stay distinct (exact texts).
  auto labels = makeTable("L", {Col{"ID", 73, {1234567, 1234568}}, Col{"Y", 73, {0, 1}}});
  auto predicted = makeTable("PR", {Col{"ID", 73, {1234567, 1234567, 1234568, 1234568}}, Col{"C", 73, {0, 1, 0, 1}},
                                    Col{"P", 100, {0.8, 0.2, 0.3, 0.7}}});
  EXPECT_DOUBLE_EQ(auc.getAUC(labels.get(), predicted.get(), none.get(), 1, pts, thr), 1.0);

  struct Bad {
    std::function<void(TwoTables&)> change;
    int error;
  };
  const std::vector<Bad> bad = {
      {[](TwoTables& x) { x.labels->getColumn(0)->set(1, std::int32_t(1000)); }, kInputId},  // repeated ID
      {[](TwoTables& x) { x.predicted->getColumn(0)->set(0, std::int32_t(5)); }, kInputId},  // unknown ID
      {[](TwoTables& x) { x.predicted->getColumn(0)->set(0, std::int32_t(1001)); }, kPredictLabel},
      {[](TwoTables& x) { x.labels->getColumn(1)->set(2, std::string_view("Q")); }, kOriginalLabel},
      {[](TwoTables& x) { x.predicted->getColumn(1)->set(0, std::string_view("Z")); }, kException},
  };
  for (const Bad& b : bad) {
    TwoTables x = twoTables(kMulN, kMulLabel, kMulProb);
    b.change(x);
    pts.clear();
    EXPECT_EQ(errorOf([&] { auc.getAUC(x.labels.get(), x.predicted.get(), none.get(), 1, pts, thr); }), b.error);
    EXPECT_TRUE(pts.empty());
  }
}

TEST(AucMeasure, SearchForm) {
  CV::AucMeasure auc;
  std::vector<std::pair<double, bool>> ties = {{0.5, true}, {0.5 + 1e-12, false}};
  EXPECT_DOUBLE_EQ(auc.binary(ties, false), 0.5);  // within 1e-10: one run
  std::vector<std::pair<double, bool>> onlyPos = {{0.5, true}};
  EXPECT_EQ(auc.binary(onlyPos, false), 1.0);
}

TEST(ConfusionMatrixKit, ReportByHand) {
  CountMatrix m;
  ReportRows r;
  const std::vector<std::string> a = {"a", "a", "a", "b"}, p = {"a", "a", "b", "b"};
  EXPECT_EQ(getClassificationReport(1.0, a, p, m, r), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m, (CountMatrix{{2, 1}, {0, 1}}));
  ASSERT_EQ(r.size(), 3u);
  const std::vector<std::vector<double>> want = {
      {2.0 / 3, 1, 0.8, 3}, {1, 0.5, 2.0 / 3, 1}, {5.0 / 6, 0.75, 11.0 / 15, 2}};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(r[i][c], want[i][c], 1e-15) << i << c;
  getClassificationReport(2.0, a, p, m, r);
  EXPECT_NEAR(r[0][2], 5.0 / 7, 1e-15);
  EXPECT_NEAR(r[1][2], 5.0 / 6, 1e-15);
  EXPECT_NEAR(r[2][2], 65.0 / 84, 1e-15);
  // Numbers by value, texts by bytes; a class only predicted gets zeros.
  EXPECT_EQ(getClassificationReport(1.0, std::vector<double>{10, 2}, std::vector<double>{2, 2}, m, r),
            (std::vector<double>{2, 10}));
  EXPECT_EQ(getClassificationReport(1.0, std::vector<std::string>{"10", "2"}, std::vector<std::string>{"2", "9"}, m, r),
            (std::vector<std::string>{"10", "2", "9"}));
  EXPECT_EQ(r[2], (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(r.size(), 4u);
}

TEST(ConfusionMatrixKit, Sklearn) {
  std::vector<std::string> a(kCmActual, kCmActual + kCmN), p(kCmPredicted, kCmPredicted + kCmN);
  CountMatrix m;
  ReportRows r1, r2;
  const std::vector<std::string> classes = getClassificationReport(1.0, a, p, m, r1);
  getClassificationReport(2.0, a, p, m, r2);
  ASSERT_EQ(classes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(classes[i], kCmClasses[i]);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], kCmCounts[i * 4 + j]);
    EXPECT_NEAR(r1[i][0], kCmRecall1[i], 1e-15);
    EXPECT_NEAR(r1[i][1], kCmPrecision1[i], 1e-15);
    EXPECT_NEAR(r1[i][2], kCmF1[i], 1e-15);
    EXPECT_NEAR(r2[i][2], kCmF2[i], 1e-15);
    EXPECT_EQ(r1[i][3], kCmSupport[i]);
  }
  std::string json;
  ModelEvaluationUtility::confusionMatrix2JSON(m, classes, json);
  EXPECT_EQ(json, kCmJson);
}

TEST(ConfusionMatrixKit, JsonText) {
  std::string json;
  ModelEvaluationUtility::confusionMatrix2JSON(CountMatrix{{3, 1}, {0, 2}}, {"A", "B"}, json);
  EXPECT_EQ(json,
            "{\"ConfusionMatrix\":{\"ActualCategories\":[\"A\",\"B\"],\"Count\":[3,1,0,2],"
            "\"PredictedCategories\":[\"A\",\"B\"]}}\n");
  ModelEvaluationUtility::confusionMatrix2JSON(CountMatrix{{5}}, {std::string("q\"\x01\x1f\xc3\xa9\0tail", 9)}, json);
  EXPECT_EQ(json,
            "{\"ConfusionMatrix\":{\"ActualCategories\":[\"q\\\"\\u0001\\u001F\xc3\xa9\"],\"Count\":[5],"
            "\"PredictedCategories\":[\"q\\\"\\u0001\\u001F\xc3\xa9\"]}}\n");
  EXPECT_EQ(ModelEvaluationUtility::ACCURACY, "ACCURACY");
  EXPECT_EQ(ModelEvaluationUtility::F1_SCORE, "F1_SCORE");
  EXPECT_EQ(ModelEvaluationUtility::CONFUSIONMATRIX, "CONFUSIONMATRIX");
  EXPECT_EQ(ModelEvaluationUtility::AUC, "AUC");
}

TEST(EvaluationLabels, ExactTexts) {
  auto t = makeTable("T", {Col{"I", 73, {1234567, -3}}, Col{"D", 100, {1234567.0, 0.1}}, Col{"S", 83, {"x", "y"}}});
  EXPECT_EQ(ModelEvaluation::labelTexts(t->getColumn(0), 2), (std::vector<std::string>{"1234567", "-3"}));
  EXPECT_EQ(ModelEvaluation::labelTexts(t->getColumn(1), 2),
            (std::vector<std::string>{"1234567", "0.10000000000000001"}));
  EXPECT_EQ(ModelEvaluation::labelTexts(t->getColumn(2), 2), (std::vector<std::string>{"x", "y"}));
}

// ---- older metrics ----------------------------------------------------------

std::vector<KoltCommonObjects::InternalTable*> one(const kibtest::TableHandle& t) { return {t.get()}; }

TEST(LegacyMetrics, Values) {
  auto data = makeTable("D", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"Y", 83, {"a", "b", "c", "d"}}});
  auto res = makeTable("R", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"P", 83, {"a", "b", "x", "d"}}});
  EXPECT_DOUBLE_EQ(errorClassify(1, 1).evaluation(data.get(), one(res)), 0.75);
  auto dn = makeTable("D", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"Y", 73, {1, 2, 3, 4}}});
  auto rn = makeTable("R", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"P", 100, {1.0, 2.0, 9.0, 4.0}}});
  EXPECT_DOUBLE_EQ(errorClassify(1, 1).evaluation(dn.get(), one(rn)), 0.75);

  auto dr = makeTable("D", {Col{"ID", 73, {1, 2, 3}}, Col{"Y", 100, {1.0, 2.0, 3.0}}});
  auto rr = makeTable("R", {Col{"ID", 73, {1, 2, 3}}, Col{"P", 100, {1.0, 2.0, 5.0}}});
  EXPECT_DOUBLE_EQ(errorRegression(1, 1).evaluation(dr.get(), one(rr)), 0.75);
  EXPECT_TRUE(std::isinf(errorRegression(1, 1).evaluation(dr.get(), one(dr))));

  auto df = makeTable("D", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"Y", 83, {"a", "a", "a", "b"}}});
  auto rf = makeTable("R", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"P", 83, {"a", "a", "b", "b"}}});
  EXPECT_NEAR(FScoreClassify(1, 1).evaluation(df.get(), one(rf)), 11.0 / 15, 1e-15);
  confusionMatrixClassify cm(1, 1);
  EXPECT_EQ(cm.evaluation(df.get(), one(rf)), 0.0);
  EXPECT_EQ(cm.matrix, (CountMatrix{{2, 1}, {0, 1}}));
  // Each report is computed inside a node "KIBCMAllocator" of its own.
  const std::vector<std::string> nodes = zfntest::allocatorsOf([&] {
    FScoreClassify(1, 1).evaluation(df.get(), one(rf));
    cm.evaluation(df.get(), one(rf));
  });
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "KIBCMAllocator"), 2);

  auto shortRes = makeTable("R", {Col{"ID", 73, {1}}, Col{"P", 83, {"a"}}});
  EXPECT_EQ(textOf([&] { errorClassify(1, 1).evaluation(df.get(), one(shortRes)); }),
            "KIB error[73002102]:wrong : the size of the data table and result table are not equal or empty");
  EXPECT_EQ(errorOf([&] { errorClassify({1, 2}, {1}).evaluation(df.get(), one(rf)); }), kWrongFormat);
}

TEST(LegacyMetrics, AucClassify) {
  auto data = makeTable("D", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"Y", 73, {1, 0, 1, 0}}});
  auto scores = makeTable("R", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"S", 100, {0.9, 0.8, 0.7, 0.6}}});
  EXPECT_DOUBLE_EQ(AUCClassify(1, 1).evaluation(data.get(), one(scores)), 0.75);
  auto two = makeTable("D", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"Y", 73, {2, 0, 1, 0}}});
  EXPECT_EQ(errorOf([&] { AUCClassify(1, 1).evaluation(two.get(), one(scores)); }), kBinaryLabel);

  // Two rows per data row (class A, then class B): B is positive.
  auto text = makeTable("D", {Col{"Y", 83, {"B", "A", "B", "A"}}});
  auto rows = makeTable("R", {Col{"L", 83, {"A", "B", "A", "B", "A", "B", "A", "B", "extra"}},
                              Col{"P", 100, {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6, 0.5}}});
  EXPECT_DOUBLE_EQ(AUCClassify({0}, {0, 1}).evaluation(text.get(), one(rows)), 0.75);

  // One row per data row: p for a predicted positive, 1 - p otherwise.
  auto single = makeTable("R", {Col{"L", 83, {"B", "B", "A", "A"}}, Col{"P", 100, {0.9, 0.6, 0.7, 0.8}}});
  // scores of B: 0.9, 0.6, 0.3, 0.2 against truth B, A, B, A -> 0.75
  EXPECT_DOUBLE_EQ(AUCClassify({0}, {0, 1}).evaluation(text.get(), one(single)), 0.75);

  auto empty = makeTable("R", {Col{"L", 83, {}}, Col{"P", 100, {}}});
  EXPECT_EQ(textOf([&] {
              AUCClassify({0}, {0, 1}).evaluation(text.get(), one(empty));
            }),
            "KIB error[73002102]:wrong : data table or result table empty");
  EXPECT_EQ(errorOf([&] { AUCClassify({0}, {0, 1, 1}).evaluation(text.get(), one(rows)); }), kWrongFormat);

  // Each area is computed inside a node "KIBAUCAllocator" of its own, in both forms.
  const std::vector<std::string> nodes = zfntest::allocatorsOf([&] {
    AUCClassify(1, 1).evaluation(data.get(), one(scores));
    AUCClassify({0}, {0, 1}).evaluation(text.get(), one(rows));
  });
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "KIBAUCAllocator"), 2);
}

// The per-row class lists of a fold. Of two classes the area is the binary
// one with each list's second class positive (worked by hand: scores of B
// 0.4, 0.7, 0.55 against truth A, B, A rank the one B first, area 1; the
// pooled area of the same lists would be 8/9; areas here are pair counts). A true class that the lists
// do not name joins them with probability 0, so a fold whose model never saw
// a class still has an area.
TEST(LegacyMetrics, AreaOfClassLists) {
  const auto rec = [](std::vector<std::string> labels, std::vector<double> probabilities) {
    return IDLabelProb{"", std::move(labels), std::move(probabilities)};
  };
  std::vector<IDLabelProb> two = {rec({"A", "B"}, {0.6, 0.4}), rec({"A", "B"}, {0.3, 0.7}),
                                  rec({"A", "B"}, {0.45, 0.55})};
  EXPECT_DOUBLE_EQ(aucOfClassRecords({"A", "B", "A"}, two), 1.0);
  // One class known: the other joins with 0 everywhere, every score ties, 1/2.
  std::vector<IDLabelProb> one = {rec({"A"}, {1.0}), rec({"A"}, {1.0}), rec({"A"}, {1.0})};
  EXPECT_DOUBLE_EQ(aucOfClassRecords({"A", "B", "A"}, one), 0.5);
  EXPECT_EQ(one[1].labels, (std::vector<std::string>{"A", "B"}));
  // Two classes known, a third true one joins: the pooled area over three
  // classes (positives 0.6, 0.7, 0.0 against 0.4, 0.0, 0.3, 0.0, 0.45, 0.55:
  // 6 + 6 + two ties of 1/2 over 3 x 6 pairs).
  std::vector<IDLabelProb> three = {rec({"A", "B"}, {0.6, 0.4}), rec({"A", "B"}, {0.3, 0.7}),
                                    rec({"A", "B"}, {0.45, 0.55})};
  EXPECT_DOUBLE_EQ(aucOfClassRecords({"A", "B", "C"}, three), 13.0 / 18);
}

// Rows that share one class list give the areas of the lists above (the
// same hand counts), their binary and pooled items in the allocator given.
TEST(LegacyMetrics, AreaOfSharedClassScores) {
  struct Case {
    std::vector<std::string> truth, classes;
    std::vector<double> probabilities;  // row by row
    double area;
  };
  const Case cases[] = {
      {{"A", "B", "A"}, {"A", "B"}, {0.6, 0.4, 0.3, 0.7, 0.45, 0.55}, 1.0},
      {{"A", "B", "A"}, {"A"}, {1.0, 1.0, 1.0}, 0.5},
      {{"A", "B", "C"}, {"A", "B"}, {0.6, 0.4, 0.3, 0.7, 0.45, 0.55}, 13.0 / 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.truth.back() + " over " + std::to_string(c.classes.size()) + " classes");
    EXPECT_DOUBLE_EQ(aucOfClassScores(c.truth, c.classes, c.probabilities, qtk::allocator::adaptor_allocator()),
                     c.area);
  }
  EXPECT_TRUE(
      std::isnan(aucOfClassScores({}, std::vector<std::string>{"A", "B"}, {}, qtk::allocator::adaptor_allocator())));
}

// ---- older cross-validation and grid search ---------------------------------

TEST(LegacyCrossValidation, FoldsOfTheGenerator) {
  const std::vector<std::uint32_t> pos = crossValidation::shuffledPositions(23, 7);
  EXPECT_EQ(pos, std::vector<std::uint32_t>(kFoldPositions23Seed7, kFoldPositions23Seed7 + 23));
}

// A "model" that predicts the majority label of its training table.
class Majority : public parameterSelection {
public:
  std::vector<std::uint64_t> trainRows;
  bool sawMarker = false;
  std::size_t predictColumns = 0;
  void train(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
             const TableList& models) override {
    trainRows.push_back(data->size64());
    std::map<std::string, int> count;
    for (std::uint64_t r = 0; r < data->size64(); ++r) ++count[kibtest::textAt(data, 1, r)];
    std::string best;
    int n = -1;
    for (auto& [k, v] : count)
      if (v > n) {
        best = k;
        n = v;
      }
    models[0]->getColumn(0)->set(0, std::string_view(best));
    sawMarker = kibtest::textAt(params, 0, params->size64() - 1) == "CROSS_VALIDATION_INTERNAL";
  }
  void predict(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable*, const TableList& models,
               const TableList& results) override {
    predictColumns = data->getColumnCount();
    const std::string label = kibtest::textAt(models[0], 0, 0);
    for (std::uint64_t r = 0; r < data->size64(); ++r) {
      results[0]->getColumn(0)->set(r, std::int32_t(0));
      results[0]->getColumn(1)->set(r, std::string_view(label));
    }
  }
  double getEvaluationValue(const KoltCommonObjects::InternalTable*, KoltCommonObjects::InternalTable*,
                            const TableList&) override {
    return scores.at(m_current.size() == 0 ? 0 : static_cast<std::size_t>(m_current[0]));
  }
  std::vector<double> scores;
};

TEST(LegacyCrossValidation, SplitExecuteAndMatrix) {
  Col id{"ID", 73, {}}, y{"Y", 83, {}}, x{"X", 100, {}};
  for (int i = 0; i < 23; ++i) {
    id.cells.push_back(i);
    y.cells.push_back(i % 3 == 0 ? "u" : "v");
    x.cells.push_back(i * 0.5);
  }
  auto data = makeTable("DATA", {id, y, x});
  Majority m;
  m.split(data.get(), 5, 7, 1);
  ASSERT_EQ(m.folds(), 5u);
  std::vector<std::uint64_t> sizes;
  for (const auto& t : m.testTables()[0]) sizes.push_back(t->size64());
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{4, 4, 4, 4, 7}));
  // fold 0 holds the first four shuffled rows
  for (std::uint64_t r = 0; r < 4; ++r)
    EXPECT_EQ(kibtest::textAt(m.testTables()[0][0].get(), 0, r), std::to_string(kFoldPositions23Seed7[r]));
  EXPECT_EQ(m.trainingTables()[0][4]->size64(), 16u);

  auto params = makeParams({{"A", 1, {}, {}}});
  auto model = makeTable("M", {Col{"LABEL", 83, {}}});
  auto result = makeTable("R", {Col{"ID", 73, {}}, Col{"P", 83, {}}});
  const MetricPtr acc = std::make_shared<errorClassify>(1, 1);
  const double mean = m.execute(params.get(), {model.get()}, params.get(), {result.get()}, acc, 0);
  EXPECT_TRUE(m.sawMarker);
  EXPECT_EQ(m.predictColumns, 2u);  // the label column is held out
  EXPECT_EQ(params->size64(), 1u);  // the caller's tables are untouched
  EXPECT_EQ(model->size64(), 0u);
  EXPECT_EQ(result->size64(), 0u);
  EXPECT_GT(mean, 0.0);
  CountMatrix matrix;
  double f = 0;
  std::vector<std::string> names;
  m.executeCM(params.get(), {model.get()}, params.get(), {result.get()}, acc, 1.0, matrix, f, names);
  EXPECT_EQ(m.trainRows.size(), 5u);  // reused the labels of execute
  EXPECT_EQ(names, (std::vector<std::string>{"u", "v"}));
  std::uint64_t total = 0;
  for (const auto& row : matrix)
    for (auto c : row) total += c;
  EXPECT_EQ(total, 23u);

  // Invalid fold counts.
  struct Case {
    int rows;
    std::uint32_t k;
    std::uint32_t folds;
  };
  for (const Case& c :
       std::vector<Case>{{100, 0, 5}, {100, 1, 5}, {100, 40, 40}, {100, 101, 5}, {4, 10, 4}, {1, 3, 1}}) {
    Col cid{"ID", 73, {}}, cy{"Y", 83, {}};
    for (int i = 0; i < c.rows; ++i) {
      cid.cells.push_back(i);
      cy.cells.push_back("a");
    }
    auto t = makeTable("T", {cid, cy});
    Majority mm;
    mm.split(t.get(), c.k, 3, 2);
    EXPECT_EQ(mm.folds(), c.folds) << c.rows << " " << c.k;
  }
  auto empty = makeTable("T", {Col{"ID", 73, {}}, Col{"Y", 83, {}}});
  Majority me;
  me.split(empty.get(), 5, 3, 1);
  EXPECT_TRUE(std::isnan(me.execute(params.get(), {model.get()}, params.get(), {result.get()}, acc, 0)));
  EXPECT_TRUE(me.trainRows.empty());
}

// Predicts 0.1 for every row.
class ConstantNumber : public crossValidation {
public:
  using crossValidation::crossValidation;
  void train(KoltCommonObjects::InternalTable*, KoltCommonObjects::InternalTable*, const TableList&) override {}
  void predict(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable*, const TableList&,
               const TableList& results) override {
    for (std::uint64_t r = 0; r < data->size64(); ++r) {
      results[0]->getColumn(0)->set(r, std::int32_t(0));
      results[0]->getColumn(1)->set(r, 0.1);
    }
  }
};

// Numeric classes are named as a text stream writes a double by default
// (six significant digits), in ascending order of value.
TEST(LegacyCrossValidation, NumericClassNames) {
  Col id{"ID", 73, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 6; ++i) {
    id.cells.push_back(i);
    y.cells.push_back(i % 2 == 0 ? 0.1 : 1234567.0);
  }
  auto data = makeTable("DATA", {id, y});
  ConstantNumber m;
  m.split(data.get(), 3, 7, 1);
  auto params = makeParams({{"A", 1, {}, {}}});
  auto result = makeTable("R", {Col{"ID", 73, {}}, Col{"P", 100, {}}});
  const MetricPtr acc = std::make_shared<errorClassify>(1, 1);
  EXPECT_DOUBLE_EQ(m.execute(params.get(), {}, params.get(), {result.get()}, acc, 0), 0.5);
  CountMatrix matrix;
  double f = 0;
  std::vector<std::string> names;
  m.executeCM(params.get(), {}, params.get(), {result.get()}, acc, 1.0, matrix, f, names);
  EXPECT_EQ(names, (std::vector<std::string>{"0.1", "1.23457e+06"}));
  EXPECT_EQ(matrix, (CountMatrix{{3, 0}, {3, 0}}));
}

TEST(LegacyParameterSelection, GroupsTableAndChoice) {
  ParameterGroups g;
  parameterSelection::getParameterGroup({{1, 2}, {10, 20, 30}}, g);
  EXPECT_EQ(g, (ParameterGroups{{1, 10}, {1, 20}, {1, 30}, {2, 10}, {2, 20}, {2, 30}}));
  parameterSelection::getParameterGroup({}, g);
  EXPECT_EQ(g, (ParameterGroups{{}}));
  EXPECT_EQ(errorOf([&] { parameterSelection::getParameterGroup({{1}, {}}, g); }), kWrongInput);

  auto params = makeParams({{"X", 1, {}, {}}, {"Y", 2, {}, {}}, {"SVM_C", {}, 9.0, {}}, {"SVM_C", {}, 8.0, {}}});
  parameterSelection::updateParameterTable(params.get(), {0.5, 0.01}, {"SVM_C", "RBF_GAMMA"});
  EXPECT_EQ(kibtest::doubleAt(params, 2, 2), 0.5);
  EXPECT_EQ(kibtest::doubleAt(params, 2, 3), 8.0);
  ASSERT_EQ(params->size64(), 5u);
  EXPECT_EQ(kibtest::textAt(params.get(), 0, 4), "RBF_GAMMA");
  EXPECT_EQ(kibtest::doubleAt(params, 2, 4), 0.01);
  EXPECT_TRUE(params->getColumn(1)->isNull(4));
  EXPECT_EQ(textOf([&] { parameterSelection::updateParameterTable(params.get(), {1}, {}); }),
            "KIB error[73002102]:wrong : the wrong number of the parameters being optimized");

  const double nan = std::nan("");
  EXPECT_EQ(parameterSelection::chooseBest({0.8, 0.9, 0.9, 0.85}), 1u);
  EXPECT_EQ(parameterSelection::chooseBest({nan, 0.9}), 0u);
  EXPECT_EQ(parameterSelection::chooseBest({0.1, nan, 0.2}), 2u);

  // Evaluation-value form: scores by group; the table holds the last group.
  Majority m;
  m.scores = {0.1, 0.7, 0.7, 0.2};
  auto p = makeParams({});
  auto data = makeTable("D", {Col{"ID", 73, {1}}});
  EXPECT_EQ(m.grid_search(data.get(), p.get(), {}, {{0, 1, 2, 3}}, {"G"}), std::vector<double>{1});
  EXPECT_EQ(kibtest::doubleAt(p, 2, 0), 3.0);
}

}  // namespace model_evaluation_kit_test
