// ALS_ANY's bootstrap search against an independent numpy reference on the
// same draws (AlsBootstrapFixtures.py): a rating the bootstrap draws k times
// is k observations of that rating, not one rating k times as large.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "AlsOutputTables.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "frame/KIBObj.h"

namespace als_bootstrap_test {

using namespace kibtest;

namespace {

#include "AlsBootstrapFixtures.inc"

// The rows of the reference, in its order: ids, users, items, ratings.
TableHandle data() {
  Col id{"ID", 73, {}}, u{"USER", 83, {}}, it{"ITEM", 83, {}}, r{"RATING", 73, {}};
  for (std::size_t k = 0; k < kUsers.size(); ++k) {
    id.cells.push_back(static_cast<int>(k));
    u.cells.push_back(Cell(kUsers[k]));
    it.cells.push_back(Cell(kItems[k]));
    r.cells.push_back(kRatings[k]);
  }
  return makeTable("DATA", {id, u, it, r});
}

// The search's draws: as the bootstrap search draws each repeat's seed from
// the container seed of SEED, over the one stratum of all rows in order.
std::vector<std::vector<std::size_t>> searchDraws(std::int32_t seed, std::size_t rows, std::size_t repeats) {
  using ZFN_KIB::CV::Resample;
  qtk::rng_mt gen(static_cast<long long>(ZFN_KIB::CV::containerSeed(seed)));
  ZFN_KIB::CV::Strata strata(1);
  for (std::size_t k = 0; k < rows; ++k) strata[0].push_back(k);
  std::vector<std::vector<std::size_t>> out;
  for (std::size_t r = 0; r < repeats; ++r) {
    const auto sample = Resample::bootstrap(strata, static_cast<std::int32_t>(gen.uRand0() % 2147483647u));
    out.emplace_back(sample.first.begin(), sample.first.end());
  }
  return out;
}

// The TEST_RMSE lists of the candidates in EVAL_RESULTS, in candidate order.
std::vector<std::vector<double>> candidateScores(const TableHandle& stats) {
  std::string json;
  for (std::uint64_t r = 0; r < stats->size64(); ++r)
    if (textAt(stats.get(), 0, r).rfind("EVAL_RESULTS_", 0) == 0) json += textAt(stats.get(), 1, r);
  std::vector<std::vector<double>> out;
  const std::regex list("\"TEST_RMSE\":\\[\\[([^\\]]*)\\],\\[([^\\]]*)\\]\\]");
  for (auto m = std::sregex_iterator(json.begin(), json.end(), list); m != std::sregex_iterator(); ++m)
    out.push_back({std::stod((*m)[1].str()), std::stod((*m)[2].str())});
  return out;
}

}  // namespace

TEST(AlsBootstrap, ARatingDrawnTwiceIsTwoObservations) {
  // The reference was computed on these draws.
  const auto draws = searchDraws(kSeed, kUsers.size(), kDraws.size());
  ASSERT_EQ(draws, kDraws) << [&] {
    std::string t;
    for (const auto& d : draws) {
      t += "{";
      for (std::size_t x : d) t += std::to_string(x) + ",";
      t += "}";
    }
    return t;
  }();

  CKIB kib;
  auto params = makeParams({{"HAS_ID", 1, {}, {}},
                            {"FACTOR_NUMBER", 1, {}, {}},
                            {"MAX_ITERATION", kIterations, {}, {}},
                            {"SEED", kSeed, {}, {}},
                            {"RESAMPLING_METHOD", {}, {}, "bootstrap"},
                            {"REPEAT_TIMES", static_cast<int>(kDraws.size()), {}, {}},
                            {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                            {"REGULARIZATION_VALUES", {}, {}, kRegularizationValues},
                            {"EVALUATION_METRIC", {}, {}, "RMSE"}});
  als_output_tables::AlsOut o;
  auto& [meta, map, factors, iter, stats, cv] = o;
  auto d = data();
  ASSERT_EQ(nonFatal([&] { kib.ALS_ANY(d, params, meta, map, factors, iter, stats, cv); }), "<none>");
  const auto scores = candidateScores(stats);
  ASSERT_EQ(scores.size(), kScores.size());
  for (std::size_t c = 0; c < scores.size(); ++c)
    for (std::size_t r = 0; r < scores[c].size(); ++r)
      EXPECT_NEAR(scores[c][r], kScores[c][r], 1e-9) << "candidate " << c << " repeat " << r;
  ASSERT_EQ(cv->size64(), 1u);
  EXPECT_EQ(textAt(cv.get(), 0, 0), "REGULARIZATION");
  EXPECT_NEAR(doubleAt(cv, 2, 0), kChosen, 1e-12);
}

}  // namespace als_bootstrap_test

namespace als_bootstrap_test {

// A regularization (or implicit weight) that is infinite, or so large that
// the factors' systems overflow into NaN, is refused naming its value; a
// large one whose factors stay finite (all 0: the exact optimum of so strong
// a penalty) is a model like any other.
TEST(AlsBootstrap, RegularizationsThatGiveNoModelAreRefused) {
  struct Case {
    std::vector<ParamRow> params;
    const char* message;  // empty: trained
  } cases[] = {
      {{{"REGULARIZATION", {}, std::numeric_limits<double>::infinity(), {}}},
       "Value [inf] of parameter REGULARIZATION"},
      {{{"IMPLICIT_TRAIN", 1, {}, {}}, {"ALPHA", {}, std::numeric_limits<double>::infinity(), {}}},
       "Value [inf] of parameter ALPHA"},
      {{{"REGULARIZATION", {}, 1e308, {}}, {"LINEAR_SYSTEM_SOLVER", 1, {}, {}}},
       "Invalid Parameter: training with REGULARIZATION 1e+308 gives factors or a cost that are not finite numbers"},
      {{{"REGULARIZATION_VALUES", {}, {}, "{0.1,1e308}"},
        {"LINEAR_SYSTEM_SOLVER", 1, {}, {}},
        {"RESAMPLING_METHOD", {}, {}, "cv"},
        {"FOLD_NUM", 2, {}, {}},
        {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
        {"EVALUATION_METRIC", {}, {}, "RMSE"}},
       "training with REGULARIZATION 1e+308 gives"},
      {{{"REGULARIZATION", {}, 1e308, {}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CKIB kib;
    std::vector<ParamRow> rows = {{"HAS_ID", 1, {}, {}}, {"FACTOR_NUMBER", 2, {}, {}}, {"SEED", 3, {}, {}}};
    rows.insert(rows.end(), c.params.begin(), c.params.end());
    auto params = makeParams(rows);
    als_output_tables::AlsOut o;
    auto& [meta, map, factors, iter, stats, cv] = o;
    auto d = data();
    const std::string error = nonFatal([&] { kib.ALS_ANY(d, params, meta, map, factors, iter, stats, cv); });
    if (*c.message == 0) {
      ASSERT_EQ(error, "<none>");
      for (std::uint64_t r = 0; r < factors->size64(); ++r) EXPECT_TRUE(std::isfinite(doubleAt(factors, 1, r)));
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_EQ(meta->size64(), 0u);
    }
  }
}

}  // namespace als_bootstrap_test
