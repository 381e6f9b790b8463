// Cluster assignment from a k-means model: the training rows come back in
// their clusters (continuous, categorical and normalised models), unseen
// categories still get a cluster, and malformed model tables (bad indices,
// wrong member types, missing pieces, deep nesting, no JSON) raise the
// library's errors only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ZFN/ZFNBase.h>

#include "ClusterAnalysis/ClusterAssignment/KIBClusterAssignmentDriverPop.h"
#include "ClusterAnalysis/Kmeans/KIBKmeansDriverPop.h"
#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace cluster_assignment_test {

using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::TableHandle;

// IDs run from 1 to 8 in row order, so row i holds ID i + 1, which the tests below rely on. X and
// N rise and fall together: low in rows 0 to 2, high in rows 3 to 5, in between in rows 6 and 7.
TableHandle trainingData() {
  return makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6, 7, 8}},
                            {"X", 100, {1.0, 1.2, 0.8, 9.0, 9.5, 8.5, 5.0, 4.0}},
                            {"N", 73, {3, 4, 3, 20, 22, 21, 12, 10}},
                            {"S", 83, {"b", "a", "b", "c", "c", "a", "a", "b"}}});
}

// The tests read these columns by position: 0 is the ID, 1 the cluster, 2 the distance. The table
// starts without rows, and a run fills it.
TableHandle emptyResult() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
}

// KMEANS_ANY's model of the training data; the result table gets the training assignment.
TableHandle trainModel(int normalization, TableHandle& result) {
  TableHandle data = trainingData();
  // The first three columns stand as in emptyResult(), so a trained row and an assigned row can be
  // compared at the same column index; SIL comes last for that reason.
  result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}, {"SIL", 100, {}}});
  TableHandle centres = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"X", 100, {}}, {"N", 100, {}}, {"S", 83, {}}});
  TableHandle stats = makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle params = makeParams({{"GROUP_NUMBER", 3, {}, {}},
                                   {"INIT_TYPE", 1, {}, {}},
                                   {"NORMALIZATION", normalization, {}, {}},
                                   {"CATEGORY_COL", 2, {}, {}}});
  // The driver gets raw pointers, so the handles above must stay in scope until execute() has
  // returned. After that only the model and the caller's result live on; the centres and
  // statistics go with this function.
  ZFN_KIB::KmeansDriverTables t;
  t.data = data.get();
  t.params = params.get();
  t.result = result.get();
  t.centres = centres.get();
  t.statistics = stats.get();
  t.model = model.get();
  ZFN_KIB::KmeansDriverFlags f;
  f.statistics = true;
  f.model = true;
  ZFN_KIB::KIBKmeansDriverPop(t, f).execute();
  return model;
}

TableHandle assign(const TableHandle& data, const TableHandle& model) {
  TableHandle result = emptyResult();
  // The parameter table is a temporary that lives until the end of this statement. Constructing
  // the driver in one statement and executing it in another would need a named handle for it.
  ZFN_KIB::KIBClusterAssignmentDriverPop(data.get(), model.get(), makeParams({}).get(), result.get()).execute();
  return result;
}

TEST(ClusterAssignment, KmeansModelAssignsItsTrainingRowsAsTrained) {
  // Both settings are needed: with normalisation the distances agree only if the model text also
  // carries what the rows were scaled with.
  for (int normalization : {0, 2}) {
    TableHandle trained;
    TableHandle model = trainModel(normalization, trained);
    const TableHandle r = assign(trainingData(), model);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(doubleAt(r, 0, i), i + 1);
      // Cluster numbers must match exactly. The distances get a tolerance, because the centres
      // have passed through the model's text.
      EXPECT_EQ(doubleAt(r, 1, i), doubleAt(trained, 1, i)) << normalization << " row " << i;
      EXPECT_NEAR(doubleAt(r, 2, i), doubleAt(trained, 2, i), 1e-12) << normalization << " row " << i;
    }
  }
}

// Each assigned row writes its assignment and normalisation lines at
// level 3 of the cluster-assignment topic, after the model's load lines.
TEST(ClusterAssignment, RowsTraceTheirAssignmentAtLevelThree) {
  TableHandle trained;
  // Training runs before the capture starts, so the text holds the trace of the assignment alone.
  TableHandle model = trainModel(2, trained);
  const std::string text = zfntest::traceOf("ZFN_KIB_CLUSTERASSIGNMENT", 3, [&] { assign(trainingData(), model); });
  const std::size_t load = text.find("KMEANS: Load cluster model.");
  const std::size_t row = text.find("Kmeans: Assign data to cluster.");
  // Both finds are asserted before the order is compared: npos is the largest size_t, so a missing
  // row line would otherwise satisfy load < row.
  ASSERT_NE(load, std::string::npos) << text;
  ASSERT_NE(row, std::string::npos) << text;
  EXPECT_LT(load, row);
  // The search starts at the first assignment line, so a normalisation line written earlier would
  // not count.
  EXPECT_NE(text.find("CLUSTER: Normalisation for continuous attribute.", row), std::string::npos) << text;
}

