/*
 * Answers questions about a linear model from its bounds and terms, and passes model figures,
 * solve results and solver log text on to the session. Variable domains are the base: they give
 * the range of a term, the term ranges add up to that of an expression, and the constraint tests
 * compare this range with the right-hand side. The statistics count over the same domains and are
 * then recorded as performance values. Recording and the log router need a live session, whose
 * singletons they look up when called.
 */
#include "vorpex/vorpex_helpers.h"

#include <cfloat>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "core_common/CoreRunInfo.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreOptions.h"
#include "core_supervisor/CoreProfileHelpers.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

// Compares the raw bounds exactly, without tolerance or rounding. An integer variable in [2.3,
// 3.4] is not fixed here, although HasFixedDomain holds for it because its domain is 3 to 3.
bool IsFixed(const VorpexVariable& var) { return var.getLowerBnd() == var.getUpperBnd(); }
bool IsFixedTo(const VorpexVariable& var, double value) { return IsFixed(var) && var.getLowerBnd() == value; }
void FixTo(VorpexVariable& var, double value) {
  var.setLowerBnd(value);
  var.setUpperBnd(value);
}
// Uses the primal value as it stands, neither rounded nor checked against the old bounds, so a
// solution has to be in place first.
void Fix(VorpexVariable& var) { FixTo(var, var.getPrimalValue()); }
void fix(VorpexLinearExpression& expression) {
  for (const VorpexMonom& m : expression.getMonoms())
    if (m.pVar) Fix(*m.pVar);
}
bool IsFixed(const VorpexModel& model) {
  for (auto it = model.activeVariables(); it.ok(); ++it)
    if (!IsFixed(*it)) return false;
  return true;
}

namespace {
// Keeps sums within -DBL_MAX to DBL_MAX, so that an unbounded side stays at a value that
// IsFiniteValue rejects instead of becoming an IEEE infinity.
double saveAdd(double a, double b) {
  const double s = a + b;
  if (s >= DBL_MAX || s == HUGE_VAL) return DBL_MAX;
  if (s <= -DBL_MAX || s == -HUGE_VAL) return -DBL_MAX;
  return s;
}
}  // namespace

// The smallest value the variable can take, given its type; in a relaxed model the types do not
// count and the raw bound is returned.
double GetDomainMin(const VorpexVariable& v) {
  const double lb = v.getLowerBnd();
  if (v.getModel().isRelaxed()) return lb;
  switch (v.getDomainType()) {
    case VorpexVariable::SemiContinuous:
    case VorpexVariable::SemiInteger:
      return 0.0;
    case VorpexVariable::Binary:
      return std::max(0.0, std::ceil(saveAdd(lb, -v.getModel().getIntegralityTolerance())));
    case VorpexVariable::Integer:
      // The tolerance is taken off before rounding up so that noise does not cost an integer: with
      // a tolerance of 1e-6, a lower bound of 2.0000001 gives 2, where a plain ceil would give 3.
      return std::ceil(saveAdd(lb, -v.getModel().getIntegralityTolerance()));
    default:
      return lb;
  }
}

// Mirrors GetDomainMin with floor and the tolerance added: 4.9999999 gives 5. A semi-continuous
// variable falls to the default and keeps its raw upper bound, while a semi-integer one is
// rounded.
double GetDomainMax(const VorpexVariable& v) {
  const double ub = v.getUpperBnd();
  if (v.getModel().isRelaxed()) return ub;
  switch (v.getDomainType()) {
    case VorpexVariable::Binary:
      return std::min(1.0, std::floor(saveAdd(ub, v.getModel().getIntegralityTolerance())));
    case VorpexVariable::Integer:
    case VorpexVariable::SemiInteger:
      return std::floor(saveAdd(ub, v.getModel().getIntegralityTolerance()));
    default:
      return ub;
  }
}

// A negative coefficient swaps the ends: for -2*x with x in [1, 4] the minimum is -8, from the
// upper end, and the maximum is -2.
double GetDomainMin(const VorpexMonom& m) {
  const double k = m.coefficient;
  // Must come before the look at the domain: a zero term adds 0 even when its variable is
  // unbounded. Past this line the term needs a variable.
  if (k == 0) return 0.0;
  const double x = k > 0 ? GetDomainMin(*m.pVar) : GetDomainMax(*m.pVar);
  return IsFiniteValue(x) ? k * x : -DBL_MAX;
}

