// The distributed boosted-tree trainer through the loaded plug-in and the
// host's partition runner: 1, 2, 4 and 8 partitions of shuffled rows, with
// the partitions' answers returned shuffled, against one partition and
// against xgboost's "approx" method on the whole table; failures that must
// end the workers; malformed steps sent straight to the worker; the quantile
// summaries' vectors.
#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "KWIPO/gbdt/GBDTHostProxy.h"
#include "KWIPO/gbdt/GBDTWorker.h"
#include "KWIPO/gbdt/QuantileSummary.h"
#include "frame/KIBObj.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"
#include "zfnhost/TestHooks.h"
#include <ZFN/ZFNBase.h>

namespace distributed_gbdt_test {

// One core for the host while it lives (the default settings' case).
struct OneCore {
  OneCore() { zfnhost::test::setCoreHint(1); }
  ~OneCore() { zfnhost::test::reloadEnvironment(); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;
};

using namespace kibtest;

namespace {

#include "DistributedGBDTXgboostFixtures.inc"

zfnhost::Plugin& plugin() {
  static std::unique_ptr<zfnhost::Plugin> p = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  return *p;
}

struct Dataset {
  const char* name;
  std::vector<Col> columns;  // features, then Y
  bool classification;
  double xgbQuality;
};

Dataset regression() {
  Col a{"X0", 100, {}}, b{"X1", 100, {}}, c{"XI", 73, {}}, y{"Y", 100, {}};
  for (int i = 0; i < kRegRows; ++i) {
    a.cells.push_back(kRegX0[i]);
    b.cells.push_back(kRegX1[i]);
    c.cells.push_back(kRegXi[i]);
    y.cells.push_back(kRegY[i]);
  }
  return {"regression", {a, b, c, y}, false, kRegXgbQuality};
}

Dataset binary() {
  Col a{"X0", 100, {}}, b{"X1", 100, {}}, c{"X2", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kBinRows; ++i) {
    a.cells.push_back(kBinX0[i]);
    b.cells.push_back(kBinX1[i]);
    c.cells.push_back(kBinX2[i]);
    y.cells.push_back(kBinY[i]);
  }
  return {"binary", {a, b, c, y}, true, kBinXgbQuality};
}

Dataset multiClass() {
  Col a{"X0", 100, {}}, b{"X1", 100, {}}, c{"X2", 100, {}}, y{"Y", 73, {}};
  for (int i = 0; i < kMultiRows; ++i) {
    a.cells.push_back(kMultiX0[i]);
    b.cells.push_back(kMultiX1[i]);
    c.cells.push_back(kMultiX2[i]);
    y.cells.push_back(kMultiY[i]);
  }
  return {"three classes", {a, b, c, y}, true, kMultiXgbQuality};
}

// PARTITION_ID first, then the rows in an order drawn from `seed`, row i in
// partition i mod parts.
TableHandle partitioned(const std::vector<Col>& cols, int parts, unsigned seed) {
  const std::size_t n = cols.front().cells.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::mt19937 gen(seed);
  std::shuffle(order.begin(), order.end(), gen);
  std::vector<Col> out{{"PARTITION_ID", 83, {}}};
  for (const Col& c : cols) out.push_back({c.name, c.code, {}});
  for (std::size_t i = 0; i < n; ++i) {
    out[0].cells.push_back("P" + std::to_string(i % static_cast<std::size_t>(parts)));
    for (std::size_t c = 0; c < cols.size(); ++c) out[c + 1].cells.push_back(cols[c].cells[order[i]]);
  }
  return makeTable("DATA", out);
}

std::vector<ParamRow> trainParams(const Dataset& d) {
  std::vector<ParamRow> p = {{"ITER_NUM", 10, {}, {}},     {"MAX_DEPTH", 4, {}, {}}, {"ETA", {}, 0.3, {}},
                             {"SKETCH_EPS", {}, 0.1, {}},  {"HAS_ID", 1, {}, {}},    {"SEED", 17, {}, {}},
                             {"DIM_BATCH_SIZE", 5, {}, {}}};
  if (d.classification) p.push_back({"CATEGORICAL_VARIABLE", {}, {}, "Y"});
  return p;
}

struct Training {
  std::string message;
  TableHandle model, importance, confusion;
};

struct DistributedGBDT : ::testing::Test {
  void SetUp() override { plugin(); }
  void TearDown() override {
    zfnhost::test::setShuffledPartitionResults(0);
    zfnhost::SqlRegistry::instance().clearTables();
    zfnhost::clearStates();
  }
  static Training train(const std::vector<ParamRow>& params, const char* table = "D",
                        const char* entry = "DISTRIBUTED_GBDT_ANY") {
    zfnhost::CallArgs args;
    args.addTable(
        makeTable("IN", {{"K", 83, {"data_table", "clone_table"}}, {"S", 83, {"S", "S"}}, {"T", 83, {table, "C"}}})
            .detach());
    args.addTable(makeParams(params).detach());
    if (std::string(entry) == "DISTRIBUTED_GBDT")  // its catalogue row: two columns
      args.addTable(makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}).detach());
    else
      args.addTable(
          makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"TREE_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}).detach());
    args.addTable(makeTable("IMPORTANCE", {{"VARIABLE_NAME", 83, {}}, {"IMPORTANCE", 100, {}}}).detach());
    args.addTable(
        makeTable("CONFUSION", {{"ACTUAL_CLASS", 83, {}}, {"PREDICTED_CLASS", 83, {}}, {"COUNT", 73, {}}}).detach());
    args.addTable(makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}).detach());
    args.addTable(
        makeTable("SELPARAM",
                  {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}})
            .detach());
    const auto outcome = plugin().call(entry, args);
    Training r;
    r.message = outcome.ok() ? std::string() : outcome.message;
    for (auto [slot, target] : {std::pair{2, &r.model}, std::pair{3, &r.importance}, std::pair{4, &r.confusion}}) {
      args.table(slot)->addReference();
      target->adopt(args.table(slot));
    }
    return r;
  }
  static void registerData(const Dataset& d, int parts, unsigned seed = 5) {
    auto t = partitioned(d.columns, parts, seed);
    zfnhost::SqlRegistry::instance().registerPartitioned("S", "D", t.get(), 0);
  }
};

// Scores of the dataset's rows (in their order) by HGBTPREDICT_ANY.
std::vector<std::string> predict(const Dataset& d, const TableHandle& model) {
  std::vector<Col> cols{{"ID", 73, {}}};
  for (std::size_t r = 0; r < d.columns.front().cells.size(); ++r) cols[0].cells.push_back(static_cast<int>(r));
  for (std::size_t c = 0; c + 1 < d.columns.size(); ++c) cols.push_back(d.columns[c]);
  auto data = makeTable("DATA", cols);
  auto params = makeParams({{"THREAD_NUMBER", 1, {}, {}}});
  auto result = result3();
  CKIB kib;
  kib.HGBTPREDICT_ANY(data, model, params, result);
  std::vector<std::string> out;
  for (std::uint64_t r = 0; r < result->size64(); ++r) out.push_back(textAt(result.get(), 1, r));
  return out;
}

// RMSE (regression) or accuracy (classification) of the scores.
double quality(const Dataset& d, const std::vector<std::string>& scores) {
  const auto& y = d.columns.back().cells;
  double s = 0;
  for (std::size_t r = 0; r < scores.size(); ++r) {
    if (d.classification)
      s += scores[r] == std::to_string(y[r].i) ? 1 : 0;
    else
      s += (std::stod(scores[r]) - y[r].d) * (std::stod(scores[r]) - y[r].d);
  }
  return d.classification ? s / static_cast<double>(scores.size()) : std::sqrt(s / static_cast<double>(scores.size()));
}

std::vector<std::string> modelTexts(const TableHandle& model) {
  std::vector<std::string> t;
  for (std::uint64_t r = 0; r < model->size64(); ++r) t.push_back(textAt(model.get(), 2, r));
  return t;
}

}  // namespace

TEST_F(DistributedGBDT, PartitionCountsAgreeWithOnePartitionAndWithXgboost) {
  zfnhost::test::setShuffledPartitionResults(11);
  for (const Dataset& d : {regression(), binary(), multiClass()}) {
    std::vector<std::string> one;
    double oneQuality = 0;
    for (int parts : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(d.name) + " over " + std::to_string(parts) + " partitions");
      registerData(d, parts);
      const Training run = train(trainParams(d));
      ASSERT_EQ(run.message, "");
      EXPECT_EQ(zfnhost::stateCount(), 0u);
      const std::uint64_t K = std::string(d.name) == "three classes" ? 3 : 1;
      EXPECT_EQ(run.model->size64(), 1 + 10 * K);
      const auto scores = predict(d, run.model);
      ASSERT_EQ(scores.size(), d.columns.front().cells.size());
      const double q = quality(d, scores);
      if (d.classification)
        EXPECT_GE(q, d.xgbQuality - 0.02) << "xgboost approx accuracy " << d.xgbQuality;
      else
        EXPECT_LE(q, d.xgbQuality * 1.01) << "xgboost approx RMSE " << d.xgbQuality;
      if (parts == 1) {
        one = scores;
        oneQuality = q;
        continue;
      }
      // the partitions' summaries merge into other cut points than one
      // partition's (a median of medians, a merge of pruned summaries), so
      // the models differ: the fit's quality stays close to one partition's
      // and single predictions move a little
      std::size_t differ = 0;
      double meanDiff = 0;
      for (std::size_t r = 0; r < scores.size(); ++r) {
        if (d.classification)
          differ += scores[r] != one[r] ? 1 : 0;
        else
          meanDiff += std::abs(std::stod(scores[r]) - std::stod(one[r])) / static_cast<double>(scores.size());
      }
      // (measured: RMSE 0.336 .. 0.363 against xgboost's 0.404; accuracies
      // 0.945 .. 0.968 and 0.917 .. 0.923 against 0.938 and 0.927; 10 to 13
      // of 300 or 400 labels differ from one partition's)
      if (d.classification) {
        EXPECT_NEAR(q, oneQuality, 0.02);
        EXPECT_LE(static_cast<double>(differ), 0.05 * static_cast<double>(scores.size()));
      } else {
        EXPECT_NEAR(q, oneQuality, 0.1 * oneQuality);
        EXPECT_LE(meanDiff, 0.02 * 12.0) << "12 is about the spread of the regression target";
      }
    }
  }
}

