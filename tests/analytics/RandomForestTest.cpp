// Random forests end to end: training and scoring on hidden data against
// scikit-learn and R's randomForest, the bootstrap draws of the 48-bit
// generator, null fills and Gini values by their formulas, determinism over
// threads, the scoring round trips (load modes, blocks, kept forest), the
// votes of hand-written forests, and the errors of bad parameters and
// malformed model tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Execution/Context.h>
#include <qtk/allocator.h>
#include <zfnhost/TestHooks.h>

#include "Classification/RandomForests/DataContainer/RFData.h"
#include "Classification/RandomForests/DecisionTree/RFTree.h"
#include "Classification/RandomForests/Scoring/RFModelTable.h"
#include "../support/JobCapture.h"
#include "../support/SettledResident.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace random_forest_test {

using namespace kibtest;

namespace {

#include "RFFixtures.inc"

// ID, X0 .. X{p-1} (double), Y (integer class or double target).
TableHandle dataTable(const double* x, const void* y, int n, int p, bool classes, bool withTarget = true) {
  std::vector<Col> cols;
  cols.push_back({"ID", 73, {}});
  for (int j = 0; j < p; ++j) cols.push_back({"X" + std::to_string(j), 100, {}});
  if (withTarget) cols.push_back({"Y", static_cast<int>(classes ? 73 : 100), {}});
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i);
    for (int j = 0; j < p; ++j) cols[static_cast<std::size_t>(j) + 1].cells.push_back(x[i * p + j]);
    if (withTarget) {
      if (classes)
        cols.back().cells.push_back(static_cast<const int*>(y)[i]);
      else
        cols.back().cells.push_back(static_cast<const double*>(y)[i]);
    }
  }
  return makeTable("DATA", cols);
}

struct Forest {
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle importance = makeTable("IMP", {{"VARIABLE_NAME", 83, {}}, {"IMPORTANCE", 100, {}}});
  TableHandle oob = makeTable("OUT_OF_BAG", {{"TREE_INDEX", 73, {}}, {"ERROR", 100, {}}});
  TableHandle confusion =
      makeTable("CONFUSION", {{"ACTUAL_CLASS", 83, {}}, {"PREDICTED_CLASS", 83, {}}, {"COUNT", 73, {}}});
};

Forest train(TableHandle& data, std::vector<ParamRow> rows) {
  CKIB kib;
  Forest f;
  auto p = makeParams(rows);
  const std::string msg = nonFatal([&] { kib.RANDOMFOREST_ANY(data, p, f.model, f.importance, f.oob, f.confusion); });
  EXPECT_EQ(msg, "<none>");
  return f;
}

// A forest of 15 classification trees on the training rows of the fixture
// (ids in the first column, Y the label).
Forest classForest(TableHandle& data, int seed) {
  return train(data, {{"HAS_ID", 1, {}, {}},
                      {"SEED", seed, {}, {}},
                      {"TREES_NUM", 15, {}, {}},
                      {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
}

TableHandle score(TableHandle& data, TableHandle& model, std::vector<ParamRow> rows = {}) {
  CKIB kib;
  auto res = result3();
  auto p = makeParams(rows);
  const std::string msg = nonFatal([&] { kib.RANDOMFORESTSCORING(data, p, model, res); });
  EXPECT_EQ(msg, "<none>");
  return res;
}

std::vector<std::string> column(const TableHandle& t, std::size_t c) {
  std::vector<std::string> v;
  for (std::uint64_t r = 0; r < t->size64(); ++r) v.push_back(textAt(t.get(), c, r));
  return v;
}

// Feature indices by descending importance.
std::vector<int> importanceOrder(const Forest& f) {
  std::vector<int> order(f.importance->size64());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return doubleAt(f.importance, 1, a) > doubleAt(f.importance, 1, b); });
  return order;
}

}  // namespace

TEST(RandomForest, ClassifierMatchesSklearnAndR) {
  auto data = dataTable(kClsXtr, kClsYtr, kClsTrain, kClsP, true);
  Forest f = train(data, {{"HAS_ID", 1, {}, {}},
                          {"SEED", 11, {}, {}},
                          {"CATEGORICAL_VARIABLE", {}, {}, "Y"},
                          {"TRY_NUM", kClsTryNum, {}, {}},
                          {"NODE_SIZE", kClsNodeSize, {}, {}}});
  ASSERT_EQ(f.oob->size64(), 100u);
  EXPECT_NEAR(doubleAt(f.oob, 1, 99), kClsROobError, 0.02);
  EXPECT_EQ(f.confusion->size64(), 9u);
  const auto order = importanceOrder(f);
  EXPECT_EQ(order[0], kClsRImportanceOrder[0]);
  EXPECT_EQ(order[1], kClsRImportanceOrder[1]);
  double sum = 0.0;
  for (std::uint64_t r = 0; r < f.importance->size64(); ++r) sum += doubleAt(f.importance, 1, r);
  EXPECT_NEAR(sum, 1.0, 1e-12);

  auto test = dataTable(kClsXte, kClsYte, kClsTest, kClsP, true, false);
  auto res = score(test, f.model);
  ASSERT_EQ(res->size64(), static_cast<std::uint64_t>(kClsTest));
  int right = 0;
  for (int i = 0; i < kClsTest; ++i) right += textAt(res.get(), 1, i) == std::to_string(kClsYte[i]);
  const double accuracy = double(right) / kClsTest;
  EXPECT_NEAR(accuracy, kClsSklearnAccuracy, 0.02);
  EXPECT_NEAR(accuracy, kClsRAccuracy, 0.02);
}

TEST(RandomForest, RegressorMatchesSklearnAndR) {
  auto data = dataTable(kRegXtr, kRegYtr, kRegTrain, kRegP, false);
  Forest f = train(data, {{"HAS_ID", 1, {}, {}},
                          {"SEED", 5, {}, {}},
                          {"TRY_NUM", kRegTryNum, {}, {}},
                          {"NODE_SIZE", kRegNodeSize, {}, {}},
                          {"SPLIT_THRESHOLD", {}, 0.0, {}}});
  EXPECT_EQ(f.confusion->size64(), 0u);
  const auto order = importanceOrder(f);
  EXPECT_EQ(order[0], kRegRImportanceOrder[0]);
  EXPECT_EQ(order[1], kRegRImportanceOrder[1]);
  auto test = dataTable(kRegXte, kRegYte, kRegTest, kRegP, false, false);
  auto res = score(test, f.model);
  double se = 0.0;
  for (int i = 0; i < kRegTest; ++i) {
    const double d = std::stod(textAt(res.get(), 1, i)) - kRegYte[i];
    se += d * d;
  }
  const double rmse = std::sqrt(se / kRegTest);
  EXPECT_NEAR(rmse / kRegSklearnRmse, 1.0, 0.05) << rmse;
  EXPECT_NEAR(rmse / kRegRRmse, 1.0, 0.05) << rmse;
  EXPECT_NEAR(doubleAt(f.oob, 1, 99) / kRegROobRmse, 1.0, 0.05);
}

