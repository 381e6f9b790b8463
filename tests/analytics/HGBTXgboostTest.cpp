// The second boosted-tree engine against xgboost 1.7 (HGBTXgboostFixtures.inc,
// made by HGBTFixtures.py): exact trees and margins, sketch against
// "approx", and the metrics against scikit-learn. One exact case, where
// MIN_CHILD_HESSIAN leaves light-sided best candidates, is expected as the
// engine's rules written out in the script give it (xgboost passes over such
// a candidate; the script checks the rules against xgboost on the others).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <json/json.h>

#include "Classification/GBT/DataStructure/GBTData.h"
#include "Classification/GBT/Metric/GBTMetric.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "frame/KIBObj.h"

namespace hgbt_xgb_test {

using namespace kibtest;

#include "HGBTXgboostFixtures.inc"

namespace {

// The five output tables of one HGBT_ANY call. Through this document column code 73 takes
// integers, 83 text and 100 doubles. Both tests build a new Trained for each training call, so the
// row counts read from the model belong to that call alone.
struct Trained {
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle imp = makeTable("IMP", {{"NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  TableHandle confusion = makeTable("CONFUSION", {{"A", 83, {}}, {"P", 83, {}}, {"COUNT", 73, {}}});
  TableHandle stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle cv = makeTable("CV", {{"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
};

// ID, X0 .. Xp-1, then Y (integer for classes, double for regression).
TableHandle caseData(const double* X, const double* y, int rows, int cols, bool classes, bool withY = true) {
  std::vector<Col> cs;
  Col id{"ID", 73, {}};
  for (int r = 0; r < rows; ++r) id.cells.push_back(r);
  cs.push_back(id);
  for (int c = 0; c < cols; ++c) {
    Col x{"X" + std::to_string(c), 100, {}};
    // X is stored column by column, so row r of column c sits at c * rows + r: with 3000 rows, row
    // 5 of column 1 is element 3005.
    for (int r = 0; r < rows; ++r) x.cells.push_back(X[c * rows + r]);
    cs.push_back(x);
  }
  // y is read only in this branch, so a caller that passes withY = false may pass a null y, as the
  // sketch test does when it scores.
  if (withY) {
    Col yc{"Y", classes ? 73 : 100, {}};
    for (int r = 0; r < rows; ++r) {
      if (classes)
        yc.cells.push_back(static_cast<int>(y[r]));
      else
        yc.cells.push_back(y[r]);
    }
    cs.push_back(yc);
  }
  return makeTable("DATA", cs);
}

// Puts each tree at its TREE_INDEX, whatever the row order. One model row carries a negative index
// and holds no tree, hence the size of one less than the row count. The table must have at least
// that row, or the unsigned subtraction wraps, and the other indices must run from 0 to size - 2.
std::vector<Json::Value> modelTrees(const TableHandle& model) {
  std::vector<Json::Value> trees(model->size64() - 1);
  for (std::uint64_t r = 0; r < model->size64(); ++r) {
    std::int32_t k = 0;
    model->getColumn(1)->get(r, k);
    Json::Value v;
    // The row with the negative index has to parse as well, although its content is dropped
    // afterwards.
    EXPECT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(model.get(), 2, r), v));
    if (k >= 0) trees[static_cast<std::size_t>(k)] = v;
  }
  return trees;
}

// The tolerance scales with b, so the reference value goes second; abs takes over when b is close
// to zero. With b = 2, rel = 1e-5 and abs = 1e-7 the allowed gap is 2.01e-5.
bool near(double a, double b, double rel, double abs) { return std::fabs(a - b) <= abs + rel * std::fabs(b); }

// Our node `id` of tree `t` against xgboost's node `xid`, recursively.
void compareNode(const Json::Value& nodes, unsigned id, const HgbtXgbCase& c, int tree, int xid, int depth) {
  const HgbtXgbNode* x = nullptr;
  // The fixture keeps the nodes of all trees of a case in one flat array, so a node is found by
  // tree and node number together.
  for (int i = 0; i < c.nodeCount; ++i)
    if (c.nodes[i].tree == tree && c.nodes[i].node == xid) x = &c.nodes[i];
  ASSERT_NE(x, nullptr);
  const Json::Value& o = nodes[id];
  SCOPED_TRACE("tree " + std::to_string(tree) + " xgboost node " + std::to_string(xid));
  // A negative feature marks a leaf in the fixture. The value field then holds the leaf weight,
  // while for a split it holds the threshold.
  if (x->feature < 0) {
    ASSERT_EQ(o["ch"].size(), 0u);
    EXPECT_TRUE(near(o["w"].asDouble(), x->value, 1e-5, 1e-7)) << o["w"].asDouble() << " vs " << x->value;
    return;
  }
  ASSERT_EQ(o["ch"].size(), 2u);
  // A split is spread over two levels in our model: the parent names the feature in sp, and the
  // child carries the condition, op and x, under which a row enters it. That is why the threshold
  // is read from the left child below.
  EXPECT_EQ(o["sp"].asInt(), x->feature);
  const Json::Value& left = nodes[o["ch"][0].asUInt()];
  EXPECT_EQ(left["op"].asString(), "lt");
  // xgboost keeps the midpoint as a float
  EXPECT_TRUE(near(left["x"].asDouble(), x->value, 1e-6, 1e-7)) << left["x"].asDouble() << " vs " << x->value;
  compareNode(nodes, o["ch"][0].asUInt(), c, tree, x->yes, depth + 1);
  compareNode(nodes, o["ch"][1].asUInt(), c, tree, x->no, depth + 1);
}

// A ParamRow is name, integer, double, text, and each row fills just the slot its parameter uses.
// The thread count is passed apart from the case because the same expected trees must come out for
// each count.
std::vector<ParamRow> caseParams(const HgbtXgbCase& c, int threads) {
  std::vector<ParamRow> p = {{"HAS_ID", 1, {}, {}},
                             {"ITER_NUM", c.iters, {}, {}},
                             {"MAX_DEPTH", c.depth, {}, {}},
                             {"THREAD_NUMBER", threads, {}, {}},
                             {"ETA", {}, c.eta, {}},
                             {"LAMBDA", {}, c.lambda, {}},
                             {"ALPHA", {}, c.alpha, {}},
                             {"GAMMA", {}, c.gamma, {}},
                             {"MIN_CHILD_HESSIAN", {}, c.mcw, {}},
                             {"NODE_WEIGHT_CONSTRAINT", {}, c.mds, {}},
                             {"BASE_SCORE", {}, c.base, {}}};
  // Naming Y as categorical has to agree with the integer Y column that caseData builds for
  // classes; the test derives that flag from the same comparison with reg:squarederror.
  if (std::string(c.objective) != "reg:squarederror") p.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
  return p;
}

}  // namespace

TEST(HGBTXgboost, ExactTreesAndMarginsMatchXgboost) {
  for (const HgbtXgbCase& c : kHgbtXgbCases) {
    // One and four threads are held to the same fixture, so splitting the work must not change a
    // tree or a margin beyond the tolerances.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads));
      CKIB kib;
      const bool classes = std::string(c.objective) != "reg:squarederror";
      auto d = caseData(c.X, c.y, c.rows, c.cols, classes);
      auto p = makeParams(caseParams(c, threads));
      Trained t;
      ASSERT_EQ(nonFatal([&] { kib.HGBT_ANY(d, p, t.model, t.imp, t.confusion, t.stats, t.cv); }), "<none>");
      // numClass is 0 for cases with a single margin per row, which still grow one tree per
      // iteration. With 3 classes and 5 iterations the model must hold 15 trees, in xgboost's
      // order.
      const int K = c.numClass ? c.numClass : 1;
      const auto trees = modelTrees(t.model);
      // A fatal check, because the loop below takes k both as our tree index and as xgboost's tree
      // number.
      ASSERT_EQ(trees.size(), static_cast<std::size_t>(c.iters * K));
      for (std::size_t k = 0; k < trees.size(); ++k) compareNode(trees[k]["nodes"], 0, c, static_cast<int>(k), 0, 0);
      // margins of the training rows through the prediction entry
      auto score = caseData(c.X, c.y, c.rows, c.cols, classes, false);
      auto res = result3();
      // With several classes the test needs the margin of each class, not just that of the winning
      // label, so VERBOSE is switched on and K rows per data row are expected.
      auto pp = makeParams({{"PREDICT_MARGIN", 1, {}, {}}, {"VERBOSE", K > 1 ? 1 : 0, {}, {}}});
      ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, t.model, pp, res); }), "<none>");
      ASSERT_EQ(res->size64(), static_cast<std::uint64_t>(c.rows * K));
      for (int r = 0; r < c.rows; ++r)
        for (int k = 0; k < K; ++k) {
          // The margin sits in a different place for each kind of case. Regression gives it as
          // text in column 1; classification gives the label there and the number in column 2.
          // Multiclass rows come class by class, whereas the fixture goes row by row: with 10 rows
          // and 3 classes, row 2 of class 1 is result row 12 but margin element 7.
          double got = 0;
          if (!classes)
            got = std::stod(textAt(res.get(), 1, static_cast<std::uint64_t>(r)));
          else if (K == 1)  // label 1 with the margin, label 0 with 1 - margin
            got = textAt(res.get(), 1, static_cast<std::uint64_t>(r)) == "1"
                      ? doubleAt(res, 2, static_cast<std::size_t>(r))
                      : 1.0 - doubleAt(res, 2, static_cast<std::size_t>(r));
          else
            got = doubleAt(res, 2, static_cast<std::size_t>(k * c.rows + r));
          EXPECT_TRUE(near(got, c.margin[r * K + k], 1e-5, 1e-6))
              << r << "," << k << ": " << got << " vs " << c.margin[r * K + k];
        }
    }
  }
}

