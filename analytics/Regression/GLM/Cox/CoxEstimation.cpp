#include "Regression/GLM/Cox/CoxEstimation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {

using cox::CoxGroups;

namespace {

// b' A+ b with A+ the pseudo-inverse of the p x p matrix A.
double coxQuadraticForm(const std::vector<double>& A, std::span<const double> b, std::uint64_t p) {
  const std::vector<double> inv = cox::coxPseudoInverse(A, p);
  double s = 0.0;
  for (std::uint64_t i = 0; i < p; ++i)
    for (std::uint64_t j = 0; j < p; ++j) s += b[i] * inv[i * p + j] * b[j];
  return s;
}

template <class F>
void withCoxPolicy(cox::CoxTie tie, F&& f) {
  if (tie == cox::COX_TIE_BRESLOW)
    f(cox::PartialLikelihood<cox::COX_TIE_BRESLOW>());
  else
    f(cox::PartialLikelihood<cox::COX_TIE_EFRON>());
}

}  // namespace

void CoxEstimation::estimate() {
  solver = std::make_unique<cox::NewtonRaphson>(args.numCovariates, args.maxIteration, args.tolerance, *m_allocator);
  withCoxPolicy(args.tieMethod, [&](const auto& policy) { solver->solve(policy, *args.groups); });
  converged = solver->converged;
  iter = solver->iterations;
}

CoxGroups CoxEstimation::linearPredict() const {
  const CoxGroups& groups = *args.groups;
  const qtk::vector<double>& beta = solver->getbeta();
  CoxGroups lp;
  lp.reserve(groups.size());
  for (const auto& grp : groups) {
    const std::size_t d = p == 0 ? 0 : (grp.size() - 1) / p;
    std::vector<double> out(d + 1, 0.0);
    for (std::size_t k = 0; k < d; ++k) {
      double s = 0.0;
      for (std::size_t j = 0; j < p; ++j) s += (grp[k * p + j] - stored[j]) * beta[j];
      out[k] = s;
    }
    out[d] = grp.back();
    lp.push_back(std::move(out));
  }
  return lp;
}

void CoxEstimation::countComparablePairs(const CoxGroups& lp, std::uint64_t& concordant, std::uint64_t& tied,
                                         std::uint64_t& comparable) {
  concordant = tied = comparable = 0;
  std::vector<double> sorted;
  for (const auto& grp : lp) sorted.insert(sorted.end(), grp.begin(), grp.end() - 1);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint64_t> tree(sorted.size() + 1, 0);  // counts by rank (Fenwick)
  auto prefix = [&](std::size_t rank) {                   // inserted values of rank < rank
    std::uint64_t s = 0;
    for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) s += tree[i];
    return s;
  };
  auto below = [&](double x) { return prefix(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin()); };
  auto atMost = [&](double x) { return prefix(std::upper_bound(sorted.begin(), sorted.end(), x) - sorted.begin()); };
  std::uint64_t inserted = 0;
  for (std::size_t g = lp.size(); g-- > 0;) {
    const auto& grp = lp[g];
    if (cox::coxIsEvent(grp))
      for (std::size_t s = 0; s + 1 < grp.size(); ++s) {
        const double v = grp[s];
        comparable += inserted;
        const std::uint64_t less = below(v - 1e-8);
        concordant += less;
        tied += below(v + 1e-8) - atMost(v - 1e-8);
      }
    for (std::size_t s = 0; s + 1 < grp.size(); ++s) {
      const std::size_t rank =
          static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), grp[s]) - sorted.begin() + 1);
      for (std::size_t i = rank; i < tree.size(); i += i & (~i + 1)) ++tree[i];
      ++inserted;
    }
  }
}

void CoxEstimation::baseHazard(const CoxGroups& risk) {
  std::vector<double> inc;
  withCoxPolicy(args.tieMethod, [&](const auto& policy) { inc = policy.baseHazards(risk); });
  hazard.assign(inc.size(), 0.0);
  survival.assign(inc.size(), 0.0);
  double H = 0.0;
  for (std::size_t g = 0; g < inc.size(); ++g) {
    H += inc[g];
    hazard[g] = H;
    survival[g] = std::exp(-H);
  }
}

