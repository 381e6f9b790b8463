// Factorized regression recommender: scores of a stored model against numpy
// (numerical, multi-valued categorical, side, unknown and null features),
// one epoch of each update rule against numpy, bit-reproducible training,
// the pre-tuning steps, the model tables round trip through the table and
// kept-state predictions (also with shuffled model rows), older documents,
// the parameter search tables, and the refusals of bad tables, parameters
// and models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "RecommenderSystem/FRM/FRMColumnEncoders.h"
#include "RecommenderSystem/FRM/FRMDataPreprocessor.h"
#include "RecommenderSystem/FRM/FRMMetadata.h"
#include "RecommenderSystem/FRM/FRMModel.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "services/DataTableView.h"
#include <ZFN/ZFNBase.h>

namespace frm_test {

#include "FRMNumpyFixtures.inc"

using namespace kibtest;

namespace {

TableHandle emptySide(const char* name) { return makeTable(name, {}); }

struct Model {
  TableHandle meta = makeTable("MODEL_METADATA", {{"ROW_INDEX", 73, {}}, {"METADATA_CONTENT", 83, {}}});
  TableHandle model = makeTable("MODEL", {{"ID", 73, {}}, {"MAP", 83, {}}, {"WEIGHT", 100, {}}});
  TableHandle factors = makeTable("MODEL_FACTORS", {{"FACTOR_ID", 73, {}}, {"FACTOR", 100, {}}});
  TableHandle iter =
      makeTable("ITER_INFO", {{"ITERATION", 83, {}}, {"COST", 83, {}}, {"RMSE", 83, {}}, {"STEP_SIZE", 83, {}}});
  TableHandle stats = makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle cv =
      makeTable("CV_PARAMETERS",
                {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
};

TableHandle resultTable() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"USER", 83, {}}, {"ITEM", 83, {}}, {"PREDICTION", 100, {}}});
}

// The stored model of the numpy fixture; `order` permutes its rows.
Model fixtureModel(bool shuffled = false) {
  Model m;
  const std::string doc = frm_fixtures::kDocument;
  Col ri{"ROW_INDEX", 73, {}}, mc{"METADATA_CONTENT", 83, {}};
  // two pieces, stored last first when shuffled
  const std::size_t cut = doc.size() / 2;
  std::vector<std::pair<int, std::string>> pieces = {{0, doc.substr(0, cut)}, {1, doc.substr(cut)}};
  if (shuffled) std::swap(pieces[0], pieces[1]);
  for (auto& [i, s] : pieces) {
    ri.cells.push_back(i);
    mc.cells.push_back(s);
  }
  m.meta = makeTable("MODEL_METADATA", {ri, mc});
  Col id{"ID", 73, {}}, map{"MAP", 83, {}}, w{"WEIGHT", 100, {}};
  const std::size_t n = frm_fixtures::kMap.size();
  for (std::size_t t = 0; t < n; ++t) {
    const std::size_t g = shuffled ? (t * 5) % n : t;
    id.cells.push_back(static_cast<int>(g));
    map.cells.push_back(frm_fixtures::kMap[g]);
    w.cells.push_back(frm_fixtures::kWeights[g]);
  }
  m.model = makeTable("MODEL", {id, map, w});
  Col fid{"FACTOR_ID", 73, {}}, f{"FACTOR", 100, {}};
  const std::size_t nf = frm_fixtures::kFactors.size();
  for (std::size_t t = 0; t < nf; ++t) {
    const std::size_t g = shuffled ? nf - 1 - t : t;
    fid.cells.push_back(static_cast<int>(g));
    f.cells.push_back(frm_fixtures::kFactors[g]);
  }
  m.factors = makeTable("MODEL_FACTORS", {fid, f});
  return m;
}

// The seven scored rows of the fixture, `copies` times over (ids 1, 2, ...).
TableHandle fixtureData(int copies = 1) {
  Col id{"ID", 73, {}}, user{"USER", 83, {}}, item{"ITEM", 73, {}}, x{"X", 100, {}}, tags{"TAGS", 83, {}};
  const std::vector<Cell> users = {"u1", "u2", "u3", "u9", "u1", Cell(), "u2"};
  const std::vector<int> items = {10, 9, 10, 9, 11, 10, 9};
  const std::vector<Cell> xs = {0.25, Cell(), 1.5, -2.0, 0.0, 3.0, 0.75};
  const std::vector<Cell> ts = {"a", "a,b,a", "c,", "d", Cell(), ",b", "b,c,d"};
  for (int r = 0; r < 7 * copies; ++r) {
    id.cells.push_back(r + 1);
    user.cells.push_back(users[r % 7]);
    item.cells.push_back(items[r % 7]);
    x.cells.push_back(xs[r % 7]);
    tags.cells.push_back(ts[r % 7]);
  }
  // feature columns in another order than in training: matched by name
  return makeTable("DATA", {id, user, item, tags, x});
}

TableHandle fixtureUsers() {
  return makeTable(
      "USER_INFO",
      {{"USER", 83, {"u1", "u2", "u9"}}, {"AGE", 100, {25.0, Cell(), 41.0}}, {"CITY", 83, {"p", "q,p", "q"}}});
}
TableHandle fixtureItems() { return makeTable("ITEM_INFO", {{"ITEM", 73, {10, 9}}, {"PRICE", 100, {1.0, 4.5}}}); }

void expectFixtureScores(const TableHandle& result) {
  ASSERT_EQ(result->size64(), frm_fixtures::kScores.size());
  for (std::size_t r = 0; r < frm_fixtures::kScores.size(); ++r) {
    EXPECT_NEAR(doubleAt(result, 3, r), frm_fixtures::kScores[r], 1e-12 * (1 + std::fabs(frm_fixtures::kScores[r])))
        << r;
    EXPECT_EQ(doubleAt(result, 0, r), static_cast<double>(r + 1));
  }
}

// Training rows of the epoch fixture: USER (int), ITEM (text), Z, rating.
TableHandle epochData() {
  return makeTable("DATA", {{"USER", 73, {1, 2, 1, 3, 2, 3, 1, 2}},
                            {"ITEM", 83, {"a", "b", "b", "a", "a", "b", "a", "b"}},
                            {"Z", 100, {0.5, -1.0, 2.0, 0.0, 1.5, -0.5, 1.0, 0.25}},
                            {"RATING", 100, {4.0, 2.0, 3.5, 1.0, 5.0, 2.5, 4.5, 3.0}}});
}

std::string train(CKIB& kib, const TableHandle& data, const std::vector<ParamRow>& rows, Model& m,
                  const TableHandle& users = emptySide("USER_INFO"),
                  const TableHandle& items = emptySide("ITEM_INFO")) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.FRMTRAIN_ANY(data, users, items, p, m.meta, m.model, m.factors, m.iter, m.stats, m.cv); });
}

std::string predict(CKIB& kib, const TableHandle& data, const Model& m, TableHandle& result,
                    const std::vector<ParamRow>& rows = {}, const TableHandle& users = emptySide("USER_INFO"),
                    const TableHandle& items = emptySide("ITEM_INFO")) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.FRMPREDICT(data, users, items, m.meta, m.model, m.factors, p, result); });
}

// A training set with users, items, one numerical, one integer categorical
// and one text feature, plus side tables.
TableHandle richData(int rows = 60) {
  Col user{"USER", 83, {}}, item{"ITEM", 73, {}}, z{"Z", 100, {}}, level{"LEVEL", 73, {}}, tag{"TAG", 83, {}},
      y{"Y", 100, {}};
  const char* names[] = {"ann", "bob", "cid", "dan", "eve"};
  const char* tags[] = {"x", "y", "x,y", "z"};
  for (int i = 0; i < rows; ++i) {
    const int u = (i * 3) % 5, it = 100 + (i * 7) % 6;
    user.cells.push_back(names[u]);
    item.cells.push_back(it);
    z.cells.push_back(((i * 13) % 10) / 5.0 - 1.0);
    level.cells.push_back(i % 3);
    tag.cells.push_back(tags[i % 4]);
    y.cells.push_back(1.0 + u * 0.5 + (it - 100) * 0.3 + (i % 3) * 0.2);
  }
  return makeTable("DATA", {user, item, z, level, tag, y});
}
TableHandle richUsers() {
  return makeTable("USER_INFO", {{"USER", 83, {"ann", "bob", "cid", "dan"}}, {"AGE", 100, {0.20, 0.35, 0.50, 0.28}}});
}
TableHandle richItems() {
  return makeTable("ITEM_INFO",
                   {{"ITEM", 73, {100, 101, 102, 103, 104, 105}}, {"KIND", 83, {"a", "b", "a", "c", "b", "a"}}});
}
TableHandle richPredictData(const TableHandle& train) {
  Col id{"ID", 73, {}};
  std::vector<Col> cols;
  for (std::uint64_t r = 0; r < train->size64(); ++r) id.cells.push_back(static_cast<int>(r));
  TableHandle out = makeTable("DATA", {id});
  for (std::size_t c = 0; c + 1 < train->getColumnCount(); ++c) {
    train->getColumn(c)->addReference();
    out->addColumnNoAddRef(train->getColumn(c));
  }
  return out;
}

