/*
 * Takes a fit from solver code to finished statistics. The factory picks an estimator, init()
 * builds its solver, estimate() runs the fit and points the result views at the solver's vectors,
 * and summary() reads those views and phi to get deviances, log-likelihood and AIC. That order is
 * required, because the views are null until estimate() has run. They point into the solver, so
 * they are valid only while the estimator that owns it lives.
 */
#include "Regression/GLM/GLMEstimation.h"

#include <cmath>
#include <type_traits>

#include "Regression/GLM/GLMFamily.h"
#include "Regression/GLM/GLMPreliminary.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Calls visit(familyObject) with a new object of the family code, made in
// `alloc` and destroyed when visit returns or raises; false for a code
// outside 1 .. 7.
template <class V>
bool withGlmFamily(const GLMFitArgs& args, qtk::allocator& alloc, double nbAlpha, V&& visit) {
  const auto with = [&]<class F>(auto&&... extra) {
    const qtk::smart_ptr<F> family = qtk::make_smart<F>(alloc, args, alloc, extra...);
    visit(*family);
    return true;
  };
  switch (args.family) {
    case FAMILY_GAUSSIAN:
      return with.template operator()<Gaussian>();
    case FAMILY_POISSON:
      return with.template operator()<Poisson>();
    case FAMILY_BINOMIAL:
      return with.template operator()<Binomial>();
    case FAMILY_GAMMA:
      return with.template operator()<Gamma>();
    case FAMILY_INVERSE_GAUSSIAN:
      return with.template operator()<InverseGaussian>();
    case FAMILY_NEGATIVE_BINOMIAL:
      // nbAlpha goes to this family alone; without it the object would take its default alpha of
      // 1.
      return with.template operator()<NegativeBinomial>(nbAlpha);
    case FAMILY_ORDINAL:
      return with.template operator()<Ordinal>();
    default:
      return false;
  }
}

// The families whose dispersion is estimated (Student's t for their tests).
bool estimatedDispersion(std::int32_t family) {
  return family == FAMILY_GAUSSIAN || family == FAMILY_GAMMA || family == FAMILY_INVERSE_GAUSSIAN;
}

bool normalTests(std::int32_t family) {
  return family == FAMILY_POISSON || family == FAMILY_BINOMIAL || family == FAMILY_NEGATIVE_BINOMIAL ||
         family == FAMILY_ORDINAL;
}

}  // namespace

GLMEstimation::GLMEstimation(const GLMFitArgs& args, qtk::allocator& alloc)
    : m_args(args), m_alloc(alloc), m_statistics(alloc), m_pValues(alloc), m_bounds(alloc) {}

template <class S>
void GLMEstimation::takeResults(const GLMSolver<S>& s) {
  converged = s.converged;
  iterations = s.iterations;
  phi = s.phi;
  coefficients = &s.coef;
  covariance = &s.covariance;
  standardErrors = &s.stdErr;
  eta = &s.eta;
  mu = &s.mu;
  maxGradient = 0.0;
  conditionNumber = 0.0;
  // Both values are read from the Newton-Raphson type, so this branch is compiled for it alone;
  // other solvers keep the zeros set above.
  if constexpr (std::is_same_v<S, NewtonRaphson>) {
    if (m_args.solver == SOLVER_NEWTON_RAPHSON) {
      maxGradient = static_cast<const NewtonRaphson&>(s).maxGradient;
      conditionNumber = static_cast<const NewtonRaphson&>(s).conditionNumber;
    }
  }
}

void GLMEstimation::summary(double scale) {
  family = m_args.family;
  link = m_args.link;
  solver = m_args.solver;
  quasi = m_args.quasi;
  grouped = m_args.grouped;
  p0 = m_args.numVariables;
  p = m_args.numCovariates;
  levelCount = m_args.numLevels;
  c = m_args.numThresholds;
  if (family == FAMILY_ORDINAL) {
    factorLevels = m_args.responseLevels.empty() ? nullptr : &m_args.responseLevels;
    factorLabels = m_args.responseLabels.empty() ? nullptr : &m_args.responseLabels;
  }
  // For the negative binomial, phi is the size theta, so alpha is its inverse: phi = 2 gives alpha
  // = 0.5. A phi near 0 stands for the Poisson limit and maps to alpha = 0 instead of a division
  // by zero.
  const double nbAlpha = phi < 1e-10 ? 0.0 : 1.0 / phi;
  const bool known = withGlmFamily(m_args, m_alloc, nbAlpha, [&](const auto& fam) {
    using F = std::decay_t<decltype(fam)>;
    if constexpr (std::is_same_v<F, Ordinal>) {
      nullDeviance = 0.0;
      residualDeviance = 0.0;
      loglik = fam.calcloglik(*mu, 0.0);
      // The parameters are p slopes and c thresholds: p = 2, c = 3 and loglik = -50 give 10 + 100
      // = 110.
      aic = 2.0 * static_cast<double>(p + c) - 2.0 * loglik;
    } else {
      nullDeviance = fam.calcDeviance();
      residualDeviance = fam.calcDeviance(*mu);
      double k;
      if constexpr (std::is_same_v<F, Poisson> || std::is_same_v<F, Binomial>) {
        loglik = fam.calcloglik(*mu, 0.0);
        // Counts p slopes and one intercept; the two branches below add one more parameter for
        // theta or the dispersion. With p = 3 the penalty is 8 here and 10 there.
        k = 2.0 * static_cast<double>(p) + 2.0;
      } else if constexpr (std::is_same_v<F, NegativeBinomial>) {
        loglik = fam.calcloglik(*mu, phi);
        k = 2.0 * static_cast<double>(p) + 4.0;
      } else {
        // scale changes the divisor of phi from the residual degrees to n. For a Gaussian fit, RSS
        // / df times df / n is RSS / n, the value its calcloglik assumes.
        loglik = fam.calcloglik(*mu, scale * phi);
        k = 2.0 * static_cast<double>(p) + 4.0;
      }
      aic = k - 2.0 * loglik;
    }
  });
  if (!known) loglik = 0.0;
}