TEST(ClusterAssignment, UnseenCategoriesAndReorderedModelRowsStillAssign) {
  TableHandle trained;
  TableHandle model = trainModel(0, trained);
  std::string text;
  // Only row 0 is read, so this test counts on the trained model fitting in one MODEL_CONTENT row.
  ASSERT_TRUE(model->getColumn(1)->get(0, text));
  // The same text cut into three rows given in reverse ROW_INDEX order.
  const std::size_t third = text.size() / 3;
  // The last piece runs to the end of the text and takes the remainder of the division: 100
  // characters would give 33, 33 and 34. A cut may fall inside a name or a number, so the text
  // parses only when the pieces are joined by ROW_INDEX and not in table order.
  TableHandle pieces = makeTable(
      "MODEL", {{"ROW_INDEX", 73, {2, 1, 0}},
                {"MODEL_CONTENT", 83, {text.substr(2 * third), text.substr(third, third), text.substr(0, third)}}});
  // The first row has an N and an S that occur nowhere in the training data, and only its X of 1.1
  // lies close to training row 0. The second row has known values close to training row 3.
  TableHandle data =
      makeTable("NEW", {{"ID", 73, {10, 11}}, {"X", 100, {1.1, 9.1}}, {"N", 73, {99, 21}}, {"S", 83, {"unseen", "c"}}});
  const TableHandle r = assign(data, pieces);
  // The expected clusters are taken from the training result, since the numbering of the clusters
  // is up to the training.
  EXPECT_EQ(doubleAt(r, 1, 0), doubleAt(trained, 1, 0));
  EXPECT_EQ(doubleAt(r, 1, 1), doubleAt(trained, 1, 3));
}

TEST(ClusterAssignment, MalformedModelsRaiseTheLibraryErrorsOnly) {
  TableHandle trained;
  std::string good;
  trainModel(0, trained)->getColumn(1)->get(0, good);
  // Changes the first occurrence only. A name that is not in the model is reported, because the
  // case would otherwise run on the intact model. EXPECT is used since ASSERT cannot leave a
  // lambda that returns a value.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // kAlg covers both text that does not parse and a model of another algorithm; kMismatch is for a
  // data table whose columns do not fit a good model.
  constexpr int kIncorrect = 73001107, kNil = 73001108, kAlg = 73001109, kMismatch = 73001100;
  // Where an edit replaces a whole value, the old value is hung on a dummy member such as "y" or
  // "z". The text therefore stays valid JSON, and the error comes from the member under test and
  // not from the parser.
  struct Case {
    const char* what;
    std::string text;
    int error;
  } cases[] = {
      {"ClusterID out of range", replaced("\"ClusterID\":1", "\"ClusterID\":7"), kIncorrect},
      {"ClusterID repeated", replaced("\"ClusterID\":1", "\"ClusterID\":0"), kIncorrect},
      {"CategoryCol out of range", replaced("\"CategoryCol\":[", "\"CategoryCol\":[40,"), kIncorrect},
      {"CategoryOrder out of range", replaced("\"CategoryOrder\":[", "\"CategoryOrder\":[9,"), kIncorrect},
      {"DataType short", replaced("\"DataType\":[", "\"DataType\":[\"x\","), kIncorrect},
      {"text where a number is read", replaced("\"NumContinuous\":", "\"NumContinuous\":\"2\",\"x\":"), kIncorrect},
      {"CenterCoor not an array", replaced("\"CenterCoor\":[", "\"CenterCoor\":{\"a\":[0]},\"y\":["), kIncorrect},
      {"no clusters", replaced("\"Cluster\":[", "\"Cluster\":[],\"z\":["), kNil},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), kIncorrect},
      {"not JSON", "{\"Algorithm\":", kAlg},
      {"other algorithm", replaced("\"KMEANS\"", "\"SPECTRAL\""), kAlg},
  };
  for (const Case& c : cases) {
    TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {c.text}}});
    EXPECT_EQ(kibtest::errorOf([&] { assign(trainingData(), model); }), c.error) << c.what;
  }
  // The unchanged model is used from here on, so the errors below can only come from the data
  // tables.
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {good}}});
  // X holds text where the model was trained on numbers.
  TableHandle textX = makeTable("NEW", {{"ID", 73, {1}}, {"X", 83, {"1"}}, {"N", 73, {3}}, {"S", 83, {"a"}}});
  EXPECT_EQ(kibtest::errorOf([&] { assign(textX, model); }), kMismatch);
  // N and S are absent, so the table has fewer columns than the model was trained on.
  TableHandle narrow = makeTable("NEW", {{"ID", 73, {1}}, {"X", 100, {1.0}}});
  EXPECT_EQ(kibtest::errorOf([&] { assign(narrow, model); }), kMismatch);
}