std::vector<ParamRow> richParams(std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> rows = {{"SEED", 11, {}, {}},
                                {"FACTOR_NUMBER", 3, {}, {}},
                                {"MAX_ITERATION", 20, {}, {}},
                                {"CATEGORICAL_VARIABLE", {}, {}, "LEVEL"},
                                {"SGD_PRETUNE_MAX_TRIAL", 8, {}, {}}};
  return overriding(std::move(rows), extra);
}

// Keeps the model in host state (algorithm 11); its STATE_ID, or empty
// when the state cannot be made.
std::string keepModel(CKIB& kib, const Model& m) {
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 11, {}, {}}});
  const std::string failure =
      nonFatal([&] { kib.CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(m.meta, m.model, m.factors, m.meta, m.meta, p, st); });
  EXPECT_EQ(failure, "<none>");
  return failure == "<none>" && st->size64() > 0 ? textAt(st.get(), 1, 0) : std::string();
}

std::vector<double> column(const TableHandle& t, std::size_t c) {
  std::vector<double> v;
  for (std::uint64_t r = 0; r < t->size64(); ++r) v.push_back(doubleAt(t, c, r));
  return v;
}

}  // namespace

TEST(FRM, StoredModelScoresAsNumpy) {
  CKIB kib;
  for (bool shuffled : {false, true}) {
    Model m = fixtureModel(shuffled);
    TableHandle result = resultTable();
    ASSERT_EQ(predict(kib, fixtureData(), m, result, {}, fixtureUsers(), fixtureItems()), "<none>") << shuffled;
    expectFixtureScores(result);
    EXPECT_EQ(textAt(result.get(), 1, 0), "u1");
    EXPECT_EQ(textAt(result.get(), 2, 0), "10");
    EXPECT_EQ(textAt(result.get(), 1, 5), "<null>");
  }
}

TEST(FRM, StoredModelScoresAsNumpyOnOneAndSeveralJobs) {
  // 2100 rows: several chunks of rows for every job
  CKIB kib;
  const Model m = fixtureModel(false);
  const auto data = fixtureData(300);
  std::vector<double> one;
  for (int threads : {1, 2, 3, 8}) {
    TableHandle result = resultTable();
    std::string error;
    const auto jobs = zfntest::jobsOf([&] {
      error = predict(kib, data, m, result, {{"THREAD_NUMBER", threads, {}, {}}}, fixtureUsers(), fixtureItems());
    });
    ASSERT_EQ(error, "<none>") << threads;
    ASSERT_EQ(result->size64(), data->size64());
    // min(rows, threads) scoring jobs, a lone one too, in the parallel context
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                            [](const auto& j) {
                              return j.method == "ZFN_KIB::FRMModel::PredictJob" &&
                                     j.details == "ZFN_KIB::FRMModel::PredictJob" && j.context == "KoltUtils::Parallel";
                            }),
              threads)
        << threads;
    const std::vector<double> scores = column(result, 3);
    for (std::size_t r = 0; r < scores.size(); ++r) {
      const double want = frm_fixtures::kScores[r % 7];
      ASSERT_NEAR(scores[r], want, 1e-12 * (1 + std::fabs(want))) << threads << " " << r;
      ASSERT_EQ(doubleAt(result, 0, r), static_cast<double>(r + 1));
    }
    if (threads == 1)
      one = scores;
    else
      EXPECT_EQ(scores, one) << threads;  // bit-identical on any number of jobs
  }
}

// Seven samples on eight threads: seven scoring jobs, none without a sample.
TEST(FRM, NoMoreScoringJobsThanSamples) {
  CKIB kib;
  const Model m = fixtureModel(false);
  TableHandle result = resultTable();
  std::string error;
  const auto jobs = zfntest::jobsOf([&] {
    error = predict(kib, fixtureData(), m, result, {{"THREAD_NUMBER", 8, {}, {}}}, fixtureUsers(), fixtureItems());
  });
  ASSERT_EQ(error, "<none>");
  ASSERT_EQ(result->size64(), 7u);
  expectFixtureScores(result);
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                          [](const auto& j) { return j.method == "ZFN_KIB::FRMModel::PredictJob"; }),
            7);
}

TEST(FRM, KeptStateScoresAsTheModelTables) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Model m = fixtureModel(true);
  const std::string stateId = keepModel(kib, m);
  ASSERT_FALSE(stateId.empty());
  Model empty;
  auto withId = makeParams({{"STATE_ID", {}, {}, stateId}});
  for (int call = 0; call < 2; ++call) {
    TableHandle result = resultTable();
    ASSERT_EQ(nonFatal([&] {
                kib.FRMPREDICT_ANY(fixtureData(), fixtureUsers(), fixtureItems(), empty.meta, empty.model,
                                   empty.factors, withId, result);
              }),
              "<none>");
    expectFixtureScores(result);
  }
  // without a STATE_ID and with an empty MODEL table the call's own tables make a temporary kept model
  TableHandle result = resultTable();
  auto none = makeParams({});
  EXPECT_NE(nonFatal([&] {
              kib.FRMPREDICT_ANY(fixtureData(), fixtureUsers(), fixtureItems(), m.meta, empty.model, m.factors, none,
                                 result);
            }),
            "<none>");
  zfnhost::clearStates();
}

// A traced prediction with a kept model names its steps; the encoders'
// jobs name their class, the side tables' row-filtered forms included.
TEST(FRM, KeptPredictionStepsAndEncoderJobs) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Model m = fixtureModel(false);
  const std::string stateId = keepModel(kib, m);
  ASSERT_FALSE(stateId.empty());
  Model empty;
  auto withId = makeParams({{"STATE_ID", {}, {}, stateId}});
  TableHandle result = resultTable();
  const std::string text = zfntest::traceOf("ZFN_KIB_PREDICT_WITH_KIB_MODEL_STATE", 3, [&] {
    ASSERT_EQ(nonFatal([&] {
                kib.FRMPREDICT_ANY(fixtureData(), fixtureUsers(), fixtureItems(), empty.meta, empty.model,
                                   empty.factors, withId, result);
              }),
              "<none>");
  });
  zfnhost::clearStates();
  expectFixtureScores(result);
  EXPECT_TRUE(
      zfntest::inOrder(text, {"Predict with FRM state model started.", "Process data finished.", "Predict finished.",
                              "Write result table finished.", "Predict with FRM state model finished."}));

  // Training over a user table of 2500 rows (three row chunks): a numerical,
  // a multi-valued text and an integer categorical side column.
  Col user{"USER", 83, {}}, age{"AGE", 100, {}}, hobby{"HOBBY", 83, {}}, grade{"GRADE", 73, {}};
  const char* names[] = {"ann", "bob", "cid", "dan", "eve"};
  const char* hobbies[] = {"h1,h2,h3,h4", "h2", "h3,h5", "h1"};
  for (int r = 0; r < 2500; ++r) {
    user.cells.push_back(r < 5 ? std::string(names[r]) : "f" + std::to_string(r));
    age.cells.push_back(0.2 + 0.001 * (r % 97));
    hobby.cells.push_back(hobbies[r % 4]);
    grade.cells.push_back(r % 3);
  }
  const TableHandle users = makeTable("USER_INFO", {user, age, hobby, grade});
  zfnhost::test::setCoreHint(4);
  Model trained;
  const auto jobs = zfntest::jobsOf([&] {
    ASSERT_EQ(train(kib, richData(),
                    richParams({{"MAX_ITERATION", 2, {}, {}},
                                {"THREAD_NUMBER", 3, {}, {}},
                                {"USER_CATEGORICAL_VARIABLE", {}, {}, "GRADE"}}),
                    trained, users, richItems()),
              "<none>");
  });
  zfnhost::test::reloadEnvironment();
  for (const char* method :
       {"ZFN_KIB::ProcessColumnMetadataJob", "ZFN_KIB::ProcessUserItemColumnJob",
        "ZFN_KIB::ProcessNumericalColumnWithIndicatorJob", "ZFN_KIB::ProcessCategoricalSingleColumnWithIndicatorJob",
        "ZFN_KIB::ProcessCategoricalMultipleColumnWithIndicatorJob", "ZFN_KIB::UpdateMaxnnzWithIndicatorJob"})
    EXPECT_TRUE(zfntest::hasJob(jobs, method, method, "KoltUtils::Parallel"));
}

