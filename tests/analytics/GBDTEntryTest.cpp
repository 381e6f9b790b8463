// Boosted-tree entries end to end: the tables a training writes (model rows,
// importance, confusion matrix), the caller's table left unchanged, the
// prediction forms (binary, multi-class, regression, VERBOSE, PRED_MARGIN),
// and the refusals of bad data, parameters and models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "frame/KIBObj.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"

namespace gbdt_entry_test {

using namespace kibtest;

namespace {

// 30 rows: ID, X (double), N (integer), COLOR (text), then the label; the
// label follows X and COLOR. classes 2 or 3 give a text label, 0 a double.
TableHandle data(int classes, int rows = 30) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, n{"N", 73, {}}, color{"COLOR", 83, {}}, y{"Y", classes ? 83 : 100, {}};
  const char* colors[] = {"red", "green", "blue"};
  const char* labels[] = {"low", "mid", "high"};
  for (int i = 0; i < rows; ++i) {
    const double v = (i * 7) % 30 / 3.0;
    id.cells.push_back(i);
    x.cells.push_back(v);
    n.cells.push_back(i % 4);
    color.cells.push_back(colors[i % 3]);
    const int level = v < 3.5 ? 0 : (v < 7 ? 1 : 2);
    if (classes == 0)
      y.cells.push_back(v * 2 + (i % 3));
    else
      y.cells.push_back(labels[classes == 2 ? (level == 0 ? 0 : 1) : level]);
  }
  return makeTable("DATA", {id, x, n, color, y});
}

struct Outputs {
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"KEY", 83, {}}, {"VALUE", 83, {}}});
  TableHandle importance = makeTable("IMP", {{"NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  TableHandle confusion = makeTable("CONFUSION", {{"ACTUAL", 83, {}}, {"PREDICTED", 83, {}}, {"COUNT", 73, {}}});
  TableHandle stats = makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle cv = makeTable("CV", {{"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
};

std::vector<ParamRow> trainParams(std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> rows = {{"HAS_ID", 1, {}, {}}, {"ITER_NUM", 5, {}, {}}, {"MAX_TREE_DEPTH", 2, {}, {}}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

std::string trainError(CKIB& kib, TableHandle d, std::vector<ParamRow> rows, Outputs& out) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.GBDT_ANY(d, p, out.model, out.importance, out.confusion, out.stats, out.cv); });
}

TableHandle scoreData(int rows = 30) {
  TableHandle d = data(2, rows);
  d->removeColumn(4);
  return d;
}

TableHandle predict(CKIB& kib, TableHandle d, TableHandle& model, std::vector<ParamRow> rows = {}) {
  auto res = result3();
  auto p = makeParams(rows);
  kib.GBDTPREDICT(d, p, model, res);
  return res;
}

}  // namespace

TEST(GBDTEntry, BinaryTrainingWritesModelImportanceAndConfusion) {
  CKIB kib;
  auto d = data(2);
  Outputs out;
  ASSERT_EQ(trainError(kib, d, trainParams(), out), "<none>");
  EXPECT_EQ(d->getColumnCount(), 5u);  // the caller's table is unchanged
  EXPECT_EQ(d->size64(), 30u);
  // FEATURE_MAP: X, N, three COLOR indicators; LABEL_MAP: 2 codes.
  EXPECT_EQ(textAt(out.model.get(), 1, 0), "FEATURE_MAP");
  EXPECT_EQ(textAt(out.model.get(), 2, 0), "5");
  EXPECT_EQ(textAt(out.model.get(), 1, 3), "COLOR__KIB_TYPE__STRING__KIB_DELIMITER__blue");
  EXPECT_EQ(textAt(out.model.get(), 1, 6), "LABEL_MAP");
  EXPECT_EQ(textAt(out.model.get(), 2, 8), "mid");
  ASSERT_EQ(out.importance->size64(), 3u);  // per input column: X, N, COLOR
  double sum = 0;
  for (std::uint64_t r = 0; r < 3; ++r) sum += doubleAt(out.importance, 1, r);
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_GT(doubleAt(out.importance, 1, 0), 0.5);  // X carries the label
  ASSERT_EQ(out.confusion->size64(), 4u);
  std::int32_t total = 0;
  for (std::uint64_t r = 0; r < 4; ++r) {
    std::int32_t c = 0;
    out.confusion->getColumn(2)->get(r, c);
    total += c;
  }
  EXPECT_EQ(total, 30);
  // The training rows predicted: every label right, VERBOSE 1 gives 2N rows
  // (class 0 first), PRED_MARGIN 1 reports margins unchanged.
  auto res = predict(kib, scoreData(), out.model);
  ASSERT_EQ(res->size64(), 30u);
  auto truth = data(2);
  for (std::uint64_t r = 0; r < 30; ++r) EXPECT_EQ(textAt(res.get(), 1, r), textAt(truth.get(), 4, r)) << r;
  auto verbose = predict(kib, scoreData(), out.model, {{"VERBOSE", 1, {}, {}}});
  ASSERT_EQ(verbose->size64(), 60u);
  EXPECT_EQ(textAt(verbose.get(), 1, 0), "low");
  EXPECT_EQ(textAt(verbose.get(), 1, 30), "mid");
  EXPECT_NEAR(doubleAt(verbose, 2, 0) + doubleAt(verbose, 2, 30), 1.0, 1e-12);
  auto margins = predict(kib, scoreData(), out.model, {{"PRED_MARGIN", 1, {}, {}}});
  for (std::uint64_t r = 0; r < 30; ++r) {
    const double m = doubleAt(margins, 2, r), p = doubleAt(verbose, 2, 30 + r);
    EXPECT_NEAR(1.0 / (1.0 + std::exp(-m)), p, 1e-12);
    EXPECT_EQ(textAt(margins.get(), 1, r), m >= 0 ? "mid" : "low");
  }
}

TEST(GBDTEntry, MultiClassAndRegression) {
  CKIB kib;
  Outputs multi;
  ASSERT_EQ(trainError(kib, data(3), trainParams(), multi), "<none>");
  EXPECT_EQ(multi.confusion->size64(), 9u);
  auto res = predict(kib, scoreData(), multi.model, {{"VERBOSE", 1, {}, {}}});
  ASSERT_EQ(res->size64(), 90u);
  EXPECT_EQ(textAt(res.get(), 1, 30), "low");  // codes in label order: high, low, mid
  for (std::uint64_t r = 0; r < 30; ++r)
    EXPECT_NEAR(doubleAt(res, 2, r) + doubleAt(res, 2, 30 + r) + doubleAt(res, 2, 60 + r), 1.0, 1e-12);
  // Each class block repeats the ids; without VERBOSE a row gets its most
  // probable class and that probability.
  auto ids = scoreData();
  for (std::uint64_t b = 0; b < 3; ++b)
    for (std::uint64_t r = 0; r < 30; ++r) EXPECT_EQ(textAt(res.get(), 0, b * 30 + r), textAt(ids.get(), 0, r));
  auto best = predict(kib, scoreData(), multi.model);
  ASSERT_EQ(best->size64(), 30u);
  for (std::uint64_t r = 0; r < 30; ++r) {
    std::uint64_t top = r;
    for (std::uint64_t b = 1; b < 3; ++b)
      if (doubleAt(res, 2, b * 30 + r) > doubleAt(res, 2, top)) top = b * 30 + r;
    EXPECT_EQ(textAt(best.get(), 0, r), textAt(ids.get(), 0, r));
    EXPECT_EQ(textAt(best.get(), 1, r), textAt(res.get(), 1, top)) << r;
    EXPECT_EQ(doubleAt(best, 2, r), doubleAt(res, 2, top)) << r;
  }
  Outputs reg;
  ASSERT_EQ(trainError(kib, data(0), trainParams(), reg), "<none>");
  EXPECT_EQ(reg.confusion->size64(), 0u);
  EXPECT_EQ(textAt(reg.model.get(), 1, 6), "LABEL_MAP");
  EXPECT_EQ(textAt(reg.model.get(), 2, 6), "0");
  auto values = predict(kib, scoreData(), reg.model);
  ASSERT_EQ(values->size64(), 30u);
  EXPECT_TRUE(std::isnan(doubleAt(values, 2, 0)));  // regression: null score
  // The value stands in a default stream's text: at most six significant
  // digits (every value of this fixture is fractional, with more digits).
  for (std::uint64_t r = 0; r < 30; ++r) {
    const std::string text = textAt(values.get(), 1, r);
    EXPECT_NO_THROW(std::stod(text)) << text;
    std::string mantissa = text.substr(0, text.find('e'));
    mantissa.erase(std::remove_if(mantissa.begin(), mantissa.end(), [](char c) { return c < '0' || c > '9'; }),
                   mantissa.end());
    mantissa.erase(0, mantissa.find_first_not_of('0'));
    EXPECT_LE(mantissa.size(), 6u) << text;
  }
}

TEST(GBDTEntry, BadTrainingInputIsRefused) {
  CKIB kib;
  struct Case {
    const char* what;
    TableHandle table;
    std::vector<ParamRow> params;
    const char* message;
  };
  TableHandle delimiter = data(2);
  delimiter->getColumn(3)->set(4, std::string("a__KIB_DELIMITER__b"));
  TableHandle empty = data(2);
  empty->getColumn(3)->set(5, std::string(""));
  TableHandle oneClass = data(2, 8);
  for (std::uint64_t r = 0; r < 8; ++r) oneClass->getColumn(4)->set(r, std::string("low"));
  TableHandle nullLabel = data(2);
  nullLabel->getColumn(4)->setNull(2);
  TableHandle fiveLeft = data(2, 6);
  fiveLeft->getColumn(4)->setNull(0);
  // a regression label that is no finite number
  TableHandle infLabel = data(0), nanLabel = data(0);
  infLabel->getColumn(4)->set(2, std::numeric_limits<double>::infinity());
  nanLabel->getColumn(4)->set(2, std::numeric_limits<double>::quiet_NaN());
  const std::vector<Case> cases = {
      {"inf label", infLabel, trainParams(),
       "Invalid value:inf, row 3 of column Y of table DATA is not a finite number."},
      {"NaN label", nanLabel, trainParams(),
       "Invalid value:nan, row 3 of column Y of table DATA is not a finite number."},
      {"five rows", data(2, 5), trainParams(), "Row size of source table cannot be less than 6"},
      {"one class", oneClass, trainParams(), "The number of classes less than 2"},
      // settings are read where the run needs them: the data fails first
      {"one class before the split direction", oneClass, trainParams({{"DEFAULT_SPLIT_DIR", 5, {}, {}}}),
       "The number of classes less than 2"},
      {"five rows left before the folds", fiveLeft, trainParams({{"FOLD_NUM", -1, {}, {}}}),
       "Row size of source table cannot be less than 6"},
      {"five rows left before the split direction and confusion", fiveLeft,
       trainParams({{"DEFAULT_SPLIT_DIR", 9, {}, {}}, {"CALCULATE_CONFUSION", 3, {}, {}}}),
       "Row size of source table cannot be less than 6"},
      {"unknown dependent", data(2), trainParams({{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}),
       "Cannot find dependent variable NOPE"},
      {"null label refused", nullLabel, trainParams({{"ALLOW_MISSING_DEPENDENT", 0, {}, {}}}),
       "Column Y contains null value"},
      {"category holding the separator", delimiter, trainParams(), "must not hold __KIB_DELIMITER__"},
      {"empty category", empty, trainParams(), "must be non-empty"},
      {"learning rate", data(2), trainParams({{"LEARNING_RATE", {}, 1.5, {}}}), "LEARNING_RATE is invalid"},
      {"regression type", data(0), trainParams({{"REGRESSION_TYPE", {}, {}, "CUBIC"}}), "REGRESSION_TYPE is invalid"},
      {"logistic labels", data(0), trainParams({{"REGRESSION_TYPE", {}, {}, "LOGISTIC"}}),
       "y must be in [0, 1] for logistic regression"},
      {"too many trees",
       data(2),
       {{"HAS_ID", 1, {}, {}}, {"ITER_NUM", 2000000000, {}, {}}},
       "cannot hold that many trees"},
  };
  for (const Case& c : cases) {
    Outputs out;
    EXPECT_NE(trainError(kib, c.table, c.params, out).find(c.message), std::string::npos) << c.what;
    EXPECT_EQ(out.model->size64(), 0u) << c.what;
  }
  {
    // CALCULATE_CONFUSION is read only when a matrix can be written: a
    // regression does not look at it; a classification checks it after the
    // model is trained.
    Outputs reg;
    EXPECT_EQ(trainError(kib, data(0), trainParams({{"CALCULATE_CONFUSION", 3, {}, {}}}), reg), "<none>");
    EXPECT_GT(reg.model->size64(), 0u);
    Outputs cls;
    EXPECT_NE(trainError(kib, data(2), trainParams({{"CALCULATE_CONFUSION", 3, {}, {}}}), cls)
                  .find("CALCULATE_CONFUSION is invalid"),
              std::string::npos);
    EXPECT_EQ(cls.confusion->size64(), 0u);
  }
  // A null label is dropped with ALLOW_MISSING_DEPENDENT 1.
  Outputs out;
  EXPECT_EQ(trainError(kib, nullLabel, trainParams(), out), "<none>");
  std::int32_t total = 0;
  for (std::uint64_t r = 0; r < out.confusion->size64(); ++r) {
    std::int32_t c = 0;
    out.confusion->getColumn(2)->get(r, c);
    total += c;
  }
  EXPECT_EQ(total, 29);
}

TEST(GBDTEntry, PredictionRefusesTablesThatDoNotFitTheModel) {
  CKIB kib;
  Outputs out;
  ASSERT_EQ(trainError(kib, data(2), trainParams(), out), "<none>");
  auto noX = scoreData();
  noX->removeColumn(1);
  auto intX = scoreData();
  intX->getColumn(1)->setName("OLD");
  intX->addColumnNoAddRef(KoltCommonObjects::ColumnBase::create("X", KoltTypes::TypeDefinition(73, 0)));
  for (std::uint64_t r = 0; r < 30; ++r) intX->getColumn(4)->set(r, static_cast<std::int32_t>(r));
  auto res = result3();
  auto p = makeParams({});
  EXPECT_NE(nonFatal([&] { kib.GBDTPREDICT(noX, p, out.model, res); }).find("Column X cannot be found"),
            std::string::npos);
  EXPECT_NE(nonFatal([&] { kib.GBDTPREDICT(intX, p, out.model, res); }).find("is of type INT, which should be DOUBLE"),
            std::string::npos);
  auto broken = out.model;
  broken->getColumn(1)->set(0, std::string("OTHER"));  // no FEATURE_MAP
  auto score = scoreData();
  EXPECT_NE(nonFatal([&] { kib.GBDTPREDICT(score, p, broken, res); }).find("Load GBDT model fails"), std::string::npos);
  // No rows to score: an empty result, even with a broken model.
  auto none = scoreData(0);
  EXPECT_EQ(nonFatal([&] { kib.GBDTPREDICT(none, p, broken, res); }), "<none>");
  EXPECT_EQ(res->size64(), 0u);
}

TEST(GBDTEntry, KeptModelPredictsAsTheModelTable) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  ASSERT_EQ(trainError(kib, data(3), trainParams(), out), "<none>");
  auto none = makeParams({});
  auto fromTable = result3();
  auto d = scoreData();
  ASSERT_EQ(nonFatal([&] { kib.GBDTPREDICT_ANY(d, out.model, none, fromTable); }), "<none>");
  ASSERT_EQ(fromTable->size64(), 30u);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 23, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(out.model, p, st); }), "<none>");
  auto empty = Outputs().model;
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto kept = result3();
  ASSERT_EQ(nonFatal([&] { kib.GBDTPREDICT_ANY(d, empty, withId, kept); }), "<none>");
  ASSERT_EQ(kept->size64(), 30u);
  for (std::uint64_t r = 0; r < 30; ++r) {
    EXPECT_EQ(textAt(kept.get(), 1, r), textAt(fromTable.get(), 1, r)) << r;
    EXPECT_EQ(doubleAt(kept, 2, r), doubleAt(fromTable, 2, r)) << r;
  }
  zfnhost::clearStates();
}

