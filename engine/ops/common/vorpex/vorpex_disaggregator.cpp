/*
 * Shrinks a model by substitution. From an active equality a*x + b*y = r, where a and b are each 1
 * or -1, x is expressed through y, replaced in the constraints that use it and switched off.
 * disaggregate() first records a ReplacementTask for each variable chosen, then collects the
 * constraints it touches, then rewrites them in the order in which the tasks were made. restore()
 * walks the same list backwards, because the variable kept by one task may be eliminated by a
 * later one. The tasks point into the model, so its variables and constraints must stay in place
 * between the two calls.
 */
#include "vorpex/vorpex_disaggregator.h"

#include <algorithm>
#include <cmath>

#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

namespace {
const wchar_t* const kDisaggregatorSource = L"vorpex/vorpex_disaggregator";
}  // namespace

struct ReplacementTask {
  VorpexMonom replacedMonom;
  VorpexMonom replacementMonom;
  // Copied when the task is made, so restore() computes the value without reading the constraint
  // again.
  double origRhs = 0.0;
  VorpexLinearConstraint* equalityCst = nullptr;
  // Stays false when replace() passes the task over; restore() then leaves its variable alone.
  bool isReplaced = false;
  // Never holds the task's own equality, but may name another constraint twice; replaceMonom()
  // finds no term left on the second visit.
  VorpexLinearConstraintVector targetCsts;
};

class DisaggregatorImpl {
public:
  using ReplacementTaskVector = std::vector<ReplacementTask>;
  explicit DisaggregatorImpl(VorpexModel& model) : m_model(model) {
    // m_var2ReplacementTask keeps addresses of the vector's elements, so the vector must not
    // reallocate. A variable gets at most one task, hence the number of variables is enough
    // capacity.
    m_replacementTasks.reserve(model.getNbOfVariables());
  }

  void disaggregate();
  void restore();

private:
  void createReplacementTasks();
  static bool isCandidate(const VorpexLinearConstraint& c);
  void tryToCreateReplacementTask(VorpexLinearConstraint& c);
  bool mayEliminate(const VorpexMonom& eliminated, const VorpexMonom& kept, double rhs) const;
  void completeReplacementTasks();
  void replace();
  void replaceMonom(ReplacementTask& task, VorpexLinearConstraint& target);
  static double getCoefficient(const VorpexLinearConstraint& c, const VorpexVariable& v);
  static void addMonomCompact(VorpexLinearConstraint& c, double coefficient, VorpexVariable& v);

  VorpexModel& m_model;
  VorpexObjectMap<double> m_var2ObjectiveCoeff;
  ReplacementTaskVector m_replacementTasks;
  VorpexObjectMap<ReplacementTask*> m_var2ReplacementTask;
};

Disaggregator::Disaggregator(VorpexModel& model) : m_pImpl(std::make_unique<DisaggregatorImpl>(model)) {}
Disaggregator::~Disaggregator() = default;
void Disaggregator::disaggregate() { m_pImpl->disaggregate(); }
void Disaggregator::restore() { m_pImpl->restore(); }

bool DisaggregatorImpl::isCandidate(const VorpexLinearConstraint& c) {
  return c.getSense() == VorpexLinearConstraint::equal && c.getNbOfMonoms() == 2;
}

static bool isDiscrete(const VorpexVariable& v) {
  return v.getDomainType() == VorpexVariable::Binary || v.getDomainType() == VorpexVariable::Integer;
}
static bool isSemi(const VorpexVariable& v) {
  return v.getDomainType() == VorpexVariable::SemiContinuous || v.getDomainType() == VorpexVariable::SemiInteger;
}

// An integer variable is only eliminated through an integral relation: the
// kept variable is integer too and the right-hand side is a whole number.
// Semi-continuous and semi-integer variables are never part of an elimination
// (their domain is not an interval that bounds could carry over).
bool DisaggregatorImpl::mayEliminate(const VorpexMonom& e, const VorpexMonom& k, double rhs) const {
  const VorpexVariable& x = *e.pVar;
  const VorpexVariable& y = *k.pVar;
  // replace() rewrites constraints but not the objective, so a variable with an objective
  // coefficient has to stay. One that already has a task cannot be eliminated a second time.
  if (m_var2ReplacementTask[x] != nullptr || m_var2ObjectiveCoeff[x] != 0.0) return false;
  if (isSemi(x) || isSemi(y)) return false;
  // With x + y = 2.5, an integer x is refused, since a whole y would give it a fractional value. A
  // relaxed model ignores integrality and skips this test.
  if (isDiscrete(x) && !m_model.isRelaxed()) return isDiscrete(y) && std::floor(rhs) == rhs;
  return true;
}