TEST(FRM, OneEpochOfEachRuleAsNumpy) {
  CKIB kib;
  for (int method = 0; method < 4; ++method) {
    Model m;
    ASSERT_EQ(train(kib, epochData(),
                    {{"METHOD", method, {}, {}},
                     {"SEED", 5, {}, {}},
                     {"INITIALIZATION", {}, 0.1, {}},
                     {"LEARNING_RATE", {}, 0.05, {}},
                     {"LINEAR_REGULARIZATION", {}, 0.01, {}},
                     {"REGULARIZATION", {}, 0.02, {}},
                     {"MOMENTUM", {}, 0.9, {}},
                     {"FACTOR_NUMBER", 2, {}, {}},
                     {"MAX_ITERATION", 1, {}, {}}},
                    m),
              "<none>")
        << method;
    const auto& e = frm_fixtures::kEpochs[static_cast<std::size_t>(method)];
    const std::vector<double> w = column(m.model, 2), v = column(m.factors, 1);
    ASSERT_EQ(w.size(), e.weights.size());
    ASSERT_EQ(v.size(), e.factors.size());
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], e.weights[i], 1e-12) << method << " w" << i;
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], e.factors[i], 1e-12) << method << " v" << i;
    ASSERT_EQ(m.iter->size64(), 2u);
    EXPECT_NEAR(std::stod(textAt(m.iter.get(), 1, 0)), e.cost, 1e-12);
    EXPECT_NEAR(std::stod(textAt(m.iter.get(), 2, 0)), e.rmse, 1e-12);
    EXPECT_EQ(textAt(m.iter.get(), 0, 1), "reach maximum number of iteration, Final:");
    EXPECT_EQ(textAt(m.iter.get(), 3, 1), "<null>");
    EXPECT_NE(textAt(m.meta.get(), 1, 0)
                  .find("\"bias\":" +
                        [&] {
                          std::ostringstream os;
                          os.precision(17);
                          os << e.bias;
                          return os.str();
                        }()),
              std::string::npos);
  }
}

TEST(FRM, OneThreadAndSeedTrainBitIdentically) {
  CKIB kib;
  Model a, b;
  auto data = richData();
  ASSERT_EQ(train(kib, data, richParams(), a, richUsers(), richItems()), "<none>");
  ASSERT_EQ(train(kib, data, richParams(), b, richUsers(), richItems()), "<none>");
  ASSERT_GT(a.model->size64(), 0u);
  EXPECT_EQ(column(a.model, 2), column(b.model, 2));
  EXPECT_EQ(column(a.factors, 1), column(b.factors, 1));
  EXPECT_EQ(textAt(a.meta.get(), 1, 0), textAt(b.meta.get(), 1, 0));
  for (std::uint64_t r = 0; r < a.iter->size64(); ++r)
    EXPECT_EQ(textAt(a.iter.get(), 1, r), textAt(b.iter.get(), 1, r));
  // several threads: a lock-free run, same shapes and finite numbers
  Model c;
  ASSERT_EQ(train(kib, data, richParams({{"THREAD_NUMBER", 4, {}, {}}, {"LEARNING_RATE", {}, 0.05, {}}}), c,
                  richUsers(), richItems()),
            "<none>");
  EXPECT_EQ(c.model->size64(), a.model->size64());

  for (double v : column(c.factors, 1)) EXPECT_TRUE(std::isfinite(v));
}

// A cancel that arrives while the model trains (with and without the step
// size pre-tuning) raises the cancel error and stores no model; one seen
// between two epochs of the final training is traced first. The cancel
// is set at a chosen poll: a call polls a fixed number of times before and
// after training and once per epoch (60 rows, fewer than a poll's 1,024), so
// with 20 epochs the poll after a 1-epoch call's count lies in the epochs.
TEST(FRM, CancelDuringTrainingStoresNoModel) {
  CKIB kib;
  auto data = richData();
  auto paramsOf = [](int epochs, double step) {
    return richParams({{"MAX_ITERATION", epochs, {}, {}},
                       {"SGD_EXIT_INTERVAL", 100, {}, {}},  // no stop before MAX_ITERATION
                       {"LEARNING_RATE", {}, step, {}}});
  };
  // Whether a cancel at poll `at` stops the call (with the cancel error).
  auto cancelledAt = [&](const std::vector<ParamRow>& rows, std::uint64_t at) {
    Model m;
    zfnhost::test::setCancelAtPoll(at);
    const std::string error = train(kib, data, rows, m, richUsers(), richItems());
    zfnhost::test::setCancelAtPoll(0);
    zfnhost::test::setCancelFlag(false);
    if (error == "<none>") return false;
    EXPECT_NE(error.find("User canceled"), std::string::npos) << error;
    return true;
  };
  // Polls of a whole call: the last poll at which a cancel still stops it.
  auto pollsOf = [&](const std::vector<ParamRow>& rows) -> std::uint64_t {
    std::uint64_t low = 0, high = 1;  // cancelled at `low` (0: none yet), not at `high`
    while (cancelledAt(rows, high)) {
      low = high;
      high *= 2;
      if (high > (1u << 20)) {
        ADD_FAILURE() << "every poll cancels the call";
        return 0;
      }
    }
    while (high - low > 1) {
      const std::uint64_t mid = low + (high - low) / 2;
      (cancelledAt(rows, mid) ? low : high) = mid;
    }
    return low;
  };
  for (double step : {0.05, 0.0}) {  // 0: the step size is pre-tuned first
    SCOPED_TRACE(step);
    const std::uint64_t one = pollsOf(paramsOf(1, step)), twenty = pollsOf(paramsOf(20, step));
    ASSERT_GT(one, 0u);
    if (step > 0)
      EXPECT_EQ(twenty, one + 19);  // one poll per epoch
    else
      EXPECT_GT(twenty, one + 19);  // the trials' epochs too
    Model m;
    std::string error;
    zfnhost::test::setCancelAtPoll(one + 1);
    const std::string trace = zfntest::traceOf(
        "ZFN_KIB_FRM", 3, [&] { error = train(kib, data, paramsOf(20, step), m, richUsers(), richItems()); });
    zfnhost::test::setCancelAtPoll(0);
    zfnhost::test::setCancelFlag(false);
    EXPECT_NE(error.find("User canceled"), std::string::npos) << error;
    // Seen between two epochs of the final training, the request is noted
    // first; the pre-tuning trials raise without a note.
    EXPECT_EQ(trace.find("-----Get cancel request-----") != std::string::npos, step > 0) << trace;
    EXPECT_EQ(m.meta->size64(), 0u);
    EXPECT_EQ(m.model->size64(), 0u);
    EXPECT_EQ(m.factors->size64(), 0u);
    EXPECT_EQ(m.iter->size64(), 0u);
    // the next call trains as usual
    Model again;
    ASSERT_EQ(train(kib, data, paramsOf(20, step), again, richUsers(), richItems()), "<none>");
    EXPECT_GT(again.model->size64(), 0u);
  }
}

TEST(FRM, TrainedModelRoundTripsThroughTablesAndState) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Model m;
  auto data = richData();
  ASSERT_EQ(train(kib, data, richParams(), m, richUsers(), richItems()), "<none>");
  auto scoreData = richPredictData(data);
  TableHandle fromTables = resultTable();
  ASSERT_EQ(predict(kib, scoreData, m, fromTables, {}, richUsers(), richItems()), "<none>");
  // the fit follows the ratings
  double sse = 0;
  for (std::uint64_t r = 0; r < data->size64(); ++r)
    sse += std::pow(doubleAt(fromTables, 3, r) - doubleAt(data, 5, r), 2);
  EXPECT_LT(std::sqrt(sse / static_cast<double>(data->size64())), 0.5);
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 11, {}, {}}});
  ASSERT_EQ(
      nonFatal([&] { kib.CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(m.meta, m.model, m.factors, m.meta, m.meta, p, st); }),
      "<none>");
  Model empty;
  TableHandle kept = resultTable();
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}, {"THREAD_NUMBER", 3, {}, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.FRMPREDICT_ANY(scoreData, richUsers(), richItems(), empty.meta, empty.model, empty.factors, withId,
                                 kept);
            }),
            "<none>");
  EXPECT_EQ(column(kept, 3), column(fromTables, 3));
  zfnhost::clearStates();
}

