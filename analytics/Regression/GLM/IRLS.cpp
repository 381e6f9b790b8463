/*
 * Fits a generalised linear model by repeated weighted least squares. The family and link of the
 * fit record select one solve instantiation, which hands over to a closed-form fit when there are
 * no covariates. Each step turns the current means and linear predictor into weights and working
 * responses, solves the normal equations for new coefficients and refreshes both vectors for the
 * next step. The negative binomial wraps these steps in outer passes that re-estimate alpha
 * between coefficient fits. Afterwards the coefficients return to the covariates' own scale, and
 * the covariance is built from the weights left by the last step.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/GLM/IRLS.h"

#include <cmath>
#include <type_traits>

#include "Regression/GLM/GLMDispatch.h"
#include "Regression/GLM/GLMPreliminary.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

// True unless some |b_j - old_j| > (|b_j| + 1e-8) tol.
bool irlsConverged(const GLMVector& b, const GLMVector& old, double tol) {
  // A NaN difference makes this comparison false and would pass as converged, so the caller tests
  // allFinite first.
  for (std::size_t j = 0; j < b.size(); ++j)
    if (std::fabs(b[j] - old[j]) > (std::fabs(b[j]) + 1e-8) * tol) return false;
  return true;
}

bool allFinite(const GLMVector& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

void IRLS::fit() {
  const GLMFitArgs& a = args();
  const bool fitted = glmDispatchNonOrdinal(a.family, a.link, [&]<class F, class L>() {
    // the fit's family object, in the solver's allocator
    const qtk::smart_ptr<F> family = qtk::make_smart<F>(allocator(), a, allocator());
    solve(*family, L::instance());
  });
  if (!fitted)
    GLMPreliminary::throwError(a, std::string("GLM: IRLS cannot fit the family ") +
                                      GLMSerialisation::getFamilyName(a.family) + " with the link " +
                                      GLMSerialisation::getLinkName(a.link));
}

template <class F, class L>
void IRLS::solve(const F& family, const L&) {
  constexpr bool negativeBinomial = std::is_same_v<F, NegativeBinomial>;
  const GLMFitArgs& a = args();
  const std::uint64_t n = a.numRows, p = a.numCovariates, k = p + 1;
  // Without covariates the single intercept follows directly from the mean response, so no design
  // or normal equations are built.
  if (p == 0) {
    solveNull(family, L::instance());
    return;
  }
  using Idx = Eigen::Index;
  const GLMVector& y = *a.response;
  coef.assign(k, 0.0);
  mu.assign(n, 0.0);
  eta.assign(n, 0.0);

  // The fit's working memory, asked for before it is taken: the design
  // block, the weights, working responses and variances, the normal
  // equations with X'Wz (n more) and the factorisation.
  kibRequireMemory(allocator(),
                   8.0L * (static_cast<long double>(n) * (k + 4) + 2.0L * k * (k + 2) + 3.0L * k) + 4.0L * k,
                   "GLM IRLS fit");
  // X: intercept column, then the covariates (standardised when asked), one
  // column-major block in the solver's allocator that Eigen works on in place.
  GLMVector block(n * k, 0.0, allocator());
  Eigen::Map<Eigen::MatrixXd> X(block.data(), static_cast<Idx>(n), static_cast<Idx>(k));
  X.col(0).setOnes();
  const bool standardised = a.standardise == 1;
  GLMVector means(p, 0.0, allocator()), sds(p, 0.0, allocator());
  const auto copyDesign = [&] {
    std::copy(a.design->begin(), a.design->begin() + static_cast<std::ptrdiff_t>(n * p), X.data() + n);
  };
  if (standardised) {
    X.rightCols(static_cast<Idx>(p)).setZero();
    impl_kib::standarise(a.design->data(), n, p, X.data() + n, means.data(), sds.data());
  } else {
    copyDesign();
  }

  GLMVector w(n, 0.0, allocator()), z(n, 0.0, allocator());
  // The Gaussian family keeps one variance element in place of one per row.
  GLMVector V(a.family == FAMILY_GAUSSIAN ? 1 : n, 0.0, allocator());
  // The linear predictor is derived after tunemu has had its chance to change the starting means,
  // so eta and mu agree when the first step reads them.
  family.initmu(mu);
  L::tunemu(mu);
  L::mu2eta(mu, eta);

  // These maps hold raw pointers into w, z and eta; resizing one of those vectors during the fit
  // would leave its map dangling.
  const Eigen::Map<const Eigen::VectorXd> wv(w.data(), static_cast<Idx>(n));
  const Eigen::Map<const Eigen::VectorXd> zv(z.data(), static_cast<Idx>(n));
  Eigen::Map<Eigen::VectorXd> etav(eta.data(), static_cast<Idx>(n));
  // the normal equations X'WX b = X'Wz of a step and their LDLT
  // factorisation, taken once for the fit
  GLMVector normal(k * (k + 2) + n, 0.0, allocator());
  // One buffer holds M, rhs, b and wz back to back. With k = 3 and n = 100 they start at elements
  // 0, 9, 12 and 15, and the buffer has 115.
  Eigen::Map<Eigen::MatrixXd> M(normal.data(), static_cast<Idx>(k), static_cast<Idx>(k));
  Eigen::Map<Eigen::VectorXd> rhs(normal.data() + k * k, static_cast<Idx>(k)),
      b(normal.data() + k * (k + 1), static_cast<Idx>(k)), wz(normal.data() + k * (k + 2), static_cast<Idx>(n));
  eigen_decomp::LdltSolver ldlt(static_cast<Idx>(k), allocator());
  GLMVector old(k, 0.0, allocator());
  const auto weights = [&] {
    family.mu2V(mu, V);
    L::calcW(y, eta, V, w);
  };
  // The order matters: V, z and w must be computed from the mu and eta of the previous step before
  // the last two lines overwrite them, and old must take the coefficients before the solution
  // replaces them, or the convergence test would compare a vector with itself.
  const auto step = [&] {
    family.mu2V(mu, V);
    L::calcZ(y, mu, eta, z);
    L::calcW(y, eta, V, w);
    old = coef;
    eigen_matrix_impl::matrixProductATWA(X, wv, M, 1, &allocator());
    // Weighting z first gives X'Wz as a plain product of X' and one vector.
    wz = wv.cwiseProduct(zv);
    eigen_matrix_impl::matrixProductATB(X, wz, rhs, 1);
    ldlt.compute(M);
    ldlt.solve(rhs, b);
    std::copy(b.data(), b.data() + k, coef.begin());
    eigen_matrix_impl::matrixProduct(X, b, etav, 1);
    L::eta2mu(eta, mu);
  };

  // Outer passes: one for every family but the negative binomial, which
  // alternates coefficient fits at fixed alpha with dispersion steps.
  double aPrev = 0.618;
  // Starting alpha at 1 with aPrev at 0.618 leaves a gap of 0.382, so at a tolerance such as 1e-6
  // the first secondIterate call cannot report alpha as stable before it has been estimated.
  if constexpr (negativeBinomial) family.alpha() = 1.0;
  const std::uint64_t maxIt = static_cast<std::uint64_t>(a.maxIteration);
  const std::uint64_t passLimit = maxIt + 1;
  bool met = false, finite = true, stable = false, anyStep = false;
  std::uint64_t pass = 0;
  while (pass < passLimit) {
    std::uint64_t t = 0;
    met = false;
    while (t < maxIt) {
      kibPollCancel();
      step();
      anyStep = true;
      if (!allFinite(coef)) {
        finite = false;
        break;
      }
      // t is not advanced on the step that meets the test: a fit that converges on its third step
      // reports 2 iterations, one that never does reports maxIteration.
      if (irlsConverged(coef, old, a.tolerance)) {
        met = true;
        break;
      }
      ++t;
    }
    if constexpr (negativeBinomial) {
      // The short circuit keeps alpha from being re-estimated with means from a non-finite step. A
      // false result sends the loop into another coefficient fit, starting from the current
      // coefficients and the new alpha.
      stable = finite && secondIterate(family, mu, aPrev, family.alpha());
    } else {
      stable = true;
      iterations = t;
    }
    if (stable || !finite) break;
    ++pass;
  }
  if constexpr (negativeBinomial) iterations = pass;
  // The negative binomial arrives here when alpha still moved after its last allowed pass:
  // maxIteration 25 permits 26 passes and reports 25. Otherwise met refers to the last pass alone,
  // since each pass resets it.
  if (pass >= passLimit) {
    iterations = static_cast<std::uint64_t>(a.maxIteration);
    converged = false;
  } else {
    converged = met && finite && stable;
  }

  // X'WX of the covariates' own scale with the weights of the last step
  // (the starting weights when no step ran), and the coefficients on that
  // scale.
  if (!anyStep) weights();
  // The raw covariates replace the standardised ones in X so that the covariance below matches the
  // rescaled coefficients. With mean 10, deviation 2, standardised slope 4 and intercept 50, the
  // slope becomes 2 and the intercept 50 - 10 * 2 = 30. The slope must be divided first, because
  // the intercept shift uses the rescaled value.
  if (standardised) {
    copyDesign();
    for (std::uint64_t j = 1; j <= p; ++j) {
      if (sds[j - 1] > 0.0) {
        coef[j] /= sds[j - 1];
        coef[0] -= means[j - 1] * coef[j];
      } else {
        coef[j] = 0.0;  // a column without spread carries no information
      }
    }
  }
  eigen_matrix_impl::matrixProductATWA(X, wv, M, 1, &allocator());
  phi = family.calcphi(mu);
  eigen_decomp::RowMatrix full(M);
  kibPollCancel();
  // The pseudoinverse exists even when collinear covariates make X'WX singular, so the covariance
  // step needs no full-rank design.
  const eigen_decomp::RowMatrix P = eigen_decomp::pseudoInverse(full);
  kibPollCancel();
  packCovariance(
      k, [&](std::uint64_t r, std::uint64_t c) { return P(static_cast<Idx>(r), static_cast<Idx>(c)); },
      negativeBinomial ? 1.0 : phi, covariance, stdErr);
}

template <class F, class L>
void IRLS::solveNull(const F& family, const L&) {
  constexpr bool negativeBinomial = std::is_same_v<F, NegativeBinomial>;
  const GLMFitArgs& a = args();
  const std::uint64_t n = a.numRows;
  const GLMVector& y = *a.response;
  coef.assign(1, 0.0);
  mu.assign(n, 0.0);
  eta.assign(n, 0.0);
  converged = n > 0;
  iterations = 1;
  double m = 0.0;
  // Grouped responses hold n trial counts followed by n success counts, and the mean is pooled: 5
  // of 10 and 9 of 30 give 14 / 40 = 0.35, not the 0.4 that averaging the two rates would give.
  if (a.grouped) {
    double trials = 0.0, successes = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
      trials += y[i];
      successes += y[n + i];
    }
    m = successes / trials;
  } else if (!y.empty()) {
    for (double v : y) m += v;
    m /= static_cast<double>(y.size());
  }
  mu.assign(n, m);
  if (L::tunemu(mu)) converged = false;
  // The intercept is taken from mu after tunemu, so it agrees with the means reported; with no
  // rows there is no mu[0] and m is used.
  coef[0] = L::mu2etaOf(n > 0 ? mu[0] : m);
  if constexpr (negativeBinomial) {
    double aPrev = 0.628;
    family.alpha() = 1.0;
    // The return value is dropped because the fitted mean does not depend on alpha here, so no
    // coefficient refit has to follow.
    secondIterate(family, mu, aPrev, family.alpha());
  }
  GLMVector V(a.family == FAMILY_GAUSSIAN ? 1 : n, 0.0, allocator()), w(n, 0.0, allocator());
  family.mu2V(mu, V);
  L::mu2eta(mu, eta);
  L::calcW(y, eta, V, w);
  double s = 0.0;
  for (double v : w) s += v;
  phi = family.calcphi(mu);
  // For an intercept alone X'WX is the sum of the weights: a sum of 10 with phi 1 gives variance
  // 0.1 and standard error about 0.316.
  covariance.assign(1, (1.0 / s) * (negativeBinomial ? 1.0 : phi));
  stdErr.assign(1, std::sqrt(covariance[0]));
  if (!std::isfinite(coef[0])) converged = false;
}

}  // namespace ZFN_KIB
