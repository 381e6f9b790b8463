// Elastic-net GLM (SOLVER "cd"): R glmnet at single lambdas (Gaussian,
// Poisson, binomial, grouped binomial weighted by its trials) to 1e-4, the
// optimality (KKT) conditions of the penalised objective at the fit, a tiny
// lambda approaching the unpenalised fit, the path factor, the starting
// statistic of the worked example, one coordinate step, and the edge cases:
// no covariates, no rows, an all-zero Poisson response.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "GLMTestSupport.h"
#include "Regression/GLM/Enet.h"
#include "Regression/GLM/GLMEstimation.h"
#include "Regression/GLM/GLMSerialisation.h"

namespace glm_enet_test {

using namespace glmtest;
using kibtest::ParamRow;

namespace {

#include "GLMFixtures.inc"

std::vector<Col> enetResponse(const EnetCase& c) {
  if (c.grouped) return {doubles("M", c.y, kEnetRows), doubles("S", c.y + kEnetRows, kEnetRows)};
  return {doubles("Y", c.y, kEnetRows)};
}

std::vector<ParamRow> enetParams(const EnetCase& c) {
  std::vector<ParamRow> rows = {{"FAMILY", {}, {}, c.family},      {"LINK", {}, {}, c.link},
                                {"SOLVER", {}, {}, "cd"},          {"ENET_ALPHA", {}, c.alpha, {}},
                                {"ENET_LAMBDA", {}, c.lambda, {}}, {"CONVERGENCE_CRITERION", {}, 1e-13, {}}};
  if (c.grouped) rows.push_back({"GROUP_RESPONSE", 1, {}, {}});
  return rows;
}

}  // namespace

TEST(GlmEnet, AgreesWithGlmnet) {
  for (const EnetCase& c : kEnetCases) {
    SCOPED_TRACE(c.name);
    const GlmFit f = glmAny(glmData(enetResponse(c), kEnetX, kEnetRows, kEnetCols), enetParams(c));
    EXPECT_EQ(f.stats.at("solver"), "Coordinate descent");
    EXPECT_EQ(f.stats.at("converged"), "1");
    EXPECT_EQ(number(f.stats, "lambda"), c.lambda);
    EXPECT_EQ(number(f.stats, "alpha"), c.alpha);
    EXPECT_EQ(f.stats.at("null-degree"), "0");
    ASSERT_EQ(f.out.coeff->size64(), static_cast<std::uint64_t>(kEnetCols + 1));
    for (int k = 0; k <= kEnetCols; ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, k), c.coef[k], 1e-4));
      EXPECT_TRUE(std::isnan(kibtest::doubleAt(f.out.coeff, 2, k)));  // no statistics for the elastic net
    }
    EXPECT_EQ(f.out.vcov->size64(), 0u);
  }
}

