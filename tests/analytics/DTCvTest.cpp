// Decision-tree evaluation metrics against scikit-learn (fixtures from
// DTCvFixtures.py), their edge cases, and the tree search registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Classification/DecisionTree/Driver/DcMetrics.h"
#include "frame/KIBObj.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "../support/TraceCapture.h"
#include "Classification/DecisionTree/TreeSearchRegistration.h"

#include "DTCvSklearnFixtures.inc"

namespace dt_cv_test {

using namespace ZFN_KIB;

namespace {

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The five output tables of a DECISIONTREE_ANY call with a parameter search.
struct SearchOutputs {
  kibtest::TableHandle model = kibtest::makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  kibtest::TableHandle rules = kibtest::makeTable("RULES", {{"ROW_INDEX", 73, {}}, {"RULES_CONTENT", 83, {}}});
  kibtest::TableHandle conf = kibtest::makeTable("CONFUSION", {{"A", 83, {}}, {"P", 83, {}}, {"N", 73, {}}});
  kibtest::TableHandle stats = kibtest::makeTable("STATS", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
  kibtest::TableHandle cv = kibtest::makeTable(
      "CV", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
};

}  // namespace

TEST(DTCvMetrics, TwoClassesAgainstSklearn) {
  DT::TrueValues t;
  DcScoringPairs pairs;
  const std::size_t n = sizeof(kBinTruth) / sizeof(kBinTruth[0]);
  for (std::size_t i = 0; i < n; ++i) {
    t.texts.push_back(kBinTruth[i] ? "b" : "a");
    pairs.emplace_back(kBinPred[i] ? "b" : "a", kBinConf[i]);
  }
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::TwoClassAuc, t, pairs), kBinAuc, 1e-12);
  // sklearn clips at 1 - (1 - 1e-15) = 9.992e-16 in floating point, the
  // metric at 1e-15: the one confidently wrong row differs by 8e-4 / 40 rows
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::TwoClassNll, t, pairs), kBinNll, 3e-5);
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::ErrorRate, t, pairs), kBinError, 1e-12);
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::TwoClassRmse, t, pairs), kBinRmse, 1e-12);
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::TwoClassMae, t, pairs), kBinMae, 1e-12);
}

TEST(DTCvMetrics, ThreeClassesAgainstSklearn) {
  DT::TrueValues t;
  DcScoringPairs pairs;
  const char* labels[] = {"x", "y", "z"};
  const std::size_t n = sizeof(kMulTruth) / sizeof(kMulTruth[0]);
  for (std::size_t i = 0; i < n; ++i) {
    t.texts.push_back(labels[kMulTruth[i]]);
    for (int j = 0; j < 3; ++j) pairs.emplace_back(labels[j], kMulProb[i * 3 + j]);
  }
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::MultiClassAuc, t, pairs), kMulAuc, 1e-12);
  // sklearn renormalizes the rows, which the rounding left off 1 by up to 1e-6
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::MultiClassNll, t, pairs), kMulNll, 2e-6);
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::ErrorRate, t, pairs), kMulError, 1e-12);
}

TEST(DTCvMetrics, RegressionAgainstSklearn) {
  DT::TrueValues t;
  DcScoringPairs pairs;
  const std::size_t n = sizeof(kRegTruth) / sizeof(kRegTruth[0]);
  for (std::size_t i = 0; i < n; ++i) {
    t.texts.push_back(num(kRegTruth[i]));
    t.numbers.push_back(kRegTruth[i]);
    pairs.emplace_back(num(kRegPred[i]), 0.0);
  }
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::RegressionRmse, t, pairs), kRegRmse, 1e-12);
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::RegressionMae, t, pairs), kRegMae, 1e-12);
}