TEST(FRM, PretuningHalvesFromTheInitialStep) {
  CKIB kib;
  auto data = richData(40);
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  auto params = makeParams({{"SEED", 3, {}, {}}, {"MAX_ITERATION", 3, {}, {}}});
  auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1,
                                                               ZFN_KIB::getGlobalKIBAllocator());
  auto coded = ZFN_KIB::FRMDataPreprocessor::processData(&view, nullptr, nullptr, params.get(), *md, 1, false,
                                                         ZFN_KIB::getGlobalKIBAllocator());
  ZFN_KIB::FRMModel model(*coded, ZFN_KIB::FRMModelParameter(params.get()), ZFN_KIB::getGlobalKIBAllocator());
  ZFN_KIB::FRMModel::Rows rows(coded->sampleCount());
  for (std::uint64_t i = 0; i < rows.size(); ++i) rows[i] = i;
  const double step = model.pretuneStepsize(rows, 1);
  ASSERT_EQ(model.pretuneTrials.size(), 10u);
  double expected = 12.5;
  double best = std::numeric_limits<double>::infinity(), bestStep = 12.5;
  for (const auto& [s, cost] : model.pretuneTrials) {
    EXPECT_EQ(s, expected);
    if (std::isfinite(cost) && cost <= best) {
      best = cost;
      bestStep = s;
    }
    expected = std::isfinite(cost) ? s / 2 : s / 4;
  }
  EXPECT_EQ(step, bestStep);
  // the first trials diverge on these ratings (a quarter step follows them), the result is a finite one
  EXPECT_TRUE(std::isfinite(best));
}

// A model's training works in the allocator the model is made with: the
// weights and factors, the record of the epochs, the passes' scratch rows
// and error sums (taken once and kept), and the scores of the final
// evaluation beside them; one job and three alike.
TEST(FRM, TrainingWorksInTheModelsAllocator) {
  CKIB kib;
  auto data = richData(200);
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  constexpr std::uint64_t kEpochs = 4;
  auto params = makeParams({{"SEED", 3, {}, {}},
                            {"MAX_ITERATION", static_cast<int>(kEpochs), {}, {}},
                            {"SGD_EXIT_INTERVAL", 10, {}, {}},
                            {"LEARNING_RATE", {}, 0.01, {}}});
  auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1,
                                                               ZFN_KIB::getGlobalKIBAllocator());
  auto coded = ZFN_KIB::FRMDataPreprocessor::processData(&view, nullptr, nullptr, params.get(), *md, 1, false,
                                                         ZFN_KIB::getGlobalKIBAllocator());
  const std::uint64_t n = coded->sampleCount();
  ASSERT_EQ(n, 200u);
  for (const std::uint32_t threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    int options = 0;
    const qtk::refcounted_handle<qtk::allocator> node =
        ZFN_KIB::getGlobalKIBAllocator().create_child("FRMModelWork", options);
    {
      ZFN_KIB::FRMModel model(*coded, ZFN_KIB::FRMModelParameter(params.get()), *node);
      const std::uint64_t features = model.nR() + model.nU() + model.nV();
      const auto k = static_cast<std::uint64_t>(model.k());
      const std::uint64_t parameters = 8 * features * (k + 1);
      EXPECT_EQ(node->bytes_in_use(), parameters);
      ZFN_KIB::FRMModel::Rows rows(n);
      for (std::uint64_t i = 0; i < n; ++i) rows[i] = i;
      model.trainCore_(rows, model.pretuneStepsize(rows, threads), threads, false, true);
      ASSERT_EQ(model.epochCount, kEpochs);
      // what stays: the parameters, three histories of kEpochs doubles and
      // a scratch row of k doubles and an error sum per job
      const std::uint64_t kept = parameters + 3 * 8 * kEpochs + 8 * threads * (k + 1);
      EXPECT_GE(node->bytes_in_use(), kept);
      // the final evaluation: one score per row beside them
      EXPECT_GE(node->peak_bytes(), kept + 8 * n);
    }
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
}

// A run over some of the rows (a search fold, the pre-tuning sample) starts
// from the bias of every sample: the mean rating of the whole data.
TEST(FRM, TheBiasIsTheMeanRatingOfEverySample) {
  CKIB kib;
  constexpr int kRows = 200;
  auto data = richData(kRows);
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  auto params = makeParams({{"SEED", 3, {}, {}}, {"MAX_ITERATION", 1, {}, {}}});
  auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1,
                                                               ZFN_KIB::getGlobalKIBAllocator());
  auto coded = ZFN_KIB::FRMDataPreprocessor::processData(&view, nullptr, nullptr, params.get(), *md, 1, false,
                                                         ZFN_KIB::getGlobalKIBAllocator());
  // the ratings of richData, by its formula
  double all = 0, firstHalf = 0;
  for (int i = 0; i < kRows; ++i) {
    const double y = 1.0 + ((i * 3) % 5) * 0.5 + ((i * 7) % 6) * 0.3 + (i % 3) * 0.2;
    all += y;
    if (i < kRows / 2) firstHalf += y;
  }
  all /= kRows;
  firstHalf /= kRows / 2;
  ASSERT_GT(std::abs(all - firstHalf), 1e-3);
  ZFN_KIB::FRMModel model(*coded, ZFN_KIB::FRMModelParameter(params.get()), ZFN_KIB::getGlobalKIBAllocator());
  ZFN_KIB::FRMModel::Rows rows(kRows / 2);
  for (std::uint64_t i = 0; i < rows.size(); ++i) rows[i] = i;
  model.trainCore_(rows, 0.01, 1, false, true);
  EXPECT_NEAR(model.bias(), all, 1e-12);
}

// The column jobs of the preprocessing are made in the allocator of the
// design they build: while a job runs, its node holds it (a lone job too).
TEST(FRM, ColumnJobsLiveInTheDesignsAllocator) {
  for (const std::uint32_t threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    int options = 0;
    const qtk::refcounted_handle<qtk::allocator> node =
        ZFN_KIB::getGlobalKIBAllocator().create_child("FRMColumnJobs", options);
    std::vector<std::uint64_t> heldWhileRunning(4, 0);
    ZFN_KIB::frmRunItemJobs("ZFN_KIB::ProcessColumnMetadataJob", threads, 4, *node,
                            [&](std::uint64_t item) { heldWhileRunning[item] = node->bytes_in_use(); });
    for (const std::uint64_t held : heldWhileRunning) EXPECT_GT(held, 0u);
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
}

TEST(FRM, MetadataPiecesAndValueSplitting) {
  for (std::size_t length : {std::size_t{5000}, std::size_t{5001}, std::size_t{12000}}) {
    auto t = makeTable("M", {{"ROW_INDEX", 73, {}}, {"METADATA_CONTENT", 83, {}}});
    ZFN_KIB::FRMMetadata::writeMetadataTable(std::string(length, 'x'), t.get());
    ASSERT_EQ(t->size64(), (length + 4999) / 5000);
    EXPECT_EQ(textAt(t.get(), 1, t->size64() - 1).size(), length - 5000 * (t->size64() - 1));
    EXPECT_EQ(doubleAt(t, 0, t->size64() - 1), static_cast<double>(t->size64() - 1));
  }
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {{"x,y,x", {"x", "y", "x"}},
                        {"x,", {"x", ""}},
                        {",x", {"x"}},
                        {"x,,y", {"x", "y"}},
                        {"", {""}},
                        {"x", {"x"}},
                        {",", {""}}};
  qtk::vector<std::string_view> split;
  for (const Case& c : cases) {
    ZFN_KIB::frmSplitValues(c.text, split);
    EXPECT_EQ(std::vector<std::string>(split.begin(), split.end()), c.pieces) << c.text;
    EXPECT_EQ(ZFN_KIB::frmCountValues(c.text), c.pieces.size()) << c.text;
  }
}

TEST(FRM, OlderDocumentTakesNamesFromThePredictionTables) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  // The fixture model in the older form: category positions instead of names
  // (training DATA position 3 = TAGS: USER 0, ITEM 1, X 2, TAGS 3).
  Model m = fixtureModel();
  std::string doc = frm_fixtures::kDocument;
  for (const char* key : {"\"interactionNumericalName\":[\"X\"],", "\"userNumericalName\":[\"AGE\"],",
                          "\"itemNumericalName\":[\"PRICE\"],", "\"interactionCategoricalName\":[\"TAGS\"],",
                          "\"userCategoricalName\":[\"CITY\"],", "\"itemCategoricalName\":[],"}) {
    const std::size_t at = doc.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    doc.erase(at, std::string(key).size());
  }
  doc.insert(1, "\"category_col\":[-1],\"user_category_col\":[],\"item_category_col\":[],");
  m.meta = makeTable("MODEL_METADATA", {{"ROW_INDEX", 73, {0}}, {"METADATA_CONTENT", 83, {doc}}});
  // older models match feature columns by position: the training order
  Col id{"ID", 73, {}}, user{"USER", 83, {}}, item{"ITEM", 73, {}}, x{"X1", 100, {}}, tags{"T1", 83, {}};
  const TableHandle named = fixtureData();
  for (std::uint64_t r = 0; r < named->size64(); ++r) {
    id.cells.push_back(static_cast<int>(r + 1));
    Cell u;
    if (named->getColumn(1)->isValid(r)) u = textAt(named.get(), 1, r);
    user.cells.push_back(u);
    item.cells.push_back(static_cast<int>(doubleAt(named, 2, r)));
    Cell xv, tv;
    if (named->getColumn(4)->isValid(r)) xv = doubleAt(named, 4, r);
    if (named->getColumn(3)->isValid(r)) tv = textAt(named.get(), 3, r);
    x.cells.push_back(xv);
    tags.cells.push_back(tv);
  }
  auto data = makeTable("DATA", {id, user, item, x, tags});
  TableHandle result = resultTable();
  ASSERT_EQ(predict(kib, data, m, result, {}, fixtureUsers(), fixtureItems()), "<none>");
  expectFixtureScores(result);
  // a kept older model completes its names once and keeps them
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 11, {}, {}}});
  ASSERT_EQ(
      nonFatal([&] { kib.CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(m.meta, m.model, m.factors, m.meta, m.meta, p, st); }),
      "<none>");
  Model empty;
  auto withId = makeParams({{"STATE_ID", {}, {}, textAt(st.get(), 1, 0)}});
  auto tooWide = makeTable("DATA", {id, user, item, x, tags, {"EXTRA", 100, {}}});
  TableHandle kept = resultTable();
  EXPECT_NE(nonFatal([&] {
              kib.FRMPREDICT_ANY(tooWide, fixtureUsers(), fixtureItems(), empty.meta, empty.model, empty.factors,
                                 withId, kept);
            }).find("is inconsistent with the model, number of column: 6, expected: 5"),
            std::string::npos);
  for (int call = 0; call < 2; ++call) {
    kept = resultTable();
    ASSERT_EQ(nonFatal([&] {
                kib.FRMPREDICT_ANY(data, fixtureUsers(), fixtureItems(), empty.meta, empty.model, empty.factors, withId,
                                   kept);
              }),
              "<none>");
    expectFixtureScores(kept);
  }
  zfnhost::clearStates();
}

