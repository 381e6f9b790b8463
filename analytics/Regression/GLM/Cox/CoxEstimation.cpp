/*
 * Fits the coefficients and derives the report figures from them. estimate() must run first
 * because it makes the solver; summary() then sets the counts and the stored means that
 * linearPredict() needs. Each group is a flat run of d rows of p covariates followed by one status
 * value, and later groups hold the observations that remain at risk longer. The linear predictors
 * keep that layout with one value per row, serve the concordance first and are then turned into
 * risks for the baseline hazard.
 */
#include "Regression/GLM/Cox/CoxEstimation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

using cox::CoxGroups;

namespace {

// The observations ranked between two polls of the cancel while the
// concordance counts its pairs (millions take a good part of a second).
constexpr std::size_t kPairPollObservations = 65536;

// b' A+ b with A+ the pseudo-inverse of the p x p matrix A.
double coxQuadraticForm(qtk::vector<double>& A, const qtk::vector<double>& b, std::uint64_t p) {
  // The pseudo-inverse keeps the form defined for a singular A; an A that is not finite makes the
  // result NaN, which the chi-squared step in summary() rejects.
  qtk::vector<double> inv(p * p, 0.0, A.get_allocator());
  cox::coxPseudoInverse(A.data(), p, inv.data());
  double s = 0.0;
  for (std::uint64_t i = 0; i < p; ++i)
    for (std::uint64_t j = 0; j < p; ++j) s += b[i] * inv[i * p + j] * b[j];
  return s;
}

// Turns the run-time tie method into a policy type, so `f` is instantiated for both policies; a
// value other than Breslow selects Efron.
template <class F>
void withCoxPolicy(cox::CoxTie tie, F&& f) {
  if (tie == cox::COX_TIE_BRESLOW)
    f(cox::PartialLikelihood<cox::COX_TIE_BRESLOW>());
  else
    f(cox::PartialLikelihood<cox::COX_TIE_EFRON>());
}

}  // namespace

void CoxEstimation::estimate() {
  solver.emplace(args.numCovariates, args.maxIteration, args.tolerance, alloc);
  withCoxPolicy(args.tieMethod, [&](const auto& policy) { solver->solve(policy, *args.groups); });
  converged = solver->converged;
  iter = solver->iterations;
}

// With p = 2 the group {1, 2, 3, 4, 1} has d = (5 - 1) / 2 = 2 rows, (1, 2) and (3, 4), and status
// 1.
CoxGroups CoxEstimation::linearPredict() const {
  const CoxGroups& groups = *args.groups;
  const qtk::vector<double>& beta = solver->getbeta();
  CoxGroups lp(alloc);
  // Room for one predictor per row and one status per group.
  lp.reserve(groups.size(), args.numRows + groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const cox::CoxGroup grp = groups[g];
    const std::size_t d = p == 0 ? 0 : (grp.size() - 1) / p;
    for (std::size_t k = 0; k < d; ++k) {
      double s = 0.0;
      // Covariates and stored means carry the same shift by `centers`, so it cancels in the
      // difference.
      for (std::size_t j = 0; j < p; ++j) s += (grp[k * p + j] - stored[j]) * beta[j];
      lp.push(s);
    }
    lp.close(grp.back());
  }
  return lp;
}

