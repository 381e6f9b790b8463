#include "vorpex/vorpex_helpers.h"

#include <cfloat>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "vorpex/vorpex_types.h"

namespace VORPEX {

bool IsFixed(const VorpexVariable& var) { return var.getLowerBnd() == var.getUpperBnd(); }
bool IsFixedTo(const VorpexVariable& var, double value) { return IsFixed(var) && var.getLowerBnd() == value; }
void FixTo(VorpexVariable& var, double value) {
  var.setLowerBnd(value);
  var.setUpperBnd(value);
}
bool IsFixed(const VorpexModel& model) {
  for (auto it = model.activeVariables(); it.ok(); ++it)
    if (!IsFixed(*it)) return false;
  return true;
}

namespace {
double saveAdd(double a, double b) {
  const double s = a + b;
  if (s >= DBL_MAX || s == HUGE_VAL) return DBL_MAX;
  if (s <= -DBL_MAX || s == -HUGE_VAL) return -DBL_MAX;
  return s;
}
bool finite(double v) { return v > -DBL_MAX && v < VORPEX_INFINITY; }
}  // namespace

double GetDomainMin(const VorpexVariable& v) {
  const double lb = v.getLowerBnd();
  if (v.getModel().isRelaxed()) return lb;
  switch (v.getDomainType()) {
    case VorpexVariable::SemiContinuous:
    case VorpexVariable::SemiInteger: return 0.0;
    case VorpexVariable::Binary: return std::max(0.0, std::ceil(saveAdd(lb, -v.getModel().getIntegralityTolerance())));
    case VorpexVariable::Integer: return std::ceil(saveAdd(lb, -v.getModel().getIntegralityTolerance()));
    default: return lb;
  }
}

double GetDomainMax(const VorpexVariable& v) {
  const double ub = v.getUpperBnd();
  if (v.getModel().isRelaxed()) return ub;
  switch (v.getDomainType()) {
    case VorpexVariable::Binary: return std::min(1.0, std::floor(saveAdd(ub, v.getModel().getIntegralityTolerance())));
    case VorpexVariable::Integer:
    case VorpexVariable::SemiInteger: return std::floor(saveAdd(ub, v.getModel().getIntegralityTolerance()));
    default: return ub;
  }
}

double GetDomainMin(const VorpexMonom& m) {
  const double k = m.coefficient;
  if (k == 0) return 0.0;
  const double x = k > 0 ? GetDomainMin(*m.pVar) : GetDomainMax(*m.pVar);
  return finite(x) ? k * x : -DBL_MAX;
}

double GetDomainMax(const VorpexMonom& m) {
  const double k = m.coefficient;
  if (k == 0) return 0.0;
  const double x = k > 0 ? GetDomainMax(*m.pVar) : GetDomainMin(*m.pVar);
  return finite(x) ? k * x : DBL_MAX;
}

double GetDomainMin(const VorpexLinearExpression& e) {
  double sum = 0.0;
  for (const VorpexMonom& m : e.getMonoms()) {
    const double v = GetDomainMin(m);
    if (!finite(v)) return v;
    sum += v;
  }
  return sum;
}

double GetDomainMax(const VorpexLinearExpression& e) {
  double sum = 0.0;
  for (const VorpexMonom& m : e.getMonoms()) {
    const double v = GetDomainMax(m);
    if (!finite(v)) return v;
    sum += v;
  }
  return sum;
}

bool IsFeasible(const VorpexVariable& v) { return v.getUpperBnd() >= v.getLowerBnd(); }
bool isRoughlyLEQ(double a, double b, double t) { return a <= b || isRoughlyEqual(a, b, t); }
bool isRoughlyGEQ(double a, double b, double t) { return a >= b || isRoughlyEqual(a, b, t); }

bool IsRoughlyFulfilled(const VorpexLinearConstraint& c) {
  const double lhs = GetValue(c), rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq: return isRoughlyLEQ(lhs, rhs, t);
    case VorpexLinearConstraint::geq: return isRoughlyGEQ(lhs, rhs, t);
    case VorpexLinearConstraint::equal: return isRoughlyEqual(lhs, rhs, t);
    default: return false;
  }
}

bool IsRoughlyFeasible(const VorpexLinearConstraint& c) {
  const double rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq: return isRoughlyLEQ(GetDomainMin(c), rhs, t);
    case VorpexLinearConstraint::geq: return isRoughlyGEQ(GetDomainMax(c), rhs, t);
    case VorpexLinearConstraint::equal: return isRoughlyLEQ(GetDomainMin(c), rhs, t) && isRoughlyGEQ(GetDomainMax(c), rhs, t);
    default: return false;
  }
}

bool IsRoughlyRedundant(const VorpexLinearConstraint& c) {
  const double rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq: return isRoughlyLEQ(GetDomainMax(c), rhs, t);
    case VorpexLinearConstraint::geq: return isRoughlyGEQ(GetDomainMin(c), rhs, t);
    case VorpexLinearConstraint::equal:
      return isRoughlyEqual(GetDomainMin(c), rhs, t) && isRoughlyEqual(GetDomainMax(c), rhs, t);
    default: return false;
  }
}

bool IsRoughlyFixed(const VorpexLinearConstraint& c) {
  const double rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq: return isRoughlyEqual(GetDomainMin(c), rhs, t);
    case VorpexLinearConstraint::geq: return isRoughlyEqual(GetDomainMax(c), rhs, t);
    case VorpexLinearConstraint::equal:
      return isRoughlyEqual(GetDomainMin(c), rhs, t) || isRoughlyEqual(GetDomainMax(c), rhs, t);
    default: return false;
  }
}