TEST(FRM, InputTablesStayAsGiven) {
  CKIB kib;
  auto data = richData(30);
  Col id{"ROWID", 73, {}};
  for (int i = 0; i < 30; ++i) id.cells.push_back(i);
  auto withId = makeTable("DATA", {id});
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    data->getColumn(c)->addReference();
    withId->addColumnNoAddRef(data->getColumn(c));
  }
  withId->getColumn(6)->setNull(4);
  Model m;
  ASSERT_EQ(train(kib, withId, richParams({{"HAS_ID", 1, {}, {}}}), m, richUsers(), richItems()), "<none>");
  EXPECT_EQ(withId->getColumnCount(), 7u);
  EXPECT_EQ(withId->size64(), 30u);
  EXPECT_TRUE(withId->getColumn(6)->isNull(4));
  EXPECT_NE(textAt(m.meta.get(), 1, 0).find("\"validSampleNum\":29"), std::string::npos);
}

TEST(FRM, SearchWritesStatisticsAndTheChosenParameters) {
  CKIB kib;
  Model m;
  ASSERT_EQ(train(kib, richData(),
                  richParams({{"RESAMPLING_METHOD", {}, {}, "cv"},
                              {"FOLD_NUM", 3, {}, {}},
                              {"EVALUATION_METRIC", {}, {}, "RMSE"},
                              {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                              {"REGULARIZATION_VALUES", {}, {}, "{0.001,0.1}"}}),
                  m, richUsers(), richItems()),
            "<none>");
  ASSERT_GE(m.stats->size64(), 5u);
  EXPECT_EQ(textAt(m.stats.get(), 0, 0), "timeout");
  EXPECT_EQ(textAt(m.stats.get(), 1, 0), "FALSE");
  EXPECT_EQ(textAt(m.stats.get(), 0, 1), "TEST_RMSE");
  ASSERT_EQ(m.cv->size64(), 1u);
  EXPECT_EQ(textAt(m.cv.get(), 0, 0), "REGULARIZATION");
  EXPECT_GT(m.model->size64(), 0u);
  struct Case {
    std::vector<ParamRow> extra;
    const char* message;
  };
  const Case cases[] = {
      {{{"RESAMPLING_METHOD", {}, {}, "stratified_cv"}, {"FOLD_NUM", 3, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}},
       "Invalid RESAMPLING_METHOD: stratify is not supported."},
      {{{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 3, {}, {}}, {"EVALUATION_METRIC", {}, {}, "MAE"}},
       "Invalid EVALUATION_METRIC: only RMSE is supported."},
      {{{"RESAMPLING_METHOD", {}, {}, "cv"},
        {"FOLD_NUM", 3, {}, {}},
        {"EVALUATION_METRIC", {}, {}, "RMSE"},
        {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
        {"LEARNING_RATE", {}, 0.1, {}},
        {"LEARNING_RATE_VALUES", {}, {}, "{0.1,0.2}"}},
       "Only one of LEARNING_RATE, LEARNING_RATE_RANGE, and LEARNING_RATE_VALUES can exist."},
      {{{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 61, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}},
       "FOLD_NUM: 61, number of valid samples: 60."},
      // the search settings are read without a data table: no fold per row
      {{{"RESAMPLING_METHOD", {}, {}, "loocv"}, {"EVALUATION_METRIC", {}, {}, "RMSE"}}, "RESAMPLING_METHOD is invalid"},
  };
  for (const Case& c : cases) {
    Model out;
    EXPECT_NE(train(kib, richData(), richParams(c.extra), out, richUsers(), richItems()).find(c.message),
              std::string::npos)
        << c.message;
  }
}

// FRMTRAIN_ANY reports every fold of its search as "KIB_FRM" when the call
// asks for progress; without PROGRESS_INDICATOR_ID nothing is reported.
TEST(FRM, SearchReportsItsFoldsAsKibFrm) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const std::vector<ParamRow> search = {{"RESAMPLING_METHOD", {}, {}, "cv"},
                                        {"FOLD_NUM", 3, {}, {}},
                                        {"EVALUATION_METRIC", {}, {}, "RMSE"},
                                        {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                        {"REGULARIZATION_VALUES", {}, {}, "{0.001,0.1}"}};
  for (bool asked : {false, true}) {
    std::vector<ParamRow> rows = search;
    if (asked) rows.push_back({"PROGRESS_INDICATOR_ID", {}, {}, "frm-7"});
    zfnhost::test::clearProgressLog();
    Model m;
    ASSERT_EQ(train(kib, richData(), richParams(rows), m, richUsers(), richItems()), "<none>");
    const std::vector<std::string> log = zfnhost::test::progressLog();
    if (!asked) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(log.size(), 6u);  // two candidates x three folds
    for (const std::string& line : log) EXPECT_EQ(line.rfind("ZFNKIB KIB_FRM frm-7 ", 0), 0u) << line;
    for (int step = 0; step < 6; ++step) {
      const std::string mark = " step=" + std::to_string(step) + "/6 ";
      bool found = false;
      for (const std::string& line : log) found = found || line.find(mark) != std::string::npos;
      EXPECT_TRUE(found) << mark;
    }
  }
}

// FRMTRAIN_ANY makes its progress indicator first, then the call's
// allocator "KIBFRM".
TEST(FRM, ProgressIndicatorBeforeTheCallsAllocator) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Model m;
  std::string error;
  const zfntest::NodesAroundIndicator nodes = zfntest::nodesAroundIndicator(kib, [&] {
    error =
        train(kib, richData(), richParams({{"PROGRESS_INDICATOR_ID", {}, {}, "frm-1"}}), m, richUsers(), richItems());
  });
  ASSERT_EQ(error, "<none>");
  ASSERT_TRUE(nodes.indicatorSeen);
  EXPECT_EQ(std::count(nodes.all.begin(), nodes.all.end(), "KIBFRM"), 1);
  EXPECT_EQ(std::count(nodes.beforeIndicator.begin(), nodes.beforeIndicator.end(), "KIBFRM"), 0);
}

TEST(FRM, BadTablesParametersAndModelsGiveErrors) {
  CKIB kib;
  struct TrainCase {
    TableHandle data;
    std::vector<ParamRow> params;
    const char* message;
  };
  const TrainCase trainCases[] = {
      {makeTable("DATA", {{"U", 73, {}}, {"I", 73, {}}, {"R", 100, {}}}), {}, "is empty"},
      {makeTable("DATA", {{"U", 73, {1, 2}}, {"I", 73, {1, 2}}, {"R", 83, {"a", "b"}}}),
       {},
       "last column R should be numerical type, as it should contain ratings."},
      {makeTable("DATA", {{"U", 73, {1, 2}}, {"I", 73, {1, 2}}}), {}, "DATA"},
      {epochData(), {{"METHOD", 4, {}, {}}}, "Value [4] of parameter METHOD is invalid"},
      {epochData(), {{"SGD_EXIT_INTERVAL", 3, {}, {}}}, "SGD_EXIT_INTERVAL"},
      {epochData(), {{"EXCLUDED_FEATURE", {}, {}, "USER"}}, "cannot exclude column USER since it's an USER ID column."},
      {epochData(),
       {{"EXCLUDED_FEATURE", {}, {}, "RATING"}},
       "cannot exclude column RATING since it's the TARGET column."},
  };
  for (const TrainCase& c : trainCases) {
    Model m;
    const std::string got = train(kib, c.data, c.params, m);
    EXPECT_NE(got.find(c.message), std::string::npos) << c.message << " / " << got;
    EXPECT_EQ(m.model->size64(), 0u);
  }

  // every rating NULL: no table is empty, the rows go with their ratings and the
  // training over no sample diverges, which is no error: no model, the iterations written
  {
    Model m;
    auto unrated = makeTable("DATA", {{"U", 73, {1, 2}}, {"I", 73, {1, 2}}, {"R", 100, {Cell(), Cell()}}});
    EXPECT_EQ(train(kib, unrated, {}, m), "<none>");
    EXPECT_EQ(m.model->size64(), 0u);
    EXPECT_EQ(m.factors->size64(), 0u);
    EXPECT_EQ(m.meta->size64(), 1u);
    ASSERT_GT(m.iter->size64(), 0u);
    EXPECT_EQ(textAt(m.iter.get(), 0, m.iter->size64() - 1), "diverged, Final:");
  }

  auto replaceDoc = [](Model& m, const std::string& doc) {
    m.meta = makeTable("MODEL_METADATA", {{"ROW_INDEX", 73, {0}}, {"METADATA_CONTENT", 83, {doc}}});
  };
  auto docWith = [](const std::string& from, const std::string& to) {
    std::string d = frm_fixtures::kDocument;
    d.replace(d.find(from), from.size(), to);
    return d;
  };
  struct ModelCase {
    std::function<void(Model&)> change;
    const char* message;
  };
  const ModelCase modelCases[] = {
      {[&](Model& m) { replaceDoc(m, "{not json"); }, "parse json failed"},
      {[&](Model& m) { replaceDoc(m, "[1,2]"); }, "parse json failed"},
      {[&](Model& m) { replaceDoc(m, docWith("\"userNum\":3", "\"userNum\":4")); },
       "map column is inconsistent with the model metadata, column size: 13, expected: 14"},
      {[&](Model& m) { replaceDoc(m, docWith("\"userNum\":3", "\"userNum\":\"x\"")); }, "model metadata is invalid"},
      {[&](Model& m) { replaceDoc(m, docWith("\"userNum\":3", "\"userNum\":18446744073709551615")); }, "out of range"},
      {[&](Model& m) { replaceDoc(m, docWith("\"factor_num\":3", "\"factor_num\":-1")); }, "factor_num -1"},
      {[&](Model& m) { replaceDoc(m, docWith("\"factor_num\":3", "\"factor_num\":2")); },
       "factor column is inconsistent with the model metadata, column size: 39, expected: 26"},
      {[&](Model& m) {
         replaceDoc(m, docWith("\"interactionNumericalName\":[\"X\"]", "\"interactionNumericalName\":[\"X\",\"Y\"]"));
       },
       "column names disagree"},
      {[&](Model& m) { m.model->getColumn(2)->setNull(3); }, "Nulls in table MODEL."},
      {[&](Model& m) { m.factors->resize(38); }, "factor column is inconsistent"},
      {[&](Model& m) { m.model->resize(12); }, "map column is inconsistent"},
  };
  for (const ModelCase& c : modelCases) {
    Model m = fixtureModel();
    c.change(m);
    TableHandle result = resultTable();
    EXPECT_NE(predict(kib, fixtureData(), m, result, {}, fixtureUsers(), fixtureItems()).find(c.message),
              std::string::npos)
        << c.message;
    EXPECT_EQ(result->size64(), 0u);
  }
  // prediction tables
  Model m = fixtureModel();
  TableHandle result = resultTable();
  auto doubleItem = makeTable("DATA", {{"ID", 73, {1}}, {"USER", 83, {"u1"}}, {"ITEM", 100, {10.0}}});
  EXPECT_NE(predict(kib, doubleItem, m, result).find("third column ITEM should be category type"), std::string::npos);
  auto noRows = makeTable("DATA", {{"ID", 73, {}}, {"USER", 83, {}}, {"ITEM", 73, {}}});
  EXPECT_NE(predict(kib, noRows, m, result).find("is empty"), std::string::npos);
  // no feature columns and no side tables: scores from users and items alone
  auto plain = makeTable("DATA", {{"ID", 73, {1, 2}}, {"USER", 83, {"u1", "zz"}}, {"ITEM", 73, {9, 10}}});
  EXPECT_EQ(predict(kib, plain, m, result), "<none>");
  EXPECT_EQ(result->size64(), 2u);
}

// A value that is not finite is refused where training reads it (it would
// make every factor NaN), and only there: a dropped ID column, a row without
// a rating and an excluded feature of DATA or of a side table are not read.
TEST(FRM, NonFiniteCellsAreRefusedWhereTrainingReadsThem) {
  CKIB kib;
  const double nan = std::nan("");
  const auto data = [&](Cell z2, Cell rating2, bool withId, Cell id0) {
    std::vector<Col> cols = {{"USER", 73, {1, 2, 1, 3, 2, 3, 1, 2}},
                             {"ITEM", 83, {"a", "b", "b", "a", "a", "b", "a", "b"}},
                             {"Z", 100, {0.5, -1.0, z2, 0.0, 1.5, -0.5, 1.0, 0.25}},
                             {"RATING", 100, {4.0, 2.0, rating2, 1.0, 5.0, 2.5, 4.5, 3.0}}};
    if (withId) cols.insert(cols.begin(), Col{"ID", 100, {id0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}});
    return makeTable("DATA", cols);
  };
  const auto users = [&](Cell age) {
    return makeTable("USER_INFO", {{"USER", 73, {1, 2, 3}}, {"AGE", 100, {30.0, age, 41.0}}});
  };
  struct Case {
    const char* what;
    TableHandle data;
    std::vector<ParamRow> params;
    TableHandle users;
    const char* refusal;  // null: the training runs
  };
  const Case cases[] = {
      {"a rated row's feature",
       data(nan, 3.5, false, 1.0),
       {},
       emptySide("USER_INFO"),
       "row 3 of column Z of table DATA is not a finite number"},
      {"an infinite rating",
       data(2.0, INFINITY, false, 1.0),
       {},
       emptySide("USER_INFO"),
       "row 3 of column RATING of table DATA is not a finite number"},
      {"a side feature", epochData(), {}, users(nan), "row 2 of column AGE of table USER_INFO is not a finite number"},
      {"the dropped ID column", data(2.0, 3.5, true, nan), {{"HAS_ID", 1, {}, {}}}, emptySide("USER_INFO"), nullptr},
      {"an unrated row", data(nan, Cell(), false, 1.0), {}, emptySide("USER_INFO"), nullptr},
      {"an excluded feature",
       data(INFINITY, 3.5, false, 1.0),
       {{"EXCLUDED_FEATURE", {}, {}, "Z"}},
       emptySide("USER_INFO"),
       nullptr},
      {"an excluded side feature", epochData(), {{"USER_EXCLUDED_FEATURE", {}, {}, "AGE"}}, users(nan), nullptr},
  };
  for (const Case& c : cases) {
    Model m;
    const std::string got = train(kib, c.data, c.params, m, c.users);
    if (c.refusal) {
      EXPECT_NE(got.find(c.refusal), std::string::npos) << c.what << ": " << got;
      EXPECT_EQ(m.model->size64(), 0u) << c.what;
    } else {
      EXPECT_EQ(got, "<none>") << c.what;
      EXPECT_GT(m.model->size64(), 0u) << c.what;
    }
  }
}

// A sample without side information scores with the training means of the
// numerical side features (the mean row), in every prediction form: without
// side tables (the state forms with DATA alone), with side tables without
// columns, and with side tables that have columns but no rows. The training
// mean of AGE is that of its four users, 0.3325 by hand: the same numbers
// as side tables that give every user that age.
TEST(FRM, EveryFormScoresMissingSideInformationWithTheTrainingMeans) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  Model m;
  auto data = richData();
  ASSERT_EQ(train(kib, data, richParams(), m, richUsers(), richItems()), "<none>");
  auto scoreData = richPredictData(data);
  auto noItemRows = [] { return makeTable("ITEM_INFO", {{"ITEM", 73, {}}, {"KIND", 83, {}}}); };
  TableHandle expected = resultTable();
  ASSERT_EQ(predict(kib, scoreData, m, expected, {},
                    makeTable("USER_INFO", {{"USER", 83, {"ann", "bob", "cid", "dan", "eve"}},
                                            {"AGE", 100, {0.3325, 0.3325, 0.3325, 0.3325, 0.3325}}}),
                    noItemRows()),
            "<none>");
  const std::string stateId = keepModel(kib, m);
  ASSERT_FALSE(stateId.empty());
  auto st =
      makeTable("STATE", {{"KEY", 83, {"STATE_ID", "HINT", "HOST", "PORT"}}, {"VALUE", 83, {stateId, "", "", ""}}});
  Model empty;
  auto withId = makeParams({{"STATE_ID", {}, {}, stateId}});
  struct Form {
    const char* name;
    std::function<std::string(TableHandle&)> run;
  };
  const std::vector<Form> forms{
      {"FRMPREDICT, side tables without columns", [&](TableHandle& r) { return predict(kib, scoreData, m, r); }},
      {"FRMPREDICT, side tables without rows",
       [&](TableHandle& r) {
         return predict(kib, scoreData, m, r, {}, makeTable("USER_INFO", {{"USER", 83, {}}, {"AGE", 100, {}}}),
                        noItemRows());
       }},
      {"FRMPREDICT_ANY with STATE_ID",
       [&](TableHandle& r) {
         return nonFatal([&] {
           kib.FRMPREDICT_ANY(scoreData, emptySide("USER_INFO"), emptySide("ITEM_INFO"), empty.meta, empty.model,
                              empty.factors, withId, r);
         });
       }},
      {"PREDICT_WITH_KIB_MODEL_STATE",
       [&](TableHandle& r) {
         return nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(scoreData, st, makeParams({}), r); });
       }},
      {"PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_3_3",
       [&](TableHandle& r) {
         TableHandle r2 = resultTable(), r3 = resultTable();
         return nonFatal(
             [&] { kib.PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_3_3(scoreData, st, makeParams({}), r, r2, r3); });
       }},
      {"PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3",
       [&](TableHandle& r) {
         TableHandle r2 = resultTable(), r3 = resultTable();
         return nonFatal([&] {
           kib.PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3(scoreData, emptySide("USER_INFO"), emptySide("ITEM_INFO"), st,
                                                          makeParams({}), r, r2, r3);
         });
       }},
  };
  for (const Form& f : forms) {
    TableHandle result = resultTable();
    ASSERT_EQ(f.run(result), "<none>") << f.name;
    ASSERT_EQ(result->size64(), scoreData->size64()) << f.name;
    for (std::uint64_t r = 0; r < result->size64(); ++r)
      EXPECT_NEAR(doubleAt(result, 3, r), doubleAt(expected, 3, r), 1e-12) << f.name << " row " << r;
  }
  zfnhost::clearStates();
}

