// GLM estimation through GLM_ANY against R glm / MASS and statsmodels (GLM,
// OrderedModel): every admitted family/link pair, grouped binomial,
// quasi-Poisson and quasi-binomial, the negative binomial (fit at alpha = 1,
// theta by maximum likelihood at its means, fit at that theta), the ordinal
// model with three links.
// Coefficients, standard errors, test statistics, p-values, intervals,
// deviances, dispersion, log-likelihood and AIC to 1e-6 (ordinal and negative
// binomial: 1e-5).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLMTestSupport.h"
#include "Regression/GLM/GLMEstimation.h"
#include "services/kibDefines.h"

namespace glm_fit_test {

using namespace glmtest;
using kibtest::ParamRow;

namespace {

#include "GLMFixtures.inc"

GlmFit fitCase(const GlmCase& c, std::vector<ParamRow> extra = {}) {
  std::vector<Col> responses;
  if (c.grouped) {
    responses.push_back(doubles("M", c.y, c.n));
    responses.push_back(doubles("S", c.y + c.n, c.n));
  } else if (std::string(c.family) == "ordinal") {
    responses.push_back(ints("Y", c.y, c.n));
  } else {
    responses.push_back(doubles("Y", c.y, c.n));
  }
  TableHandle data = glmData(responses, c.x, c.n, c.p);
  std::vector<ParamRow> rows = {{"FAMILY", {}, {}, c.family}, {"LINK", {}, {}, c.link}};
  if (c.quasi) rows.push_back({"QUASI", 1, {}, {}});
  if (c.grouped) rows.push_back({"GROUP_RESPONSE", 1, {}, {}});
  rows.insert(rows.end(), extra.begin(), extra.end());
  return glmAny(data, rows);
}

}  // namespace

TEST(GlmFit, AgreesWithRAndStatsmodelsForEveryAdmittedPair) {
  for (const GlmCase& c : kGlmCases) {
    SCOPED_TRACE(c.name);
    const std::string family = c.family;
    const double rel = family == "ordinal" || family == "negativebinomial" ? 1e-5 : 1e-6;
    // IRLS converges linearly for non-canonical links: a tight criterion
    // brings every pair to the oracles' precision
    const GlmFit f = fitCase(c, {{"CONVERGENCE_CRITERION", {}, 1e-12, {}}});
    const int m = c.thresholds + c.p;
    ASSERT_EQ(f.out.coeff->size64(), static_cast<std::uint64_t>(m));
    EXPECT_EQ(f.stats.at("converged"), "1");
    EXPECT_EQ(f.stats.at("family"), family);
    for (int k = 0; k < m; ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, k), c.coef[k], rel));
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 2, k), c.se[k], rel));
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 3, k), c.stat[k], rel));
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 4, k), c.pvalue[k], 1e-5, 1e-6));
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 5, k), c.lower[k], rel));
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 6, k), c.upper[k], rel));
    }
    // packed covariance: (name_b, name_a) for b <= a, variances = SE^2
    EXPECT_EQ(f.out.vcov->size64(), static_cast<std::uint64_t>(m * (m + 1) / 2));
    for (int a = 0, t = 0; a < m; ++a)
      for (int b = 0; b <= a; ++b, ++t) {
        EXPECT_EQ(kibtest::textAt(f.out.vcov.get(), 0, t), kibtest::textAt(f.out.coeff.get(), 0, b));
        EXPECT_EQ(kibtest::textAt(f.out.vcov.get(), 1, t), kibtest::textAt(f.out.coeff.get(), 0, a));
        if (a == b) {
          EXPECT_TRUE(near(std::sqrt(kibtest::doubleAt(f.out.vcov, 2, t)), c.se[a], rel));
        }
      }
    if (family != "ordinal") {
      EXPECT_TRUE(near(number(f.stats, "null-deviance"), c.nullDeviance, rel));
      EXPECT_TRUE(near(number(f.stats, "residual-deviance"), c.residualDeviance, rel));
    }
    EXPECT_TRUE(near(number(f.stats, "phi"), c.phi, rel));
    if (c.hasLoglik) {
      EXPECT_TRUE(near(number(f.stats, "log-lik"), c.loglik, rel));
      EXPECT_TRUE(near(number(f.stats, "aic"), c.aic, rel));
    } else {
      EXPECT_EQ(f.stats.count("log-lik"), 0u);
      EXPECT_EQ(f.stats.count("aic"), 0u);
    }
  }
}

