// DBSCAN: core points, noise and the partition of the core points against
// scikit-learn DBSCAN (min_samples = MINPTS + 1) for every distance, with the
// KD-tree and the scan, on one and four threads; the automatic parameters;
// the edge cases of the neighbour count; the model (round trip through
// cluster assignment, kept state, malformed model tables); the point-geometry
// form; refused parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "ClusterAnalysis/ClusterAssignment/KIBClusterAssignmentDriverPop.h"
#include "ClusterAnalysis/Dbscan/KIBDbscanClusterPop.h"
#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

#include "DbscanFixtures.inc"

namespace dbscan_test {

using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;

// In the case tables below, kNotFound goes with a required parameter left out and kInvalid with a
// value out of range. An expected code of 0 means that the call must succeed.
constexpr int kNullValues = 73001020, kNotFound = 73001041, kInvalid = 73001043;
constexpr int kIncorrectModel = 73001107, kNoCluster = 73001108;

// IDs start at 1, while the fixture arrays, the labels and the core rows in the model count rows
// from 0. Comparisons below therefore use i for a row and i + 1 for its ID.
TableHandle fixtureData(bool withText) {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X1", 100, {}}, {"X2", 100, {}}, {"X3", 100, {}}};
  if (withText) cols.push_back({"COLOR", 83, {}});
  for (int i = 0; i < kDbN; ++i) {
    cols[0].cells.push_back(i + 1);
    // kDbX is one flat array with three coordinates a row: row 2 starts at index 6. The j + 1
    // steps over the ID column.
    for (int j = 0; j < 3; ++j) cols[static_cast<std::size_t>(j + 1)].cells.push_back(kDbX[i * 3 + j]);
    // Index 4 exists only when COLOR was added above, so both steps must depend on the same flag.
    if (withText) cols[4].cells.push_back(kDbCat[i]);
  }
  return makeTable("DATA", cols);
}

TableHandle resultTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}}); }
TableHandle modelTable() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}); }

// Turns a fixture case into parameter rows of name, integer, double and text, with one of the
// three values filled. A value put in the wrong slot would not be the parameter the case means to
// set.
std::vector<ParamRow> caseParams(const DbCase& c, int method, int threads) {
  const bool automatic = std::string(c.name) == "auto";
  std::vector<ParamRow> p = {{"AUTO_PARAM", {}, {}, automatic ? "true" : "false"},
                             {"DISTANCE_METHOD", c.metric, {}, {}},
                             {"METHOD", method, {}, {}},
                             {"THREAD_NUMBER", threads, {}, {}},
                             {"CATEGORY_WEIGHTS", {}, c.weight, {}}};
  // The automatic case passes neither MINPTS nor RADIUS, so the values found later in the model's
  // Control member must have been derived from the data.
  if (!automatic) {
    p.push_back({"MINPTS", c.minPts, {}, {}});
    p.push_back({"RADIUS", {}, c.radius, {}});
  }
  // The power goes in as an integer, so a fixture case with metric 3 needs a whole-number power; a
  // fraction would be cut off here.
  if (c.metric == 3) p.push_back({"MINKOW_P", static_cast<int>(c.power), {}, {}});
  return p;
}

// Holds what one run leaves behind. labels[i] is the cluster of the i-th result row, with -1 for
// noise; the model table stays available for parsing or for assigning rows after the run.
struct DbRun {
  std::vector<int> labels;
  TableHandle model;
};

// Runs the clustering directly, without the entry procedures. An error raised by execute() passes
// through to the caller, which the tests of refused input rely on.
DbRun runDbscan(const TableHandle& data, const std::vector<ParamRow>& params) {
  // The result's ID column takes the type of the data's ID column, so the same helper serves
  // integer and text IDs.
  TableHandle result = makeTable("RESULT", {{"ID", data->getColumn(0)->getValueType(), {}}, {"CLUSTER_ID", 73, {}}});
  DbRun r;
  r.model = modelTable();
  // The parameter table is a temporary that lives until the end of this statement. Moving
  // execute() to a later statement would leave the object with a pointer to a destroyed table.
  ZFN_KIB::KIBDbscanClusterPop_new(data.get(), makeParams(params).get(), result.get(), r.model.get()).execute();
  for (std::uint64_t i = 0; i < result->getColumn(1)->size64(); ++i)
    r.labels.push_back(static_cast<int>(doubleAt(result, 1, i)));
  return r;
}

// Joins the model's text pieces in the order of ROW_INDEX. The map sorts them, so the order of
// rows in the table does not matter, and an empty table gives an empty text.
std::string modelText(const TableHandle& model) {
  std::map<int, std::string> rows;
  for (std::uint64_t i = 0; i < model->getColumn(0)->size64(); ++i)
    model->getColumn(1)->get(i, rows[static_cast<int>(doubleAt(model, 0, i))]);
  std::string text;
  for (const auto& [k, v] : rows) text += v;
  return text;
}

Json::Value modelDoc(const TableHandle& model) {
  Json::Value doc;
  Json::Reader().parse(modelText(model), doc);
  return doc;
}

