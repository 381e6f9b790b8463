#include "Regression/GLM/Cox/CoxNewtonRaphson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace cox {

namespace {

bool coxFinite(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

void coxPseudoInverse(double* A, std::uint64_t p, double* out) {
  if (!coxFinite(A, p * p)) {
    std::fill(out, out + p * p, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  SVDEigen<DenseMatrixRM> svd(DenseMatrixRM(A, p, p));
  const DenseMatrixRM& inv = *svd.matrixInverse();
  for (std::uint64_t i = 0; i < p; ++i)
    for (std::uint64_t j = 0; j < p; ++j) out[i * p + j] = inv(i, j);
}

template <class Policy>
void NewtonRaphson::solve(const Policy&, const CoxGroups& groups) {
  const std::uint64_t p = numCovariates;
  // the fit's working memory, taken once: the previous iterate, the score
  // and information of a step, the step itself, the covariance and the
  // sums of a pass
  beta.assign(p, 0.0);
  qtk::vector<double> old(p, 0.0, alloc), U(p, 0.0, alloc), I(p * p, 0.0, alloc), step(p, 0.0, alloc),
      V(p * p, 0.0, alloc);
  CoxSums sums(p, alloc);
  LSEigen<DenseMatrixRM> newton(p, p, alloc);  // the step's system I delta = U
  bool stepped = false;                        // U and I hold the derivatives of a step
  converged = false;
  iterations = 0;
  bool finite = true;
  while (iterations < maxIteration + 1) {
    kibPollCancel();
    Policy::derivatives(groups, old.data(), sums, U.data(), I.data());
    stepped = true;
    if (!coxFinite(U.data(), p) || !coxFinite(I.data(), p * p)) {
      finite = false;
      break;
    }
    // I delta = U over views of the fit's buffers
    const DenseMatrixRM A(I.data(), p, p);
    const Vector rhs(U.data(), p);
    Vector delta(step.data(), p);
    newton.compute(A);
    newton.solve(rhs, delta);
    for (std::uint64_t i = 0; i < p; ++i) beta[i] = old[i] + step[i];
    if (!coxFinite(beta.data(), p)) {
      finite = false;
      break;
    }
    bool small = true;
    for (std::uint64_t i = 0; i < p; ++i)
      if (!(std::fabs(beta[i] - old[i]) <= (std::fabs(beta[i]) + 1e-8) * tolerance)) small = false;
    if (small) {
      converged = true;
      break;
    }
    std::swap(beta, old);
    ++iterations;
  }
  if (!converged) {
    // beta holds the last finite coefficients: the previous iterate when a
    // step failed, the last step's result when the steps ran out
    if (finite) {
      std::swap(beta, old);
      --iterations;
    } else {
      beta = old;
    }
    KIB_TRACE(TRACE_KIB_COX, 2) << "Newton-Raphson algorithm does not converge after " << iterations << " iterations.";
  }
  if (!stepped || !coxFinite(I.data(), p * p)) Policy::derivatives(groups, beta.data(), sums, U.data(), I.data());
  coxPseudoInverse(I.data(), p, V.data());
  vcm.assign(p * (p + 1) / 2, 0.0);
  se.assign(p, 0.0);
  for (std::uint64_t i = 0; i < p; ++i) {
    for (std::uint64_t j = 0; j <= i; ++j) vcm[i * (i + 1) / 2 + j] = V[i * p + j];
    se[i] = std::sqrt(V[i * p + i]);
  }
}

template void NewtonRaphson::solve(const PartialLikelihood<COX_TIE_BRESLOW>&, const CoxGroups&);
template void NewtonRaphson::solve(const PartialLikelihood<COX_TIE_EFRON>&, const CoxGroups&);

}  // namespace cox
}  // namespace ZFN_KIB
