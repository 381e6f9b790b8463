// Nearest neighbours: KNN / KNN__OVERLOAD_3_2 / KNN_ANY against scikit-learn
// (KNNLDAFixtures.py: five metrics, both weightings, tie-free data) with the
// KD-tree and the scan, the categorical part of the distances and the vote
// rules by hand, the refusals, the kept model (algorithm 10) and KNN_CV_ANY.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include <json/json.h>

#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "../support/JobCapture.h"
#include "frame/KIBObj.h"

namespace knn_test {

using namespace kibtest;

namespace {

#include "KNNLDAFixtures.inc"

// ID (integer, from firstId), then the dependent (when given), then d doubles per row.
TableHandle knnTable(const std::string& name, const double* values, int n, int d, const Col* dependent,
                     int firstId = 0) {
  // Rows arrive one after another and are stored by column: values[i * d + j] goes to cell i of
  // column off + j. A given dependent brings its own cells and moves the attributes one place to
  // the right.
  std::vector<Col> cols{{"ID", 73, {}}};
  if (dependent != nullptr) cols.push_back(*dependent);
  for (int j = 0; j < d; ++j) cols.push_back({"X" + std::to_string(j), 100, {}});
  const std::size_t off = dependent != nullptr ? 2 : 1;
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(firstId + i);
    for (int j = 0; j < d; ++j) cols[off + static_cast<std::size_t>(j)].cells.push_back(values[i * d + j]);
  }
  return makeTable(name, cols);
}

Col classColumn() {
  Col c{"CLASS", 83, {}};
  for (int i = 0; i < kKnnN; ++i) c.cells.push_back(kKnnClass[i]);
  return c;
}
Col targetColumn() {
  Col c{"TARGET", 100, {}};
  for (int i = 0; i < kKnnN; ++i) c.cells.push_back(kKnnTarget[i]);
  return c;
}
// TARGET is text for both functionalities, so a regression value comes back as a number in text
// and is parsed before it is compared.
TableHandle resultTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"TARGET", 83, {}}}); }
TableHandle statTable() {
  return makeTable("STATISTICS", {{"TEST_ID", 73, {}}, {"K", 73, {}}, {"TRAIN_ID", 73, {}}, {"DISTANCE", 100, {}}});
}

// One distance level with scikit-learn's answers. idx and dist hold kKnnK entries per query,
// nearest first; the four prediction arrays hold one entry per query, split by class vote or
// regression and by uniform or distance weighting. The pointers borrow static fixture arrays.
struct MetricCase {
  const char* tag;
  int level;
  const int* idx;
  const double* dist;
  const char* const* classUniform;
  const char* const* classDistance;
  const double* regUniform;
  const double* regDistance;
};

// Levels 5 and 7 have no row: the entry refuses both, which the refusal test checks.
const MetricCase kCases[] = {
    {"manhattan", 1, kKnnIdx_manhattan, kKnnDist_manhattan, kKnnClassPred_manhattan_uniform,
     kKnnClassPred_manhattan_distance, kKnnRegPred_manhattan_uniform, kKnnRegPred_manhattan_distance},
    {"euclidean", 2, kKnnIdx_euclidean, kKnnDist_euclidean, kKnnClassPred_euclidean_uniform,
     kKnnClassPred_euclidean_distance, kKnnRegPred_euclidean_uniform, kKnnRegPred_euclidean_distance},
    {"minkowski3", 3, kKnnIdx_minkowski3, kKnnDist_minkowski3, kKnnClassPred_minkowski3_uniform,
     kKnnClassPred_minkowski3_distance, kKnnRegPred_minkowski3_uniform, kKnnRegPred_minkowski3_distance},
    {"chebyshev", 4, kKnnIdx_chebyshev, kKnnDist_chebyshev, kKnnClassPred_chebyshev_uniform,
     kKnnClassPred_chebyshev_distance, kKnnRegPred_chebyshev_uniform, kKnnRegPred_chebyshev_distance},
    {"cosine", 6, kKnnIdx_cosine, kKnnDist_cosine, kKnnClassPred_cosine_uniform, kKnnClassPred_cosine_distance,
     kKnnRegPred_cosine_uniform, kKnnRegPred_cosine_distance},
};

// std::stod throws on text without a leading number, so an empty or non-numeric prediction fails
// the test instead of comparing as 0.
double parse(const std::string& s) { return std::stod(s); }

// Gives each test its own CKIB, filled before the body runs. States are cleared afterwards because
// a model kept under a STATE_ID outlives the call that made it and could otherwise reach the next
// test.
class KNNEntries : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  void TearDown() override { zfnhost::clearStates(); }
  CKIB kib;
};

}  // namespace