// Collects the core points of all clusters as row positions counted from 0, although the member is
// called ID. The set can thus be compared directly with the loop index of a test.
std::set<int> coreRows(const Json::Value& doc) {
  std::set<int> cores;
  // doc is const, so a missing Cluster member reads as a null value and the loop runs zero times.
  // A model in which every row is noise gives an empty set.
  for (const Json::Value& c : doc["Cluster"])
    for (const Json::Value& o : c["CoreObject"]) cores.insert(o["ID"].asInt());
  return cores;
}

// Same core points and noise; the core points partitioned alike (one to one
// label map); every border row in a cluster of a core point within reach;
// labels numbered by their first row.
void expectLikeScikitLearn(const DbCase& c, const DbRun& r, const std::string& what) {
  // A wrong row count must end the check here, since the loops below index the labels up to kDbN.
  ASSERT_EQ(r.labels.size(), static_cast<std::size_t>(kDbN)) << what;
  const std::set<int> cores = coreRows(modelDoc(r.model));
  // Both directions are needed. ours2sk catches one of our clusters covering two of the reference,
  // and sk2ours catches one reference cluster broken into two of ours.
  std::map<int, int> ours2sk, sk2ours;
  for (int i = 0; i < kDbN; ++i) {
    EXPECT_EQ(cores.count(i) == 1, c.core[i] == 1) << what << " core row " << i;
    EXPECT_EQ(r.labels[static_cast<std::size_t>(i)] == -1, c.labels[i] == -1) << what << " noise row " << i;
    // Border rows stay out of the label maps: a row in reach of two clusters may correctly join
    // either, and would then look like a broken partition.
    if (c.core[i] != 1) continue;
    const int ours = r.labels[static_cast<std::size_t>(i)];
    // emplace keeps an existing entry, so first->second is the partner seen first. If our label 0
    // met reference label 0 and later meets 1, the entry still says 0 and the comparison with 1
    // fails.
    EXPECT_EQ(ours2sk.emplace(ours, c.labels[i]).first->second, c.labels[i]) << what << " row " << i;
    EXPECT_EQ(sk2ours.emplace(c.labels[i], ours).first->second, ours) << what << " row " << i;
  }
  int nextLabel = 0;
  for (int i = 0; i < kDbN; ++i) {
    const int ours = r.labels[static_cast<std::size_t>(i)];
    // nextLabel is the smallest label not seen yet. Labels 0, 0, -1, 1 raise it to 1 at the first
    // row and to 2 at the last, and all pass. Labels 0, 2 fail, because 2 is not below 1. Noise is
    // always below it.
    if (ours == nextLabel) ++nextLabel;
    EXPECT_LT(ours, nextLabel) << what << " label order at row " << i;
    if (ours < 0 || c.core[i] == 1) continue;
    // This has to come before the lookup below: operator[] would insert 0 for an unknown label,
    // and the row would then be tested against reference cluster 0.
    ASSERT_TRUE(ours2sk.count(ours)) << what << " border row " << i;
    // border[i] is a bit mask over the reference's cluster numbers. A mask of 5 means that core
    // points of clusters 0 and 2 are in reach, so our label must map to 0 or 2.
    EXPECT_TRUE((c.border[i] >> ours2sk[ours]) & 1) << what << " border row " << i;
  }
}

TEST(Dbscan, CorePointsNoiseAndPartitionMatchScikitLearn) {
  for (const DbCase& c : kDbCases)
    for (int method : {1, 0})
      for (int threads : {1, 4}) {
        // An assertion inside the helper reports only the helper's own place in the source, so
        // this text has to tell which of the combinations failed.
        const std::string what =
            std::string(c.name) + " METHOD " + std::to_string(method) + " threads " + std::to_string(threads);
        const DbRun r = runDbscan(fixtureData(c.text != 0), caseParams(c, method, threads));
        expectLikeScikitLearn(c, r, what);
        if (std::string(c.name) == "auto") {
          // The labels alone could agree with a slightly different radius, so the derived values
          // are read from the model too.
          const Json::Value doc = modelDoc(r.model);
          EXPECT_EQ(doc["Control"]["MINPTS"].asInt(), kDbAutoMinPts);
          // The tolerance is relative: it scales with the expected radius, so it allows rounding
          // differences but no other choice of radius.
          EXPECT_NEAR(doc["Control"]["RADIUS"].asDouble(), kDbAutoRadius, 1e-12 * kDbAutoRadius);
        }
      }
}

