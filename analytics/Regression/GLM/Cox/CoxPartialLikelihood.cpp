/*
 * Computes the Cox log partial likelihood, its score and information, and the baseline hazard
 * increments. Both the likelihood pass and the hazard pass run from the last group to the first,
 * so running sums always cover the current group and all later ones, which is its risk set; the
 * groups must therefore be in ascending time order. The public likelihood and derivative methods
 * only choose the outputs of one shared pass, and the tie method is a template parameter. The
 * caller supplies the working sums and can reuse them between passes.
 */
#include "Regression/GLM/Cox/CoxPartialLikelihood.h"

#include <algorithm>
#include <cmath>

namespace ZFN_KIB {
namespace cox {

// Each inner list must already end with its status value.
CoxGroups::CoxGroups(qtk::allocator& alloc, std::initializer_list<std::initializer_list<double>> groups)
    : CoxGroups(alloc) {
  std::size_t values = 0;
  for (const auto& g : groups) values += g.size();
  reserve(groups.size(), values);
  for (const auto& g : groups) {
    m_values.insert(m_values.end(), g.begin(), g.end());
    // The end of this group is also the start of the next one.
    m_starts.push_back(m_values.size());
  }
}

void CoxGroups::reserve(std::size_t groups, std::size_t values) {
  m_values.reserve(values);
  // A number of groups has one more boundary than groups.
  m_starts.reserve(groups + 1);
}

namespace {

// One backward pass over the groups: the log-likelihood, the score and the
// information (lower triangle, mirrored at the end), each when asked for.
template <CoxTie Tie>
void coxAccumulate(const CoxGroups& groups, const double* beta, CoxSums& sums, double* loglik, double* U, double* I) {
  const std::size_t p = sums.p;
  const bool withI = I != nullptr;
  double S0 = 0.0;
  double *S1 = sums.S1.data(), *S2 = sums.S2.data(), *D1 = sums.D1.data(), *D2 = sums.D2.data(),
         *sumX = sums.sumX.data(), *s1 = sums.s1.data();
  // Zero without the information, which skips the p * p work on S2 and D2 in a likelihood or score
  // pass.
  const std::size_t squares = withI ? p * p : 0;
  std::fill(S1, S1 + p, 0.0);
  std::fill(S2, S2 + squares, 0.0);
  if (loglik) *loglik = 0.0;
  if (U) std::fill(U, U + p, 0.0);
  if (I) std::fill(I, I + p * p, 0.0);
  for (std::size_t g = groups.size(); g-- > 0;) {
    const CoxGroup grp = groups[g];
    const std::size_t d = p == 0 ? 0 : (grp.size() - 1) / p;
    const bool event = coxIsEvent(grp);
    // The D sums cover this group alone and the S sums its whole risk set; Efron's correction
    // needs both.
    double D0 = 0.0, sumBX = 0.0;
    std::fill(D1, D1 + p, 0.0);
    std::fill(D2, D2 + squares, 0.0);
    std::fill(sumX, sumX + p, 0.0);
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
    // The group joins the risk set before its terms are formed, as its own members are at risk at
    // their time. Groups without an event add to the sums too, and only then are skipped.
    S0 += D0;
    for (std::size_t j = 0; j < p; ++j) S1[j] += D1[j];
    for (std::size_t t = 0; t < squares; ++t) S2[t] += D2[t];
    if (!event || d == 0) continue;
    if (loglik) *loglik += sumBX;
    if (U)
      for (std::size_t j = 0; j < p; ++j) U[j] += sumX[j];
    // one term of weight d (Breslow) or d terms with the share l / d of
    // the group's own sums removed (Efron)
    const std::size_t terms = Tie == COX_TIE_EFRON ? d : 1;
    const double weight = Tie == COX_TIE_EFRON ? 1.0 : static_cast<double>(d);
    // With d = 2, S0 = 10 and D0 = 4, Efron subtracts log 10 + log 8, Breslow 2 log 10.
    for (std::size_t l = 0; l < terms; ++l) {
      const double f = static_cast<double>(l) / static_cast<double>(d);
      const double s0 = S0 - f * D0;
      for (std::size_t j = 0; j < p; ++j) s1[j] = S1[j] - f * D1[j];
      if (loglik) *loglik -= weight * std::log(s0);
      if (U)
        for (std::size_t j = 0; j < p; ++j) U[j] -= weight * s1[j] / s0;
      // Adds the risk-weighted covariance of the covariates: the mean of the products less the
      // product of the means.
      if (withI)
        for (std::size_t j = 0; j < p; ++j)
          for (std::size_t m = 0; m <= j; ++m)
            I[j * p + m] += weight * ((S2[j * p + m] - f * D2[j * p + m]) / s0 - s1[j] * s1[m] / (s0 * s0));
    }
  }
  if (withI)
    for (std::size_t j = 0; j < p; ++j)
      for (std::size_t m = 0; m < j; ++m) I[m * p + j] = I[j * p + m];
}

}  // namespace

template <CoxTie Tie>
double PartialLikelihood<Tie>::likelihood(const CoxGroups& groups, const double* beta, CoxSums& sums) {
  double ll = 0.0;
  coxAccumulate<Tie>(groups, beta, sums, &ll, nullptr, nullptr);
  return ll;
}

template <CoxTie Tie>
void PartialLikelihood<Tie>::score(const CoxGroups& groups, const double* beta, CoxSums& sums, double* U) {
  coxAccumulate<Tie>(groups, beta, sums, nullptr, U, nullptr);
}

template <CoxTie Tie>
void PartialLikelihood<Tie>::information(const CoxGroups& groups, const double* beta, CoxSums& sums, double* I) {
  coxAccumulate<Tie>(groups, beta, sums, nullptr, nullptr, I);
}

// One pass gives both outputs, so the exponentials and risk sums are computed once per Newton
// step.
template <CoxTie Tie>
void PartialLikelihood<Tie>::derivatives(const CoxGroups& groups, const double* beta, CoxSums& sums, double* U,
                                         double* I) {
  coxAccumulate<Tie>(groups, beta, sums, nullptr, U, I);
}

namespace {

// For d = 2, S0 = 10 and D0 = 4, Breslow gives 2 / 10 = 0.2 and Efron 1 / 10 + 1 / 8 = 0.225.
double coxHazardIncrement(CoxTie tie, double S0, double D0, std::size_t d) {
  if (tie == COX_TIE_BRESLOW) return static_cast<double>(d) / S0;
  double h = 0.0;
  for (std::size_t l = 0; l < d; ++l) h += 1.0 / (S0 - (static_cast<double>(l) / static_cast<double>(d)) * D0);
  return h;
}

// Leaves out the status at the end of the group.
double coxGroupSum(CoxGroup grp) {
  double s = 0.0;
  for (std::size_t k = 0; k + 1 < grp.size(); ++k) s += grp[k];
  return s;
}

}  // namespace

// Sums the risk set anew for a single group; baseHazards() gives the same increments for all
// groups in one pass.
template <CoxTie Tie>
double PartialLikelihood<Tie>::baseHazard(const CoxGroups& riskGroups, std::size_t g) {
  if (!coxIsEvent(riskGroups[g])) return 0.0;
  double S0 = 0.0;
  for (std::size_t h = g; h < riskGroups.size(); ++h) S0 += coxGroupSum(riskGroups[h]);
  return coxHazardIncrement(Tie, S0, coxGroupSum(riskGroups[g]), riskGroups[g].size() - 1);
}

template <CoxTie Tie>
void PartialLikelihood<Tie>::baseHazards(const CoxGroups& riskGroups, double* out) {
  double S0 = 0.0;
  for (std::size_t g = riskGroups.size(); g-- > 0;) {
    const double D0 = coxGroupSum(riskGroups[g]);
    S0 += D0;
    // A group without an event gets 0, but its risk already counts in S0 for the earlier groups.
    out[g] = coxIsEvent(riskGroups[g]) ? coxHazardIncrement(Tie, S0, D0, riskGroups[g].size() - 1) : 0.0;
  }
}

// The member templates are defined in this source file, so both tie methods are instantiated here
// for other units to link against.
template class PartialLikelihood<COX_TIE_BRESLOW>;
template class PartialLikelihood<COX_TIE_EFRON>;

}  // namespace cox
}  // namespace ZFN_KIB