// A hand-written regression model of one tree, base score 0.5: X < 5.5 goes
// to the leaf -0.125, else to 0.09375; `sindex` 2147483648 (bit 31) sends a
// missing X left, 0 sends it right. A NULL cell takes that default branch; a
// cell holding NaN is no value below the threshold and goes right.
TableHandle oneSplitModel(const char* sindex) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"FEATURE_MAP", "1"},
      {"X__KIB_TYPE__DOUBLE", ""},
      {"LABEL_MAP", "0"},
      {"LEARNER_MODEL_PARAM", "3"},
      {"base_score", "0.5"},
      {"num_class", "0"},
      {"num_feaure", "1"},
      {"NAMES", "2"},
      {"name_gbm", "gbtree"},
      {"name_obj", "reg:linear"},
      {"GBTREE_MODEL_PARAM", "4"},
      {"num_feature", "1"},
      {"num_output_group", "1"},
      {"num_trees", "1"},
      {"size_leaf_vector", "0"},
      {"TREE_STRUCT_INFO", "2"},
      {"node_info", "parent,left,right,sindex,info"},
      {"stat_info", "loss_chg,sum_hess,base_weight,leaf_child_cnt"},
      {"TREEPARAM_0", "4"},
      {"num_deleted", "0"},
      {"num_nodes", "3"},
      {"num_roots", "1"},
      {"size_leaf_vector", "0"},
      {"NODE_0_0", "5"},
      {"parent", "-1"},
      {"left", "1"},
      {"right", "2"},
      {"sindex", sindex},
      {"info", "5.5"},
      {"NODE_0_1", "5"},
      {"parent", "-2147483648"},
      {"left", "-1"},
      {"right", "-1"},
      {"sindex", "0"},
      {"info", "-0.125"},
      {"NODE_0_2", "5"},
      {"parent", "0"},
      {"left", "-1"},
      {"right", "-1"},
      {"sindex", "0"},
      {"info", "0.09375"},
      {"STAT_0_0", "4"},
      {"loss_chg", "1"},
      {"sum_hess", "12"},
      {"base_weight", "0"},
      {"leaf_child_cnt", "2"},
      {"STAT_0_1", "4"},
      {"loss_chg", "0"},
      {"sum_hess", "5"},
      {"base_weight", "0"},
      {"leaf_child_cnt", "0"},
      {"STAT_0_2", "4"},
      {"loss_chg", "0"},
      {"sum_hess", "7"},
      {"base_weight", "0"},
      {"leaf_child_cnt", "0"},
      {"TREE_INFO", "1"},
      {"0", "0"}};
  Col idx{"ROW_INDEX", 73, {}}, key{"KEY", 83, {}}, value{"VALUE", 83, {}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    idx.cells.push_back(static_cast<int>(i));
    key.cells.push_back(rows[i].first);
    value.cells.push_back(rows[i].second);
  }
  return makeTable("MODEL", {idx, key, value});
}