// Every way into the cluster-model assignment works in the sub-allocator
// "ClusterAssignmentAllocator": both entries over a model table, and the
// driver a model state keeps, whose loaded model the node holds as long as
// the state lives; every path assigns as the driver itself.
TEST(ClusterAssignment, EntriesAndKeptStateWorkInTheirNamedAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  TableHandle trained;
  const TableHandle model = trainModel(0, trained);
  // The driver's own result is the reference for every path below.
  const TableHandle direct = assign(trainingData(), model);
  TableHandle state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  const auto creatingReport = zfntest::allocatorReportOf([&] {
    kib.CREATE_KIB_MODEL_STATE(model, makeParams({{"ALGORITHM", 4, {}, {}}}), state);
  });
  std::vector<std::string> creating;
  bool keptInNode = false;  // the kept driver's model and its arrays stay in its node while the state lives
  for (const auto& r : creatingReport) {
    creating.push_back(r.name);
    // One node that is still alive and still holds bytes after the call is enough; a node
    // destroyed with the call would mean that the state keeps nothing there.
    keptInNode |= r.name == "ClusterAssignmentAllocator" && !r.destroyed && r.endBytes > 0;
  }
  EXPECT_TRUE(keptInNode);
  std::string id;
  ASSERT_TRUE(state->getColumn(1)->get(0, id));
  // This table has no rows, so the prediction by STATE_ID can take its model only from the state.
  const TableHandle noModel = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  struct Case {
    const char* path;
    std::vector<std::string> allocators;
    TableHandle result;
  };
  std::vector<Case> cases;
  // Runs one path on a fresh result table and keeps the allocator names with the rows, so that all
  // paths go through the same checks below.
  auto run = [&](const char* path, const std::function<void(TableHandle&)>& call) {
    TableHandle result = emptyResult();
    std::vector<std::string> names = zfntest::allocatorsOf([&] { call(result); });
    cases.push_back({path, std::move(names), result});
  };
  run("CLUSTERASSIGNMENT", [&](TableHandle& r) { kib.CLUSTERASSIGNMENT(trainingData(), model, makeParams({}), r); });
  run("CLUSTERASSIGNMENT_ANY",
      [&](TableHandle& r) { kib.CLUSTERASSIGNMENT_ANY(trainingData(), model, makeParams({}), r); });
  // Creating a state assigns no rows. The reference result stands in, and only the allocator check
  // says something about this path.
  cases.push_back({"state creation", creating, direct});
  run("CLUSTERASSIGNMENT_ANY with STATE_ID", [&](TableHandle& r) {
    kib.CLUSTERASSIGNMENT_ANY(trainingData(), noModel, makeParams({{"STATE_ID", {}, {}, id}}), r);
  });
  for (const Case& c : cases) {
    const bool named =
        std::find(c.allocators.begin(), c.allocators.end(), "ClusterAssignmentAllocator") != c.allocators.end();
    // the prediction from a kept state runs the state's driver, made when the state was
    const bool expected = std::string(c.path) != "CLUSTERASSIGNMENT_ANY with STATE_ID";
    EXPECT_EQ(named, expected) << c.path;
    ASSERT_EQ(c.result->size64(), 8u) << c.path;
    for (std::uint64_t i = 0; i < 8; ++i) {
      EXPECT_EQ(doubleAt(c.result, 1, i), doubleAt(direct, 1, i)) << c.path << " row " << i;
      EXPECT_EQ(doubleAt(c.result, 2, i), doubleAt(direct, 2, i)) << c.path << " row " << i;
    }
  }
  // The state outlives the call that made it, so it is dropped here and does not reach later
  // tests.
  zfnhost::clearStates();
}

}  // namespace cluster_assignment_test
