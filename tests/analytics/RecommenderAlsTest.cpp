// ALS_ANY and ALSPREDICT_ANY end to end: factors against the numpy reference
// (RecommenderFixtures.py over AlsFixtures.py), the model-table layouts and
// metadata text, identifier maps, repeated pairs (mean / sum), integer and
// double ratings, the search tables, predictions from tables, shuffled tables
// and a kept state, and the refusals of bad data and malformed models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "AlsOutputTables.h"
#include "EntryTestSupport.h"
#include "RecommenderSystem/ALS/ALSIdentifierMaps.h"
#include "RecommenderSystem/ALS/ALSModelTables.h"
#include "RecommenderSystem/ALS/ALSDataLoader.h"
#include "RecommenderSystem/ALS/ALSModelEvaluator.h"
#include "services/DataTableView.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include <ZFN/ZFNBase.h>
#include <zfnhost/TestHooks.h>

namespace recommender_als_test {

using namespace kibtest;

namespace {

#include "RecommenderFixtures.inc"

using als_output_tables::AlsOut;

// The fixture rows (as RecommenderFixtures.py's ALS_ROWS), with an ID column.
TableHandle fixtureData(int ratingCode = 73) {
  struct R {
    const char* u;
    const char* i;
    // -999 marks a null rating, because a plain int cannot express one; users and items use
    // nullptr for the same purpose.
    int r;
  };
  const std::vector<R> rows = {{"ann", "x", 5}, {"bob", "y", 3},     {"ann", "y", 4}, {"cy", "x", 1},
                               {"bob", "x", 2}, {"ann", "x", 3},     {"cy", "z", 5},  {nullptr, "x", 4},
                               {"dee", "z", 2}, {"bob", nullptr, 1}, {"dee", "y", 1}, {"cy", "y", -999},
                               {"ann", "z", 2}};
  Col id{"ID", 73, {}}, u{"USER", 83, {}}, it{"ITEM", 83, {}}, r{"RATING", ratingCode, {}};
  int k = 0;
  for (const R& row : rows) {
    id.cells.push_back(k++);
    u.cells.push_back(row.u ? Cell(row.u) : Cell());
    it.cells.push_back(row.i ? Cell(row.i) : Cell());
    // The null check comes before the type choice, so the marker never reaches the table as a
    // number. Code 73 stores int cells and any other code stores doubles, which must agree with
    // the type code given to the RATING column above.
    if (row.r == -999)
      r.cells.push_back(Cell());
    else if (ratingCode == 73)
      r.cells.push_back(row.r);
    else
      r.cells.push_back(static_cast<double>(row.r));
  }
  return makeTable("DATA", {id, u, it, r});
}

// These settings belong to the stored reference factors: changing the seed, the factor count, the
// regularization or the iteration count makes the comparison with the kAls arrays fail. Search
// tests start from this list and remove the entries they want to search over.
std::vector<ParamRow> fixtureParams(bool implicit) {
  std::vector<ParamRow> p = {{"HAS_ID", 1, {}, {}},
                             {"FACTOR_NUMBER", 2, {}, {}},
                             {"REGULARIZATION", {}, 0.1, {}},
                             {"SEED", 3, {}, {}},
                             {"MAX_ITERATION", 4, {}, {}}};
  if (implicit) {
    p.push_back({"IMPLICIT_TRAIN", 1, {}, {}});
    p.push_back({"ALPHA", {}, 0.5, {}});
  }
  return p;
}

std::string train(CKIB& kib, const TableHandle& data, const std::vector<ParamRow>& rows, AlsOut& o) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.ALS_ANY(data, p, o.meta, o.map, o.factors, o.iter, o.stats, o.cv); });
}

// Joins the CONTENT cells in stored row order without looking at ROW_INDEX, so it suits freshly
// trained metadata but not a shuffled copy.
std::string metaText(const AlsOut& o) {
  std::string s;
  for (std::uint64_t r = 0; r < o.meta->size64(); ++r) s += textAt(o.meta.get(), 1, r);
  return s;
}

// An empty output table for predictions. The user and item type codes are arguments because a
// caller with integer identifiers in DATA asks for matching columns here, as the last prediction
// with a string user and an integer item does.
TableHandle result(int userCode = 83, int itemCode = 83) {
  return makeTable("RESULT", {{"ID", 73, {}}, {"USER", userCode, {}}, {"ITEM", itemCode, {}}, {"PREDICTION", 100, {}}});
}

// Copy of a table with its rows in a shuffled order.
TableHandle shuffled(const TableHandle& t, unsigned seed) {
  // Starts from the identity order and permutes it, so each row is taken exactly once and its
  // cells stay together. The fixed seed makes a run repeatable; the tests need only some
  // reordering, not a particular one.
  std::vector<std::uint32_t> order(t->size64());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 g(seed);
  std::shuffle(order.begin(), order.end(), g);
  TableHandle out;
  out.adopt(t->selectRows(order.data(), order.size()));
  return out;
}

}  // namespace