// Forty runs: 5 metrics, 2 search methods, uniform or distance weighting, classification or
// regression. The expected answers do not depend on METHOD or the thread count, so both searches
// are held to the same numbers.
TEST_F(KNNEntries, AgainstScikitLearnEveryMetricWeightingAndSearch) {
  const Col cls = classColumn(), tgt = targetColumn();
  auto trainC = knnTable("TRAINING_DATA", kKnnTrain, kKnnN, kKnnD, &cls);
  auto trainR = knnTable("TRAINING_DATA", kKnnTrain, kKnnN, kKnnD, &tgt);
  // Query IDs start at 100 and training IDs at 0. The latter therefore equal the training row
  // numbers, and TRAIN_ID can be compared with the fixture indices directly.
  auto query = knnTable("PREDICTION_DATA", kKnnQuery, kKnnQ, kKnnD, nullptr, 100);
  for (const MetricCase& m : kCases)
    for (int method : {0, 1})
      for (int voting : {0, 1})
        for (int functionality : {0, 1}) {
          SCOPED_TRACE(std::string(m.tag) + " METHOD " + std::to_string(method) + " weighted " +
                       std::to_string(voting) + " FUNCTIONALITY " + std::to_string(functionality));
          // The weighting goes under a different name per functionality: VOTING_TYPE for classes,
          // AGGREGATE_TYPE for regression. MINKOWSKI_POWER is passed at the other levels as well
          // and must not change their distances. Runs with METHOD 1 use three threads.
          auto params = makeParams({{"K_NEAREST_NEIGHBOURS", kKnnK, {}, {}},
                                    {"DISTANCE_LEVEL", m.level, {}, {}},
                                    {"MINKOWSKI_POWER", {}, 3.0, {}},
                                    {"METHOD", method, {}, {}},
                                    {"FUNCTIONALITY", functionality, {}, {}},
                                    {functionality == 0 ? "VOTING_TYPE" : "AGGREGATE_TYPE", voting, {}, {}},
                                    {"THREAD_NUMBER", method == 1 ? 3 : 1, {}, {}}});
          auto res = resultTable();
          auto st = statTable();
          kib.KNN__OVERLOAD_3_2(functionality == 0 ? trainC : trainR, query, params, res, st);
          ASSERT_EQ(res->getColumn(0)->size64(), static_cast<std::uint64_t>(kKnnQ));
          ASSERT_EQ(st->getColumn(0)->size64(), static_cast<std::uint64_t>(kKnnQ * kKnnK));
          for (int q = 0; q < kKnnQ; ++q) {
            EXPECT_EQ(doubleAt(res, 0, q), 100 + q);
            const std::string got = textAt(res.get(), 1, q);
            if (functionality == 0) {
              EXPECT_EQ(got, (voting == 0 ? m.classUniform : m.classDistance)[q]) << "query " << q;
            } else {
              const double want = (voting == 0 ? m.regUniform : m.regDistance)[q];
              EXPECT_NEAR(parse(got), want, 1e-12 * (1 + std::fabs(want))) << "query " << q;
            }
            for (int j = 0; j < kKnnK; ++j) {
              // Statistics are grouped by query and ordered by rank: with 5 neighbours per query,
              // the third neighbour of query 2 is in row 2 * 5 + 2 = 12, and its K cell holds 3.
              const int row = q * kKnnK + j;
              EXPECT_EQ(doubleAt(st, 0, row), 100 + q);
              EXPECT_EQ(doubleAt(st, 1, row), j + 1);
              EXPECT_EQ(doubleAt(st, 2, row), m.idx[row]) << "query " << q << " rank " << j;
              EXPECT_NEAR(doubleAt(st, 3, row), m.dist[row], 1e-12);
            }
          }
        }
}