double GetDomainMax(const VorpexMonom& m) {
  const double k = m.coefficient;
  if (k == 0) return 0.0;
  const double x = k > 0 ? GetDomainMax(*m.pVar) : GetDomainMin(*m.pVar);
  return IsFiniteValue(x) ? k * x : VORPEX_INFINITY;
}

double GetDomainMin(const VorpexLinearExpression& e) {
  double sum = 0.0;
  for (const VorpexMonom& m : e.getMonoms()) {
    const double v = GetDomainMin(m);
    // An infinite term decides the whole sum. Adding on could hide it, since -DBL_MAX + 1e300 is a
    // number that passes as finite. An expression without terms has the range 0 to 0.
    if (!IsFiniteValue(v)) return v;
    sum += v;
  }
  return sum;
}

double GetDomainMax(const VorpexLinearExpression& e) {
  double sum = 0.0;
  for (const VorpexMonom& m : e.getMonoms()) {
    const double v = GetDomainMax(m);
    if (!IsFiniteValue(v)) return v;
    sum += v;
  }
  return sum;
}

// Looks at the raw bounds, unlike IsRoughlyFeasible: an integer variable in [2.3, 2.7] passes
// here, although its domain runs from 3 to 2 and holds no integer.
bool IsFeasible(const VorpexVariable& v) { return v.getUpperBnd() >= v.getLowerBnd(); }
bool HasFixedDomain(const VorpexVariable& v) { return GetDomainMin(v) == GetDomainMax(v); }
bool IsRoughlyFeasible(const VorpexVariable& v) {
  return isRoughlyLEQ(GetDomainMin(v), GetDomainMax(v), v.getModel().getFeasibilityTolerance());
}
bool IsRoughlyInBounds(const VorpexVariable& v, double value) {
  const double t = v.getModel().getFeasibilityTolerance();
  return isRoughlyLEQ(v.getLowerBnd(), value, t) && isRoughlyLEQ(value, v.getUpperBnd(), t);
}

bool HasVariableBounds(const VorpexModel& model) {
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    const double lb = it->getLowerBnd(), ub = it->getUpperBnd();
    if (it->getDomainType() == VorpexVariable::Binary) {
      // For a binary variable only these two exact values count as a bound of its own. An integer
      // variable in [0, 1] is reported by the other branch, because its upper bound is not
      // infinite.
      if (lb == 1.0 || ub == 0.0) return true;
    } else if (lb != 0.0 || ub != VORPEX_INFINITY) {
      return true;
    }
  }
  return false;
}

CoreSizeType countNrOfActiveVariables(const VorpexModel& model) {
  CoreSizeType n = 0;
  for (auto it = model.activeVariables(); it.ok(); ++it) ++n;
  return n;
}

void setModelTolerances(VorpexModel& model, const NumericTolerances& tolerances) {
  model.setFeasibilityTolerance(tolerances.feasibility);
  model.setIntegralityTolerance(tolerances.integrality);
  model.setOptimalityTolerance(tolerances.optimality);
}
// The exact comparison comes first, so the tolerance matters only when a lies above b.
bool isRoughlyLEQ(double a, double b, double t) { return a <= b || isRoughlyEqual(a, b, t); }
bool isRoughlyGEQ(double a, double b, double t) { return a >= b || isRoughlyEqual(a, b, t); }

// Evaluates the left-hand side at the current primal values, so it tells about one point; the
// three tests that follow work on the domains. In all four, a sense other than the three listed
// gives false.
bool IsRoughlyFulfilled(const VorpexLinearConstraint& c) {
  const double lhs = GetValue(c), rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq:
      return isRoughlyLEQ(lhs, rhs, t);
    case VorpexLinearConstraint::geq:
      return isRoughlyGEQ(lhs, rhs, t);
    case VorpexLinearConstraint::equal:
      return isRoughlyEqual(lhs, rhs, t);
    default:
      return false;
  }
}