TEST(RecommenderAls, FactorsMatchTheNumpyReference) {
  CKIB kib;
  // Both feedback kinds train on the same rows with the same seed; only the IMPLICIT_TRAIN and
  // ALPHA entries and the reference arrays differ.
  for (bool implicit : {false, true}) {
    AlsOut o;
    auto d = fixtureData();
    ASSERT_EQ(train(kib, d, fixtureParams(implicit), o), "<none>");
    const auto& U = implicit ? kAlsImplicitU : kAlsExplicitU;
    const auto& V = implicit ? kAlsImplicitV : kAlsExplicitV;
    // 4 users (ann, bob, cy, dee), 3 items (x, y, z), k = 2.
    ASSERT_EQ(o.factors->size64(), U.size() + V.size());
    // The factor table is one flat list: all user factors first, user by user, then the item
    // factors. With 4 users and k = 2 the users fill rows 0 to 7, and item x begins at row 8,
    // which is why V is read at an offset of U.size().
    for (std::size_t r = 0; r < U.size(); ++r) EXPECT_NEAR(doubleAt(o.factors, 1, r), U[r], 1e-10) << implicit << r;
    for (std::size_t r = 0; r < V.size(); ++r)
      EXPECT_NEAR(doubleAt(o.factors, 1, U.size() + r), V[r], 1e-10) << implicit << r;
    const auto& cost = implicit ? kAlsImplicitCost : kAlsExplicitCost;
    const auto& rmse = implicit ? kAlsImplicitRmse : kAlsExplicitRmse;
    // Only the final iteration is reported here: the run stops after 4 iterations, before the
    // default check interval of 5 is reached, so the table has a single row labelled "4".
    ASSERT_EQ(o.iter->size64(), 1u);
    EXPECT_EQ(textAt(o.iter.get(), 0, 0), "4");
    // Cost and RMSE are stored as text and must be parsed first. The cost tolerance is relative
    // for values above 1 and absolute below, so a large cost is not held to more digits than a
    // small one.
    EXPECT_NEAR(std::stod(textAt(o.iter.get(), 1, 0)), cost[0], 1e-9 * std::max(1.0, cost[0]));
    EXPECT_NEAR(std::stod(textAt(o.iter.get(), 2, 0)), rmse[0], 1e-9);
    // Identifiers by first appearance: users, then items.
    const std::vector<std::string> names = {"ann", "bob", "cy", "dee", "x", "y", "z"};
    ASSERT_EQ(o.map->size64(), names.size());
    for (std::size_t r = 0; r < names.size(); ++r) {
      EXPECT_EQ(doubleAt(o.map, 0, r), static_cast<double>(r));
      EXPECT_EQ(textAt(o.map.get(), 1, r), names[r]);
    }
    // 13 rows, 3 with a null; (ann, x) twice: 9 distinct pairs.
    const std::string text = metaText(o);
    // The trailing comma and brace are part of the searched text, so that 13 cannot match a longer
    // number such as 130, and 9 cannot match 90.
    EXPECT_NE(text.find("\"sample_number\":13,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"valid_sample_number\":9}"), std::string::npos) << text;
  }
}

TEST(RecommenderAls, MetadataTextAndTableLayouts) {
  CKIB kib;
  // 3 users x 2 items, integer identifiers, k = 2.
  Col u{"U", 73, {10, -3, 10, 7}}, i{"I", 73, {1, 2, 2, 1}}, r{"R", 100, {4.0, 2.0, 5.0, 1.0}};
  auto d = makeTable("DATA", {u, i, r});
  AlsOut o;
  ASSERT_EQ(train(kib, d, {{"FACTOR_NUMBER", 2, {}, {}}, {"SEED", 1, {}, {}}}, o), "<none>");
  // The whole text is compared, so key order, number formatting and the closing newline are all
  // fixed by this test. Only FACTOR_NUMBER and SEED are passed in; the remaining settings in the
  // text, such as 20 iterations and the cholesky solver, show the defaults.
  EXPECT_EQ(metaText(o),
            "{\"alpha\":1.0,\"exit_interval\":5,\"exit_threshold\":0.0,\"factor_number\":2,\"implicit_train\":false,"
            "\"item_number\":2,\"linear_system_solver\":\"cholesky\",\"max_iteration\":20,\"regularization\":0.010,"
            "\"sample_number\":4,\"seed\":1,\"user_number\":3,\"valid_sample_number\":4}\n");
  ASSERT_EQ(o.map->size64(), 5u);
  EXPECT_EQ(textAt(o.map.get(), 1, 0), "10");
  EXPECT_EQ(textAt(o.map.get(), 1, 1), "-3");
  EXPECT_EQ(textAt(o.map.get(), 1, 2), "7");
  EXPECT_EQ(textAt(o.map.get(), 1, 3), "1");
  EXPECT_EQ(textAt(o.map.get(), 1, 4), "2");
  ASSERT_EQ(o.factors->size64(), 10u);
  for (std::uint64_t k = 0; k < 10; ++k) EXPECT_EQ(doubleAt(o.factors, 0, k), static_cast<double>(k));
  ASSERT_EQ(o.iter->size64(), 1u);
  EXPECT_EQ(textAt(o.iter.get(), 0, 0), "20");
  // Conjugate gradient: named, with its iteration count.
  AlsOut cg;
  ASSERT_EQ(train(kib, d, {{"LINEAR_SYSTEM_SOLVER", 1, {}, {}}, {"SEED", 1, {}, {}}}, cg), "<none>");
  EXPECT_NE(metaText(cg).find("\"cg_max_iteration\":3,\"exit_interval\""), std::string::npos);
  EXPECT_NE(metaText(cg).find("\"linear_system_solver\":\"cg\""), std::string::npos);
  // Cost checks after iterations 5 and 10 with an exit at 10: rows 5 and 10.
  AlsOut ex;
  // The interval of 5 is the default seen in the metadata above. MAX_ITERATION is set to 40 so
  // that stopping at 10 can only come from the threshold and not from running out of iterations.
  ASSERT_EQ(train(kib, d, {{"SEED", 1, {}, {}}, {"EXIT_THRESHOLD", {}, 0.9, {}}, {"MAX_ITERATION", 40, {}, {}}}, ex),
            "<none>");
  ASSERT_EQ(ex.iter->size64(), 2u);
  EXPECT_EQ(textAt(ex.iter.get(), 0, 0), "5");
  EXPECT_EQ(textAt(ex.iter.get(), 0, 1), "10");
}