// A point that is no core point but in reach of core points of two clusters
// joins the cluster of the first of them by row, as on one thread, on any
// thread count and in every run. Forty pairs of clusters on a line, each
// pair with one such point between them: the right cluster's rows first,
// then the left cluster's, then the point in the middle.
TEST(Dbscan, APointBetweenTwoClustersJoinsTheFirstOnAnyThreadCount) {
  constexpr int kGroups = 40;
  Col ids{"ID", 73, {}}, xs{"X1", 100, {}};
  for (int g = 0; g < kGroups; ++g) {
    const double off = 10.0 * g;
    // With radius 0.65 the point at 1.0 reaches only 0.4 and 1.6, each 0.6 away. Two others are
    // fewer than MINPTS 3, so it is not core. Each of the other points has the four of its own
    // cluster within 0.4 and is core. The clusters are 1.2 apart at their closest, and the groups
    // at least 8, so nothing else joins them.
    for (double x : {1.6, 1.7, 1.8, 1.9, 2.0, 0.0, 0.1, 0.2, 0.3, 0.4, 1.0}) {
      ids.cells.push_back(static_cast<int>(ids.cells.size()) + 1);
      xs.cells.push_back(off + x);
    }
  }
  const TableHandle data = makeTable("DATA", {ids, xs});
  auto params = [](int threads) {
    return std::vector<ParamRow>{{"AUTO_PARAM", {}, {}, "false"}, {"DISTANCE_METHOD", 2, {}, {}},
                                 {"MINPTS", 3, {}, {}},           {"RADIUS", {}, 0.65, {}},
                                 {"METHOD", 1, {}, {}},           {"THREAD_NUMBER", threads, {}, {}}};
  };
  // The one-thread run is the reference for all other runs, so its own labels are first checked
  // against the layout of the groups.
  const std::vector<int> one = runDbscan(data, params(1)).labels;
  ASSERT_EQ(one.size(), static_cast<std::size_t>(11 * kGroups));
  for (int g = 0; g < kGroups; ++g) {
    // Each group takes 11 rows: offsets 0 to 4 are the right cluster, 5 to 9 the left one and 10
    // the point between them.
    const std::size_t first = static_cast<std::size_t>(11 * g);
    EXPECT_EQ(one[first + 10], one[first]) << "group " << g;  // with the right cluster, listed first
    EXPECT_NE(one[first + 5], one[first]) << "group " << g;   // two clusters
  }
  // Thread timing differs from run to run, so a result that depended on which cluster claims the
  // point first might show only in some of the repeats. Whole label vectors are compared,
  // numbering included.
  for (int threads : {2, 4, 8})
    for (int run = 0; run < 5; ++run)
      EXPECT_EQ(runDbscan(data, params(threads)).labels, one) << threads << " threads, run " << run;
}

// Assigns rows with default parameters. The result's ID column is an integer one, so the test with
// text IDs builds its own result table instead of calling this.
TableHandle assign(const TableHandle& data, const TableHandle& model) {
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  ZFN_KIB::KIBClusterAssignmentDriverPop(data.get(), model.get(), makeParams({}).get(), result.get()).execute();
  return result;
}

// A core row lies at distance 0 from itself in the model, so it must get its trained label back. A
// noise row has no core point within the radius. A border row is certain to get its trained label
// only when a single cluster is in reach.
TEST(Dbscan, ModelAssignsItsTrainingRowsAsTrained) {
  for (const DbCase& c : kDbCases) {
    const TableHandle data = fixtureData(c.text != 0);
    const DbRun r = runDbscan(data, caseParams(c, 1, 1));
    const std::set<int> cores = coreRows(modelDoc(r.model));
    const TableHandle a = assign(data, r.model);
    for (int i = 0; i < kDbN; ++i) {
      const int trained = r.labels[static_cast<std::size_t>(i)];
      const int got = static_cast<int>(doubleAt(a, 1, static_cast<std::size_t>(i)));
      EXPECT_EQ(doubleAt(a, 0, static_cast<std::size_t>(i)), i + 1);
      if (cores.count(i)) {
        EXPECT_EQ(got, trained) << c.name << " core row " << i;
        EXPECT_NEAR(doubleAt(a, 2, static_cast<std::size_t>(i)), 0.0, 1e-12) << c.name << " row " << i;
      } else if (trained == -1) {
        EXPECT_EQ(got, -1) << c.name << " noise row " << i;
        // A row that joins no cluster still gets a distance, and that distance must explain the -1
        // by lying beyond the radius.
        EXPECT_GT(doubleAt(a, 2, static_cast<std::size_t>(i)), c.radius) << c.name << " row " << i;
      } else if ((c.border[i] & (c.border[i] - 1)) == 0) {
        // The condition clears the lowest set bit of the mask. For 4 nothing remains, so one
        // cluster is in reach; for 5 the 4 remains, so there are two and this branch is skipped.
        EXPECT_EQ(got, trained) << c.name << " border row " << i;  // one cluster within reach
      } else {
        // With several clusters in reach, assignment may settle on another one than training did,
        // so only being unassigned counts as wrong.
        EXPECT_NE(got, -1) << c.name << " border row " << i;
      }
    }
  }
}