TEST(GBDTEntry, NullTakesTheDefaultBranchAndNaNGoesRight) {
  CKIB kib;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* sindex;
    std::vector<const char*> scores;  // of X = 1, NULL, NaN, 9
  };
  for (const Case& c : {Case{"2147483648", {"0.375", "0.375", "0.59375", "0.59375"}},
                        Case{"0", {"0.375", "0.59375", "0.59375", "0.59375"}}}) {
    auto model = oneSplitModel(c.sindex);
    auto d = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}}, {"X", 100, {1.0, Cell(), nan, 9.0}}});
    auto res = result3();
    auto p = makeParams({});
    ASSERT_EQ(nonFatal([&] { kib.GBDTPREDICT_ANY(d, model, p, res); }), "<none>") << c.sindex;
    ASSERT_EQ(res->size64(), 4u);
    for (std::uint64_t r = 0; r < 4; ++r) EXPECT_EQ(textAt(res.get(), 1, r), c.scores[r]) << c.sindex << " row " << r;
  }
}

// Training counts a cell holding a NaN as a value: sorted above every
// number, in the sums of the node it sits in, and on the right of every
// split, as prediction sends it. A NULL is the missing value instead.
//
// Derived by hand (reg:linear, base score 0.5, gradient 0.5 - y, hessian 1,
// lambda 1, learning rate 0.3, one split at depth 0) for X = 1, 2, 3, 4, NaN,
// NaN and y = 0, 0, 10, 10, 0, 0: the root has G = -17, H = 6, gain
// 17^2 / 7. No row is missing, so the column is scanned backward only. The
// NaN cells come first and are never a split point; the split between 2 and
// 3 puts {1, 2} left (G 1, H 2) and {3, 4, NaN, NaN} right (G -18, H 4):
// loss change 1/3 + 324/5 - 289/7 = 23.8476..., the best; the leaves are
// 0.3 * -1/3 = -0.1 and 0.3 * 18/5 = 1.08, and each training row is
// predicted as the leaf it was counted in. (Read as missing values, the NaN
// rows would join {1, 2} on the left, loss change 79.8476..., leaves -0.12
// and 1.9, and prediction would send them right, away from where training
// counted them.) Under a split point taken at a NaN cell (between the
// NaN cells and 4, equally good) every value would go right: an empty left
// leaf under a loss change counted for other rows.
TEST(GBDTEntry, TrainingCountsANaNCellAsAValueThatGoesRight) {
  CKIB kib;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto d = makeTable("DATA", {{"ID", 73, {0, 1, 2, 3, 4, 5}},
                              {"X", 100, {1.0, 2.0, 3.0, 4.0, nan, nan}},
                              {"Y", 100, {0.0, 0.0, 10.0, 10.0, 0.0, 0.0}}});
  Outputs out;
  ASSERT_EQ(trainError(kib, d, {{"HAS_ID", 1, {}, {}}, {"ITER_NUM", 1, {}, {}}, {"MAX_TREE_DEPTH", 0, {}, {}}}, out),
            "<none>");
  // the value of the row `key` that follows the row `block`
  auto after = [&](const std::string& block, const std::string& key) {
    std::uint64_t r = 0;
    while (r < out.model->size64() && textAt(out.model.get(), 1, r) != block) ++r;
    while (r < out.model->size64() && textAt(out.model.get(), 1, r) != key) ++r;
    return r < out.model->size64() ? textAt(out.model.get(), 2, r) : std::string("<none>");
  };
  EXPECT_EQ(after("NODE_0_0", "sindex"), "2147483648");  // column 0, missing values left
  EXPECT_EQ(after("NODE_0_0", "info"), "2.5");
  EXPECT_NEAR(std::stod(after("STAT_0_0", "loss_chg")), 1.0 / 3 + 324.0 / 5 - 289.0 / 7, 1e-12);
  EXPECT_NEAR(std::stod(after("NODE_0_1", "info")), -0.1, 1e-15);
  EXPECT_NEAR(std::stod(after("NODE_0_2", "info")), 1.08, 1e-15);
  auto x = makeTable("DATA", {{"ID", 73, {0, 1, 2, 3, 4, 5}}, {"X", 100, {1.0, 2.0, 3.0, 4.0, nan, nan}}});
  auto res = predict(kib, x, out.model);
  ASSERT_EQ(res->size64(), 6u);
  const char* want[] = {"0.4", "0.4", "1.58", "1.58", "1.58", "1.58"};
  for (std::uint64_t r = 0; r < 6; ++r) EXPECT_EQ(textAt(res.get(), 1, r), want[r]) << r;
}