// The kept-model steps trace on their own topics: the state's creation
// (sorting, a null in a model table) on ZFN_KIB_CREATE_KIB_MODEL_STATE, the
// prediction's refusals (empty DATA, a double ITEM) on
// ZFN_KIB_PREDICT_WITH_KIB_MODEL_STATE, none of them on ZFN_KIB_FRM. The
// table driver checks the model tables before PARAMETERS and RESULT.
TEST(FRM, KeptModelStepsTraceOnTheirTopics) {
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  const Model m = fixtureModel(false);
  const std::string created =
      zfntest::traceOf("ZFN_KIB_CREATE_KIB_MODEL_STATE", 3, [&] { ASSERT_FALSE(keepModel(kib, m).empty()); });
  const std::string frm = zfntest::traceOf("ZFN_KIB_FRM", 3, [&] { ASSERT_FALSE(keepModel(kib, m).empty()); });
  EXPECT_TRUE(zfntest::inOrder(created, {"Process FRM state model started.", "Sorting model tables finished.",
                                         "Process FRM state model finished."}))
      << created;
  EXPECT_EQ(frm.find("Sorting model tables finished."), std::string::npos) << frm;

  Model withNull = fixtureModel(false);
  ASSERT_TRUE(withNull.model->getColumn(2)->setNull(1));
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto p = makeParams({{"ALGORITHM", 11, {}, {}}});
  std::string failure;
  const std::string nullTrace = zfntest::traceOf("ZFN_KIB_CREATE_KIB_MODEL_STATE", 1, [&] {
    failure = nonFatal([&] {
      kib.CREATE_KIB_MODEL_STATE__OVERLOAD_6_1(withNull.meta, withNull.model, withNull.factors, withNull.meta,
                                               withNull.meta, p, st);
    });
  });
  EXPECT_NE(failure.find("Nulls in table MODEL."), std::string::npos) << failure;
  EXPECT_NE(nullTrace.find("Nulls in table MODEL."), std::string::npos) << nullTrace;

  const std::string stateId = keepModel(kib, m);
  ASSERT_FALSE(stateId.empty());
  auto withId = makeParams({{"STATE_ID", {}, {}, stateId}});
  Model empty;
  auto emptyData = makeTable("DATA", {{"ID", 73, {}}, {"USER", 83, {}}, {"ITEM", 73, {}}});
  auto doubleItem = makeTable("DATA", {{"ID", 73, {1}}, {"USER", 83, {"u1"}}, {"ITEM", 100, {10.0}}});
  for (const auto& [data, text] : {std::pair{emptyData, std::string("table DATAis empty.")},
                                   std::pair{doubleItem, std::string("table DATA, column ITEM should be category type, "
                                                                     "as it contains item name/id.")}}) {
    TableHandle result = resultTable();
    const auto run = [&] {
      EXPECT_NE(nonFatal([&] {
                  kib.FRMPREDICT_ANY(data, fixtureUsers(), fixtureItems(), empty.meta, empty.model, empty.factors,
                                     withId, result);
                }),
                "<none>");
    };
    const std::string trace = zfntest::traceOf("ZFN_KIB_PREDICT_WITH_KIB_MODEL_STATE", 1, run);
    const std::string other = zfntest::traceOf("ZFN_KIB_FRM", 1, run);
    EXPECT_NE(trace.find(text), std::string::npos) << trace;
    EXPECT_EQ(other.find(text), std::string::npos) << other;
  }
  zfnhost::clearStates();

  // FRMPREDICT: a model table of the wrong types is named before a RESULT of the wrong types
  TableHandle badResult = makeTable("RESULT", {{"ID", 83, {}}, {"USER", 83, {}}, {"ITEM", 83, {}}, {"P", 83, {}}});
  Model badModel = fixtureModel(false);
  badModel.factors = makeTable("MODEL_FACTORS", {{"FACTOR_ID", 83, {"0"}}, {"FACTOR", 100, {1.0}}});
  const std::string order = nonFatal([&] {
    kib.FRMPREDICT(fixtureData(), fixtureUsers(), fixtureItems(), badModel.meta, badModel.model, badModel.factors,
                   makeParams({}), badResult);
  });
  EXPECT_NE(order.find("MODEL_FACTORS"), std::string::npos) << order;
}

