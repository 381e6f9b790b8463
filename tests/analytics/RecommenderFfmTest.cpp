// FFM_ANY and FFMPREDICT_ANY end to end: coefficients, losses and scores of
// regression, classification and ranking against the numpy reference
// (RecommenderFixtures.py), early stopping, the META / COEFF / STATS
// layouts, the token coding, the ranking probabilities, the accuracy against
// scikit-learn's logistic regression, one thread against many, and the
// refusals of bad data and malformed models. The input tables stay unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "RecommenderSystem/FFM/FFMCoding.h"
#include "RecommenderSystem/FFM/FFMModel.h"
#include "RecommenderSystem/FFM/FFMSolver.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include <zfnhost/TestHooks.h>

namespace recommender_ffm_test {

using namespace kibtest;

namespace {

#include "RecommenderFixtures.inc"

struct FfmOut {
  TableHandle meta = makeTable("META", {{"ROW_INDEX", 73, {}}, {"META_VALUE", 83, {}}});
  TableHandle coeff = makeTable(
      "COEFF",
      {{"COEFF_INDEX", 73, {}}, {"FEATURE", 83, {}}, {"FIELD", 83, {}}, {"K", 73, {}}, {"COEFFICIENT", 100, {}}});
  TableHandle stats = makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle cv = makeTable(
      "CV", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
};

// The fixture's rows: ID, X (double), S (tokens), G (integer), Y.
enum class Y { Reg, Cls, Rank, None };
TableHandle fixtureData(Y y) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, s{"S", 83, {}}, g{"G", 73, {}};
  const std::vector<double> fx = {1.5, -0.5, 2.0, 0.0, 1.0, 3.0, -1.0, 0.5};
  const std::vector<const char*> fs = {"a,b", "b", "a, c", nullptr, "c", "a,,a", "b,c", "a"};
  const std::vector<int> fg = {4, 7, 4, 9, 7, -1, 9, 4};
  const std::vector<double> yr = {2.0, -1.0, 3.5, 0.5, 1.0, 4.0, -2.0, 1.5};
  const std::vector<const char*> yc = {"no", "yes", "yes", "no", "yes", "yes", "no", "no"};
  const std::vector<const char*> yk = {"low", "mid", "high", "low", "mid", "high", "mid", "low"};
  Col ycol{"Y", y == Y::Reg ? 100 : 83, {}};
  for (int r = 0; r < 8; ++r) {
    id.cells.push_back(r);
    x.cells.push_back(fx[r]);
    s.cells.push_back(fs[r] ? Cell(fs[r]) : Cell());
    g.cells.push_back(fg[r] < 0 ? Cell() : Cell(fg[r]));
    if (y == Y::Reg) ycol.cells.push_back(yr[r]);
    if (y == Y::Cls) ycol.cells.push_back(yc[r]);
    if (y == Y::Rank) ycol.cells.push_back(yk[r]);
  }
  if (y == Y::None) return makeTable("DATA", {id, x, s, g});
  return makeTable("DATA", {id, x, s, g, ycol});
}

std::vector<ParamRow> fixtureParams(int seed, int iterations, double ratio, std::vector<ParamRow> extra = {}) {
  std::vector<ParamRow> p = {
      {"HAS_ID", 1, {}, {}},  {"CATEGORICAL_VARIABLE", {}, {}, "G"}, {"K_NUM", 2, {}, {}},
      {"SEED", seed, {}, {}}, {"MAX_ITERATION", iterations, {}, {}}, {"TRAIN_RATIO", {}, ratio, {}}};
  p.insert(p.end(), extra.begin(), extra.end());
  return p;
}

std::string train(CKIB& kib, const TableHandle& data, const std::vector<ParamRow>& rows, FfmOut& o) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.FFM_ANY(data, p, o.meta, o.coeff, o.stats, o.cv); });
}