// Goes from the last group to the first, so the tree holds just the predictors of later groups
// when a group is counted. For v = 0.5 against inserted 0.2, 0.5 and 0.9, comparable grows by 3,
// concordant by 1 and tied by 2 - 1 = 1.
void CoxEstimation::countComparablePairs(const CoxGroups& lp, std::uint64_t& concordant, std::uint64_t& tied,
                                         std::uint64_t& comparable) {
  concordant = tied = comparable = 0;
  std::size_t observations = 0;
  for (std::size_t g = 0; g < lp.size(); ++g) observations += lp[g].size() - 1;
  qtk::vector<double> sorted(lp.allocator());
  sorted.reserve(observations);
  // The last value of a group is its status and must not be ranked.
  for (std::size_t g = 0; g < lp.size(); ++g) sorted.insert(sorted.end(), lp[g].begin(), lp[g].end() - 1);
  kibPollCancel();
  std::sort(sorted.begin(), sorted.end());
  kibPollCancel();
  qtk::vector<std::uint64_t> tree(sorted.size() + 1, 0, lp.allocator());  // counts by rank (Fenwick)
  auto prefix = [&](std::size_t rank) {                                   // inserted values of rank < rank
    std::uint64_t s = 0;
    // i & (~i + 1) is the lowest set bit of i: prefix(6) adds tree[6] (ranks 5 and 6), then
    // tree[4] (ranks 1 to 4), and stops at 0.
    for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) s += tree[i];
    return s;
  };
  auto below = [&](double x) { return prefix(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin()); };
  auto atMost = [&](double x) { return prefix(std::upper_bound(sorted.begin(), sorted.end(), x) - sorted.begin()); };
  std::uint64_t inserted = 0;
  KibCancelCounter polls(kPairPollObservations);
  for (std::size_t g = lp.size(); g-- > 0;) {
    const cox::CoxGroup grp = lp[g];
    polls.add(grp.size());
    // Counting comes before inserting, so observations of the same group are never paired with
    // each other. Groups without an event are only inserted.
    if (cox::coxIsEvent(grp))
      for (std::size_t s = 0; s + 1 < grp.size(); ++s) {
        const double v = grp[s];
        comparable += inserted;
        const std::uint64_t less = below(v - 1e-8);
        concordant += less;
        tied += below(v + 1e-8) - atMost(v - 1e-8);
      }
    for (std::size_t s = 0; s + 1 < grp.size(); ++s) {
      // Ranks start at 1 because index 0 would never advance in the update. Equal predictors share
      // the lowest rank of their run, which lets below() leave them out and atMost() include them.
      const std::size_t rank =
          static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), grp[s]) - sorted.begin() + 1);
      // Adds the lowest set bit each time: rank 3 updates the entries 3, 4, 8 and so on.
      for (std::size_t i = rank; i < tree.size(); i += i & (~i + 1)) ++tree[i];
      ++inserted;
    }
  }
}

// `risk` holds exp(linear predictor) per observation. Increments 0.1, 0 and 0.2 become the
// cumulative hazards 0.1, 0.1 and 0.3, and the last survival is exp(-0.3), about 0.74.
void CoxEstimation::baseHazard(const CoxGroups& risk) {
  // the increments first, summed in place
  hazard.assign(risk.size(), 0.0);
  survival.assign(risk.size(), 0.0);
  withCoxPolicy(args.tieMethod, [&](const auto& policy) { policy.baseHazards(risk, hazard.data()); });
  double H = 0.0;
  for (std::size_t g = 0; g < risk.size(); ++g) {
    H += hazard[g];
    hazard[g] = H;
    survival[g] = std::exp(-H);
  }
}