TEST_F(KNNEntries, CategoricalDistancesAndVoteRules) {
  // One continuous and one text attribute; query (0, "b"). Distances with w = 0.5:
  // row 0 (0, "a"): Euclidean 0 + 0.5 sqrt(2); row 1 (1, "b"): 1; row 2 (3, "b"): 3.
  auto train = makeTable(
      "TRAINING_DATA",
      {{"ID", 73, {10, 11, 12}}, {"Y", 83, {"p", "q", "q"}}, {"X", 100, {0.0, 1.0, 3.0}}, {"C", 83, {"a", "b", "b"}}});
  auto query = makeTable("PREDICTION_DATA", {{"ID", 73, {7}}, {"X", 100, {0.0}}, {"C", 83, {"b"}}});
  const double w = 0.5;
  // d0 is the distance from the query to the row with ID 10. Their X values are equal, so it is
  // the categorical part alone: with w = 0.5 it is 1.0, about 0.707, about 0.630, 0.5 and 0.5 for
  // the five levels.
  struct Case {
    int level;
    double d0;
  } cases[] = {{1, w * 2}, {2, w * std::sqrt(2.0)}, {3, w * std::cbrt(2.0)}, {4, w}, {6, w}};
  for (const Case& c : cases) {
    // MINKOWSKI_POWER is left out, so the cube root expected at level 3 also pins the default
    // power to 3.
    auto params = makeParams({{"K_NEAREST_NEIGHBOURS", 3, {}, {}},
                              {"DISTANCE_LEVEL", c.level, {}, {}},
                              {"CATEGORY_WEIGHTS", {}, w, {}},
                              {"VOTING_TYPE", 0, {}, {}}});
    auto res = resultTable();
    auto st = statTable();
    kib.KNN_ANY(train, query, params, res, st);
    // The rank of ID 10 depends on the level, so the row is looked up by its training ID. The flag
    // makes the test fail when that ID is missing, where the loop alone would check nothing.
    bool seen = false;
    for (int j = 0; j < 3; ++j)
      if (doubleAt(st, 2, j) == 10) {
        EXPECT_NEAR(doubleAt(st, 3, j), c.d0, 1e-15) << "level " << c.level;
        seen = true;
      }
    EXPECT_TRUE(seen);
    EXPECT_EQ(textAt(res.get(), 1, 0), "q") << "majority 2:1";
  }
  // majority tie 2:2 (k = 4): the class seen first in the training table wins
  auto tie = makeTable(
      "TRAINING_DATA",
      {{"ID", 73, {1, 2, 3, 4}}, {"Y", 83, {"late", "early", "late", "early"}}, {"X", 100, {0.1, 0.2, 0.3, 0.4}}});
  auto q1 = makeTable("PREDICTION_DATA", {{"ID", 73, {1}}, {"X", 100, {0.0}}});
  auto res = resultTable();
  // Alphabetical order would pick "early", so the result shows that for text classes the first
  // appearance decides.
  kib.KNN(tie, q1, makeParams({{"K_NEAREST_NEIGHBOURS", 4, {}, {}}, {"VOTING_TYPE", 0, {}, {}}}), res);
  EXPECT_EQ(textAt(res.get(), 1, 0), "late");
  // integer classes: the smallest code wins a tie; an exact match decides a weighted vote alone
  auto ints =
      makeTable("TRAINING_DATA", {{"ID", 73, {1, 2, 3, 4}}, {"Y", 73, {7, 3, 7, 3}}, {"X", 100, {0.1, 0.2, 0.3, 0.4}}});
  // Here 7 comes first in the table and is nearest to the query, and 3 still wins the 2:2 tie:
  // integer classes are compared by value, unlike the text classes above.
  kib.KNN(ints, q1, makeParams({{"K_NEAREST_NEIGHBOURS", 4, {}, {}}, {"VOTING_TYPE", 0, {}, {}}}), res);
  EXPECT_EQ(textAt(res.get(), 1, 0), "3");
  auto exact = makeTable("PREDICTION_DATA", {{"ID", 73, {1}}, {"X", 100, {0.4}}});
  kib.KNN(ints, exact, makeParams({{"K_NEAREST_NEIGHBOURS", 4, {}, {}}}), res);
  EXPECT_EQ(textAt(res.get(), 1, 0), "3");
  // The query coincides with the third row, at distance 0, so that row's class 7 has to win
  // although the smallest-code rule would give 3. The case before this one expects 3 under either
  // rule and cannot tell them apart.
  auto exact7 = makeTable("PREDICTION_DATA", {{"ID", 73, {1}}, {"X", 100, {0.3}}});
  kib.KNN(ints, exact7, makeParams({{"K_NEAREST_NEIGHBOURS", 4, {}, {}}}), res);
  EXPECT_EQ(textAt(res.get(), 1, 0), "7");
}

