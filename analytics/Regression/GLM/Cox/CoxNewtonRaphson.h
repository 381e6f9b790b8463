// Newton-Raphson fit of the Cox coefficients from beta = 0: each step solves
// I(beta_old) delta = U(beta_old) by a column-pivoting QR (coordinates beyond
// the numerical rank 0) until every |beta_i - beta_old,i| <= (|beta_i| +
// 1e-8) tol. The covariance is the SVD pseudo-inverse of the information of
// the last step, packed as the lower triangle row by row. A step that leaves
// the coefficients or the score not finite ends the fit unconverged with the
// last finite coefficients. Its vectors and the working memory of a fit
// (made once per fit) come from the allocator it is given.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

#include "Regression/GLM/Cox/CoxPartialLikelihood.h"

namespace ZFN_KIB {
namespace cox {

class NewtonRaphson {
public:
  NewtonRaphson(std::uint64_t numCovariates, std::uint64_t maxIteration, double tolerance, qtk::allocator& alloc)
      : numCovariates(numCovariates),
        maxIteration(maxIteration),
        tolerance(tolerance),
        beta(alloc),
        vcm(alloc),
        se(alloc),
        alloc(alloc) {}

  template <class Policy>
  void solve(const Policy& policy, const CoxGroups& groups);

  const qtk::vector<double>& getbeta() const { return beta; }
  const qtk::vector<double>& getVCM() const { return vcm; }
  const qtk::vector<double>& getse() const { return se; }

  std::uint64_t numCovariates;
  std::uint64_t maxIteration;
  double tolerance;
  qtk::vector<double> beta;
  qtk::vector<double> vcm;
  qtk::vector<double> se;
  bool converged = false;
  std::uint64_t iterations = 0;
  qtk::allocator& alloc;
};

// out = the SVD pseudo-inverse of the symmetric p x p row-major matrix A
// (all NaN for a matrix that is not finite); A is read, not changed.
void coxPseudoInverse(double* A, std::uint64_t p, double* out);

extern template void NewtonRaphson::solve(const PartialLikelihood<COX_TIE_BRESLOW>&, const CoxGroups&);
extern template void NewtonRaphson::solve(const PartialLikelihood<COX_TIE_EFRON>&, const CoxGroups&);

}  // namespace cox
}  // namespace ZFN_KIB