TEST(DTCvMetrics, EdgeCases) {
  DT::TrueValues t;
  t.texts = {"a", "a"};
  // all positive / all equal scores
  DcScoringPairs p{{"a", 0.8}, {"a", 0.8}};
  EXPECT_EQ(DT::evalMetric(DT::DcMetric::TwoClassAuc, t, p), 1.0);
  DT::TrueValues t2;
  t2.texts = {"a", "b", "a", "b"};
  DcScoringPairs eq{{"a", 0.5}, {"a", 0.5}, {"a", 0.5}, {"a", 0.5}};
  EXPECT_DOUBLE_EQ(DT::evalMetric(DT::DcMetric::TwoClassAuc, t2, eq), 0.5);
  DT::TrueValues none;
  none.texts = {"b", "b"};
  EXPECT_EQ(DT::evalMetric(DT::DcMetric::TwoClassAuc, none, p), 0.0);
  // scores within 1e-10 form one group
  DcScoringPairs close{{"a", 0.8}, {"a", 0.8 + 5e-11}, {"a", 0.3}, {"a", 0.2}};
  DT::TrueValues t3;
  t3.texts = {"b", "a", "a", "b"};
  EXPECT_DOUBLE_EQ(DT::evalMetric(DT::DcMetric::TwoClassAuc, t3, close), 0.625);  // the tied pair counts one half
  DcScoringPairs apart{{"a", 0.8}, {"a", 0.8 + 2e-10}, {"a", 0.3}, {"a", 0.2}};
  EXPECT_DOUBLE_EQ(DT::evalMetric(DT::DcMetric::TwoClassAuc, t3, apart), 0.75);
  // a confidently wrong row is clipped, never 0
  DT::TrueValues wrong;
  wrong.texts = {"b"};
  DcScoringPairs sure{{"a", 1.0}};
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::TwoClassNll, wrong, sure), -std::log(1e-15), 1e-9);
  DcScoringPairs three{{"x", 0.4}, {"y", 0.2}, {"z", 0.4}};
  DT::TrueValues tx;
  tx.texts = {"q"};
  EXPECT_NEAR(DT::evalMetric(DT::DcMetric::MultiClassNll, tx, three), -std::log(1e-15), 1e-9);
  tx.texts = {"z"};
  EXPECT_EQ(DT::evalMetric(DT::DcMetric::ErrorRate, tx, three), 1.0);  // first of the tied classes is predicted
  EXPECT_EQ(DT::worstMetric(DT::DcMetric::TwoClassAuc), -std::numeric_limits<double>::max());
  EXPECT_EQ(DT::worstMetric(DT::DcMetric::ErrorRate), std::numeric_limits<double>::max());
  EXPECT_EQ(DT::evalMetric(static_cast<DT::DcMetric>(9), tx, three), 0.0);
}

namespace {

std::vector<std::string> generated(const CV::CandidateParameter& p) {
  std::vector<std::string> out;
  CV::SequentialParameterSelector sel;
  for (std::uint64_t i = 0; i < p.size(); ++i) {
    std::uint64_t k = i;
    auto w = p.gen(k, sel, qtk::allocator::adaptor_allocator());
    std::ostringstream os;
    w->write(os);
    out.push_back(os.str());
  }
  return out;
}

}  // namespace

TEST(DTCvRegistration, ValuesAndRanges) {
  using kibtest::makeParams;
  auto p = makeParams({{"MAX_DEPTH_VALUES", {}, {}, "{5, 3, 5, 0}"},
                       {"MIN_RECORDS_OF_LEAF_VALUES", {}, {}, "{0}"},
                       {"MIN_RECORDS_OF_LEAF_RANGE", {}, {}, "[0, 2, 6]"},
                       {"MIN_RECORDS_OF_PARENT_RANGE", {}, {}, "[2, , 10]"},
                       {"MAX_BRANCH_RANGE", {}, {}, "[2, 3, 10]"}});
  KibParameters<qtk::string> sp(p.get());
  CV::CandidateMap m;
  const int one = 1;
  int smallest = -1;
  ASSERT_TRUE(DT::registerTreeParamValues<int>("MAX_DEPTH", sp, &one, m, &smallest));
  EXPECT_EQ(smallest, 3);
  EXPECT_EQ(generated(*m["MAX_DEPTH"]), (std::vector<std::string>{"MAX_DEPTH=3;", "MAX_DEPTH=5;"}));
  // all below the bound: ignored, the range is tried next
  EXPECT_FALSE(DT::registerTreeParamValues<int>("MIN_RECORDS_OF_LEAF", sp, &one, m, &smallest));
  ASSERT_TRUE(DT::registerTreeParamRange<int>("MIN_RECORDS_OF_LEAF", sp, &one, true, m, &smallest));
  EXPECT_EQ(smallest, 1);
  EXPECT_EQ(generated(*m["MIN_RECORDS_OF_LEAF"]).size(), 3u);  // 1, 3, 5
  const int two = 2;
  ASSERT_TRUE(DT::registerTreeParamRange<int>("MIN_RECORDS_OF_PARENT", sp, &two, true, m));
  EXPECT_EQ(generated(*m["MIN_RECORDS_OF_PARENT"]).size(), 2u);  // step 8: 2, 10
  ASSERT_TRUE(DT::registerTreeParamRange<int>("MAX_BRANCH", sp, &two, false, m));
  EXPECT_EQ(generated(*m["MAX_BRANCH"]).size(), 9u);  // random search: step 1
  EXPECT_FALSE(DT::registerTreeParamRange<int>("MAX_DEPTH", sp, &one, true, m));
}