// Reads the family field, which summary(scale) sets, so that call must come first. A family in
// neither test group gets statistics but a null pValues.
void GLMEstimation::waldStatistics(double df) {
  const std::size_t m = coefficients->size();
  const GLMVector& b = *coefficients;
  const GLMVector& se = *standardErrors;
  const bool tests = estimatedDispersion(family);
  const bool normal = normalTests(family);
  if (m_args.outputStatistics) {
    m_statistics.assign(m, 0.0);
    m_pValues.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      const double t = b[i] / se[i];
      m_statistics[i] = t;
      if (normal)
        m_pValues[i] = 2.0 * STAT::pvalueNormalDist(std::fabs(t));
      else if (tests)
        m_pValues[i] = 2.0 * STAT::pvalueTdistReal(std::fabs(t), df);
    }
    statistics = &m_statistics;
    pValues = (normal || tests) ? &m_pValues : nullptr;
  }
  const double a = m_args.significanceLevel;
  // A level of 0 or less leaves bounds null. Level 0.05 uses the 0.975 quantile; with m = 3,
  // entries 0 to 2 are lower bounds and 3 to 5 upper ones.
  if (a > 0) {
    double q = 0.0;
    if (normal)
      q = STAT::normalQuantile(1.0 - a / 2.0);
    else if (tests)
      q = STAT::tQuantile(df, 1.0 - a / 2.0);
    m_bounds.assign(2 * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      m_bounds[i] = b[i] - se[i] * q;
      m_bounds[m + i] = b[i] + se[i] * q;
    }
    bounds = &m_bounds;
  }
}

// ---- IRLS and Newton-Raphson ------------------------------------------------------

template <class S>
void Estimator<S>::init() {
  GLMPreliminary::verifyInputArgs(m_args);
  m_solver = qtk::smart_ptr<S>::make(m_alloc, m_args, m_alloc);
}

template <class S>
void Estimator<S>::estimate() {
  m_solver->fit();
  takeResults(*m_solver);
  // Has to follow takeResults, which sets mu.
  GLMPreliminary::verifyResponse(m_args, *mu, GLMPreliminary::FITTED);
}

template <class S>
void Estimator<S>::summary() {
  const double n = static_cast<double>(m_args.numRows);
  const double cc = static_cast<double>(m_args.numThresholds);
  const double pp = static_cast<double>(m_args.numCovariates);
  const double df = n - cc - pp;
  // Both counts are unsigned, so the test stops a wrap below zero. With n = 100, one threshold and
  // p = 3, the null degrees are 99, the residual degrees 96 and the scale 0.96.
  nullDegree = m_args.numRows >= m_args.numThresholds ? m_args.numRows - m_args.numThresholds : 0;
  residualDegree = df > 0 ? static_cast<std::uint64_t>(df) : 0;
  GLMEstimation::summary(df / n);
  waldStatistics(df);
}

template class Estimator<IRLS>;
template class Estimator<NewtonRaphson>;

// ---- elastic net -----------------------------------------------------------------

void EnetEstimator::init() {
  GLMPreliminary::verifyInputArgs(m_args);
  m_solver = qtk::smart_ptr<Enet>::make(m_alloc, m_args, m_alloc);
}

void EnetEstimator::estimate() {
  m_solver->fit();
  takeResults(*m_solver);
  GLMPreliminary::verifyResponse(m_args, *mu, GLMPreliminary::FITTED);
}

// waldStatistics is not called here, so statistics, pValues and bounds stay null for an
// elastic-net fit.
void EnetEstimator::summary() {
  nullDegree = 0;
  residualDegree = m_solver->activeCount;
  alpha = m_solver->alpha;
  lambda = m_solver->lambda;
  // The log-likelihood at the maximum-likelihood dispersion of the fitted
  // means, as the other solvers report it: phi times its divisor over n
  // (for the Gaussian family RSS / n), so one fit has one log-likelihood
  // and one AIC whatever solver fitted it.
  const double n = static_cast<double>(m_args.numRows);
  GLMEstimation::summary(n > 0 ? enetDispersionDivisor(m_args) / n : 1.0);
  // Set last because the shared summary copies the solver code from the record.
  solver = SOLVER_COORDINATE_DESCENT;
}

// Any code other than the two named cases gets IRLS. The estimator keeps references to args and
// alloc, so both must outlive it.
std::unique_ptr<GLMEstimation> createGLMEstimator(const GLMFitArgs& args, qtk::allocator& alloc) {
  switch (args.solver) {
    case SOLVER_NEWTON_RAPHSON:
      return std::make_unique<Estimator<NewtonRaphson>>(args, alloc);
    case SOLVER_COORDINATE_DESCENT:
      return std::make_unique<EnetEstimator>(args, alloc);
    default:
      return std::make_unique<Estimator<IRLS>>(args, alloc);
  }
}

}  // namespace ZFN_KIB
