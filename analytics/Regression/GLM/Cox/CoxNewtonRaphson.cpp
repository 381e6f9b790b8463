#include "Regression/GLM/Cox/CoxNewtonRaphson.h"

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

bool coxFinite(std::span<const double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

std::vector<double> coxPseudoInverse(const std::vector<double>& A, std::uint64_t p) {
  if (!coxFinite(A)) return std::vector<double>(p * p, std::numeric_limits<double>::quiet_NaN());
  DenseMatrixRM m(p, p);
  for (std::uint64_t i = 0; i < p; ++i)
    for (std::uint64_t j = 0; j < p; ++j) m(i, j) = A[i * p + j];
  SVDEigen<DenseMatrixRM> svd(m);
  const DenseMatrixRM& inv = *svd.matrixInverse();
  std::vector<double> out(p * p, 0.0);
  for (std::uint64_t i = 0; i < p; ++i)
    for (std::uint64_t j = 0; j < p; ++j) out[i * p + j] = inv(i, j);
  return out;
}

template <class Policy>
void NewtonRaphson::solve(const Policy&, const CoxGroups& groups) {
  const std::uint64_t p = numCovariates;
  beta.assign(p, 0.0);
  qtk::vector<double> old(p, 0.0, *m_allocator);
  std::vector<double> U, I;
  converged = false;
  iterations = 0;
  bool finite = true;
  while (iterations < maxIteration + 1) {
    kibPollCancel();
    Policy::derivatives(groups, old, U, I);
    if (!coxFinite(U) || !coxFinite(I)) {
      finite = false;
      break;
    }
    DenseMatrixRM A(p, p);
    Vector rhs(p), delta(p);
    for (std::uint64_t i = 0; i < p; ++i) {
      rhs(i, 0) = U[i];
      for (std::uint64_t j = 0; j < p; ++j) A(i, j) = I[i * p + j];
    }
    LSEigen<DenseMatrixRM>(A).solve(rhs, delta);
    for (std::uint64_t i = 0; i < p; ++i) beta[i] = old[i] + delta(i, 0);
    if (!coxFinite(beta)) {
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
  if (I.size() != p * p || !coxFinite(I)) Policy::derivatives(groups, beta, U, I);
  const std::vector<double> V = coxPseudoInverse(I, p);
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
