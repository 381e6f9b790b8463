// Newton-Raphson for the ordinal (cumulative-link) model with the logit,
// probit and complementary log-log links: P(Y_i <= t) = F(theta_t - eta_i),
// eta_i = x_i beta without intercept. Each pass evaluates the analytic
// gradient and Hessian of the log-likelihood and takes the full Newton step;
// the fit has converged when no gradient entry exceeds the tolerance. The
// other families never reach this solver: fit() refuses them before any pass.
//
// Results (GLMSolver): coefficients (the thresholds first), fitted values (the
// probability of each row's observed category), the covariance -pinv(H)
// packed as a lower triangle, standard errors, the dispersion, plus the
// largest gradient entry and the Hessian's condition number of the last pass.
// A gradient that is not finite ends the fit unconverged.
#pragma once

#include "Regression/GLM/GLMSolverBase.h"

namespace ZFN_KIB {

class NewtonRaphson : public GLMSolver<NewtonRaphson> {
public:
  NewtonRaphson(const GLMFitArgs& args, qtk::allocator& alloc) : GLMSolver<NewtonRaphson>(args, alloc) {}

  void fit();

  template <class F, class L>
  void solve(const F& family, const L& link);

  // beta_j /= scales_j, then every threshold loses (beta_j * sign) * means_j.
  static void revert(const double* means, const double* scales, std::uint64_t intercepts, std::uint64_t covariates,
                     int sign, GLMVector& coefficients);

  double maxGradient = -1.0;
  double conditionNumber = 0.0;
};

}  // namespace ZFN_KIB