TEST(DTCvSearch, GridOverDepthThroughTheEntry) {
  using namespace kibtest;
  Col id{"ID", 73, {}}, x{"X", 100, {}}, c{"C", 83, {}}, cls{"CLASS", 83, {}};
  for (int i = 0; i < 30; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(static_cast<double>((i * 11) % 17));
    c.cells.push_back(i % 2 ? "u" : "v");
    cls.cells.push_back(((i * 11) % 17) > 8 || i % 5 == 0 ? "p" : "q");
  }
  auto data = makeTable("DATA", {id, x, c, cls});
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"ALGORITHM", 3, {}, {}},
                            {"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                            {"FOLD_NUM", 3, {}, {}},
                            {"SEED", 3, {}, {}},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"MAX_DEPTH_VALUES", {}, {}, "{1, 3}"},
                            {"EVALUATION_METRIC", {}, {}, "AUC"}});
  SearchOutputs out;
  CKIB kib;
  // Each fold is scored from a table of columns F_0, F_1, ...: the scoring
  // finds none of the model's fields by name and takes them by position.
  const std::string trace = zfntest::traceOf("KIB_DECISIONTREE", 2, [&] {
    kib.DECISIONTREE_ANY(data, params, out.model, out.rules, out.conf, out.stats, out.cv);
  });
  EXPECT_TRUE(zfntest::inOrder(
      trace, {"cannot find field \"X\" from scoring table.", "cannot find field \"C\" from scoring table."}));
  EXPECT_EQ(trace.find("cannot find some fields"), std::string::npos);
  EXPECT_GT(out.model->size64(), 0u);
  ASSERT_GE(out.stats->size64(), 4u);
  EXPECT_EQ(textAt(out.stats.get(), 0, 0), "timeout");
  EXPECT_EQ(textAt(out.stats.get(), 0, 1), "TEST_AUC");
  bool depth = false;
  for (std::uint64_t r = 0; r < out.cv->size64(); ++r) depth = depth || textAt(out.cv.get(), 0, r) == "MAX_DEPTH";
  EXPECT_TRUE(depth);
}

// A searched value that a tree's own parameter refuses ends the call in the
// first task that reads it: no fold result, no timeout row.
TEST(DTCvSearch, CandidateOutsideTheTreeParameterChecksEndsTheCall) {
  using namespace kibtest;
  Col id{"ID", 73, {}}, x{"X", 100, {}}, cls{"CLASS", 83, {}};
  for (int i = 0; i < 30; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(static_cast<double>((i * 11) % 17));
    cls.cells.push_back(((i * 11) % 17) > 8 ? "p" : "q");
  }
  auto data = makeTable("DATA", {id, x, cls});
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"ALGORITHM", 1, {}, {}},
                            {"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 3, {}, {}},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"DISCRETIZATION_TYPE_VALUES", {}, {}, "{0, 2}"},
                            {"EVALUATION_METRIC", {}, {}, "ERROR_RATE"}});
  SearchOutputs out;
  CKIB kib;
  const std::string msg =
      nonFatal([&] { kib.DECISIONTREE_ANY(data, params, out.model, out.rules, out.conf, out.stats, out.cv); });
  EXPECT_NE(msg.find("DISCRETIZATION_TYPE"), std::string::npos) << msg;
  EXPECT_EQ(out.stats->size64(), 0u);
  EXPECT_EQ(out.model->size64(), 0u);
}

// A candidate the tree cannot grow (MIN_RECORDS_OF_PARENT below twice its
// leaf minimum) scores the worst value on every fold: 1.797e308 each, an
// infinite sum. It stays a candidate with that mean and variance; the finite
// one is chosen.
TEST(DTCvSearch, CandidateOfTheWorstValuesKeepsItsMean) {
  using namespace kibtest;
  Col id{"ID", 73, {}}, x{"X", 83, {}}, cls{"CLASS", 83, {}};
  for (int i = 0; i < 300; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(i % 3 == 0 ? "A" : "B");
    cls.cells.push_back((i % 3 == 0) != (i % 7 == 0) ? "P" : "N");
  }
  auto data = makeTable("DATA", {id, x, cls});
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"ALGORITHM", 3, {}, {}},
                            {"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 3, {}, {}},
                            {"SEED", 1, {}, {}},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"MIN_RECORDS_OF_PARENT", 20, {}, {}},
                            {"MIN_RECORDS_OF_LEAF_VALUES", {}, {}, "{5, 50}"}});
  SearchOutputs out;
  CKIB kib;
  ASSERT_EQ(nonFatal([&] { kib.DECISIONTREE_ANY(data, params, out.model, out.rules, out.conf, out.stats, out.cv); }),
            "<none>");
  std::string json;
  for (std::uint64_t r = 0; r < out.stats->size64(); ++r)
    if (textAt(out.stats.get(), 0, r).rfind("EVAL_RESULTS_", 0) == 0) json += textAt(out.stats.get(), 1, r);
  const std::string worst = "[[1.7976931348623157e+308,1.7976931348623157e+308,1.7976931348623157e+308]]";
  const std::size_t at = json.find(worst);
  ASSERT_NE(at, std::string::npos) << json;
  const std::string stats = ",\"TEST_ERROR_RATE.MEAN\":1e+9999,\"TEST_ERROR_RATE.VAR\":1e+9999,";
  EXPECT_EQ(json.compare(at + worst.size(), stats.size(), stats), 0) << json.substr(at);
  bool leaf5 = false;
  for (std::uint64_t r = 0; r < out.cv->size64(); ++r)
    if (textAt(out.cv.get(), 0, r) == "MIN_RECORDS_OF_LEAF") {
      std::int32_t v = 0;
      out.cv->getColumn(1)->get(r, v);
      leaf5 = v == 5;
    }
  EXPECT_TRUE(leaf5);
}

}  // namespace dt_cv_test