TEST(RandomForest, TreeIDrawsFromSeedPlusI) {
  ZFN_KIB::rf::RFTreeArgs args;
  args.seed = 7;
  args.numRows = 10;
  args.sampleSize = 6;
  ZFN_KIB::rf::RFGrowInputs in;
  in.args = &args;
  const unsigned* expected[] = {kBootstrapTree0, kBootstrapTree1, kBootstrapTree2};
  for (unsigned i = 0; i < 3; ++i) {
    qtk::rng_48 g;
    g.sRand(ZFN_KIB::rf::treeSeed(args.seed, i));
    const auto counts = ZFN_KIB::rf::bootstrap(in, g);
    EXPECT_EQ(std::vector<std::uint32_t>(counts.begin(), counts.end()),
              std::vector<std::uint32_t>(expected[i], expected[i] + 10))
        << i;
  }
}

// SEED 0 seeds from the host's clock, so fixed clocks (ZFN_NOW_US) repeat a
// call exactly.
TEST(RandomForest, ClockSeedFollowsTheHostClock) {
  zfnhost::test::setNowMicros(1700000000ull * 1000000ull + 999999ull);
  EXPECT_EQ(ZFN_KIB::rf::treeSeed(0, 2), 1700000000ull + 2ull);
  auto data = dataTable(kClsXtr, kClsYtr, 60, kClsP, true);
  const std::vector<ParamRow> rows = {{"TREES_NUM", 3, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}};
  Forest a = train(data, rows), b = train(data, rows);
  EXPECT_EQ(column(a.model, 2), column(b.model, 2));
  zfnhost::test::resetClock();
}

TEST(RandomForest, NullFillsAndGiniByTheirFormulas) {
  using ZFN_KIB::rf::medianFill;
  EXPECT_DOUBLE_EQ(medianFill({1, 9, 4, 7}, false), 5.5);
  EXPECT_DOUBLE_EQ(medianFill({1, 9, 4, 7}, true), 5.0);
  EXPECT_DOUBLE_EQ(medianFill({3, 1, 2}, false), 2.0);
  // class 0 codes {2, 2, 5}, class 1 codes {5, 7}: fills 2 and 5 (ties to the smaller code)
  ZFN_KIB::rf::RFData d;
  d.rows = 6;
  d.target.kind = ZFN_KIB::rf::RFFieldKind::Categorical;
  d.target.values = {0, 0, 0, 1, 1, 1};
  d.target.categories = {"a", "b"};
  ZFN_KIB::rf::RFField f;
  f.kind = ZFN_KIB::rf::RFFieldKind::Categorical;
  f.categories = {"0", "1", "2", "3", "4", "5", "6", "7"};
  f.values = {2, 2, 5, 5, 7, 0};
  f.nulls = {0, 0, 0, 0, 0, 1};
  f.nullCount = 1;
  d.features.push_back(f);
  qtk::rng_48 g;
  ZFN_KIB::rf::fillNulls(d, ZFN_KIB::rf::groupRows(d, qtk::allocator::adaptor_allocator()), g);
  const auto& fills = d.features[0].fills;
  EXPECT_EQ(std::vector<double>(fills.begin(), fills.end()), (std::vector<double>{2, 5}));
  EXPECT_EQ(d.features[0].values[5], 5);
  // Gini with class weights: p = n * w / N; M = 0.5 + 0.25, G = 1 - (2/3)^2 - (1/3)^2
  const double counts[] = {10, 5};
  const auto [gini, mass] = ZFN_KIB::rf::giniIndex(counts, {20, 20}, {1.0, 1.0});
  EXPECT_DOUBLE_EQ(mass, 0.75);
  EXPECT_NEAR(gini, 4.0 / 9.0, 1e-15);
}

// With two or more threads the null filling runs min(threads, features)
// container jobs that claim the fields; a field whose class has no value
// (it draws its fill) is filled after them in field order, so the model is
// the one-thread model.
namespace {

// A classification forest of Y on the ID'd table with a seed, a tree count
// and THREAD_NUMBER; `jobs` gets the call's job list.
Forest trainWithJobs(TableHandle& data, int seed, int trees, int threads, std::vector<zfnhost::test::JobRecord>& jobs) {
  Forest f;
  jobs = zfntest::jobsOf([&] {
    f = train(data, {{"HAS_ID", 1, {}, {}},
                     {"SEED", seed, {}, {}},
                     {"TREES_NUM", trees, {}, {}},
                     {"CATEGORICAL_VARIABLE", {}, {}, "Y"},
                     {"THREAD_NUMBER", threads, {}, {}}});
  });
  return f;
}

}  // namespace

TEST(RandomForest, NullFillingRunsOneContainerJobPerFieldWithTheOneThreadModel) {
  const int n = 120, p = 3;
  std::vector<Col> cols = {{"ID", 73, {}}, {"X0", 100, {}}, {"X1", 100, {}}, {"X2", 100, {}}, {"Y", 73, {}}};
  for (int i = 0; i < n; ++i) {
    const int y = i % 3 == 0 ? 1 : 0;
    cols[0].cells.push_back(i);
    if (i % 7 == 0)
      cols[1].cells.push_back(kibtest::Cell());  // NULL
    else
      cols[1].cells.push_back(kClsXtr[i * kClsP] + y);
    cols[2].cells.push_back(kClsXtr[i * kClsP + 1]);
    if (y == 1)                                  // every row of class 1 null: its fill is drawn
      cols[3].cells.push_back(kibtest::Cell());  // NULL
    else
      cols[3].cells.push_back(kClsXtr[i * kClsP + 2]);
    cols[4].cells.push_back(y);
  }
  auto data = makeTable("DATA", cols);
  auto run = [&](int threads, std::vector<zfnhost::test::JobRecord>& jobs) {
    return trainWithJobs(data, 4, 6, threads, jobs);
  };
  std::vector<zfnhost::test::JobRecord> one, two, eight;
  const Forest a = run(1, one), b = run(2, two), c = run(8, eight);
  const auto accepts = [](const std::vector<zfnhost::test::JobRecord>& jobs) {
    std::size_t k = 0;
    for (const auto& j : jobs) k += j.context == "KIB_KIBDataContainer_Accept";
    return k;
  };
  // the copy and the coding visit the p + 1 fields, the null filling the p
  // features: min(fields, threads) jobs each, none on one thread
  EXPECT_EQ(accepts(one), 0u);
  EXPECT_EQ(accepts(two), 2u + 2u + 2u);
  EXPECT_EQ(accepts(eight), static_cast<std::size_t>(p + 1) * 2 + static_cast<std::size_t>(p));
  EXPECT_EQ(column(a.model, 2), column(b.model, 2));
  EXPECT_EQ(column(a.model, 2), column(c.model, 2));
}