// A model whose coding cannot be read fails both ways; the table's
// prediction writes its level-1 line first, the kept model's writes none.
TEST(GBDTEntry, KeptModelFailsWithoutTrace) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Outputs out;
  ASSERT_EQ(trainError(kib, data(3), trainParams(), out), "<none>");
  out.model->getColumn(1)->set(0, std::string("OTHER"));  // no FEATURE_MAP
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 23, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(out.model, p, st); }), "<none>");
  auto none = makeParams({});
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto empty = Outputs().model;
  auto d = scoreData();
  std::string tableError, keptError;
  const std::string tableTrace = zfntest::traceOf("ZFN_KIB_GBDT", 1, [&] {
    auto res = result3();
    tableError = nonFatal([&] { kib.GBDTPREDICT_ANY(d, out.model, none, res); });
  });
  const std::string keptTrace = zfntest::traceOf("ZFN_KIB_GBDT", 1, [&] {
    auto res = result3();
    keptError = nonFatal([&] { kib.GBDTPREDICT_ANY(d, empty, withId, res); });
  });
  EXPECT_NE(tableError.find("Load GBDT model fails"), std::string::npos) << tableError;
  EXPECT_NE(keptError.find("Load GBDT model fails"), std::string::npos) << keptError;
  EXPECT_NE(tableTrace.find("Load GBDT model in PreictDriverPop fails"), std::string::npos);
  EXPECT_EQ(keptTrace.find("PreictDriverPop"), std::string::npos) << keptTrace;
  zfnhost::clearStates();
}

