// The state every GLM solver leaves for its estimator: iterations, the
// convergence flag, the dispersion and the five result vectors
// (coefficients with the intercepts first, the packed lower triangle of their
// covariance, standard errors, linear predictor and fitted means), plus the
// end-of-pass step of the negative-binomial dispersion.
#pragma once

#include <cmath>
#include <cstdint>

#include <qtk/allocator.h>

#include "Regression/GLM/GLMFamily.h"
#include "Regression/GLM/GLMFitArgs.h"

namespace ZFN_KIB {

class GLMSolverBase {
public:
  const GLMFitArgs& args() const { return *m_args; }

  // End of an outer pass. Every family but the negative binomial: nothing to
  // re-estimate, true.
  template <class F>
  bool secondIterate(const F&, const GLMVector&, double&, double&) const {
    return true;
  }
  // Negative binomial: true at once when alpha did not move since the
  // previous call (|a - aPrev| < (|a| + 1e-8) tol) or maxIteration is -1;
  // otherwise Newton steps on the log-likelihood in alpha with the means held
  // fixed, until alpha is stable or maxIteration + 1 steps were made, and
  // false: the caller fits the coefficients once more with the new alpha and
  // calls again. A Newton step that would leave alpha non-positive, or a
  // point where the log-likelihood is not concave in alpha, doubles or
  // halves alpha instead (so the variances stay positive; alpha below 1e-10
  // is the Poisson limit and stays); a score that is not finite leaves alpha
  // and aPrev as they were and is never stable, so the passes run out
  // unconverged.
  bool secondIterate(const NegativeBinomial& family, const GLMVector& mu, double& aPrev, double& a) const;

protected:
  explicit GLMSolverBase(const GLMFitArgs& args) : m_args(&args) {}
  const GLMFitArgs* m_args;

public:
  std::uint64_t iterations = 0;
};

template <class S>
class GLMSolver : public GLMSolverBase {
public:
  virtual ~GLMSolver() = default;
  GLMSolver(const GLMSolver&) = delete;
  GLMSolver& operator=(const GLMSolver&) = delete;

  bool converged = false;
  double phi = 0.0;
  GLMVector coef;
  GLMVector covariance;
  GLMVector stdErr;
  GLMVector eta;
  GLMVector mu;

  qtk::allocator& allocator() const { return m_allocator; }

protected:
  GLMSolver(const GLMFitArgs& args, qtk::allocator& alloc)
      : GLMSolverBase(args), coef(alloc), covariance(alloc), stdErr(alloc), eta(alloc), mu(alloc), m_allocator(alloc) {}

private:
  qtk::allocator& m_allocator;
};

// Packs the symmetric k x k matrix `full(u, v)` (any callable) times `scale`
// as the lower triangle row by row into cov, and the square roots of the
// diagonal into se (NaN for a negative diagonal).
template <class Full>
void packCovariance(std::uint64_t k, const Full& full, double scale, GLMVector& cov, GLMVector& se) {
  cov.assign(k * (k + 1) / 2, 0.0);
  se.assign(k, 0.0);
  std::uint64_t t = 0;
  for (std::uint64_t u = 0; u < k; ++u) {
    for (std::uint64_t v = 0; v <= u; ++v) cov[t++] = full(v, u) * scale;
    se[u] = std::sqrt(cov[t - 1]);
  }
}

}  // namespace ZFN_KIB