// With 4 threads the training copies the table's 7 columns into the
// container's fields (their nulls recorded) and codes the categorical ones
// in two rounds of min(7, 4) container jobs, before the null filling of the
// 6 features (4 jobs) and the presorting; the model is the one-thread model.
TEST(RandomForest, ContainerCopyAndCodingRunInTheContainersJobs) {
  const int n = 90;
  std::vector<Col> cols = {{"ID", 73, {}}};
  for (int j = 0; j < 6; ++j) cols.push_back({"X" + std::to_string(j), j % 3 == 0 ? 83 : 100, {}});
  cols.push_back({"Y", 73, {}});
  const char* words[] = {"red", "green", "blue"};
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i);
    for (int j = 0; j < 6; ++j) {
      if (j % 3 == 0)
        cols[static_cast<std::size_t>(j) + 1].cells.push_back(words[(i * (j + 1)) % 3]);
      else
        cols[static_cast<std::size_t>(j) + 1].cells.push_back(i % (5 + j) == 0 ? Cell()
                                                                               : Cell(kClsXtr[i * kClsP + j % kClsP]));
    }
    cols.back().cells.push_back(i % 2);
  }
  auto data = makeTable("DATA", cols);
  auto run = [&](int threads, std::vector<zfnhost::test::JobRecord>& jobs) {
    return trainWithJobs(data, 2, 4, threads, jobs);
  };
  std::vector<zfnhost::test::JobRecord> one, four;
  const Forest a = run(1, one), b = run(4, four);
  std::size_t accepts = 0, firstOther = four.size();
  for (std::size_t k = 0; k < four.size(); ++k) {
    if (four[k].context != "KIB_KIBDataContainer_Accept") {
      firstOther = std::min(firstOther, k);
      continue;
    }
    ++accepts;
    EXPECT_EQ(four[k].method, "KIB_KIBDataContainer_Accept");
    EXPECT_EQ(four[k].details, "");
    EXPECT_LT(k, 12u) << "a container job after the training's other jobs";
  }
  EXPECT_EQ(accepts, 4u + 4u + 4u);
  EXPECT_EQ(firstOther, 12u);
  EXPECT_TRUE(zfntest::hasJob(four, "RFTrainingDriverPop::SortFieldJob"));
  for (const auto& j : one) EXPECT_NE(j.context, "KIB_KIBDataContainer_Accept");
  EXPECT_EQ(column(a.model, 2), column(b.model, 2));
}

TEST(RandomForest, SameModelWithOneOrEightThreadsAndCallerTableKept) {
  auto data = dataTable(kClsXtr, kClsYtr, 200, kClsP, true);
  const auto rows = data->size64();
  auto run = [&](int threads) {
    return train(data, {{"HAS_ID", 1, {}, {}},
                        {"SEED", 3, {}, {}},
                        {"TREES_NUM", 12, {}, {}},
                        {"CATEGORICAL_VARIABLE", {}, {}, "Y"},
                        {"THREAD_NUMBER", threads, {}, {}}});
  };
  Forest a = run(1), b = run(8);
  EXPECT_EQ(column(a.model, 2), column(b.model, 2));
  EXPECT_EQ(column(a.oob, 1), column(b.oob, 1));
  EXPECT_EQ(data->size64(), rows);
  EXPECT_EQ(data->getColumnCount(), static_cast<std::size_t>(kClsP + 2));
}

TEST(RandomForest, ScoringRoundTrips) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto data = dataTable(kClsXtr, kClsYtr, 150, kClsP, true);
  Forest f = classForest(data, 9);
  // a few nulls to fill
  auto test = dataTable(kClsXte, kClsYte, 40, kClsP, true, false);
  test->getColumn(1)->setNull(3);
  test->getColumn(2)->setNull(3);
  test->getColumn(4)->setNull(10);
  const auto base = score(test, f.model);
  for (int block : {1, 7, 40, 100})
    for (double ratio : {0.0, 0.5}) {  // one job, several jobs
      const auto other = score(test, f.model, {{"BLOCK_SIZE", block, {}, {}}, {"THREAD_RATIO", {}, ratio, {}}});
      EXPECT_EQ(column(other, 1), column(base, 1)) << block << " " << ratio;
      EXPECT_EQ(column(other, 2), column(base, 2)) << block << " " << ratio;
    }
  const auto mode2 = score(test, f.model, {{"MISSING_REPLACEMENT", 2, {}, {}}});
  EXPECT_EQ(mode2->size64(), 40u);
  // per-class rows, class-major
  const auto verbose = score(test, f.model, {{"VERBOSE", 1, {}, {}}});
  ASSERT_EQ(verbose->size64(), 120u);
  EXPECT_EQ(textAt(verbose.get(), 0, 40), textAt(verbose.get(), 0, 0));
  // the kept forest predicts as the model table
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 2, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(f.model, p, st);
  auto empty = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto res = result3();
  kib.RANDOMFORESTPREDICT_ANY(test, empty, withId, res);
  EXPECT_EQ(column(res, 1), column(base, 1));
  EXPECT_EQ(column(res, 2), column(base, 2));
  zfnhost::clearStates();
  // A state reads its scoring settings before it looks at the model table.
  auto badModel = makeTable("MODEL", {{"ROW_INDEX", 83, {"0", "1"}}, {"TREE_INDEX", 83, {"-1", "0"}}});
  auto badVerbose = makeParams({{"ALGORITHM", 2, {}, {}}, {"VERBOSE", 5, {}, {}}});
  auto st2 = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  EXPECT_NE(
      nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(badModel, badVerbose, st2); }).find("VERBOSE should be either 0 or 1"),
      std::string::npos);
  zfnhost::clearStates();
}

namespace {

const char* kPmmlStart =
    "<PMML version=\"4.0\" xmlns=\"http://www.dmg.org/PMML-4_0\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" >\n<Header copyright=\"Qzv\" >\n";

std::string headerText(bool classification) {
  std::string t = std::string(kPmmlStart) +
                  "<Application name=\"KIB\" version=\"1.1\" />\n</Header>\n<DataDictionary nfields=\"2\" >\n"
                  "<DataField name=\"X\" optype=\"cont\" dataType=\"double\" />\n";
  t += classification ? "<DataField name=\"Y\" optype=\"cat\" dataType=\"integer\" >\n<Value v=\"2\" />\n"
                        "<Value v=\"A\" />\n<Value v=\"B\" />\n</DataField>\n"
                      : "<DataField name=\"Y\" optype=\"cont\" dataType=\"double\" >\n<Value v=\"1\" />\n"
                        "<Value v=\"NULL\" />\n</DataField>\n";
  return t + "</DataDictionary>\n</PMML>";
}

// A tree whose root scores `score`, with the given child nodes (none: a leaf).
std::string leafTree(bool classification, const std::string& score, const std::string& children = "") {
  return std::string(kPmmlStart) +
         "<Application name=\"KIB\" version=\"1.1\" h=\"0\" />\n</Header>\n<DataDictionary nfields=\"2\" >\n"
         "<DataField name=\"X\" optype=\"cont\" dataType=\"double\" />\n<DataField name=\"Y\" optype=\"" +
         (classification ? "cat\" dataType=\"string\"" : "cont\" dataType=\"double\"") +
         " />\n</DataDictionary>\n<TreeModel model=\"Decision Tree\" func=\"" +
         (classification ? "classification" : "regression") +
         "\" alg=\"CART\" nodes=\"1\" >\n<MiningSchema>\n<MiningField name=\"X\" />\n"
         "<MiningField name=\"Y\" usageType=\"predicted\" />\n</MiningSchema>\n<Node id=\"1\" sc=\"" +
         score + "\" n=\"1\" >\n<tp/>\n" + children + "</Node>\n</TreeModel>\n</PMML>";
}

TableHandle modelTable(const std::vector<std::pair<int, std::string>>& docs) {
  Col id{"ROW_INDEX", 73, {}}, tree{"TREE_INDEX", 73, {}}, text{"MODEL_CONTENT", 83, {}};
  for (std::size_t i = 0; i < docs.size(); ++i) {
    id.cells.push_back(static_cast<int>(i));
    tree.cells.push_back(docs[i].first);
    text.cells.push_back(docs[i].second);
  }
  return makeTable("MODEL", {id, tree, text});
}

TableHandle oneRow() { return makeTable("DATA", {{"ID", 73, {7}}, {"X", 100, {1.5}}}); }

}  // namespace