TEST(RecommenderAls, MetadataRowsOf5000Characters) {
  // The lengths sit on both sides of the row limit: 4999 and 5000 characters fit in one row, 5001
  // needs a second row holding a single character, and 12000 gives three rows with 2000 characters
  // in the last.
  for (std::size_t length : {4999u, 5000u, 5001u, 12000u}) {
    auto t = makeTable("M", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}});
    ZFN_KIB::writeALSModelMetadataTable(t.get(), std::string(length, 'a'));
    // Integer division rounded up: (5000 + 4999) / 5000 is 1, while (5001 + 4999) / 5000 is 2. An
    // exact multiple must not produce an empty extra row.
    const std::size_t rows = (length + 4999) / 5000;
    ASSERT_EQ(t->size64(), rows) << length;
    EXPECT_EQ(textAt(t.get(), 1, rows - 1).size(), length - 5000 * (rows - 1)) << length;
    EXPECT_EQ(doubleAt(t, 0, rows - 1), static_cast<double>(rows - 1));
  }
}

TEST(RecommenderAls, RepeatedPairsAndRatingTypes) {
  CKIB kib;
  // (a, p) rated 1 and 5 trains as one rating 6, explicit or implicit.
  for (bool implicit : {false, true}) {
    // The repeated pair stands at the first and last row, so the two ratings are not neighbours
    // and merging cannot depend on adjacent rows. Both tables introduce a, b, p and q in the same
    // order, which keeps the factor rows of the two models comparable one by one.
    Col u1{"U", 83, {"a", "b", "a", "b", "a"}}, i1{"I", 83, {"p", "p", "q", "q", "p"}},
        r1{"R", 100, {1.0, 2.0, 4.0, 1.0, 5.0}};
    Col u2{"U", 83, {"a", "b", "a", "b"}}, i2{"I", 83, {"p", "p", "q", "q"}}, r2{"R", 100, {6.0, 2.0, 4.0, 1.0}};
    std::vector<ParamRow> p = {{"SEED", 2, {}, {}}, {"FACTOR_NUMBER", 2, {}, {}}, {"MAX_ITERATION", 3, {}, {}}};
    if (implicit) p.push_back({"IMPLICIT_TRAIN", 1, {}, {}});
    AlsOut a, b;
    ASSERT_EQ(train(kib, makeTable("D", {u1, i1, r1}), p, a), "<none>");
    ASSERT_EQ(train(kib, makeTable("D", {u2, i2, r2}), p, b), "<none>");
    ASSERT_EQ(a.factors->size64(), b.factors->size64());
    // A small tolerance is enough because both runs share the seed and settings and should solve
    // the same systems once 1 + 5 has become 6.
    for (std::uint64_t r = 0; r < a.factors->size64(); ++r)
      EXPECT_NEAR(doubleAt(a.factors, 1, r), doubleAt(b.factors, 1, r), 1e-12) << implicit << r;
  }
  // Integer and double ratings give the same model.
  AlsOut ints, doubles;
  // The fixture ratings are whole numbers, which a double represents exactly, so the two models
  // are compared for strict equality, and their metadata must be the same text as well.
  auto di = fixtureData(73), dd = fixtureData(100);
  ASSERT_EQ(train(kib, di, fixtureParams(false), ints), "<none>");
  ASSERT_EQ(train(kib, dd, fixtureParams(false), doubles), "<none>");
  for (std::uint64_t r = 0; r < ints.factors->size64(); ++r)
    EXPECT_EQ(doubleAt(ints.factors, 1, r), doubleAt(doubles.factors, 1, r));
  EXPECT_EQ(metaText(ints), metaText(doubles));
}

TEST(RecommenderAls, InputTablesStayAsTheyWere) {
  CKIB kib;
  auto d = fixtureData();
  // Training must leave the caller's table alone: no helper column may remain, rows with nulls may
  // not be dropped, and identifiers may not be replaced by their indices. Row 7 has the null user
  // and row 8 the item z, so both kinds of cell are checked after the call.
  const std::size_t columns = d->getColumnCount();
  const std::uint64_t rows = d->size64();
  AlsOut o;
  ASSERT_EQ(train(kib, d, fixtureParams(false), o), "<none>");
  EXPECT_EQ(d->getColumnCount(), columns);
  EXPECT_EQ(d->size64(), rows);
  EXPECT_EQ(textAt(d.get(), 1, 7), "<null>");
  EXPECT_EQ(textAt(d.get(), 2, 8), "z");
}