TEST_F(KNNEntries, RefusalsAndInputsComeBackAsPassed) {
  auto train = makeTable(
      "TRAINING_DATA",
      {{"ID", 73, {1, 2, 3}}, {"A", 100, {1.0, 2.0, {}}}, {"Y", 83, {"x", "y", "x"}}, {"B", 100, {0.5, 0.25, 0.0}}});
  auto query = makeTable("PREDICTION_DATA", {{"ID", 73, {9}}, {"A", 100, {1.5}}, {"B", 100, {0.1}}});
  // DEPENDENT_VARIABLE picks Y by name from between the attributes, and NULL_VALUE_ELIMINATE drops
  // the third row, which leaves two. Their distances to the query are about 0.64 for x and 0.52
  // for y.
  auto params = makeParams({{"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"NULL_VALUE_ELIMINATE", 1, {}, {}}});
  auto res = resultTable();
  kib.KNN(train, query, params, res);
  EXPECT_EQ(textAt(res.get(), 1, 0), "y");  // (1.5, 0.1) is nearest to (2.0, 0.25)
  // the caller's table keeps its column order and its NULL
  EXPECT_EQ(textAt(train.get(), 1, 0), "1");
  EXPECT_EQ(std::string(train->getColumn(2)->getName().c_str()), "Y");
  EXPECT_TRUE(train->getColumn(1)->isNull(2));
  EXPECT_EQ(query->getColumnCount(), 3u);

  const auto err = [&](const TableHandle& t, const TableHandle& q, const TableHandle& p) {
    auto r = resultTable();
    auto s = statTable();
    return nonFatal([&] { kib.KNN__OVERLOAD_3_2(t, q, p, r, s); });
  };
  auto noNull = makeParams({{"DEPENDENT_VARIABLE", {}, {}, "Y"}});
  EXPECT_EQ(err(train, query, noNull),
            "KIB error[73001020]:Column A in table TRAINING_DATA contains NULL value(s). "
            "Remove such rows or set corresponding parameters.");
  // Y is the second column here, so calls may leave DEPENDENT_VARIABLE out. The refusals below
  // start from this accepted layout.
  auto clean = makeTable(
      "TRAINING_DATA",
      {{"ID", 73, {1, 2, 3}}, {"Y", 83, {"x", "y", "x"}}, {"A", 100, {1.0, 2.0, 3.0}}, {"B", 100, {0.5, 0.25, 0.0}}});
  auto none = makeParams({});
  auto narrow = makeTable("PREDICTION_DATA", {{"ID", 73, {9}}, {"A", 100, {1.5}}});
  EXPECT_EQ(err(clean, narrow, none), "KIB error[73001013]:Invalid Parameter: not enough attribute.");
  // a decimal query column against a double training column loads as categorical: refused before the search
  auto decimal = makeTable("PREDICTION_DATA", {{"ID", 73, {9}}, {"A", 100, {1.5}}, {"B", 66, {1}, 2}});
  EXPECT_EQ(err(clean, decimal, none),
            "KIB error[73001033]:Data type of column B and column B should be the same (format of predict "
            "data table does not match that of train data table)");
  auto text = makeTable("PREDICTION_DATA", {{"ID", 73, {9}}, {"A", 100, {1.5}}, {"B", 83, {"z"}}});
  EXPECT_NE(err(clean, text, none).find("format of predict data table"), std::string::npos);
  // Level 5 is refused as an invalid parameter and level 7 with another error code, so the two are
  // checked separately.
  EXPECT_EQ(err(clean, query, makeParams({{"DISTANCE_LEVEL", 5, {}, {}}})),
            "KIB error[73001013]:Invalid Parameter: DISTANCE_LEVEL is invalid.");
  EXPECT_NE(err(clean, query, makeParams({{"DISTANCE_LEVEL", 7, {}, {}}})).find("73001043"), std::string::npos);
  // K may equal the number of training rows but not exceed it: with three rows, 4 is refused here
  // and 3 passes below.
  EXPECT_EQ(err(clean, query, makeParams({{"K_NEAREST_NEIGHBOURS", 4, {}, {}}})),
            "KIB error[73001013]:Invalid Parameter: K_NEAREST_NEIGHBOURS is invalid.");
  EXPECT_EQ(err(clean, query, makeParams({{"K_NEAREST_NEIGHBOURS", 3, {}, {}}})), "<none>");
  EXPECT_EQ(err(clean, query, makeParams({{"FUNCTIONALITY", 1, {}, {}}})),
            "KIB error[73001013]:Invalid Parameter: dependent variable type does not match functionality.");
  EXPECT_EQ(err(clean, query, makeParams({{"DEPENDENT_VARIABLE", {}, {}, "ID"}})),
            "KIB error[73001013]:Invalid Parameter: ID is ID column.");
  EXPECT_EQ(err(clean, query, makeParams({{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}})),
            "KIB error[73001013]:Invalid Parameter: NOPE is not found.");
  EXPECT_NE(err(clean, query, makeParams({{"STAT_INFO", 2, {}, {}}})).find("73001043"), std::string::npos);
  // The result table's ID column is text while the query IDs are integers, and the two have to
  // agree in type.
  auto textIds = makeTable("RESULT", {{"ID", 83, {}}, {"TARGET", 83, {}}});
  EXPECT_NE(nonFatal([&] { kib.KNN(clean, query, none, textIds); }).find("record table and result table"),
            std::string::npos);
  // every refusal names its columns: no placeholder is left in a message
  for (const std::string& e : {err(train, query, noNull), err(clean, decimal, none), err(clean, text, none),
                               nonFatal([&] { kib.KNN(clean, query, none, textIds); })})
    EXPECT_EQ(e.find('$'), std::string::npos) << e;
  // training runs before the query table is checked: a query of the wrong
  // layout is reported only after the training parameters pass
  auto idOnly = makeTable("PREDICTION_DATA", {{"ID", 73, {9}}});
  // This call has two mistakes, a K beyond the three rows and a query without attributes. The
  // message about K shows which check comes first.
  EXPECT_EQ(err(clean, idOnly, makeParams({{"K_NEAREST_NEIGHBOURS", 4, {}, {}}})),
            "KIB error[73001013]:Invalid Parameter: K_NEAREST_NEIGHBOURS is invalid.");
  EXPECT_EQ(err(clean, idOnly, none),
            "KIB error[73001022]:Data types of input table PREDICTION_DATA do not match KIB specification");
  // regression takes any numeric dependent that is not categorical: a decimal one too
  auto decimalTarget =
      makeTable("TRAINING_DATA", {{"ID", 73, {1, 2, 3}}, {"Y", 66, {1.5, 2.5, 4.0}, 2}, {"A", 100, {1.0, 2.0, 3.0}}});
  auto r2 = resultTable();
  // K is not given. The answer is exactly the 4.0 of the row at 3.0, the nearest to 2.9, so one
  // neighbour decides by default; a mean over more rows would lie below 4.0.
  kib.KNN(decimalTarget, makeTable("PREDICTION_DATA", {{"ID", 73, {9}}, {"A", 100, {2.9}}}),
          makeParams({{"FUNCTIONALITY", 1, {}, {}}}), r2);
  EXPECT_EQ(std::stod(textAt(r2.get(), 1, 0)), 4.0);
  // ATTRIBUTE_NUM 1 keeps A only: the query may keep a trailing extra column
  auto one = makeParams({{"ATTRIBUTE_NUM", 1, {}, {}}, {"K_NEAREST_NEIGHBOURS", 1, {}, {}}});
  auto r1 = resultTable();
  // B is text in the query and double in the training table, a mismatch refused above. With
  // ATTRIBUTE_NUM 1 it is not compared, and 2.1 is nearest to the row at 2.0 with class y.
  kib.KNN(clean, makeTable("PREDICTION_DATA", {{"ID", 73, {9}}, {"A", 100, {2.1}}, {"B", 83, {"z"}}}), one, r1);
  EXPECT_EQ(textAt(r1.get(), 1, 0), "y");
}

// Three routes must agree: a plain call, a call that also stores its model under a STATE_ID, and a
// call that predicts from the stored model. The order matters, since the last depends on the
// second.
TEST_F(KNNEntries, KeptModelPredictsAsTheTablePath) {
  const Col tgt = targetColumn();
  auto train = knnTable("TRAINING_DATA", kKnnTrain, kKnnN, kKnnD, &tgt);
  auto query = knnTable("PREDICTION_DATA", kKnnQuery, kKnnQ, kKnnD, nullptr, 100);
  auto direct = makeParams({{"FUNCTIONALITY", 1, {}, {}}, {"K_NEAREST_NEIGHBOURS", 5, {}, {}}, {"METHOD", 1, {}, {}}});
  auto r1 = resultTable(), s1 = statTable();
  kib.KNN_ANY(train, query, direct, r1, s1);
  auto keep = makeParams({{"FUNCTIONALITY", 1, {}, {}},
                          {"K_NEAREST_NEIGHBOURS", 5, {}, {}},
                          {"METHOD", 1, {}, {}},
                          {"STATE_ID", {}, {}, "KNN1"}});
  auto r2 = resultTable(), s2 = statTable();
  kib.KNN_ANY(train, query, keep, r2, s2);
  auto empty = knnTable("TRAINING_DATA", kKnnTrain, 0, kKnnD, &tgt);
  // Functionality, K and METHOD are not repeated here, so they come from the kept model. The kKnnQ
  // * 5 statistics rows checked below confirm that K = 5 was carried over.
  auto use = makeParams({{"STATE_ID", {}, {}, "KNN1"}, {"STAT_INFO", 1, {}, {}}});
  auto r3 = resultTable(), s3 = statTable();
  kib.KNN_ANY(empty, query, use, r3, s3);
  for (int q = 0; q < kKnnQ; ++q) {
    // Compared as text, so even the last printed digit has to match among the routes. The fixture
    // comparison then ties them to the Euclidean, distance-weighted values, which are the defaults
    // when neither level nor weighting is given.
    EXPECT_EQ(textAt(r1.get(), 1, q), textAt(r2.get(), 1, q));
    EXPECT_EQ(textAt(r1.get(), 1, q), textAt(r3.get(), 1, q));
    EXPECT_NEAR(parse(textAt(r3.get(), 1, q)), kKnnRegPred_euclidean_distance[q],
                1e-12 * (1 + std::fabs(kKnnRegPred_euclidean_distance[q])));
  }
  EXPECT_EQ(s3->getColumn(0)->size64(), static_cast<std::uint64_t>(kKnnQ * 5));
  // STAT_INFO 0 in the predicting call: no statistics
  auto r4 = resultTable(), s4 = statTable();
  kib.KNN_ANY(empty, query, makeParams({{"STATE_ID", {}, {}, "KNN1"}, {"STAT_INFO", 0, {}, {}}}), r4, s4);
  EXPECT_EQ(s4->getColumn(0)->size64(), 0u);
  // an empty training table without a state: refused
  EXPECT_NE(nonFatal([&] { kib.KNN_ANY(empty, query, makeParams({}), r4, s4); }), "<none>");
}

TEST_F(KNNEntries, ParameterSearchPicksTheBestMean) {
  const Col cls = classColumn();
  auto train = knnTable("TRAINING_DATA", kKnnTrain, kKnnN, kKnnD, &cls);
  auto params = makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 4, {}, {}},
                            {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"SEED", 7, {}, {}},
                            {"K_NEAREST_NEIGHBOURS_VALUES", {}, {}, "{1, 3, 5, 7}"},
                            {"DISTANCE_LEVEL_VALUES", {}, {}, "{1, 3}"},
                            {"MINKOWSKI_POWER_VALUES", {}, {}, "{1.5, 4.0}"},
                            {"THREAD_RATIO", {}, 0.5, {}}});
  auto stat = makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  auto opt =
      makeTable("PARAMETER",
                {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
  kib.KNN_CV_ANY(train, params, stat, opt);
  std::string json;
  // Starts as NaN so that a missing TEST_ACCURACY.MEAN row fails the comparison below, as NaN is
  // not near anything.
  double mean = std::nan("");
  for (std::uint64_t r = 0; r < stat->getColumn(0)->size64(); ++r) {
    const std::string name = textAt(stat.get(), 0, r);
    // The JSON may be spread over several rows whose names start with EVAL_RESULTS_; joining them
    // in table order restores the document before it is parsed.
    if (name.rfind("EVAL_RESULTS_", 0) == 0) json += textAt(stat.get(), 1, r);
    if (name == "TEST_ACCURACY.MEAN") mean = parse(textAt(stat.get(), 1, r));
  }
  Json::Value root;
  std::istringstream in(json);
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
  // 4 K x (level 1 + level 3 x 2 powers) = 12 candidates; the chosen mean is the best
  ASSERT_EQ(root["candidates"].size(), 12u);
  double best = -1;
  for (const auto& c : root["candidates"]) best = std::max(best, c["TEST_ACCURACY.MEAN"].asDouble());
  EXPECT_NEAR(mean, best, 1e-12);
  // level-1 candidates carry no MINKOWSKI_POWER
  for (const auto& c : root["candidates"]) {
    const std::string p = c["parameters"].asString();
    // Both sides are booleans, so this checks an equivalence: a candidate has level 1 exactly when
    // its parameter text has no MINKOWSKI_POWER. It catches a missing power at level 3 as well as
    // a stray one at level 1.
    EXPECT_EQ(p.find("DISTANCE_LEVEL=1") != std::string::npos, p.find("MINKOWSKI_POWER") == std::string::npos) << p;
  }
  std::set<std::string> names;
  for (std::uint64_t r = 0; r < opt->getColumn(0)->size64(); ++r) names.insert(textAt(opt.get(), 0, r));
  // The optimum names what was searched. METHOD had no list of values, so it must not appear.
  EXPECT_TRUE(names.count("K_NEAREST_NEIGHBOURS") == 1 && names.count("DISTANCE_LEVEL") == 1);
  EXPECT_EQ(names.count("METHOD"), 0u);
  // the caller's table is unchanged (the ID is removed from a copy)
  EXPECT_EQ(train->getColumnCount(), static_cast<std::size_t>(kKnnD + 2));

  // refusals
  auto run = [&](const TableHandle& p) {
    auto s = makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    auto o =
        makeTable("PARAMETER",
                  {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    return nonFatal([&] { kib.KNN_CV_ANY(train, p, s, o); });
  };
  EXPECT_EQ(run(makeParams({{"EVALUATION_METRIC", {}, {}, "ACCURACY"}})),
            "KIB error[73001013]:Invalid Parameter: RESAMPLING_METHOD is invalid.");
  // RMSE measures regression, while this call leaves the functionality at its default,
  // classification.
  EXPECT_EQ(run(makeParams(
                {{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 3, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}})),
            "KIB error[73001013]:Invalid Parameter: EVALUATION_METRIC is invalid.");
  // One bad entry is enough to refuse the list: 2 is a valid level, 5 is not.
  EXPECT_EQ(run(makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 3, {}, {}},
                            {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"DISTANCE_LEVEL_VALUES", {}, {}, "{2, 5}"}})),
            "KIB error[73001013]:Invalid Parameter: values of DISTANCE_LEVEL is invalid.");
  EXPECT_EQ(run(makeParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 2, {}, {}},
                            {"EVALUATION_METRIC", {}, {}, "ACCURACY"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"K_NEAREST_NEIGHBOURS_VALUES", {}, {}, "{3, 30}"}})),
            "KIB error[73001013]:Invalid Parameter: K_NEAREST_NEIGHBOURS is invalid.");
}

