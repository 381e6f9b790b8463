// Newton-Raphson fit of the Cox coefficients from beta = 0: each step solves
// I(beta_old) delta = U(beta_old) by a column-pivoting QR (coordinates beyond
// the numerical rank 0) until every |beta_i - beta_old,i| <= (|beta_i| +
// 1e-8) tol. The covariance is the SVD pseudo-inverse of the information of
// the last step, packed as the lower triangle row by row. A step that leaves
// the coefficients or the score not finite ends the fit unconverged with the
// last finite coefficients. The coefficients, their covariance and standard
// errors come from the allocator the solver is made with (the call's).
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

#include "Regression/GLM/Cox/CoxPartialLikelihood.h"

namespace ZFN_KIB {
namespace cox {

class NewtonRaphson {
public:
  NewtonRaphson(std::uint64_t numCovariates, std::uint64_t maxIteration, double tolerance, qtk::allocator& allocator)
      : numCovariates(numCovariates),
        maxIteration(maxIteration),
        tolerance(tolerance),
        beta(allocator),
        vcm(allocator),
        se(allocator),
        m_allocator(&allocator) {}

  template <class Policy>
  void solve(const Policy& policy, const CoxGroups& groups);

  const qtk::vector<double>& getbeta() const { return beta; }
  const qtk::vector<double>& getVCM() const { return vcm; }
  const qtk::vector<double>& getse() const { return se; }
  qtk::allocator& allocator() const { return *m_allocator; }

  std::uint64_t numCovariates;
  std::uint64_t maxIteration;
  double tolerance;
  qtk::vector<double> beta;
  qtk::vector<double> vcm;
  qtk::vector<double> se;
  bool converged = false;
  std::uint64_t iterations = 0;

private:
  qtk::allocator* m_allocator;
};

// The SVD pseudo-inverse of a symmetric p x p row-major matrix (all NaN for
// a matrix that is not finite).
std::vector<double> coxPseudoInverse(const std::vector<double>& A, std::uint64_t p);

extern template void NewtonRaphson::solve(const PartialLikelihood<COX_TIE_BRESLOW>&, const CoxGroups&);
extern template void NewtonRaphson::solve(const PartialLikelihood<COX_TIE_EFRON>&, const CoxGroups&);

}  // namespace cox
}  // namespace ZFN_KIB