void CoxEstimation::summary() {
  const CoxGroups& groups = *args.groups;
  const qtk::vector<double>& times = *args.times;
  n = args.numRows;
  p = args.numCovariates;
  nevent = 0;
  ntime = groups.empty() ? 0 : 1;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Counts observations, not groups: an event group of three rows adds 3.
    if (static_cast<std::int64_t>(groups[g].back()) == 1) nevent += p == 0 ? 0 : (groups[g].size() - 1) / p;
    // Neighbouring groups may share a time, so times 2, 2 and 5 give ntime = 2.
    if (g >= 1 && std::fabs(times[g] - times[g - 1]) > 1e-8) ++ntime;
  }
  stored.assign(p, 0.0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const cox::CoxGroup grp = groups[g];
    // k % p maps a position in the flat rows to its covariate; the bound leaves out the status.
    for (std::size_t k = 0; k + 1 < grp.size(); ++k) stored[k % p] += grp[k];
  }
  means.assign(p, 0.0);
  for (std::size_t j = 0; j < p; ++j) {
    stored[j] /= static_cast<double>(n);
    means[j] = stored[j] + (args.centers ? (*args.centers)[j] : 0.0);
  }
  const qtk::vector<double>& beta = solver->getbeta();
  const qtk::vector<double>& se = solver->getse();
  const qtk::vector<double> zero(p, 0.0, alloc);
  method = args.tieMethod == cox::COX_TIE_BRESLOW ? "breslow" : "efron";
  qtk::vector<double> U0(p, 0.0, alloc), I0(p * p, 0.0, alloc);
  cox::CoxSums sums(p, alloc);
  // The three passes can share `sums` because each pass clears what it uses. Index 0 is the fitted
  // model and index 1 the model with all coefficients zero, whose score and information feed the
  // score test.
  withCoxPolicy(args.tieMethod, [&](const auto& policy) {
    kibPollCancel();
    loglik[0] = policy.likelihood(groups, beta.data(), sums);
    kibPollCancel();
    loglik[1] = policy.likelihood(groups, zero.data(), sums);
    kibPollCancel();
    policy.derivatives(groups, zero.data(), sums, U0.data(), I0.data());
    kibPollCancel();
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
    // A level of 0.05 gives the 0.975 quantile, about 1.96. `bounds` holds the p lower limits
    // first, then the p upper ones.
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
      // The negated comparison also catches NaN. Throwing inside boostCall sends this failure the
      // same way as one from the distribution function.
      if (!(x >= 0.0)) throw std::domain_error("chi-squared statistic is " + std::to_string(x) + ", but must be >= 0");
      return STAT::pvalueChisqDist(x, df);
    });
  };
  const double nd = static_cast<double>(n);
  testStatistics[0] = 2.0 * (loglik[0] - loglik[1]);
  // With n = 100 and log-likelihoods -40 and -50, the statistic is 20 and R^2 is 1 - exp(-0.2),
  // about 0.18; the second entry is the largest reachable value, 1 - exp(-1), about 0.63.
  rsquare[0] = 1.0 - std::exp(-testStatistics[0] / nd);
  rsquare[1] = 1.0 - std::exp(2.0 * loglik[1] / nd);
  qtk::vector<double> V(p * p, 0.0, alloc);
  const qtk::vector<double>& vcm = solver->getVCM();
  // Unpacks the lower triangle into a full matrix: element (2, 1) is at 2 * 3 / 2 + 1 = 4.
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = 0; j <= i; ++j) V[i * p + j] = V[j * p + i] = vcm[i * (i + 1) / 2 + j];
  testStatistics[1] = coxQuadraticForm(V, beta, p);
  testStatistics[2] = coxQuadraticForm(I0, U0, p);
  for (std::size_t t = 0; t < 3; ++t) testPValues[t] = chisq(testStatistics[t]);

  CoxGroups lp = linearPredict();
  kibPollCancel();
  std::uint64_t K = 0, T = 0, N = 0;
  countComparablePairs(lp, K, T, N);
  kibPollCancel();
  // A tie counts half: 6 concordant and 2 tied of 10 pairs give 0.7. Without comparable pairs the
  // quotient is NaN.
  concordance = (static_cast<double>(K) + 0.5 * static_cast<double>(T)) / static_cast<double>(N);
  if (args.calculateHazard) {
    // Overwrites the predictors in place, so it has to follow the concordance. The status at the
    // end of each group stays as it is, since the hazard still reads it.
    for (std::size_t g = 0; g < lp.size(); ++g) {
      const std::span<double> grp = lp.values(g);
      for (std::size_t k = 0; k + 1 < grp.size(); ++k) grp[k] = std::exp(grp[k]);
    }
    baseHazard(lp);
  }
}

}  // namespace ZFN_KIB