// A prediction starts no host job on any thread count: the model's coding
// and trees are read and the rows walked through the trees on the calling
// thread (the column store is not sorted for a prediction), with the same
// results.
TEST(GBDTEntry, PredictionRunsOnTheCallingThread) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  Outputs out;
  ASSERT_EQ(trainError(kib, data(3, 45), trainParams(), out), "<none>");
  auto d = scoreData(45);
  TableHandle one, four;
  for (const double ratio : {0.0, 1.0}) {
    TableHandle res;
    const auto jobs = zfntest::jobsOf([&] { res = predict(kib, d, out.model, {{"THREAD_RATIO", {}, ratio, {}}}); });
    EXPECT_TRUE(jobs.empty()) << ratio << ": " << jobs.size() << " jobs, the first " << jobs.front().method;
    (ratio == 0.0 ? one : four) = res;
  }
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(one->size64(), 45u);
  ASSERT_EQ(four->size64(), 45u);
  for (std::uint64_t r = 0; r < 45; ++r) {
    EXPECT_EQ(textAt(one.get(), 1, r), textAt(four.get(), 1, r)) << r;
    EXPECT_EQ(doubleAt(one, 2, r), doubleAt(four, 2, r)) << r;
  }
}

TEST(GBDTEntry, PerGroupFormsEqualSingleGroupCalls) {
  CKIB kib;
  // Two groups of the binary data; group "g2" trains 3 iterations.
  auto one = data(2);
  Col group{"G", 83, {}}, x{"X", 100, {}}, color{"COLOR", 83, {}}, y{"Y", 83, {}};
  for (int g = 0; g < 2; ++g)
    for (std::uint64_t r = 0; r < 30; ++r) {
      group.cells.push_back(g == 0 ? "g1" : "g2");
      double v = 0;
      one->getColumn(1)->get(r, v);
      x.cells.push_back(v);
      color.cells.push_back(textAt(one.get(), 3, r));
      y.cells.push_back(textAt(one.get(), 4, r));
    }
  auto grouped = makeTable("DATA", {group, x, color, y});
  auto params = makeTable("PARAMS", {{"GROUP_ID", 83, {"g2"}},
                                     {"NAME", 83, {"ITER_NUM"}},
                                     {"INTARGS", 73, {3}},
                                     {"DOUBLEARGS", 100, {Cell()}},
                                     {"STRINGARGS", 83, {Cell()}}});
  auto cv = makeTable("CV", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  auto model = makeTable("MODEL", {{"G", 83, {}}, {"ROW_INDEX", 73, {}}, {"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto errors = makeTable("ERR", {{"G", 83, {}}, {"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.MASSIVE_GBDTTRAIN(grouped, params, cv, model, errors); }), "<none>");
  EXPECT_EQ(errors->size64(), 0u);
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    auto single = makeTable("DATA", {{"X", 100, {}}, {"COLOR", 83, {}}, {"Y", 83, {}}});
    for (std::uint64_t r = 0; r < 30; ++r) {
      single->getColumn(0)->set(r, x.cells[r].d);
      single->getColumn(1)->set(r, x.cells[r].kind == Cell::Null ? std::string() : color.cells[r].s);
      single->getColumn(2)->set(r, y.cells[r].s);
    }
    auto p = makeParams(g == 1 ? std::vector<ParamRow>{{"ITER_NUM", 3, {}, {}}} : std::vector<ParamRow>{});
    auto c = makeTable("CV", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
    auto m = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"KEY", 83, {}}, {"VALUE", 83, {}}});
    ASSERT_EQ(nonFatal([&] { kib.GBDTTRAIN(single, p, c, m); }), "<none>");
    std::vector<std::string> expected, got;
    for (std::uint64_t r = 0; r < m->size64(); ++r)
      expected.push_back(textAt(m.get(), 1, r) + "=" + textAt(m.get(), 2, r));
    for (std::uint64_t r = 0; r < model->size64(); ++r)
      if (textAt(model.get(), 0, r) == (g == 0 ? "g1" : "g2"))
        got.push_back(textAt(model.get(), 2, r) + "=" + textAt(model.get(), 3, r));
    EXPECT_EQ(got, expected);
  }
}

}  // namespace gbdt_entry_test