TEST(RandomForest, VotesAndAveragesOfHandWrittenForests) {
  auto data = oneRow();
  auto cls = modelTable(
      {{-1, headerText(true)}, {0, leafTree(true, "A")}, {1, leafTree(true, "B")}, {2, leafTree(true, "B")}});
  auto res = score(data, cls);
  EXPECT_EQ(textAt(res.get(), 1, 0), "B");
  EXPECT_NEAR(doubleAt(res, 2, 0), 2.0 / 3.0, 1e-15);
  auto reg = modelTable({{-1, headerText(false)}, {0, leafTree(false, "1")}, {1, leafTree(false, "3")}});
  res = score(data, reg);
  EXPECT_EQ(textAt(res.get(), 1, 0), "2");
  EXPECT_NEAR(doubleAt(res, 2, 0), std::sqrt(2.0), 1e-15);
}

// Trees the compiler leaves to the walk (a compound predicate) score beside
// compiled ones, all rows at once and in blocks; a missing value stops the
// compiled tree at its root.
TEST(RandomForest, WalkedAndCompiledTreesVoteTogether) {
  auto data = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5}}, {"X", 100, {0.5, 1.5, 2.5, 3.5, Cell()}}});
  const std::string compound =  // X < 1 or X >= 3: B, otherwise A
      "<Node id=\"2\" sc=\"B\" n=\"1\" >\n<cp bop=\"or\" >\n<sp x=\"X\" op=\"lt\" v=\"1\" />\n"
      "<sp x=\"X\" op=\"ge\" v=\"3\" />\n</cp>\n</Node>\n<Node id=\"3\" sc=\"A\" n=\"1\" >\n<tp/>\n</Node>\n";
  const std::string split =  // X < 2: B, X >= 2: A
      "<Node id=\"2\" sc=\"B\" n=\"1\" >\n<sp x=\"X\" op=\"lt\" v=\"2\" />\n</Node>\n"
      "<Node id=\"3\" sc=\"A\" n=\"1\" >\n<sp x=\"X\" op=\"ge\" v=\"2\" />\n</Node>\n";
  auto model = modelTable({{-1, headerText(true)},
                           {0, leafTree(true, "A", compound)},
                           {1, leafTree(true, "B", split)},
                           {2, leafTree(true, "B")}});
  for (int block : {0, 2}) {
    const auto res = score(data, model, {{"BLOCK_SIZE", block, {}, {}}});
    EXPECT_EQ(column(res, 1), (std::vector<std::string>{"B", "B", "A", "B", "B"})) << block;
    for (std::uint64_t r = 0; r < 5; ++r) EXPECT_NEAR(doubleAt(res, 2, r), r == 0 ? 1.0 : 2.0 / 3.0, 1e-15) << r;
  }
}

TEST(RandomForest, MalformedModelTablesAreErrors) {
  auto data = makeTable("DATA", {{"ID", 73, {7, 8}}, {"X", 100, {1.5, 2.5}}});
  const std::string header = headerText(true), tree = leafTree(true, "A");
  const std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>> cases = {
      {"one row", {{-1, header}}},
      {"no header first", {{0, tree}, {1, tree}}},
      {"gap in tree indexes", {{-1, header}, {0, tree}, {2, tree}}},
      {"repeated tree", {{-1, header}, {0, tree}, {1, tree}, {0, tree}}},
      {"score not a label", {{-1, header}, {0, leafTree(true, "C")}}},
      {"truncated header", {{-1, header.substr(0, 150)}, {0, tree}}},
      {"short version text", {{-1, header.substr(0, 170)}, {0, tree}}},
      {"regression tree in a classifier", {{-1, header}, {0, leafTree(false, "1")}}},
  };
  // all rows at once (each job parses its tree) and in blocks (trees parsed first)
  for (const auto& [name, docs] : cases)
    for (int block : {0, 1}) {
      auto model = modelTable(docs);
      auto res = result3();
      auto p = makeParams({{"BLOCK_SIZE", block, {}, {}}});
      CKIB kib;
      const std::string msg = nonFatal([&] { kib.RANDOMFORESTSCORING(data, p, model, res); });
      EXPECT_NE(msg, "<none>") << name << " BLOCK_SIZE " << block;
      EXPECT_NE(msg, "<other>") << name << " BLOCK_SIZE " << block;
    }
}

TEST(RandomForest, ParameterErrors) {
  auto data = dataTable(kClsXtr, kClsYtr, 60, kClsP, true);
  auto call = [&](std::vector<ParamRow> rows) {
    Forest f;
    auto p = makeParams(rows);
    CKIB kib;
    return nonFatal([&] { kib.RANDOMFORESTTRAIN(data, p, f.model, f.importance, f.oob, f.confusion); });
  };
  const std::vector<ParamRow> base = {
      {"HAS_ID", 1, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}, {"TREES_NUM", 3, {}, {}}};
  auto with = [&](ParamRow extra) {
    auto rows = base;
    rows.push_back(extra);
    return rows;
  };
  EXPECT_NE(call(with({"TRY_NUM", 7, {}, {}})).find("TRY_NUM"), std::string::npos);
  EXPECT_NE(call(with({"MAX_DEPTH", 57, {}, {}})).find("MAX_DEPTH"), std::string::npos);
  {
    // Any TREES_NUM from 1 is taken; what the trees need is asked for before
    // they grow, so a count beyond the memory is a memory error.
    qtk::allocator& host = qtk::allocator::global_allocator();
    const std::uint64_t before = host.limit();
    host.set_limit(zfntest::settledResidentBytes() + (std::uint64_t{64} << 20));
    const std::string many =
        call({{"HAS_ID", 1, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}, {"TREES_NUM", 2147483647, {}, {}}});
    host.set_limit(before);
    EXPECT_EQ(many.find("TREES_NUM is invalid"), std::string::npos) << many;
    EXPECT_NE(many.find("TREES_NUM 2147483647 over "), std::string::npos) << many;
    EXPECT_NE(many.find(" needs about "), std::string::npos) << many;
  }
  EXPECT_NE(call(with({"DEPENDENT_VARIABLE", {}, {}, "NOPE"})).find("NOPE"), std::string::npos);
  EXPECT_NE(call(with({"PRIORS", 0, 0.7, {}})), "<other>");
  // priors that add up to 1 leave the third class without one: its trees fail
  // on the missing key; strata share the rest of the sample over the others
  auto priors = with({"PRIORS", 0, 0.5, {}});
  priors.push_back({"PRIORS", 1, 0.5, {}});
  EXPECT_NE(call(priors).find("key does not exist in the map"), std::string::npos) << call(priors);
  priors.back() = {"PRIORS", 1, 0.4, {}};
  EXPECT_EQ(call(priors), "<none>");
  auto strata = with({"STRATA", 0, 0.5, {}});
  EXPECT_EQ(call(strata), "<none>");
  strata.push_back({"STRATA", 1, 0.6, {}});
  EXPECT_NE(call(strata).find("STRATA"), std::string::npos);
  auto prior = with({"PRIORS", 0, 0.6, {}});
  prior.push_back({"PRIORS", 1, 0.6, {}});
  EXPECT_NE(call(prior).find("PRIORS"), std::string::npos);
}

}  // namespace random_forest_test