void DisaggregatorImpl::tryToCreateReplacementTask(VorpexLinearConstraint& c) {
  const VorpexMonomVector& ms = c.getMonoms();
  if (ms[0].pVar == ms[1].pVar) return;  // both terms of one variable: passed over
  const double r = c.getRhs();
  VorpexMonom kept = ms[0], elim = ms[1];
  // Prefers to eliminate the first term's variable if it has no task and no objective coefficient;
  // otherwise the second one is tried first.
  if (m_var2ReplacementTask[*ms[0].pVar] == nullptr && m_var2ObjectiveCoeff[*ms[0].pVar] == 0.0) std::swap(kept, elim);
  if (!mayEliminate(elim, kept, r)) {
    // The other orientation, when that one is allowed.
    std::swap(kept, elim);
    if (!mayEliminate(elim, kept, r)) return;
  }
  VorpexVariable& x = *elim.pVar;
  VorpexVariable& y = *kept.pVar;
  const double a = elim.coefficient, b = kept.coefficient;
  double lo, hi;
  // y takes over the bounds of x, so that the value later computed for x lies within them. For x +
  // y = 10 with x in [2, 7], y is narrowed to [3, 8]. The four branches solve the equality for y,
  // one per pair of signs.
  if (a == 1 && b == 1) {
    lo = r - x.getUpperBnd();
    hi = r - x.getLowerBnd();
  } else if (a == -1 && b == -1) {
    lo = -r - x.getUpperBnd();
    hi = -r - x.getLowerBnd();
  } else if (a == 1 && b == -1) {
    lo = x.getLowerBnd() - r;
    hi = x.getUpperBnd() - r;
  } else if (a == -1 && b == 1) {
    lo = r + x.getLowerBnd();
    hi = r + x.getUpperBnd();
  } else {
    // Other coefficients leave the model untouched; the sign arithmetic here and in replaceMonom()
    // relies on 1 and -1.
    return;
  }
  // Infinite bounds of x leave y's bound as it is.
  if (std::isfinite(lo) && std::fabs(lo) < VORPEX_INFINITY) y.setLowerBnd(std::max(y.getLowerBnd(), lo));
  if (std::isfinite(hi) && std::fabs(hi) < VORPEX_INFINITY) y.setUpperBnd(std::min(y.getUpperBnd(), hi));
  // Once y has a single value, the equality determines x and is no longer needed. Multiplying by a
  // equals dividing by it, as a is 1 or -1: x - y = 2 with y = 3 gives x = 5.
  if (IsFixed(y)) {
    FixTo(x, (r - b * y.getLowerBnd()) * a);
    c.isActive(false);
    return;
  }
  // y is itself to be eliminated by an earlier task. Refusing it here rules out cycles and
  // guarantees that a kept variable's own task, if it gets one, comes later in the list.
  if (m_var2ReplacementTask[y] != nullptr) return;
  m_replacementTasks.push_back(ReplacementTask{elim, kept, r, &c, false, {}});
  m_var2ReplacementTask[x] = &m_replacementTasks.back();
}

void DisaggregatorImpl::createReplacementTasks() {
  m_var2ReplacementTask.clear();
  m_var2ReplacementTask.reserve(m_model.getMaxId() + 1);
  for (auto it = m_model.activeConstraints(); it.ok(); ++it)
    if (isCandidate(*it)) tryToCreateReplacementTask(*it);
  // Needs the complete set of tasks, since a constraint may hold a variable whose task came from
  // an equality further on.
  completeReplacementTasks();
}

void DisaggregatorImpl::completeReplacementTasks() {
  for (auto it = m_model.activeConstraints(); it.ok(); ++it)
    for (const VorpexMonom& m : it->getMonoms()) {
      if (m.coefficient == 0.0) continue;
      ReplacementTask* t = m_var2ReplacementTask[*m.pVar];
      if (t && t->equalityCst != &*it) t->targetCsts.push_back(&*it);
    }
}

double DisaggregatorImpl::getCoefficient(const VorpexLinearConstraint& c, const VorpexVariable& v) {
  for (const VorpexMonom& m : c.getMonoms())
    if (m.pVar == &v) return m.coefficient;
  return 0.0;
}

void DisaggregatorImpl::addMonomCompact(VorpexLinearConstraint& c, double coefficient, VorpexVariable& v) {
  // Works on a copy, because removeMonomes() empties the constraint before the terms are added
  // back in their old order.
  VorpexMonomVector monoms = c.getMonoms();
  for (VorpexMonom& m : monoms)
    if (m.pVar == &v) {
      m.coefficient += coefficient;
      c.removeMonomes();
      for (const VorpexMonom& k : monoms) c.add(k);
      return;
    }
  c.addMonom(coefficient, v);
}

