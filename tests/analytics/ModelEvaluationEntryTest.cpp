// The model evaluation entries end to end: AUC and ROC (single table and
// pooled), CONFUSIONMATRIX, PSME (random forest; the not-yet-built trainers
// and a registered fake) and the regression model comparison. Expected
// values from scikit-learn (ModelEvaluationFixtures.py) and the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ModelEvaluation/ModelComparison/KIBModelCompDriverPop.h"
#include "ModelEvaluation/ModelComparison/MCHelpers.h"
#include "Utilities/EvaluationMeasures/PsmeTrainers.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace model_evaluation_entry_test {

#include "ModelEvaluationSklearnFixtures.inc"

using namespace kibtest;

TableHandle aucOut() { return makeTable("AUC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}}); }
// ROC table of three columns, or four with the threshold; the entries take the shape of the table
// they are given, so the caller chooses the output here.
TableHandle rocOut(bool threshold) {
  std::vector<Col> cols = {{"ID", 73, {}}, {"FPR", 100, {}}, {"TPR", 100, {}}};
  if (threshold) cols.push_back({"THRESHOLD", 100, {}});
  return makeTable("ROC", cols);
}

// The fixture's labels and scores as a table, with the row index as ID.
TableHandle binaryData() {
  Col id{"ID", 73, {}}, y{"Y", 73, {}}, p{"P", 100, {}};
  for (std::size_t i = 0; i < kBinN; ++i) {
    id.cells.push_back(static_cast<int>(i));
    y.cells.push_back(kBinLabel[i]);
    p.cells.push_back(kBinProb[i]);
  }
  return makeTable("DATA", {id, y, p});
}

TEST(AucEntries, BinaryAgainstSklearn) {
  CKIB kib;
  auto data = binaryData();
  auto params = makeParams({});
  auto auc = aucOut();
  auto roc = rocOut(true);
  kib.ROC_AUC_ANY(data, params, auc, roc);
  EXPECT_EQ(textAt(auc.get(), 0, 0), "AUC");
  EXPECT_NEAR(doubleAt(auc, 1, 0), kBinAuc, 1e-15);
  ASSERT_EQ(roc->size64(), kBinRocRows);
  // The curve starts with an added row of threshold 1.0. From there table row i carries the
  // fixture's threshold i - 1, hence the shift in the loop.
  EXPECT_EQ(doubleAt(roc, 3, 0), 1.0);
  for (std::size_t i = 0; i < kBinRocRows; ++i) {
    EXPECT_NEAR(doubleAt(roc, 1, i), kBinFpr[i], 1e-15);
    EXPECT_NEAR(doubleAt(roc, 2, i), kBinTpr[i], 1e-15);
    if (i > 0) {
      // Thresholds are copied scores, so they are compared exactly; the rates above are quotients
      // and get a tolerance.
      EXPECT_EQ(doubleAt(roc, 3, i), kBinThreshold[i - 1]);
    }
  }
  EXPECT_EQ(data->getColumnCount(), 3u);  // the input keeps its columns
}

TEST(AucEntries, SpecVectorsAndShapes) {
  CKIB kib;
  // Scores fall from row to row while the labels alternate p, n, p, n. Of the four pairs of a p
  // and an n, three have the p higher (0.9 over 0.8 and 0.6, 0.7 over 0.6), which gives the area 3
  // / 4 = 0.75.
  auto data = makeTable(
      "DATA", {Col{"ID", 73, {1, 2, 3, 4}}, Col{"Y", 83, {"p", "n", "p", "n"}}, Col{"P", 100, {0.9, 0.8, 0.7, 0.6}}});
  // Text labels have no natural positive class, so it is named. 512 is the highest THREAD_NUMBER
  // accepted; the refusals below show 513 failing.
  auto params = makeParams({{"POSITIVE_LABEL", {}, {}, "p"}, {"THREAD_NUMBER", 512, {}, {}}});
  auto auc = aucOut();
  auto roc = rocOut(false);
  kib.AUC_ANY(data, params, auc, roc);
  EXPECT_DOUBLE_EQ(doubleAt(auc, 1, 0), 0.75);
  // Rows are ID, FPR, TPR, one step per score: 0.9 is a p and lifts TPR to 0.5, 0.8 is an n and
  // moves FPR to 0.5, 0.7 lifts TPR to 1, and 0.6 moves FPR to 1.
  const std::vector<std::vector<double>> want = {{0, 0, 0}, {1, 0, 0.5}, {2, 0.5, 0.5}, {3, 0.5, 1}, {4, 1, 1}};
  ASSERT_EQ(roc->size64(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(doubleAt(roc, c, i), want[i][c]) << i << " " << c;
  EXPECT_EQ(textAt(data.get(), 1, 0), "p");  // labels untouched, no TMPCOL
  EXPECT_EQ(data->getColumnCount(), 3u);

  // A two-column ROC table: the area only.
  auto roc2 = makeTable("ROC", {{"ID", 73, {}}, {"FPR", 100, {}}});
  auto auc2 = aucOut();
  kib.AUC(data, params, auc2, roc2);
  EXPECT_EQ(auc2->size64(), 1u);
  EXPECT_EQ(roc2->size64(), 0u);

  // Empty data: nothing written, no error.
  auto empty = makeTable("DATA", {Col{"ID", 73, {}}, Col{"Y", 73, {}}, Col{"P", 100, {}}});
  auto auc3 = aucOut();
  auto roc3 = rocOut(false);
  // The parameters still name a positive label that an empty table cannot contain; the empty input
  // ends the call before that matters.
  EXPECT_EQ(nonFatal([&] { kib.AUC(empty, params, auc3, roc3); }), "<none>");
  EXPECT_EQ(auc3->size64(), 0u);
}

TEST(AucEntries, Refusals) {
  CKIB kib;
  // Valid data, shared by the two cases whose parameters are at fault.
  auto good = makeTable("DATA", {Col{"ID", 73, {1, 2}}, Col{"Y", 73, {0, 1}}, Col{"P", 100, {0.2, 0.8}}});
  struct Case {
    TableHandle data;
    std::vector<ParamRow> params;
    std::string message;
  };
  const std::vector<Case> cases = {
      {makeTable("DATA", {Col{"ID", 73, {1, 2}}, Col{"Y", 73, {0, 1}}, Col{"P", 83, {"a", "b"}}}),
       {},
       "KIB error[73001022]:Data types of input table DATA do not match KIB specification"},
      // Scores of 0 and 1 in an integer column are not probabilities of the pattern.
      {makeTable("DATA", {Col{"ID", 73, {1, 2}}, Col{"Y", 73, {0, 1}}, Col{"P", 73, {0, 1}}}),
       {},
       "KIB error[73001022]:Data types of input table DATA do not match KIB specification"},
      {makeTable("DATA", {Col{"ID", 73, {1, 2}}, Col{"Y", 73, {0, Cell()}}, Col{"P", 100, {0.2, 0.8}}}),
       {},
       "KIB error[73001020]:Column Y in table DATA contains NULL value(s). Remove such rows or set corresponding "
       "parameters."},
      {good,
       {{"THREAD_NUMBER", 513, {}, {}}},
       "KIB error[73001043]:Value [513] of parameter THREAD_NUMBER is invalid. "},
      {good, {{"THREAD_NUMBER", 0, {}, {}}}, "KIB error[73001043]:Value [0] of parameter THREAD_NUMBER is invalid. "},
      {makeTable("DATA", {Col{"ID", 73, {1, 2, 3}}, Col{"Y", 73, {0, 1, 2}}, Col{"P", 100, {0.2, 0.8, 0.1}}}),
       {},
       "KIB error[73002102]:wrong : label number is > 2, please use multi class version"},
  };
  // Output tables are made anew for each case, so the checks for zero rows prove that this refusal
  // wrote nothing.
  for (const Case& c : cases) {
    auto p = makeParams(c.params);
    auto auc = aucOut();
    auto roc = rocOut(false);
    EXPECT_EQ(nonFatal([&] { kib.AUC(c.data, p, auc, roc); }), c.message);
    EXPECT_EQ(auc->size64(), 0u);
    EXPECT_EQ(roc->size64(), 0u);
  }
}

TEST(AucEntries, PooledAgainstSklearn) {
  CKIB kib;
  const std::vector<std::string> names = {"A", "B", "C"};
  // Two tables in different shapes: labels has one row per ID, predicted has one row per ID and
  // class, so three times as many.
  Col id{"ID", 73, {}}, y{"Y", 83, {}}, pid{"ID", 73, {}}, pc{"CLASS", 83, {}}, pp{"P", 100, {}};
  for (std::size_t i = 0; i < kMulN; ++i) {
    id.cells.push_back(static_cast<int>(i));
    y.cells.push_back(names[static_cast<std::size_t>(kMulLabel[i])]);
    for (std::size_t c = 0; c < 3; ++c) {
      pid.cells.push_back(static_cast<int>(i));
      pc.cells.push_back(names[c]);
      // The fixture stores the probabilities row by row: class c of row i is at i * 3 + c, so row
      // 2, class B (c = 1) is at 7.
      pp.cells.push_back(kMulProb[i * 3 + c]);
    }
  }
  auto labels = makeTable("LABELS", {id, y});
  auto predicted = makeTable("PREDICTED", {pid, pc, pp});
  auto params = makeParams({});
  auto auc = aucOut();
  auto roc = rocOut(true);
  kib.MULTICLASS_AUC_ANY(labels, predicted, params, auc, roc);
  EXPECT_NEAR(doubleAt(auc, 1, 0), kMulAuc, 1e-15);
  EXPECT_EQ(roc->size64(), kMulRocRows);
  // An integer probability column of the predicted table fails its pattern.
  auto integral = makeTable("PREDICTED", {pid, pc, Col{"P", 73, std::vector<Cell>(pid.cells.size(), Cell(0))}});
  auto auc1 = aucOut();
  auto roc1 = rocOut(true);
  EXPECT_EQ(nonFatal([&] { kib.MULTICLASS_AUC_ANY(labels, integral, params, auc1, roc1); }),
            "KIB error[73001022]:Data types of input table PREDICTED do not match KIB specification");
  // A NULL probability in the predicted table is refused.
  predicted->getColumn(2)->setNull(4);
  auto auc2 = aucOut();
  auto roc2 = rocOut(true);
  // Refused through the overload entry too. The null is set only now because the same table is
  // used intact by the successful call above; cell 4 is ID 1 with class B.
  EXPECT_EQ(nonFatal([&] { kib.AUC__OVERLOAD_3_2(labels, predicted, params, auc2, roc2); }),
            "KIB error[73001020]:Column P in table PREDICTED contains NULL value(s). Remove such rows or set "
            "corresponding parameters.");
}

// ---- confusion matrix ---------------------------------------------------------

TableHandle cmOut(int code) { return makeTable("CM", {{"A", code, {}}, {"P", code, {}}, {"COUNT", 73, {}}}); }
// Recall, precision, F and support for each class.
TableHandle reportOut() {
  return makeTable(
      "REPORT", {{"CLASS", 83, {}}, {"RECALL", 100, {}}, {"PRECISION", 100, {}}, {"F", 100, {}}, {"SUPPORT", 73, {}}});
}

TEST(ConfusionMatrixEntries, SklearnTextLabels) {
  CKIB kib;
  Col id{"ID", 73, {}}, a{"A", 83, {}}, p{"P", 83, {}};
  for (std::size_t i = 0; i < kCmN; ++i) {
    id.cells.push_back(static_cast<int>(i));
    a.cells.push_back(kCmActual[i]);
    p.cells.push_back(kCmPredicted[i]);
  }
  auto data = makeTable("DATA", {id, a, p});
  // The same data with two weights. Only F depends on beta, so recall, precision and support are
  // compared with the same fixtures in both rounds.
  for (const auto& [beta, f] : std::vector<std::pair<double, const double*>>{{1.0, kCmF1}, {2.0, kCmF2}}) {
    auto params = makeParams({{"BETA", {}, beta, {}}});
    auto cm = cmOut(83);
    auto rep = reportOut();
    kib.CONFUSIONMATRIX_ANY(data, params, cm, rep);
    // Four classes give 4 * 4 = 16 rows, pairs without a count included. The actual class changes
    // slowest: row 6 is actual class 6 / 4 = 1 and predicted class 6 % 4 = 2.
    ASSERT_EQ(cm->size64(), 16u);
    for (std::size_t r = 0; r < 16; ++r) {
      EXPECT_EQ(textAt(cm.get(), 0, r), kCmClasses[r / 4]);
      EXPECT_EQ(textAt(cm.get(), 1, r), kCmClasses[r % 4]);
      EXPECT_EQ(doubleAt(cm, 2, r), kCmCounts[r]);
    }
    ASSERT_EQ(rep->size64(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
      EXPECT_EQ(textAt(rep.get(), 0, r), kCmClasses[r]);
      EXPECT_NEAR(doubleAt(rep, 1, r), kCmRecall1[r], 1e-15);
      EXPECT_NEAR(doubleAt(rep, 2, r), kCmPrecision1[r], 1e-15);
      EXPECT_NEAR(doubleAt(rep, 3, r), f[r], 1e-15);
      EXPECT_EQ(doubleAt(rep, 4, r), kCmSupport[r]);
    }
  }
}

TEST(ConfusionMatrixEntries, IntegersAndRefusals) {
  CKIB kib;
  // Integer labels beyond 32 bits keep their values; order by value.
  auto big = makeTable("DATA", {Col{"ID", 73, {1, 2, 3}}, Col{"A", 73, {10, -1, 2}}, Col{"P", 73, {10, 2, 2}}});
  auto params = makeParams({});
  auto cm = cmOut(73);
  auto rep = reportOut();
  kib.CONFUSIONMATRIX(big, params, cm, rep);
  ASSERT_EQ(rep->size64(), 3u);
  // Ordered as numbers, -1, 2, 10; as texts "10" would come before "2". The report's class column
  // is text all the same.
  EXPECT_EQ(textAt(rep.get(), 0, 0), "-1");
  EXPECT_EQ(textAt(rep.get(), 0, 1), "2");
  EXPECT_EQ(textAt(rep.get(), 0, 2), "10");
  // Row 1 of the matrix is the pair actual -1, predicted 2, which occurs once.
  EXPECT_EQ(doubleAt(cm, 0, 1), -1.0);
  EXPECT_EQ(doubleAt(cm, 1, 1), 2.0);
  EXPECT_EQ(doubleAt(cm, 2, 1), 1.0);

  // Label pairs (x, x), (x, y), (y, y).
  auto xy = makeTable("DATA", {Col{"ID", 73, {1, 2, 3}}, Col{"A", 83, {"x", "x", "y"}}, Col{"P", 83, {"x", "y", "y"}}});
  auto cm2 = cmOut(83);
  auto rep2 = reportOut();
  kib.CONFUSIONMATRIX(xy, params, cm2, rep2);
  // Rows are (x, x) = 1, (x, y) = 1, (y, x) = 0, (y, y) = 1, so row 2 is a pair that does not
  // occur and is still written.
  EXPECT_EQ(doubleAt(cm2, 2, 0), 1.0);
  EXPECT_EQ(doubleAt(cm2, 2, 2), 0.0);
  // For x the precision is 1 / 1 and the recall 1 / 2, so F is 2 * 1 * 0.5 / 1.5 = 2 / 3.
  EXPECT_DOUBLE_EQ(doubleAt(rep2, 3, 0), 2.0 / 3);

  // Empty DATA: nothing, even with BETA 0.
  auto none = makeTable("DATA", {Col{"ID", 73, {}}, Col{"A", 83, {}}, Col{"P", 83, {}}});
  // Used twice: with empty data the call ends before BETA is looked at, while further down the
  // same table is refused once there are rows.
  auto zero = makeParams({{"BETA", {}, 0.0, {}}});
  auto cm3 = cmOut(83);
  auto rep3 = reportOut();
  EXPECT_EQ(nonFatal([&] { kib.CONFUSIONMATRIX(none, zero, cm3, rep3); }), "<none>");
  EXPECT_EQ(cm3->size64(), 0u);

  // Label columns of two host types fail, also two types of one pattern letter.
  const std::vector<std::pair<Col, Col>> mismatches = {
      {Col{"A", 73, {1}}, Col{"P", 83, {"1"}}},
      {Col{"A", 83, {"1"}}, Col{"P", 88, {"1"}}},
      {Col{"A", 73, {1}}, Col{"P", 240, {1}, 0}},
  };
  // The type codes themselves must be equal. The single row would match as a value in the three
  // pairs, so it is the types that cause the refusal.
  for (const auto& [a, p] : mismatches) {
    auto mixed = makeTable("DATA", {Col{"ID", 73, {1}}, a, p});
    EXPECT_EQ(nonFatal([&] { kib.CONFUSIONMATRIX(mixed, params, cm3, rep3); }),
              "KIB error[73002100]:the type of original label column and predict label column of table DATA should be "
              "the same")
        << a.code << " " << p.code;
  }
  EXPECT_EQ(nonFatal([&] { kib.CONFUSIONMATRIX(xy, zero, cm3, rep3); }),
            "KIB error[73001043]:Value [0] of parameter BETA is invalid. ");
  // cm3 went through the empty call and four refusals and is still empty.
  EXPECT_EQ(cm3->size64(), 0u);
}

// ---- PSME -----------------------------------------------------------------------

TableHandle names(std::vector<std::pair<int, std::string>> rows) {
  // Function table with an explicit ID per name, so that a test can list names in an order other
  // than that of their IDs.
  Col id{"ID", 73, {}}, n{"NAME", 83, {}};
  for (auto& [i, s] : rows) {
    id.cells.push_back(i);
    n.cells.push_back(s);
  }
  return makeTable("FUNCTION_NAME", {id, n});
}
TableHandle iss(const char* name) { return makeTable(name, {{"ID", 73, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}}); }

// Sixty rows from small modular sequences, the same in each run. The class depends on X1 + X2
// alone, and X3 carries no part of it; row 1 has 37 % 17 = 3 and 11, sum 14, which is not above
// 14, so "lo".
TableHandle forestData() {
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, x3{"X3", 100, {}}, y{"Y", 83, {}};
  for (int i = 0; i < 60; ++i) {
    id.cells.push_back(i);
    const double a = (i * 37) % 17, b = (i * 11) % 13, c = (i * 5) % 7;
    x1.cells.push_back(a);
    x2.cells.push_back(b);
    x3.cells.push_back(c);
    y.cells.push_back(a + b > 14 ? "hi" : "lo");
  }
  return makeTable("DATA", {id, x1, x2, x3, y});
}

struct ForestOut {
  // Default initialisers, so that a new object is a full set of empty output tables and no rows
  // carry over between calls.
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"TREES", 83, {}}});
  TableHandle importance = makeTable("IMP", {{"NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  TableHandle oob = makeTable("OOB", {{"TREE_INDEX", 73, {}}, {"ERROR", 100, {}}});
  TableHandle confusion = makeTable("CM", {{"ID", 73, {}}, {"CONTENT", 83, {}}});
};

// PSME__OVERLOAD_3_6 over the forest's four tables: "<none>" or the error text.
std::string psmeForest(CKIB& kib, const TableHandle& fn, const TableHandle& data, const TableHandle& params,
                       TableHandle& eval, TableHandle& sel, ForestOut& o) {
  // Wraps the longest PSME form, with its six output tables; the error comes back as text so that
  // a caller can assert on it.
  return nonFatal(
      [&] { kib.PSME__OVERLOAD_3_6(fn, data, params, eval, sel, o.model, o.importance, o.oob, o.confusion); });
}

TEST(PsmeEntries, RandomForestSearch) {
  CKIB kib;
  auto data = forestData();
  // Searches TRY_NUM from 1 in steps of 1. No upper bound is given, and the check below expects a
  // choice of at most 3, the number of features.
  auto params = makeParams({{"PARAM_SELECTION", 1, {}, {}},
                            {"TRY_NUM_MIN", 1, {}, {}},
                            {"TRY_NUM_STEP", 1, {}, {}},
                            {"TREES_NUM", 20, {}, {}},
                            {"SEED", 3, {}, {}}});
  // Two names, the smaller ID second. The forest runs, so the row with the smallest ID decides,
  // not the first row.
  auto fn = names({{5, "SVMTRAIN"}, {2, "RANDOMFOREST"}});
  auto eval = iss("EVAL");
  auto sel = iss("SEL");
  ForestOut o;
  ASSERT_EQ(psmeForest(kib, fn, data, params, eval, sel, o), "<none>");
  ASSERT_EQ(eval->size64(), 2u);
  EXPECT_EQ(textAt(eval.get(), 1, 0), "ACCURACY");
  // The last out-of-bag row is the error of the whole forest; the accuracy in the evaluation table
  // is 1 minus it, written in %g form, so the expected text is formatted alike.
  double e = 0;
  o.oob->getColumn(1)->get(o.oob->size64() - 1, e);
  char text[32];
  std::snprintf(text, sizeof(text), "%g", 1.0 - e);
  EXPECT_EQ(textAt(eval.get(), 2, 0), text);
  EXPECT_EQ(textAt(eval.get(), 1, 1), "CONFUSIONMATRIX");
  // rfind with position 0 looks at the start only: a test for a prefix.
  EXPECT_EQ(textAt(eval.get(), 2, 1).rfind("{\"ConfusionMatrix\"", 0), 0u);
  ASSERT_EQ(sel->size64(), 1u);
  EXPECT_EQ(textAt(sel.get(), 1, 0), "TRY_NUM");
  // The value is stored as text. Which of the three wins depends on the training, so only the
  // range is checked.
  const int chosen = std::stoi(textAt(sel.get(), 2, 0));
  EXPECT_GE(chosen, 1);
  EXPECT_LE(chosen, 3);
  // The caller's tables are untouched.
  EXPECT_EQ(params->size64(), 5u);
  // The ID column is taken off a working copy; the caller's table keeps all five columns.
  EXPECT_EQ(data->getColumnCount(), 5u);
}

// PSME hands the forest the data without their ID column: a HAS_ID 1 row
// (which RANDOMFOREST_ANY needs for the same DATA) takes no feature away.
// The classes split on X1 with a gap, so every tree's out-of-bag rows are
// classified right; the forest equals RANDOMFOREST_ANY's on the same DATA.
// ID, X1 (the classes split on its sign), X2 (no information), Y.
TableHandle separableData() {
  // Even rows get X1 from 1 to 7 and class A, odd rows from -5 to -1 and class B. No value lies
  // between -1 and 1, so one split on X1 separates the classes.
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 83, {}};
  for (int i = 0; i < 60; ++i) {
    id.cells.push_back(i);
    x1.cells.push_back(i % 2 == 0 ? 1.0 + (i % 7) : -1.0 - (i % 5));
    x2.cells.push_back(static_cast<double>((i * 7) % 11));
    y.cells.push_back(i % 2 == 0 ? "A" : "B");
  }
  return makeTable("DATA", {id, x1, x2, y});
}

TEST(PsmeEntries, RandomForestHasIdKeepsTheFirstFeature) {
  CKIB kib;
  auto data = separableData();
  // Kept as rows, because two parameter tables are made from them: one for PSME and one for the
  // direct call.
  const std::vector<ParamRow> rows = {{"HAS_ID", 1, {}, {}}, {"TREES_NUM", 10, {}, {}}, {"SEED", 5, {}, {}}};
  auto params = makeParams(rows);
  auto fn = names({{1, "RANDOMFOREST"}});
  auto eval = iss("EVAL");
  auto sel = iss("SEL");
  ForestOut o;
  ASSERT_EQ(psmeForest(kib, fn, data, params, eval, sel, o), "<none>");
  // Were HAS_ID applied to data that has already lost its ID column, X1 would be dropped as the ID
  // and one row would be left here.
  ASSERT_EQ(o.importance->size64(), 2u);
  EXPECT_EQ(textAt(o.importance.get(), 0, 0), "X1");
  EXPECT_EQ(textAt(o.importance.get(), 0, 1), "X2");
  // An accuracy of exactly 1, possible only if the separating feature X1 is still there.
  EXPECT_EQ(textAt(eval.get(), 2, 0), "1");
  ForestOut direct;
  auto again = makeParams(rows);
  // The direct entry takes the table with its ID column and removes it by HAS_ID. The same
  // features and the same seed must then give the same trees.
  ASSERT_EQ(nonFatal([&] {
              kib.RANDOMFOREST_ANY(separableData(), again, direct.model, direct.importance, direct.oob,
                                   direct.confusion);
            }),
            "<none>");
  ASSERT_EQ(direct.model->size64(), o.model->size64());
  // Tree contents are compared as text, row by row; the sizes were asserted equal first, so both
  // reads stay in range.
  for (std::uint64_t r = 0; r < o.model->size64(); ++r)
    EXPECT_EQ(textAt(o.model.get(), 2, r), textAt(direct.model.get(), 2, r));
  EXPECT_EQ(doubleAt(o.importance, 1, 0), doubleAt(direct.importance, 1, 0));
}

// A wrong measure is refused once the forest is trained: its tables are filled.
// With many labels the confusion-matrix text spans several pieces; the
// evaluation row holds the first one.
TEST(PsmeEntries, RandomForestMeasureAfterTrainingAndFirstMatrixPiece) {
  CKIB kib;
  auto fn = names({{1, "RANDOMFOREST"}});
  auto eval = iss("EVAL");
  auto sel = iss("SEL");
  {
    // A refused measure, on data and outputs of its own; only eval and sel are shared with the
    // second half of the test.
    auto data = forestData();
    auto params = makeParams({{"TREES_NUM", 5, {}, {}}, {"PARAM_SELECTION_MEASURE", {}, {}, "F1_SCORE"}});
    ForestOut o;
    EXPECT_EQ(nonFatal([&] {
                kib.PSME__OVERLOAD_3_6(fn, data, params, eval, sel, o.model, o.importance, o.oob, o.confusion);
              }),
              "KIB error[73002109]:wrong: RF only support ACCUARCY measure methods: F1_SCORE");
    // Five trees, five out-of-bag rows: the training ran to its end and wrote its tables before
    // the call failed.
    EXPECT_EQ(o.oob->size64(), 5u);
    EXPECT_GT(o.model->size64(), 0u);
  }
  // Sixty long labels with two rows each, so the matrix text is too long for a single output row.
  Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 83, {}};
  for (int i = 0; i < 120; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(static_cast<double>(i % 60));
    y.cells.push_back("CATEGORY_LABEL_" + std::to_string(i % 60));
  }
  auto data = makeTable("DATA", {id, x, y});
  auto params = makeParams({{"TREES_NUM", 3, {}, {}}, {"SEED", 1, {}, {}}});
  ForestOut o;
  ASSERT_EQ(
      nonFatal([&] { kib.PSME__OVERLOAD_3_6(fn, data, params, eval, sel, o.model, o.importance, o.oob, o.confusion); }),
      "<none>");
  ASSERT_GT(o.confusion->size64(), 1u);
  // eval was also passed to the refused call, and exactly the two rows of this call are expected
  // in it.
  ASSERT_EQ(eval->size64(), 2u);
  EXPECT_EQ(textAt(eval.get(), 2, 1), textAt(o.confusion.get(), 1, 0));
}

TEST(PsmeEntries, RefusalsAndFakes) {
  // The output tables are shared by all refusal cases, so their contents are not checked in the
  // loop, only the message and the caller's parameters.
  CKIB kib;
  auto data = forestData();
  auto params = makeParams({});
  auto eval = iss("EVAL");
  auto sel = iss("SEL");
  ForestOut o;
  struct Case {
    TableHandle names;
    std::vector<ParamRow> params;
    std::string message;
  };
  // Names are matched exactly, so the lower-case nbctrain is unknown. LOGISTICREGRESSION gives two
  // different errors, depending on whether its parameters ask for an export or for a category
  // column.
  const std::vector<Case> cases = {
      {names({{1, "nbctrain"}}),
       {},
       "KIB error[73002104]:Function nbctrain doesn't exist or it doesn't supoort model evaluation"},
      {names({{1, "LOGISTICREGRESSION"}}),
       {{"PMML_EXPORT", 1, {}, {}}},
       "KIB error[73002104]:Function LOGISTICREGRESSION doesn't exist or it doesn't supoort model evaluation"},
      {names({{1, "LOGISTICREGRESSION"}}),
       {{"CATEGORY_COL", 3, {}, {}}},
       "KIB error[73001013]:Invalid Parameter: PMML_EXPORT should not be zero if data table contains categorical "
       "column."},
      {names({}), {}, "KIB error[73001021]:Input table FUNCTION_NAME is empty"},
      {names({{1, "RANDOMFOREST"}}),
       {{"PARAM_SELECTION", 2, {}, {}}},
       "KIB error[73001043]:Value [2] of parameter PARAM_SELECTION is invalid. "},
      {names({{1, "RANDOMFOREST"}}),
       {{"PARAM_SELECTION_MEASURE", {}, {}, "F1_SCORE"}},
       "KIB error[73002109]:wrong: RF only support ACCUARCY measure methods: F1_SCORE"},
      {names({{1, "RANDOMFOREST"}}),
       {{"PARAM_SELECTION", 1, {}, {}}, {"TRY_NUM_MIN", 4, {}, {}}, {"TRY_NUM_MAX", 3, {}, {}}},
       "KIB error[73002109]:wrong: invalid min and max parameter for RF"},
      // The measure is checked after the training, so the search bounds come first.
      {names({{1, "RANDOMFOREST"}}),
       {{"PARAM_SELECTION", 1, {}, {}},
        {"TRY_NUM_MIN", 4, {}, {}},
        {"TRY_NUM_MAX", 3, {}, {}},
        {"PARAM_SELECTION_MEASURE", {}, {}, "F1_SCORE"}},
       "KIB error[73002109]:wrong: invalid min and max parameter for RF"},
      {names({{1, "RANDOMFOREST"}}),
       {{"PARAM_SELECTION", 1, {}, {}}, {"TRY_NUM_MAX", 4, {}, {}}},
       "KIB error[73001043]:Value [4] of parameter TRY_NUM_MAX is invalid. "},
      {names({{1, "RANDOMFOREST"}}),
       {{"CONTINUOUS_COL", 0, {}, {}}},
       "KIB error[73002109]:wrong: CONTINUOUS_COL SHOULD BE GREATER THAN 0"},
  };
  for (const Case& c : cases) {
    auto p = makeParams(c.params);
    EXPECT_EQ(nonFatal([&] {
                kib.PSME__OVERLOAD_3_6(c.names, data, p, eval, sel, o.model, o.importance, o.oob, o.confusion);
              }),
              c.message);
    // Whatever a call adds to or removes from its parameters must happen on a copy, in a refusal
    // too.
    EXPECT_EQ(p->size64(), c.params.size());
  }
  // SVMTRAIN in the six-table form trains the newer machine into OUTPUT and
  // leaves the evaluation and selected-parameter tables empty; with seven
  // its older trainer runs (SVMLegacyTest checks its evaluation rows).
  auto svm = names({{1, "SVMTRAIN"}});
  auto svmModel = makeTable("MODEL", {{"ID", 73, {}}, {"MODEL", 83, {}}});
  auto svmEval = iss("EVAL"), svmSel = iss("SEL");
  auto svmParams = makeParams({{"TYPE", 1, {}, {}}});
  EXPECT_EQ(nonFatal([&] { kib.PSME(svm, data, svmParams, svmEval, svmSel, svmModel); }), "<none>");
  EXPECT_GT(svmModel->size64(), 0u);
  EXPECT_EQ(svmEval->size64(), 0u);
  EXPECT_EQ(svmSel->size64(), 0u);
  EXPECT_NE(nonFatal([&] { kib.PSME__OVERLOAD_3_4(svm, data, params, eval, sel, o.model, o.importance); }),
            "SVMTRAIN is not available in this build");

  // A registered trainer gets working copies: NBCTRAIN without the ID column.
  std::size_t columns = 0;
  bool selection = false;
  // Keeps the registered trainer, because the fake takes its name; the end of the test puts it
  // back, so that later tests find the real one.
  const ZFN_KIB::PsmeTrainer naiveBayes = ZFN_KIB::findPsmeTrainer("NBCTRAIN");
  // The fake records what it is handed and then damages its data table, to show that the table is
  // a copy.
  ZFN_KIB::registerPsmeTrainer("NBCTRAIN", [&](const ZFN_KIB::PsmeCall& call) {
    columns = call.data->getColumnCount();
    selection = call.parameterSelection;
    // Removes a column from the copy. The caller's table must still have five afterwards.
    call.data->removeColumn(0);
    call.evaluation->getColumn(1)->set(0, std::string_view("ACCURACY"));
  });
  auto nb = names({{1, "NBCTRAIN"}});
  auto sel1 = makeParams({{"PARAM_SELECTION", 1, {}, {}}});
  auto eval2 = iss("EVAL");
  EXPECT_EQ(nonFatal([&] { kib.PSME(nb, data, sel1, eval2, sel, o.model); }), "<none>");
  // Five columns less the ID.
  EXPECT_EQ(columns, 4u);
  EXPECT_TRUE(selection);
  EXPECT_EQ(data->getColumnCount(), 5u);
  // What a trainer writes into its evaluation table has to reach the table of the caller.
  EXPECT_EQ(textAt(eval2.get(), 1, 0), "ACCURACY");
  ZFN_KIB::unregisterPsmeTrainer("NBCTRAIN");
  // The saved function is empty if none was registered, and an empty one must not be put in the
  // registry.
  if (naiveBayes) ZFN_KIB::registerPsmeTrainer("NBCTRAIN", naiveBayes);
}

struct NbOut {
  // The outputs of the seven-, eight- and nine-table forms for naive Bayes. The members carry the
  // forest's names, and the shorter forms use just the first ones.
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle importance = makeTable("STAT1", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle oob = makeTable("STAT2", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle confusion = makeTable("STAT3", {{"ID", 73, {}}, {"CONTENT", 83, {}}});
};

// Naive Bayes too gets the data without their ID column: with a HAS_ID 1
// row its model and its cross-validated accuracy are those of the call
// without one (both features, every fold right on separable classes).
TEST(PsmeEntries, NaiveBayesHasIdKeepsTheFirstFeature) {
  CKIB kib;
  auto fn = names({{1, "NBCTRAIN"}});
  std::vector<std::string> models, accuracies;
  // The first round has no HAS_ID row, the second one has it, so index 0 is the reference for
  // index 1.
  for (const bool hasId : {false, true}) {
    std::vector<ParamRow> rows = {{"NR_FOLD", 3, {}, {}}, {"EVALUATION_SEED", 4, {}, {}}};
    if (hasId) rows.push_back({"HAS_ID", 1, {}, {}});
    auto params = makeParams(rows);
    auto eval = iss("EVAL");
    auto sel = iss("SEL");
    NbOut o;
    ASSERT_EQ(nonFatal([&] { kib.PSME(fn, separableData(), params, eval, sel, o.model); }), "<none>");
    models.push_back(textAt(o.model.get(), 1, 0));
    accuracies.push_back(textAt(eval.get(), 2, 0));
  }
  EXPECT_EQ(models[1], models[0]);
  // Equal models alone would also pass if both had lost a feature, so the column count of 2 is
  // checked as well.
  EXPECT_NE(models[1].find("\"ColNumb\":2"), std::string::npos) << models[1];
  EXPECT_EQ(accuracies[0], "1");
  EXPECT_EQ(accuracies[1], "1");
}

// EVALUATION_SEED 0 seeds the folds from the host's clock (seconds): with the
// clock fixed, a call repeats itself, and it equals the call that names
// those seconds as its seed (DATA already in ID order, so that the sort of
// a named seed changes nothing). Each of the four forms, naive Bayes with
// parameter selection.
TEST(PsmeEntries, SeedZeroTakesTheHostClock) {
  CKIB kib;
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 83, {}};
  for (int i = 0; i < 40; ++i) {
    id.cells.push_back(i);
    const double a = (i * 37) % 17, b = (i * 11) % 13;
    // The label also depends on i % 5, which is no feature. The classes are therefore not fully
    // explained by X1 and X2, and the accuracy can react to how rows fall into folds.
    x1.cells.push_back(a);
    x2.cells.push_back(b);
    y.cells.push_back(a + b + (i % 5) > 16 ? "hi" : "lo");
  }
  auto data = makeTable("DATA", {id, x1, x2, y});
  auto nb = names({{1, "NBCTRAIN"}});
  using Run = std::function<std::string(const TableHandle&, TableHandle&, TableHandle&)>;
  const std::vector<std::pair<const char*, Run>> forms{
      {"PSME",
       [&](const TableHandle& p, TableHandle& eval, TableHandle& sel) {
         NbOut o;
         return nonFatal([&] { kib.PSME(nb, data, p, eval, sel, o.model); });
       }},
      {"PSME__OVERLOAD_3_4",
       [&](const TableHandle& p, TableHandle& eval, TableHandle& sel) {
         NbOut o;
         return nonFatal([&] { kib.PSME__OVERLOAD_3_4(nb, data, p, eval, sel, o.model, o.importance); });
       }},
      {"PSME__OVERLOAD_3_5",
       [&](const TableHandle& p, TableHandle& eval, TableHandle& sel) {
         NbOut o;
         return nonFatal([&] { kib.PSME__OVERLOAD_3_5(nb, data, p, eval, sel, o.model, o.importance, o.oob); });
       }},
      {"PSME__OVERLOAD_3_6",
       [&](const TableHandle& p, TableHandle& eval, TableHandle& sel) {
         NbOut o;
         return nonFatal(
             [&] { kib.PSME__OVERLOAD_3_6(nb, data, p, eval, sel, o.model, o.importance, o.oob, o.confusion); });
       }},
  };
  // Everything but the seed is fixed: four folds and a search over the Laplace value from 0 to 3
  // in steps of 0.5.
  auto params = [](int seed) {
    return makeParams({{"PARAM_SELECTION", 1, {}, {}},
                       {"NR_FOLD", 4, {}, {}},
                       {"MIN_LAPLACE", {}, 0.0, {}},
                       {"LAPLACE_STEP", {}, 0.5, {}},
                       {"MAX_LAPLACE", {}, 3.0, {}},
                       {"EVALUATION_SEED", seed, {}, {}}});
  };
  // Name and value of every row in one string, so that two tables compare at once; the first
  // column is left out.
  auto text = [](const TableHandle& t) {
    std::string s;
    for (std::uint64_t r = 0; r < t->size64(); ++r) s += textAt(t.get(), 1, r) + "=" + textAt(t.get(), 2, r) + ";";
    return s;
  };
  for (const auto& [form, run] : forms) {
    // A small and a present-day number of seconds, so that both a short and a ten-digit seed are
    // covered.
    for (int seconds : {7, 1700000123}) {
      std::string first;
      for (int call = 0; call < 3; ++call) {
        // The three calls come at 0, 0.25 and 0.5 s into the same second: for 7 the clock shows
        // 7000000, 7250000 and 7500000 microseconds. Only whole seconds may count. The cast comes
        // before the product, which would not fit an int.
        zfnhost::test::setNowMicros(static_cast<std::uint64_t>(seconds) * 1000000u + 250000u * call);
        TableHandle eval = iss("EVAL"), sel = iss("SEL");
        ASSERT_EQ(run(params(0), eval, sel), "<none>") << form;
        // Two empty texts would compare equal, so the table must hold rows first.
        ASSERT_GT(eval->size64(), 0u) << form;
        if (call == 0)
          first = text(eval) + text(sel);
        else
          EXPECT_EQ(text(eval) + text(sel), first) << form << " at " << seconds << " s, call " << call;
      }
      // The clock moves to another second before the call with a named seed; a result equal to the
      // earlier ones can then come from the seed alone.
      zfnhost::test::setNowMicros(5000000000000000ull);
      TableHandle eval = iss("EVAL"), sel = iss("SEL");
      ASSERT_EQ(run(params(seconds), eval, sel), "<none>") << form;
      EXPECT_EQ(text(eval) + text(sel), first) << form << " seed " << seconds;
    }
  }
  // Gives the clock back to the host; the fixed time would otherwise reach later tests.
  zfnhost::test::resetClock();
}

// ---- model comparison -------------------------------------------------------------

struct CompareOut {
  // Outputs of a model comparison. IDs and actual values are texts in PREDICT, so tests convert
  // them back before comparing numbers.
  TableHandle model = makeTable("MODEL", {{"MODEL_ID", 83, {}}, {"ROW", 83, {}}, {"CONTENT", 83, {}}});
  TableHandle predict =
      makeTable("PREDICT", {{"MODEL_ID", 83, {}}, {"ID", 83, {}}, {"ACTUAL", 83, {}}, {"PREDICTED", 83, {}}});
  TableHandle trainingStat = makeTable("TRAINING_STAT", {{"MODEL_ID", 83, {}},
                                                         {"STAT_NAME", 83, {}},
                                                         {"INT_VALUE", 73, {}},
                                                         {"DOUBLE_VALUE", 100, {}},
                                                         {"STRING_VALUE", 83, {}}});
  TableHandle testingStat = makeTable("TESTING_STAT", {{"MODEL_ID", 83, {}}, {"STAT_NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle partition = makeTable("PARTITION", {{"ID", 73, {}}, {"TYPE", 73, {}}});
  TableHandle message =
      makeTable("MESSAGE", {{"MODEL_ID", 83, {}}, {"TIME", 83, {}}, {"CODE", 73, {}}, {"TEXT", 83, {}}});
};

// Rows first to end - 1 of the regression fixture. The ID is 100 plus the fixture index, which
// lets a test find the expected values again from an ID in the output.
TableHandle regressionRows(std::size_t first, std::size_t end, bool reversed, const char* name) {
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 100, {}};
  for (std::size_t k = first; k < end; ++k) {
    // Reversed, the range is walked from its end: for rows 30 to 41, k = 30 gives 41 and k = 41
    // gives 30. Each row keeps its own ID, so only the order changes.
    const std::size_t i = reversed ? end - 1 - (k - first) : k;
    id.cells.push_back(static_cast<int>(100 + i));
    x1.cells.push_back(kMcX1[i]);
    x2.cells.push_back(kMcX2[i]);
    y.cells.push_back(kMcY[i]);
  }
  return makeTable(name, {id, x1, x2, y});
}

// The statistics of one candidate as name to text. A repeated name keeps its last value, so a size
// of 5 means five different measures.
std::map<std::string, std::string> statsOf(const TableHandle& t, const std::string& model) {
  std::map<std::string, std::string> out;
  for (std::uint64_t r = 0; r < t->size64(); ++r)
    if (textAt(t.get(), 0, r) == model) out[textAt(t.get(), 1, r)] = textAt(t.get(), 2, r);
  return out;
}

TEST(ModelComparisonEntries, TestingTableAgainstSklearn) {
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");  // IDs descending
  // Two candidates that work and two that fail: m1 and m3 are trained, m2 has a method name in
  // lower case, and m4 a configuration that is not JSON.
  auto config =
      makeTable("CONFIG", {Col{"ID", 83, {"m1", "m2", "m3", "m4"}}, Col{"METHOD", 83, {"MLR", "mlr", "SVM", "MLR"}},
                           Col{"CONFIG", 83, {"{\"PMML_EXPORT\":0}", "{}", "{}", "{bad"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", 8, {}, {}}});
  CompareOut o;
  kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                         o.trainingStat, o.testingStat, o.message);
  const auto s = statsOf(o.testingStat, "m1");
  ASSERT_EQ(s.size(), 5u);
  EXPECT_NEAR(std::stod(s.at("MSE")), kMcMse, 1e-9);
  EXPECT_NEAR(std::stod(s.at("RMSE")), kMcRmse, 1e-9);
  EXPECT_NEAR(std::stod(s.at("MAE")), kMcMae, 1e-9);
  // A percentage is about a hundred times the size of the underlying ratio, hence the wider
  // tolerance than for the other errors.
  EXPECT_NEAR(std::stod(s.at("MAPE")), kMcMape, 1e-7);
  EXPECT_NEAR(std::stod(s.at("R2")), kMcR2, 1e-12);
  // Predictions by ID, ascending, each with its own actual value.
  std::vector<std::pair<std::string, double>> predicted;
  for (std::uint64_t r = 0; r < o.predict->size64(); ++r)
    if (textAt(o.predict.get(), 0, r) == "m1") {
      // From the ID text back to the fixture row: "130" gives 30.
      const std::size_t i = static_cast<std::size_t>(std::stoi(textAt(o.predict.get(), 1, r)) - 100);
      // The actual value goes through text and back without loss, so it is compared exactly; the
      // prediction is computed and gets a tolerance.
      EXPECT_EQ(std::stod(textAt(o.predict.get(), 2, r)), kMcY[i]);
      // The fixture's predictions start at the first testing row, so the number of training rows
      // is taken off the index.
      EXPECT_NEAR(std::stod(textAt(o.predict.get(), 3, r)), kMcPredicted[i - kMcTrain], 1e-9);
      predicted.emplace_back(textAt(o.predict.get(), 1, r), 0);
    }
  EXPECT_EQ(predicted.size(), kMcTest);
  // The testing rows went in with descending IDs, so ascending output shows a sort. All these IDs
  // have three digits, and for equal lengths text order and number order agree.
  EXPECT_TRUE(std::is_sorted(predicted.begin(), predicted.end()));
  // One MESSAGE row for each failing candidate.
  std::map<std::string, std::string> messages;
  for (std::uint64_t r = 0; r < o.message->size64(); ++r)
    messages[textAt(o.message.get(), 0, r)] = textAt(o.message.get(), 3, r);
  // The two failures do not stop the call: it returns normally and the other candidates have their
  // results.
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages["m2"], "The model is not supported");
  EXPECT_EQ(messages.count("m3"), 0u);
  // The SVM candidate (support vector regression) is trained and tested too.
  EXPECT_EQ(statsOf(o.testingStat, "m3").size(), 5u);
  std::size_t svmRows = 0;
  for (std::uint64_t r = 0; r < o.predict->size64(); ++r) svmRows += textAt(o.predict.get(), 0, r) == "m3" ? 1 : 0;
  EXPECT_EQ(svmRows, kMcTest);
  EXPECT_EQ(messages["m4"],
            "KIB error[73002800]:MODEL_COMPARISION: JSON: can not parse the source string of configuration!");
  // Inputs untouched.
  EXPECT_EQ(testing->getColumnCount(), 4u);
  // The candidates' configurations are turned into parameters in tables of their own, so the
  // caller's tables keep their rows.
  EXPECT_EQ(config->size64(), 4u);
  EXPECT_EQ(params->size64(), 3u);
}

// PREDICT rows of a candidate in ascending ID order as the ID column's type
// orders it: integer IDs 1 to 12, given shuffled, come out 1, 2, ..., 12 (not
// 1, 10, 11, 12, 2, ... as their texts sort), each with its own actual value
// and the prediction of scikit-learn's fit for that row.
TEST(ModelComparisonEntries, PredictionsFollowTheIdTypesOrder) {
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  // A shuffle of 1 to 12. Numbers of one and two digits are what tells number order from text
  // order.
  const int ids[kMcTest] = {7, 12, 1, 10, 3, 11, 2, 9, 5, 4, 8, 6};
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, y{"Y", 100, {}};
  for (int k : ids) {
    // ID k gets the fixture's testing row k - 1. After sorting, output row r has ID r + 1 and so
    // belongs to fixture row r, which the loop below relies on.
    const std::size_t i = kMcTrain + static_cast<std::size_t>(k - 1);
    id.cells.push_back(k);
    x1.cells.push_back(kMcX1[i]);
    x2.cells.push_back(kMcX2[i]);
    y.cells.push_back(kMcY[i]);
  }
  auto testing = makeTable("TESTING", {id, x1, x2, y});
  auto config = makeTable("CONFIG", {Col{"ID", 83, {"m1"}}, Col{"METHOD", 83, {"MLR"}}, Col{"CONFIG", 83, {"{}"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}});
  CompareOut o;
  kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                         o.trainingStat, o.testingStat, o.message);
  ASSERT_EQ(o.predict->size64(), kMcTest);
  for (std::uint64_t r = 0; r < kMcTest; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(textAt(o.predict.get(), 1, r), std::to_string(r + 1));
    EXPECT_EQ(std::stod(textAt(o.predict.get(), 2, r)), kMcY[kMcTrain + r]);
    EXPECT_NEAR(std::stod(textAt(o.predict.get(), 3, r)), kMcPredicted[r], 1e-9);
  }
  // The errors are sums over all rows, so the shuffle must not change them beyond rounding.
  EXPECT_NEAR(std::stod(statsOf(o.testingStat, "m1").at("MSE")), kMcMse, 1e-9);
}

// The host's job list and the comparison's trace: two modelling jobs in the
// comparison's job context take the three candidates; each candidate's
// configuration is turned into its parameter table between the two parse
// traces (the bad one ends after the first, with its MESSAGE row). The table
// maker's refusal of a reference letter without a reference table traces its
// own line and raises the plain text.
TEST(ModelComparisonEntries, JobsAndTraces) {
  // Enough cores for two jobs, whatever the machine has, so that the job count depends on
  // THREAD_NUMBER alone.
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
  auto config = makeTable("CONFIG", {Col{"ID", 83, {"m1", "m2", "m3"}}, Col{"METHOD", 83, {"MLR", "MLR", "MLR"}},
                                     Col{"CONFIG", 83, {"{\"PMML_EXPORT\":0}", "{}", "{bad"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", 2, {}, {}}});
  CompareOut o;
  std::vector<zfnhost::test::JobRecord> jobs;
  // The recorders are nested, so the trace and the job list describe one and the same call.
  const std::string trace = zfntest::traceOf("ZFN_KIB_MODELCOMP", 3, [&] {
    jobs = zfntest::jobsOf([&] {
      kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                             o.trainingStat, o.testingStat, o.message);
    });
  });
  std::string refusal;
  const std::string tableTrace = zfntest::traceOf("ZFN_KIB_MODELCOMP", 1, [&] {
    std::vector<ZFN_KIB::MODELCOMP::TableHandle> tables;
    refusal = textOf([&] {
      // The type text "0d" has a letter that refers to a reference table, and nullptr is passed
      // for it, so the table cannot be made.
      ZFN_KIB::MODELCOMP::createTableByJson(
          tables, R"({"ColumnNames":[["ID","SCORE"]],"ColumnTypes":["0d"],"TableNames":["T"]})", nullptr);
    });
  });
  // Stands after the last call that needs the core hint and before the checks.
  zfnhost::test::reloadEnvironment();
  // (The candidates' trainers run jobs of their own, in their own contexts.)
  std::size_t modelling = 0;
  for (const auto& j : jobs) {
    if (j.context != "KIB_MODEL_COMPARISON_FUNCTIONS") continue;
    ++modelling;
    EXPECT_EQ(j.method, "ModelComparison: ModelingJobRegression");
    EXPECT_EQ(j.details, "");
  }
  // Three candidates on two threads: jobs are counted, not candidates, so one job takes more than
  // one of them.
  EXPECT_EQ(modelling, 2u);
  EXPECT_FALSE(zfntest::hasJob(jobs, "KIB_MODEL_COMPARISON_FUNCTIONS"));
  EXPECT_EQ(statsOf(o.testingStat, "m1").size(), 5u);
  EXPECT_EQ(statsOf(o.testingStat, "m2").size(), 5u);
  // Only m3, whose configuration cannot be parsed, leaves a message.
  ASSERT_EQ(o.message->size64(), 1u);
  EXPECT_EQ(textAt(o.message.get(), 0, 0), "m3");
  // Counts a line in a text. The search goes on one character after each hit, which ends the loop
  // when find returns npos.
  const auto count = [&](const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  // The rows hold references to the two trace strings, which outlive the table. Begin appears
  // three times and end twice, since the parse of m3 fails in between.
  const struct {
    const std::string& text;
    const char* line;
    std::size_t times;
  } expected[] = {
      {trace, "Information: ModelingJobBase::parseConfigToTbl begin", 3},
      {trace, "Information: ModelingJobBase::parseConfigToTbl end", 2},
      {trace, "JSON: can not parse the source string of configuration!", 2},  // the trace and the MESSAGE's text
      {tableTrace, "create table: reference table is invalid", 1},
      {tableTrace, "MODEL_COMPARISION: reference table is invalid", 0},
  };
  for (const auto& e : expected) EXPECT_EQ(count(e.text, e.line), e.times) << e.line << "\n" << e.text;
  // The prefix with the code belongs to the error only; the table above shows that the trace has
  // the short text and not the prefixed one.
  EXPECT_EQ(refusal, "KIB error[73002800]:MODEL_COMPARISION: reference table is invalid");
}

// The console text without the table maker's "<place> num of tables = N"
// lines (written from the jobs, so their place among the jobs' other lines
// varies), and those lines' counts in the order written.
std::pair<std::string, std::vector<std::string>> splitTableCounts(const std::string& console) {
  // Splits line by line: a line that begins with the table maker's place and contains the count
  // goes to counts, the others are kept in order.
  std::string kept;
  std::vector<std::string> counts;
  const std::string prefix = "ModelEvaluation/ModelComparison/MCHelpers:";
  for (std::size_t at = 0; at < console.size();) {
    // A last line without a line break is handled as well: end is then npos, the rest is taken
    // whole, and at moves to the end of the text, which stops the loop. The kept line gets a break
    // added.
    const std::size_t end = console.find('\n', at);
    const std::string line = console.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t mark = line.find(" num of tables = ");
    if (line.rfind(prefix, 0) == 0 && mark != std::string::npos)
      counts.push_back(line.substr(mark + 17));
    else
      kept += line + "\n";
    at = end == std::string::npos ? console.size() : end + 1;
  }
  return {kept, counts};
}

// One candidate, or one thread, is one modelling job of the comparison's job
// context all the same; five candidates on two threads are two jobs, no
// candidate no job. The comparison's lines on the host's standard output
// follow the jobs.
TEST(ModelComparisonEntries, LoneCandidateIsAJob) {
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
  // The expected number of jobs is the smaller of candidates and threads: min(5, 2) = 2, min(1, 4)
  // = 1, min(0, 2) = 0.
  const struct {
    int candidates, threads;
    std::size_t jobs;
  } cases[] = {{1, 4, 1}, {3, 1, 1}, {5, 2, 2}, {0, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.candidates) + " candidates, THREAD_NUMBER " + std::to_string(c.threads));
    Col ids{"ID", 83, {}}, methods{"METHOD", 83, {}}, configs{"CONFIG", 83, {}};
    for (int k = 0; k < c.candidates; ++k) {
      ids.cells.push_back("m" + std::to_string(k));
      methods.cells.push_back("MLR");
      configs.cells.push_back("{}");
    }
    auto config = makeTable("CONFIG", {ids, methods, configs});
    auto params =
        makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", c.threads, {}, {}}});
    CompareOut o;
    std::vector<zfnhost::test::JobRecord> jobs;
    // Standard output is captured around the job recorder, so both belong to one call.
    const std::string console = zfntest::standardOutputOf([&] {
      jobs = zfntest::jobsOf([&] {
        kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                               o.trainingStat, o.testingStat, o.message);
      });
    });
    std::size_t modelling = 0;
    for (const auto& j : jobs)
      if (j.context == "KIB_MODEL_COMPARISON_FUNCTIONS") {
        ++modelling;
        EXPECT_EQ(j.method, "ModelComparison: ModelingJobRegression");
      }
    EXPECT_EQ(modelling, c.jobs);
    // However the candidates are shared among jobs, each one must have its five measures; with two
    // jobs for five, a lost candidate would show here.
    for (int k = 0; k < c.candidates; ++k) EXPECT_EQ(statsOf(o.testingStat, "m" + std::to_string(k)).size(), 5u);
    EXPECT_EQ(o.message->size64(), 0u);
    // The console lines: the parameters read, the job count, one line as each
    // job is made and one as each starts.
    std::string lines = "KIBModelComparisonRegression:: read Parms BEGIN\nnJobs = " + std::to_string(c.jobs) + "\n";
    // The two loops are separate because the jobs are made first and started afterwards: for two
    // jobs there are two BEGIN lines and then two executed lines, not pairs.
    for (std::size_t j = 0; j < c.jobs; ++j) lines += "KIBModelComparisonRegression::getModelJob BEGIN-----------\n";
    for (std::size_t j = 0; j < c.jobs; ++j) lines += "ModelingJobBase executed\n";
    const auto [kept, counts] = splitTableCounts(console);
    // Compared as a whole, so one extra or missing line on the console fails the test.
    EXPECT_EQ(kept, lines);
    // Each MLR candidate's five output tables, announced by the table maker.
    EXPECT_EQ(counts, std::vector<std::string>(static_cast<std::size_t>(c.candidates), "5"));
  }
}

// The candidates' trainers work in the comparison's own allocator: a CART or
// SVM candidate makes no node of the tree or SVM entries, only the tree
// scoring has its node "KIB_ScoringWtTreeModel".
TEST(ModelComparisonEntries, TrainersWorkInTheComparisonsAllocator) {
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
  auto config = makeTable(
      "CONFIG", {Col{"ID", 83, {"c1", "s1"}}, Col{"METHOD", 83, {"CART", "SVM"}}, Col{"CONFIG", 83, {"{}", "{}"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", 1, {}, {}}});
  CompareOut o;
  // Names of the allocator nodes made during the call.
  const std::vector<std::string> nodes = zfntest::allocatorsOf([&] {
    kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                           o.trainingStat, o.testingStat, o.message);
  });
  EXPECT_EQ(o.message->size64(), 0u) << (o.message->size64() ? textAt(o.message.get(), 3, 0) : "");
  EXPECT_EQ(statsOf(o.testingStat, "c1").size(), 5u);
  EXPECT_EQ(statsOf(o.testingStat, "s1").size(), 5u);
  const auto count = [&](const char* name) { return std::count(nodes.begin(), nodes.end(), name); };
  // One node for the whole comparison, one for scoring the tree, and none under the names the
  // separate tree and SVM entries use.
  EXPECT_EQ(count("KIBModelCompDriverPop"), 1);
  EXPECT_EQ(count("KIB_ScoringWtTreeModel"), 1);
  EXPECT_EQ(count("KIB_DcCreateTreeModel"), 0);
  EXPECT_EQ(count("KIBSVMAllocator"), 0);
}

// A transformed-regression candidate writes each of its four output tables'
// position and column count to the host's standard output before training,
// after the table maker's count of the tables.
TEST(ModelComparisonEntries, TransformedRegressionListsItsTables) {
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
  // Column 2 is X2. It goes from both tables, as training and testing must have the same columns.
  training->removeColumn(2);  // ID, X1, Y: one independent variable
  testing->removeColumn(2);
  auto config = makeTable("CONFIG", {Col{"ID", 83, {"p1"}}, Col{"METHOD", 83, {"POLYNOMIAL"}},
                                     Col{"CONFIG", 83, {"{\"POLYNOMIAL_NUM\":2}"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", 1, {}, {}}});
  CompareOut o;
  const std::string console = zfntest::standardOutputOf([&] {
    kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                           o.trainingStat, o.testingStat, o.message);
  });
  const auto [kept, counts] = splitTableCounts(console);
  // After the usual lines come the four tables as position and column count: "0 2" is the first
  // table with two columns.
  EXPECT_EQ(kept,
            "KIBModelComparisonRegression:: read Parms BEGIN\nnJobs = 1\n"
            "KIBModelComparisonRegression::getModelJob BEGIN-----------\nModelingJobBase executed\n"
            "0 2\n1 2\n2 2\n3 2\n");
  EXPECT_EQ(counts, std::vector<std::string>{"4"});
  // splitTableCounts takes the count lines out of their place, so their order against the table
  // list is checked on the unsplit text.
  EXPECT_LT(console.find("num of tables = 4"), console.find("0 2\n"));
  // A method of no regression takes that step up to its tables, then its MESSAGE row.
  auto other =
      makeTable("CONFIG", {Col{"ID", 83, {"x1"}}, Col{"METHOD", 83, {"polynomial"}}, Col{"CONFIG", 83, {"{}"}}});
  CompareOut none;
  const std::string unsupported = zfntest::standardOutputOf([&] {
    kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, other, params, none.model, none.predict,
                                                           none.trainingStat, none.testingStat, none.message);
  });
  EXPECT_EQ(splitTableCounts(unsupported).second, std::vector<std::string>{"4"});
  ASSERT_EQ(none.message->size64(), 1u);
  EXPECT_EQ(textAt(none.message.get(), 3, 0), "The model is not supported");
  // One sum for three tables: the failed candidate left no rows in any of them.
  EXPECT_EQ(none.testingStat->size64() + none.trainingStat->size64() + none.predict->size64(), 0u);
  // An unknown type letter is announced before the refusal.
  std::vector<ZFN_KIB::MODELCOMP::TableHandle> tables;
  std::string refusal;
  const std::string unknown = zfntest::standardOutputOf([&] {
    refusal = textOf([&] {
      // A reference table is given this time, so the refusal is about the type "2" itself and not
      // about a missing reference.
      ZFN_KIB::MODELCOMP::createTableByJson(tables, R"({"ColumnNames":[["A"]],"ColumnTypes":["2"],"TableNames":["T"]})",
                                            training.get());
    });
  });
  EXPECT_EQ(splitTableCounts(unknown).first, "cannot recognize\n");
  EXPECT_EQ(refusal, "KIB error[73002800]:MODEL_COMPARISION: createTableByString: invalid type");
  EXPECT_EQ(statsOf(o.testingStat, "p1").size(), 5u) << (o.message->size64() ? textAt(o.message.get(), 3, 0) : "");
}

// The call's named node holds the call's work: the comparison's jobs, copies
// and staged rows, the confusion matrix's label texts, the ROC columns and
// PSME's working copies.
TEST(ModelEvaluationEntries, NamedNodesHoldTheCallsWork) {
  CKIB kib;
  // The highest peak among the nodes of a name, or 0 if there is none. A check for more than 0
  // therefore proves both that the node was made and that memory was taken from it.
  const auto peakOf = [](const std::vector<zfnhost::test::AllocatorRecord>& report, const std::string& name) {
    std::uint64_t peak = 0;
    for (const auto& r : report)
      if (r.name == name) peak = std::max(peak, r.peakBytes);
    return peak;
  };
  {
    auto training = regressionRows(0, kMcTrain, false, "TRAINING");
    auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
    auto config = makeTable("CONFIG", {Col{"ID", 83, {"m1"}}, Col{"METHOD", 83, {"MLR"}}, Col{"CONFIG", 83, {"{}"}}});
    auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}});
    CompareOut o;
    const auto report = zfntest::allocatorReportOf([&] {
      kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(training, testing, config, params, o.model, o.predict,
                                                             o.trainingStat, o.testingStat, o.message);
    });
    EXPECT_GT(peakOf(report, "KIBModelCompDriverPop"), 0u);
  }
  {
    auto data = binaryData();
    auto params = makeParams({});
    auto auc = aucOut();
    auto roc = rocOut(true);
    const auto report = zfntest::allocatorReportOf([&] { kib.ROC_AUC_ANY(data, params, auc, roc); });
    // The curve's columns are worked on in this node, so a call on real data has to leave a peak
    // here.
    EXPECT_GT(peakOf(report, "KIBAUCAllocator"), 0u);
  }
  {
    auto xy =
        makeTable("DATA", {Col{"ID", 73, {1, 2, 3}}, Col{"A", 83, {"x", "x", "y"}}, Col{"P", 83, {"x", "y", "y"}}});
    auto params = makeParams({});
    auto cm = cmOut(83);
    auto rep = reportOut();
    const auto report = zfntest::allocatorReportOf([&] { kib.CONFUSIONMATRIX(xy, params, cm, rep); });
    EXPECT_GT(peakOf(report, "KIBCMAllocator"), 0u);
  }
  {
    auto data = forestData();
    auto params = makeParams({});
    auto eval = iss("EVAL");
    auto sel = iss("SEL");
    ForestOut o;
    auto forest = names({{1, "RANDOMFOREST"}});
    const auto report = zfntest::allocatorReportOf(
        [&] { kib.PSME__OVERLOAD_3_6(forest, data, params, eval, sel, o.model, o.importance, o.oob, o.confusion); });
    EXPECT_EQ(eval->size64(), 2u);
    // the driver's node is made; the forest's training works in a node of
    // its own under the host's global allocator
    EXPECT_TRUE(
        std::any_of(report.begin(), report.end(), [](const auto& r) { return r.name == "KibKIBPSMEDriverPop"; }));
    // The node is looked up by name, and the assertion that it was found has to come before its
    // path is read through the iterator.
    const auto training = std::find_if(report.begin(), report.end(),
                                       [](const auto& r) { return r.name == "KIB_RandomForest_Allocator"; });
    ASSERT_NE(training, report.end());
    // The path shows the parent: the forest's node hangs under the global allocator, not under the
    // node of the driver.
    EXPECT_EQ(training->path, "GlobalAllocator/KIB_RandomForest_Allocator");
    EXPECT_GT(peakOf(report, "KIB_RandomForest_Allocator"), 0u);
  }
}

// The appends of every model comparison of the process hold one host mutex,
// named as the host shows it.
TEST(ModelComparisonEntries, OutputMutexIsTheNamedHostMutex) {
  EXPECT_STREQ(ZFN_KIB::modelComparisonMutex().getName(), "ZFN_KIB::ModelComparison");
  // Two calls must give the same object. A new mutex on each call would carry the right name and
  // still keep nobody out.
  EXPECT_EQ(&ZFN_KIB::modelComparisonMutex(), &ZFN_KIB::modelComparisonMutex());
}

// The candidates' row blocks follow the candidate order on any number of
// jobs, as on one: a slow first candidate (a boosted-tree search) does not
// let the quick ones after it write first. Every output table is the same
// on 1 and 4 jobs, and its MODEL_ID column runs in CONFIG's order.
TEST(ModelComparisonEntries, BlocksFollowTheCandidateOrderOnAnyNumberOfJobs) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  // Three folds, forty iterations and a range of depths make this candidate much slower than the
  // linear ones after it, so on several jobs it finishes late.
  const char* slow = "{\"FOLD_NUM\":3,\"ITER_NUM\":40,\"RANGE_MAX_DEPTH\":\"[1, 1, 6]\"}";
  // The candidate order again as plain strings, for the order check; it must be kept equal to the
  // ID column of config below.
  const std::vector<std::string> ids{"h1", "m1", "bad", "m2", "none", "m3", "m4", "p1"};
  auto config = makeTable(
      "CONFIG", {Col{"ID", 83, {"h1", "m1", "bad", "m2", "none", "m3", "m4", "p1"}},
                 Col{"METHOD", 83, {"HGBT", "MLR", "MLR", "MLR", "NOSUCH", "MLR", "MLR", "POLYNOMIAL"}},
                 Col{"CONFIG", 83, {slow, "{}", "{bad", "{\"PMML_EXPORT\":0}", "{}", "{}", "{}", "{\"DEGREE\":2}"}}});
  // The five output tables as one text, with a bar before each table. The time column of MESSAGE
  // is left out, as it differs from run to run.
  auto all = [](const CompareOut& o) {
    std::string text;
    for (const TableHandle* t : {&o.model, &o.predict, &o.trainingStat, &o.testingStat, &o.message}) {
      text += "|";
      for (std::uint64_t r = 0; r < (*t)->size64(); ++r)
        for (std::size_t c = 0; c < (*t)->getColumnCount(); ++c)
          if (*t != o.message || c != 1) text += textAt(t->get(), c, r) + ",";  // not the time stamp
    }
    return text;
  };
  std::vector<std::string> runs;
  // One job is the reference. Four jobs run twice, because an order that depends on timing may
  // come out right once.
  for (int threads : {1, 4, 4}) {
    auto training = regressionRows(0, kMcTrain, false, "TRAINING");
    auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
    auto params =
        makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", threads, {}, {}}});
    CompareOut o;
    ASSERT_EQ(nonFatal([&] {
                kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(
                    training, testing, config, params, o.model, o.predict, o.trainingStat, o.testingStat, o.message);
              }),
              "<none>");
    for (const TableHandle* t : {&o.model, &o.predict, &o.trainingStat, &o.testingStat, &o.message}) {
      // at walks through the candidate list and does not go back within a table. A candidate
      // without rows in this table is stepped over, but a block that comes too late finds no
      // match, at reaches the end, and the check fails from that row on. With rows h1, m2, m1 it
      // goes 0, 3, 8.
      std::size_t at = 0;
      for (std::uint64_t r = 0; r < (*t)->size64(); ++r) {
        const std::string id = textAt(t->get(), 0, r);
        while (at < ids.size() && ids[at] != id) ++at;
        EXPECT_LT(at, ids.size()) << (*t)->getName() << " row " << r << " (" << id << ") on " << threads << " jobs";
      }
    }
    runs.push_back(all(o));
  }
  // Takes the core hint back once the three runs are done.
  zfnhost::test::reloadEnvironment();
  // Equal texts mean equal values as well as equal order, so the number of jobs changes nothing in
  // the outputs.
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(runs[2], runs[0]);
}

// MAPE is 100 / n times the sum of |a - p| / |a| over all n testing rows: a
// row whose actual value is 0 stays in, and its infinite term makes MAPE
// infinite; without such a row it is the mean over all rows (by hand from
// the PREDICT rows).
TEST(ModelComparisonEntries, MapeKeepsEveryRow) {
  CKIB kib;
  for (bool zero : {false, true}) {
    auto training = regressionRows(0, kMcTrain, false, "TRAINING");
    auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
    // Column 3 is Y; the third testing row gets the actual value 0, while the training data and so
    // the model stay the same.
    if (zero) testing->getColumn(3)->set(2, 0.0);
    auto config = makeTable("CONFIG", {Col{"ID", 83, {"m1"}}, Col{"METHOD", 83, {"MLR"}}, Col{"CONFIG", 83, {"{}"}}});
    auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}});
    CompareOut o;
    ASSERT_EQ(nonFatal([&] {
                kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(
                    training, testing, config, params, o.model, o.predict, o.trainingStat, o.testingStat, o.message);
              }),
              "<none>");
    // The row with the actual value 0 must still be among the predictions.
    ASSERT_EQ(o.predict->size64(), kMcTest);
    double sum = 0;
    for (std::uint64_t r = 0; r < kMcTest; ++r) {
      // Actual value and prediction of the same output row, so the sum needs no matching by ID.
      const double a = std::stod(textAt(o.predict.get(), 2, r)), p = std::stod(textAt(o.predict.get(), 3, r));
      sum += std::fabs(a - p) / std::fabs(a);
    }
    // strtod also reads the text of an infinity, which the zero case needs.
    const double mape = std::strtod(statsOf(o.testingStat, "m1").at("MAPE").c_str(), nullptr);
    if (zero)
      EXPECT_TRUE(std::isinf(mape) && mape > 0) << mape;
    else
      EXPECT_NEAR(mape, 100.0 * sum / kMcTest, 1e-9 * mape);
  }
}

// "HGBT" candidates: trained and tested by the boosted-tree drivers exactly as
// HGBT_ANY and HGBTPREDICT_ANY on the same split (predictions, model rows,
// search rows); the metrics against xgboost's predictions through
// scikit-learn; a bad parameter is that candidate's MESSAGE row only.
TEST(ModelComparisonEntries, BoostedTreeCandidates) {
  CKIB kib;
  auto training = regressionRows(0, kMcTrain, false, "TRAINING");
  auto testing = regressionRows(kMcTrain, kMcTrain + kMcTest, true, "TESTING");
  const char* search = "{\"FOLD_NUM\":3,\"ITER_NUM\":4,\"RANGE_MAX_DEPTH\":\"[1, 1, 3]\"}";
  // h1 and h3 are valid, one a plain training and one a search. h2 and h4 each have one bad
  // parameter, and the linear m1 shows that the candidates beside them go on.
  auto config = makeTable(
      "CONFIG",
      {Col{"ID", 83, {"h1", "h2", "h3", "h4", "m1"}}, Col{"METHOD", 83, {"HGBT", "HGBT", "HGBT", "HGBT", "MLR"}},
       Col{"CONFIG", 83, {kMcHgbtConfig, "{\"ETA\":2}", search, "{\"SPLIT_METHOD\":\"histogram\"}", "{}"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"THREAD_NUMBER", 3, {}, {}}});
  CompareOut o;
  ASSERT_EQ(nonFatal([&] {
              kib.MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(
                  training, testing, config, params, o.model, o.predict, o.trainingStat, o.testingStat, o.message);
            }),
            "<none>");

  // The direct path on the same tables.
  struct Direct {
    // The tables of the direct calls: five outputs of the training and the result of the
    // prediction.
    TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
    TableHandle imp = makeTable("IMP", {{"NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
    TableHandle confusion = makeTable("CONFUSION", {{"A", 83, {}}, {"P", 83, {}}, {"COUNT", 73, {}}});
    TableHandle stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
    TableHandle cv = makeTable("CV", {{"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
    TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}, {"CONFIDENCE", 100, {}}});
  };
  // Trains and predicts with the plain entries. rows is taken by value, since the two parameters
  // that the comparison has in its own table are added to it here.
  auto direct = [&](std::vector<ParamRow> rows) {
    rows.push_back({"HAS_ID", 1, {}, {}});
    rows.push_back({"DEPENDENT_VARIABLE", {}, {}, "Y"});
    auto p = makeParams(rows);
    auto none = makeParams({});
    Direct d;
    EXPECT_EQ(nonFatal([&] {
                // The prediction reads the model table just filled, so the training must come
                // first; both stand in one check, and an error in the first skips the second.
                kib.HGBT_ANY(training, p, d.model, d.imp, d.confusion, d.stats, d.cv);
                kib.HGBTPREDICT_ANY(testing, d.model, none, d.result);
              }),
              "<none>");
    return d;
  };
  // Has to ask for the same training as kMcHgbtConfig does, because h1's predictions and model
  // rows are compared exactly with the outcome. A change to one of them needs the same change to
  // the other.
  const Direct d1 = direct({{"BASE_SCORE", {}, 5.0, {}},
                            {"ETA", {}, 0.4, {}},
                            {"ITER_NUM", 8, {}, {}},
                            {"LAMBDA", {}, 0.5, {}},
                            {"MAX_DEPTH", 3, {}, {}}});
  // The parameters of search, written as rows: JSON numbers go into the integer column and the
  // range stays a text.
  const Direct d3 =
      direct({{"FOLD_NUM", 3, {}, {}}, {"ITER_NUM", 4, {}, {}}, {"RANGE_MAX_DEPTH", {}, {}, "[1, 1, 3]"}});

  // Predictions: those of the direct path by ID; xgboost's within float precision.
  auto predictionsOf = [&](const std::string& model) {
    // Predictions of one candidate by ID, so that the comparison does not depend on the order in
    // which the two paths write their rows.
    std::map<int, double> out;
    for (std::uint64_t r = 0; r < o.predict->size64(); ++r)
      if (textAt(o.predict.get(), 0, r) == model)
        out[std::stoi(textAt(o.predict.get(), 1, r))] = std::stod(textAt(o.predict.get(), 3, r));
    return out;
  };
  for (const auto& [model, d] : {std::pair<std::string, const Direct*>{"h1", &d1}, {"h3", &d3}}) {
    const auto got = predictionsOf(model);
    ASSERT_EQ(got.size(), kMcTest) << model;
    ASSERT_EQ(d->result->size64(), kMcTest);
    for (std::uint64_t r = 0; r < kMcTest; ++r) {
      const int id = static_cast<int>(doubleAt(d->result, 0, r));
      // Exact: the comparison must run the same computation as the direct entry, not a similar
      // one. at() also fails if an ID is missing.
      EXPECT_EQ(got.at(id), std::stod(textAt(d->result.get(), 1, r))) << model << " " << id;
    }
    // MODEL rows: the direct model's row indexes and JSON contents.
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::uint64_t r = 0; r < o.model->size64(); ++r)
      if (textAt(o.model.get(), 0, r) == model)
        rows.emplace_back(textAt(o.model.get(), 1, r), textAt(o.model.get(), 2, r));
    // Equal counts come first, since the loop below reads both sides up to one size.
    ASSERT_EQ(rows.size(), d->model->size64()) << model;
    for (std::uint64_t r = 0; r < rows.size(); ++r) {
      // The comparison's MODEL table has no column for the tree index: its second and third
      // columns match columns 0 and 2 of the direct model.
      EXPECT_EQ(rows[r].first, std::to_string(static_cast<int>(doubleAt(d->model, 0, r))));
      EXPECT_EQ(rows[r].second, textAt(d->model.get(), 2, r));
    }
  }
  for (const auto& [id, v] : predictionsOf("h1")) {
    // The fixture row from the ID: 130 gives 130 - 100 - 30 = 0 with thirty training rows.
    const double want = kMcHgbtPredicted[static_cast<std::size_t>(id - 100) - kMcTrain];
    // The tolerance is relative, but not below 1e-5: a value of 50 may be off by 5e-4, one of 0.2
    // by 1e-5. This leaves room for the single precision of the other library.
    EXPECT_NEAR(v, want, 1e-5 * std::max(1.0, std::fabs(want))) << id;
  }
  const auto s = statsOf(o.testingStat, "h1");
  ASSERT_EQ(s.size(), 5u);
  EXPECT_NEAR(std::stod(s.at("MSE")), kMcHgbtMse, 1e-5 * kMcHgbtMse);
  EXPECT_NEAR(std::stod(s.at("RMSE")), kMcHgbtRmse, 1e-5 * kMcHgbtRmse);
  EXPECT_NEAR(std::stod(s.at("MAE")), kMcHgbtMae, 1e-5 * kMcHgbtMae);
  EXPECT_NEAR(std::stod(s.at("MAPE")), kMcHgbtMape, 1e-5 * kMcHgbtMape);
  // R2 is close to 1 in size at most, so an absolute tolerance does here.
  EXPECT_NEAR(std::stod(s.at("R2")), kMcHgbtR2, 1e-6);
  EXPECT_EQ(statsOf(o.testingStat, "h3").size(), 5u);
  EXPECT_EQ(statsOf(o.testingStat, "m1").size(), 5u);  // the other candidates go on

  // TRAINING_STAT: the search's STATS rows (text values), then its CV rows.
  std::vector<std::vector<std::string>> trainingRows;
  for (std::uint64_t r = 0; r < o.trainingStat->size64(); ++r)
    if (textAt(o.trainingStat.get(), 0, r) == "h3")
      trainingRows.push_back({textAt(o.trainingStat.get(), 1, r), textAt(o.trainingStat.get(), 2, r),
                              textAt(o.trainingStat.get(), 3, r), textAt(o.trainingStat.get(), 4, r)});
  // Without statistics rows the comparison loop would pass without checking anything.
  ASSERT_GT(d3.stats->size64(), 0u);
  ASSERT_EQ(trainingRows.size(), d3.stats->size64() + d3.cv->size64());
  for (std::uint64_t r = 0; r < d3.stats->size64(); ++r)
    EXPECT_EQ(trainingRows[r], (std::vector<std::string>{textAt(d3.stats.get(), 0, r), "<null>", "<null>",
                                                         textAt(d3.stats.get(), 1, r)}));
  for (std::uint64_t r = 0; r < d3.cv->size64(); ++r) {
    std::vector<std::string> want;
    for (std::size_t c = 0; c < 4; ++c) want.push_back(textAt(d3.cv.get(), c, r));
    // The CV rows follow directly after the STATS rows, so row r of CV is at the number of STATS
    // rows plus r; these keep their integer, double and text columns as they are.
    EXPECT_EQ(trainingRows[d3.stats->size64() + r], want);
  }

  // Bad parameters: one MESSAGE row with the trainer's error, nothing else.
  std::map<std::string, std::pair<std::string, std::string>> messages;
  for (std::uint64_t r = 0; r < o.message->size64(); ++r)
    messages[textAt(o.message.get(), 0, r)] = {textAt(o.message.get(), 2, r), textAt(o.message.get(), 3, r)};
  // Two messages for five candidates: the ones that worked leave none.
  EXPECT_EQ(messages.size(), 2u);
  using Message = std::pair<std::string, std::string>;
  // The code column and the number inside the text must agree, and both come from the trainer, not
  // from the comparison.
  EXPECT_EQ(messages["h2"], (Message{"73001043", "KIB error[73001043]:Value [2] of parameter ETA is invalid. "}));
  EXPECT_EQ(messages["h4"],
            (Message{"73001043", "KIB error[73001043]:Value [histogram] of parameter SPLIT_METHOD is invalid. "}));
  // A refused candidate leaves neither measures nor predictions behind.
  for (const char* bad : {"h2", "h4"}) {
    EXPECT_TRUE(statsOf(o.testingStat, bad).empty()) << bad;
    EXPECT_TRUE(predictionsOf(bad).empty()) << bad;
  }
  // The caller's tables are as before, although five candidates on three jobs have read them.
  EXPECT_EQ(training->getColumnCount(), 4u);
  EXPECT_EQ(testing->size64(), kMcTest);
  EXPECT_EQ(params->size64(), 3u);
}

TEST(ModelComparisonEntries, PartitionsAndRefusals) {
  CKIB kib;
  // Training and testing rows in one table, as these entries do the split themselves or take it
  // from a partition table.
  auto data = regressionRows(0, kMcTrain + kMcTest, false, "DATA");
  // The candidate ID is an integer here and is found as the text "7" in the outputs.
  auto config = makeTable("CONFIG", {Col{"ID", 73, {7}}, Col{"METHOD", 83, {"MLR"}}, Col{"CONFIG", 83, {"{}"}}});
  auto params = makeParams({{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"RANDOM_SEED", 5, {}, {}}});
  CompareOut o;
  kib.MODEL_COMPARISON_REGRESSION(data, config, params, o.model, o.predict, o.trainingStat, o.testingStat, o.partition,
                                  o.message);
  // The split is reported for every row of the data, whichever part a row went to.
  EXPECT_EQ(o.partition->size64(), kMcTrain + kMcTest);
  EXPECT_EQ(statsOf(o.testingStat, "7").size(), 5u);
  EXPECT_EQ(data->size64(), kMcTrain + kMcTest);
  EXPECT_EQ(params->size64(), 3u);

  // A given partition: the first 30 train, the rest test.
  Col pid{"ID", 73, {}}, type{"TYPE", 73, {}};
  for (std::size_t i = 0; i < kMcTrain + kMcTest; ++i) {
    pid.cells.push_back(static_cast<int>(100 + i));
    // Types 2 and 3 alternate after the training rows: with thirty of them, row 30 gets 3 and row
    // 31 gets 2.
    type.cells.push_back(i < kMcTrain ? 1 : (i % 2 ? 2 : 3));
  }
  auto partition = makeTable("PARTITION", {pid, type});
  CompareOut p;
  kib.MODEL_COMPARISON_REGRESSION_WITH_PARTITION_TABLE_ANY(data, config, params, partition, p.model, p.predict,
                                                           p.trainingStat, p.testingStat, p.message);
  // The split is the one of the fixture, so the same error must come out. It would differ if the
  // rows of type 2 or those of type 3 were left out of the testing.
  EXPECT_NEAR(std::stod(statsOf(p.testingStat, "7").at("MSE")), kMcMse, 1e-9);

  // A partition that names an ID DATA does not have is refused.
  partition->getColumn(0)->set(0, std::int32_t(99999));
  CompareOut q;
  EXPECT_EQ(nonFatal([&] {
              kib.MODEL_COMPARISON_REGRESSION_WITH_PARTITION_TABLE(data, config, params, partition, q.model, q.predict,
                                                                   q.trainingStat, q.testingStat, q.message);
            }),
            "KIB error[73002800]:MODEL_COMPARISION: the ID 100 of DATA is not in PARTITION");

  struct Case {
    std::vector<ParamRow> params;
    std::string message;
  };
  // Without HAS_ID the value reported is 2, which is not a valid choice, so the parameter is in
  // effect mandatory. Column names are matched exactly, so "y" does not find Y, and 0.6 + 0.5 =
  // 1.1 misses the required sum of 1.
  const std::vector<Case> cases = {
      {{{"DEPENDENT_VARIABLE", {}, {}, "Y"}}, "KIB error[73001043]:Value [2] of parameter HAS_ID is invalid. "},
      {{{"HAS_ID", 1, {}, {}}},
       "KIB error[73001013]:Invalid Parameter: Parameter DEPENDENT_VARIABLE is mandatory and cannot be empty!."},
      {{{"HAS_ID", 1, {}, {}}, {"DEPENDENT_VARIABLE", {}, {}, "y"}},
       "KIB error[73001013]:Invalid Parameter: The column defined by DEPENDENT_VARIABLE does not exist.."},
      {{{"HAS_ID", 1, {}, {}},
        {"DEPENDENT_VARIABLE", {}, {}, "Y"},
        {"TRAINING_PERCENT", {}, 0.6, {}},
        {"TESTING_PERCENT", {}, 0.5, {}}},
       "KIB error[73001013]:Invalid Parameter: Parameter TRAINING_PERCENT and TESTING_PERCENT should sum to 1.0!."},
  };
  for (const Case& c : cases) {
    auto pp = makeParams(c.params);
    // New outputs for each case, so that no case depends on what another one wrote.
    CompareOut r;
    EXPECT_EQ(nonFatal([&] {
                kib.MODEL_COMPARISON_REGRESSION(data, config, pp, r.model, r.predict, r.trainingStat, r.testingStat,
                                                r.partition, r.message);
              }),
              c.message);
  }
}

}  // namespace model_evaluation_entry_test
