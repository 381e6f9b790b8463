// GLM parameter search (RESAMPLING_METHOD): the link and the elastic-net
// values searched by k-fold cross-validation and bootstrap, the rows it
// appends to the statistics table, the worker count, the metrics, grouped
// binomial error rates against the success proportion, and an empty fold;
// the candidates the _VALUES and _RANGE rows give, grid and random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "GLMTestSupport.h"

namespace glm_search_test {

using namespace glmtest;
using kibtest::ParamRow;

namespace {

#include "GLMFixtures.inc"

const GlmCase& glmCase(const std::string& name) { return caseNamed(kGlmCases, name); }

std::vector<ParamRow> cv(const char* metric, std::vector<ParamRow> more) {
  std::vector<ParamRow> rows = {{"RESAMPLING_METHOD", {}, {}, "cv"},
                                {"FOLD_NUM", 4, {}, {}},
                                {"EVALUATION_METRIC", {}, {}, metric},
                                {"PARAM_SEARCH_STRATEGY", {}, {}, "grid"},
                                {"SEED", 7, {}, {}}};
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// cv's rows with the random strategy drawing `times` candidates (times < 0:
// no RANDOM_SEARCH_TIMES row), or with no strategy row (times 0: the grid).
std::vector<ParamRow> cvDrawing(const char* metric, int times, std::vector<ParamRow> more) {
  std::vector<ParamRow> rows = cv(metric, {});
  rows.erase(
      std::remove_if(rows.begin(), rows.end(), [](const ParamRow& r) { return r.name == "PARAM_SEARCH_STRATEGY"; }),
      rows.end());
  if (times != 0) rows.push_back({"PARAM_SEARCH_STRATEGY", {}, {}, "random"});
  if (times > 0) rows.push_back({"RANDOM_SEARCH_TIMES", times, {}, {}});
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// A GLMESTIMATE call: its MODEL table read as GLM_ANY's statistics.
GlmFit glmEstimate(TableHandle data, const std::vector<ParamRow>& rows) {
  return glmCall(&CKIB::GLMESTIMATE, data, rows);
}

// The candidates of a search as its statistics JSON lists them: the text of
// their searched parameters and their mean.
struct Candidate {
  std::string parameters;
  double mean;
};

std::vector<Candidate> candidates(const GlmFit& f, const std::string& metric) {
  std::string json;
  for (int i = 1; f.stats.count("EVAL_RESULTS_" + std::to_string(i)) != 0; ++i)
    json += f.stats.at("EVAL_RESULTS_" + std::to_string(i));
  Json::Value root;
  std::istringstream in(json);
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) << json;
  std::vector<Candidate> out;
  for (const auto& c : root["candidates"])
    out.push_back({c["parameters"].asString(), c["TEST_" + metric + ".MEAN"].asDouble()});
  return out;
}

// The value of NAME in a candidate's parameter text "A=1;NAME=0.5;".
double valueIn(const std::string& parameters, const std::string& name) {
  const std::size_t at = parameters.find(name + "=");
  return at == std::string::npos ? std::nan("") : std::stod(parameters.substr(at + name.size() + 1));
}

}  // namespace

TEST(GlmSearch, LinkSearchWritesItsRowsAndFitsTheChosenLink) {
  const GlmCase& c = glmCase("binomial_logit");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  const GlmFit f = glmAny(data, cv("RMSE", {{"FAMILY", {}, {}, "binomial"},
                                            {"LINK_VALUES", {}, {}, "{logit, probit, foo}"},
                                            {"THREAD_RATIO", {}, 0.01, {}}}));
  EXPECT_TRUE(f.stats.at("link") == "logit" || f.stats.at("link") == "probit");
  EXPECT_EQ(f.stats.at("timeout"), "FALSE");
  EXPECT_EQ(f.stats.count("TEST_RMSE"), 1u);
  EXPECT_EQ(f.stats.count("TEST_RMSE.MEAN"), 1u);
  EXPECT_EQ(f.stats.count("TEST_RMSE.VAR"), 1u);
  EXPECT_EQ(f.stats.count("EVAL_RESULTS_1"), 1u);
  // the search rows come first, the model rows after them
  EXPECT_EQ(kibtest::textAt(f.out.stats.get(), 0, 0), "timeout");
  EXPECT_LT(number(f.stats, "TEST_RMSE.MEAN"), 0.5);
}

TEST(GlmSearch, ElasticNetValuesAreSearched) {
  const GlmCase& c = glmCase("poisson_log");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  const GlmFit f = glmAny(data, cv("MAE", {{"FAMILY", {}, {}, "poisson"},
                                           {"SOLVER", {}, {}, "cd"},
                                           {"ENET_ALPHA_VALUES", {}, {}, "{-0.5, 0.2, 1.5}"},
                                           {"ENET_LAMBDA_RANGE", {}, {}, "{0.01, 0.01, 0.03}"},
                                           {"REPEAT_TIMES", 2, {}, {}},
                                           {"THREAD_NUMBER", 3, {}, {}}}));
  EXPECT_EQ(number(f.stats, "alpha"), 0.2);
  const double lambda = number(f.stats, "lambda");
  EXPECT_TRUE(std::fabs(lambda - 0.01) < 1e-12 || std::fabs(lambda - 0.02) < 1e-12 || std::fabs(lambda - 0.03) < 1e-12);
  EXPECT_EQ(f.stats.count("TEST_1_MAE"), 1u);
  EXPECT_EQ(f.stats.count("TEST_2_MAE"), 1u);
  EXPECT_EQ(f.stats.count("TEST_MAE.MEAN"), 1u);
}

TEST(GlmSearch, BootstrapAndTheMetrics) {
  const GlmCase& c = glmCase("gauss_identity");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  const GlmFit f = glmAny(data, {{"RESAMPLING_METHOD", {}, {}, "bootstrap"},
                                 {"REPEAT_TIMES", 3, {}, {}},
                                 {"EVALUATION_METRIC", {}, {}, "RMSE"},
                                 {"SEED", 3, {}, {}}});
  EXPECT_EQ(f.stats.count("TEST_3_RMSE"), 1u);
  EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, 1), c.coef[1], 1e-6));
  EXPECT_NE(kibtest::nonFatal([&] { glmAny(data, cv("ACCURACY", {})); }).find("EVALUATION_METRIC"), std::string::npos);
  // more folds than rows leave a fold empty
  const double x[3] = {1, 2, 3}, y[3] = {1, 2, 2.5};
  TableHandle tiny = glmData({doubles("Y", y, 3)}, x, 3, 1);
  EXPECT_NE(
      kibtest::nonFatal([&] {
        glmAny(tiny,
               {{"RESAMPLING_METHOD", {}, {}, "cv"}, {"FOLD_NUM", 5, {}, {}}, {"EVALUATION_METRIC", {}, {}, "RMSE"}});
      }).find("not enough data for resampling"),
      std::string::npos);
}