namespace gbdt_entry_test {

// A training on several threads: the run's own sub-allocator, and the jobs
// of the column store and the split search with their descriptions, in the
// host's parallel context.
TEST(GBDTEntry, TrainingNamesItsAllocatorAndJobs) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  Outputs out;
  std::vector<std::string> allocators;
  std::string msg;
  const auto jobs = zfntest::jobsOf([&] {
    allocators = zfntest::allocatorsOf([&] {
      msg = trainError(kib, data(2), trainParams({{"THREAD_RATIO", {}, 1.0, {}}}), out);
    });
  });
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(msg, "<none>");
  EXPECT_NE(std::find(allocators.begin(), allocators.end(), "KIBGBDTTrain"), allocators.end());
  const struct {
    const char* method;
    const char* details;
  } table[] = {{"ColInitJob", "Initialise columns in simple matrix"},
               {"SplitSearcherJob", "Search the optimal split for each feature"}};
  for (const auto& e : table) EXPECT_TRUE(zfntest::hasJob(jobs, e.method, e.details, "KoltUtils::Parallel"));
  // The same model as on one thread.
  Outputs one;
  ASSERT_EQ(trainError(kib, data(2), trainParams({{"THREAD_RATIO", {}, 0.0, {}}}), one), "<none>");
  ASSERT_EQ(one.model->size64(), out.model->size64());
  for (std::uint64_t r = 0; r < one.model->size64(); ++r)
    EXPECT_EQ(textAt(one.model.get(), 2, r), textAt(out.model.get(), 2, r)) << r;
}

