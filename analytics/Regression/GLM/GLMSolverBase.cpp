#include "Regression/GLM/GLMSolverBase.h"

#include <cmath>

namespace ZFN_KIB {

bool GLMSolverBase::secondIterate(const NegativeBinomial& family, const GLMVector& mu, double& aPrev, double& a) const {
  const GLMFitArgs& fit = *m_args;
  if (fit.maxIteration == -1) return true;
  const double tol = fit.tolerance;
  const auto stable = [&] { return (std::fabs(a) + 1e-8) * tol > std::fabs(a - aPrev); };
  if (stable()) return true;  // alpha did not move since the previous call
  const std::uint64_t limit = static_cast<std::uint64_t>(fit.maxIteration) + 1;
  for (std::uint64_t k = 0; k < limit; ++k) {
    double next = a;
    if (a >= kGlmEps) {
      const double S = family.calcScoring(mu, a), H = family.calcDiffScoring(mu, a);
      // alpha and alphaPrev stay apart: the next call steps again
      if (!std::isfinite(S) || !std::isfinite(H)) return false;
      // a Newton step where the log-likelihood is concave and the step
      // keeps alpha positive; otherwise alpha doubles or halves towards
      // the maximum
      const double newton = a - S / H;
      next = H < 0.0 && newton > 0.0 ? newton : (S > 0.0 ? 2.0 * a : 0.5 * a);
    }
    aPrev = a;
    a = next;
    if (stable()) break;
  }
  return false;
}

}  // namespace ZFN_KIB