// The metadata (the object, its maps of user and item ids, column names and
// categories, and its per-column means, category maps and bounds) and the
// design are held by the allocator they are made with, and given back with
// them.
TEST(FRM, MetadataAndDesignAreHeldByTheirAllocator) {
  auto data = richData(40);
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  auto params = makeParams({{"SEED", 3, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "LEVEL"}});
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      ZFN_KIB::getGlobalKIBAllocator().create_child("FRMMetadataMaps", options);
  const auto heldByNode = [&](const auto& vector) { return &vector.get_allocator().get_allocator() == node.get(); };
  {
    auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1, *node);
    const std::uint64_t entries = md->userIndex.size() + md->itemIndex.size() + md->interactionNumericalName.size() +
                                  md->interactionCategoricalName.size();
    ASSERT_GT(md->userIndex.size(), 0u);
    // Z numerical; LEVEL and TAG categorical
    ASSERT_EQ(md->interactionNumericalMean.size(), 1u);
    ASSERT_EQ(md->interactionCategoryIndex.size(), 2u);
    EXPECT_EQ(md.get_allocator(), node.get());
    EXPECT_TRUE(heldByNode(md->interactionNumericalMean));
    EXPECT_TRUE(heldByNode(md->interactionCategoryIndex));
    EXPECT_TRUE(heldByNode(md->interactionMaxnnz));
    // the object, the means (8 bytes), the two category maps and their two
    // bounds (8 bytes each) beside the map entries
    EXPECT_GE(node->bytes_in_use(), sizeof(ZFN_KIB::FRMMetadata) + 8 + 2 * sizeof(ZFN_KIB::FRMMetadata::NameMap) +
                                        2 * 8 + entries * sizeof(std::pair<const std::string, std::int32_t>));
    auto coded = ZFN_KIB::FRMDataPreprocessor::processData(&view, nullptr, nullptr, params.get(), *md, 1, false, *node);
    EXPECT_EQ(coded.get_allocator(), node.get());
    EXPECT_TRUE(heldByNode(coded->interactionCategoricalNum));
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// A multi-valued text is split in the allocator of the metadata or design
// it is read for. Training: a TAG cell of 20000 values "x" gives a list of
// 20000 pieces (16 bytes each) in the metadata's node, 320000 bytes.
// Prediction: a TAG cell of 20000 unknown values "q" is read into a text of
// 40000 bytes (its terminator included) and split into a list of 20000
// pieces in the design's node: 360000 bytes. The unknown values add nothing
// to their row.
TEST(FRM, MultiValuedCellsAreSplitInTheirAllocator) {
  constexpr int kPieces = 20000;
  const auto repeated = [&](const char* piece) {
    std::string text = piece;
    for (int i = 1; i < kPieces; ++i) text += std::string(",") + piece;
    return text;
  };
  auto data = richData(40);
  data->getColumn(4)->set(5, repeated("x"));
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  auto params = makeParams({{"SEED", 3, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "LEVEL"}});
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> metaNode =
      ZFN_KIB::getGlobalKIBAllocator().create_child("FRMSplitMetadata", options);
  const qtk::refcounted_handle<qtk::allocator> designNode =
      ZFN_KIB::getGlobalKIBAllocator().create_child("FRMSplitDesign", options);
  {
    auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1, *metaNode);
    EXPECT_GE(metaNode->peak_bytes(), 16u * kPieces);
    // the cell's one distinct value adds no category: x, y, z
    ASSERT_EQ(md->interactionCategoryIndex.size(), 2u);
    EXPECT_EQ(md->interactionCategoryIndex[1].size(), 3u);
    EXPECT_EQ(md->interactionMaxnnz[1], static_cast<std::uint64_t>(kPieces));
    auto predictData = richPredictData(richData(40));
    predictData->getColumn(5)->set(7, repeated("q"));
    ZFN_KIB::Utility::DataTableAdaptView predictView(predictData.get());
    auto coded = ZFN_KIB::FRMDataPreprocessor::processData(&predictView, nullptr, nullptr, params.get(), *md, 1, true,
                                                           *designNode);
    EXPECT_GE(designNode->peak_bytes(), (2u + 16u) * kPieces);
    // the unknown values add nothing: the row holds its user, item, Z and LEVEL
    const ZFN_KIB::FRMSparseRows& R = coded->interactionFeatures;
    EXPECT_EQ(R.offsets[8] - R.offsets[7], 4u);
  }
  EXPECT_EQ(metaNode->bytes_in_use(), 0u);
  EXPECT_EQ(designNode->bytes_in_use(), 0u);
}

