// GLM estimation entry: parameter and data reading (solver choice, missing
// values, excluded columns, the ordinal ORDERING, statistics switches, the
// fitted table), the checks, and the faults the solvers must not commit:
// success reported for a fit that ran out of steps, a gamma response of 0,
// a negative-binomial dispersion below zero, a zero-spread column, the
// Newton-Raphson solver reached by a non-ordinal family.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../support/TraceCapture.h"
#include "GLMTestSupport.h"
#include "Regression/GLM/GLMDataReader.h"
#include "Regression/GLM/GLMEstimation.h"
#include "Regression/GLM/GLMLink.h"
#include "Regression/GLM/IRLS.h"
#include "services/kibDefines.h"

namespace glm_entry_test {

using namespace glmtest;
using kibtest::ParamRow;

namespace {

#include "GLMFixtures.inc"

std::string failure(TableHandle data, const std::vector<ParamRow>& rows) {
  return kibtest::nonFatal([&] { glmAny(data, rows); });
}

const GlmCase& glmCase(const std::string& name) { return caseNamed(kGlmCases, name); }

TableHandle caseData(const GlmCase& c) { return glmData({doubles("Y", c.y, c.n)}, c.x, c.n, c.p); }

}  // namespace

TEST(GlmEntry, SolverChoice) {
  const GlmCase& c = glmCase("poisson_log");
  EXPECT_EQ(glmAny(caseData(c), {{"FAMILY", {}, {}, "poisson"}, {"SOLVER", {}, {}, "nr"}}).stats.at("solver"), "IRLS");
  EXPECT_EQ(glmAny(caseData(c), {{"FAMILY", {}, {}, "poisson"}, {"ALGORITHM", 1, {}, {}}}).stats.at("solver"),
            "Coordinate descent");
  const GlmCase& o = glmCase("ordinal_logit");
  TableHandle ord = glmData({ints("Y", o.y, o.n)}, o.x, o.n, o.p);
  EXPECT_EQ(glmAny(ord, {{"FAMILY", {}, {}, "ordinal"}, {"SOLVER", {}, {}, "cd"}}).stats.at("solver"),
            "Newton-Raphson");
  EXPECT_NE(failure(caseData(c), {{"FAMILY", {}, {}, "poisson"}, {"QUASI", 1, {}, {}}, {"SOLVER", {}, {}, "cd"}})
                .find("Quasi data is not supported under elastic net regularization algorithm."),
            std::string::npos);
  EXPECT_NE(failure(caseData(c), {{"FAMILY", {}, {}, "gaussian"}, {"LINK", {}, {}, "logit"}})
                .find("exponential distribution gaussian does not support link function: logit"),
            std::string::npos);
}

TEST(GlmEntry, ReadingAndSwitches) {
  const GlmCase& c = glmCase("gauss_identity");
  // OUTPUT_STATISTICS 0 and CONFIDENCE_INTERVAL 0: estimates and errors only
  const GlmFit plain = glmAny(caseData(c), {{"OUTPUT_STATISTICS", 0, {}, {}}, {"CONFIDENCE_INTERVAL", 0, {}, {}}});
  EXPECT_FALSE(std::isnan(kibtest::doubleAt(plain.out.coeff, 2, 1)));
  for (std::size_t col = 3; col < 7; ++col) EXPECT_TRUE(std::isnan(kibtest::doubleAt(plain.out.coeff, col, 1)));
  // the response by name, moved into place; an excluded covariate keeps a row
  std::vector<Col> cols = {doubles("X1", c.x, c.n), doubles("Y", c.y, c.n), doubles("X2", c.x + c.n, c.n)};
  Col id{"ID", 73, {}};
  for (int i = 0; i < c.n; ++i) id.cells.push_back(i);
  cols.insert(cols.begin(), id);
  TableHandle shuffled = kibtest::makeTable("DATA", cols);
  const GlmFit moved = glmAny(shuffled, {{"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"EXCLUDED_FEATURE", {}, {}, "X2"}});
  EXPECT_EQ(moved.stats.at("p"), "1");
  ASSERT_EQ(moved.out.coeff->size64(), 3u);
  EXPECT_EQ(kibtest::textAt(moved.out.coeff.get(), 0, 2), "X2.|:|.E:");
  EXPECT_EQ(kibtest::doubleAt(moved.out.coeff, 1, 2), 0.0);
  EXPECT_NE(failure(shuffled, {{"DEPENDENT_VARIABLE", {}, {}, "Y"}, {"EXCLUDED_FEATURE", {}, {}, "Y"}})
                .find("ID or dependent column cannot be excluded"),
            std::string::npos);
  EXPECT_NE(failure(shuffled, {{"DEPENDENT_VARIABLE", {}, {}, "nothing"}}).find("Cannot find dependent variable"),
            std::string::npos);
  // HANDLE_MISSING 0 refuses a NULL, 1 drops its row
  std::vector<Col> withNull = {doubles("Y", c.y, c.n)};
  withNull[0].cells[3] = Cell();
  TableHandle nullData = glmData(withNull, c.x, c.n, c.p);
  EXPECT_NE(failure(nullData, {{"HANDLE_MISSING", 0, {}, {}}}).find("Null value in data table"), std::string::npos);
  EXPECT_EQ(glmAny(nullData, {}).stats.at("null-degree"), std::to_string(c.n - 2));
  // as many covariates as rows: refused for IRLS
  const double x[9] = {1, 2, 3, 4, 5, 7, 2, 1, 0}, y[3] = {1, 2, 4};
  EXPECT_NE(failure(glmData({doubles("Y", y, 3)}, x, 3, 3), {}).find("no response data"), std::string::npos);
}

TEST(GlmEntry, FittedTable) {
  const GlmCase& c = glmCase("poisson_log");
  GlmFit f = glmAny(caseData(c), {{"FAMILY", {}, {}, "poisson"}, {"OUTPUT_FITTED", 1, {}, {}}});
  ASSERT_EQ(f.out.fitted->size64(), static_cast<std::uint64_t>(c.n));
  EXPECT_NEAR(std::exp(kibtest::doubleAt(f.out.fitted, 1, 5)), kibtest::doubleAt(f.out.fitted, 2, 5), 1e-12);
  // no ID of the data's own (HAS_ID 0): no fitted table
  std::vector<Col> cols = {doubles("Y", c.y, c.n)};
  for (int j = 0; j < c.p; ++j) cols.push_back(doubles("X" + std::to_string(j + 1), c.x + j * c.n, c.n));
  TableHandle noId = kibtest::makeTable("DATA", cols);
  GlmFit none = glmAny(noId, {{"FAMILY", {}, {}, "poisson"}, {"OUTPUT_FITTED", 1, {}, {}}, {"HAS_ID", 0, {}, {}}});
  EXPECT_EQ(none.out.fitted->size64(), 0u);
  EXPECT_EQ(none.stats.at("p"), std::to_string(c.p));
  // an integer fitted column receives rounded means; an ID of another type is refused
  TableHandle params = kibtest::makeParams({{"FAMILY", {}, {}, "poisson"}, {"OUTPUT_FITTED", 1, {}, {}}});
  GlmOutputs out;
  out.fitted = kibtest::makeTable("FITTED", {{"ID", 73, {}}, {"ETA", 100, {}}, {"MU", 73, {}}});
  TableHandle data = caseData(c);
  CKIB kib;
  kib.GLM_ANY(data, params, out.stats, out.coeff, out.vcov, out.fitted);
  EXPECT_EQ(kibtest::doubleAt(out.fitted, 2, 5), std::round(kibtest::doubleAt(f.out.fitted, 2, 5)));
  out.fitted = kibtest::makeTable("FITTED", {{"ID", 83, {}}, {"ETA", 100, {}}, {"MU", 100, {}}});
  EXPECT_NE(kibtest::nonFatal([&] {
              kib.GLM_ANY(data, params, out.stats, out.coeff, out.vcov, out.fitted);
            }).find("the type of ID column of input table and result table should be the same"),
            std::string::npos);
}

TEST(GlmEntry, OrdinalStringResponseUsesOrdering) {
  const GlmCase& o = glmCase("ordinal_logit");
  const char* names[] = {"", "", "low", "", "mid", "", "high", "", "top"};
  Col y{"Y", 83, {}};
  for (int i = 0; i < o.n; ++i) y.cells.push_back(names[static_cast<int>(o.y[i])]);
  TableHandle data = glmData({y}, o.x, o.n, o.p);
  const GlmFit f = glmAny(data, {{"FAMILY", {}, {}, "ordinal"}, {"ORDERING", {}, {}, "low, mid,high"}});
  EXPECT_EQ(f.stats.at("factor-type"), "string");
  EXPECT_EQ(f.stats.at("factor"), "low, mid, high, top");
  EXPECT_EQ(kibtest::textAt(f.out.coeff.get(), 0, 0), "__KIB_INTCP__.|:|.S:low|mid");
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(near(kibtest::doubleAt(f.out.coeff, 1, k), o.coef[k], 1e-5));
}

TEST(GlmEntry, ConvergenceIsReportedOnlyWhenAStepMetTheTest) {
  const GlmCase& c = glmCase("poisson_log");
  const GlmFit once = glmAny(caseData(c), {{"FAMILY", {}, {}, "poisson"}, {"MAX_ITERATION", 1, {}, {}}});
  EXPECT_EQ(once.stats.at("converged"), "0");
  EXPECT_EQ(once.stats.at("iter"), "1");
  // separated binomial data: the coefficients run off, never a converged fit
  const double x[8] = {-3, -2, -1, -0.5, 0.5, 1, 2, 3}, y[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const GlmFit separated =
      glmAny(glmData({doubles("Y", y, 8)}, x, 8, 1),
             {{"FAMILY", {}, {}, "binomial"}, {"OUTPUT_STATISTICS", 0, {}, {}}, {"CONFIDENCE_INTERVAL", 0, {}, {}}});
  EXPECT_EQ(separated.stats.at("converged"), "0");
}

TEST(GlmEntry, GammaRefusesANegativeAndAZeroResponse) {
  const GlmCase& c = glmCase("gamma_log");
  struct Case {
    std::vector<std::pair<int, double>> cells;
    const char* tag;
  };
  // a negative value anywhere is named as negative, before any zero
  const std::vector<Case> cases = {
      {{{7, 0.0}}, "NON-POSITIVE"},
      {{{7, 5e-11}}, "NON-POSITIVE"},
      {{{7, -0.5}}, "NEGATIVE"},
      {{{3, 0.0}, {7, -2.0}}, "NEGATIVE"},
  };
  for (const Case& k : cases) {
    std::vector<Col> y = {doubles("Y", c.y, c.n)};
    for (const auto& [row, value] : k.cells) y[0].cells[row] = Cell(value);
    const std::string text = failure(glmData(y, c.x, c.n, c.p), {{"FAMILY", {}, {}, "gamma"}, {"LINK", {}, {}, "log"}});
    EXPECT_NE(text.find(std::string("GLM input: exponential distribution gamma takes invalid response: ") + k.tag),
              std::string::npos)
        << text;
    if (std::string(k.tag) == "NEGATIVE") {
      EXPECT_EQ(text.find("NON-POSITIVE"), std::string::npos) << text;
    }
  }
}

// The reader's column copies and lists come from the call's allocator: while
// the design's second column is filled, the node holds the response (n
// doubles), the design (two columns and the string column's two indicators:
// 4 n) and the column read (n), and the string column's levels are its
// record's own.
TEST(GlmEntry, ReaderWorksInTheCallsAllocator) {
  using namespace ZFN_KIB;
  constexpr int n = 1000;
  std::vector<double> y(n), x(2 * n);
  for (int i = 0; i < n; ++i) {
    x[i] = std::sin(0.3 * i);
    x[n + i] = std::cos(0.7 * i) + 0.001 * i;
    y[i] = 1 + x[i] - 0.5 * x[n + i];
  }
  TableHandle data = glmData({doubles("Y", y.data(), n)}, x.data(), n, 2);
  Col level{"L", 83, {}};
  for (int i = 0; i < n; ++i) level.cells.push_back(std::string(i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c"));
  data->addColumnNoAddRef(kibtest::makeTable("T", {level})->getColumn(0)->clone());
  TableHandle params = kibtest::makeParams({});
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("GLMReaderTestAllocator", options);
  {
    GLMFitArgs args;
    GLMVector response(*node), design(*node);
    qtk::vector<ColInfo> cols(*node);
    for (std::size_t c = 1; c < data->getColumnCount(); ++c) cols.emplace_back(*node);
    GLMExcludedColumns excluded(*node);
    GLMDataReader(data.get(), params.get(), *node).read(cols, excluded, args, response, design);
    ASSERT_EQ(args.numCovariates, 4u);
    EXPECT_GE(node->peak_bytes(), 6u * n * sizeof(double));
    ASSERT_EQ(cols[3].stringLevels.size(), 3u);
    EXPECT_EQ(qtk::allocator::owner_of(cols[3].stringLevels.data()), node.get());
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

TEST(GlmEntry, NegativeBinomialAtThePoissonLimit) {
  // counts less dispersed than Poisson: alpha goes to the Poisson limit,
  // where deviance and log-likelihood are the Poisson ones
  const GlmCase& c = glmCase("poisson_log");
  std::vector<double> y(c.n);
  for (int i = 0; i < c.n; ++i) y[i] = 4 + (i % 3);
  TableHandle data = glmData({doubles("Y", y.data(), c.n)}, c.x, c.n, c.p);
  const GlmFit nb = glmAny(data, {{"FAMILY", {}, {}, "negativebinomial"}});
  const GlmFit poisson = glmAny(data, {{"FAMILY", {}, {}, "poisson"}});
  EXPECT_EQ(nb.stats.at("phi"), "0");
  EXPECT_EQ(nb.stats.at("converged"), "1");
  EXPECT_TRUE(near(number(nb.stats, "residual-deviance"), number(poisson.stats, "residual-deviance"), 1e-6));
  EXPECT_TRUE(near(number(nb.stats, "log-lik"), number(poisson.stats, "log-lik"), 1e-6));
  EXPECT_TRUE(near(kibtest::doubleAt(nb.out.coeff, 1, 1), kibtest::doubleAt(poisson.out.coeff, 1, 1), 1e-6));
}

TEST(GlmEntry, ASaturatedGaussianFitHasNoTestDistribution) {
  const double x[3] = {1, 2, 4}, y[3] = {1, 3, 2};
  const double x2[3] = {0, 1, 5};
  std::vector<double> design(x, x + 3);
  design.insert(design.end(), x2, x2 + 3);
  TableHandle data = glmData({doubles("Y", y, 3)}, design.data(), 3, 2);
  EXPECT_NE(failure(data, {}).find("Boost: call boost math function failed"), std::string::npos);
  EXPECT_EQ(failure(data, {{"OUTPUT_STATISTICS", 0, {}, {}}, {"CONFIDENCE_INTERVAL", 0, {}, {}}}), "<none>");
}

TEST(GlmSolvers, ZeroSpreadColumnAndRefusedPairs) {
  using namespace ZFN_KIB;
  const GlmCase& c = glmCase("poisson_log");
  GLMVector response(c.y, c.y + c.n), design(c.x, c.x + c.n * c.p);
  for (int i = 0; i < c.n; ++i) design[i] = 2.5;  // the first covariate has no spread (a fold can leave one so)
  GLMFitArgs args;
  args.family = FAMILY_POISSON;
  args.link = LINK_LOG;
  args.response = &response;
  args.design = &design;
  args.numRows = c.n;
  args.numCovariates = c.p;
  args.maxIteration = 100;
  for (int solver : {SOLVER_IRLS, SOLVER_COORDINATE_DESCENT}) {
    SCOPED_TRACE(solver);
    args.solver = solver;
    args.enetLambda = 1e-6;
    args.numLambda = 1;
    std::unique_ptr<GLMEstimation> est = createGLMEstimator(args, qtk::allocator::adaptor_allocator());
    est->init();
    est->estimate();
    for (double b : *est->coefficients) EXPECT_TRUE(std::isfinite(b));
    EXPECT_EQ((*est->coefficients)[1], 0.0);
    EXPECT_TRUE(std::isfinite((*est->coefficients)[0]));
  }
  // Newton-Raphson is for the ordinal family only: refused before any pass
  args.solver = SOLVER_NEWTON_RAPHSON;
  Estimator<NewtonRaphson> nr(args, qtk::allocator::adaptor_allocator());
  nr.init();
  try {
    nr.estimate();
    ADD_FAILURE() << "no refusal";
  } catch (const qtk::exception& e) {
    EXPECT_NE(kibExceptionText(e).find("does not support link function"), std::string::npos);
  }
}

// The negative binomial's dispersion step at means where the score in alpha
// has no finite value (an infinite mean): alpha stays as it was and is not
// stable, so the fit's passes run out unconverged instead of reporting a
// converged alpha that was never estimated. A finite score at the same
// alpha still takes its Newton steps.
TEST(GlmSolvers, ANonFiniteDispersionScoreIsNotStable) {
  using namespace ZFN_KIB;
  GLMVector response{3.0, 1.0, 4.0};
  GLMFitArgs args;
  args.family = FAMILY_NEGATIVE_BINOMIAL;
  args.link = LINK_LOG;
  args.response = &response;
  args.numRows = 3;
  args.maxIteration = 5;
  IRLS solver(args, qtk::allocator::adaptor_allocator());
  NegativeBinomial family(args, qtk::allocator::adaptor_allocator());
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    GLMVector mu{bad, 1.0, 4.0};
    double aPrev = 0.618, a = 1.0;
    EXPECT_FALSE(solver.secondIterate(family, mu, aPrev, a));
    EXPECT_EQ(a, 1.0);
  }
  GLMVector mu{3.0, 1.0, 4.0};
  double aPrev = 0.618, a = 1.0;
  solver.secondIterate(family, mu, aPrev, a);
  EXPECT_NE(a, 1.0);
}

// The negative binomial's dispersion step: true at once, alpha untouched,
// when alpha did not move since the previous call (alpha equal to aPrev
// here, though 1 is not the maximum at these means) or maxIteration is -1;
// otherwise Newton steps to the maximum in alpha at these means (score 0)
// and false, so the caller refits once more, after which the next call is
// true at once.
TEST(GlmSolvers, DispersionStepStopsWhenAlphaDidNotMove) {
  using namespace ZFN_KIB;
  GLMVector response{0.0, 3.0, 1.0, 9.0, 4.0, 0.0, 12.0, 2.0};
  const GLMVector mu{2.0, 3.5, 1.5, 5.0, 3.0, 1.0, 6.0, 2.5};
  GLMFitArgs args;
  args.family = FAMILY_NEGATIVE_BINOMIAL;
  args.link = LINK_LOG;
  args.response = &response;
  args.numRows = response.size();
  args.maxIteration = 100;
  args.tolerance = 1e-10;
  IRLS solver(args, qtk::allocator::adaptor_allocator());
  NegativeBinomial family(args, qtk::allocator::adaptor_allocator());
  ASSERT_GT(std::fabs(family.calcScoring(mu, 1.0)), 1e-3);  // 1 is not the maximum
  double aPrev = 1.0, a = 1.0;
  EXPECT_TRUE(solver.secondIterate(family, mu, aPrev, a));
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(aPrev, 1.0);
  aPrev = 0.618;
  EXPECT_FALSE(solver.secondIterate(family, mu, aPrev, a));
  EXPECT_NEAR(family.calcScoring(mu, a), 0.0, 1e-8);
  EXPECT_GT(a, 0.0);
  const double fitted = a;
  EXPECT_TRUE(solver.secondIterate(family, mu, aPrev, a));
  EXPECT_EQ(a, fitted);
  args.maxIteration = -1;
  aPrev = 0.618;
  a = 1.0;
  EXPECT_TRUE(solver.secondIterate(family, mu, aPrev, a));
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(aPrev, 0.618);
}

// The probit link reports Boost's own domain errors, the value written in
// Boost's precision.
TEST(GlmSolvers, ProbitLinkDomainErrorsAreBoostsOwn) {
  using namespace ZFN_KIB;
  struct Case {
    double (*op)(double);
    double value;
    const char* text;
  };
  const Case cases[] = {
      {&ProbitLink::mu2etaOf, 1.5, "Probability argument is 1.5, but must be >= 0 and <= 1 !"},
      {&ProbitLink::mu2etaOf, -0.25, "Probability argument is -0.25, but must be >= 0 and <= 1 !"},
      {&ProbitLink::detadmuOf, 2.0, "Probability argument is 2, but must be >= 0 and <= 1 !"},
      {&ProbitLink::eta2muOf, std::nan(""), "Random variate x is nan, but must be finite!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      c.op(c.value);
      ADD_FAILURE() << "no error";
    } catch (const qtk::exception& e) {
      const std::string text = kibExceptionText(e);
      EXPECT_NE(text.find("call boost math function failed: "), std::string::npos) << text;
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
  }
}

// A log-gamma value beyond the double range is the library's overflow
// error, not an infinite log-likelihood: grouped binomial with 1e306 trials.
TEST(GlmSolvers, LogGammaBeyondTheDoubleRangeIsBoostsOverflow) {
  using namespace ZFN_KIB;
  GLMVector response(qtk::allocator::adaptor_allocator());
  response.assign({1e306, 2.0});
  GLMFitArgs args;
  args.family = FAMILY_BINOMIAL;
  args.grouped = true;
  args.numRows = 1;
  args.response = &response;
  const Binomial family(args, qtk::allocator::adaptor_allocator());
  GLMVector mu(1, 0.5, qtk::allocator::adaptor_allocator());
  const std::string trace = zfntest::traceOf("ZFN_KIB_BOOST", 1, [&] {
    try {
      family.calcloglik(mu, 1.0);
      ADD_FAILURE() << "no error";
    } catch (const qtk::exception& e) {
      EXPECT_NE(kibExceptionText(e).find(
                    "call boost math function failed: Error in function boost::math::lgamma<double>(double): numeric "
                    "overflow"),
                std::string::npos)
          << kibExceptionText(e);
    }
  });
  EXPECT_NE(trace.find("Boost: call boost math function failed: "), std::string::npos) << trace;
}

}  // namespace glm_entry_test