// Takes the end of the range that suits the sense best. With x and y in [0, 5], x + y <= -1 fails
// because the minimum 0 is above -1, while x + y = 7 passes because 7 lies between 0 and 10.
bool IsRoughlyFeasible(const VorpexLinearConstraint& c) {
  const double rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq:
      return isRoughlyLEQ(GetDomainMin(c), rhs, t);
    case VorpexLinearConstraint::geq:
      return isRoughlyGEQ(GetDomainMax(c), rhs, t);
    case VorpexLinearConstraint::equal:
      return isRoughlyLEQ(GetDomainMin(c), rhs, t) && isRoughlyGEQ(GetDomainMax(c), rhs, t);
    default:
      return false;
  }
}

// Takes the worst end instead: x + y <= 12 with x and y in [0, 5] can reach at most 10 and so
// cannot be violated. An equality is redundant only if both ends of the range meet the right-hand
// side.
bool IsRoughlyRedundant(const VorpexLinearConstraint& c) {
  const double rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq:
      return isRoughlyLEQ(GetDomainMax(c), rhs, t);
    case VorpexLinearConstraint::geq:
      return isRoughlyGEQ(GetDomainMin(c), rhs, t);
    case VorpexLinearConstraint::equal:
      return isRoughlyEqual(GetDomainMin(c), rhs, t) && isRoughlyEqual(GetDomainMax(c), rhs, t);
    default:
      return false;
  }
}

// Holds when the best reachable left-hand side just meets the right-hand side. For x + y <= 0 with
// x and y in [0, 5] the minimum is 0, so both variables have to stay at 0.
bool IsRoughlyFixed(const VorpexLinearConstraint& c) {
  const double rhs = c.getRhs(), t = c.getModel().getFeasibilityTolerance();
  switch (c.getSense()) {
    case VorpexLinearConstraint::leq:
      return isRoughlyEqual(GetDomainMin(c), rhs, t);
    case VorpexLinearConstraint::geq:
      return isRoughlyEqual(GetDomainMax(c), rhs, t);
    case VorpexLinearConstraint::equal:
      return isRoughlyEqual(GetDomainMin(c), rhs, t) || isRoughlyEqual(GetDomainMax(c), rhs, t);
    default:
      return false;
  }
}

// Each objective term must have a variable, as it is dereferenced unchecked. Without an objective
// the map ends up empty.
void fillMapVar2ObjectiveCoeff(const VorpexModel& model, VorpexObjectMap<double>& map) {
  map.clear();
  map.reserve(model.getMaxId() + 1);
  if (const VorpexObjective* obj = model.getObjective())
    for (const VorpexMonom& m : obj->getMonoms()) map[*m.pVar] += m.coefficient;  // duplicate terms add up
}

// The lists hold plain pointers to the model's constraints and own nothing, so they must not be
// used after a constraint is deleted. A constraint with two terms of one variable appears twice in
// that variable's list.
void fillMapVar2Constraints(const VorpexModel& model, VorpexObjectMap<VorpexLinearConstraintVector>& map) {
  map.clear();
  map.reserve(model.getMaxId() + 1);
  for (auto it = model.constraints(); it.ok(); ++it)
    for (const VorpexMonom& m : it->getMonoms()) {
      VorpexLinearConstraintVector& list = map[*m.pVar];
      // Capacity 0 marks a list just created; reserving once saves the first few reallocations.
      if (list.capacity() == 0) list.reserve(8);
      list.push_back(&*it);
    }
}

CoreSizeType countNonZeroMonomes(const VorpexLinearExpression& expression) {
  CoreSizeType n = 0;
  for (const VorpexMonom& m : expression.getMonoms())
    if (m.coefficient != 0.0) ++n;
  return n;
}

// Compares addresses, not names or ids. The result points into the expression's term list, so it
// should not be kept across a change of the terms such as setMonomes.
const VorpexMonom* findMonome(const VorpexLinearExpression& expression, const VorpexVariable& var) {
  for (const VorpexMonom& m : expression.getMonoms())
    if (m.pVar == &var) return &m;
  return nullptr;
}

// Tells how far the left-hand side can move when one variable shifts by the tolerance:
// coefficients 3 and -500 with a tolerance of 1e-6 give 5e-4.
double getMaxMonomeValueTolerance(const VorpexLinearExpression& expression) {
  const double tol = std::fabs(expression.getModel().getFeasibilityTolerance());
  double result = 0.0;
  for (const VorpexMonom& m : expression.getMonoms()) result = std::max(result, std::fabs(m.coefficient) * tol);
  return result;
}