namespace dt_cv_test {

namespace {

// The model text of a DECISIONTREE_ANY call's MODEL table, rows joined.
std::string modelText(const kibtest::TableHandle& model) {
  std::string text;
  for (std::uint64_t r = 0; r < model->size64(); ++r) text += kibtest::textAt(model.get(), 1, r);
  return text;
}

}  // namespace

// The tree trained after a search weighs its classes by the priors the
// caller gave, as the search's own trees do: it is the tree a plain call
// grows with the chosen parameters and those priors (and not the one it
// grows without them).
TEST(DTCvSearch, FinalTreeAfterASearchWeighsTheCallersPriors) {
  using namespace kibtest;
  Col id{"ID", 73, {}}, x{"X", 100, {}}, c{"C", 83, {}}, cls{"CLASS", 83, {}};
  for (int i = 0; i < 90; ++i) {
    const int v = (i * 37) % 90;
    id.cells.push_back(i);
    x.cells.push_back(static_cast<double>(v));
    c.cells.push_back(i % 3 == 0 ? "u" : "v");
    cls.cells.push_back((v < 30) != (i % 7 == 0) || (v > 70 && i % 3 == 0) ? "p" : "q");
  }
  auto data = makeTable("DATA", {id, x, c, cls});
  const std::vector<ParamRow> common = {
      {"HAS_ID", 1, {}, {}}, {"ALGORITHM", 3, {}, {}}, {"SEED", 5, {}, {}}, {"IS_OUTPUT_RULES", 0, {}, {}}};
  const std::vector<ParamRow> priors = {{"p_PRIOR_", {}, 0.85, {}}, {"q_PRIOR_", {}, 0.15, {}}};
  std::vector<ParamRow> search = common;
  search.insert(search.end(), priors.begin(), priors.end());
  search.insert(search.end(), {{"RESAMPLING_METHOD", {}, {}, "stratified_cv"},
                               {"FOLD_NUM", 3, {}, {}},
                               {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                               {"MAX_DEPTH_VALUES", {}, {}, "{1, 2, 4}"},
                               {"EVALUATION_METRIC", {}, {}, "ERROR_RATE"}});
  CKIB kib;
  SearchOutputs searched;
  auto searchParams = makeParams(search);
  ASSERT_EQ(nonFatal([&] {
              kib.DECISIONTREE_ANY(data, searchParams, searched.model, searched.rules, searched.conf, searched.stats,
                                   searched.cv);
            }),
            "<none>");
  int depth = -1;
  for (std::uint64_t r = 0; r < searched.cv->size64(); ++r)
    if (textAt(searched.cv.get(), 0, r) == "MAX_DEPTH") searched.cv->getColumn(1)->get(r, depth);
  ASSERT_GE(depth, 1);
  // plain calls with the chosen depth, with and without the priors
  auto plain = [&](bool withPriors) {
    std::vector<ParamRow> rows = common;
    if (withPriors) rows.insert(rows.end(), priors.begin(), priors.end());
    rows.push_back({"MAX_DEPTH", depth, {}, {}});
    auto params = makeParams(rows);
    SearchOutputs out;
    EXPECT_EQ(nonFatal([&] { kib.DECISIONTREE_ANY(data, params, out.model, out.rules, out.conf, out.stats, out.cv); }),
              "<none>");
    return modelText(out.model);
  };
  const std::string withPriors = plain(true), without = plain(false);
  ASSERT_NE(withPriors, without);  // the priors change the tree
  EXPECT_EQ(modelText(searched.model), withPriors) << "depth " << depth;
}

}  // namespace dt_cv_test