TEST_F(DistributedGBDT, ShuffledAnswersGiveTheSameModel) {
  const Dataset d = multiClass();
  registerData(d, 4, 5);
  Training plain;
  {
    // the coordinator merges the summaries and writes the model on its own
    // thread: it starts no job of its own
    struct CoreHint {
      CoreHint() { zfnhost::test::setCoreHint(4); }
      ~CoreHint() { zfnhost::test::reloadEnvironment(); }
    } hint;
    const auto jobs = zfntest::jobsOf([&] { plain = train(trainParams(d)); });
    for (const auto& j : jobs) EXPECT_EQ(j.context.rfind("KWIPO_GBDT", 0), std::string::npos) << j.context;
  }
  ASSERT_EQ(plain.message, "");
  {
    // the same call on one core
    OneCore oneCore;
    const Training inlined = train(trainParams(d));
    ASSERT_EQ(inlined.message, "");
    EXPECT_EQ(modelTexts(inlined.model), modelTexts(plain.model));
  }
  for (std::uint64_t seed : {3u, 99u}) {
    zfnhost::test::setShuffledPartitionResults(seed);
    const Training shuffled = train(trainParams(d));
    ASSERT_EQ(shuffled.message, "");
    EXPECT_EQ(modelTexts(shuffled.model), modelTexts(plain.model));
    EXPECT_EQ(zfnhost::stateCount(), 0u);
  }
}

TEST_F(DistributedGBDT, OutputsOfAClassificationRun) {
  const Dataset d = multiClass();
  registerData(d, 2);
  const Training run = train(trainParams(d));
  ASSERT_EQ(run.message, "");
  // the confusion table counts every row once, classes in order
  ASSERT_EQ(run.confusion->size64(), 9u);
  double total = 0;
  for (std::uint64_t r = 0; r < 9; ++r) {
    EXPECT_EQ(textAt(run.confusion.get(), 0, r), std::to_string(r / 3));
    EXPECT_EQ(textAt(run.confusion.get(), 1, r), std::to_string(r % 3));
    total += doubleAt(run.confusion, 2, r);
  }
  EXPECT_EQ(total, kMultiRows);
  ASSERT_EQ(run.importance->size64(), 3u);
  double sum = 0;
  for (std::uint64_t r = 0; r < 3; ++r) sum += doubleAt(run.importance, 1, r);
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_GT(doubleAt(run.importance, 1, 0), doubleAt(run.importance, 1, 2));  // X0 drives the classes
  const std::string header = textAt(run.model.get(), 2, 0);
  EXPECT_NE(header.find("\"nclass\":3"), std::string::npos) << header;
  EXPECT_NE(header.find("\"multi:softmax\""), std::string::npos) << header;
  EXPECT_EQ(header.back(), '}');
  // MAX_DEPTH 0: one leaf per tree
  auto p = trainParams(d);
  p.push_back({"MAX_DEPTH", 0, {}, {}});
  p.erase(p.begin() + 1);
  const Training flat = train(p);
  ASSERT_EQ(flat.message, "");
  EXPECT_NE(textAt(flat.model.get(), 2, 1).find("\"nnode\":1"), std::string::npos);
  // the entry with a two-column model table keeps every JSON text (row index, text)
  const Training two = train(trainParams(d), "D", "DISTRIBUTED_GBDT");
  ASSERT_EQ(two.message, "");
  ASSERT_EQ(two.model->size64(), run.model->size64());
  for (std::uint64_t r = 0; r < two.model->size64(); ++r) {
    EXPECT_EQ(doubleAt(two.model, 0, r), static_cast<double>(r + 1));
    EXPECT_EQ(textAt(two.model.get(), 1, r), textAt(run.model.get(), 2, r));
  }
}

// A partition's data and boosting state live in the state's allocator, made
// in the loading call's "ZFN_KIB_KWIPO_GBDT_WORKER"; every later step works
// in its own call's node. The three classes' 300 rows on one partition hold,
// once the worker is made: three double features (3 x 300 x 8 = 7200 bytes)
// and the label's codes (300 x 4 = 1200), the sample marks (300 x 8 = 2400),
// and per class tree the row order (300 x 8), the score (300 x 8) and the
// gradient pairs (300 x 16): 3 x 9600 = 28800; together 39600 bytes. Each
// of the 10 iterations samples half the rows by shuffling the 300 row
// numbers in its call's node (2400 bytes).
TEST_F(DistributedGBDT, PartitionStateAndStepsWorkInTheWorkersAllocators) {
  const Dataset d = multiClass();
  registerData(d, 1);
  auto params = trainParams(d);
  params.push_back({"ROW_SAMPLE_RATE", {}, 0.5, {}});
  Training run;
  const auto report = zfntest::allocatorReportOf([&] { run = train(params); });
  ASSERT_EQ(run.message, "");
  EXPECT_GE(zfntest::peakBytesOf(report, "ZFN_KIB_KWIPO_GBDT_WORKER"), 39600u);
  std::size_t sampling = 0;
  for (const auto& r : report)
    if (r.name == "ZFN_KIB_KWIPO_GBDT_WORKER" && r.peakBytes >= 2400) ++sampling;
  EXPECT_GE(sampling, 1u + 10u) << "the loading call and the 10 iterations";
  EXPECT_EQ(zfnhost::stateCount(), 0u);
}

TEST_F(DistributedGBDT, SamplingPruningAndCategoricalColumns) {
  // the binary table with a text column (nulls on some rows) and an integer
  // category column that carry the first feature's sign
  Dataset d = binary();
  Col text{"G", 83, {}}, code{"K", 73, {}};
  for (int i = 0; i < kBinRows; ++i) {
    text.cells.push_back(i % 7 == 0 ? Cell() : Cell(kBinX0[i] > 0 ? "pos" : "neg"));
    code.cells.push_back(kBinX0[i] > 1 ? 2 : (kBinX0[i] > -1 ? 1 : 0));
  }
  d.columns.insert(d.columns.begin(), {text, code});
  d.columns.erase(d.columns.begin() + 2);  // X0 itself is left out
  registerData(d, 4);
  auto p = trainParams(d);
  for (const ParamRow& r : std::vector<ParamRow>{{"ROW_SAMPLE_RATE", {}, 0.7, {}},
                                                 {"COL_SAMPLE_RATE_BYTREE", {}, 0.8, {}},
                                                 {"COL_SAMPLE_RATE_BYSPLIT", {}, 0.7, {}},
                                                 {"GAMMA", {}, 0.5, {}},
                                                 {"NODE_WEIGHT_CONSTRAINT", {}, 0.4, {}},
                                                 {"CATEGORICAL_VARIABLE", {}, {}, "K"}})
    p.push_back(r);
  const Training a = train(p);
  ASSERT_EQ(a.message, "");
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  const std::string header = textAt(a.model.get(), 2, 0);
  EXPECT_NE(header.find("\"typ\":[83,73,100,100,73]"), std::string::npos) << header;
  EXPECT_NE(header.find("[\"neg\",\"pos\"]"), std::string::npos) << header;
  const double q = quality(d, predict(d, a.model));
  EXPECT_GT(q, 0.85);
  // sampled runs repeat with the same SEED, whatever order the answers come in
  zfnhost::test::setShuffledPartitionResults(5);
  const Training b = train(p);
  ASSERT_EQ(b.message, "");
  EXPECT_EQ(modelTexts(a.model), modelTexts(b.model));
}

