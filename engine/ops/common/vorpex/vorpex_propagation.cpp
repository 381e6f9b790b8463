/*
 * Tightens variable bounds from a constraint's right-hand side and does the closing steps of a
 * presolve, changing the model in place. For a constraint, the range of the whole left side is set
 * against the range of one term to see how far that term may go, and dividing by the coefficient
 * gives a bound of its variable. The objective steps work through fixed variables: what
 * propagateObjective fixes can be folded into the constant by a later
 * removeRedundantMonomesFromObjective.
 */
#include "vorpex/vorpex_propagation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

namespace {

class PropagateConstraintRhsToLhsImpl {
public:
  explicit PropagateConstraintRhsToLhsImpl(VorpexLinearConstraint& cst) : m_cst(cst) {}

  void operator()() {
    const double r = m_cst.getRhs();
    switch (m_cst.getSense()) {
      case VorpexLinearConstraint::leq:
        propagateUpperBoundToLhs(r);
        break;
      case VorpexLinearConstraint::geq:
        propagateLowerBoundToLhs(r);
        break;
      case VorpexLinearConstraint::equal:
        propagateUpperBoundToLhs(r);
        propagateLowerBoundToLhs(r);
        break;
      default:
        break;
    }
  }

private:
  // Works on a copy of the terms: the bound changes do not touch them.
  void propagateLowerBoundToLhs(double r) {
    const VorpexMonomVector monoms = m_cst.getMonoms();
    if (monoms.size() == 1) return propagateLowerBound(r, monoms[0]);
    // M is the largest value the left side can take. With x + y >= 8 and both in [0, 5], M is 10,
    // so x may fall short of its 5 by at most 10 - 8 = 2 and gets the lower bound 3. Tightening
    // moves the other end of a term's range, so M stays right through the loop.
    const double M = GetDomainMax(m_cst);
    for (const VorpexMonom& m : monoms) {
      if (m.coefficient == 0) continue;
      const double mx = GetDomainMax(m);
      if (IsFiniteValue(mx) && IsFiniteValue(M) && IsFiniteValue(r)) propagateLowerBound(mx - (M - r), m);
    }
  }
  void propagateUpperBoundToLhs(double r) {
    const VorpexMonomVector monoms = m_cst.getMonoms();
    if (monoms.size() == 1) return propagateUpperBound(r, monoms[0]);
    // Mirror case with the smallest left side N: for 2x + 3y <= 12 and x, y >= 0, N is 0, which
    // gives x <= 6 and y <= 4.
    const double N = GetDomainMin(m_cst);
    for (const VorpexMonom& m : monoms) {
      if (m.coefficient == 0) continue;
      const double mn = GetDomainMin(m);
      if (IsFiniteValue(mn) && IsFiniteValue(N) && IsFiniteValue(r)) propagateUpperBound((r - N) + mn, m);
    }
  }
  static void propagateLowerBound(double b, const VorpexMonom& m) {
    // Dividing by a negative coefficient turns the inequality round: -2x >= 6 becomes x <= -3.
    if (m.coefficient > 0)
      propagateLowerBound(b / m.coefficient, *m.pVar);
    else if (m.coefficient < 0)
      propagateUpperBound(b / m.coefficient, *m.pVar);
  }
  static void propagateUpperBound(double b, const VorpexMonom& m) {
    if (m.coefficient > 0)
      propagateUpperBound(b / m.coefficient, *m.pVar);
    else if (m.coefficient < 0)
      propagateLowerBound(b / m.coefficient, *m.pVar);
  }
  static void propagateLowerBound(double b, VorpexVariable& x) {
    if (x.getLowerBnd() > x.getUpperBnd()) return;
    // Capped at the upper bound, so a b beyond it fixes the variable there instead of emptying its
    // domain. A NaN b changes nothing here, as std::max then returns its first argument.
    x.setLowerBnd(std::min(x.getUpperBnd(), std::max(x.getLowerBnd(), b)));
    x.setLowerBnd(GetDomainMin(x));
    if (!HasDiscreteDomain(x) &&
        isRoughlyEqual(x.getLowerBnd(), x.getUpperBnd(), x.getModel().getFeasibilityTolerance()))
      x.setLowerBnd(x.getUpperBnd());
  }
  static void propagateUpperBound(double b, VorpexVariable& x) {
    if (x.getLowerBnd() > x.getUpperBnd()) return;
    x.setUpperBnd(std::max(x.getLowerBnd(), std::min(x.getUpperBnd(), b)));
    x.setUpperBnd(GetDomainMax(x));
    if (!HasDiscreteDomain(x) &&
        isRoughlyEqual(x.getLowerBnd(), x.getUpperBnd(), x.getModel().getFeasibilityTolerance()))
      x.setUpperBnd(x.getLowerBnd());
  }

  VorpexLinearConstraint& m_cst;
};

}  // namespace