TEST(GlmEnet, FitMeetsTheOptimalityConditions) {
  using namespace ZFN_KIB;
  for (const EnetCase& c : kEnetCases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t n = kEnetRows, p = kEnetCols;
    GLMVector response(c.y, c.y + (c.grouped ? 2 : 1) * n), design(kEnetX, kEnetX + n * p);
    GLMFitArgs args;
    args.family = GLMSerialisation::getFamily(c.family);
    args.link = GLMSerialisation::getLink(c.link);
    args.solver = SOLVER_COORDINATE_DESCENT;
    args.grouped = c.grouped != 0;
    args.response = &response;
    args.design = &design;
    args.numRows = n;
    args.numCovariates = p;
    args.maxIteration = 100000;
    args.tolerance = 1e-13;
    args.enetAlpha = c.alpha;
    args.enetLambda = c.lambda;
    args.numLambda = 1;
    EnetEstimator est(args, qtk::allocator::adaptor_allocator());
    est.init();
    est.estimate();
    est.summary();
    const GLMVector& mu = *est.mu;
    const GLMVector& beta = *est.coefficients;
    // the covariates have sample standard deviation 1: the standardised
    // coefficients are the reported ones
    double interceptScore = 0.0;
    for (std::uint64_t j = 0; j < p; ++j) {
      double g = 0.0;
      for (std::uint64_t i = 0; i < n; ++i) {
        const double m = c.grouped ? c.y[i] : 1.0;
        const double y = c.grouped ? c.y[n + i] / c.y[i] : c.y[i];
        const double u = mu[i];
        const double dmu = args.family == FAMILY_GAUSSIAN ? 1.0 : args.family == FAMILY_POISSON ? u : u * (1 - u);
        const double V = args.family == FAMILY_GAUSSIAN ? 1.0 : args.family == FAMILY_POISSON ? u : u * (1 - u);
        const double score = m * (y - u) * dmu / (V * est.phi);
        g += kEnetX[j * n + i] * score / static_cast<double>(n);
        if (j == 0) interceptScore += score;
      }
      const double b = beta[j + 1];
      if (b != 0.0) {
        const double sign = b > 0 ? 1.0 : -1.0;
        EXPECT_NEAR(g, c.lambda * (c.alpha * sign + (1 - c.alpha) * b), 1e-6) << "coordinate " << j;
      } else {
        EXPECT_LE(std::fabs(g), c.lambda * c.alpha + 1e-6) << "coordinate " << j;
      }
    }
    EXPECT_NEAR(interceptScore / static_cast<double>(n), 0.0, 1e-6);
  }
}

TEST(GlmEnet, TinyLambdaApproachesTheUnpenalisedFit) {
  const EnetCase& c = kEnetCases[2];  // Poisson
  TableHandle data = glmData(enetResponse(c), kEnetX, kEnetRows, kEnetCols);
  std::vector<ParamRow> rows = enetParams(c);
  rows[4].d = Cell(1e-10);
  const GlmFit enet = glmAny(data, rows);
  const GlmFit irls = glmAny(data, {{"FAMILY", {}, {}, c.family}, {"CONVERGENCE_CRITERION", {}, 1e-12, {}}});
  for (int k = 0; k <= kEnetCols; ++k)
    EXPECT_TRUE(near(kibtest::doubleAt(enet.out.coeff, 1, k), kibtest::doubleAt(irls.out.coeff, 1, k), 1e-5));
}

TEST(GlmEnet, TinyLambdaNegativeBinomialApproachesMass) {
  // the fit at alpha = 1, alpha by maximum likelihood at its means, the fit
  // at that alpha (R glm with MASS's theta.ml between the two fits); the
  // second cycle's passes work with the weights of the new alpha
  for (const char* name : {"nb_log", "nb_identity", "nb_sqrt"}) {
    SCOPED_TRACE(name);
    const GlmCase& c = caseNamed(kGlmCases, name);
    const GlmFit enet =
        glmAny(glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p), {{"FAMILY", {}, {}, c.family},
                                                                  {"LINK", {}, {}, c.link},
                                                                  {"SOLVER", {}, {}, "cd"},
                                                                  {"ENET_LAMBDA", {}, 1e-10, {}},
                                                                  {"CONVERGENCE_CRITERION", {}, 1e-13, {}}});
    EXPECT_EQ(enet.stats.at("converged"), "1");
    for (int k = 0; k <= c.p; ++k) EXPECT_TRUE(near(kibtest::doubleAt(enet.out.coeff, 1, k), c.coef[k], 1e-5)) << k;
  }
}