namespace random_forest_test {

TEST(RandomForest, ModelTablePiecesAndConfusionJson) {
  // a 12,000-byte header gives rows 0, 1, 2 (5000, 5000, 2000 bytes); tree 0 starts at row 3
  auto model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  std::string tree(4999, 't');
  tree += "\xc3\xa9tail";  // a two-byte character across the first cut moves to the next piece
  const qtk::vector<qtk::string> trees{qtk::string(tree)};
  ZFN_KIB::rf::writeForestTable(model.get(), std::string(12000, 'h'), trees);
  ASSERT_EQ(model->size64(), 5u);
  const std::vector<std::size_t> sizes = {5000, 5000, 2000, 4999, 6};
  for (std::uint64_t r = 0; r < 5; ++r) {
    EXPECT_EQ(doubleAt(model, 0, r), static_cast<double>(r));
    EXPECT_EQ(doubleAt(model, 1, r), r < 3 ? -1.0 : 0.0);
    EXPECT_EQ(textAt(model.get(), 2, r).size(), sizes[r]) << r;
  }
  // the two-column confusion table holds the JSON text
  auto data = dataTable(kClsXtr, kClsYtr, 90, kClsP, true);
  Forest f;
  f.confusion = makeTable("CONFUSION", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
  auto p = makeParams({{"HAS_ID", 1, {}, {}}, {"TREES_NUM", 5, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
  CKIB kib;
  ASSERT_EQ(nonFatal([&] { kib.RANDOMFORESTTRAIN(data, p, f.model, f.importance, f.oob, f.confusion); }), "<none>");
  ASSERT_EQ(f.confusion->size64(), 1u);
  const std::string json = textAt(f.confusion.get(), 1, 0);
  EXPECT_EQ(json.rfind("{\"ConfusionMatrix\":{\"ActualCategories\":[\"", 0), 0u) << json;
  EXPECT_NE(json.find("\"Count\":["), std::string::npos);
}

TEST(RandomForest, NullCopiesAreBoundedAndWeightsDrawRows) {
  // 21 predictors, 3 classes: a row of nulls would need 3^21 versions with
  // MISSING_REPLACEMENT 1, more rows than one scoring pass can number
  const int p = 21, n = 30;
  std::vector<double> x(static_cast<std::size_t>(n * p));
  std::vector<int> y(n);
  for (int i = 0; i < n; ++i) {
    y[i] = i % 3;
    for (int j = 0; j < p; ++j) x[static_cast<std::size_t>(i * p + j)] = (i * (j + 3)) % 7 + y[i];
  }
  auto data = dataTable(x.data(), y.data(), n, p, true);
  Forest f = train(data, {{"HAS_ID", 1, {}, {}}, {"TREES_NUM", 3, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
  std::vector<Col> cols = {{"ID", 73, {1}}};
  for (int j = 0; j < p; ++j) cols.push_back({"X" + std::to_string(j), 100, {Cell()}});
  auto nulls = makeTable("DATA", cols), nullsAgain = makeTable("DATA", cols);
  auto res = result3();
  auto p1 = makeParams({});
  CKIB kib;
  const std::string refusal = nonFatal([&] { kib.RANDOMFORESTSCORING(nulls, p1, f.model, res); });
  EXPECT_NE(refusal.find("Memory allocation failed:more than 4294967295 row copies of the null values "
                         "(MISSING_REPLACEMENT 1) exceed the 4294967295 rows one scoring pass holds"),
            std::string::npos)
      << refusal;
  const auto mode2 = score(nullsAgain, f.model, {{"MISSING_REPLACEMENT", 2, {}, {}}});
  EXPECT_EQ(mode2->size64(), 1u);
  // 60000 rows with X2 NULL: 120000 copies, scored in both modes, which make
  // the same versions of a row with one null field
  std::vector<Col> many = {{"ID", 73, {}}};
  for (int j = 0; j < p; ++j) many.push_back({"X" + std::to_string(j), 100, {}});
  for (int i = 0; i < 60000; ++i) {
    many[0].cells.push_back(i);
    for (int j = 0; j < p; ++j)
      many[static_cast<std::size_t>(j) + 1].cells.push_back(j == 2 ? Cell() : Cell(double((i * (j + 3)) % 7 + i % 3)));
  }
  auto sixty = makeTable("DATA", many), sixtyAgain = makeTable("DATA", many);
  const auto one = score(sixty, f.model, {{"MISSING_REPLACEMENT", 1, {}, {}}});
  const auto two = score(sixtyAgain, f.model, {{"MISSING_REPLACEMENT", 2, {}, {}}});
  ASSERT_EQ(one->size64(), 60000u);
  EXPECT_EQ(column(one, 1), column(two, 1));
  EXPECT_EQ(column(one, 2), column(two, 2));
  // a weight column named by WEIGHT_VARIABLE is not a feature; all-zero weights sample uniformly
  std::vector<Col> wcols = {{"ID", 73, {}}, {"X", 100, {}}, {"W", 100, {}}, {"Y", 73, {}}};
  for (int i = 0; i < 40; ++i) {
    wcols[0].cells.push_back(i);
    wcols[1].cells.push_back(double(i % 10));
    wcols[2].cells.push_back(0.0);
    wcols[3].cells.push_back(i % 10 < 5 ? 0 : 1);
  }
  auto weighted = makeTable("DATA", wcols);
  Forest w = train(weighted, {{"HAS_ID", 1, {}, {}},
                              {"TREES_NUM", 4, {}, {}},
                              {"WEIGHT_VARIABLE", {}, {}, "W"},
                              {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
  ASSERT_EQ(w.importance->size64(), 1u);
  EXPECT_EQ(textAt(w.importance.get(), 0, 0), "X");
  EXPECT_DOUBLE_EQ(doubleAt(w.importance, 1, 0), 1.0);
}

}  // namespace random_forest_test

namespace random_forest_test {

// NaN and infinities in features, and an extreme target, train and score
// without harm.
TEST(RandomForest, OddValuesTrainAndScore) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  Col id{"ID", 73, {}}, x{"X", 100, {}}, z{"Z", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 30; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(i % 5 == 0 ? nan : (i % 7 == 0 ? inf : (i % 11 == 0 ? -inf : double(i))));
    z.cells.push_back(i % 4 == 0 ? 1e308 : -1e308 + i);
    // a label that is no number is refused (NonFiniteResultsTest): an
    // extreme one stands in its place
    y.cells.push_back(i == 3 ? 1e300 : double(i % 3));
  }
  auto data = makeTable("DATA", {id, x, z, y});
  Forest f = train(data, {{"HAS_ID", 1, {}, {}}, {"TREES_NUM", 5, {}, {}}, {"SPLIT_THRESHOLD", {}, 0.0, {}}});
  auto test = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {nan, 3.0}}, {"Z", 100, {inf, Cell()}}});
  auto res = result3();
  auto p = makeParams({});
  CKIB kib;
  const std::string msg = nonFatal([&] { kib.RANDOMFORESTSCORING(test, p, f.model, res); });
  EXPECT_NE(msg, "<other>");
}

}  // namespace random_forest_test

namespace random_forest_test {

// A cancelled transaction stops training and scoring with the cancel error,
// on one thread and on several, and the next call runs again.
TEST(RandomForest, CancelledCallsStop) {
  auto data = dataTable(kClsXtr, kClsYtr, 60, kClsP, true);
  for (int threads : {1, 4}) {
    const std::vector<ParamRow> rows = {{"HAS_ID", 1, {}, {}},
                                        {"CATEGORICAL_VARIABLE", {}, {}, "Y"},
                                        {"TREES_NUM", 8, {}, {}},
                                        {"THREAD_NUMBER", threads, {}, {}}};
    Forest f = train(data, rows);
    ASSERT_GT(f.model->size64(), 0u);
    Execution::Context::createSelf();
    zfnhost::test::setCancelFlag(true);
    {
      Forest g;
      auto p = makeParams(rows);
      CKIB kib;
      EXPECT_NE(nonFatal([&] {
                  kib.RANDOMFORESTTRAIN(data, p, g.model, g.importance, g.oob, g.confusion);
                }).find("User canceled"),
                std::string::npos);
      auto res = result3();
      auto q = makeParams({{"THREAD_RATIO", {}, threads > 1 ? 1.0 : 0.0, {}}});
      auto rows = dataTable(kClsXtr, kClsYtr, 60, kClsP, true, false);
      EXPECT_NE(nonFatal([&] { kib.RANDOMFORESTSCORING(rows, q, f.model, res); }).find("User canceled"),
                std::string::npos);
    }
    zfnhost::test::setCancelFlag(false);
    auto rows60 = dataTable(kClsXtr, kClsYtr, 60, kClsP, true, false);
    EXPECT_EQ(score(rows60, f.model, {{"THREAD_RATIO", {}, threads > 1 ? 1.0 : 0.0, {}}})->size64(), 60u);
  }
}

}  // namespace random_forest_test

namespace random_forest_test {

// The host's job list of a forest's training and scoring: every job names
// itself in its method and details, the out-of-bag jobs by their kind, and
// scoring without parsed trees by the job that parses and scores a tree.
TEST(RandomForest, JobsNameThemselvesInTheHostJobList) {
  zfnhost::test::setCoreHint(4);
  auto cls = dataTable(kClsXtr, kClsYtr, 120, kClsP, true);
  auto reg = dataTable(kRegXtr, kRegYtr, 120, kRegP, false);
  const std::vector<ParamRow> common = {{"HAS_ID", 1, {}, {}}, {"TREES_NUM", 6, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}};
  auto with = [&](std::vector<ParamRow> rows) {
    rows.insert(rows.begin(), common.begin(), common.end());
    return rows;
  };
  Forest c, r;
  const auto training = zfntest::jobsOf([&] {
    c = train(cls, with({{"CATEGORICAL_VARIABLE", {}, {}, "Y"}}));
    r = train(reg, with({}));
  });
  auto test = dataTable(kClsXte, kClsYte, 40, kClsP, true, false);
  const auto whole = zfntest::jobsOf([&] { score(test, c.model, {{"THREAD_RATIO", {}, 1.0, {}}}); });
  const auto blocks = zfntest::jobsOf([&] {
    score(test, c.model, {{"THREAD_RATIO", {}, 1.0, {}}, {"BLOCK_SIZE", 20, {}, {}}});
  });
  zfnhost::test::reloadEnvironment();
  struct Expected {
    const std::vector<zfnhost::test::JobRecord>* jobs;
    const char* name;
  };
  const Expected table[] = {
      {&training, "RFTrainingDriverPop::SortFieldJob"},
      {&training, "RFTrainingDriverPop::BuildTreeModelJob"},
      {&training, "Classification OOB calculation Job"},
      {&training, "Regression OOB calculation Job"},
      {&whole, "DeserialiseScoreJob::DeserialiseScoreJob"},
      {&blocks, "RFScoring::DeserialiseJob"},
      {&blocks, "RFScoring::ScoringJob"},
  };
  for (const auto& e : table)
    EXPECT_TRUE(zfntest::hasJob(*e.jobs, e.name, e.name, e.jobs == &training ? "KoltUtils::Parallel" : nullptr))
        << e.name;
  // One out-of-bag job per thread over the 120 rows, in the parallel context
  // with the training's other phases.
  for (const char* oob : {"Classification OOB calculation Job", "Regression OOB calculation Job"})
    EXPECT_EQ(std::count_if(training.begin(), training.end(),
                            [&](const auto& j) { return j.method == oob && j.context == "KoltUtils::Parallel"; }),
              4)
        << oob;
  EXPECT_FALSE(zfntest::hasJob(whole, "RFScoring::ScoringJob"));
  EXPECT_GT(c.oob->size64(), 0u);
  EXPECT_GT(r.oob->size64(), 0u);
}

// A scoring call's whole job list. The thread count is (cores + 1) scaled by
// THREAD_RATIO: 0 gives 1, 1.0 keeps 4 (the hint of 4 leaves 3 cores). The
// copy of the 6 predictor columns runs in the container's job context with
// min(6, threads) jobs (none on one thread); min(threads, 6 trees) jobs in
// the parallel context parse and score the trees, or, in block mode
// (BLOCK_SIZE 20 of 40 rows), parse them once and score each block.
// A scoring pass works in "KIB_RandomForestScoring": 1000 rows of 6 double
// predictors scored by 15 trees in one job hold at once the loaded columns
// (6 x 1000 x (8 + 1 null flag) = 54,000 bytes), the flat rows (1000 x 6 x 8
// = 48,000), the votes (15 x 1000 x 8 = 120,000) and the result pairs (1000
// x (a string and a double) = 40,000 with 64-bit strings): 262,000 bytes; the
// job's leaves (1000 x 4) come and go before the pairs.
TEST(RandomForest, ScoringWorksInTheCallsAllocator) {
  auto cls = dataTable(kClsXtr, kClsYtr, 150, kClsP, true);
  Forest c = classForest(cls, 3);
  auto test = dataTable(kClsXte, kClsYte, kClsTest, kClsP, true, false);
  const std::uint64_t bound =
      6 * 1000 * 9 + 1000 * 6 * 8 + 15 * 1000 * 8 + 1000 * (sizeof(std::string) + sizeof(double));
  std::uint64_t peak = 0;
  for (const auto& r : zfntest::allocatorReportOf([&] { score(test, c.model, {{"THREAD_RATIO", {}, 0.0, {}}}); }))
    if (r.name == "KIB_RandomForestScoring") peak = std::max(peak, r.peakBytes);
  EXPECT_GE(peak, bound);
}

// A training run works in "KIB_RandomForest_Allocator": once its trees have
// grown it holds at once the training container (rows x (p + 1) values of 8
// bytes and null flags of 1), the sorted row lists of the p continuous
// features (p x rows x 4 bytes), the out-of-bag marks (trees x rows bytes)
// and every tree's nodes (the nodes the model's trees list, sizeof(RFNode)
// each, their class counts and texts besides).
TEST(RandomForest, TrainingHoldsItsDataListsAndTreesInTheRunsAllocator) {
  struct Case {
    const char* name;
    const double* x;
    const void* y;
    int p;
    bool classes;
  };
  const Case cases[] = {{"classification", kClsXtr, kClsYtr, kClsP, true},
                        {"regression", kRegXtr, kRegYtr, kRegP, false}};
  constexpr int rows = 200, trees = 10;
  for (const Case& c : cases) {
    auto data = dataTable(c.x, c.y, rows, c.p, c.classes);
    std::vector<ParamRow> params = {{"HAS_ID", 1, {}, {}}, {"SEED", 4, {}, {}}, {"TREES_NUM", trees, {}, {}}};
    if (c.classes) params.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
    Forest f;
    const auto report = zfntest::allocatorReportOf([&] { f = train(data, params); });
    std::string text;
    for (const std::string& piece : column(f.model, 2)) text += piece;
    std::uint64_t nodes = 0;
    for (std::size_t at = text.find("<Node"); at != std::string::npos; at = text.find("<Node", at + 1)) ++nodes;
    ASSERT_GT(nodes, static_cast<std::uint64_t>(trees)) << c.name;
    const std::uint64_t bound = std::uint64_t{rows} * (c.p + 1) * 9 + std::uint64_t{rows} * c.p * 4 +
                                std::uint64_t{trees} * rows + nodes * sizeof(ZFN_KIB::rf::RFNode);
    EXPECT_GE(zfntest::peakBytesOf(report, "KIB_RandomForest_Allocator"), bound) << c.name << ", " << nodes << " nodes";
    // The run's node is a child of the host's global allocator itself.
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [](const auto& r) {
      return r.path == "GlobalAllocator/KIB_RandomForest_Allocator";
    })) << c.name;
  }
}

// A parsed forest's trees live in the allocator of what holds them. The
// trees of a forest of continuous predictors are read straight into their
// compiled form, which holds per node at least its node record (24 bytes)
// and its entry test (16), and beside it the end of the node's score text
// (4): 44 bytes a node ("<Node " counted in the model table's texts). The
// joined texts of the model table (the bytes of its MODEL_CONTENT cells) are
// held while the call scores.
//  - block mode (BLOCK_SIZE 20 of 40 rows): the texts and every tree compiled
//    in "KIB_RandomForestScoring";
//  - all rows at once: the texts there (each job compiles the tree it scores);
//  - a kept forest: every tree compiled, held by the state's node once the
//    state is made.
TEST(RandomForest, ParsedTreesLiveInTheirHoldersAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto cls = dataTable(kClsXtr, kClsYtr, 150, kClsP, true);
  Forest c = classForest(cls, 3);
  std::uint64_t textBytes = 0, nodes = 0;
  for (const std::string& piece : column(c.model, 2)) {
    textBytes += piece.size();
    for (std::size_t at = piece.find("<Node "); at != std::string::npos; at = piece.find("<Node ", at + 1)) ++nodes;
  }
  ASSERT_GT(nodes, 15u);
  auto test = dataTable(kClsXte, kClsYte, 40, kClsP, true, false);
  const auto scoring = [&](std::vector<ParamRow> params) {
    return zfntest::peakBytesOf(zfntest::allocatorReportOf([&] { score(test, c.model, params); }),
                                "KIB_RandomForestScoring");
  };
  EXPECT_GE(scoring({{"THREAD_RATIO", {}, 0.0, {}}, {"BLOCK_SIZE", 20, {}, {}}}), textBytes + nodes * 44);
  EXPECT_GE(scoring({{"THREAD_RATIO", {}, 0.0, {}}}), textBytes);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 2, {}, {}}});
  std::uint64_t kept = 0;
  for (const auto& r : zfntest::allocatorReportOf([&] { kib.CREATE_KIB_MODEL_STATE(c.model, p, st); }))
    if (r.name.rfind("ZFNState:", 0) == 0) kept = r.endBytes;
  EXPECT_GE(kept, nodes * 44);
  zfnhost::clearStates();
}

// The copies null filling makes are listed in the call's allocator: a kept
// forest of 3 classes predicting, with MISSING_REPLACEMENT 1 and one job,
// 1000 rows whose first two of 6 double predictors are null holds at once,
// in the predictor's node, 9 versions of each row (every pair of class
// fills): their columns (9000 x 6 x (8 + 1 null flag) = 486,000 bytes),
// flat rows (9000 x 6 x 8 = 432,000) and leaves (9000 x 4 = 36,000), the
// votes of 15 trees (15 x 1000 x 8 = 120,000) and the lists of the copies
// (8000 copy rows, 1000 rows and 1001 starts, 4 bytes each = 40,004):
// 1,114,004 bytes.
TEST(RandomForest, NullCopiesAreListedInTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto cls = dataTable(kClsXtr, kClsYtr, 150, kClsP, true);
  Forest c = classForest(cls, 3);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 2, {}, {}}, {"THREAD_RATIO", {}, 0.0, {}}, {"MISSING_REPLACEMENT", 1, {}, {}}});
  kib.CREATE_KIB_MODEL_STATE(c.model, p, st);
  auto test = dataTable(kClsXte, kClsYte, kClsTest, kClsP, true, false);
  for (std::uint64_t r = 0; r < test->size64(); ++r) {
    test->getColumn(1)->setNull(r);
    test->getColumn(2)->setNull(r);
  }
  auto empty = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto res = result3();
  const auto report = zfntest::allocatorReportOf([&] { kib.RANDOMFORESTPREDICT_ANY(test, empty, withId, res); });
  EXPECT_EQ(res->size64(), static_cast<std::uint64_t>(kClsTest));
  const std::uint64_t bound = 9000 * 6 * 9 + 9000 * 6 * 8 + 9000 * 4 + 15 * 1000 * 8 + (8000 + 1000 + 1001) * 4;
  EXPECT_GE(zfntest::peakBytesOf(report, "KIB_PredictWithState"), bound);
  zfnhost::clearStates();
}