TEST(RecommenderAls, Refusals) {
  CKIB kib;
  struct Case {
    const char* what;
    TableHandle data;
    std::vector<ParamRow> params;
    const char* expected;  // part of the message
  };
  // Each of the two rows has one null, the first in the user and the second in the item. The table
  // is not empty itself, but no usable row is left, and the message must be the same "is empty" as
  // for a table without rows.
  Col nu{"U", 83, {Cell(), "b"}}, ni{"I", 83, {"p", Cell()}}, nr{"R", 100, {1.0, 2.0}};
  Col du{"U", 83, {"a"}}, di{"I", 83, {"p"}}, dr{"R", 73, {1}, 0};
  Col ru{"U", 83, {"a"}}, ri{"I", 83, {"p"}}, rr{"R", 66, {1.5}, 2};
  const std::vector<Case> cases = {
      {"empty", makeTable("D", {{"U", 83, {}}, {"I", 83, {}}, {"R", 100, {}}}), {}, "is empty"},
      {"only null rows", makeTable("D", {nu, ni, nr}), {}, "is empty"},
      {"decimal rating", makeTable("D", {ru, ri, rr}), {}, "invalid column types combination"},
      {"factor number 0", makeTable("D", {du, di, dr}), {{"FACTOR_NUMBER", 0, {}, {}}}, "FACTOR_NUMBER"},
      {"solver 2", makeTable("D", {du, di, dr}), {{"LINEAR_SYSTEM_SOLVER", 2, {}, {}}}, "LINEAR_SYSTEM_SOLVER"},
      {"stratified search",
       makeTable("D", {du, di, dr}),
       {{"RESAMPLING_METHOD", {}, {}, "stratified_cv"}, {"FOLD_NUM", 2, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}},
       "stratify is not supported"},
  };
  for (const Case& c : cases) {
    AlsOut o;
    const std::string msg = train(kib, c.data, c.params, o);
    // Only a fragment of the message is compared, so its surrounding wording may change. The
    // metadata table must also stay empty, so a refused call leaves no partial model description
    // behind.
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
    EXPECT_EQ(o.meta->size64(), 0u) << c.what;
  }
}

// The progress indicator is made first, then the call's allocator "KIBALS".
TEST(RecommenderAls, ProgressIndicatorBeforeTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  // The indicator ID is added to the ordinary fixture settings. The two counts at the end work
  // together: "KIBALS" must appear exactly once in the whole call, and not among the nodes
  // recorded before the indicator, so it was made afterwards.
  std::vector<ParamRow> p = fixtureParams(false);
  p.push_back({"PROGRESS_INDICATOR_ID", {}, {}, "als-1"});
  AlsOut o;
  std::string error;
  const zfntest::NodesAroundIndicator nodes =
      zfntest::nodesAroundIndicator(kib, [&] { error = train(kib, fixtureData(), p, o); });
  ASSERT_EQ(error, "<none>");
  ASSERT_TRUE(nodes.indicatorSeen);
  EXPECT_EQ(std::count(nodes.all.begin(), nodes.all.end(), "KIBALS"), 1);
  EXPECT_EQ(std::count(nodes.beforeIndicator.begin(), nodes.beforeIndicator.end(), "KIBALS"), 0);
}

TEST(RecommenderAls, SearchChoosesAndReports) {
  CKIB kib;
  auto d = fixtureData();
  std::vector<ParamRow> p = fixtureParams(false);
  // A fixed FACTOR_NUMBER next to FACTOR_NUMBER_VALUES is refused, as the last check of this test
  // shows, so it has to go before the search. REGULARIZATION is dropped too, leaving the range
  // added later as its only setting.
  p.erase(std::remove_if(p.begin(), p.end(),
                         [](const ParamRow& r) { return r.name == "FACTOR_NUMBER" || r.name == "REGULARIZATION"; }),
          p.end());
  p.push_back({"RESAMPLING_METHOD", {}, {}, "cv"});
  p.push_back({"FOLD_NUM", 3, {}, {}});
  p.push_back({"PARAM_SEARCH_STRATEGY", {}, {}, "grid"});
  p.push_back({"FACTOR_NUMBER_VALUES", {}, {}, "{1,2}"});
  p.push_back({"EVALUATION_METRIC", {}, {}, "RMSE"});
  AlsOut o;
  ASSERT_EQ(train(kib, d, p, o), "<none>");
  std::vector<std::string> names;
  for (std::uint64_t r = 0; r < o.stats->size64(); ++r) names.push_back(textAt(o.stats.get(), 0, r));
  EXPECT_NE(std::find(names.begin(), names.end(), "TEST_RMSE.MEAN"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "EVAL_RESULTS_1"), names.end());
  // One row per searched parameter: only FACTOR_NUMBER has candidates, so there is one row.
  ASSERT_EQ(o.cv->size64(), 1u);
  EXPECT_EQ(textAt(o.cv.get(), 0, 0), "FACTOR_NUMBER");
  // Which candidate wins is not fixed here. The test requires instead that the value reported as
  // chosen, 1 or 2, is the one the final model was trained with according to its metadata.
  const int chosen = static_cast<int>(doubleAt(o.cv, 1, 0));
  EXPECT_NE(metaText(o).find("\"factor_number\":" + std::to_string(chosen) + ","), std::string::npos);
  // FOLD_NUM above the 9 usable rows is refused; FOLD_NUM and _VALUES with _RANGE too.
  p.push_back({"REGULARIZATION_RANGE", {}, {}, "[0.1, , 0.2]"});
  AlsOut bad;
  const std::string noStep = train(kib, d, p, bad);
  EXPECT_NE(noStep.find("Step must be provided in REGULARIZATION_RANGE for grid search."), std::string::npos) << noStep;
  // The range without a step is removed again before the next conflict is added; otherwise the
  // call would hold two mistakes and the message could name either of them.
  p.pop_back();
  p.push_back({"FACTOR_NUMBER", 2, {}, {}});
  EXPECT_NE(train(kib, d, p, bad).find("Only one of FACTOR_NUMBER, FACTOR_NUMBER_RANGE, and FACTOR_NUMBER_VALUES"),
            std::string::npos);
}