// One fit, one log-likelihood: the elastic net without a penalty fits the
// model IRLS fits, and reports its log-likelihood and AIC at the dispersion
// the other solvers take (phi (n - p - 1) / n, for the Gaussian family
// RSS / n: statsmodels' GLM llf), not at phi itself.
TEST(GlmFit, ElasticNetWithoutPenaltyReportsTheLogLikelihoodOfItsFit) {
  for (const char* name : {"gauss_identity", "gauss_log", "gauss_inverse", "poisson_log"}) {
    SCOPED_TRACE(name);
    const GlmCase& c = caseNamed(kGlmCases, name);
    const GlmFit f =
        fitCase(c, {{"ALGORITHM", 1, {}, {}}, {"ENET_LAMBDA", {}, 0.0, {}}, {"CONVERGENCE_CRITERION", {}, 1e-14, {}}});
    EXPECT_EQ(f.stats.at("solver"), "Coordinate descent");
    for (int k = 0; k < c.p + 1; ++k) EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, k), c.coef[k], 1e-6)) << k;
    EXPECT_TRUE(near(number(f.stats, "log-lik"), c.loglik, 1e-6));
    EXPECT_TRUE(near(number(f.stats, "aic"), c.aic, 1e-6));
  }
}

TEST(GlmFit, StatisticsRowsFollowTheModelKeys) {
  const GlmFit f = fitCase(kGlmCases[0], {{"OUTPUT_FITTED", 1, {}, {}}});
  const std::vector<std::string> keys = {"family",
                                         "link",
                                         "solver",
                                         "p0",
                                         "p",
                                         "c",
                                         "iter",
                                         "converged",
                                         "intercept",
                                         "phi",
                                         "null-degree",
                                         "null-deviance",
                                         "residual-degree",
                                         "residual-deviance",
                                         "log-lik",
                                         "aic"};
  ASSERT_EQ(f.out.stats->size64(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(kibtest::textAt(f.out.stats.get(), 0, k), keys[k]);
  EXPECT_EQ(f.stats.at("solver"), "IRLS");
  EXPECT_EQ(f.stats.at("null-degree"), std::to_string(kGlmCases[0].n - 1));
  EXPECT_EQ(f.stats.at("residual-degree"), std::to_string(kGlmCases[0].n - 1 - kGlmCases[0].p));
  // shortest text that reads back exactly
  EXPECT_EQ(std::stod(f.stats.at("intercept")), kibtest::doubleAt(f.out.coeff, 1, 0));
  // fitted values: eta and mu per row, identity link: equal
  ASSERT_EQ(f.out.fitted->size64(), static_cast<std::uint64_t>(kGlmCases[0].n));
  EXPECT_EQ(kibtest::doubleAt(f.out.fitted, 1, 3), kibtest::doubleAt(f.out.fitted, 2, 3));
}

TEST(GlmFit, OrdinalModelNamesThresholdsByLevels) {
  const GlmFit f = fitCase(caseNamed(kGlmCases, "ordinal_logit"));
  EXPECT_EQ(kibtest::textAt(f.out.coeff.get(), 0, 0), "__KIB_INTCP__.|:|.I:2|4");
  EXPECT_EQ(kibtest::textAt(f.out.coeff.get(), 0, 2), "__KIB_INTCP__.|:|.I:6|8");
  EXPECT_EQ(f.stats.at("solver"), "Newton-Raphson");
  EXPECT_EQ(f.stats.at("factor-type"), "integer");
  EXPECT_EQ(f.stats.at("factor"), "2, 4, 6, 8");
  EXPECT_EQ(f.stats.at("c"), "3");
  EXPECT_EQ(f.stats.count("null-deviance"), 0u);
  EXPECT_LT(number(f.stats, "max.g"), 1e-6);
  EXPECT_GT(number(f.stats, "cond.H"), 1.0);
}

TEST(GlmFit, StandardisationDoesNotChangeTheFit) {
  for (const char* name : {"poisson_log", "gamma_inverse", "binomial_grouped_logit", "ordinal_probit"}) {
    const GlmCase* c = &caseNamed(kGlmCases, name);
    SCOPED_TRACE(name);
    const GlmFit f = fitCase(*c, {{"STANDARISATION", 0, {}, {}}});
    for (int k = 0; k < c->thresholds + c->p; ++k) {
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, k), c->coef[k], 1e-5));
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 2, k), c->se[k], 1e-5));
    }
  }
}