// The call's memory is accounted under "KIBDbscanAllocator"; assigning rows
// with a text column to the model traces the coding of their categories.
TEST(Dbscan, AllocatorAndCategoryCodingAsTheHostReadsThem) {
  // Counts the cases with a text column, so that the test fails if the fixtures hold none and the
  // loop skips everything.
  int mixed = 0;
  for (const DbCase& c : kDbCases) {
    if (c.text == 0) continue;
    ++mixed;
    const TableHandle data = fixtureData(true);
    DbRun r;
    // The run happens inside the callback, which fills r by reference. r.model is used further
    // down for the assignment.
    const auto names = zfntest::allocatorsOf([&] { r = runDbscan(data, caseParams(c, 1, 4)); });
    expectLikeScikitLearn(c, r, c.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "KIBDbscanAllocator"), names.end()) << c.name;
    // the clustering itself writes no trace lines
    const std::string own = zfntest::traceOf("ZFN_KIB_DBSCAN", 5, [&] { runDbscan(data, caseParams(c, 1, 4)); });
    // An empty trace passes as well; only a line naming DBSCAN would fail.
    EXPECT_EQ(own.find("DBSCAN"), std::string::npos) << own;
    const std::string text = zfntest::traceOf("ZFN_KIB_CLUSTERASSIGNMENT", 3, [&] { assign(data, r.model); });
    EXPECT_NE(text.find("CLUSTER: Category to double."), std::string::npos) << c.name;
    EXPECT_NE(text.find("DBSCAN: Assign data to cluster."), std::string::npos) << c.name;
  }
  EXPECT_GT(mixed, 0);
}

// The categories of the coded columns live in the call's node: 1000 rows of
// one continuous, one integer categorical and one text column whose 64-letter
// texts are all distinct.
TEST(Dbscan, CategoryCodesLiveInTheCallsAllocator) {
  constexpr int n = 1000;
  std::vector<Col> cols = {{"ID", 73, {}}, {"X1", 100, {}}, {"G", 73, {}}, {"COLOR", 83, {}}};
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i + 1);
    cols[1].cells.push_back(i * 0.01);
    // The integer column is distinct in each row like the text column, so no two rows share a
    // category in either of them.
    cols[2].cells.push_back(i);
    // Adding 10000 keeps the number at five digits, so the distinct part is 15 letters for each
    // row: 9 for the word and hyphen, 5 digits and a hyphen. Padding then brings all texts to the
    // same length.
    std::string text = "category-" + std::to_string(10000 + i) + "-";
    text.resize(64, 'x');
    cols[3].cells.push_back(text);
  }
  const TableHandle data = makeTable("DATA", cols);
  DbRun r;
  const auto report = zfntest::allocatorReportOf([&] {
    // By X1 alone, rows 0.01 apart would have several others within 0.05 and form one cluster.
    // Finding only noise therefore shows that the differing categories count in the distance.
    r = runDbscan(data, {{"AUTO_PARAM", {}, {}, "false"},
                         {"MINPTS", 2, {}, {}},
                         {"RADIUS", {}, 0.05, {}},
                         {"CATEGORICAL_VARIABLE", {}, {}, "G"}});
  });
  EXPECT_EQ(std::count(r.labels.begin(), r.labels.end(), -1), n);  // every row its own category
  const Json::Value doc = modelDoc(r.model);
  ASSERT_EQ(doc["Category"].size(), 2u);
  // Category columns are listed in table order, so index 1 is COLOR. Codes follow the order of
  // first appearance, which puts the text of the last row at code 999.
  EXPECT_EQ(doc["Category"][1]["CategoryName"][999].asString().substr(0, 15), "category-10999-");
  // while the texts are coded: the 1000 distinct texts in code order and
  // the code map's copies of them, each a string of 32 bytes with its 65
  // bytes of letters (2 x 1000 x 97 bytes), beside the integer categories
  // (4000 bytes), the continuous block (8000) and the two codes of each row
  // (8000): 214000 bytes
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBDbscanAllocator"), 214000u);
}

// Fixture for tests that go through the entry procedures. Each test gets its own kib object,
// filled before use, and the kept states are cleared afterwards so that none reaches the next
// test.
class DbscanEntries : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  void TearDown() override { zfnhost::clearStates(); }
  CKIB kib;
};

TEST_F(DbscanEntries, KeptStateAssignsAsTheModelTable) {
  const DbCase& c = kDbCases[0];
  const TableHandle data = fixtureData(false);
  TableHandle result = resultTable(), model = modelTable();
  TableHandle stats = makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle cv = makeParams({}, "CV");
  kib.DBSCAN_ANY(data, makeParams(caseParams(c, 1, 1)), result, model, stats, cv);
  // The entry takes a statistics table but must leave it without rows.
  EXPECT_EQ(stats->getColumn(0)->size64(), 0u);
  // Assignment straight from the model table gives the values that the kept state has to
  // reproduce.
  const TableHandle direct = assign(data, model);

  TableHandle state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  kib.CREATE_KIB_MODEL_STATE(model, makeParams({{"ALGORITHM", 4, {}, {}}}), state);
  std::string id;
  // The state's ID is read from the VALUE column of the first row; without it the predictions
  // below have nothing to refer to.
  ASSERT_TRUE(state->getColumn(1)->get(0, id));
  for (int round = 0; round < 2; ++round) {  // two predictions with their own tables
    TableHandle kept = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
    // The model table passed here is empty, so the clusters can come only from the state. The
    // second round shows that a prediction does not use the state up.
    kib.CLUSTERASSIGNMENT_ANY(data, modelTable(), makeParams({{"STATE_ID", {}, {}, id}}), kept);
    ASSERT_EQ(kept->getColumn(1)->size64(), static_cast<std::uint64_t>(kDbN));
    for (std::size_t i = 0; i < static_cast<std::size_t>(kDbN); ++i) {
      // Labels and distances are compared exactly, not within a tolerance: going through the state
      // must not round any coordinate.
      EXPECT_EQ(doubleAt(kept, 1, i), doubleAt(direct, 1, i)) << i;
      EXPECT_EQ(doubleAt(kept, 2, i), doubleAt(direct, 2, i)) << i;
    }
  }
}