void propagateConstraintRhsToLhs(VorpexLinearConstraint& constraint) {
  PropagateConstraintRhsToLhsImpl impl(constraint);
  impl();
}

void removeRedundantMonomesFromObjective(VorpexObjective& objective) {
  double constant = 0.0;
  // With 3x + 2y and x fixed at 4, the constant is 12 and 3x is dropped below. A constant variable
  // from an earlier call is itself fixed at 1, so its term is folded in again and not counted
  // twice.
  for (const VorpexMonom& m : objective.getMonoms())
    if (IsFixed(*m.pVar)) constant += m.coefficient * m.pVar->getLowerBnd();
  VorpexMonomVector kept;
  for (const VorpexMonom& m : objective.getMonoms())
    if (m.pVar->isActive() && m.coefficient != 0.0 && !IsFixed(*m.pVar)) kept.push_back(m);
  if (kept.size() != objective.getNbOfMonoms()) {
    objective.removeMonomes();
    for (const VorpexMonom& m : kept) objective.add(m);
  }
  if (constant != 0.0 || std::isnan(constant)) {
    VorpexVariable* c = objective.getModel().createVariable(VorpexVariable::Continuous, 1, 1, L"OBJECTIVE_CONSTANT");
    objective.addMonom(constant, *c);
  }
}

void propagateObjective(VorpexObjective& objective) {
  VorpexModel& model = objective.getModel();
  VorpexObjectMap<CoreSizeType> usage;
  usage.reserve(model.getMaxId() + 1);
  for (auto it = model.activeConstraints(); it.ok(); ++it)
    for (const VorpexMonom& m : it->getMonoms()) ++usage[*m.pVar];
  const VorpexMonomVector monoms = objective.getMonoms();
  for (const VorpexMonom& m : monoms) {
    if (m.coefficient == 0 || IsFixed(*m.pVar) || usage[*m.pVar] != 0) continue;
    VorpexVariable& v = *m.pVar;
    const bool max = objective.getSense() == VorpexObjective::Maximize;
    const bool min = objective.getSense() == VorpexObjective::Minimize;
    if (!max && !min) continue;
    // The upper bound is best when maximizing a positive or minimizing a negative coefficient.
    // Maximizing -3x with x in [2, 9] compares true with false and so picks 2.
    const bool upper = max == (m.coefficient > 0);
    FixTo(v, upper ? v.getUpperBnd() : v.getLowerBnd());
  }
}

void removeUnusedVariables(VorpexModel& model) {
  VorpexObjectMap<CoreSizeType> usage;
  usage.reserve(model.getMaxId() + 1);
  for (auto it = model.activeConstraints(); it.ok(); ++it)
    for (const VorpexMonom& m : it->getMonoms()) ++usage[*m.pVar];
  if (const VorpexObjective* obj = model.getObjective())
    for (const VorpexMonom& m : obj->getMonoms()) ++usage[*m.pVar];
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    VorpexVariable& v = *it;
    // A variable with an empty domain stays active, so the conflict is not hidden by removing it.
    if (!IsFeasible(v) || usage[v] != 0) continue;
    if (!IsFixed(v)) {
      const double lo = v.getLowerBnd(), hi = v.getUpperBnd();
      FixTo(v, (lo <= 0 && 0 <= hi) ? 0.0 : (std::fabs(hi) >= std::fabs(lo) ? lo : hi));
    }
    v.isActive(false);
  }
}

void repairSolution(VorpexModel& model) {
  const double t = model.getFeasibilityTolerance();
  std::set<const VorpexVariable*, VorpexObjectSorter> repaired;
  for (auto it = model.variables(); it.ok(); ++it) {
    const double v = it->getPrimalValue();
    double x = IsFiniteValue(v) ? v : 0.0;
    x = std::max(GetDomainMin(*it), x);
    x = std::min(GetDomainMax(*it), x);
    // Written as a negated equality so that a NaN value counts as moved and enters the repaired
    // set.
    if (!(x == v)) {
      it->setPrimalValue(x);
      repaired.insert(&*it);
    }
  }
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    if (IsRoughlyFulfilled(*it)) continue;
    double r = it->getRhs() - GetValue(*it);
    for (const VorpexMonom& m : it->getMonoms()) {
      // Values that were already inside their domain are kept; the first pass alone decides which
      // ones may shift.
      if (m.coefficient == 0 || !repaired.count(m.pVar)) continue;
      VorpexVariable& x = *m.pVar;
      const double old = x.getPrimalValue();
      // r is what the left side still lacks. With x + y = 10, x = 4 and y = 3, r is 3 and a
      // repaired x moves to 7 if its domain allows; otherwise the rest of r goes to the next
      // repaired term.
      const double now = std::min(GetDomainMax(x), std::max(GetDomainMin(x), old + r / m.coefficient));
      x.setPrimalValue(now);
      r -= (now - old) * m.coefficient;
      if (isRoughlyEqual(r, 0, t)) break;
    }
  }
}

}  // namespace VORPEX