// The texts of a block's text predictor are coded in the call's allocator:
// a kept forest over a double and a text predictor predicting 1000 rows
// with 1000 distinct 40-character texts holds at once, in the predictor's
// node, the loaded columns (1000 x (8 + 1) and 1000 x (32, the text's string,
// + 1)), the flat rows (1000 x 2 x 8), one job's leaves (1000 x 4), the votes
// of 8 trees (8 x 1000 x 8) and the texts' codes (each at least its key
// string of 32 bytes, its code of 8 and its 41 characters): 9000 + 33000 +
// 16000 + 4000 + 64000 + 81000 = 207,000 bytes.
TEST(RandomForest, TextCodesLiveInTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const char* const kinds[] = {"alpha", "beta", "gamma", "delta"};
  Col id{"ID", 73, {}}, x{"X", 100, {}}, text{"S", 83, {}}, y{"Y", 73, {}};
  for (int i = 0; i < 160; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(0.1 * (i % 17));
    text.cells.push_back(std::string(kinds[i % 4]));
    y.cells.push_back((i % 4 < 2) != (i % 17 < 8) ? 1 : 0);
  }
  auto training = makeTable("DATA", {id, x, text, y});
  Forest f = train(
      training,
      {{"HAS_ID", 1, {}, {}}, {"SEED", 5, {}, {}}, {"TREES_NUM", 8, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 2, {}, {}}, {"THREAD_RATIO", {}, 0.0, {}}});
  kib.CREATE_KIB_MODEL_STATE(f.model, p, st);
  Col qid{"ID", 73, {}}, qx{"X", 100, {}}, qtext{"S", 83, {}};
  for (int i = 0; i < 1000; ++i) {
    qid.cells.push_back(i);
    qx.cells.push_back(0.1 * (i % 17));
    std::string t = "a long category text of forty chars " + std::to_string(1000 + i);
    ASSERT_EQ(t.size(), 40u);
    qtext.cells.push_back(t);
  }
  auto rows = makeTable("DATA", {qid, qx, qtext});
  auto empty = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto res = result3();
  const auto report = zfntest::allocatorReportOf([&] { kib.RANDOMFORESTPREDICT_ANY(rows, empty, withId, res); });
  EXPECT_EQ(res->size64(), 1000u);
  const std::uint64_t bound = 1000 * 9 + 1000 * 33 + 1000 * 2 * 8 + 1000 * 4 + 8 * 1000 * 8 + 1000 * (32 + 8 + 41);
  EXPECT_GE(zfntest::peakBytesOf(report, "KIB_PredictWithState"), bound);
  zfnhost::clearStates();
}

