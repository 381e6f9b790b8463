// The Cox partial likelihood over grouped data, for the Breslow and the Efron
// handling of tied event times.
//
// Grouped data: one group per set of observations sharing a time and a
// status, in ascending time (at a tie of times the event group first); each
// holds the p covariate values of every observation, then the status (1.0
// event, 0.0 censored). The risk set of group g is groups g .. last. Risk-
// score groups hold one risk score per observation instead, then the status.
//
// The risk-set sums S0, S1, S2 are running sums from the last group
// backwards, so one pass costs O(n p^2) whatever the number of groups.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include <qtk/containers.h>

namespace ZFN_KIB {
namespace cox {

enum CoxTie : std::int32_t {
  COX_TIE_BRESLOW = 0,
  COX_TIE_EFRON = 1,
};

// The elements of one group: its observations' values, then its status.
using CoxGroup = std::span<const double>;

// Groups laid end to end in one buffer of the call's allocator: group g is
// the elements starts[g] .. starts[g + 1] - 1.
class CoxGroups {
public:
  explicit CoxGroups(qtk::allocator& alloc) : m_values(alloc), m_starts(1, std::size_t{0}, alloc) {}
  CoxGroups(qtk::allocator& alloc, std::initializer_list<std::initializer_list<double>> groups);

  // Room for `groups` groups of `values` elements in all (statuses
  // included): the appends below then take no memory.
  void reserve(std::size_t groups, std::size_t values);
  // Appends a value to the open group; close() ends it with its status.
  void push(double v) { m_values.push_back(v); }
  void close(double status) {
    m_values.push_back(status);
    m_starts.push_back(m_values.size());
  }

  std::size_t size() const { return m_starts.size() - 1; }
  bool empty() const { return size() == 0; }
  CoxGroup operator[](std::size_t g) const { return {m_values.data() + m_starts[g], m_starts[g + 1] - m_starts[g]}; }
  // Group g's elements for changing them in place.
  std::span<double> values(std::size_t g) { return {m_values.data() + m_starts[g], m_starts[g + 1] - m_starts[g]}; }
  qtk::allocator& allocator() const { return m_values.get_allocator().get_allocator(); }

private:
  qtk::vector<double> m_values;
  qtk::vector<std::size_t> m_starts;
};

// The event groups' status element, truncated, is not 0.
inline bool coxIsEvent(CoxGroup group) { return static_cast<std::int64_t>(group.back()) != 0; }

// The sums one pass over the groups works in (p and p x p doubles), made
// once per fit and reused by every pass.
struct CoxSums {
  CoxSums(std::size_t p, qtk::allocator& alloc)
      : p(p),
        S1(p, 0.0, alloc),
        S2(p * p, 0.0, alloc),
        D1(p, 0.0, alloc),
        D2(p * p, 0.0, alloc),
        sumX(p, 0.0, alloc),
        s1(p, 0.0, alloc) {}
  std::size_t p;
  qtk::vector<double> S1, S2, D1, D2, sumX, s1;
};

// The operations at a coefficient vector beta of sums.p values; U holds p
// values, I p x p (row-major, symmetric).
template <CoxTie Tie>
class PartialLikelihood {
public:
  // Log partial likelihood at beta.
  static double likelihood(const CoxGroups& groups, const double* beta, CoxSums& sums);
  // Score U(beta).
  static void score(const CoxGroups& groups, const double* beta, CoxSums& sums, double* U);
  // Observed information I(beta).
  static void information(const CoxGroups& groups, const double* beta, CoxSums& sums, double* I);
  // Score and information in one pass.
  static void derivatives(const CoxGroups& groups, const double* beta, CoxSums& sums, double* U, double* I);
  // Baseline-hazard increment of group g from risk-score groups (0 for a
  // censored group).
  static double baseHazard(const CoxGroups& riskGroups, std::size_t g);
  // The increments of every group (riskGroups.size() values) in one
  // backward pass.
  static void baseHazards(const CoxGroups& riskGroups, double* out);
};

extern template class PartialLikelihood<COX_TIE_BRESLOW>;
extern template class PartialLikelihood<COX_TIE_EFRON>;

}  // namespace cox
}  // namespace ZFN_KIB