// Every batch of a depth level sends its three steps (summaries, continuous
// bins, categorical bins) whatever kinds its columns have, empty request
// lists included, and the level its SPLIT: with one tree and one batch per
// level, a level of depth adds four steps, each run as one job per partition
// (two partitions on two cores).
TEST_F(DistributedGBDT, EveryBatchSendsBothBinStepsWhateverItsColumns) {
  zfnhost::test::setCoreHint(2);
  const Dataset full = regression();  // X0, X1, XI, Y
  struct Mix {
    const char* name;
    std::vector<std::size_t> columns;
    bool categoricalXI;
  } mixes[] = {
      {"continuous columns only", {0, 1, 3}, false},
      {"a categorical column only", {2, 3}, true},
      {"both kinds", {0, 1, 2, 3}, true},
  };
  for (const Mix& m : mixes) {
    SCOPED_TRACE(m.name);
    Dataset d = full;
    d.columns.clear();
    for (std::size_t c : m.columns) d.columns.push_back(full.columns[c]);
    registerData(d, 2);
    std::size_t jobs[2] = {0, 0};
    for (int depth : {0, 1}) {
      std::vector<ParamRow> p = {{"ITER_NUM", 1, {}, {}},
                                 {"MAX_DEPTH", depth, {}, {}},
                                 {"DIM_BATCH_SIZE", 0, {}, {}},
                                 {"HAS_ID", 1, {}, {}},
                                 {"SEED", 17, {}, {}}};
      if (m.categoricalXI) p.push_back({"CATEGORICAL_VARIABLE", {}, {}, "XI"});
      zfnhost::test::clearJobLog();
      zfnhost::test::setJobLogEnabled(true);
      const Training run = train(p);
      zfnhost::test::setJobLogEnabled(false);
      ASSERT_EQ(run.message, "");
      for (const auto& j : zfnhost::test::jobLog()) jobs[depth] += j.context == "zfnhost::runEntryPerPartition" ? 1 : 0;
    }
    EXPECT_EQ(jobs[1] - jobs[0], 2u * 4u) << jobs[0] << " partition jobs at depth 0, " << jobs[1] << " at depth 1";
  }
  zfnhost::test::clearJobLog();
  zfnhost::test::reloadEnvironment();
}

TEST_F(DistributedGBDT, FailuresEndTheWorkersAndWriteNothing) {
  const Dataset d = binary();
  registerData(d, 3);
  // a categorical column that is null on every partition
  auto nulls = partitioned(d.columns, 3, 5);
  auto* c = KoltCommonObjects::ColumnBase::create("CAT", KoltTypes::TypeDefinition(83, 0));
  for (std::uint64_t r = 0; r < nulls->size64(); ++r) c->setNull(r);
  nulls->insertColumn(1, c);
  c->release();
  zfnhost::SqlRegistry::instance().registerPartitioned("S", "NULLCAT", nulls.get(), 0);
  // a feature of another type on one partition: the workers disagree
  auto mixed = partitioned(d.columns, 2, 5);
  auto partA = makeTable("DATA", {{"PARTITION_ID", 83, {"A", "A"}}, {"X0", 100, {1.0, 2.0}}, {"Y", 73, {0, 1}}});
  auto partB = makeTable("DATA", {{"PARTITION_ID", 83, {"B", "B"}}, {"X0", 83, {"u", "v"}}, {"Y", 73, {1, 0}}});
  zfnhost::SqlRegistry::instance().registerTable("S", "MIXED", {partA.get(), partB.get()});
  auto onlyY = makeTable("DATA", {{"PARTITION_ID", 83, {"A", "B"}}, {"Y", 73, {0, 1}}});
  zfnhost::SqlRegistry::instance().registerPartitioned("S", "ONLYY", onlyY.get(), 0);
  (void)mixed;

  struct Case {
    const char* table;
    std::vector<ParamRow> extra;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"D", {{"BASE_SCORE", {}, 1.0, {}}}, "BASE_SCORE must in range (0, 1) for binary classification."},
      {"D", {{"DIM_BATCH_SIZE", -1, {}, {}}}, "DIM_BATCH_SIZE must not be negative"},
      // the workers' REFINE misses the column's key
      {"NULLCAT", {}, "key does not exist in the map"},
      {"MIXED", {}, "continuous column"},
      {"ONLYY", {}, "not enough columns"},
      {"NOPE", {}, "does not exist"},
      {"", {}, "table does not exist"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.table) + ": " + k.message);
    auto p = trainParams(d);
    p.erase(std::remove_if(p.begin(), p.end(), [](const ParamRow& r) { return r.name == "DIM_BATCH_SIZE"; }), p.end());
    for (const auto& e : k.extra) p.push_back(e);
    const Training run = train(p, k.table);
    EXPECT_NE(run.message.find(k.message), std::string::npos) << run.message;
    EXPECT_NE(run.message.find("73001700"), std::string::npos) << run.message;
    EXPECT_EQ(zfnhost::stateCount(), 0u);
    EXPECT_EQ(run.model->size64(), 0u);
    EXPECT_EQ(run.importance->size64(), 0u);
  }
}

namespace {

int fakePartition(const char*, int& partition, std::string&) {
  partition = 0;
  return 0;
}

TableHandle control(const std::vector<ParamRow>& rows) {
  std::vector<ParamRow> all = {{"UUID", {}, {}, "run"}};
  all.insert(all.end(), rows.begin(), rows.end());
  return makeParams(all, "CTRL");
}

TableHandle outTable() {
  return makeTable("OUT_DATA", {{"COL_0", 73, {}},
                                {"COL_1", 73, {}},
                                {"COL_2", 73, {}},
                                {"COL_3", 100, {}},
                                {"COL_4", 100, {}},
                                {"COL_5", 100, {}},
                                {"COL_6", 100, {}},
                                {"COL_7", 83, {}},
                                {"COL_8", 83, {}},
                                {"COL_9", 73, {}}});
}

// The worker's STEP `name` on `data`, the control rows after it, into a
// fresh output table `out`; the error it raised, or "<none>".
std::string runStep(CKIB& kib, const TableHandle& data, const char* name, const std::vector<ParamRow>& ctrl,
                    const TableHandle& in, TableHandle& out) {
  std::vector<ParamRow> rows = {{"STEP", {}, {}, name}};
  rows.insert(rows.end(), ctrl.begin(), ctrl.end());
  out = outTable();
  return nonFatal([&] { kib.DISTRIBUTED_GBDT_WORKER(data, control(rows), in, out); });
}

// IN_DATA rows of (COL_0 .. COL_4, COL_5, COL_6).
TableHandle inTable(const std::vector<std::vector<Cell>>& rows) {
  std::vector<Col> cols = {{"COL_0", 73, {}}, {"COL_1", 73, {}},  {"COL_2", 73, {}}, {"COL_3", 73, {}},
                           {"COL_4", 73, {}}, {"COL_5", 100, {}}, {"COL_6", 83, {}}};
  for (const auto& r : rows)
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c].cells.push_back(c < r.size() ? r[c] : Cell());
  return makeTable("IN_DATA", cols);
}

}  // namespace

// A partition beyond what the library may still take is refused before it
// is read: 1000 rows of 2 double columns ask for 1000 x (2 x 9 + 16) =
// 34000 bytes, 16000 are left.
TEST_F(DistributedGBDT, LoadingAsksForThePartitionsMemoryFirst) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  kib.GetPartitionId = &fakePartition;
  Col x{"X", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 1000; ++i) {
    x.cells.push_back(i * 0.5);
    y.cells.push_back(i % 7 * 1.0);
  }
  auto data = makeTable("DATA", {x, y});
  auto out = outTable();
  qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
  const std::uint64_t before = library.limit();
  library.set_limit(library.bytes_in_use() + 16000);
  const std::string message = nonFatal([&] {
    kib.DISTRIBUTED_GBDT_WORKER(data, control({{"STEP", {}, {}, "LOAD"}, {"HAS_ID", 0, {}, {}}}), inTable({}), out);
  });
  library.set_limit(before);
  EXPECT_NE(message.find("the data of a distributed boosting partition"), std::string::npos) << message;
  EXPECT_EQ(out->size64(), 0u);
}