// A pass asks for the memory of its scoring container "ScoringData" (the
// loaded rows and what the pass keeps for each) before it loads the rows:
// with room for the model's texts and 100 KB more, 1000 rows scored by 15
// trees (at least 1000 x (6 x 9 + 6 x 8 + 15 x 8) bytes) are refused, naming
// the container.
TEST(RandomForest, ScoringAsksForItsContainerFirst) {
  auto cls = dataTable(kClsXtr, kClsYtr, 150, kClsP, true);
  Forest c = classForest(cls, 3);
  std::uint64_t textBytes = 0;
  for (const std::string& piece : column(c.model, 2)) textBytes += piece.size();
  auto test = dataTable(kClsXte, kClsYte, kClsTest, kClsP, true, false);
  qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
  const std::uint64_t before = library.limit();
  library.set_limit(library.bytes_in_use() + textBytes + 100000);
  CKIB kib;
  auto res = result3();
  auto p = makeParams({{"THREAD_RATIO", {}, 0.0, {}}});
  const std::string message = nonFatal([&] { kib.RANDOMFORESTSCORING(test, p, c.model, res); });
  library.set_limit(before);
  EXPECT_NE(message.find("ScoringData: scoring 1000 rows with 15 trees needs about "), std::string::npos) << message;
  EXPECT_EQ(score(test, c.model, {{"THREAD_RATIO", {}, 0.0, {}}})->size64(), 1000u);
}