TEST(HGBTXgboost, SketchWithinOnePercentOfApprox) {
  for (const HgbtSketchCase& s : kHgbtSketchCases) {
    SCOPED_TRACE(std::to_string(s.eps) + (s.binary ? " binary" : " regression"));
    CKIB kib;
    const int rows = 3000, cols = 4;
    auto d = caseData(kSketchX, s.binary ? kSketchYBin : kSketchYReg, rows, cols, s.binary != 0);
    std::vector<ParamRow> rowsP = {{"HAS_ID", 1, {}, {}},         {"ITER_NUM", 20, {}, {}},
                                   {"MAX_DEPTH", 4, {}, {}},      {"SPLIT_METHOD", {}, {}, "sketch"},
                                   {"SKETCH_EPS", {}, s.eps, {}}, {"CALCULATE_CONFUSION_MATRIX", 0, {}, {}}};
    // Only the binary case names Y as categorical; its Y column is an integer one by the same
    // flag.
    if (s.binary) {
      rowsP.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
    } else {
      rowsP.push_back({"MIN_CHILD_HESSIAN", {}, 1.0, {}});
    }
    auto p = makeParams(rowsP);
    Trained t;
    ASSERT_EQ(nonFatal([&] { kib.HGBT_ANY(d, p, t.model, t.imp, t.confusion, t.stats, t.cv); }), "<none>");
    auto score = caseData(kSketchX, nullptr, rows, cols, false, false);
    auto res = result3();
    // No PREDICT_MARGIN here: column 1 is read as the predicted label for the binary case and as
    // the predicted value for regression.
    auto none = makeParams({});
    ASSERT_EQ(nonFatal([&] { kib.HGBTPREDICT_ANY(score, t.model, none, res); }), "<none>");
    // Counts the correct labels in the binary case and sums the squared errors in regression; the
    // division after the loop turns it into accuracy or RMSE.
    double value = 0;
    for (int r = 0; r < rows; ++r) {
      if (s.binary) {
        value += std::stoi(textAt(res.get(), 1, static_cast<std::uint64_t>(r))) == static_cast<int>(kSketchYBin[r]);
      } else {
        const double e = std::stod(textAt(res.get(), 1, static_cast<std::uint64_t>(r))) - kSketchYReg[r];
        value += e * e;
      }
    }
    // Accuracy is better when higher and RMSE when lower, so the bounds below point in opposite
    // directions: an xgboost RMSE of 0.50 admits up to 0.505, an accuracy of 0.90 admits down to
    // 0.891.
    value = s.binary ? value / rows : std::sqrt(value / rows);
    // within 1 % of xgboost's "approx", or better
    if (s.binary)
      EXPECT_GE(value, s.xgbValue * 0.99) << value << " vs " << s.xgbValue;
    else
      EXPECT_LE(value, s.xgbValue * 1.01) << value << " vs " << s.xgbValue;
  }
}