TEST(GlmSearch, GroupedErrorRateComparesTheSuccessProportion) {
  // no row has all its trials successful: every truncated proportion is 0,
  // as every prediction below 1 is, so the error rate is 0 (comparing the
  // trials instead would make every row an error)
  const GlmCase& c = glmCase("binomial_grouped_logit");
  std::vector<double> s(c.y + c.n, c.y + 2 * c.n);
  for (int i = 0; i < c.n; ++i)
    if (s[i] == c.y[i]) s[i] -= 1;
  TableHandle data = glmData({doubles("M", c.y, c.n), doubles("S", s.data(), c.n)}, c.x, c.n, c.p);
  const GlmFit f = glmAny(data, cv("ERROR_RATE", {{"FAMILY", {}, {}, "binomial"}, {"GROUP_RESPONSE", 1, {}, {}}}));
  EXPECT_EQ(number(f.stats, "TEST_ERROR_RATE.MEAN"), 0.0);
}

// The candidates of the elastic net's rows (ALGORITHM 1), as the statistics
// JSON lists them: the sequential grid varies the root (ENET_LAMBDA) fastest,
// then ENET_ALPHA, then LINK.
TEST(GlmSearch, ElasticNetRowsGiveTheirCandidates) {
  struct Case {
    const char* what;
    std::vector<ParamRow> rows;
    std::vector<std::string> parameters;
  };
  const std::vector<Case> cases = {
      {"values outside [0, 1] are dropped", {{"ENET_ALPHA_VALUES", {}, {}, "{-0.5, 0.2, 1.5}"}}, {"ENET_ALPHA=0.2;"}},
      {"a range is clamped to [0, 1]",
       {{"ENET_ALPHA_RANGE", {}, {}, "[-1, 0.5, 3]"}},
       {"ENET_ALPHA=0;", "ENET_ALPHA=0.5;", "ENET_ALPHA=1;"}},
      {"a range in braces is read as one in brackets",
       {{"ENET_LAMBDA_RANGE", {}, {}, "{0.1, 0.1, 0.5}"}},
       {"ENET_LAMBDA=0.1;", "ENET_LAMBDA=0.2;", "ENET_LAMBDA=0.3;", "ENET_LAMBDA=0.4;", "ENET_LAMBDA=0.5;"}},
      {"a grid range without a step steps by 1", {{"ENET_ALPHA_RANGE", {}, {}, "[0, , 0.5]"}}, {"ENET_ALPHA=0;"}},
      {"the _VALUES row wins over the _RANGE row",
       {{"ENET_ALPHA_VALUES", {}, {}, "{0.3}"}, {"ENET_ALPHA_RANGE", {}, {}, "[0, 0.5, 1]"}},
       {"ENET_ALPHA=0.3;"}},
      {"lambda, alpha and link",
       {{"ENET_LAMBDA_VALUES", {}, {}, "{0.01, 5}"},
        {"ENET_ALPHA_VALUES", {}, {}, "{0.2, 0.9}"},
        {"LINK_VALUES", {}, {}, "{identity, foo, log}"}},
       {"ENET_LAMBDA=0.01;ENET_ALPHA=0.2;LINK=identity;", "ENET_LAMBDA=5;ENET_ALPHA=0.2;LINK=identity;",
        "ENET_LAMBDA=0.01;ENET_ALPHA=0.9;LINK=identity;", "ENET_LAMBDA=5;ENET_ALPHA=0.9;LINK=identity;",
        "ENET_LAMBDA=0.01;ENET_ALPHA=0.2;LINK=log;", "ENET_LAMBDA=5;ENET_ALPHA=0.2;LINK=log;",
        "ENET_LAMBDA=0.01;ENET_ALPHA=0.9;LINK=log;", "ENET_LAMBDA=5;ENET_ALPHA=0.9;LINK=log;"}},
  };
  const GlmCase& c = glmCase("gauss_identity");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  for (const Case& k : cases) {
    std::vector<ParamRow> more = k.rows;
    more.push_back({"ALGORITHM", 1, {}, {}});
    const GlmFit f = glmEstimate(data, cv("RMSE", more));
    const std::vector<Candidate> found = candidates(f, "RMSE");
    std::vector<std::string> texts;
    for (const Candidate& x : found) texts.push_back(x.parameters);
    EXPECT_EQ(texts, k.parameters) << k.what;
    // the fit takes the first candidate of the smallest mean
    std::size_t best = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
      if (found[i].mean < found[best].mean) best = i;
    const double alpha = valueIn(found[best].parameters, "ENET_ALPHA");
    if (!std::isnan(alpha)) {
      EXPECT_EQ(number(f.stats, "alpha"), alpha) << k.what;
    }
    const double lambda = valueIn(found[best].parameters, "ENET_LAMBDA");
    if (!std::isnan(lambda)) {
      EXPECT_TRUE(near(number(f.stats, "lambda"), lambda, 1e-12)) << k.what;
    }
  }
}