// The line search's test on points worked by hand. Poisson, one row, y = 1,
// x = 1, log link, no intercept: loglik(b) = b - e^b, score U(b) = 1 - e^b.
TEST(GlmEnet, LineSearchTestOnHandDerivedPoints) {
  using ZFN_KIB::Enet;
  using ZFN_KIB::GLMVector;
  const auto ll = [](double b) { return b - std::exp(b); };
  const auto U = [](double b) { return GLMVector{1.0 - std::exp(b)}; };
  const double nan = std::nan("");
  struct Case {
    const char* name;
    double loglik, loglikOld;
    std::uint64_t n;
    GLMVector U, beta, betaOld;
    double b0, lasso, ridge;
    Enet::PenaltyNorms kept;
    bool passes;
  };
  const Case cases[] = {
      // from -1 to 0.76 the objective e^b - b grows by 0.0103968 (1.3782762
      // against 1.3678794): a plain no-growth rule refuses the step, but the
      // growth stays below 1% of delta = (e^0.76 - 1) * 1.76 = 2.0033661
      {"overshoot within 1%", ll(0.76), ll(-1.0), 1, U(0.76), {0, 0.76}, {0, -1.0}, 0, 0, 0, {}, true},
      // to 0.8 it grows by 0.0576615, above 1% of delta = 2.2059737
      {"overshoot beyond 1%", ll(0.8), ll(-1.0), 1, U(0.8), {0, 0.8}, {0, -1.0}, 0, 0, 0, {}, false},
      // ten rows losing 0.05 of log-likelihood each while the lasso term
      // falls by 0.2 * (0.5 - 1) = -0.1: Q = (0.05 - 0.1) - 0.01 (0.1 - 0.1)
      // = -0.05 passes; a penalty change taken with the opposite sign, or
      // set against the summed log-likelihood, would refuse it
      {"lower penalty", -20.5, -20.0, 10, {2.0}, {0, 0.5}, {0, 1.0}, 0, 0.2, 0, {1.0, 1.0}, true},
      // the same with the ridge term: (0.5 * 0.4) * (0.25 - 1) = -0.15
      {"lower ridge term", -20.5, -20.0, 10, {2.0}, {0, 0.5}, {0, 1.0}, 0, 0, 0.4, {1.0, 1.0}, true},
      // raising the lasso term by 0.2 * (1.3 - 0.8) = 0.1 against a gain of
      // 0.05 per row: Q = (-0.05 + 0.1) - 0.01 (-0.025 + 0.1) = 0.04925
      // refuses
      {"penalty above the gain", -19.5, -20.0, 10, {0.5}, {0, 1.3}, {0, 0.8}, 0, 0.2, 0, {0.8, 0.64}, false},
      // the intercept is unpenalised: a large intercept with a small gain
      {"large intercept", -9.99, -10.0, 1, {0.0}, {0, 0.0}, {0, 0.0}, 2.0, 0.5, 0.5, {}, true},
      // Q exactly 0 passes
      {"no change", -3.0, -3.0, 4, {0.5}, {0, 0.2}, {0, 0.2}, 0.1, 0, 0, {}, true},
      // a log-likelihood or intercept that is not a number fails
      {"log-likelihood not a number", nan, -3.0, 4, {0.5}, {0, 0.2}, {0, 0.2}, 0.1, 0, 0, {}, false},
      {"intercept not a number", -3.0, -3.0, 4, {0.5}, {0, 0.2}, {0, 0.2}, nan, 0, 0, {}, false},
      {"infinite intercept", -3.0, -3.0, 4, {0.5}, {0, 0.2}, {0, 0.2}, HUGE_VAL, 0, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Enet::sufficientDecrease(c.loglik, c.loglikOld, c.n, c.U, c.beta, c.betaOld, c.b0, c.lasso, c.ridge, c.kept),
        c.passes);
  }
  // the worked numbers
  EXPECT_NEAR(-(ll(0.76) - ll(-1.0)), 0.0103968, 1e-7);
  EXPECT_NEAR((std::exp(0.76) - 1.0) * 1.76, 2.0033661, 1e-7);
  EXPECT_NEAR(-(ll(0.8) - ll(-1.0)), 0.0576615, 1e-7);
  const Enet::PenaltyNorms t = Enet::normsOf({7.0, -0.5, 2.0});
  EXPECT_EQ(t.l1, 2.5);
  EXPECT_EQ(t.l2, 4.25);
}