void DisaggregatorImpl::replaceMonom(ReplacementTask& task, VorpexLinearConstraint& target) {
  VorpexVariable& x = *task.replacedMonom.pVar;
  VorpexVariable& y = *task.replacementMonom.pVar;
  const double a = task.replacedMonom.coefficient, b = task.replacementMonom.coefficient;
  const double k = getCoefficient(target, x);
  target.removeMonomes(x);
  if (k == 0.0) return;
  // From a*x + b*y = r follows k*x = k*r/a - k*(b/a)*y. With x + y = 10, the target 3x + y <= 40
  // becomes -2y <= 10: 1 - 3 for y and 40 - 30 on the right.
  addMonomCompact(target, a == b ? -k : k, y);
  target.setRhs(target.getRhs() - k * task.equalityCst->getRhs() / a);
}

void DisaggregatorImpl::replace() {
  for (ReplacementTask& task : m_replacementTasks) {
    VorpexVariable& x = *task.replacedMonom.pVar;
    VorpexVariable& y = *task.replacementMonom.pVar;
    // An equality handled after this task was made may have narrowed x or y to one value. Such a
    // task is dropped and its equality stays in force.
    if (!y.isActive() || IsFixed(x) || IsFixed(y)) continue;
    for (VorpexLinearConstraint* target : task.targetCsts) {
      if (!x.isActive())
        target->removeMonomes(x);
      else
        replaceMonom(task, *target);
    }
    x.isActive(false);
    task.equalityCst->isActive(false);
    task.isReplaced = true;
    // After x + y = 4 put y into the constraints of x, a later task for y must rewrite those as
    // well, so it inherits them. The equality just switched off is taken off its list to keep its
    // y term for restore().
    if (ReplacementTask* t = m_var2ReplacementTask[y]) {
      auto pos = std::find(t->targetCsts.begin(), t->targetCsts.end(), task.equalityCst);
      if (pos != t->targetCsts.end()) t->targetCsts.erase(pos);
      t->targetCsts.insert(t->targetCsts.end(), task.targetCsts.begin(), task.targetCsts.end());
    }
  }
}

void DisaggregatorImpl::disaggregate() {
  COREHelpers::Timer timer;
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kDisaggregatorSource, __LINE__) << L"starting disaggregation";
  const VorpexModelStatistics oldStats = GetModelStatistics(m_model);
  // Must precede createReplacementTasks(), whose candidate test reads these coefficients.
  fillMapVar2ObjectiveCoeff(m_model, m_var2ObjectiveCoeff);
  createReplacementTasks();
  replace();
  const VorpexModelStatistics newStats = GetModelStatistics(m_model);
  const VorpexModelStatistics delta = getStatisticsDelta(oldStats, newStats);
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kDisaggregatorSource, __LINE__)
      << L"finished disaggregation:" << L"\nvariables:   " << delta.nbVariables << L" removed, " << newStats.nbVariables
      << L" remaining" << L"\nnon-zeros:   " << delta.nbNonZeros << L" removed, " << newStats.nbNonZeros
      << L" remaining" << L"\nconstraints: " << delta.nbLinearConstraints << L" removed, "
      << newStats.nbLinearConstraints << L" remaining";
  addModelPerformanceValues(delta);
  timer.stop();
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kDisaggregatorSource, __LINE__)
      << L"disaggregator took " << timer.getElapsedRealTime() << L"s real time [CPU time: " << timer.getElapsedCPUTime()
      << L"s]";
}

void DisaggregatorImpl::restore() {
  CoreSizeType n = 0;
  // Backwards, so that a kept variable which was eliminated later already has its value. The
  // rewritten constraints keep their substituted form.
  for (auto it = m_replacementTasks.rbegin(); it != m_replacementTasks.rend(); ++it) {
    if (!it->isReplaced) continue;
    VorpexVariable& x = *it->replacedMonom.pVar;
    const VorpexVariable& y = *it->replacementMonom.pVar;
    x.isActive(true);
    it->equalityCst->isActive(true);
    const double a = it->replacedMonom.coefficient;
    x.setPrimalValue(a == 0 ? 0.0 : (it->origRhs - it->replacementMonom.coefficient * y.getPrimalValue()) / a);
    ++n;
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kDisaggregatorSource, __LINE__)
      << L"disaggregator: restored " << n << L" variables";
}

}  // namespace VORPEX
