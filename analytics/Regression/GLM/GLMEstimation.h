// GLM estimators: Estimator<IRLS> (solver code 1), Estimator<NewtonRaphson>
// (code 2) and EnetEstimator (code 3) over one abstract base. The driver and
// the folds of the parameter search create one by the solver code of the fit
// record (createGLMEstimator) and call init(), estimate() and summary() in
// that order; afterwards the public fields hold everything the statistics,
// coefficient, covariance and fitted tables take. The result vectors live in
// the solver, which the estimator owns.
#pragma once

#include <cstdint>
#include <memory>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Regression/GLM/Enet.h"
#include "Regression/GLM/GLMFitArgs.h"
#include "Regression/GLM/IRLS.h"
#include "Regression/GLM/NewtonRaphson.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class GLMEstimation {
public:
  GLMEstimation(const GLMFitArgs& args, qtk::allocator& alloc);
  virtual ~GLMEstimation() = default;
  GLMEstimation(const GLMEstimation&) = delete;
  GLMEstimation& operator=(const GLMEstimation&) = delete;

  // Checks the family and link and the response (ERR_KIB_GLM_PARAMETER_MISMATCH,
  // ERR_KIB_GLM_INVALID_RESPONSE "input"), then creates the solver.
  virtual void init() = 0;
  // Fits, takes the solver's results and checks the fitted means
  // (ERR_KIB_GLM_INVALID_RESPONSE "fitted").
  virtual void estimate() = 0;
  // Deviances, log-likelihood, AIC and, for IRLS and Newton-Raphson, the
  // test statistics, p-values and intervals (ERR_KIB_BOOST when the
  // statistics library fails).
  virtual void summary() = 0;

  const GLMFitArgs& args() const { return m_args; }

  // ---- results ----
  std::int32_t family = FAMILY_INVALID;
  std::int32_t link = LINK_INVALID;
  std::int32_t solver = SOLVER_IRLS;
  bool quasi = false, grouped = false, converged = false;
  std::uint64_t p0 = 0, p = 0, levelCount = 0, c = 1;
  std::uint64_t iterations = 0;
  std::uint64_t nullDegree = 0, residualDegree = 0;
  double nullDeviance = 0.0, residualDeviance = 0.0;
  double phi = 0.0, loglik = 0.0, aic = 0.0;
  double maxGradient = 0.0, conditionNumber = 0.0;
  double alpha = 0.0, lambda = 0.0;
  const qtk::vector<std::int32_t>* factorLevels = nullptr;
  const qtk::vector<qtk::string>* factorLabels = nullptr;
  const GLMVector* eta = nullptr;
  const GLMVector* mu = nullptr;
  const GLMVector* coefficients = nullptr;
  const GLMVector* covariance = nullptr;  // packed lower triangle, row by row
  const GLMVector* standardErrors = nullptr;
  // Set only when computed.
  const GLMVector* statistics = nullptr;
  const GLMVector* pValues = nullptr;
  const GLMVector* bounds = nullptr;  // all lower bounds, then all upper bounds

protected:
  // The summary every estimator shares; `scale` multiplies the dispersion
  // the Gaussian, gamma and inverse-Gaussian log-likelihoods see.
  void summary(double scale);
  // Copies the solver's flags and points the result views at its vectors.
  template <class S>
  void takeResults(const GLMSolver<S>& s);
  // Test statistics, p-values and intervals with df residual degrees.
  void waldStatistics(double df);

  const GLMFitArgs& m_args;
  qtk::allocator& m_alloc;
  GLMVector m_statistics, m_pValues, m_bounds;
};

template <class S>
class Estimator : public GLMEstimation {
public:
  using GLMEstimation::GLMEstimation;
  void init() override;
  void estimate() override;
  void summary() override;
  const S& solverObject() const { return *m_solver; }

private:
  qtk::smart_ptr<S> m_solver;  // in the estimator's allocator
};

class EnetEstimator : public GLMEstimation {
public:
  using GLMEstimation::GLMEstimation;
  void init() override;
  void estimate() override;
  void summary() override;
  const Enet& solverObject() const { return *m_solver; }

private:
  qtk::smart_ptr<Enet> m_solver;  // in the estimator's allocator
};

extern template class Estimator<IRLS>;
extern template class Estimator<NewtonRaphson>;

// The estimator of the record's solver code (1, 2 or 3).
std::unique_ptr<GLMEstimation> createGLMEstimator(const GLMFitArgs& args, qtk::allocator& alloc);

}  // namespace ZFN_KIB