void CoxEstimation::summary() {
  const CoxGroups& groups = *args.groups;
  const std::vector<double>& times = *args.times;
  n = args.numRows;
  p = args.numCovariates;
  nevent = 0;
  ntime = groups.empty() ? 0 : 1;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (static_cast<std::int64_t>(groups[g].back()) == 1) nevent += p == 0 ? 0 : (groups[g].size() - 1) / p;
    if (g >= 1 && std::fabs(times[g] - times[g - 1]) > 1e-8) ++ntime;
  }
  stored.assign(p, 0.0);
  for (const auto& grp : groups)
    for (std::size_t k = 0; k + 1 < grp.size(); ++k) stored[k % p] += grp[k];
  means.assign(p, 0.0);
  for (std::size_t j = 0; j < p; ++j) {
    stored[j] /= static_cast<double>(n);
    means[j] = stored[j] + (args.centers ? (*args.centers)[j] : 0.0);
  }
  const qtk::vector<double>& beta = solver->getbeta();
  const qtk::vector<double>& se = solver->getse();
  const std::vector<double> zero(p, 0.0);
  method = args.tieMethod == cox::COX_TIE_BRESLOW ? "breslow" : "efron";
  std::vector<double> U0, I0;
  withCoxPolicy(args.tieMethod, [&](const auto& policy) {
    loglik[0] = policy.likelihood(groups, beta);
    loglik[1] = policy.likelihood(groups, zero);
    policy.derivatives(groups, zero, U0, I0);
  });
  aic[0] = -2.0 * loglik[0] + 2.0 * static_cast<double>(p);
  aic[1] = -2.0 * loglik[1] + 2.0 * static_cast<double>(p);
  if (args.outputStatistics) {
    zValues.assign(p, 0.0);
    pValues.assign(p, 0.0);
    for (std::size_t k = 0; k < p; ++k) {
      zValues[k] = beta[k] / se[k];
      pValues[k] = 2.0 * STAT::normalCdf(-std::fabs(zValues[k]));
    }
  }
  if (args.significanceLevel > 0) {
    const double q = STAT::normalQuantile(1.0 - args.significanceLevel * 0.5);
    bounds.assign(2 * p, 0.0);
    for (std::size_t k = 0; k < p; ++k) {
      bounds[k] = beta[k] - se[k] * q;
      bounds[p + k] = beta[k] + se[k] * q;
    }
  }
  const auto df = static_cast<std::uint32_t>(p);
  // a negative or undefined statistic is outside the distribution's domain
  const auto chisq = [&](double x) {
    return STAT::boostCall([&] {
      if (!(x >= 0.0)) throw std::domain_error("chi-squared statistic is " + std::to_string(x) + ", but must be >= 0");
      return STAT::pvalueChisqDist(x, df);
    });
  };
  const double nd = static_cast<double>(n);
  testStatistics[0] = 2.0 * (loglik[0] - loglik[1]);
  rsquare[0] = 1.0 - std::exp(-testStatistics[0] / nd);
  rsquare[1] = 1.0 - std::exp(2.0 * loglik[1] / nd);
  std::vector<double> V(p * p, 0.0);
  const qtk::vector<double>& vcm = solver->getVCM();
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = 0; j <= i; ++j) V[i * p + j] = V[j * p + i] = vcm[i * (i + 1) / 2 + j];
  testStatistics[1] = coxQuadraticForm(V, beta, p);
  testStatistics[2] = coxQuadraticForm(I0, U0, p);
  for (std::size_t t = 0; t < 3; ++t) testPValues[t] = chisq(testStatistics[t]);

  CoxGroups lp = linearPredict();
  std::uint64_t K = 0, T = 0, N = 0;
  countComparablePairs(lp, K, T, N);
  concordance = (static_cast<double>(K) + 0.5 * static_cast<double>(T)) / static_cast<double>(N);
  if (args.calculateHazard) {
    for (auto& grp : lp)
      for (std::size_t k = 0; k + 1 < grp.size(); ++k) grp[k] = std::exp(grp[k]);
    baseHazard(lp);
  }
}

}  // namespace ZFN_KIB