TEST(RandomForest, ScoringJobListFollowsTheThreadCount) {
  zfnhost::test::setCoreHint(4);
  auto cls = dataTable(kClsXtr, kClsYtr, 120, kClsP, true);
  Forest c = train(cls, {{"HAS_ID", 1, {}, {}},
                         {"TREES_NUM", 6, {}, {}},
                         {"THREAD_NUMBER", 4, {}, {}},
                         {"CATEGORICAL_VARIABLE", {}, {}, "Y"}});
  auto test = dataTable(kClsXte, kClsYte, 40, kClsP, true, false);
  using Run = std::vector<std::pair<const char*, int>>;  // job, count
  const char* copy = "KIB_KIBDataContainer_Accept";
  const char* parseScore = "DeserialiseScoreJob::DeserialiseScoreJob";
  const char* parse = "RFScoring::DeserialiseJob";
  const char* scoring = "RFScoring::ScoringJob";
  const struct {
    std::vector<ParamRow> params;
    Run expected;
  } cases[] = {
      {{{"THREAD_RATIO", {}, 0.0, {}}}, {{parseScore, 1}}},
      {{{"THREAD_RATIO", {}, 1.0, {}}}, {{copy, 4}, {parseScore, 4}}},
      {{{"THREAD_RATIO", {}, 0.0, {}}, {"BLOCK_SIZE", 20, {}, {}}}, {{parse, 1}, {scoring, 1}, {scoring, 1}}},
      {{{"THREAD_RATIO", {}, 1.0, {}}, {"BLOCK_SIZE", 20, {}, {}}},
       {{parse, 4}, {copy, 4}, {scoring, 4}, {copy, 4}, {scoring, 4}}},
  };
  for (const auto& k : cases) {
    const auto jobs = zfntest::jobsOf([&] { score(test, c.model, k.params); });
    std::size_t at = 0;
    for (const auto& [name, count] : k.expected)
      for (int i = 0; i < count; ++i, ++at) {
        ASSERT_LT(at, jobs.size()) << name;
        EXPECT_EQ(jobs[at].method, name) << at;
        EXPECT_EQ(jobs[at].context, name == copy ? copy : "KoltUtils::Parallel") << at;
        EXPECT_EQ(jobs[at].details, name == copy ? "" : name) << at;
      }
    EXPECT_EQ(jobs.size(), at);
  }
  zfnhost::test::reloadEnvironment();
}

}  // namespace random_forest_test

namespace random_forest_test {

// A double column is never categorical, whatever its host double type: a
// float feature named in CATEGORICAL_VARIABLE trains the forest that the
// same values in a double column train.
TEST(RandomForest, FloatColumnsNamedCategoricalStayContinuous) {
  auto table = [](int featureType) {
    Col id{"ID", 73, {}}, x{"X", featureType, {}}, z{"Z", 100, {}}, y{"Y", 73, {}};
    for (int i = 0; i < 40; ++i) {
      id.cells.push_back(i);
      x.cells.push_back(0.25 * (i % 8) + (i % 2 == 0 ? 0.5 : 0.0));  // fractions that a whole-number coding merges
      z.cells.push_back(double((i * 7) % 5));
      y.cells.push_back((i % 8) < 4 ? 0 : 1);
    }
    return makeTable("DATA", {id, x, z, y});
  };
  auto asDouble = table(100);
  auto asFloat = table(70);
  const std::vector<ParamRow> common = {{"HAS_ID", 1, {}, {}}, {"SEED", 3, {}, {}}, {"TREES_NUM", 4, {}, {}}};
  std::vector<ParamRow> plain = common, flagged = common;
  plain.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
  flagged.push_back({"CATEGORICAL_VARIABLE", {}, {}, "X"});
  flagged.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
  const Forest want = train(asDouble, plain);
  const Forest got = train(asFloat, flagged);
  EXPECT_EQ(column(got.model, 2), column(want.model, 2));
  EXPECT_EQ(column(got.importance, 1), column(want.importance, 1));
}

}  // namespace random_forest_test
