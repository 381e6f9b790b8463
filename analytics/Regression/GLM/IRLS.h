// Iteratively reweighted least squares for the Gaussian, Poisson, binomial,
// gamma, inverse-Gaussian and negative-binomial families. One fit per object:
// fit() creates the family object of the fit record and runs solve<F, L>
// for the record's family and link; solve is instantiated only for the pairs
// that can receive a fit (GLMDispatch.h), any other pair is refused before
// any pass.
//
// Results (GLMSolver): coefficients (intercept first, on the covariates' own
// scale), the covariance pinv(X'WX) times the dispersion (the negative
// binomial: unscaled) packed as a lower triangle, the standard errors, the
// linear predictor and the fitted means of the last step, the dispersion, the
// iteration count and the convergence flag. The flag is set only when a step
// met the coefficient test with finite coefficients (and, for the negative
// binomial, the dispersion step found alpha stable); running out of steps or
// a non-finite step is non-convergence.
#pragma once

#include "Regression/GLM/GLMSolverBase.h"

namespace ZFN_KIB {

class IRLS : public GLMSolver<IRLS> {
public:
  IRLS(const GLMFitArgs& args, qtk::allocator& alloc) : GLMSolver<IRLS>(args, alloc) {}

  void fit();

  template <class F, class L>
  void solve(const F& family, const L& link);

private:
  template <class F, class L>
  void solveNull(const F& family, const L& link);
};

}  // namespace ZFN_KIB