// The given vector must not be the expression's own term list, which is emptied before the new
// terms are read. A vector from getMonomes is a separate copy and can be used.
void setMonomes(VorpexLinearExpression& expression, const VorpexMonomVector& monoms) {
  expression.removeMonomes();
  for (const VorpexMonom& m : monoms) expression.add(m);
}

VorpexMonomVector getMonomes(const VorpexLinearExpression& expression) {
  VorpexMonomVector result;
  result.reserve(expression.getNbOfMonoms());
  result.insert(result.end(), expression.getMonoms().begin(), expression.getMonoms().end());
  return result;
}

VorpexMonomVector getNonFixedMonomesWithCoeffAbove(const VorpexLinearExpression& expression, double threshold) {
  VorpexMonomVector result;
  result.reserve(expression.getNbOfMonoms());
  for (const VorpexMonom& m : expression.getMonoms())
    if (m.coefficient >= threshold && m.pVar && m.pVar->getLowerBnd() != m.pVar->getUpperBnd()) result.push_back(m);
  return result;
}

namespace {
// The integer case needs bounds of exactly 0 and 1; an integer variable already fixed to 0 or 1
// does not qualify.
bool isBinaryLike(const VorpexVariable& v) {
  return v.getDomainType() == VorpexVariable::Binary ||
         (v.getDomainType() == VorpexVariable::Integer && v.getLowerBnd() == 0.0 && v.getUpperBnd() == 1.0);
}
}  // namespace

bool BigMConstraintAnalyser::isCandidateForBigM(const VorpexLinearConstraint& c) const {
  return c.getRhs() == 0.0 && c.getNbOfMonoms() == 2 &&
         (c.getSense() == VorpexLinearConstraint::leq || c.getSense() == VorpexLinearConstraint::geq);
}

// Accepts the exact shape only. With a threshold of 100, x - 1000*y <= 0 has a1 = 1 and a2 =
// -1000, so with y binary it yields indicator y, decision x and bigM 1000. The scaled form 2*x -
// 2000*y <= 0 is not recognised, because the decision coefficient must be exactly 1 or -1.
BigMConstraintAnalyis BigMConstraintAnalyser::analyse(const VorpexLinearConstraint& c) const {
  const BigMConstraintAnalyis none;
  if (!isCandidateForBigM(c)) return none;
  const VorpexMonom& m1 = c.getMonoms()[0];
  const VorpexMonom& m2 = c.getMonoms()[1];
  if (!m1.pVar || !m2.pVar) return none;
  const double a1 = m1.coefficient, a2 = m2.coefficient, T = m_bigMThreshold;
  const bool leq = c.getSense() == VorpexLinearConstraint::leq;
  // The first term is tried as the indicator before the second. If both variables are binary, the
  // coefficients decide. The braces fill the result in its field order: flag, indicator, decision,
  // M.
  if (isBinaryLike(*m1.pVar)) {
    if (leq && a1 <= -T && a2 == 1.0) return {true, m1.pVar, m2.pVar, -a1};
    if (!leq && a1 >= T && a2 == -1.0) return {true, m1.pVar, m2.pVar, a1};
  }
  if (isBinaryLike(*m2.pVar)) {
    if (leq && a1 == 1.0 && a2 <= -T) return {true, m2.pVar, m1.pVar, -a2};
    if (!leq && a1 == -1.0 && a2 >= T) return {true, m2.pVar, m1.pVar, a2};
  }
  return none;
}

// Compares field by field, the domain sum exactly. A field added to the statistics has to be added
// here too, or a difference in it goes unnoticed.
bool operator==(const VorpexModelStatistics& a, const VorpexModelStatistics& b) {
  return a.nbVariables == b.nbVariables && a.nbContinuousVariables == b.nbContinuousVariables &&
         a.nbBinaryVariables == b.nbBinaryVariables && a.nbIntegerVariables == b.nbIntegerVariables &&
         a.nbSemiContinuousVariables == b.nbSemiContinuousVariables &&
         a.nbSemiIntegerVariables == b.nbSemiIntegerVariables && a.nbFixedVariables == b.nbFixedVariables &&
         a.discreteVariableDomain == b.discreteVariableDomain && a.nbLinearConstraints == b.nbLinearConstraints &&
         a.nbNonZeros == b.nbNonZeros;
}