std::string stat(const FfmOut& o, const std::string& name) {
  for (std::uint64_t r = 0; r < o.stats->size64(); ++r)
    if (textAt(o.stats.get(), 0, r) == name) return textAt(o.stats.get(), 1, r);
  return "<absent>";
}

std::string metaText(const FfmOut& o) {
  std::string s;
  for (std::uint64_t r = 0; r < o.meta->size64(); ++r) s += textAt(o.meta.get(), 1, r);
  return s;
}

}  // namespace

TEST(RecommenderFfm, CoefficientsLossesAndScoresMatchTheNumpyReference) {
  CKIB kib;
  struct Case {
    const char* what;
    Y y;
    int seed, iterations;
    double ratio;
    std::vector<ParamRow> extra;
    const std::vector<double>& coeff;
    const std::vector<double>& loss;
    const std::vector<double>& score;
  };
  const std::vector<Case> cases = {
      {"regression", Y::Reg, 7, 3, 1.0, {}, kFfmRegCoeff, kFfmRegLoss, kFfmRegScore},
      {"classification", Y::Cls, 7, 3, 1.0, {}, kFfmClsCoeff, kFfmClsLoss, kFfmClsScore},
      {"ranking",
       Y::Rank,
       7,
       3,
       1.0,
       {{"TASK", {}, {}, "ranking"}, {"ORDERING", {}, {}, "low, mid ,high"}},
       kFfmRankCoeff,
       kFfmRankLoss,
       kFfmRankScore},
      {"early stop", Y::Reg, 11, 6, 0.75, {}, kFfmRegEarlyCoeff, kFfmRegEarlyLoss, kFfmRegEarlyScore},
  };
  for (const Case& c : cases) {
    FfmOut o;
    auto d = fixtureData(c.y);
    ASSERT_EQ(train(kib, d, fixtureParams(c.seed, c.iterations, c.ratio, c.extra), o), "<none>") << c.what;
    ASSERT_EQ(o.coeff->size64(), c.coeff.size()) << c.what;
    for (std::size_t r = 0; r < c.coeff.size(); ++r)
      EXPECT_NEAR(doubleAt(o.coeff, 4, r), c.coeff[r], 1e-10) << c.what << " row " << r;
    EXPECT_EQ(stat(o, "iter"), std::to_string(static_cast<int>(c.loss[0]))) << c.what;
    EXPECT_NEAR(std::stod(stat(o, "tr-loss")), c.loss[1], 1e-9) << c.what;
    if (c.ratio < 1)
      EXPECT_NEAR(std::stod(stat(o, "va-loss")), c.loss[2], 1e-9) << c.what;
    else
      EXPECT_EQ(stat(o, "va-loss"), "<absent>") << c.what;
    EXPECT_EQ(o.cv->size64(), 0u);
    // Scores of the training rows through the prediction entry.
    auto data = fixtureData(Y::None);
    auto res = result3();
    for (int threads : {0, 1}) {
      auto p = makeParams({{"THREAD_RATIO", {}, threads ? 1.0 : 0.0, {}}});
      res = result3();
      ASSERT_EQ(nonFatal([&] { kib.FFMPREDICT_ANY(data, o.meta, o.coeff, p, res); }), "<none>") << c.what;
      ASSERT_EQ(res->size64(), 8u);
      for (std::uint64_t r = 0; r < 8; ++r) {
        const double t = c.score[r];
        if (c.y == Y::Reg) {
          EXPECT_NEAR(std::stod(textAt(res.get(), 1, r)), c.coeff[0] + t, 1e-9) << c.what << r;
        } else if (c.y == Y::Cls) {
          const double p1 = 1 / (1 + std::exp(-(t + c.coeff[0])));
          EXPECT_EQ(textAt(res.get(), 1, r), p1 >= 0.5 ? "yes" : "no") << c.what << r;
          EXPECT_NEAR(doubleAt(res, 2, r), p1 >= 0.5 ? p1 : 1 - p1, 1e-10) << c.what << r;
        } else {
          const double c0 = 1 / (1 + std::exp(t - c.coeff[0])), c1 = 1 / (1 + std::exp(t - c.coeff[1]));
          const std::vector<double> probs = {c0, c1 - c0, 1 - c1};
          const auto best = std::max_element(probs.begin(), probs.end()) - probs.begin();
          const char* names[] = {"low", "mid", "high"};
          EXPECT_EQ(textAt(res.get(), 1, r), names[best]) << c.what << r;
          EXPECT_NEAR(doubleAt(res, 2, r), probs[static_cast<std::size_t>(best)], 1e-10) << c.what << r;
        }
      }
    }
  }
}