TEST(HGBTXgboost, MetricsMatchScikitLearn) {
  using namespace ZFN_KIB::gbt;
  // The metrics are called directly, without training. Only y is filled, and rows lists every
  // index in order, so prediction i belongs to label i.
  Data d;
  RowList rows;
  for (std::size_t i = 0; i < std::size(kMetricY); ++i) {
    d.y.push_back(kMetricY[i]);
    rows.push_back(static_cast<std::uint32_t>(i));
  }
  const std::vector<double> p(std::begin(kMetricP), std::end(kMetricP));
  EXPECT_NEAR(findMetric("AUC")->eval(d, rows, p), kMetricAuc, 1e-12);
  EXPECT_NEAR(findMetric("NLL")->eval(d, rows, p), kMetricNll, 1e-12);
  EXPECT_NEAR(findMetric("RMSE")->eval(d, rows, p), kMetricRmse, 1e-12);
  EXPECT_NEAR(findMetric("MAE")->eval(d, rows, p), kMetricMae, 1e-12);
  EXPECT_NEAR(findMetric("ERROR_RATE")->eval(d, rows, p), kMetricErr, 1e-12);
  Data d3;
  RowList rows3;
  for (std::size_t i = 0; i < std::size(kMetricY3); ++i) {
    d3.y.push_back(kMetricY3[i]);
    rows3.push_back(static_cast<std::uint32_t>(i));
  }
  const std::vector<double> p3(std::begin(kMetricP3), std::end(kMetricP3));
  EXPECT_NEAR(findMetric("Multi_NLL")->eval(d3, rows3, p3), kMetricNll3, 1e-12);
  EXPECT_NEAR(findMetric("Multi_ERROR_RATE")->eval(d3, rows3, p3), kMetricErr3, 1e-12);
  // The lookup key and the reported name differ: the multiclass AUC is found as Multi_AUC but
  // calls itself AUC.
  EXPECT_STREQ(findMetric("Multi_AUC")->getName(), "AUC");
  // the hand-checked AUC cases: a perfect order, the reversed one, all tied
  Data a;
  a.y = {1, 1, 0};
  const RowList r3 = {0, 1, 2};
  // Both positives score above the negative, so 2 of 2 pairs are in order. With the labels of the
  // next check the negative has the top score and 0 of 2 are.
  EXPECT_DOUBLE_EQ(findMetric("AUC")->eval(a, r3, std::vector<double>{0.9, 0.8, 0.7}), 1.0);
  a.y = {0, 1, 1};
  EXPECT_DOUBLE_EQ(findMetric("AUC")->eval(a, r3, std::vector<double>{0.9, 0.8, 0.7}), 0.0);
  // Scores 1e-12 apart count as tied. Both pairs then give one half, so the result is 0.5; an
  // exact comparison would rank the last row above the negative and give 0.75.
  EXPECT_DOUBLE_EQ(findMetric("AUC")->eval(a, r3, std::vector<double>{0.5, 0.5, 0.5 + 1e-12}), 0.5);
  // a confidently wrong row costs -ln(1e-15) as in the other searches, not
  // nothing (which would score it better than any right prediction)
  Data w;
  w.y = {0};
  const RowList r1 = {0};
  // The prediction is the probability of class 1, so a label of 0 with p = 1 leaves its own class
  // a probability of 0, whose logarithm is infinite. The floor of 1e-15 limits the loss to about
  // 34.54.
  EXPECT_NEAR(findMetric("NLL")->eval(w, r1, std::vector<double>{1.0}), -std::log(1e-15), 1e-9);
  // The same floor for three classes: the single row has one probability per class, class 0 first,
  // and its label 0 got 0.0.
  EXPECT_NEAR(findMetric("Multi_NLL")->eval(w, r1, std::vector<double>{0.0, 1.0, 0.0}), -std::log(1e-15), 1e-9);
}

}  // namespace hgbt_xgb_test