// Counts active variables and constraints. The domain size is a sum over the discrete variables,
// not a product: a free binary adds 2 and an integer in 0 to 9 adds 10, which makes 12.
VorpexModelStatistics GetModelStatistics(const VorpexModel& model) {
  VorpexModelStatistics s;
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    ++s.nbVariables;
    const double lo = GetDomainMin(*it), hi = GetDomainMax(*it);
    // Being fixed is counted on top of the type, and by the rounded domain rather than the raw
    // bounds.
    if (lo == hi) ++s.nbFixedVariables;
    // A relaxed variable counts as continuous whatever its type, and the jump to the next one
    // keeps it out of the domain sum.
    if (model.isRelaxed()) {
      ++s.nbContinuousVariables;
      continue;
    }
    const VorpexVariable::DomainType t = it->getDomainType();
    switch (t) {
      case VorpexVariable::Binary:
        ++s.nbBinaryVariables;
        break;
      case VorpexVariable::Integer:
        ++s.nbIntegerVariables;
        break;
      case VorpexVariable::SemiContinuous:
        ++s.nbSemiContinuousVariables;
        break;
      case VorpexVariable::SemiInteger:
        ++s.nbSemiIntegerVariables;
        break;
      default:
        ++s.nbContinuousVariables;
        break;
    }
    if (t == VorpexVariable::Binary || t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger) {
      // Once one discrete domain is unbounded the sum stays at infinity.
      if (isFiniteValue(s.discreteVariableDomain)) {
        if (isFiniteValue(lo) && isFiniteValue(hi))
          s.discreteVariableDomain += hi - lo + 1;
        else
          s.discreteVariableDomain = VORPEX_INFINITY;
      }
    }
  }
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    ++s.nbLinearConstraints;
    s.nbNonZeros += countNonZeroMonomes(*it);
  }
  // Objective terms count as nonzeros along with those of the active constraints.
  if (const VorpexObjective* obj = model.getObjective()) s.nbNonZeros += countNonZeroMonomes(*obj);
  return s;
}

// Old minus new, so it shows what a step removed. A figure that grew gives 0: 10 variables before
// and 12 after is reported as 0, not as -2.
VorpexModelStatistics getStatisticsDelta(const VorpexModelStatistics& o, const VorpexModelStatistics& n) {
  auto d = [](uint64_t a, uint64_t b) -> uint64_t {
    // Subtracts as signed numbers, since the unsigned difference 5 - 8 would wrap around to a huge
    // count.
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
  // Two infinite domain sums end at 0 here, whether their difference is 0 or NaN.
  r.discreteVariableDomain = dd > 0 ? dd : 0.0;
  return r;
}

// Starts with a line break and ends without one, so the text can follow a heading, and the caller
// ends the last line.
std::wostream& operator<<(std::wostream& os, const VorpexModelStatistics& s) {
  os << L"\nvariables              = " << s.nbVariables << L"\n  continuous           = " << s.nbContinuousVariables
     << L"\n  binary               = " << s.nbBinaryVariables << L"\n  integer              = " << s.nbIntegerVariables
     << L"\n  semi-continuous      = " << s.nbSemiContinuousVariables << L"\n  semi-integer         = "
     << s.nbSemiIntegerVariables << L"\n  fixed                = " << s.nbFixedVariables
     << L"\n  discrete var. domain = " << s.discreteVariableDomain << L"\nlinear constraints     = "
     << s.nbLinearConstraints << L"\nnonzeros               = " << s.nbNonZeros;
  return os;
}

// ------------------------------------------------------ performance values

namespace {
CORE::CoreRunInformationManager& runInfo() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>();
}
CORE::CoreSuperVisor& superVisor() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
}
CORE::CoreInt asInt(uint64_t v) { return static_cast<CORE::CoreInt>(v); }
}  // namespace