// Outside the elastic net the search reads none of its rows: one candidate,
// the fit's own, and a range it would refuse goes unread.
TEST(GlmSearch, ElasticNetRowsGoUnreadByTheOtherSolvers) {
  const GlmCase& c = glmCase("gauss_identity");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  const GlmFit f = glmEstimate(
      data, cv("RMSE", {{"ENET_ALPHA_VALUES", {}, {}, "{0.2, 0.9}"}, {"ENET_LAMBDA_RANGE", {}, {}, "[2, 0.1, 3]"}}));
  const std::vector<Candidate> found = candidates(f, "RMSE");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].parameters, "");
  EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, 1), c.coef[1], 1e-6));
}

// The random strategy tries RANDOM_SEARCH_TIMES candidates, whatever the grid
// would hold, each drawn from its list or between the ends of its range (a
// range without a step too), and fits the best of them.
TEST(GlmSearch, RandomSearchTriesAsManyCandidatesAsAsked) {
  const GlmCase& c = glmCase("gauss_identity");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  for (const int times : {1, 3, 7}) {
    const GlmFit f = glmEstimate(data, cvDrawing("MAE", times,
                                                 {{"ALGORITHM", 1, {}, {}},
                                                  {"ENET_ALPHA_RANGE", {}, {}, "[0.2, , 0.6]"},
                                                  {"ENET_LAMBDA_VALUES", {}, {}, "{0.001, 0.5}"}}));
    const std::vector<Candidate> found = candidates(f, "MAE");
    ASSERT_EQ(found.size(), static_cast<std::size_t>(times));
    std::size_t best = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const double alpha = valueIn(found[i].parameters, "ENET_ALPHA"),
                   lambda = valueIn(found[i].parameters, "ENET_LAMBDA");
      EXPECT_TRUE(alpha >= 0.2 && alpha <= 0.6) << found[i].parameters;
      EXPECT_TRUE(lambda == 0.001 || lambda == 0.5) << found[i].parameters;
      if (found[i].mean < found[best].mean) best = i;
    }
    // the JSON's parameter text holds six significant digits
    EXPECT_TRUE(near(number(f.stats, "alpha"), valueIn(found[best].parameters, "ENET_ALPHA"), 1e-5));
    EXPECT_TRUE(near(number(f.stats, "TEST_MAE.MEAN"), found[best].mean, 1e-5));
  }
  // a list of two links, five draws
  const GlmFit f = glmEstimate(data, cvDrawing("RMSE", 5, {{"LINK_VALUES", {}, {}, "{identity, log}"}}));
  const std::vector<Candidate> found = candidates(f, "RMSE");
  ASSERT_EQ(found.size(), 5u);
  for (const Candidate& x : found)
    EXPECT_TRUE(x.parameters == "LINK=identity;" || x.parameters == "LINK=log;") << x.parameters;
}