// The search's F-score counts its classes, and its time limit keeps its
// clock, in the search's node: over 400 classes the F1 search's node peaks
// at least 400 x 3 counters of 8 bytes above the accuracy search's (whose
// measure allocates nothing), and a TIMEOUT adds the clock's start and limit
// (2 x 8 bytes).
TEST_F(KNNEntries, SearchMeasuresAndTheTimeLimitWorkInTheSearchsNode) {
  // The class numbers i * 7 % 400 repeat after 400 rows, as 7 and 400 share no factor, so the 800
  // rows hold 400 classes with two rows each.
  Col id{"ID", 73, {}}, x1{"X1", 100, {}}, x2{"X2", 100, {}}, c{"C", 83, {}};
  for (int i = 0; i < 800; ++i) {
    id.cells.push_back(i);
    x1.cells.push_back(std::sin(i * 0.37));
    x2.cells.push_back(std::cos(i * 0.91));
    c.cells.push_back("class" + std::to_string(i * 7 % 400));
  }
  auto train = makeTable("TRAINING_DATA", {id, x1, x2, c});
  // Runs one search and returns the peak of its allocator node. The two later runs differ from the
  // accuracy baseline in a single setting, so a rise in the peak belongs to that setting.
  const auto peak = [&](const char* metric, bool timeout) {
    std::vector<ParamRow> rows = {{"DEPENDENT_VARIABLE", {}, {}, "C"},
                                  {"RESAMPLING_METHOD", {}, {}, "cv"},
                                  {"FOLD_NUM", 2, {}, {}},
                                  {"EVALUATION_METRIC", {}, {}, metric},
                                  {"SEED", 1, {}, {}},
                                  {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                  {"K_NEAREST_NEIGHBOURS_VALUES", {}, {}, "{1, 3}"}};
    if (timeout) rows.push_back({"TIMEOUT", 1000, {}, {}});
    auto params = makeParams(rows);
    auto stat = makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
    auto opt =
        makeTable("PARAMETER",
                  {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
    std::string failure;
    const auto report =
        zfntest::allocatorReportOf([&] { failure = nonFatal([&] { kib.KNN_CV_ANY(train, params, stat, opt); }); });
    EXPECT_EQ(failure, "<none>");
    // Stays 0 when no node has that name, which the ASSERT_GT below catches for the baseline run.
    // Among several entries of the name the highest peak counts.
    std::uint64_t bytes = 0;
    for (const auto& r : report)
      if (r.name == "KIBKNNCVAllocator") bytes = std::max(bytes, r.peakBytes);
    return bytes;
  };
  const std::uint64_t accuracy = peak("ACCURACY", false);
  ASSERT_GT(accuracy, 0u);
  // At least 9600 bytes above the baseline. If the counters were taken from the general heap, this
  // node's peak would not rise by them and the check would fail.
  EXPECT_GE(peak("F1_SCORE", false), accuracy + 400 * 3 * 8);
  EXPECT_GE(peak("ACCURACY", true), accuracy + 2 * 8);
}

// A search whose candidates all have an infinite mean (fold errors of
// values near 1e160 whose squares overflow) chooses the first candidate, as
// for equal finite means, and reports its mean as it is.
TEST_F(KNNEntries, InfiniteMeansAreOrderedLikeOthers) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 30; ++i) {
    id.cells.push_back(i);
    x.cells.push_back(std::sin(i * 0.7));
    // i * 7 is divisible by 3 exactly when i is, so 10 rows hold +1e160 and 20 hold -1e160. An
    // error of 2e160 squares to 4e320, above the double limit of about 1.8e308, and becomes
    // infinite.
    y.cells.push_back((i * 7) % 3 == 0 ? 1e160 : -1e160);
  }
  auto train = makeTable("TRAINING_DATA", {id, x, y});
  auto params = makeParams({{"FUNCTIONALITY", 1, {}, {}},
                            {"DEPENDENT_VARIABLE", {}, {}, "Y"},
                            {"RESAMPLING_METHOD", {}, {}, "cv"},
                            {"FOLD_NUM", 3, {}, {}},
                            {"EVALUATION_METRIC", {}, {}, "RMSE"},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"SEED", 1, {}, {}},
                            {"K_NEAREST_NEIGHBOURS_VALUES", {}, {}, "{1, 2}"}});
  auto stat = makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  auto opt =
      makeTable("PARAMETER",
                {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
  ASSERT_EQ(nonFatal([&] { kib.KNN_CV_ANY(train, params, stat, opt); }), "<none>");
  std::map<std::string, std::string> rows;
  for (std::uint64_t r = 0; r < stat->size64(); ++r) rows[textAt(stat.get(), 0, r)] += textAt(stat.get(), 1, r);
  EXPECT_EQ(rows["TEST_RMSE.MEAN"], "inf");
  const std::string& json = rows["EVAL_RESULTS_1"];
  std::size_t means = 0;
  // JSON has no infinity, and the text carries 1e+9999 in its place. The loop counts the
  // occurrences, resuming one character past the start of each hit; two hits stand for the two K
  // values.
  for (std::size_t at = json.find("\"TEST_RMSE.MEAN\":1e+9999"); at != std::string::npos;
       at = json.find("\"TEST_RMSE.MEAN\":1e+9999", at + 1))
    ++means;
  EXPECT_EQ(means, 2u) << json;
  // K is the single searched parameter, so the optimum has one row. 1 is chosen because it comes
  // first in "{1, 2}" and infinite means do not rank one candidate above the other.
  ASSERT_EQ(opt->size64(), 1u);
  EXPECT_EQ(textAt(opt.get(), 0, 0), "K_NEAREST_NEIGHBOURS");
  std::int32_t k = 0;
  ASSERT_TRUE(opt->getColumn(1)->get(0, k));
  EXPECT_EQ(k, 1);
}

}  // namespace knn_test

namespace knn_test {

// The host's job list of a prediction: one thread searches on the calling
// thread; T threads start T search jobs in the parallel context (12 query
// rows over 5 jobs too), each taking rows one at a time, with the same
// predictions.
TEST_F(KNNEntries, TextsAndDictionariesLiveInTheCallsAllocator) {
  // 400 training rows with text IDs, a text class of 2 names and a text
  // attribute of 4 categories; every text either 40 bytes long or short
  // enough to sit inside its string object. The long texts' own buffers are
  // what the node holds beyond the short run: the 400 IDs (400 x 41 bytes),
  // the 2 class names (2 x 41) and the training dictionary's 4 keys (4 x 41):
  // 16646 bytes, held from the training load to the end of the call.
  constexpr int kRowsOfTexts = 400;
  // Appends dots up to 40 characters. The texts passed here are at most 4 long, so the subtraction
  // cannot wrap, and their distinct beginnings keep IDs, classes and categories distinct.
  const auto padded = [](std::string t, bool longTexts) { return longTexts ? t + std::string(40 - t.size(), '.') : t; };
  // Runs the same prediction with long or short texts and returns the peak of the call's node. Row
  // counts, numbers and categories are equal in both runs, so the difference comes from the texts.
  const auto peakOf = [&](bool longTexts) {
    Col id{"ID", 83, {}}, y{"Y", 83, {}}, x{"X", 100, {}}, c{"C", 83, {}};
    for (int i = 0; i < kRowsOfTexts; ++i) {
      id.cells.push_back(padded("r" + std::to_string(i), longTexts));
      y.cells.push_back(padded(i % 2 == 0 ? "even" : "odd", longTexts));
      x.cells.push_back(static_cast<double>(i % 37) * 0.25);
      c.cells.push_back(padded("c" + std::to_string(i % 4), longTexts));
    }
    auto train = makeTable("TRAINING_DATA", {id, y, x, c});
    // c9 is not among the training categories c0 .. c3, so a category unknown to the training
    // dictionary is loaded too. The query IDs are integers and add no text.
    auto query = makeTable(
        "PREDICTION_DATA",
        {{"ID", 73, {1, 2}}, {"X", 100, {0.5, 3.0}}, {"C", 83, {padded("c1", longTexts), padded("c9", longTexts)}}});
    auto res = resultTable();
    auto st =
        makeTable("STATISTICS", {{"TEST_ID", 73, {}}, {"K", 73, {}}, {"TRAIN_ID", 83, {}}, {"DISTANCE", 100, {}}});
    const auto report = zfntest::allocatorReportOf([&] {
      kib.KNN_ANY(train, query, makeParams({{"K_NEAREST_NEIGHBOURS", 3, {}, {}}}), res, st);
    });
    EXPECT_EQ(res->getColumn(0)->size64(), 2u);
    EXPECT_EQ(st->getColumn(0)->size64(), 6u);
    // Confirms the setup: the training ID reported in the statistics is 40 characters long in the
    // long run and not in the other.
    EXPECT_EQ(textAt(st.get(), 2, 0).size() == 40u, longTexts);
    std::uint64_t peak = 0;
    for (const auto& r : report)
      if (r.name == "KIBKNNAllocator") peak = std::max(peak, r.peakBytes);
    return peak;
  };
  const std::uint64_t shortTexts = peakOf(false), longTexts = peakOf(true);
  ASSERT_GT(shortTexts, 0u);
  EXPECT_GE(longTexts, shortTexts + 16646u);
}

TEST_F(KNNEntries, SearchJobsPerThreadCount) {
  const Col cls = classColumn();
  auto train = knnTable("TRAINING_DATA", kKnnTrain, kKnnN, kKnnD, &cls);
  auto query = knnTable("PREDICTION_DATA", kKnnQuery, kKnnQ, kKnnD, nullptr, 100);
  // Holds the predictions of the first case, which has to be the one-thread run for it to serve as
  // the reference.
  std::vector<std::string> single;
  const struct {
    int threads;
    std::size_t jobs;
  } cases[] = {{1, 0}, {3, 3}, {5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE("THREAD_NUMBER " + std::to_string(c.threads));
    auto params = makeParams({{"K_NEAREST_NEIGHBOURS", kKnnK, {}, {}},
                              {"DISTANCE_LEVEL", 2, {}, {}},
                              {"METHOD", 1, {}, {}},
                              {"THREAD_NUMBER", c.threads, {}, {}}});
    auto res = resultTable();
    auto st = statTable();
    const auto jobs = zfntest::jobsOf([&] { kib.KNN__OVERLOAD_3_2(train, query, params, res, st); });
    ASSERT_EQ(res->getColumn(0)->size64(), static_cast<std::uint64_t>(kKnnQ));
    std::vector<std::string> got;
    for (int q = 0; q < kKnnQ; ++q) got.push_back(textAt(res.get(), 1, q));
    if (single.empty()) single = got;
    EXPECT_EQ(got, single);
    std::size_t search = 0;
    // Jobs with another method name are passed over, so the count holds search jobs alone. With
    // one thread it has to stay 0.
    for (const auto& j : jobs)
      if (j.method == "KNN::SearchJob") {
        ++search;
        EXPECT_EQ(j.details, "KNN::SearchJob");
        EXPECT_EQ(j.context, "KoltUtils::Parallel");
      }
    EXPECT_EQ(search, c.jobs);
  }
}

}  // namespace knn_test