void addModelPerformanceValues(const VorpexModelStatistics& s) {
  CORE::CoreRunInformationManager& ri = runInfo();
  ri.add(CORE::riAdd_nVorpex_Vars, asInt(s.nbVariables));
  ri.add(CORE::riAdd_nVorpex_ContinuousVars, asInt(s.nbContinuousVariables));
  ri.add(CORE::riAdd_nVorpex_BinaryVars, asInt(s.nbBinaryVariables));
  ri.add(CORE::riAdd_nVorpex_IntegerVars, asInt(s.nbIntegerVariables));
  ri.add(CORE::riAdd_nVorpex_SemiContinuousVars, asInt(s.nbSemiContinuousVariables));
  ri.add(CORE::riAdd_nVorpex_SemiIntegerVars, asInt(s.nbSemiIntegerVariables));
  ri.add(CORE::riAdd_nVorpex_FixedVars, asInt(s.nbFixedVariables));
  ri.add(CORE::riAdd_fVorpex_DiscreteVarDomain, CORE::CoreDouble(s.discreteVariableDomain));
  ri.add(CORE::riAdd_nVorpex_LinearConstraints, asInt(s.nbLinearConstraints));
  ri.add(CORE::riAdd_nVorpex_NonZeros, asInt(s.nbNonZeros));
  CORE::CoreSuperVisor& sv = superVisor();
  sv.addPerfMonValue(L"nNO_CONSTRAINTS", asInt(s.nbLinearConstraints));
  sv.addPerfMonValue(L"nNO_VARIABLES", asInt(s.nbVariables));
  // Whatever is not continuous counts as discrete here, semi-continuous variables included: 10
  // variables with 6 continuous ones give 4.
  sv.addPerfMonValue(L"nNO_DISCRETE_VARIABLES", asInt(s.nbVariables - s.nbContinuousVariables));
}

void addResultPerformanceValues(const VorpexSolverResult& r) {
  CORE::CoreRunInformationManager& ri = runInfo();
  ri.add(CORE::riAdd_fVorpex_UsedRealTime, CORE::CoreDouble(r.usedRealTime));
  ri.add(CORE::riAdd_fVorpex_UsedCPUTime, CORE::CoreDouble(r.usedCpuTime));
  ri.add(CORE::riAdd_nVorpex_Solutions, asInt(r.nbSolutions));
  ri.add(CORE::riAdd_nVorpex_Nodes, asInt(r.nbNodes));
  ri.add(CORE::riAdd_nVorpex_NodesLeft, asInt(r.nbNodesLeft));
  ri.add(CORE::riAdd_fVorpex_Objective, CORE::CoreDouble(r.objectiveValue));
  ri.add(CORE::riAdd_fVorpex_ObjectiveBound, CORE::CoreDouble(r.objectiveBound));
  const double relativeGap = computeRelativeGap(r.objectiveValue, r.objectiveBound);
  // An unknown gap is left out of the records rather than stored as if it were a measured number.
  if (relativeGap != VORPEX_UNKNOWN) {
    ri.add(CORE::riMax_fVorpex_ObjectiveRelativeGap, CORE::CoreDouble(relativeGap));
    const double micro = relativeGap * 1000000.0;
    // The gap is stored in millionths, so 0.0125 becomes 12500. The limit is 2^63, the first
    // double too large for a signed 64-bit integer; converting such a value is undefined, so a
    // larger, infinite or NaN gap is skipped.
    if (micro < 9223372036854775808.0) ri.add(CORE::riAdd_nVorpex_Gap_Micro, static_cast<CORE::CoreInt>(micro));
  }
  CORE::CoreSuperVisor& sv = superVisor();
  sv.addPerfMonValue(L"fVorpex_UsedRealTime", CORE::CoreDouble(r.usedRealTime));
  sv.addPerfMonValue(L"fVorpex_UsedCPUTime", CORE::CoreDouble(r.usedCpuTime));
  sv.addPerfMonValue(L"nVorpex_Solutions", asInt(r.nbSolutions));
  sv.addPerfMonValue(L"nVorpex_Nodes", asInt(r.nbNodes));
  sv.addPerfMonValue(L"nVorpex_NodesLeft", asInt(r.nbNodesLeft));
  if (r.objectiveValue != VORPEX_UNKNOWN) sv.addPerfMonValue(L"fVorpex_Objective", CORE::CoreDouble(r.objectiveValue));
  if (r.objectiveBound != VORPEX_UNKNOWN)
    sv.addPerfMonValue(L"fVorpex_ObjectiveBound", CORE::CoreDouble(r.objectiveBound));
  if (relativeGap != VORPEX_UNKNOWN) sv.addPerfMonValue(L"fVorpex_ObjectiveRelativeGap", CORE::CoreDouble(relativeGap));
  // One solve per session has a status of its own; a later one in the same
  // session makes the recorded status "undefined".
  const CORE::CoreChar* previous = ri.getPerformanceRunInfoValue(CORE::ri_sVorpex_SolutionStatus, L"");
  // The earlier status has to be read before this solve writes its own. From the second solve on
  // the stored text is not empty, so later solves take this branch too.
  if (previous && *previous) {
    ri.add(CORE::ri_sVorpex_SolutionStatus, L"undefined");
    sv.setPerfMonValue(L"sVorpex_SolutionStatus", L"undefined");
  } else {
    const CoreString text = SolutionStatus2String(r.solutionStatus);
    ri.add(CORE::ri_sVorpex_SolutionStatus, text.c_str());
    sv.setPerfMonValue(L"sVorpex_SolutionStatus", text.c_str());
  }
}