TEST(RecommenderAls, PredictionsFromTablesShuffledTablesAndKeptState) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  AlsOut o;
  auto d = fixtureData();
  ASSERT_EQ(train(kib, d, fixtureParams(false), o), "<none>");
  // Known pairs, an unknown user, a null item, and integer-typed identifiers.
  Col id{"ID", 73, {0, 1, 2, 3, Cell()}}, u{"USER", 83, {"ann", "dee", "zed", "bob", "cy"}},
      it{"ITEM", 83, {"z", "x", "x", Cell(), "y"}};
  auto data = makeTable("DATA", {id, u, it});
  auto noParams = makeParams({});
  auto fromTables = result();
  ASSERT_EQ(nonFatal([&] { kib.ALSPREDICT_ANY(data, o.meta, o.map, o.factors, noParams, fromTables); }), "<none>");
  ASSERT_EQ(fromTables->size64(), 5u);
  // ann x z = U(:, 0) . V(:, 2); dee x x = U(:, 3) . V(:, 0); cy x y = U(:, 2) . V(:, 1).
  auto dot = [](int user, int item) {
    return kAlsExplicitU[2 * user] * kAlsExplicitV[2 * item] +
           kAlsExplicitU[2 * user + 1] * kAlsExplicitV[2 * item + 1];
  };
  EXPECT_NEAR(doubleAt(fromTables, 3, 0), dot(0, 2), 1e-10);
  EXPECT_NEAR(doubleAt(fromTables, 3, 1), dot(3, 0), 1e-10);
  // A pair that cannot be scored yields NaN in its own row. The row stays in the output, which
  // therefore has as many rows as DATA.
  EXPECT_TRUE(std::isnan(doubleAt(fromTables, 3, 2)));
  EXPECT_TRUE(std::isnan(doubleAt(fromTables, 3, 3)));
  EXPECT_NEAR(doubleAt(fromTables, 3, 4), dot(2, 1), 1e-10);
  EXPECT_EQ(textAt(fromTables.get(), 1, 2), "zed");
  EXPECT_EQ(textAt(fromTables.get(), 0, 4), "<null>");
  // Shuffled model rows predict the same; so does a kept state, with several threads.
  auto sMeta = shuffled(o.meta, 1), sMap = shuffled(o.map, 2), sFactors = shuffled(o.factors, 3);
  auto fromShuffled = result();
  ASSERT_EQ(nonFatal([&] { kib.ALSPREDICT_ANY(data, sMeta, sMap, sFactors, noParams, fromShuffled); }), "<none>");
  // The same STATE_ID goes into two calls. The first passes the full model tables and leaves the
  // state behind; the second must find it by that ID.
  auto withState = makeParams({{"STATE_ID", {}, {}, "als-kept"}, {"THREAD_RATIO", {}, 1.0, {}}});
  auto kept = result();
  ASSERT_EQ(nonFatal([&] { kib.ALSPREDICT_ANY(data, o.meta, o.map, o.factors, withState, kept); }), "<none>");
  // Empty model tables prove that the second call answers from the state: without a state an empty
  // MODEL_FACTORS is an error, as TablePredictionStepsAndCheckOrder shows.
  auto emptyMeta = AlsOut().meta, emptyMap = AlsOut().map, emptyFactors = AlsOut().factors;
  auto keptAgain = result();
  ASSERT_EQ(nonFatal([&] { kib.ALSPREDICT_ANY(data, emptyMeta, emptyMap, emptyFactors, withState, keptAgain); }),
            "<none>");
  for (std::uint64_t r = 0; r < 5; ++r) {
    const double v = doubleAt(fromTables, 3, r);
    for (const TableHandle* t : {&fromShuffled, &kept, &keptAgain}) {
      // NaN never compares equal to itself, so rows without a score need their own branch. The
      // others must match exactly, since row order, thread count and the kept state may not change
      // a single bit of the sum.
      if (std::isnan(v))
        EXPECT_TRUE(std::isnan(doubleAt(*t, 3, r))) << r;
      else
        EXPECT_EQ(doubleAt(*t, 3, r), v) << r;
    }
  }
  // Integer identifiers find the string-trained ones by their text.
  AlsOut io;
  Col iu{"U", 73, {10, -3, 10, 7}}, ii{"I", 73, {1, 2, 2, 1}}, ir{"R", 100, {4.0, 2.0, 5.0, 1.0}};
  ASSERT_EQ(train(kib, makeTable("D", {iu, ii, ir}), {{"FACTOR_NUMBER", 2, {}, {}}, {"SEED", 1, {}, {}}}, io),
            "<none>");
  // The model was trained on integer columns, yet the user arrives as the text "-3" and the item
  // as the integer 2. Both are matched through their text form, so a number instead of NaN shows
  // that both were found.
  Col pid{"ID", 73, {1}}, pu{"USER", 83, {"-3"}}, pi{"ITEM", 73, {2}};
  auto pdata = makeTable("DATA", {pid, pu, pi});
  auto pres = result(83, 73);
  ASSERT_EQ(nonFatal([&] { kib.ALSPREDICT_ANY(pdata, io.meta, io.map, io.factors, noParams, pres); }), "<none>");
  EXPECT_FALSE(std::isnan(doubleAt(pres, 3, 0)));
  // The kept state outlives the prediction call, so it is dropped here and cannot serve a later
  // test that uses the same ID.
  zfnhost::clearStates();
}