TEST(GlmEnet, PathFactorAndStartingStatistic) {
  EXPECT_DOUBLE_EQ(ZFN_KIB::Enet::pathFactor(100, 1e-4), 0.9111627561154892);
  EXPECT_DOUBLE_EQ(ZFN_KIB::Enet::pathFactor(100, 1e-9), 0.8697490026177833);
  EXPECT_DOUBLE_EQ(ZFN_KIB::Enet::pathFactor(2, 0.5), 0.5);
  // worked example: y = (1, 2, 3, 6), x = (1, 2, 3, 4); with two values
  // (ratio 0.5) the path ends at lambda_max / 4, lambda_max = g_1 / alpha
  const double x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 6};
  TableHandle data = glmData({doubles("Y", y, 4)}, x, 4, 1);
  auto lastLambda = [&](const char* link) {
    return number(glmAny(data, {{"SOLVER", {}, {}, "cd"},
                                {"LINK", {}, {}, link},
                                {"ENET_NUM_LAMBDA", 2, {}, {}},
                                {"LAMBDA_MIN_RATIO", {}, 0.5, {}}})
                      .stats,
                  "lambda");
  };
  EXPECT_NEAR(lastLambda("identity"), 0.25 * 0.22131333405, 1e-11);
  EXPECT_NEAR(lastLambda("inverse"), 0.25 * 1.99182000660, 1e-10);
}

TEST(GlmEnet, CoordinateStepOfTheWorkedExample) {
  using ZFN_KIB::GLMVector;
  const qtk::vector<std::uint64_t> strong = {1};
  const double Xs[2] = {1, -1};
  GLMVector xv = {1.0}, w = {1.0, 1.0}, beta = {0.0, 0.0}, eta = {0.0, 0.0}, r = {0.5, -0.5};
  qtk::vector<std::uint64_t> pos = {0}, active = {0};
  double dlx = 0.0;
  std::uint64_t count = 0;
  ZFN_KIB::Enet::updatebeta(strong, Xs, xv, w, 0.25, 0.25, dlx, count, pos, active, beta, eta, r);
  EXPECT_DOUBLE_EQ(beta[1], 0.6);
  EXPECT_DOUBLE_EQ(dlx, 0.36);
  EXPECT_DOUBLE_EQ(r[0], 0.2);
  EXPECT_DOUBLE_EQ(r[1], -0.2);
  EXPECT_DOUBLE_EQ(eta[0], 0.6);
  EXPECT_DOUBLE_EQ(eta[1], -0.6);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pos[0], 1u);
  EXPECT_EQ(active[0], 1u);
}

