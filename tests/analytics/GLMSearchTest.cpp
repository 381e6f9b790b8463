// GLM parameter search (RESAMPLING_METHOD): the link and the elastic-net
// values searched by k-fold cross-validation and bootstrap, the rows it
// appends to the statistics table, the worker count, the metrics, grouped
// binomial error rates against the success proportion, and an empty fold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace glm_search_test