TEST(GlmSearch, RefusedSearchRows) {
  const GlmCase& c = glmCase("gauss_identity");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  struct Case {
    int times;
    std::vector<ParamRow> rows;
    const char* message;
  };
  const std::vector<Case> cases = {
      // clamped to min 2, max 1: the range candidate's own check refuses it
      {0,
       {{"SOLVER", {}, {}, "cd"}, {"ENET_ALPHA_RANGE", {}, {}, "[2, 0.1, 3]"}},
       "MIN MAX value range or step is illegal"},
      {-1, {}, "Could not find parameter RANDOM_SEARCH_TIMES"},
      {0,
       {{"PARAM_SEARCH_STRATEGY", {}, {}, "random"}, {"RANDOM_SEARCH_TIMES", 0, {}, {}}},
       "Value [0] of parameter RANDOM_SEARCH_TIMES is invalid"},
  };
  for (const Case& k : cases) {
    const std::vector<ParamRow> rows = cvDrawing("RMSE", k.times, k.rows);
    EXPECT_NE(kibtest::nonFatal([&] { glmEstimate(data, rows); }).find(k.message), std::string::npos) << k.message;
    EXPECT_NE(kibtest::nonFatal([&] { glmAny(data, rows); }).find(k.message), std::string::npos) << k.message;
  }
}

// A grid takes every combination of its ranges: ENET_ALPHA's 2^31 points
// (truncate(1 / 4.6566128741e-10) + 1) times ENET_LAMBDA's 2^33 are 2^64
// candidates, and with one point more of ENET_LAMBDA 2^64 + 2^31. Such a grid
// is refused for its memory, naming its count; a count in 64 bits wrapped
// around to 0 (a search of no candidate, which succeeded choosing none) or to
// 2^31.
TEST(GlmSearch, AGridOfTwoHugeRangesIsRefusedForItsMemory) {
  const GlmCase& c = glmCase("gauss_identity");
  TableHandle data = glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p);
  for (const char* lambda : {"[0, 1, 8589934591]", "[0, 1, 8589934592]"}) {
    const std::vector<ParamRow> rows = cv("RMSE", {{"SOLVER", {}, {}, "cd"},
                                                   {"ENET_ALPHA_RANGE", {}, {}, "[0, 4.6566128741e-10, 1]"},
                                                   {"ENET_LAMBDA_RANGE", {}, {}, lambda}});
    const std::string text = kibtest::nonFatal([&] { glmAny(data, rows); });
    EXPECT_EQ(text.rfind("Memory allocation failed:parameter search of 1.84467e+19 candidates over " +
                             std::to_string(c.n) + " rows needs about ",
                         0),
              0u)
        << lambda << ": " << text;
  }
}

}  // namespace glm_search_test