TEST(RecommenderFfm, ModelTablesLayout) {
  CKIB kib;
  FfmOut o;
  auto d = fixtureData(Y::Rank);
  ASSERT_EQ(
      train(kib, d, fixtureParams(7, 3, 1.0, {{"TASK", {}, {}, "ranking"}, {"ORDERING", {}, {}, "low,mid,high"}}), o),
      "<none>");
  EXPECT_EQ(metaText(o),
            "{\"Cat\":{\"G\":[4,7,9],\"S\":[\"a\",\"b\",\"c\"],\"Y\":[\"low\",\"mid\",\"high\"]},"
            "\"Column\":{\"DataType\":[2,1,10,1],\"Name\":[\"X\",\"S\",\"G\",\"Y\"]},"
            "\"Control\":{\"Delimiter\":\",\",\"IncludeConstant\":true,\"IncludeLinear\":true,\"Normalise\":true,"
            "\"Task\":3,\"nC\":2,\"nFeature\":7,\"nField\":3,\"nK\":2},\"Version\":\"1.8.4\"}");
  EXPECT_EQ(textAt(o.coeff.get(), 1, 0), "c:low|mid");
  EXPECT_EQ(textAt(o.coeff.get(), 1, 1), "c:mid|high");
  EXPECT_EQ(textAt(o.coeff.get(), 1, 2), "X:");
  EXPECT_EQ(textAt(o.coeff.get(), 1, 3), "S:a");
  EXPECT_EQ(textAt(o.coeff.get(), 1, 6), "G:4");
  EXPECT_EQ(textAt(o.coeff.get(), 2, 6), "<null>");
  // Latent rows: (X:, X, 0), (X:, X, 1), (X:, S, 0), ...
  EXPECT_EQ(textAt(o.coeff.get(), 1, 9), "X:");
  EXPECT_EQ(textAt(o.coeff.get(), 2, 9), "X");
  EXPECT_EQ(doubleAt(o.coeff, 3, 10), 1.0);
  EXPECT_EQ(textAt(o.coeff.get(), 2, 11), "S");
  EXPECT_EQ(stat(o, "task"), "ranking");
  EXPECT_EQ(stat(o, "feature_num"), "7");
  EXPECT_EQ(stat(o, "category"), "low, mid, high");
  // Without constant and linear terms only latent rows, from COEFF_INDEX 0.
  FfmOut bare;
  ASSERT_EQ(train(kib, fixtureData(Y::Cls),
                  fixtureParams(7, 1, 1.0, {{"INCLUDE_CONSTANT", 0, {}, {}}, {"INCLUDE_LINEAR", 0, {}, {}}}), bare),
            "<none>");
  EXPECT_EQ(bare.coeff->size64(), 7u * 3u * 2u);
  EXPECT_EQ(textAt(bare.coeff.get(), 2, 0), "X");
}