// ------------------------------------------------------ solver log router

namespace {
// The router's own module; it adds nothing to the user module.
class PureMessageRouterModule : public CORE::CoreUserModule {
public:
  PureMessageRouterModule() : CORE::CoreUserModule(L"PureMessageRouterModule") {}
};
const wchar_t* const kHelpersSource = L"vorpex/vorpex_helpers";
}  // namespace

// Makes the router's module current just for the insertion and resets that on both ways out, so
// that it does not remain the current module for later code.
static CORE::CoreUserModule& createRouterModule() {
  CORE::CoreUserModule* module = new PureMessageRouterModule();
  CORE::CoreSuperVisor& sv = superVisor();
  sv.setCurrentModule(*module);
  try {
    sv.insertModule(*module);
  } catch (...) {
    // The insertion failed, so the module still belongs to this function and is deleted before the
    // exception goes on.
    sv.resetCurrentModule();
    delete module;
    throw;
  }
  sv.resetCurrentModule();
  return *module;
}

// Registers a module of its own for the router, so the output settings below are made for that
// module and not for the user module.
PureMessageRouter::PureMessageRouter(CORE::MSGMGR_LEVEL level) : m_module(createRouterModule()), m_level(level) {
  CORE::CoreMessageManager& mgr = CORE::getMsgMgr();
  mgr.setFileAndLine(m_module, CORE::OFF);
  mgr.setDateStamped(m_module, CORE::OFF);
  // Read once, at construction; a later change of the profile value does not affect this router.
  const bool showTime = CORE::currentProfile().getProfileValue(L"vorpex", L"bShowTime", false);
  mgr.setTimeStamped(m_module, showTime ? CORE::ON : CORE::OFF);
  mgr.setLevelOut(m_module, CORE::OFF);
  mgr.setShowScope(m_module, CORE::OFF);
}

PureMessageRouter::~PureMessageRouter() {
  // Without a session the module went with the session's module manager.
  if (!CORE::CoreSession::hasSession()) return;
  // Nothing may leave a destructor as an exception, so failures while writing or removing end
  // here.
  try {
    // Writes an unfinished last line while the module still exists. This text has no line break of
    // its own, hence MsgEndline, where operator<< uses MsgFlush.
    if (!m_sCurrentMessage.empty())
      CORE::getMsgMgr().initMessage(m_module, m_level, __LINE__, kHelpersSource)
          << m_sCurrentMessage.c_str() << CORE::MsgEndline;
    CORE::CoreSuperVisor& sv = superVisor();
    sv.setCurrentModule(m_module);
    sv.removeModule(m_module);  // deletes the module and closes its channel
    sv.resetCurrentModule();
  } catch (...) {
  }
}

PureMessageRouter& PureMessageRouter::operator<<(const CoreString& text) {
  m_sCurrentMessage += text;
  // Looks at the last character only. "Gap " followed by "1.5%\n" gives one message, and "a\nb" is
  // held back whole until a later piece ends in a line break. The test for empty text must come
  // first, because back() needs a character.
  if (!text.empty() && text.back() == L'\n') {
    CORE::getMsgMgr().initMessage(m_module, m_level, __LINE__, kHelpersSource)
        << m_sCurrentMessage.c_str() << CORE::MsgFlush;
    m_sCurrentMessage.clear();
  }
  return *this;
}

// Both limits themselves count as infinite, and NaN gives false because it fails each comparison.
bool IsFiniteValue(double v) { return v > -DBL_MAX && v < VORPEX_INFINITY; }

}  // namespace VORPEX