void fillMapVar2ObjectiveCoeff(const VorpexModel& model, VorpexObjectMap<double>& map) {
  map.clear();
  map.reserve(model.getMaxId() + 1);
  if (const VorpexObjective* obj = model.getObjective())
    for (const VorpexMonom& m : obj->getMonoms()) map[*m.pVar] += m.coefficient;  // duplicate terms add up
}

void fillMapVar2Constraints(const VorpexModel& model, VorpexObjectMap<VorpexLinearConstraintVector>& map) {
  map.clear();
  map.reserve(model.getMaxId() + 1);
  for (auto it = model.constraints(); it.ok(); ++it)
    for (const VorpexMonom& m : it->getMonoms()) map[*m.pVar].push_back(&*it);
}

CoreSizeType countNonZeroMonomes(const VorpexLinearExpression& expression) {
  CoreSizeType n = 0;
  for (const VorpexMonom& m : expression.getMonoms())
    if (m.coefficient != 0.0) ++n;
  return n;
}

bool operator==(const VorpexModelStatistics& a, const VorpexModelStatistics& b) {
  return a.nbVariables == b.nbVariables && a.nbContinuousVariables == b.nbContinuousVariables &&
         a.nbBinaryVariables == b.nbBinaryVariables && a.nbIntegerVariables == b.nbIntegerVariables &&
         a.nbSemiContinuousVariables == b.nbSemiContinuousVariables &&
         a.nbSemiIntegerVariables == b.nbSemiIntegerVariables && a.nbFixedVariables == b.nbFixedVariables &&
         a.discreteVariableDomain == b.discreteVariableDomain && a.nbLinearConstraints == b.nbLinearConstraints &&
         a.nbNonZeros == b.nbNonZeros;
}

VorpexModelStatistics GetModelStatistics(const VorpexModel& model) {
  VorpexModelStatistics s;
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    ++s.nbVariables;
    if (IsFixed(*it)) ++s.nbFixedVariables;
    if (model.isRelaxed()) {
      ++s.nbContinuousVariables;
      continue;
    }
    const VorpexVariable::DomainType t = it->getDomainType();
    switch (t) {
      case VorpexVariable::Binary: ++s.nbBinaryVariables; break;
      case VorpexVariable::Integer: ++s.nbIntegerVariables; break;
      case VorpexVariable::SemiContinuous: ++s.nbSemiContinuousVariables; break;
      case VorpexVariable::SemiInteger: ++s.nbSemiIntegerVariables; break;
      default: ++s.nbContinuousVariables; break;
    }
    if (t == VorpexVariable::Binary || t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger) {
      if (s.discreteVariableDomain < DBL_MAX) {
        const double lo = it->getLowerBnd(), hi = it->getUpperBnd();
        if (isFiniteValue(lo) && isFiniteValue(hi))
          s.discreteVariableDomain += hi - lo + 1;
        else
          s.discreteVariableDomain = DBL_MAX;
      }
    }
  }
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    ++s.nbLinearConstraints;
    s.nbNonZeros += countNonZeroMonomes(*it);
  }
  if (const VorpexObjective* obj = model.getObjective()) s.nbNonZeros += countNonZeroMonomes(*obj);
  return s;
}

VorpexModelStatistics getStatisticsDelta(const VorpexModelStatistics& o, const VorpexModelStatistics& n) {
  auto d = [](uint64_t a, uint64_t b) -> uint64_t {
    const int64_t r = int64_t(a) - int64_t(b);
    return r < 0 ? 0 : uint64_t(r);
  };
  VorpexModelStatistics r;
  r.nbVariables = d(o.nbVariables, n.nbVariables);
  r.nbContinuousVariables = d(o.nbContinuousVariables, n.nbContinuousVariables);
  r.nbBinaryVariables = d(o.nbBinaryVariables, n.nbBinaryVariables);
  r.nbIntegerVariables = d(o.nbIntegerVariables, n.nbIntegerVariables);
  r.nbLinearConstraints = d(o.nbLinearConstraints, n.nbLinearConstraints);
  r.nbNonZeros = d(o.nbNonZeros, n.nbNonZeros);
  const double dd = o.discreteVariableDomain - n.discreteVariableDomain;
  r.discreteVariableDomain = dd > 0 ? dd : 0.0;
  return r;
}

std::wostream& operator<<(std::wostream& os, const VorpexModelStatistics& s) {
  os << L"\nvariables              = " << s.nbVariables << L"\n  continuous           = " << s.nbContinuousVariables
     << L"\n  binary               = " << s.nbBinaryVariables << L"\n  integer              = " << s.nbIntegerVariables
     << L"\n  semi-continuous      = " << s.nbSemiContinuousVariables
     << L"\n  semi-integer         = " << s.nbSemiIntegerVariables << L"\n  fixed                = " << s.nbFixedVariables
     << L"\n  discrete var. domain = " << s.discreteVariableDomain << L"\nlinear constraints     = "
     << s.nbLinearConstraints << L"\nnonzeros               = " << s.nbNonZeros;
  return os;
}

static double realNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
static double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
void VorpexTimer::start() {
  m_real0 = realNow();
  m_cpu0 = cpuNow();
  m_real1 = m_cpu1 = -1;
}
void VorpexTimer::stop() {
  m_real1 = realNow();
  m_cpu1 = cpuNow();
}
double VorpexTimer::getRealTime() const { return (m_real1 < 0 ? realNow() : m_real1) - m_real0; }
double VorpexTimer::getCpuTime() const { return (m_cpu1 < 0 ? cpuNow() : m_cpu1) - m_cpu0; }

}  // namespace VORPEX