// The table path traces its three steps, "Predicting finished." between
// the scoring and the writing; every emptiness and null check runs before
// the patterns (an empty MODEL_FACTORS is named before a DATA of the wrong
// types).
TEST(RecommenderAls, TablePredictionStepsAndCheckOrder) {
  CKIB kib;
  AlsOut o;
  ASSERT_EQ(train(kib, fixtureData(), fixtureParams(false), o), "<none>");
  Col id{"ID", 73, {0}}, u{"USER", 83, {"ann"}}, it{"ITEM", 83, {"x"}};
  auto data = makeTable("DATA", {id, u, it});
  auto noParams = makeParams({});
  auto res = result();
  const std::string trace = zfntest::traceOf("ZFN_KIB_ALSPREDICT", 3, [&] {
    // ASSERT_EQ leaves the enclosing function with a plain return, here the lambda and not the
    // test; this compiles because the lambda returns nothing.
    ASSERT_EQ(nonFatal([&] { kib.ALSPREDICT_ANY(data, o.meta, o.map, o.factors, noParams, res); }), "<none>");
  });
  EXPECT_TRUE(zfntest::inOrder(
      trace, {"Entered execute().", "Data preprocessing finished.", "Predicting finished.", "Writing table finished."}))
      << trace;
  // The next call contains two mistakes at once, a double ID column and a MODEL_FACTORS without
  // rows. The message shows which check runs first, so both must remain for the test to mean
  // anything.
  auto badData = makeTable("DATA", {{"ID", 100, {0.5}}, u, it});
  auto noFactors = makeTable("MODEL_FACTORS", {{"FACTOR_ID", 73, {}}, {"FACTOR", 100, {}}});
  auto res2 = result();
  EXPECT_NE(nonFatal([&] {
              kib.ALSPREDICT_ANY(badData, o.meta, o.map, noFactors, noParams, res2);
            }).find("MODEL_FACTORS is empty"),
            std::string::npos);
}

TEST(RecommenderAls, MalformedModelTablesAreErrors) {
  CKIB kib;
  AlsOut o;
  auto d = fixtureData();
  ASSERT_EQ(train(kib, d, fixtureParams(false), o), "<none>");
  Col id{"ID", 73, {0}}, u{"USER", 83, {"ann"}}, it{"ITEM", 83, {"x"}};
  auto data = makeTable("DATA", {id, u, it});
  auto noParams = makeParams({});
  // Every case spoils its own copy, so the trained tables stay intact and the cases do not depend
  // on their order.
  auto clone = [](const TableHandle& t) {
    TableHandle c;
    c.adopt(t->clone());
    return c;
  };
  struct Case {
    const char* what;
    std::function<void(TableHandle&, TableHandle&, TableHandle&)> spoil;
    const char* expected;
  };
  // The trained model has (4 + 3) * 2 = 14 factor rows with IDs 0 to 13 and 7 map rows. So 14 is
  // the first ID out of range, and writing 4 into row 3 makes 4 occur twice while 3 is absent.
  // Resizing by one row breaks the size implied by the metadata. The metadata fills a single row,
  // so a ROW_INDEX of 5 is outside.
  const std::vector<Case> cases = {
      {"negative factor id", [](TableHandle&, TableHandle&, TableHandle& f) { f->getColumn(0)->set(3, -1); },
       "KIB error[73001087]:Eigen: assertion failed: "},
      {"repeated factor id", [](TableHandle&, TableHandle&, TableHandle& f) { f->getColumn(0)->set(3, 4); },
       "occurs twice"},
      {"factor id too large", [](TableHandle&, TableHandle&, TableHandle& f) { f->getColumn(0)->set(0, 14); },
       "lies outside"},
      {"one factor row less", [](TableHandle&, TableHandle&, TableHandle& f) { f->resize(f->size64() - 1); },
       "Size of table MODEL_FACTORS"},
      {"one map row less", [](TableHandle&, TableHandle& m, TableHandle&) { m->resize(m->size64() - 1); },
       "Size of table MODEL_MAP"},
      {"row index outside", [](TableHandle& m, TableHandle&, TableHandle&) { m->getColumn(0)->set(0, 5); },
       "ROW_INDEX 5"},
      {"no JSON", [](TableHandle& m, TableHandle&, TableHandle&) { m->getColumn(1)->set(0, std::string("{x")); },
       "parse Json model metadata failed."},
      {"no factor number",
       [](TableHandle& m, TableHandle&, TableHandle&) {
         m->getColumn(1)->set(0, std::string("{\"item_number\":3,\"user_number\":4}\n"));
       },
       "nFactor = 0"},
  };
  for (const Case& c : cases) {
    auto meta = clone(o.meta), map = clone(o.map), factors = clone(o.factors);
    c.spoil(meta, map, factors);
    auto res = result();
    const std::string msg = nonFatal([&] { kib.ALSPREDICT_ANY(data, meta, map, factors, noParams, res); });
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
    // A model that is rejected must not leave any predictions behind, not even for rows that could
    // have been scored.
    EXPECT_EQ(res->size64(), 0u) << c.what;
  }
}