TEST(Dbscan, NeighbourCountsRadiusAndAutomaticParameters) {
  // Builds a table with a single attribute, so distances are plain differences and the expected
  // labels can be worked out by hand.
  auto line = [](std::vector<double> xs) {
    Col id{"ID", 73, {}}, x{"X", 100, {}};
    for (std::size_t i = 0; i < xs.size(); ++i) {
      id.cells.push_back(static_cast<int>(i + 1));
      x.cells.push_back(xs[i]);
    }
    return makeTable("DATA", {id, x});
  };
  auto given = [](int minPts, double radius) {
    return std::vector<ParamRow>{
        {"AUTO_PARAM", {}, {}, "false"}, {"MINPTS", minPts, {}, {}}, {"RADIUS", {}, radius, {}}};
  };
  // labels and cores count rows from 0. In the first case rows 0 and 2 have one other row in reach
  // and only border row 1, while 7 is noise. In the third case the noise in front takes no number,
  // so 0 and 0.5 form cluster 0, and 20 and 20.5 cluster 1.
  struct Case {
    const char* what;
    std::vector<double> xs;
    std::vector<ParamRow> params;
    std::vector<int> labels;
    std::set<int> cores;
  } cases[] = {
      // row 1 has two others within RADIUS 1 (one at exactly 1): core for MINPTS 2
      {"two others", {0, 1, 2, 7}, given(2, 1.0), {0, 0, 0, -1}, {1}},
      {"one other", {0, 1, 3, 7}, given(2, 1.0), {-1, -1, -1, -1}, {}},
      {"first row noise", {9, 0, 0.5, 20, 20.5}, given(1, 1.0), {-1, 0, 0, 1, 1}, {1, 2, 3, 4}},
      // automatic: MINPTS 2 x 1, distances to the 2nd nearest 1 1 2 3 4, RADIUS 2 x 2
      {"automatic", {0, 1, 3, 6, 10}, {{"AUTO_PARAM", {}, {}, "true"}}, {0, 0, 0, 0, 0}, {0, 1, 2, 3}},
      // automatic with fewer rows than 2 x attributes: all noise
      {"automatic, too few rows", {0}, {{"AUTO_PARAM", {}, {}, "true"}}, {-1}, {}},
  };
  for (const Case& c : cases) {
    for (const char* ratio : {"none", "1.5"}) {
      std::vector<ParamRow> p = c.params;
      // The text in ratio only switches this row on; the value passed is the literal 1.5. It must
      // be accepted and change neither labels nor core points.
      if (std::string(ratio) != "none") p.push_back({"THREAD_RATIO", {}, 1.5, {}});
      const DbRun r = runDbscan(line(c.xs), p);
      EXPECT_EQ(r.labels, c.labels) << c.what;
      EXPECT_EQ(coreRows(modelDoc(r.model)), c.cores) << c.what;
      if (std::string(c.what) == "automatic") {
        // With radius 4 the rows at 6 and 10 reach each other exactly. That gives 6 a second
        // neighbour and makes it core, while 10 has only one and stays a border row. The values
        // are small whole numbers, so exact comparison works.
        EXPECT_EQ(modelDoc(r.model)["Control"]["RADIUS"].asDouble(), 4.0);
      }
      // Without core points the model leaves the Cluster member out altogether, and assigning to
      // such a model raises its own error rather than labelling all rows as noise.
      if (c.cores.empty()) {
        EXPECT_FALSE(modelDoc(r.model).isMember("Cluster")) << c.what;
        EXPECT_EQ(kibtest::errorOf([&] { assign(line(c.xs), r.model); }), kNoCluster) << c.what;
      }
    }
  }
}