TEST_F(DistributedGBDT, MalformedStepsAreErrorsOnly) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  kib.GetPartitionId = &fakePartition;
  auto data = makeTable(
      "DATA", {{"X", 100, {1.0, 2.0, 3.0, 4.0}}, {"C", 73, {1, 2, 1, Cell()}}, {"Y", 100, {1.0, 2.0, 3.0, 4.0}}});
  auto step = [&](const char* name, const std::vector<ParamRow>& ctrl, const TableHandle& in) {
    std::vector<ParamRow> rows = {{"STEP", {}, {}, name}};
    rows.insert(rows.end(), ctrl.begin(), ctrl.end());
    auto out = outTable();
    return nonFatal([&] { kib.DISTRIBUTED_GBDT_WORKER(data, control(rows), in, out); });
  };
  const auto none = inTable({});
  const std::string kWorker = "73001701";
  // steps before LOAD: no state
  EXPECT_NE(step("INIT_ITERATION", {}, none).find("there is no state run_0"), std::string::npos);
  EXPECT_NE(step("LOAD ", {}, none).find("invalid command"), std::string::npos);
  ASSERT_EQ(step("LOAD", {{"HAS_ID", 0, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "C"}}, none), "<none>");
  EXPECT_EQ(zfnhost::stateCount(), 1u);
  // a second LOAD of the same run and partition
  EXPECT_NE(step("LOAD", {{"HAS_ID", 0, {}, {}}}, none), "<none>");
  // out of order, out of list
  EXPECT_NE(step("INIT", {{"DEPD_VAR_NUM", 1, {}, {}}, {"TASK_TYPE", 1, {}, {}}, {"INIT_SCORE", {}, 0.5, {}}}, none)
                .find("INIT before REPLACE_NULL"),
            std::string::npos);
  EXPECT_NE(step("SPLIT", {}, none).find("before INIT"), std::string::npos);
  EXPECT_NE(step("REFINE", {}, inTable({{7, 0, 1}})).find("outside"), std::string::npos);
  EXPECT_NE(step("REFINE", {}, inTable({{1, 0, 1}})).find("key does not exist"), std::string::npos);
  ASSERT_EQ(step("REFINE", {}, inTable({{1, 0, 1}, {1, 1, 2}})), "<none>");
  EXPECT_NE(step("REFINE", {}, inTable({{1, 0, 1}, {1, 1, 2}})).find("a second REFINE"), std::string::npos);
  EXPECT_NE(step("REPLACE_NULL", {}, inTable({{2, 0, {}, {}, {}, 1.0}})).find("outside"), std::string::npos);
  ASSERT_EQ(step("REPLACE_NULL", {}, inTable({{0, 0, {}, {}, {}, 2.5}, {1, 0, 1}})), "<none>");
  EXPECT_NE(step("INIT", {{"DEPD_VAR_NUM", 1, {}, {}}, {"TASK_TYPE", 4, {}, {}}, {"INIT_SCORE", {}, 0.5, {}}}, none)
                .find("invalid TASK_TYPE"),
            std::string::npos);
  EXPECT_NE(step("INIT", {{"DEPD_VAR_NUM", 1, {}, {}}, {"TASK_TYPE", 2, {}, {}}, {"INIT_SCORE", {}, 0.5, {}}}, none)
                .find("categorical dependent"),
            std::string::npos);
  ASSERT_EQ(step("INIT", {{"DEPD_VAR_NUM", 1, {}, {}}, {"TASK_TYPE", 1, {}, {}}, {"INIT_SCORE", {}, 0.5, {}}}, none),
            "<none>");
  EXPECT_NE(step("INIT", {{"DEPD_VAR_NUM", 1, {}, {}}, {"TASK_TYPE", 1, {}, {}}, {"INIT_SCORE", {}, 0.5, {}}}, none)
                .find("a second INIT"),
            std::string::npos);
  EXPECT_NE(step("REFINE", {}, none).find("after INIT"), std::string::npos);
  ASSERT_EQ(step("INIT_ITERATION", {{"SEED", 3, {}, {}}, {"ROW_SAMPLE_RATE", {}, 1.0, {}}}, none), "<none>");
  // requests naming trees, leaves or columns the worker does not have
  const std::vector<std::pair<const char*, TableHandle>> bad = {
      {"SPLIT", inTable({{0, 1, 0, 0, {}, 2.0}})},
      {"SPLIT", inTable({{1, 0, 0, 0, {}, 2.0}})},
      {"SPLIT", inTable({{0, 0, 2, 0, {}, 2.0}})},
      {"SPLIT", inTable({{0, 0, 0, 0, {}, 2.0}, {0, 0, 0, 0, {}, 3.0}})},
      {"GEN_CONT_BINS", inTable({{5, 0, 0, 0}})},
      {"GEN_CONT_BINS", inTable({{0, 0, 0, 1}})},
      {"GEN_CONT_BINS", inTable({{0, {}, {}, {}, {}, 1.0}})},
      {"GEN_CATE_BINS", inTable({{0, 0, 0, 1, 1}})},
      {"GEN_CATE_BINS", inTable({{0, 0, 3, 0, 2}})},
      {"GEN_CATE_BINS", inTable({{-1, 0, 0, 1, 2}})},
      {"ASSIGN_WEIGHTS", inTable({{0, {}, {}, {}, {}, 0.1}, {1, {}, {}, {}, {}, 0.2}})},
      {"ASSIGN_WEIGHTS", inTable({{3, {}, {}, {}, {}, 0.1}})},
  };
  for (const auto& [name, in] : bad) {
    SCOPED_TRACE(name);
    const std::string msg = step(name, {}, in);
    EXPECT_NE(msg.find(kWorker), std::string::npos) << msg;
  }
  EXPECT_NE(step("GEN_SUMMARIES_BY_SIZE", {{"SIZE", 10, {}, {}}}, inTable({{1, 0, 0, 0}})).find(kWorker),
            std::string::npos);
  EXPECT_NE(step("GEN_SUMMARIES_BY_SIZE", {{"SIZE", 10, {}, {}}}, inTable({{0, 0, 4, 0}})).find(kWorker),
            std::string::npos);
  // well-formed requests still answer after the refusals
  // more bins than the column's two categories: the others stay empty
  EXPECT_EQ(step("GEN_CATE_BINS", {}, inTable({{0, 0, 0, 1, 9}})), "<none>");
  // so many bins that they cannot be held (64 requests of 2^31 - 1 bins):
  // refused before they are made
  std::vector<std::vector<Cell>> huge;
  for (int u = 0; u < 64; ++u) huge.push_back({u, 0, 0, 1, std::numeric_limits<int>::max()});
  EXPECT_NE(step("GEN_CATE_BINS", {}, inTable(huge)).find("categorical histograms of a distributed boosting step"),
            std::string::npos);
  EXPECT_EQ(step("GEN_CONT_BINS", {}, inTable({{0, 0, 0, 0}, {0, {}, {}, {}, {}, 3.0}, {0, {}, {}, {}, {}, 2.0}})),
            "<none>");
  EXPECT_EQ(step("SPLIT", {}, inTable({{0, 0, 0, 0, {}, 2.5}})), "<none>");
  EXPECT_EQ(step("ASSIGN_WEIGHTS", {}, inTable({{1, {}, {}, {}, {}, 0.2}, {0, {}, {}, {}, {}, 0.1}})), "<none>");
  EXPECT_EQ(step("CONFUSION_MATRIX", {}, none), "<none>");
  EXPECT_EQ(step("FINALIZE", {}, none), "<none>");
  EXPECT_EQ(zfnhost::stateCount(), 0u);
  EXPECT_EQ(step("FINALIZE", {}, none), "<none>");
  // no partition: the worker runs outside a partition run
  kib.GetPartitionId = nullptr;
  EXPECT_NE(step("LOAD", {{"HAS_ID", 0, {}, {}}}, none).find(kWorker), std::string::npos);
}

// REFINE's replacement candidates of continuous columns on one partition:
// per class the median of the class's non-null values (numpy.median: class
// 0 of X [3, 4, 5] gives 4, class 1 of X [1, 1.5, 9, 2] gives 1.75), the
// class codes ascending; equal values count in row order, so Z's class 0
// [-0.0, 0.0, 7] has the median 0.0 of row 2, not the -0.0 of row 0.
TEST_F(DistributedGBDT, RefineSendsTheMediansOfEachClass) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  kib.GetPartitionId = &fakePartition;
  auto data = makeTable("DATA", {{"X", 100, {3.0, 1.0, 4.0, 1.5, 5.0, 9.0, 2.0, Cell()}},
                                 {"Z", 100, {-0.0, 1.0, 0.0, 2.0, 7.0, 3.0, 4.0, Cell()}},
                                 {"Y", 73, {0, 1, 0, 1, 0, 1, 1, 0}}});
  auto run = [&](const char* name, const std::vector<ParamRow>& ctrl, const TableHandle& in, TableHandle& out) {
    return runStep(kib, data, name, ctrl, in, out);
  };
  TableHandle out;
  ASSERT_EQ(run("LOAD", {{"HAS_ID", 0, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}}, inTable({}), out), "<none>");
  ASSERT_EQ(run("REFINE", {}, inTable({{2, 0, 0}, {2, 1, 1}}), out), "<none>");
  // (column, class, median) in row order
  const std::vector<std::vector<double>> expected = {{0, 0, 4.0}, {0, 1, 1.75}, {1, 0, 0.0}, {1, 1, 2.5}};
  ASSERT_EQ(out->size64(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(doubleAt(out, 0, r), expected[r][0]);
    EXPECT_EQ(doubleAt(out, 2, r), expected[r][1]);
    EXPECT_EQ(doubleAt(out, 3, r), expected[r][2]);
    EXPECT_EQ(std::signbit(doubleAt(out, 3, r)), std::signbit(expected[r][2]));
  }
  EXPECT_EQ(run("FINALIZE", {}, inTable({}), out), "<none>");
}

// A NaN value ranks after every number in REFINE's medians: by hand, W's
// class 0 values (rows 0, 2, 4, 7) NaN, 2, 6, 1 sort to 1, 2, 6, NaN (median
// 4) and class 1's (rows 1, 3, 5, 6) 3, NaN, 5, 8 to 3, 5, 8, NaN (6.5);
// V holds the same values of each class in other rows.
TEST_F(DistributedGBDT, RefineRanksANanAfterEveryNumber) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  kib.GetPartitionId = &fakePartition;
  const double nan = std::nan("");
  auto data = makeTable("DATA", {{"W", 100, {nan, 3.0, 2.0, nan, 6.0, 5.0, 8.0, 1.0}},
                                 {"V", 100, {2.0, nan, 1.0, 8.0, nan, 3.0, 5.0, 6.0}},
                                 {"Y", 73, {0, 1, 0, 1, 0, 1, 1, 0}}});
  auto run = [&](const char* name, const std::vector<ParamRow>& ctrl, const TableHandle& in, TableHandle& out) {
    return runStep(kib, data, name, ctrl, in, out);
  };
  TableHandle out;
  ASSERT_EQ(run("LOAD", {{"HAS_ID", 0, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "Y"}}, inTable({}), out), "<none>");
  ASSERT_EQ(run("REFINE", {}, inTable({{2, 0, 0}, {2, 1, 1}}), out), "<none>");
  const std::vector<std::vector<double>> expected = {{0, 0, 4.0}, {0, 1, 6.5}, {1, 0, 4.0}, {1, 1, 6.5}};
  ASSERT_EQ(out->size64(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(doubleAt(out, 0, r), expected[r][0]);
    EXPECT_EQ(doubleAt(out, 2, r), expected[r][1]);
    EXPECT_EQ(doubleAt(out, 3, r), expected[r][2]);
  }
  EXPECT_EQ(run("FINALIZE", {}, inTable({}), out), "<none>");
}