// Training numbers identifiers by first appearance, users and items apart;
// the map's keys and the MODEL_MAP texts are held by the call's node (three
// identifiers of 200 bytes: a key and a text each).
TEST(RecommenderAls, TrainingMapsNumberByFirstAppearanceInTheCallsNode) {
  const ZFN_KIB::KIBSubAllocator node("KIBALS");
  ZFN_KIB::ALSTrainIdMap<std::string> users(node);
  const std::string x(200, 'x'), y(200, 'y'), z(200, 'z');
  // The elements of a braced list are evaluated from left to right, so the add calls run in the
  // written order. As arguments of an ordinary function call their order would be open, and the
  // expected numbers could change.
  EXPECT_EQ((std::vector<int>{users.add(x), users.add(y), users.add(x), users.add(z)}), (std::vector<int>{0, 1, 0, 2}));
  EXPECT_GE(node.get().bytes_in_use(), 2u * 3u * 200u);
  ASSERT_EQ(users.size(), 3);
  EXPECT_EQ(std::string_view(users.texts()[1]), y);
  // The second map shares the node but starts again at 0, so users and items do not share a
  // counter. Its texts are the decimal form of the numbers, sign included.
  ZFN_KIB::ALSTrainIdMap<std::int32_t> items(node);
  EXPECT_EQ((std::vector<int>{items.add(10), items.add(-3), items.add(10)}), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(std::string_view(items.texts()[1]), "-3");
}

// The maps and their keys live in the allocator they are made with (the
// call's node or the kept state's), the index vectors in the one the
// lookup is given.
TEST(RecommenderAls, PredictionMapsLookUpByText) {
  auto map = makeTable("MODEL_MAP", {{"ID", 73, {0, 1, 2, 3}}, {"MAP", 83, {"10", "", "10", "7"}}});
  auto ids = makeTable("D", {{"U", 83, {"10", "010", " 10", "", Cell()}}, {"N", 73, {10, 7, -5, 0, 0}}});
  const ZFN_KIB::KIBSubAllocator mapsNode("KIBALSPREDICT");
  const ZFN_KIB::KIBSubAllocator callNode("Predict_with_KIB_Model_State");
  ZFN_KIB::ALSPredictIdMaps maps(mapsNode);
  // The two counts split the map by ID: the first three IDs are users and the one after them is an
  // item. ID 3, with the text "7", therefore becomes item 0.
  maps.load(map.get(), 3, 1);
  // three map entries, each with its key
  EXPECT_GE(mapsNode.get().bytes_in_use(), 3 * (sizeof(qtk::string) + sizeof(int)));
  EXPECT_EQ(callNode.get().bytes_in_use(), 0u);
  // The text "10" belongs to IDs 0 and 2, and the lookup returns the first, 0. Matching is exact,
  // so "010" and " 10" are not found, and a null cell gives -1 like an unknown identifier.
  const auto users = maps.lookupUsers(ids->getColumn(0), callNode);
  EXPECT_EQ(std::vector<int>(users.begin(), users.end()), (std::vector<int>{0, -1, -1, 1, -1}));
  EXPECT_GE(callNode.get().bytes_in_use(), 5 * sizeof(int));
  // Integers are looked up by their decimal text: 10 finds user 0. The value 7 is unknown among
  // the users but is item 0 in the next lookup, so the two maps do not leak into each other.
  const auto byNumber = maps.lookupUsers(ids->getColumn(1), callNode);
  EXPECT_EQ(std::vector<int>(byNumber.begin(), byNumber.end()), (std::vector<int>{0, -1, -1, -1, -1}));
  const auto items = maps.lookupItems(ids->getColumn(1), callNode);
  EXPECT_EQ(std::vector<int>(items.begin(), items.end()), (std::vector<int>{-1, 0, -1, -1, -1}));
  // a long identifier's key is held by the node too
  const std::uint64_t before = mapsNode.get().bytes_in_use();
  auto longMap = makeTable("MODEL_MAP", {{"ID", 73, {0, 1}}, {"MAP", 83, {std::string(200, 'u'), "i"}}});
  ZFN_KIB::ALSPredictIdMaps longMaps(mapsNode);
  longMaps.load(longMap.get(), 1, 1);
  EXPECT_GE(mapsNode.get().bytes_in_use(), before + 200);
}

// The search loads each fold's data once and then runs that fold's tasks:
// min(threads, candidates) task jobs per fold (3 folds, 2 candidates: 2
// jobs each on four threads, 1 each on one), whatever the thread count.
TEST(RecommenderAls, SearchRunsEachFoldsTasksAfterLoadingIt) {
  zfntest::CoreHint hint(5);  // four workers
  auto d = fixtureData();
  std::vector<ParamRow> p = fixtureParams(false);
  // Only FACTOR_NUMBER is removed, since the values list replaces it; REGULARIZATION stays fixed
  // at 0.1. The grid therefore has exactly two candidates, the number the job counts rest on.
  p.erase(std::remove_if(p.begin(), p.end(), [](const ParamRow& r) { return r.name == "FACTOR_NUMBER"; }), p.end());
  for (const ParamRow& r : std::vector<ParamRow>{{"RESAMPLING_METHOD", {}, {}, "cv"},
                                                 {"FOLD_NUM", 3, {}, {}},
                                                 {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                                 {"FACTOR_NUMBER_VALUES", {}, {}, "{1,2}"},
                                                 {"EVALUATION_METRIC", {}, {}, "RMSE"}})
    p.push_back(r);
  // With ratio 1.0 there are min(4, 2) = 2 jobs per fold and 6 in total; with 0.0 there is 1 per
  // fold and 3 in total.
  for (const auto& [ratio, jobsPerFold] : std::vector<std::pair<double, std::size_t>>{{1.0, 2}, {0.0, 1}}) {
    std::vector<ParamRow> q = p;
    q.push_back({"THREAD_RATIO", {}, ratio, {}});
    CKIB kib;
    AlsOut o;
    std::string error;
    const auto jobs = zfntest::jobsOf([&] { error = train(kib, d, q, o); });
    ASSERT_EQ(error, "<none>");
    const auto tasks = std::count_if(jobs.begin(), jobs.end(), [](const auto& j) {
      return j.method == "ZFN_KIB::CV::ParameterSearchCommon::CrossValidationJob";
    });
    EXPECT_EQ(static_cast<std::size_t>(tasks), 3 * jobsPerFold) << ratio;
    ASSERT_EQ(o.cv->size64(), 1u);
  }
}

// The fold data and the score of one task by hand: repeated (user, item)
// ratings summed in the rating type, rows with a missing cell skipped from
// the training data, matrices of the full user and item counts; the root
// mean squared error and, for implicit feedback, (t - p)^2 weighted by
// 1 + ALPHA |r| (a rating of 3 with ALPHA 2: target 1, weight 7).
TEST(RecommenderAls, FoldDataAndTaskScoreByHand) {
  auto& a = ZFN_KIB::getGlobalKIBAllocator();
  const TableHandle t = makeTable(
      "PREPROCESSED_DATA", {{"U", 73, {0, 0, 1, 1, 0}}, {"I", 73, {2, 2, 1, Cell(), 0}}, {"R", 73, {3, 4, 5, 1, 2}}});
  const ZFN_KIB::Utility::DataTableAdaptView view(t.get());
  const ZFN_KIB::ALSDataLoader<std::int32_t> loader(a);
  // Three users and four items, although the rows use only users 0 and 1 and items 0 to 2. The
  // matrices must take their shape from these counts and not from the largest index in a fold,
  // which may lack some users or items.
  const ZFN_KIB::ALSDataLoader<std::int32_t>::LoadArgs sizes{3, 4};
  const auto train = loader.loadTrainData(view, sizes);
  ASSERT_EQ(train->rowMajor.rows(), 3);
  ASSERT_EQ(train->colMajor.cols(), 4);
  // Five rows become three entries: (0, 2) occurs twice and is merged, and the row with the null
  // item is skipped. Both storage orders must hold the same values.
  EXPECT_EQ(train->rowMajor.nonZeros(), 3);
  EXPECT_EQ(train->rowMajor.coeff(0, 2), 7);  // 3 + 4
  EXPECT_EQ(train->colMajor.coeff(0, 2), 7);
  EXPECT_EQ(train->colMajor.coeff(1, 1), 5);
  EXPECT_EQ(train->rowMajor.coeff(0, 0), 2);
  const ZFN_KIB::Utility::DataTableColFilterView target(&view, 2, 2, 0);
  const auto compare = loader.loadCompareData(target, sizes);
  // The comparison ratings are neither merged nor filtered: all five come back in row order, even
  // the one whose item is null, so that they line up with the evaluation rows.
  EXPECT_EQ(std::vector<std::int32_t>(compare->begin(), compare->end()), (std::vector<std::int32_t>{3, 4, 5, 1, 2}));

  // two evaluation rows: (user 0, item 0) predicted 1, (user 1, item 1) predicted 2
  const TableHandle eva = makeTable("EVA", {{"U", 73, {0, 1}}, {"I", 73, {0, 1}}, {"R", 73, {3, 0}}});
  const ZFN_KIB::Utility::DataTableAdaptView evaView(eva.get());
  const auto predict = loader.loadPredictData(evaView, sizes);
  const auto ratings = loader.loadCompareData(ZFN_KIB::Utility::DataTableColFilterView(&evaView, 2, 2, 0), sizes);
  const ZFN_KIB::ALSModelEvaluator<std::int32_t> score;
  for (const auto& [implicit, expected] :
       std::vector<std::pair<int, double>>{{0, 2.0},              // sqrt(((3 - 1)^2 + (0 - 2)^2) / 2)
                                           {1, std::sqrt(2.0)}})  // sqrt(((1 - 1)^2 * 7 + (0 - 2)^2 * 1) / 2)
  {
    const TableHandle params = makeParams({{"IMPLICIT_TRAIN", implicit, {}, {}}, {"ALPHA", {}, 2.0, {}}});
    ZFN_KIB::ALSModel<std::int32_t> model(train->rowMajor, train->colMajor, ZFN_KIB::ALSModelParameter(params.get()),
                                          a);
    // The factors are resized to k = 1 with two users and two items before they are filled,
    // because Eigen's comma initializer requires a matrix that already has the right number of
    // entries. The predictions are then 0.5 * 2 = 1 for (0, 0) and 2 * 1 = 2 for (1, 1).
    model.resizeFactors(1, 2, 2);
    model.mutableU() << 0.5, 2.0;
    model.mutableV() << 2.0, 1.0;
    // In the implicit case the sum 0 * 7 + 4 * 1 is divided by the two rows, not by the total
    // weight of 8, which gives sqrt(2).
    EXPECT_DOUBLE_EQ(score(model, *predict, *ratings, 1), expected) << implicit;
  }
  // one evaluation row: |r - p|
  const TableHandle one = makeTable("ONE", {{"U", 73, {1}}, {"I", 73, {0}}, {"R", 73, {9}}});
  const ZFN_KIB::Utility::DataTableAdaptView oneView(one.get());
  // With no parameters set the model uses explicit feedback, so the rating 9 is compared directly
  // with the prediction for user 1 and item 0, and with a single row the root mean square is just
  // the absolute error.
  ZFN_KIB::ALSModel<std::int32_t> model(train->rowMajor, train->colMajor,
                                        ZFN_KIB::ALSModelParameter(makeParams({}).get()), a);
  model.resizeFactors(1, 2, 2);
  model.mutableU() << 0.5, 2.0;
  model.mutableV() << 2.0, 1.0;
  EXPECT_DOUBLE_EQ(
      score(model, *loader.loadPredictData(oneView, sizes),
            *loader.loadCompareData(ZFN_KIB::Utility::DataTableColFilterView(&oneView, 2, 2, 0), sizes), 1),
      5.0);  // |9 - 2 * 2|
}

}  // namespace recommender_als_test