TEST(Dbscan, ColumnKindsAndModelMembers) {
  // Column positions count the ID as 0, so D is 1, N is 2, M is 3 and S is 4. The integer columns
  // N and M can be either continuous or categorical, which the parameters below decide.
  TableHandle data = makeTable("DATA", {{"ID", 83, {"a", "b", "c", "d"}},
                                        {"D", 100, {1.0, 1.0, 2.0, 9.0}},
                                        {"N", 73, {1, 1, 2, 2}},
                                        {"M", 73, {5, 6, 5, 6}},
                                        {"S", 83, {"x", "y", "x", "x"}}});
  // Puts the rows under test behind a fixed set. A name may occur twice among them, as
  // CATEGORICAL_VARIABLE does.
  auto params = [](std::vector<ParamRow> extra) {
    std::vector<ParamRow> p = {{"AUTO_PARAM", {}, {}, "false"},
                               {"MINPTS", 1, {}, {}},
                               {"RADIUS", {}, 100.0, {}},
                               {"DISTANCE_METHOD", 5, {}, {}}};
    p.insert(p.end(), extra.begin(), extra.end());
    return p;
  };
  // CATEGORICAL_VARIABLE names N and the double D (which stays continuous);
  // CATEGORY_COL is then ignored.
  const DbRun r = runDbscan(data, params({{"CATEGORICAL_VARIABLE", {}, {}, "N"},
                                          {"CATEGORICAL_VARIABLE", {}, {}, "D"},
                                          {"CATEGORY_COL", 3, {}, {}}}));
  const Json::Value doc = modelDoc(r.model);
  // N and S are categorical, D and M continuous. Had CATEGORY_COL 3 been followed, M would have
  // made it three and one.
  EXPECT_EQ(doc["ColumnInfo"]["NumCategory"].asInt(), 2);
  EXPECT_EQ(doc["ColumnInfo"]["NumContinuous"].asInt(), 2);
  ASSERT_EQ(doc["ColumnInfo"]["CategoryCol"].size(), 2u);
  EXPECT_EQ(doc["ColumnInfo"]["CategoryCol"][0].asInt(), 2);
  EXPECT_EQ(doc["ColumnInfo"]["CategoryCol"][1].asInt(), 4);
  // Integer categories are stored as text. N holds 1, 1, 2, 2, so code 0 is "1" and code 1 is "2".
  EXPECT_EQ(doc["Category"][0]["CategoryName"][1].asString(), "2");
  EXPECT_EQ(doc["Category"][1]["CategoryName"][1].asString(), "y");
  EXPECT_EQ(doc["ColumnInfo"]["DataType"][0].asInt(), 83);
  // standardised Euclidean: sample deviations of D and M, 1 per category
  ASSERT_EQ(doc["SD"]["Continuous"].size(), 2u);
  // D has mean 3.25 and squared deviations summing to 44.75; divided by 3, not 4, the root is
  // 3.862. M has mean 5.5 and a sum of 1, giving the root of 1/3, which is 0.577.
  EXPECT_NEAR(doc["SD"]["Continuous"][0].asDouble(), 3.8622100754188224, 1e-12);
  EXPECT_NEAR(doc["SD"]["Continuous"][1].asDouble(), 0.5773502691896257, 1e-12);
  // There is one entry per category, not per column: two values in N and two in S.
  EXPECT_EQ(doc["SD"]["Category"].size(), 4u);
  // Core points keep the category's text rather than its code, which would be 0 here.
  EXPECT_EQ(doc["Cluster"][0]["CoreObject"][0]["CoreCatCoor"][0].asString(), "1");
  // the model assigns its rows back (text ID, categorical integer column)
  TableHandle a = makeTable("RESULT", {{"ID", 83, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  ZFN_KIB::KIBClusterAssignmentDriverPop(data.get(), r.model.get(), makeParams({}).get(), a.get()).execute();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(doubleAt(a, 1, i), r.labels[i]) << i;
  // without CATEGORICAL_VARIABLE, CATEGORY_COL 3 makes M categorical
  const Json::Value byPos = modelDoc(runDbscan(data, params({{"CATEGORY_COL", 3, {}, {}}})).model);
  // The first categorical position is 3, so N at position 2 has gone back to being continuous.
  EXPECT_EQ(byPos["ColumnInfo"]["CategoryCol"][0].asInt(), 3);
  // SAVE_MODEL 0 writes no model
  EXPECT_EQ(runDbscan(data, params({{"SAVE_MODEL", 0, {}, {}}})).model->getColumn(0)->size64(), 0u);
}

TEST(Dbscan, RefusedInputRaisesTheLibraryErrors) {
  const TableHandle data = fixtureData(false);
  const std::vector<ParamRow> base = {{"AUTO_PARAM", {}, {}, "false"}, {"MINPTS", 3, {}, {}}, {"RADIUS", {}, 1.0, {}}};
  // Replaces the base row of the same name or adds a new one, so a name never occurs twice and
  // each case differs from an accepted set in one parameter. An empty name would return the base
  // unchanged.
  auto with = [&](ParamRow row) {
    std::vector<ParamRow> p;
    for (const ParamRow& b : base)
      if (b.name != row.name) p.push_back(b);
    if (!row.name.empty()) p.push_back(row);
    return p;
  };
  // b.name is a string object, so the comparison with the char pointer is by content, not by
  // address.
  auto without = [&](const char* name) {
    std::vector<ParamRow> p;
    for (const ParamRow& b : base)
      if (b.name != name) p.push_back(b);
    return p;
  };
  // Apart from the Minkowski row, every case must be refused. AUTO_PARAM is compared with its
  // letter case: "false" in the base is accepted, "TRUE" is not.
  struct Case {
    const char* what;
    std::vector<ParamRow> params;
    int error;
  } cases[] = {
      {"no AUTO_PARAM", without("AUTO_PARAM"), kNotFound},
      {"no MINPTS", without("MINPTS"), kNotFound},
      {"no RADIUS", without("RADIUS"), kNotFound},
      {"AUTO_PARAM TRUE", with({"AUTO_PARAM", {}, {}, "TRUE"}), kInvalid},
      {"MINPTS 0", with({"MINPTS", 0, {}, {}}), kInvalid},
      {"RADIUS 0", with({"RADIUS", {}, 0.0, {}}), kInvalid},
      {"DISTANCE_METHOD 7", with({"DISTANCE_METHOD", 7, {}, {}}), kInvalid},
      {"METHOD 2", with({"METHOD", 2, {}, {}}), kInvalid},
      {"Minkowski with the default power", with({"DISTANCE_METHOD", 3, {}, {}}), 0},
      {"THREAD_NUMBER 0", with({"THREAD_NUMBER", 0, {}, {}}), kInvalid},
      {"CATEGORY_WEIGHTS -1", with({"CATEGORY_WEIGHTS", {}, -1.0, {}}), kInvalid},
      {"SAVE_MODEL 2", with({"SAVE_MODEL", 2, {}, {}}), kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(kibtest::errorOf([&] { runDbscan(data, c.params); }), c.error) << c.what;
  // This needs two extra parameters, which the helper for single changes cannot give. Leaving
  // MINKOW_P out is accepted in the table above, but an explicit 0 is refused.
  std::vector<ParamRow> p = base;
  p.push_back({"DISTANCE_METHOD", 3, {}, {}});
  p.push_back({"MINKOW_P", 0, {}, {}});
  EXPECT_EQ(kibtest::errorOf([&] { runDbscan(data, p); }), kInvalid);
  // The empty braces in X make the second cell NULL. The parameters are the accepted base, so the
  // data alone causes the error.
  TableHandle nulls = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, {}}}});
  EXPECT_EQ(kibtest::errorOf([&] { runDbscan(nulls, base); }), kNullValues);
}

TEST(Dbscan, MalformedModelTablesRaiseTheLibraryErrorsOnly) {
  // The case is picked by position, so the name check stops the test if the fixtures are
  // reordered.
  const DbCase& mixed = kDbCases[6];
  ASSERT_EQ(std::string(mixed.name), "mixed");
  const TableHandle data = fixtureData(true);
  std::vector<ParamRow> p = caseParams(mixed, 1, 1);
  for (ParamRow& row : p) {
    // Method 5 makes the model carry the SD member, which two of the edits below need to find.
    if (row.name == "DISTANCE_METHOD") row.i = 5;
    // The edits search for ClusterID 1, so the run must produce at least two clusters.
    if (row.name == "RADIUS") row.d = 0.5;  // several clusters in standardised units
  }
  const std::string good = modelText(runDbscan(data, p).model);
  // Changes only the first match. If the text is not found, the expectation reports it and the
  // good model comes back unchanged, so an edit that no longer fits the model's format cannot go
  // unnoticed.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // Most edits keep the text valid JSON by moving the old value to an unused key:
  // "CoreContCoor":[1,2] becomes "CoreContCoor":[],"y":[1,2]. The error then comes from checking
  // the content, not from parsing. An empty Cluster array is well formed and gives the no-cluster
  // code instead.
  struct Case {
    const char* what;
    std::string text;
    int error;
  } cases[] = {
      {"ClusterID out of range", replaced("\"ClusterID\":1", "\"ClusterID\":70"), kIncorrectModel},
      {"ClusterID negative", replaced("\"ClusterID\":1", "\"ClusterID\":-1"), kIncorrectModel},
      {"ClusterID repeated", replaced("\"ClusterID\":1", "\"ClusterID\":0"), kIncorrectModel},
      {"ClusterID text", replaced("\"ClusterID\":1", "\"ClusterID\":\"1\""), kIncorrectModel},
      {"CoreObject not an array", replaced("\"CoreObject\":[", "\"CoreObject\":{\"a\":[0]},\"y\":["), kIncorrectModel},
      {"CoreContCoor short", replaced("\"CoreContCoor\":[", "\"CoreContCoor\":[],\"y\":["), kIncorrectModel},
      {"CoreCatCoor a number", replaced("\"CoreCatCoor\":[", "\"CoreCatCoor\":[1,"), kIncorrectModel},
      {"CoreCatCoor missing", replaced("\"CoreCatCoor\":[", "\"z\":["), kIncorrectModel},
      {"MINPTS text", replaced("\"MINPTS\":", "\"MINPTS\":\"3\",\"q\":"), kIncorrectModel},
      {"RADIUS text", replaced("\"RADIUS\":", "\"RADIUS\":\"1\",\"q\":"), kIncorrectModel},
      {"SD missing", replaced("\"SD\":", "\"NOSD\":"), kIncorrectModel},
      {"SD short", replaced("\"Continuous\":[", "\"Continuous\":[],\"w\":["), kIncorrectModel},
      {"Cluster element not an object", replaced("\"Cluster\":[", "\"Cluster\":[7,"), kIncorrectModel},
      {"no clusters", replaced("\"Cluster\":[", "\"Cluster\":[],\"z\":["), kNoCluster},
      {"deep nesting", "{\"Algorithm\":\"DBSCAN\",\"x\":" + std::string(100, '[') + std::string(100, ']') + "}",
       kIncorrectModel},
  };
  for (const Case& c : cases) {
    // The whole text goes into a single row, so no case depends on how a model is divided over
    // rows.
    TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {c.text}}});
    EXPECT_EQ(kibtest::errorOf([&] { assign(data, model); }), c.error) << c.what;
  }
}