TEST(GlmEnet, NoCovariatesNoRowsAndAZeroResponse) {
  // a constant covariate is dropped: the intercept alone is fitted at a
  // given lambda; a path has no largest statistic to start from and ends
  // with the matrix library's empty-matrix check
  const double x[6] = {2, 2, 2, 2, 2, 2}, y[6] = {1, 2, 3, 4, 5, 9};
  const GlmFit alone =
      glmAny(glmData({doubles("Y", y, 6)}, x, 6, 1), {{"SOLVER", {}, {}, "cd"}, {"ENET_LAMBDA", {}, 0.25, {}}});
  EXPECT_EQ(alone.stats.at("p"), "0");
  EXPECT_NEAR(kibtest::doubleAt(alone.out.coeff, 1, 0), 4.0, 1e-9);
  EXPECT_EQ(number(alone.stats, "lambda"), 0.25);
  const std::string path = kibtest::nonFatal([&] {
    glmAny(glmData({doubles("Y", y, 6)}, x, 6, 1), {{"SOLVER", {}, {}, "cd"}});
  });
  EXPECT_NE(path.find("Eigen: assertion failed: "), std::string::npos) << path;
  EXPECT_NE(path.find("you are using an empty matrix"), std::string::npos) << path;
  // every row has a NULL response: no rows are left
  std::vector<Col> missing = {doubles("Y", y, 6)};
  for (auto& cell : missing[0].cells) cell = Cell();
  const double x2[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_NE(kibtest::nonFatal([&] {
              glmAny(glmData(missing, x2, 6, 1), {{"SOLVER", {}, {}, "cd"}});
            }).find("no response data"),
            std::string::npos);
  // an all-zero Poisson response: the null deviance and with it the
  // threshold are 0, so only the sweep budget ends the first value
  const double zeros[6] = {0, 0, 0, 0, 0, 0};
  const GlmFit zero = glmAny(glmData({doubles("Y", zeros, 6)}, x2, 6, 1), {{"FAMILY", {}, {}, "poisson"},
                                                                           {"SOLVER", {}, {}, "cd"},
                                                                           {"ENET_LAMBDA", {}, 0.1, {}},
                                                                           {"MAX_ITERATION", 40, {}, {}}});
  EXPECT_EQ(zero.stats.at("converged"), "0");
  EXPECT_EQ(zero.stats.at("iter"), "40");
}

TEST(GlmEnet, SolverWithoutRowsEndsAtTheFirstWeight) {
  // the reader refuses an empty table first; the solver itself stops at the
  // index check of its first-weight read
  using namespace ZFN_KIB;
  GLMVector response, design;
  GLMFitArgs args;
  args.family = FAMILY_GAUSSIAN;
  args.link = LINK_IDENTITY;
  args.solver = SOLVER_COORDINATE_DESCENT;
  args.response = &response;
  args.design = &design;
  args.numRows = 0;
  args.numCovariates = 0;
  args.maxIteration = 100;
  args.tolerance = 1e-7;
  args.enetAlpha = 1.0;
  args.enetLambda = 0.1;
  args.numLambda = 1;
  Enet solver(args, qtk::allocator::adaptor_allocator());
  EXPECT_EQ(kibtest::errorOf([&] { solver.fit(); }), ZFN_KIB__ERR_KIB_EIGEN().number);
  const std::string text = kibtest::textOf([&] { solver.fit(); });
  EXPECT_NE(text.find("assertion failed: index >= 0 && index < size()"), std::string::npos) << text;
}

TEST(GlmEnet, MaxIterationBelowOneIsRefused) {
  // the parameter reader admits 1 and more for this solver: the solver's
  // own handling of -1 is never reached
  const EnetCase& c = kEnetCases[2];
  std::vector<ParamRow> rows = enetParams(c);
  rows.push_back({"MAX_ITERATION", -1, {}, {}});
  EXPECT_NE(kibtest::nonFatal([&] {
              glmAny(glmData(enetResponse(c), kEnetX, kEnetRows, kEnetCols), rows);
            }).find("MAX_ITERATION"),
            std::string::npos);
}

TEST(GlmEnet, PredictionFillsOnlyThePrediction) {
  const EnetCase& c = kEnetCases[2];
  TableHandle data = glmData(enetResponse(c), kEnetX, kEnetRows, kEnetCols);
  CKIB kib;
  TableHandle params = kibtest::makeParams(enetParams(c));
  GlmOutputs out;
  TableHandle model = kibtest::makeTable("MODEL", {{"K", 83, {}}, {"V", 83, {}}});
  kib.GLMESTIMATE(data, params, model, out.coeff, out.vcov, out.fitted);
  TableHandle prediction = kibtest::makeTable("PREDICTION", {{"ID", 73, {}},
                                                             {"P", 100, {}},
                                                             {"SE", 100, {}},
                                                             {"A", 100, {}},
                                                             {"B", 100, {}},
                                                             {"C", 100, {}},
                                                             {"D", 100, {}}});
  TableHandle predictParams = kibtest::makeParams({{"SIGNIFICANCE_LEVEL", {}, 7.0, {}}});  // not read
  kib.GLMPREDICT(data, model, out.coeff, out.vcov, predictParams, prediction);
  ASSERT_EQ(prediction->size64(), static_cast<std::uint64_t>(kEnetRows));
  double eta = kibtest::doubleAt(out.coeff, 1, 0);
  for (int j = 0; j < kEnetCols; ++j) eta += kibtest::doubleAt(out.coeff, 1, j + 1) * kEnetX[j * kEnetRows];
  EXPECT_NEAR(kibtest::doubleAt(prediction, 1, 0), std::exp(eta), 1e-12);
  EXPECT_TRUE(std::isnan(kibtest::doubleAt(prediction, 2, 0)));
}

}  // namespace glm_enet_test