TEST(DistributedGBDTSummary, BuildPruneMergeAndSample) {
  using ZFN_KIB::kwipo::gbdt::QuantileSummary;
  auto frags = [](const QuantileSummary& s) {
    std::vector<std::vector<double>> v;
    for (const auto& f : s.fragments) v.push_back({f.value, f.rmin, f.rmax, f.weight});
    return v;
  };
  auto build = [](std::vector<double> values, std::uint64_t size) {
    std::vector<std::uint64_t> rows(values.size());
    std::iota(rows.begin(), rows.end(), std::uint64_t{0});
    return QuantileSummary::Summary(size, rows.data(), rows.data() + rows.size(), values.data());
  };
  const auto one = build({4.5}, 10);
  EXPECT_EQ(frags(one), (std::vector<std::vector<double>>{{4.5, 0, 1, 1}, {4.5, 0, 1, 1}}));
  EXPECT_EQ(one.total, 1);
  const auto exact = build({3, 1, 2, 2, 5}, 10);
  EXPECT_EQ(frags(exact),
            (std::vector<std::vector<double>>{{1, 0, 1, 1}, {2, 1, 2, 1}, {2, 2, 3, 1}, {3, 3, 4, 1}, {5, 4, 5, 1}}));
  const auto pruned = build({1, 2, 3, 4, 5}, 3);
  EXPECT_EQ(frags(pruned), (std::vector<std::vector<double>>{{1, 0, 1, 1}, {3, 2, 3, 1}, {5, 4, 5, 1}}));
  EXPECT_EQ(pruned.eps, 0.5);
  const QuantileSummary parts[] = {build({1, 2}, 10), QuantileSummary{}, build({2, 3}, 10)};
  const auto merged = QuantileSummary::Merge(parts, parts + 3);
  EXPECT_EQ(frags(merged), (std::vector<std::vector<double>>{{1, 0, 1, 1}, {2, 1, 3, 2}, {3, 3, 4, 1}}));
  EXPECT_EQ(merged.total, 4);
  std::vector<std::uint64_t> marks(7), again(7);
  ZFN_KIB::kwipo::gbdt::Subsampling().Sampling(3, 42, marks);
  ZFN_KIB::kwipo::gbdt::Subsampling().Sampling(3, 42, again);
  EXPECT_EQ(std::accumulate(marks.begin(), marks.end(), std::uint64_t{0}), 3u);
  EXPECT_EQ(marks, again);
  ZFN_KIB::kwipo::gbdt::Subsampling().Sampling(0, 42, marks);
  EXPECT_EQ(std::accumulate(marks.begin(), marks.end(), std::uint64_t{0}), 0u);
  // a sample of all rows (or more) draws each row once
  for (const std::uint64_t count : {std::uint64_t{7}, std::uint64_t{9}}) {
    ZFN_KIB::kwipo::gbdt::Subsampling().Sampling(count, 42, marks);
    EXPECT_EQ(marks, std::vector<std::uint64_t>(7, 1));
  }
}

// Values that several partitions share (three hold 2, one of them as
// 2 + 5e-9, within the merge's 1e-8 of it): the merge is the exact summary of
// the union, by the definition of the ranks (rmin the weight below the value,
// rmax the weight up to it, weight its own). Hand-derived for unit weights
// and for weights of 0.5 (ranks that are no whole numbers).
TEST(DistributedGBDTSummary, MergeOfValuesSharedByPartitions) {
  using ZFN_KIB::kwipo::gbdt::QuantileSummary;
  for (const double w : {1.0, 0.5}) {
    SCOPED_TRACE(w);
    auto exact = [w](std::vector<double> values) {
      QuantileSummary s;
      for (std::size_t j = 0; j < values.size(); ++j)
        s.fragments.push_back({values[j], w * double(j), w * double(j + 1), w});
      s.total = w * double(values.size());
      return s;
    };
    const QuantileSummary parts[] = {exact({1, 2}), exact({2, 3}), exact({2 + 5e-9, 4}), exact({0.5, 5})};
    const auto merged = QuantileSummary::Merge(parts, parts + 4);
    const std::vector<std::vector<double>> expected = {{0.5, 0, 1, 1}, {1, 1, 2, 1}, {2 + 5e-9, 2, 5, 3},
                                                       {3, 5, 6, 1},   {4, 6, 7, 1}, {5, 7, 8, 1}};
    ASSERT_EQ(merged.fragments.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const auto& f = merged.fragments[k];
      EXPECT_EQ(std::vector<double>({f.value, f.rmin, f.rmax, f.weight}),
                std::vector<double>({expected[k][0], w * expected[k][1], w * expected[k][2], w * expected[k][3]}))
          << k;
    }
    EXPECT_EQ(merged.total, 8 * w);
  }
  // Infinite values, held by two partitions each: equal infinities are one
  // value too (the merge ends; it used to take nothing of them, forever).
  // Hand-derived: the first value taken alone, then each value's group.
  const double inf = std::numeric_limits<double>::infinity();
  for (const double top : {2.0, inf}) {
    SCOPED_TRACE(top);
    auto exact = [](std::vector<double> values) {
      QuantileSummary s;
      for (std::size_t j = 0; j < values.size(); ++j) s.fragments.push_back({values[j], double(j), double(j + 1), 1});
      s.total = double(values.size());
      return s;
    };
    const QuantileSummary parts[] = {exact({-inf, 1, top}), exact({-inf, top})};
    const auto merged = QuantileSummary::Merge(parts, parts + 2);
    const std::vector<std::vector<double>> expected = {{-inf, 0, 1, 1}, {-inf, 1, 2, 1}, {1, 2, 3, 1}, {top, 3, 5, 2}};
    ASSERT_EQ(merged.fragments.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const auto& f = merged.fragments[k];
      EXPECT_EQ(std::vector<double>({f.value, f.rmin, f.rmax, f.weight}), expected[k]) << k;
    }
  }
}