TEST_F(DbscanEntries, GeometryFormClustersThePointsAndLeavesTheCallerTable) {
  // The geometry column starts without cells, as the points are set one at a time once the table
  // exists. X and Y take the same first two coordinates of each row.
  Col id{"ID", 73, {}}, geo{"SHAPE", KoltTypes::GEOMETRY_CODE, {}}, x{"X", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < kDbN; ++i) {
    id.cells.push_back(i + 1);
    x.cells.push_back(kDbX[i * 3]);
    y.cells.push_back(kDbX[i * 3 + 1]);
  }
  TableHandle points = makeTable("POINTS", {id, geo});
  for (int i = 0; i < kDbN; ++i)
    ASSERT_TRUE(
        points->getColumn(1)->set(static_cast<std::uint64_t>(i), UnifiedTable::Geometry(kDbX[i * 3], kDbX[i * 3 + 1])));
  const TableHandle xy = makeTable("XY", {id, x, y});
  const TableHandle params =
      makeParams({{"AUTO_PARAM", {}, {}, "false"}, {"MINPTS", 3, {}, {}}, {"RADIUS", {}, 0.8, {}}});
  // Returns a new set of output tables in the order in which both entries take them, so the two
  // runs cannot mix their rows.
  auto outputs = [] {
    return std::vector<TableHandle>{resultTable(), modelTable(),
                                    makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}),
                                    makeParams({}, "CV")};
  };
  auto fromXY = outputs(), fromGeo = outputs();
  kib.DBSCAN_ANY(xy, params, fromXY[0], fromXY[1], fromXY[2], fromXY[3]);
  kib.GEO_DBSCAN_ANY(points, params, fromGeo[0], fromGeo[1], fromGeo[2], fromGeo[3]);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kDbN); ++i) {
    EXPECT_EQ(doubleAt(fromGeo[0], 0, i), static_cast<double>(i + 1));
    EXPECT_EQ(doubleAt(fromGeo[0], 1, i), doubleAt(fromXY[0], 1, i)) << i;
  }
  // The entry works on coordinates, yet the caller's table must keep its two columns and all its
  // rows.
  EXPECT_EQ(points->getColumnCount(), 2u);
  EXPECT_EQ(points->getColumn(1)->size64(), static_cast<std::uint64_t>(kDbN));
  // The model describes the point's coordinate as a double column, not as a geometry.
  EXPECT_EQ(modelDoc(fromGeo[1])["ColumnInfo"]["DataType"][1].asInt(), 100);

  // an empty point, a NULL and a non-geometry column are refused
  ASSERT_TRUE(points->getColumn(1)->set(5, UnifiedTable::Geometry()));
  // One set of outputs serves all the refused calls below; their content is not looked at.
  auto out = outputs();
  // The point was emptied at index 5, and the message counts rows from 1, hence row 6.
  EXPECT_NE(kibtest::nonFatal([&] {
              kib.GEO_DBSCAN_ANY(points, params, out[0], out[1], out[2], out[3]);
            }).find("row 6 holds an empty or non-point geometry"),
            std::string::npos);
  // The NULL takes the place of the empty point at the same row, so only one kind of bad value is
  // present at a time.
  ASSERT_TRUE(points->getColumn(1)->setNull(5));
  // the NULL error names the table only, as the frame reports it for every column
  const std::string nullText =
      kibtest::nonFatal([&] { kib.GEO_DBSCAN_ANY(points, params, out[0], out[1], out[2], out[3]); });
  EXPECT_NE(nullText.find("Column $COL$ in table " + std::string(points->getName()) + " contains NULL value(s)."),
            std::string::npos)
      << nullText;
  // The second column of xy is a double. Any error text will do here, as long as the call does not
  // finish without one.
  EXPECT_NE(kibtest::nonFatal([&] { kib.GEO_DBSCAN_ANY(xy, params, out[0], out[1], out[2], out[3]); }), "<none>");
  EXPECT_EQ(points->getColumn(1)->size64(), static_cast<std::uint64_t>(kDbN));
  // a NULL is reported before the column types are checked
  ASSERT_TRUE(xy->getColumn(0)->setNull(0));
  EXPECT_NE(kibtest::nonFatal([&] { kib.GEO_DBSCAN_ANY(xy, params, out[0], out[1], out[2], out[3]); }).find("NULL"),
            std::string::npos);
}

}  // namespace dbscan_test