// The column store sorts its five feature columns in min(columns, threads)
// ColInitJob jobs, a lone one on one thread; every level's split search
// starts min(columns, threads) SplitSearcherJob jobs over all five columns,
// also when the tree's column sample keeps only two of them.
TEST(GBDTEntry, TrainingJobsTakeMinOfColumnsAndThreads) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  const auto count = [](const std::vector<zfnhost::test::JobRecord>& jobs, const char* method) {
    return std::count_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.method == method; });
  };
  for (const double sample : {1.0, 0.4}) {
    SCOPED_TRACE(sample);
    std::vector<std::vector<zfnhost::test::JobRecord>> jobs;
    for (const double ratio : {0.0, 1.0}) {
      Outputs out;
      std::string msg;
      jobs.push_back(zfntest::jobsOf([&] {
        msg = trainError(
            kib, data(2),
            trainParams(
                {{"THREAD_RATIO", {}, ratio, {}}, {"COL_SAMPLE_RATE_TREE", {}, sample, {}}, {"SEED", 3, {}, {}}}),
            out);
      }));
      ASSERT_EQ(msg, "<none>");
    }
    const auto levels = count(jobs[0], "SplitSearcherJob");
    EXPECT_GT(levels, 0);
    EXPECT_EQ(count(jobs[0], "ColInitJob"), 1);
    EXPECT_EQ(count(jobs[1], "ColInitJob"), 4);
    EXPECT_EQ(count(jobs[1], "SplitSearcherJob"), 4 * levels);
  }
  zfnhost::test::reloadEnvironment();
}

}  // namespace gbdt_entry_test