namespace {

// The summary rows the fake host answers every step with: (request,
// partition, tag, value, rmin, rmax, weight), NaN for an empty cell.
std::vector<std::vector<double>> g_summaryRows;

int fakeRunId(std::string& id) {
  id = "run";
  return 0;
}

int fakeSummaryStep(const char*, KoltCommonObjects::InternalTable* const*, uint32_t,
                    KoltCommonObjects::InternalTable* out, std::string&) {
  out->resize(g_summaryRows.size());
  for (std::size_t r = 0; r < g_summaryRows.size(); ++r)
    for (std::size_t c = 0; c < 7; ++c) {
      const double v = g_summaryRows[r][c];
      if (std::isnan(v)) continue;
      if (c < 3)
        ZFN_KIB::kwipo::gbdt::setInt(out, c, r, static_cast<std::int64_t>(v));
      else
        ZFN_KIB::kwipo::gbdt::setDouble(out, c, r, v);
    }
  return 0;
}

int fakeAbort(const char*, KoltCommonObjects::InternalTable* const*, uint32_t, KoltCommonObjects::InternalTable*,
              std::string&) {
  return 0;
}

// The coordinator's merge of the partitions' summaries, kRequests requests of 3
// partitions with rows in the workers' order (each partition's summaries one
// after the other, request by request) and in a shuffled order, on several
// jobs and on one: every partition sends the exact summary of values of its
// own (request q, partition p: q * 1000 + p + 3 i for i below 2 + (q + p)
// mod 5), so the merge is the exact summary of their union, by the definition
// of the ranks: the j-th smallest value with rmin j, rmax j + 1, weight 1.
// Malformed rows raise what a check of the sorted rows raises first: a
// missing cell or fragments out of their numbering before any summary whose
// values descend.
void checkSummaryMerge(const std::size_t kRequests) {
  using ZFN_KIB::kwipo::gbdt::QuantileSummary;
  const std::size_t kParts = 3;
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<double>> unions(kRequests);
  for (std::size_t q = 0; q < kRequests; ++q)
    for (std::size_t p = 0; p < kParts; ++p) {
      const std::size_t n = 2 + (q + p) % 5;
      const double nan = std::nan("");
      rows.push_back({double(q), double(p), -1, 0, nan, nan, nan});
      rows.push_back({double(q), double(p), -2, double(n), nan, nan, nan});
      for (std::size_t i = 0; i < n; ++i) {
        const double v = double(q * 1000 + p + 3 * i);
        rows.push_back({double(q), double(p), double(i), v, double(i), double(i + 1), 1});
        unions[q].push_back(v);
      }
    }
  // the workers' order: partition by partition, request by request
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
  const std::vector<std::vector<double>> ordered = rows;
  std::vector<std::vector<double>> shuffled = rows;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  ZFNBase base;
  base.AssignRunId = &fakeRunId;
  base.RunPartitionStep = &fakeSummaryStep;
  base.AbortPartitionRun = &fakeAbort;
  std::vector<ZFN_KIB::kwipo::gbdt::SummaryRequest> requests(kRequests);
  for (std::size_t q = 0; q < kRequests; ++q) requests[q] = {0, q, 0};
  auto merge = [&](const std::vector<std::vector<double>>& answer) {
    g_summaryRows = answer;
    ZFN_KIB::kwipo::gbdt::HostProxy proxy(base, ZFN_KIB::getGlobalKIBAllocator());
    proxy.prepare();
    const auto merged = proxy.GenSummariesBySize(requests, 33);
    return std::vector<QuantileSummary>(merged.begin(), merged.end());
  };
  auto failure = [&](const std::vector<std::vector<double>>& answer) {
    try {
      merge(answer);
    } catch (const qtk::exception& e) {
      return ZFN_KIB::kibExceptionText(e);
    }
    return std::string("<none>");
  };
  for (const auto& [oneJob, inWorkerOrder] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
    SCOPED_TRACE(std::to_string(oneJob) + (inWorkerOrder ? " in the workers' order" : " shuffled"));
    const auto& sent = inWorkerOrder ? ordered : shuffled;
    std::unique_ptr<OneCore> oneCore;
    if (oneJob) oneCore = std::make_unique<OneCore>();
    const auto merged = merge(sent);
    ASSERT_EQ(merged.size(), kRequests);
    for (std::size_t q = 0; q < kRequests; ++q) {
      std::vector<double> u = unions[q];
      std::sort(u.begin(), u.end());
      ASSERT_EQ(merged[q].fragments.size(), u.size()) << q;
      EXPECT_EQ(merged[q].total, double(u.size()));
      EXPECT_EQ(merged[q].eps, 0.0);
      for (std::size_t j = 0; j < u.size(); ++j) {
        const QuantileSummary::Fragment& f = merged[q].fragments[j];
        EXPECT_EQ(std::vector<double>({f.value, f.rmin, f.rmax, f.weight}),
                  std::vector<double>({u[j], double(j), double(j + 1), 1.0}))
            << q << " " << j;
      }
    }
    // a descending summary in request 10 and in request 60, fragments out
    // of their numbering in request 50, an empty rmax in request 65
    auto find = [&](std::vector<std::vector<double>>& answer, double q, double p, double tag) -> std::vector<double>& {
      return *std::find_if(answer.begin(), answer.end(),
                           [&](const auto& r) { return r[0] == q && r[1] == p && r[2] == tag; });
    };
    auto descending = sent;
    find(descending, 10, 1, 1)[3] = -5;
    find(descending, 60, 0, 1)[3] = -5;
    EXPECT_NE(failure(descending).find("a summary whose values are not ascending"), std::string::npos);
    auto misnumbered = descending;
    find(misnumbered, 50, 2, 1)[2] = 9;
    EXPECT_NE(failure(misnumbered).find("the summary rows of request 50 are not numbered in order"), std::string::npos);
    auto empty = misnumbered;
    find(empty, 65, 1, 0)[5] = std::nan("");
    EXPECT_NE(failure(empty).find("the summary rows of request 50"), std::string::npos);
    find(empty, 50, 2, 9)[2] = 1;
    EXPECT_NE(failure(empty).find("has no value in column COL_5"), std::string::npos);
  }
}

}  // namespace

// 70 requests (their rows in one chunk of the coordinator's reading) and 3000
// (in several).
namespace {

// The abort steps the fake host saw: the run id and the control rows.
std::vector<std::string> g_aborts;

int recordingAbort(const char* runId, KoltCommonObjects::InternalTable* const* inputs, uint32_t,
                   KoltCommonObjects::InternalTable*, std::string&) {
  std::string rows = std::string("[") + runId + "]";
  const KoltCommonObjects::InternalTable* ctrl = inputs[0];
  for (std::uint64_t r = 0; r < ctrl->size64(); ++r) rows += " " + textAt(ctrl, 0, r) + "=" + textAt(ctrl, 3, r);
  g_aborts.push_back(rows);
  return 0;
}

int failingRunId(std::string&) { return 1; }

}  // namespace