TEST(RecommenderFfm, TokenCodingAndRankProbabilities) {
  using ZFN_KIB::ffm::splitTokens;
  EXPECT_EQ(splitTokens("a,,a", ","), (std::set<std::string>{"a"}));
  EXPECT_EQ(splitTokens(" b ,\ta\n", ","), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(splitTokens("a,b", "").empty());
  EXPECT_EQ(splitTokens("x||y", "||"), (std::set<std::string>{"x", "y"}));
  const std::vector<double> theta = {0.0, 1.0};
  const double p0 = ZFN_KIB::ffm::rankProbability(theta, 0.4, 0), p1 = ZFN_KIB::ffm::rankProbability(theta, 0.4, 1),
               p2 = ZFN_KIB::ffm::rankProbability(theta, 0.4, 2);
  EXPECT_NEAR(p0, 0.401, 5e-4);
  EXPECT_NEAR(p1, 0.244, 5e-4);
  EXPECT_NEAR(p2, 0.354, 5e-4);
  EXPECT_NEAR(ZFN_KIB::ffm::rankProbability(theta, 1.2, 2), 0.550, 5e-4);
  // Far outside the thresholds: finite losses and gradients, no inf / inf.
  for (double t : {-800.0, 800.0}) {
    for (double y : {0.0, 2.0}) {
      const auto lg = ZFN_KIB::ffm::CLogit::eval(theta, t, y);
      EXPECT_TRUE(std::isfinite(lg.grad)) << t << " " << y;
      EXPECT_FALSE(std::isnan(lg.loss)) << t << " " << y;
    }
    const std::vector<double> zero{0.0};
    const auto lg = ZFN_KIB::ffm::Logit::eval(zero, t, 1.0);
    EXPECT_TRUE(std::isfinite(lg.loss) && std::isfinite(lg.grad)) << t;
  }
}

// The stochastic-gradient solver through the solver interface: init()
// draws nK = 4 latent values in [0, 1 / sqrt 4); without validation rows
// (TRAIN_RATIO above 1) no retraining runs (final loss 0) and, with fewer
// epochs than CONVERGENCE_INTERVAL, every epoch counts; an unknown loss
// number gives 0. An objective is one shared instance.
TEST(RecommenderFfm, SolverInterfaceInitialisesSolvesAndReportsLosses) {
  using namespace ZFN_KIB::ffm;
  qtk::allocator& a = qtk::allocator::global_allocator();
  SparseRows rows(a);
  qtk::vector<double> labels(a), scales(a);
  for (std::size_t i = 0; i < 10; ++i) {
    rows.rowStart.push_back(rows.entries.size());
    rows.nonZeroCount.push_back(2);
    rows.entries.push_back({0, 0, 1.0});
    rows.entries.push_back({1, 1, static_cast<double>(i % 3)});
    labels.push_back(static_cast<double>(i % 3));
  }
  rows.rowCount = 10;
  LArgs args;
  args.task = TASK_REGRESSION;
  args.seed = 7;
  args.nFeature = 2;
  args.nField = 2;
  args.nK = 4;
  args.maxIteration = 3;
  args.retrain = true;
  const Problem problem{&rows, &labels, &scales};
  const std::unique_ptr<Solver> solver = std::make_unique<SGD>(problem, args, a);
  solver->init();
  ASSERT_EQ(solver->coeffs().latent.size(), 16u);
  for (const double v : solver->coeffs().latent) EXPECT_TRUE(v >= 0.0 && v < 0.5) << v;
  EXPECT_EQ(solver->coeffs().constants, qtk::vector<double>(1, 0.0, a));
  EXPECT_TRUE(solver->solve());
  EXPECT_EQ(solver->iteration(), 3u);
  EXPECT_GT(solver->getLoss(0), 0.0);
  EXPECT_EQ(solver->getLoss(1), 0.0);
  EXPECT_EQ(solver->getLoss(2), 0.0);
  EXPECT_EQ(solver->getLoss(3), 0.0);
  EXPECT_EQ(&Logit::instance(), &Logit::instance());
}

TEST(RecommenderFfm, AccuracyNearLogisticRegression) {
  CKIB kib;
  auto make = [](std::size_t from, std::size_t to, bool withY) {
    Col id{"ID", 73, {}}, a{"A", 73, {}}, b{"B", 73, {}}, c{"C", 73, {}}, y{"Y", 83, {}};
    for (std::size_t r = from; r < to; ++r) {
      id.cells.push_back(static_cast<int>(r));
      a.cells.push_back(kAccA[r]);
      b.cells.push_back(kAccB[r]);
      c.cells.push_back(kAccC[r]);
      y.cells.push_back(kAccY[r] ? "1" : "0");
    }
    return withY ? makeTable("DATA", {id, a, b, c, y}) : makeTable("DATA", {id, a, b, c});
  };
  FfmOut o;
  ASSERT_EQ(train(kib, make(0, 400, true),
                  {{"HAS_ID", 1, {}, {}},
                   {"CATEGORICAL_VARIABLE", {}, {}, "A"},
                   {"CATEGORICAL_VARIABLE", {}, {}, "B"},
                   {"CATEGORICAL_VARIABLE", {}, {}, "C"},
                   {"SEED", 1, {}, {}},
                   {"MAX_ITERATION", 20, {}, {}}},
                  o),
            "<none>");
  auto test = make(400, 600, false);
  auto p = makeParams({});
  auto res = result3();
  ASSERT_EQ(nonFatal([&] { kib.FFMPREDICT_ANY(test, o.meta, o.coeff, p, res); }), "<none>");
  int right = 0;
  for (std::uint64_t r = 0; r < 200; ++r) right += textAt(res.get(), 1, r) == (kAccY[400 + r] ? "1" : "0");
  EXPECT_GE(right / 200.0, kAccSklearn - 0.02) << right;
}

TEST(RecommenderFfm, NumericClassificationLabelsAndInputsUnchanged) {
  CKIB kib;
  auto d = fixtureData(Y::Reg);
  const std::uint64_t rows = d->size64();
  FfmOut o;
  ASSERT_EQ(train(kib, d, fixtureParams(3, 2, 1.0, {{"TASK", {}, {}, "classification"}}), o), "<none>");
  EXPECT_EQ(d->size64(), rows);
  EXPECT_EQ(d->getColumnCount(), 5u);
  auto data = fixtureData(Y::None);
  auto p = makeParams({{"HANDLE_MISSING", 1, {}, {}}});
  auto res = result3();
  ASSERT_EQ(nonFatal([&] { kib.FFMPREDICT_ANY(data, o.meta, o.coeff, p, res); }), "<none>");
  // HANDLE_MISSING 1 drops the two rows with a null field.
  ASSERT_EQ(res->size64(), 6u);
  for (std::uint64_t r = 0; r < 6; ++r) {
    const std::string label = textAt(res.get(), 1, r);
    EXPECT_TRUE(label == "1" || label == "-1") << label;
  }
  // META and COEFF are read, not cleared.
  EXPECT_GT(o.meta->size64(), 0u);
  EXPECT_GT(o.coeff->size64(), 0u);
}

// Training with HANDLE_MISSING 1 drops the rows with a null field (rows 3
// and 5 of the fixture) and gives the model of a table without them, while
// the caller's table keeps its rows, columns and nulls.
TEST(RecommenderFfm, TrainingDropsRowsWithoutChangingTheCallersTable) {
  CKIB kib;
  auto d = fixtureData(Y::Reg);
  FfmOut dropped, byHand;
  ASSERT_EQ(train(kib, d, fixtureParams(3, 4, 1.0, {{"HANDLE_MISSING", 1, {}, {}}}), dropped), "<none>");
  ASSERT_EQ(d->size64(), 8u);
  ASSERT_EQ(d->getColumnCount(), 5u);
  const char* names[] = {"ID", "X", "S", "G", "Y"};
  for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(std::string(d->getColumn(c)->getName()), names[c]);
  EXPECT_TRUE(d->getColumn(2)->isNull(3));
  EXPECT_TRUE(d->getColumn(3)->isNull(5));
  const std::uint32_t kept[] = {0, 1, 2, 4, 6, 7};
  TableHandle clean;
  clean.adopt(d->selectRows(kept, 6));
  ASSERT_EQ(train(kib, clean, fixtureParams(3, 4, 1.0), byHand), "<none>");
  EXPECT_EQ(metaText(dropped), metaText(byHand));
  ASSERT_EQ(dropped.coeff->size64(), byHand.coeff->size64());
  for (std::uint64_t r = 0; r < byHand.coeff->size64(); ++r)
    EXPECT_EQ(doubleAt(dropped.coeff, 4, r), doubleAt(byHand.coeff, 4, r)) << "coefficient " << r;
}

// The drivers' own allocators, and the prediction jobs as the host's job
// list shows them.
TEST(RecommenderFfm, DriverAllocatorsAndPredictionJobs) {
  CKIB kib;
  FfmOut o;
  const std::vector<std::string> training =
      zfntest::allocatorsOf([&] { ASSERT_EQ(train(kib, fixtureData(Y::Cls), fixtureParams(3, 2, 1.0), o), "<none>"); });
  EXPECT_NE(std::find(training.begin(), training.end(), "FFMEstimateDriverPop"), training.end());
  zfnhost::test::setCoreHint(4);
  auto data = fixtureData(Y::None);
  auto p = makeParams({{"THREAD_RATIO", {}, 1.0, {}}});
  auto res = result3();
  std::vector<std::string> prediction;
  const auto jobs = zfntest::jobsOf([&] {
    prediction = zfntest::allocatorsOf(
        [&] { ASSERT_EQ(nonFatal([&] { kib.FFMPREDICT_ANY(data, o.meta, o.coeff, p, res); }), "<none>"); });
  });
  zfnhost::test::reloadEnvironment();
  EXPECT_EQ(res->size64(), 8u);
  EXPECT_NE(std::find(prediction.begin(), prediction.end(), "FFMPredictDriverPop"), prediction.end());
  ASSERT_FALSE(jobs.empty());
  for (const auto& j : jobs) {
    EXPECT_EQ(j.method, "PredictJob");
    EXPECT_EQ(j.details, "FFM predict job");
  }
}

// Integer categories far apart (looked up in a sorted list) and close
// together (looked up by value) in the same order give the same model and
// the same scores; an unknown category adds nothing on both.
TEST(RecommenderFfm, FarApartIntegerCategoriesScoreAsCloseOnes) {
  CKIB kib;
  const std::vector<int> g = {4, 7, 4, 9, 7, 9, 9, 4}, near = {1, 2, 3}, far = {-2000000000, 5, 2000000000};
  auto data = [&](const std::vector<int>& codes, bool withY, int unknown) {
    Col id{"ID", 73, {}}, x{"X", 100, {}}, c{"G", 73, {}}, y{"Y", 100, {}};
    for (int r = 0; r < 8; ++r) {
      id.cells.push_back(r);
      x.cells.push_back(0.25 * r - 0.5);
      c.cells.push_back(r == 7 && !withY ? unknown : codes[g[r] == 4 ? 0 : g[r] == 7 ? 1 : 2]);
      y.cells.push_back(1.0 + 0.5 * g[r] - 0.1 * r);
    }
    return withY ? makeTable("DATA", {id, x, c, y}) : makeTable("DATA", {id, x, c});
  };
  std::vector<std::vector<std::string>> scores;
  for (const auto& [codes, unknown] : {std::pair{near, 0}, std::pair{far, 6}}) {
    FfmOut o;
    ASSERT_EQ(train(kib, data(codes, true, 0),
                    {{"HAS_ID", 1, {}, {}}, {"CATEGORICAL_VARIABLE", {}, {}, "G"}, {"SEED", 2, {}, {}}}, o),
              "<none>");
    auto p = makeParams({});
    auto res = result3();
    auto rows = data(codes, false, unknown);
    ASSERT_EQ(nonFatal([&] { kib.FFMPREDICT_ANY(rows, o.meta, o.coeff, p, res); }), "<none>");
    scores.emplace_back();
    for (std::uint64_t r = 0; r < res->size64(); ++r) scores.back().push_back(textAt(res.get(), 1, r));
  }
  ASSERT_EQ(scores[0].size(), 8u);
  EXPECT_EQ(scores[0], scores[1]);
}

TEST(RecommenderFfm, Refusals) {
  CKIB kib;
  FfmOut good;
  ASSERT_EQ(train(kib, fixtureData(Y::Cls), fixtureParams(7, 2, 1.0), good), "<none>");
  auto clone = [](const TableHandle& t) {
    TableHandle c;
    c.adopt(t->clone());
    return c;
  };
  // Training refusals.
  struct TrainCase {
    const char* what;
    Y y;
    std::vector<ParamRow> extra;
    const char* expected;
  };
  const std::vector<TrainCase> trainCases = {
      {"regression on text", Y::Cls, {{"TASK", {}, {}, "regression"}}, "Regression is not supported as string"},
      {"ranking on double", Y::Reg, {{"TASK", {}, {}, "ranking"}}, "Ranking is not supported as double"},
      {"task spelled", Y::Reg, {{"TASK", {}, {}, "Regression"}}, "TASK"},
      {"no such dependent", Y::Reg, {{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}}, "NOPE"},
      // the response is looked for before HANDLE_MISSING is read
      {"no such dependent before HANDLE_MISSING",
       Y::Reg,
       {{"DEPENDENT_VARIABLE", {}, {}, "NOPE"}, {"HANDLE_MISSING", 3, {}, {}}},
       "Cannot find dependent variable NOPE"},
      {"three classes", Y::Rank, {}, "Classification is not supported as not binary class"},
  };
  for (const TrainCase& c : trainCases) {
    FfmOut o;
    const std::string msg = train(kib, fixtureData(c.y), fixtureParams(7, 2, 1.0, c.extra), o);
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
    EXPECT_EQ(o.meta->size64(), 0u) << c.what;
  }
  // Prediction refusals: malformed models and a mistyped column.
  struct PredictCase {
    const char* what;
    std::function<void(TableHandle&, TableHandle&)> spoil;
  };
  const std::vector<PredictCase> predictCases = {
      {"no JSON", [](TableHandle& m, TableHandle&) { m->getColumn(1)->set(0, std::string("{")); }},
      {"a coefficient less", [](TableHandle&, TableHandle& c) { c->resize(c->size64() - 1); }},
      {"nFeature off",
       [](TableHandle& m, TableHandle&) {
         std::string s;
         m->getColumn(1)->get(0, s);
         s.replace(s.find("\"nFeature\":7"), 12, "\"nFeature\":9");
         m->getColumn(1)->set(0, s);
       }},
      {"three response categories",
       [](TableHandle& m, TableHandle&) {
         std::string s;
         m->getColumn(1)->get(0, s);
         s.replace(s.find("[\"no\",\"yes\"]"), 12, "[\"no\",\"yes\",\"z\"]");
         m->getColumn(1)->set(0, s);
       }},
  };
  auto data = fixtureData(Y::None);
  auto p = makeParams({});
  for (const PredictCase& c : predictCases) {
    auto meta = clone(good.meta), coeff = clone(good.coeff);
    c.spoil(meta, coeff);
    auto res = result3();
    const std::string msg = nonFatal([&] { kib.FFMPREDICT_ANY(data, meta, coeff, p, res); });
    EXPECT_NE(msg.find("Read model META fails"), std::string::npos) << c.what << ": " << msg;
    EXPECT_EQ(res->size64(), 0u) << c.what;
  }
  Col id{"ID", 73, {1}}, x{"X", 83, {"1.5"}};
  auto mistyped = makeTable("DATA", {id, x});
  auto res = result3();
  EXPECT_NE(nonFatal([&] {
              kib.FFMPREDICT_ANY(mistyped, good.meta, good.coeff, p, res);
            }).find("different data type in column X"),
            std::string::npos);
}

}  // namespace recommender_ffm_test