TEST(GlmFit, SolversLiveAndWorkInTheEstimatorsAllocator) {
  // the solver object is made in the estimator's allocator by init; the
  // design block of IRLS and the standardised copies of the elastic net and
  // Newton-Raphson (n x p doubles and more) come from there too, so that
  // node's peak covers them
  using namespace ZFN_KIB;
  constexpr std::uint64_t n = 400, p = 16;
  // What a step holds there while it forms its weighted cross product, in
  // doubles. IRLS (k = 17 with the intercept): the [1 X] block (n k), the
  // weights and working responses (2 n), the normal equations with X'Wz
  // (k (k + 2) + n), their factorisation (k (k + 1), and k 32-bit pivots)
  // and the product's weighted rows with its sum (k (k + n)).
  // Newton-Raphson (2 thresholds, m = 18): the gradient and Hessian (m + m
  // m), each row's linear predictor and weights (3 n), the threshold and
  // coefficient blocks (p (2 + p + 1)), the factorisation (m (m + 1), and m
  // pivots), the step (m) and the product's weighted rows with its sum (p (p
  // + n)).
  constexpr std::uint64_t k = p + 1, m = p + 2;
  constexpr std::uint64_t irlsBytes = 8 * (n * k + 2 * n + k * (k + 2) + n + k * (k + 1) + k * (k + n)) + 4 * k;
  constexpr std::uint64_t newtonBytes = 8 * (m + m * m + 3 * n + p * (p + 3) + m * (m + 1) + m + p * (p + n)) + 4 * m;
  GLMVector design(n * p, 0.0), gaussian(n, 0.0), ordinal(n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    double eta = 0.0;
    for (std::uint64_t j = 0; j < p; ++j) {
      design[i + j * n] = static_cast<double>((i * (2 * j + 3) + 7 * j) % 29) / 7.0;
      eta += design[i + j * n] * (j % 3 == 0 ? 0.1 : -0.05);
    }
    gaussian[i] = eta + static_cast<double>(i % 5) * 0.3;
    ordinal[i] = static_cast<double>(i % 3);
  }
  struct Case {
    const char* name;
    ExpFml family;
    LinkFunc link;
    GLMSolverCode solver;
    GLMVector* response;
    std::size_t solverBytes;
    std::uint64_t workBytes;
  };
  for (const Case& c : {Case{"IRLS", FAMILY_GAUSSIAN, LINK_IDENTITY, SOLVER_IRLS, &gaussian, sizeof(IRLS), irlsBytes},
                        Case{"elastic net", FAMILY_GAUSSIAN, LINK_IDENTITY, SOLVER_COORDINATE_DESCENT, &gaussian,
                             sizeof(Enet), n * p * sizeof(double)},
                        Case{"Newton-Raphson", FAMILY_ORDINAL, LINK_LOGIT, SOLVER_NEWTON_RAPHSON, &ordinal,
                             sizeof(NewtonRaphson), newtonBytes}}) {
    SCOPED_TRACE(c.name);
    GLMFitArgs args;
    args.family = c.family;
    args.link = c.link;
    args.solver = c.solver;
    args.response = c.response;
    args.design = &design;
    args.numRows = n;
    args.numCovariates = p;
    args.numThresholds = c.family == FAMILY_ORDINAL ? 2 : 1;
    args.maxIteration = 100;
    args.tolerance = 1e-6;
    args.enetAlpha = 0.5;
    args.enetLambda = 0.01;
    args.numLambda = 1;
    KIBSubAllocator sub("GLMSolverWorkTest");
    {
      std::unique_ptr<GLMEstimation> est = createGLMEstimator(args, sub.get());
      est->init();
      EXPECT_GE(sub.get().bytes_in_use(), c.solverBytes);
      est->estimate();
    }
    EXPECT_GE(sub.get().peak_bytes(), n * p * sizeof(double));
    EXPECT_GE(sub.get().peak_bytes(), c.workBytes);
    EXPECT_EQ(sub.get().bytes_in_use(), 0u);
  }
}

}  // namespace glm_fit_test
