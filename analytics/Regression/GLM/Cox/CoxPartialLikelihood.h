// The Cox partial likelihood over grouped data, for the Breslow and the Efron
// handling of tied event times.
//
// Grouped data: one vector per group of observations sharing a time and a
// status, in ascending time (at a tie of times the event group first); each
// holds the p covariate values of every observation, then the status (1.0
// event, 0.0 censored). The risk set of group g is groups g .. last. Risk-
// score groups hold one risk score per observation instead, then the status.
//
// The risk-set sums S0, S1, S2 are running sums from the last group
// backwards, so one pass costs O(n p^2) whatever the number of groups.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ZFN_KIB {
namespace cox {

enum CoxTie : std::int32_t {
  COX_TIE_BRESLOW = 0,
  COX_TIE_EFRON = 1,
};

using CoxGroups = std::vector<std::vector<double>>;

// The event groups' status element, truncated, is not 0.
inline bool coxIsEvent(const std::vector<double>& group) { return static_cast<std::int64_t>(group.back()) != 0; }

template <CoxTie Tie>
class PartialLikelihood {
public:
  // Log partial likelihood at beta.
  static double likelihood(const CoxGroups& groups, std::span<const double> beta);
  // Score U(beta), p values.
  static std::vector<double> score(const CoxGroups& groups, std::span<const double> beta);
  // Observed information I(beta), p x p row-major, symmetric.
  static std::vector<double> information(const CoxGroups& groups, std::span<const double> beta);
  // Score and information in one pass.
  static void derivatives(const CoxGroups& groups, std::span<const double> beta, std::vector<double>& U,
                          std::vector<double>& I);
  // Baseline-hazard increment of group g from risk-score groups (0 for a
  // censored group).
  static double baseHazard(const CoxGroups& riskGroups, std::size_t g);
  // The increments of every group in one backward pass.
  static std::vector<double> baseHazards(const CoxGroups& riskGroups);
};

extern template class PartialLikelihood<COX_TIE_BRESLOW>;
extern template class PartialLikelihood<COX_TIE_EFRON>;

}  // namespace cox
}  // namespace ZFN_KIB
