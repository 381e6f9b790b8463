/*
 * Removes numerical noise from a model, and from the primal values of its variables, in place. The
 * model passes send bounds, right-hand sides and coefficients through one rounding function, and a
 * shared helper rebuilds an expression when a coefficient really changes. The solution pass snaps
 * first and then takes snaps back until the constraints met beforehand are met again, so the
 * primal values must be set before it runs.
 */
#include "vorpex/vorpex_filters.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core_common/CoreUtils.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

// The lower integer is tried first, so with t = 0.5 the value 2.5 becomes 2. With t = 1e-6,
// 2.9999999 gives f = 2, misses the first test and becomes 3. Infinite and NaN values fail both
// tests and come back unchanged.
double snapToInteger(double v, double t) {
  const double f = std::floor(v);
  if (v - f <= t) return f;
  if (f + 1 - v <= t) return f + 1;
  return v;
}

namespace {

// Applies the changed coefficients of one expression at once; the terms keep
// their order, and two terms of one variable are rewritten each on its own.
template <class NewCoefficient>
void rewriteCoefficients(VorpexLinearExpression& e, NewCoefficient next) {
  bool changed = false;
  // Works on a copy, because removeMonomes empties the expression before the terms are added
  // again.
  VorpexMonomVector monoms = e.getMonoms();
  for (VorpexMonom& m : monoms) {
    const double c = next(m.coefficient);
    // NaN differs from itself, so without the second test a NaN coefficient would force a rebuild
    // each time.
    if (!(c == m.coefficient) && !(std::isnan(c) && std::isnan(m.coefficient))) {
      m.coefficient = c;
      changed = true;
    }
  }
  if (!changed) return;
  e.removeMonomes();
  for (const VorpexMonom& m : monoms) e.add(m);
}

class FuzzFilter {
public:
  explicit FuzzFilter(VorpexModel& model)
      : m_model(model), m_eps(model.getFeasibilityTolerance()), m_epsInt(model.getIntegralityTolerance()) {}

  void filterModel() {
    for (auto it = m_model.variables(); it.ok(); ++it) {
      it->setLowerBnd(snapToInteger(it->getLowerBnd(), m_eps));
      it->setUpperBnd(snapToInteger(it->getUpperBnd(), m_eps));
    }
    // A coefficient such as 1e-9 stays, since snapping it to 0 would take the variable out of the
    // row.
    auto coefficient = [this](double c) { return (c == 0.0 || std::fabs(c) <= m_eps) ? c : snapToInteger(c, m_eps); };
    for (auto it = m_model.constraints(); it.ok(); ++it) {
      it->setRhs(snapToInteger(it->getRhs(), m_eps));
      rewriteCoefficients(*it, coefficient);
    }
    if (VorpexObjective* obj = m_model.getObjective()) rewriteCoefficients(*obj, coefficient);
  }

  // Snapping never breaks a constraint that the values met, nor moves the
  // objective's value beyond the feasibility tolerance: a large coefficient
  // turns a tiny change into a large one. Such variables keep their values
  // (for a constraint, all of its variables).
  void filterSolution() {
    std::vector<char> metBefore;
    // Entry k belongs to the k-th active constraint; the restore loop below counts k in the same
    // order.
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) metBefore.push_back(IsRoughlyFulfilled(*it));
    std::unordered_map<const VorpexVariable*, double> cost;
    double objectiveScale = 1.0;
    if (const VorpexObjective* o = m_model.getObjective()) {
      for (const VorpexMonom& m : o->getMonoms())
        if (m.pVar) cost[m.pVar] += m.coefficient;
      // With an objective of 5000 and m_eps = 1e-6, the snap of one variable may shift it by up to
      // 0.005.
      objectiveScale = std::max(1.0, std::fabs(GetValue(*o)));
    }
    std::unordered_map<VorpexVariable*, double> unsnapped;
    for (auto it = m_model.variables(); it.ok(); ++it) {
      const double x = it->getPrimalValue();
      const double snapped = HasDiscreteDomain(*it) ? snapToInteger(x, m_epsInt) : (std::fabs(x) <= m_eps ? 0.0 : x);
      if (snapped == x) continue;
      const auto c = cost.find(&*it);
      if (c != cost.end() && std::fabs(c->second * (snapped - x)) > m_eps * objectiveScale) continue;
      unsnapped.emplace(&*it, x);
      it->setPrimalValue(snapped);
    }
    // Restoring a variable can break a constraint checked earlier in the same pass, so passes
    // repeat until one restores nothing. Each restoring pass erases entries from unsnapped, so the
    // loop ends.
    for (bool restored = !unsnapped.empty(); restored;) {
      restored = false;
      std::size_t k = 0;
      for (auto it = m_model.activeConstraints(); it.ok(); ++it, ++k) {
        if (!metBefore[k] || IsRoughlyFulfilled(*it)) continue;
        for (const VorpexMonom& m : it->getMonoms()) {
          auto old = m.pVar ? unsnapped.find(m.pVar) : unsnapped.end();
          if (old == unsnapped.end()) continue;
          m.pVar->setPrimalValue(old->second);
          unsnapped.erase(old);
          restored = true;
        }
      }
    }
  }

private:
  VorpexModel& m_model;
  double m_eps;
  double m_epsInt;
};

}  // namespace

void fuzzFilterModel(VorpexModel& model) { FuzzFilter(model).filterModel(); }
void fuzzFilterSolution(VorpexModel& model) { FuzzFilter(model).filterSolution(); }

void binaryRoundModel(VorpexModel& model, long long n) {
  // The cast turns a negative n into a huge count, so one comparison rejects both ends.
  if (static_cast<unsigned long long>(n) > 52) return;
  const auto bits = static_cast<unsigned long long>(n);
  auto r = [bits](double v) { return CORE::roundSignificantBits(v, bits); };
  for (auto it = model.variables(); it.ok(); ++it) {
    it->setLowerBnd(r(it->getLowerBnd()));
    it->setUpperBnd(r(it->getUpperBnd()));
  }
  for (auto it = model.constraints(); it.ok(); ++it) {
    it->setRhs(r(it->getRhs()));
    rewriteCoefficients(*it, r);
  }
  if (VorpexObjective* obj = model.getObjective()) rewriteCoefficients(*obj, r);
}

}  // namespace VORPEX