// A run id that cannot be had, and a missing StartWorkers, go through the
// clean-up: FINALIZE through AbortWorkers first, then the error ("assign
// uuid failed"; a missing callback leaves the run's error text, which a
// missing AbortWorkers repeats after "; ").
TEST(DistributedGBDTSummary, RunIdAndStartFailuresEndTheWorkersFirst) {
  struct Case {
    int (*runId)(std::string&);
    bool abortSlot;
    bool startSlot;
    const char* message;  // after "error happens: "
    const char* abort;    // the abort step seen, or null
  } cases[] = {
      {nullptr, true, true, "assign uuid failed", "[] UUID= STEP=FINALIZE"},
      {&failingRunId, true, true, "assign uuid failed", "[] UUID= STEP=FINALIZE"},
      {&failingRunId, false, true, "assign uuid failed; assign uuid failed", nullptr},
      {&fakeRunId, true, false, "", "[run] UUID=run STEP=FINALIZE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    g_aborts.clear();
    ZFNBase base;
    base.AssignRunId = c.runId;
    base.AbortPartitionRun = c.abortSlot ? &recordingAbort : nullptr;
    base.StartPartitionRun = nullptr;
    std::string text = "<none>";
    try {
      ZFN_KIB::kwipo::gbdt::HostProxy proxy(base, ZFN_KIB::getGlobalKIBAllocator());
      proxy.prepare();
      proxy.load({}, "S", "D", "S", "D_CLONE");
    } catch (const qtk::exception& e) {
      text = ZFN_KIB::kibExceptionText(e);
    }
    EXPECT_NE(text.find("73001700"), std::string::npos) << text;
    const std::string tail = std::string("error happens: ") + c.message;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    if (c.abort != nullptr) {
      EXPECT_EQ(g_aborts, std::vector<std::string>{c.abort});
    } else {
      EXPECT_TRUE(g_aborts.empty());
    }
  }
}

TEST(DistributedGBDTSummary, CoordinatorMergesAndChecksThePartitionsRows) {
  for (const std::size_t requests : {std::size_t{70}, std::size_t{3000}}) {
    SCOPED_TRACE(requests);
    checkSummaryMerge(requests);
  }
}

// A summary built from presorted values (no unpruned fragments) is the
// summary of every value as one fragment, then pruned; ties included.
TEST(DistributedGBDTSummary, PresortedValuesGiveThePrunedSummary) {
  using ZFN_KIB::kwipo::gbdt::QuantileSummary;
  std::mt19937 gen(7);
  for (std::uint64_t count : {0u, 1u, 2u, 3u, 7u, 33u, 34u, 100u, 257u, 1000u})
    for (std::uint64_t size : {2u, 3u, 5u, 33u, 40u, 64u, 65u, 130u}) {
      SCOPED_TRACE(std::to_string(count) + " values, size " + std::to_string(size));
      std::vector<double> v(count);
      for (double& x : v) x = static_cast<double>(gen() % 20) * 0.5;
      std::sort(v.begin(), v.end());
      QuantileSummary full;
      for (std::uint64_t j = 0; j < count; ++j)
        full.fragments.push_back({v[j], static_cast<double>(j), static_cast<double>(j + 1), 1.0});
      if (count == 1) full.fragments.push_back(full.fragments.front());
      full.total = static_cast<double>(count);
      if (size < full.fragments.size()) full.prune(size);
      const QuantileSummary fast = QuantileSummary::OfSorted(size, v.data(), count);
      ASSERT_EQ(fast.fragments.size(), full.fragments.size());
      for (std::size_t k = 0; k < fast.fragments.size(); ++k) {
        EXPECT_EQ(fast.fragments[k].value, full.fragments[k].value);
        EXPECT_EQ(fast.fragments[k].rmin, full.fragments[k].rmin);
        EXPECT_EQ(fast.fragments[k].rmax, full.fragments[k].rmax);
        EXPECT_EQ(fast.fragments[k].weight, full.fragments[k].weight);
      }
      EXPECT_EQ(fast.eps, full.eps);
      EXPECT_EQ(fast.total, full.total);
    }
}

// The fraction summaries: size max(2, floor(fraction x sampled rows)) of
// the leaf, so 0.3 of 10 sampled rows is the size-3 summary and 0.05 the
// size-2 one; the list form answers every request in request order.
TEST(DistributedGBDTSummary, FractionSummariesUseTheLeafsSampledRows) {
  namespace gbdt = ZFN_KIB::kwipo::gbdt;
  gbdt::WorkerColumns columns;
  columns.rowCount = 10;
  columns.kinds = {0, 0, 0};
  columns.cont = {{5, 1, 9, 3, 7, 2, 8, 4, 6, 0}, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
  columns.cate.resize(3);
  auto worker = gbdt::WorkerBase::create(1, std::move(columns));
  ASSERT_NE(worker, nullptr);
  worker->Init(1, 0.0);
  worker->InitIteration(10, 3);
  const gbdt::SummaryRequest a{0, 0, 0}, b{0, 0, 1};
  const auto same = [](const gbdt::QuantileSummary& x, const gbdt::QuantileSummary& y) {
    if (x.fragments.size() != y.fragments.size() || x.total != y.total || x.eps != y.eps) return false;
    for (std::size_t k = 0; k < x.fragments.size(); ++k)
      if (x.fragments[k].value != y.fragments[k].value || x.fragments[k].rmin != y.fragments[k].rmin ||
          x.fragments[k].rmax != y.fragments[k].rmax)
        return false;
    return true;
  };
  const struct {
    double fraction;
    std::uint64_t size;
  } cases[] = {{0.3, 3}, {0.05, 2}, {0.0, 2}, {-1.0, 2}, {std::nan(""), 2}, {0.55, 5}, {1.0, 10}, {1e300, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    const auto bySize = worker->GenSummariesBySize({a, b}, c.size);
    const auto byFraction = worker->GenSummariesByPercentage({a, b}, c.fraction);
    ASSERT_EQ(byFraction.size(), 2u);
    EXPECT_TRUE(same(byFraction[0], bySize[0]));
    EXPECT_TRUE(same(byFraction[1], bySize[1]));
    EXPECT_TRUE(same(worker->GenSummaryByPercentage(b, c.fraction), bySize[1]));
    EXPECT_LE(byFraction[0].fragments.size(), std::max<std::uint64_t>(c.size, 2));
  }
  EXPECT_TRUE(worker->GenSummariesByPercentage({}, 0.5).empty());
}

namespace {

// A least-squares worker from score 0 over n rows of two continuous
// columns, a categorical one of three codes and a continuous label, each row
// filled by `fill`, at its first iteration with `sampled` rows drawn from
// `seed`; `data` keeps the columns and `marks` the sample.
qtk::smart_ptr<ZFN_KIB::kwipo::gbdt::WorkerBase> sampledWorker(
    std::uint64_t n, std::uint64_t sampled, std::uint64_t seed,
    const std::function<void(ZFN_KIB::kwipo::gbdt::WorkerColumns&)>& fill, ZFN_KIB::kwipo::gbdt::WorkerColumns& data,
    std::vector<std::uint64_t>& marks) {
  namespace gbdt = ZFN_KIB::kwipo::gbdt;
  gbdt::WorkerColumns columns;
  columns.rowCount = n;
  columns.kinds = {0, 0, 2, 0};
  columns.cont.assign(4, {});
  columns.cate.assign(4, {});
  for (std::uint64_t r = 0; r < n; ++r) fill(columns);
  data = columns;
  auto worker = gbdt::WorkerBase::create(1, std::move(columns));
  if (worker == nullptr) return worker;
  worker->Init(1, 0.0);
  worker->InitIteration(sampled, seed);
  marks.assign(n, 0);
  gbdt::Subsampling().Sampling(sampled, seed, marks);
  return worker;
}

}  // namespace

// A worker's histograms against a count of every sampled row of a leaf
// (some rows sampled, and all of them): at the root and after splits on a continuous and a categorical column,
// several leaves split in one step, with ties, NaNs, signed zeros and
// infinities among the values, repeated cuts, cuts
// beyond the values, no cuts, more cuts than a bin code holds, and one leaf
// asked twice for a column. Least squares from score 0 with integer labels
// gives the gradient -y and the hessian 1, so the sums are exact in any order.
// The normal column holds doubles, or values that are all floats (a REAL
// column's), which the worker keeps as floats.
TEST(DistributedGBDTWorker, HistogramsCountEverySampledRowOfALeafInItsBin) {
  namespace gbdt = ZFN_KIB::kwipo::gbdt;
  constexpr std::uint64_t seed = 11;
  // some rows sampled, and all of them; 40000 rows take the worker's arrays
  // from its huge-page arena
  struct Size {
    std::uint64_t n, sampled;
    bool floats;
  };
  const Size sizes[] = {{3000, 2200, false},   {3000, 3000, false}, {40000, 29000, false},
                        {40000, 40000, false}, {3000, 2200, true},  {40000, 29000, true}};
  for (const auto& size : sizes) {
    const std::uint64_t n = size.n, sampled = size.sampled;
    SCOPED_TRACE(std::to_string(sampled) + " of " + std::to_string(n) + " rows sampled" +
                 (size.floats ? ", values all floats" : ""));
    std::mt19937 gen(5);
    std::normal_distribution<double> normal;
    gbdt::WorkerColumns data;
    std::vector<std::uint64_t> marks;
    const auto worker = sampledWorker(
        n, sampled, seed,
        [&](gbdt::WorkerColumns& columns) {
          const std::uint64_t r = columns.cont[1].size();
          const double special[] = {std::nan(""), -0.0, 0.0, HUGE_VAL, -HUGE_VAL};
          columns.cont[0].push_back(r % 19 < 5 ? special[r % 19] : static_cast<double>(gen() % 40) * 0.25);
          const double z = normal(gen);
          columns.cont[1].push_back(size.floats ? static_cast<double>(static_cast<float>(z)) : z);
          columns.cate[2].push_back(static_cast<std::uint32_t>(gen() % 3));
          columns.cont[3].push_back(static_cast<double>(static_cast<int>(gen() % 7) - 3));
        },
        data, marks);
    ASSERT_NE(worker, nullptr);

    std::vector<double> many;
    for (int k = 0; k < 300; ++k) many.push_back(-3.0 + 0.045 * k);
    const std::vector<std::vector<double>> cutLists = {
        {}, {0.0}, {-1.0, 0.0, 0.0, 0.5, 2.0, 2.0, 9.75}, {2.25, 4.5, 4.75, 8.0}, {-50.0}, {50.0, 60.0}, many};
    // a row's leaf by the splits so far (-1: not in the tree's sampled rows)
    const auto check = [&](std::uint64_t leaves, const std::function<int(std::uint64_t)>& leafOf) {
      std::vector<gbdt::ContBinRequest> requests;
      for (std::uint64_t leaf = 0; leaf < leaves; ++leaf)
        for (const std::uint64_t dim : {std::uint64_t{0}, std::uint64_t{1}})
          for (std::size_t c = 0; c < cutLists.size(); ++c)
            requests.push_back({0, leaf, dim, cutLists[(c + leaf + dim) % cutLists.size()]});
      requests.push_back({0, 0, 1, {-0.3, 0.1}});  // leaf 0, column 1 once more
      const auto bins = worker->GenContBins(requests);
      ASSERT_EQ(bins.size(), requests.size());
      for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& q = requests[i];
        SCOPED_TRACE("leaf " + std::to_string(q.leaf) + " column " + std::to_string(q.dim) + ", " +
                     std::to_string(q.cuts.size()) + " cuts");
        std::vector<gbdt::BinElem> expected(q.cuts.size() + 1);
        for (std::size_t k = 1; k < expected.size(); ++k) expected[k].lowerBound = q.cuts[k - 1];
        for (std::uint64_t r = 0; r < n; ++r) {
          if (marks[r] == 0 || leafOf(r) != static_cast<int>(q.leaf)) continue;
          const double v = data.cont[q.dim][r];
          std::size_t k = 0;
          for (const double cut : q.cuts) k += std::isnan(v) || cut <= v ? 1 : 0;
          expected[k].gradSum -= data.cont[3][r];
          expected[k].hessSum += 1.0;
          expected[k].count += 1;
        }
        ASSERT_EQ(bins[i].size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
          EXPECT_EQ(bins[i][k].gradSum, expected[k].gradSum) << "bin " << k;
          EXPECT_EQ(bins[i][k].hessSum, expected[k].hessSum) << "bin " << k;
          EXPECT_EQ(bins[i][k].count, expected[k].count) << "bin " << k;
          EXPECT_EQ(bins[i][k].lowerBound, expected[k].lowerBound) << "bin " << k;
        }
      }
    };
    check(1, [](std::uint64_t) { return 0; });
    // leaf 0 splits on column 1 below 0.1: [left, right]
    std::vector<gbdt::SplitInfo> splits = {{0, 0, 1, 0.1, 0}};
    worker->Split(splits);
    const auto first = [&](std::uint64_t r) { return data.cont[1][r] < 0.1 ? 0 : 1; };
    check(2, first);
    // both at once: the left child on category 1, the right one on column 0
    // below 4.75 (NaN goes right): [left-1, left-other, right-low, right-high]
    splits = {{0, 1, 0, 4.75, 0}, {0, 0, 2, 0.0, 1}};
    worker->Split(splits);
    check(4, [&](std::uint64_t r) {
      if (first(r) == 0) return data.cate[2][r] == 1 ? 0 : 1;
      return data.cont[0][r] < 4.75 ? 2 : 3;
    });
  }
}

// A categorical histogram has as many bins as the request asks for: a
// column of three codes asked for five bins gives five, the last two
// empty; each of the others holds the sampled rows of the leaf with its
// code. Asked for fewer bins than its codes, a row without a bin is refused.
TEST(DistributedGBDTWorker, CategoricalHistogramsHaveTheRequestedBins) {
  namespace gbdt = ZFN_KIB::kwipo::gbdt;
  constexpr std::uint64_t n = 60, sampled = 45, seed = 4;
  gbdt::WorkerColumns data;
  std::vector<std::uint64_t> marks;
  const auto worker = sampledWorker(
      n, sampled, seed,
      [](gbdt::WorkerColumns& columns) {
        const std::uint64_t r = columns.cont[0].size();
        columns.cont[0].push_back(static_cast<double>(r % 7));
        columns.cont[1].push_back(static_cast<double>(r % 5));
        columns.cate[2].push_back(static_cast<std::uint32_t>((r / 2) % 3));
        columns.cont[3].push_back(static_cast<double>(r % 4));
      },
      data, marks);
  ASSERT_NE(worker, nullptr);
  for (const std::uint64_t asked : {std::uint64_t{3}, std::uint64_t{5}}) {
    SCOPED_TRACE(std::to_string(asked) + " bins");
    const auto bins = worker->GenCateBins({{0, 0, 2, asked}});
    ASSERT_EQ(bins.size(), 1u);
    ASSERT_EQ(bins[0].size(), asked);
    // least squares from score 0: gradient -y, hessian 1
    std::vector<gbdt::BinElem> expected(asked);
    for (std::uint64_t r = 0; r < n; ++r) {
      if (marks[r] == 0) continue;
      expected[data.cate[2][r]].gradSum -= data.cont[3][r];
      expected[data.cate[2][r]].hessSum += 1.0;
      expected[data.cate[2][r]].count += 1;
    }
    for (std::uint64_t k = 0; k < asked; ++k) {
      EXPECT_EQ(bins[0][k].gradSum, expected[k].gradSum) << "bin " << k;
      EXPECT_EQ(bins[0][k].hessSum, expected[k].hessSum) << "bin " << k;
      EXPECT_EQ(bins[0][k].count, expected[k].count) << "bin " << k;
      EXPECT_EQ(bins[0][k].lowerBound, 0.0) << "bin " << k;
    }
  }
  EXPECT_THROW(worker->GenCateBins({{0, 0, 2, 2}}), qtk::exception);
}

// The bins add up their rows in the leaf's row order: the root's sampled
// rows ascending, then each split as documented (the sampled rows swapped
// from both ends, then the unsampled rows going left moved in front of the
// sampled rows going right). The gradients mix 1e16 with small values, so
// that another order gives other sums; the expected sums follow that
// description row by row, over four levels of splits with unsampled rows;
// the leaves' summaries are those of their sampled rows' values; all with the
// values as doubles and with values that are all floats.
TEST(DistributedGBDTWorker, BinsAddTheirRowsInTheLeafsRowOrder) {
  namespace gbdt = ZFN_KIB::kwipo::gbdt;
  using Leaf = gbdt::WorkerBase::Leaf;
  // the values as doubles, and all of them floats (kept as floats)
  for (const bool floats : {false, true}) {
    SCOPED_TRACE(floats ? "values all floats" : "values doubles");
    constexpr std::uint64_t n = 2000, sampled = 1500, seed = 23;
    std::mt19937 gen(9);
    std::normal_distribution<double> normal;
    const double labels[] = {1e16, -1e16, 3.0, -1.0, 0.5, 1e-3, 7.25, -2.5e15};
    gbdt::WorkerColumns data;
    std::vector<std::uint64_t> marks;
    const auto worker = sampledWorker(
        n, sampled, seed,
        [&](gbdt::WorkerColumns& columns) {
          const double a = static_cast<double>(gen() % 50) * 0.2, z = normal(gen);
          columns.cont[0].push_back(floats ? static_cast<double>(static_cast<float>(a)) : a);
          columns.cont[1].push_back(floats ? static_cast<double>(static_cast<float>(z)) : z);
          columns.cate[2].push_back(static_cast<std::uint32_t>(gen() % 3));
          columns.cont[3].push_back(labels[gen() % 8]);
        },
        data, marks);
    ASSERT_NE(worker, nullptr);

    // the row order and leaves as described
    std::vector<std::uint64_t> rows(n);
    std::uint64_t front = 0, back = n;
    for (std::uint64_t r = 0; r < n; ++r) (marks[r] != 0 ? rows[front++] : rows[--back]) = r;
    std::vector<Leaf> leaves = {Leaf{0, front, n}};
    const auto split = [&](std::vector<gbdt::SplitInfo> splits) {
      std::vector<gbdt::SplitInfo> sent = splits;
      worker->Split(sent);
      std::sort(splits.begin(), splits.end(),
                [](const gbdt::SplitInfo& a, const gbdt::SplitInfo& b) { return a.leaf < b.leaf; });
      std::vector<Leaf> next;
      std::size_t at = 0;
      for (std::uint64_t j = 0; j < leaves.size(); ++j) {
        const Leaf leaf = leaves[j];
        if (at == splits.size() || splits[at].leaf != j) {
          next.push_back(leaf);
          continue;
        }
        const gbdt::SplitInfo& s = splits[at++];
        const auto left = [&](std::uint64_t r) {
          return s.dim == 2 ? static_cast<std::int64_t>(data.cate[2][r]) == s.category : data.cont[s.dim][r] < s.value;
        };
        std::uint64_t k = leaf.begin, l = leaf.sampledEnd;
        while (k < l) {
          if (left(rows[k])) {
            ++k;
          } else {
            --l;
            std::swap(rows[k], rows[l]);
          }
        }
        std::uint64_t m = k, i = leaf.sampledEnd;
        for (std::uint64_t p = leaf.sampledEnd; p < leaf.end; ++p) {
          const std::uint64_t x = rows[p];
          if (left(x)) {
            rows[p] = rows[i];
            rows[i] = rows[m];
            rows[m] = x;
            ++m;
            ++i;
          }
        }
        next.push_back(Leaf{leaf.begin, k, m});
        next.push_back(Leaf{m, i, leaf.end});
      }
      leaves = std::move(next);
    };
    std::vector<double> many;
    for (int k = 0; k < 260; ++k) many.push_back(-2.6 + 0.02 * k);
    const std::vector<std::vector<double>> cutLists = {
        {}, {0.1}, {1.0, 2.2, 4.0, 4.0, 6.6, 8.0}, {-0.5, 0.0, 0.7}, many};
    std::size_t differing = 0;
    const auto check = [&] {
      std::vector<gbdt::ContBinRequest> requests;
      for (std::uint64_t leaf = 0; leaf < leaves.size(); ++leaf)
        for (const std::uint64_t dim : {std::uint64_t{0}, std::uint64_t{1}})
          requests.push_back({0, leaf, dim, cutLists[(leaf + 2 * dim) % cutLists.size()]});
      requests.push_back({0, 0, 1, {0.3}});  // leaf 0, column 1 once more
      const auto bins = worker->GenContBins(requests);
      ASSERT_EQ(bins.size(), requests.size());
      for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& q = requests[i];
        SCOPED_TRACE(std::to_string(leaves.size()) + " leaves, leaf " + std::to_string(q.leaf) + " column " +
                     std::to_string(q.dim) + ", " + std::to_string(q.cuts.size()) + " cuts");
        const auto binOf = [&](std::uint64_t r) {
          std::size_t k = 0;
          for (const double cut : q.cuts) k += cut <= data.cont[q.dim][r] ? 1 : 0;
          return k;
        };
        std::vector<double> expected(q.cuts.size() + 1, 0.0), ascending(q.cuts.size() + 1, 0.0);
        std::vector<std::uint64_t> leafRows;
        for (std::uint64_t p = leaves[q.leaf].begin; p < leaves[q.leaf].sampledEnd; ++p) {
          expected[binOf(rows[p])] += 0.0 - data.cont[3][rows[p]];
          leafRows.push_back(rows[p]);
        }
        std::sort(leafRows.begin(), leafRows.end());
        for (const std::uint64_t r : leafRows) ascending[binOf(r)] += 0.0 - data.cont[3][r];
        ASSERT_EQ(bins[i].size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
          EXPECT_EQ(bins[i][k].gradSum, expected[k]) << "bin " << k;
          differing += ascending[k] != expected[k] ? 1 : 0;
        }
      }
    };
    // a leaf's summaries against the summary of its sampled rows' values
    const auto summaries = [&] {
      std::vector<gbdt::SummaryRequest> requests;
      for (std::uint64_t leaf = 0; leaf < leaves.size(); ++leaf) {
        requests.push_back({0, leaf, 0});
        requests.push_back({0, leaf, 1});
      }
      const auto got = worker->GenSummariesBySize(requests, 9);
      ASSERT_EQ(got.size(), requests.size());
      for (std::size_t i = 0; i < requests.size(); ++i) {
        const Leaf& leaf = leaves[requests[i].leaf];
        const auto want = gbdt::QuantileSummary::Summary(9, rows.data() + leaf.begin, rows.data() + leaf.sampledEnd,
                                                         data.cont[requests[i].dim].data());
        ASSERT_EQ(got[i].fragments.size(), want.fragments.size()) << "request " << i;
        for (std::size_t k = 0; k < want.fragments.size(); ++k) {
          EXPECT_EQ(got[i].fragments[k].value, want.fragments[k].value) << "request " << i;
          EXPECT_EQ(got[i].fragments[k].rmin, want.fragments[k].rmin) << "request " << i;
        }
      }
    };
    check();
    split({{0, 0, 1, 0.2, 0}});
    summaries();
    check();
    split({{0, 1, 2, 0.0, 1}, {0, 0, 0, 4.4, 0}});
    check();
    // two steps of splits with nothing asked between them
    split({{0, 3, 1, -0.4, 0}, {0, 0, 1, 0.5, 0}, {0, 2, 0, 3.0, 0}, {0, 1, 2, 0.0, 0}});
    split({{0, 6, 0, 5.0, 0}, {0, 1, 1, -1.0, 0}, {0, 4, 2, 0.0, 2}});
    summaries();
    check();
    // the sums do depend on the order
    EXPECT_GT(differing, 0u);
  }
}

}  // namespace distributed_gbdt_test
