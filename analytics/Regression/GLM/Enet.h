// Elastic-net GLM by cyclic coordinate descent on the weighted quadratic
// approximation of the log-likelihood, along a decreasing geometric path of
// penalty values (or one given value), with warm starts, strong-rule
// screening, an active list and a sufficient-decrease line search with step
// halving. It minimises, on the standardised covariates,
//
//     D(mu) / (2 n phi) + lambda (alpha |beta|_1 + (1 - alpha) / 2 |beta|^2)
//
// with D the family's deviance (grouped binomial rows weighted by their
// trials), phi the dispersion of the working weights (1 for the Poisson,
// binomial and negative-binomial families) and the intercept unpenalised;
// the negative binomial re-estimates alpha in turn with the penalised fit.
// One template for all families but the ordinal one; fit() refuses the pairs
// that cannot receive a fit before any sweep.
//
// Results (GLMSolver): coefficients on the covariates' own scale, the
// covariance pinv(Z' W Z) of Z = [1 | X] at the final weights and its
// standard errors, the fitted means and linear predictor, the dispersion,
// the sweep count and the convergence flag (false when the sweep budget ran
// out); plus activeCount, nullDeviance, lastDeviance, alpha and lambda of
// the last penalty value reached.
#pragma once

#include <cstdint>

#include "Regression/GLM/GLMSolverBase.h"

namespace ZFN_KIB {

class Enet : public GLMSolver<Enet> {
public:
  Enet(const GLMFitArgs& args, qtk::allocator& alloc) : GLMSolver<Enet>(args, alloc) {}

  void fit();

  template <class F, class L>
  void solve(const F& family, const L& link);

  // One cyclic sweep over the strong set (flag != 0), coordinates 1 .. p in
  // order: soft-thresholded, ridge-shrunk update of beta_j from the working
  // residual r; a change of at least 1e-10 is applied to r and eta, raises
  // dlx to xv_j d^2 when larger and enters j into the active list A (pos_j
  // its 1-based place) at its first change.
  // The factor between consecutive penalty values of a path of K values
  // ending at about ratio times the largest: max(ratio, 1e-6)^(1 / (K - 1)).
  static double pathFactor(std::uint64_t K, double ratio);

  static void updatebeta(const qtk::vector<std::uint64_t>& strong, const double* Xs, const GLMVector& xv,
                         const GLMVector& w, double lasso, double ridge, double& dlx, std::uint64_t& activeCount,
                         qtk::vector<std::uint64_t>& pos, qtk::vector<std::uint64_t>& active, GLMVector& beta,
                         GLMVector& eta, GLMVector& r);

  // The line search's penalty norms of beta_1 .. beta_p (the intercept,
  // unpenalised, does not enter): sum |beta_j| and sum beta_j^2.
  struct PenaltyNorms {
    double l1 = 0.0, l2 = 0.0;
  };
  static PenaltyNorms normsOf(const GLMVector& beta);

  // The line search's test of a point (beta with the intercept b0) against
  // the start of the outer iteration (betaOld, the log-likelihood loglikOld),
  // on the per-row scale of the penalised objective -loglik / n + penalty:
  //     Q = (-(loglik - loglikOld) / n + dP) - 0.01 (delta / n + dP) <= 0,
  // dP = lasso (L1 - kept L1) + ridge / 2 (L2 - kept L2) against the norms
  // of the last accepted point, delta = (-0) b0 - U . (beta - betaOld) with U
  // the covariates' score at the point under test. Q not a number fails.
  static bool sufficientDecrease(double loglik, double loglikOld, std::uint64_t n, const GLMVector& U,
                                 const GLMVector& beta, const GLMVector& betaOld, double b0, double lasso, double ridge,
                                 const PenaltyNorms& kept);

  std::uint64_t activeCount = 0;
  double nullDeviance = 0.0;
  double lastDeviance = 0.0;
  double alpha = 0.0;
  double lambda = 0.0;
};

}  // namespace ZFN_KIB
