#include "Regression/GLM/Cox/CoxPartialLikelihood.h"

#include <cmath>

namespace ZFN_KIB {
namespace cox {

namespace {

// One backward pass over the groups: the log-likelihood, the score and the
// information (lower triangle, mirrored at the end), each when asked for.
template <CoxTie Tie>
void coxAccumulate(const CoxGroups& groups, std::span<const double> beta, double* loglik, std::vector<double>* U,
                   std::vector<double>* I) {
  const std::size_t p = beta.size();
  const bool withI = I != nullptr;
  double S0 = 0.0;
  std::vector<double> S1(p, 0.0), S2(withI ? p * p : 0, 0.0);
  std::vector<double> D1(p, 0.0), D2(withI ? p * p : 0, 0.0), sumX(p, 0.0), s1(p, 0.0);
  if (loglik) *loglik = 0.0;
  if (U) U->assign(p, 0.0);
  if (I) I->assign(p * p, 0.0);
  for (std::size_t g = groups.size(); g-- > 0;) {
    const std::vector<double>& grp = groups[g];
    const std::size_t d = p == 0 ? 0 : (grp.size() - 1) / p;
    const bool event = coxIsEvent(grp);
    double D0 = 0.0, sumBX = 0.0;
    std::fill(D1.begin(), D1.end(), 0.0);
    std::fill(D2.begin(), D2.end(), 0.0);
    std::fill(sumX.begin(), sumX.end(), 0.0);
    for (std::size_t k = 0; k < d; ++k) {
      const double* x = grp.data() + k * p;
      double bx = 0.0;
      for (std::size_t j = 0; j < p; ++j) bx += beta[j] * x[j];
      const double r = std::exp(bx);
      D0 += r;
      for (std::size_t j = 0; j < p; ++j) {
        D1[j] += r * x[j];
        if (withI)
          for (std::size_t l = 0; l <= j; ++l) D2[j * p + l] += r * x[j] * x[l];
      }
      if (event) {
        sumBX += bx;
        for (std::size_t j = 0; j < p; ++j) sumX[j] += x[j];
      }
    }
    S0 += D0;
    for (std::size_t j = 0; j < p; ++j) S1[j] += D1[j];
    for (std::size_t t = 0; t < S2.size(); ++t) S2[t] += D2[t];
    if (!event || d == 0) continue;
    if (loglik) *loglik += sumBX;
    if (U)
      for (std::size_t j = 0; j < p; ++j) (*U)[j] += sumX[j];
    // one term of weight d (Breslow) or d terms with the share l / d of
    // the group's own sums removed (Efron)
    const std::size_t terms = Tie == COX_TIE_EFRON ? d : 1;
    const double weight = Tie == COX_TIE_EFRON ? 1.0 : static_cast<double>(d);
    for (std::size_t l = 0; l < terms; ++l) {
      const double f = static_cast<double>(l) / static_cast<double>(d);
      const double s0 = S0 - f * D0;
      for (std::size_t j = 0; j < p; ++j) s1[j] = S1[j] - f * D1[j];
      if (loglik) *loglik -= weight * std::log(s0);
      if (U)
        for (std::size_t j = 0; j < p; ++j) (*U)[j] -= weight * s1[j] / s0;
      if (withI)
        for (std::size_t j = 0; j < p; ++j)
          for (std::size_t m = 0; m <= j; ++m)
            (*I)[j * p + m] += weight * ((S2[j * p + m] - f * D2[j * p + m]) / s0 - s1[j] * s1[m] / (s0 * s0));
    }
  }
  if (withI)
    for (std::size_t j = 0; j < p; ++j)
      for (std::size_t m = 0; m < j; ++m) (*I)[m * p + j] = (*I)[j * p + m];
}

}  // namespace

template <CoxTie Tie>
double PartialLikelihood<Tie>::likelihood(const CoxGroups& groups, std::span<const double> beta) {
  double ll = 0.0;
  coxAccumulate<Tie>(groups, beta, &ll, nullptr, nullptr);
  return ll;
}

template <CoxTie Tie>
std::vector<double> PartialLikelihood<Tie>::score(const CoxGroups& groups, std::span<const double> beta) {
  std::vector<double> U;
  coxAccumulate<Tie>(groups, beta, nullptr, &U, nullptr);
  return U;
}

template <CoxTie Tie>
std::vector<double> PartialLikelihood<Tie>::information(const CoxGroups& groups, std::span<const double> beta) {
  std::vector<double> I;
  coxAccumulate<Tie>(groups, beta, nullptr, nullptr, &I);
  return I;
}

template <CoxTie Tie>
void PartialLikelihood<Tie>::derivatives(const CoxGroups& groups, std::span<const double> beta, std::vector<double>& U,
                                         std::vector<double>& I) {
  coxAccumulate<Tie>(groups, beta, nullptr, &U, &I);
}

namespace {

double coxHazardIncrement(CoxTie tie, double S0, double D0, std::size_t d) {
  if (tie == COX_TIE_BRESLOW) return static_cast<double>(d) / S0;
  double h = 0.0;
  for (std::size_t l = 0; l < d; ++l) h += 1.0 / (S0 - (static_cast<double>(l) / static_cast<double>(d)) * D0);
  return h;
}

double coxGroupSum(const std::vector<double>& grp) {
  double s = 0.0;
  for (std::size_t k = 0; k + 1 < grp.size(); ++k) s += grp[k];
  return s;
}

}  // namespace

template <CoxTie Tie>
double PartialLikelihood<Tie>::baseHazard(const CoxGroups& riskGroups, std::size_t g) {
  if (!coxIsEvent(riskGroups[g])) return 0.0;
  double S0 = 0.0;
  for (std::size_t h = g; h < riskGroups.size(); ++h) S0 += coxGroupSum(riskGroups[h]);
  return coxHazardIncrement(Tie, S0, coxGroupSum(riskGroups[g]), riskGroups[g].size() - 1);
}

template <CoxTie Tie>
std::vector<double> PartialLikelihood<Tie>::baseHazards(const CoxGroups& riskGroups) {
  std::vector<double> out(riskGroups.size(), 0.0);
  double S0 = 0.0;
  for (std::size_t g = riskGroups.size(); g-- > 0;) {
    const double D0 = coxGroupSum(riskGroups[g]);
    S0 += D0;
    if (coxIsEvent(riskGroups[g])) out[g] = coxHazardIncrement(Tie, S0, D0, riskGroups[g].size() - 1);
  }
  return out;
}

template class PartialLikelihood<COX_TIE_BRESLOW>;
template class PartialLikelihood<COX_TIE_EFRON>;

}  // namespace cox
}  // namespace ZFN_KIB