// The distinct ids of the user column are gathered in the metadata's
// allocator: while 3000 users are ordered, the node holds their index
// entries and the ordered set of their texts.
TEST(FRM, IdsAreOrderedInTheMetadatasAllocator) {
  constexpr int kUsers = 3000;
  Col user{"USER", 83, {}}, item{"ITEM", 73, {}}, y{"Y", 100, {}};
  for (int i = 0; i < kUsers; ++i) {
    user.cells.push_back("u" + std::to_string(i));
    item.cells.push_back(i % 7);
    y.cells.push_back(1.0 + i % 5);
  }
  const TableHandle data = makeTable("DATA", {user, item, y});
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  auto params = makeParams({{"SEED", 3, {}, {}}});
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node = ZFN_KIB::getGlobalKIBAllocator().create_child("FRMIds", options);
  {
    auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1, *node);
    ASSERT_EQ(md->userIndex.size(), static_cast<std::size_t>(kUsers));
  }
  // an index entry is a text and its index (40 bytes); a set element is a
  // text and its tree node's colour and three links (32 + 32 bytes)
  EXPECT_GE(node->peak_bytes(),
            kUsers * (sizeof(std::pair<const std::string, std::int32_t>) + sizeof(std::string) + 32));
}

// The design asks its allocator for its rows before it takes them: a node
// that cannot hold 40 bytes for each of 40 rows refuses with the memory error.
TEST(FRM, DesignAsksForItsRowsFirst) {
  auto data = richData(40);
  ZFN_KIB::Utility::DataTableAdaptView view(data.get());
  auto params = makeParams({{"SEED", 3, {}, {}}});
  auto md = ZFN_KIB::FRMDataPreprocessor::processMetadataTrain(&view, nullptr, nullptr, params.get(), 1,
                                                               ZFN_KIB::getGlobalKIBAllocator());
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      ZFN_KIB::getGlobalKIBAllocator().create_child("FRMDesignLimit", options);
  node->set_limit(1000);
  const std::string text = kibtest::textOf(
      [&] { ZFN_KIB::FRMDataPreprocessor::processData(&view, nullptr, nullptr, params.get(), *md, 1, false, *node); });
  EXPECT_NE(text.find("the design of 40 rows needs about"), std::string::npos) << text;
  node->set_limit(0);
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// A training call works in "KIBFRM": while the design of 6000 rated rows of
// a user, an item and a rating is packed, the node holds at least the list of
// rated rows (8 bytes a row), the side rows of every sample (2 x 4), the
// ratings (8), the per-row bounds (4), the builder's row starts, counts and
// two entries a row (8 + 4 + 2 x 12) and the packed rows (8 + 2 x 12):
// 96 bytes a row.
TEST(FRM, TrainingCallHoldsItsRowsAndDesignInItsAllocator) {
  CKIB kib;
  constexpr int kRows = 6000;
  Col user{"USER", 73, {}}, item{"ITEM", 73, {}}, y{"Y", 100, {}};
  for (int i = 0; i < kRows; ++i) {
    user.cells.push_back(i % 40);
    item.cells.push_back(i * 7 % 30);
    y.cells.push_back(1.0 + (i % 9) * 0.5);
  }
  const TableHandle data = makeTable("DATA", {user, item, y});
  Model m;
  std::string failure;
  const auto report = zfntest::allocatorReportOf([&] {
    failure = train(kib, data, {{"SEED", 1, {}, {}}, {"MAX_ITERATION", 2, {}, {}}}, m);
  });
  ASSERT_EQ(failure, "<none>");
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBFRM"), 96u * kRows);
}

// A prediction call reads the stored model in "KIBFRMPREDICT": while the
// model is built from its columns, the node holds the sorted orders of the
// MODEL and MODEL_FACTORS rows, the columns read in that order and the
// model's own weights and factors (8 bytes each of F (k + 1) values three
// times over), beside the F user ids of the metadata.
TEST(FRM, PredictionCallReadsTheStoredModelInItsAllocator) {
  CKIB kib;
  constexpr int kUsers = 2000, kFactors = 20;
  std::string doc = R"({"bias":0.5,"factor_num":20,"itemNum":0,"metadataVersion":1,"userNum":2000,)";
  for (const char* key : {"interactionNumericalName", "userNumericalName", "itemNumericalName",
                          "interactionCategoricalName", "userCategoricalName", "itemCategoricalName"})
    doc += std::string("\"") + key + "\":[],";
  doc.back() = '}';
  Model model;
  model.meta = makeTable("MODEL_METADATA", {{"ROW_INDEX", 73, {0}}, {"METADATA_CONTENT", 83, {doc}}});
  Col id{"ID", 73, {}}, map{"MAP", 83, {}}, w{"WEIGHT", 100, {}}, fid{"FACTOR_ID", 73, {}}, f{"FACTOR", 100, {}};
  for (int u = 0; u < kUsers; ++u) {
    id.cells.push_back(u);
    map.cells.push_back("user" + std::to_string(u));
    w.cells.push_back(0.001 * u);
    for (int k = 0; k < kFactors; ++k) {
      fid.cells.push_back(u * kFactors + k);
      f.cells.push_back(0.01);
    }
  }
  model.model = makeTable("MODEL", {id, map, w});
  model.factors = makeTable("MODEL_FACTORS", {fid, f});
  const TableHandle rows =
      makeTable("DATA", {{"ID", 73, {1, 2}}, {"USER", 83, {"user3", "nobody"}}, {"ITEM", 83, {"a", "b"}}});
  TableHandle result = resultTable();
  std::string failure;
  const auto report = zfntest::allocatorReportOf([&] { failure = predict(kib, rows, model, result); });
  ASSERT_EQ(failure, "<none>");
  // user3: bias + its weight (no second feature, so no factor term); nobody: the bias
  EXPECT_DOUBLE_EQ(doubleAt(result, 3, 0), 0.5 + 0.003);
  EXPECT_DOUBLE_EQ(doubleAt(result, 3, 1), 0.5);
  const std::uint64_t values = std::uint64_t{kUsers} * (kFactors + 1);
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBFRMPREDICT"),
            3 * 8 * values + kUsers * sizeof(std::pair<const std::string, std::int32_t>));
}

}  // namespace frm_test
