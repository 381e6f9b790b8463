/*
 * Turns statuses, algorithms and results into text, answers questions about domains, values and
 * gaps, and screens a model before a solve. The text tables are indexed directly by enum value, so
 * an enum, its table and the range check beside it have to change together. The result printer
 * builds on the gap functions, whose result overloads pass the objective value and bound to the
 * two-number forms. The model check combines the full check with the local screen, which counts
 * findings and writes a message for each instead of stopping at the first.
 */
#include "vorpex/vorpex_types.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "core_common/CoreException.h"
#include "vorpex/vorpex_checker.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

CoreString SolutionStatus2String(VorpexSolutionStatus status) {
  static const wchar_t* const texts[] = {L"optimal",
                                         L"optimal, within opt. tolerance",
                                         L"optimal, unscaled infeasibilities",
                                         L"feasible, solution limit reached",
                                         L"feasible, out of memory",
                                         L"no solution, out of memory",
                                         L"feasible, node limit reached",
                                         L"no solution, node limit reached",
                                         L"feasible, time limit reached",
                                         L"no solution, time limit reached",
                                         L"feasible, aborted",
                                         L"no solution, aborted",
                                         L"feasible, solver failed",
                                         L"no solution, solver failed",
                                         L"infeasible",
                                         L"unbounded",
                                         L"unknown"};
  const int s = static_cast<int>(status);
  // Values outside 0 to 16 get the same text as SOLSTAT_UNKNOWN, so printing a status does not
  // fail on a bad number.
  return (s >= 0 && s <= 16) ? texts[s] : L"unknown";
}

// The position is the enum value, and both conversions below rely on it: L"DualSimplex" at index 2
// is LPALG_DUAL_SIMPLEX.
static const wchar_t* const kLpAlgorithmTexts[] = {L"Automatic", L"PrimalSimplex", L"DualSimplex", L"Barrier"};

// Case is ignored, so L"barrier" gives LPALG_BARRIER. An empty name means the automatic choice,
// while any other unmatched name throws instead of falling back to it.
VorpexLpAlgorithm StringToLpAlgorithm(const CoreString& name) {
  if (name.empty()) return LPALG_AUTOMATIC;
  for (int i = 0; i < 4; ++i)
    if (::wcscasecmp(name.c_str(), kLpAlgorithmTexts[i]) == 0) return static_cast<VorpexLpAlgorithm>(i);
  throw CORE::CoreException(L"Unknown LP algorithm");
}

CoreString LpAlgorithmToString(VorpexLpAlgorithm algorithm) {
  const int a = static_cast<int>(algorithm);
  if (a < 0 || a > 3) throw CORE::CoreException(L"Unknown LP algorithm");
  return kLpAlgorithmTexts[a];
}

CoreString ConstraintSenseToString(const VorpexLinearConstraint& constraint) {
  switch (constraint.getSense()) {
    case VorpexLinearConstraint::leq:
      return L"<=";
    case VorpexLinearConstraint::geq:
      return L">=";
    case VorpexLinearConstraint::equal:
      return L"=";
  }
  // Reached only when the stored sense is none of the three enumerators, which a cast from an
  // integer can produce.
  CORE::coreRelAssertReport(L"0 && \"unknown constraint type\"", L"vorpex_types.cpp", __LINE__);
  return L"unknown constraint type";
}

static void writeTime(std::wostream& os, double seconds) {
  os << seconds << L"s";
  // Rounded to two decimals before the comparison, so the hours appear slightly before a full
  // hour: 3590 s is 0.997 h, rounds to 1 and prints as "3590s (1h)", while 3500 s rounds to 0.97
  // and prints seconds only.
  const double hours = std::round(seconds / 3600.0 * 100.0) / 100.0;
  if (hours >= 1) os << L" (" << hours << L"h)";
}

std::wostream& operator<<(std::wostream& os, const VorpexSolverResult& r) {
  os << L"\nused real time      = ";
  writeTime(os, r.usedRealTime);
  os << L"\nused CPU  time      = ";
  writeTime(os, r.usedCpuTime);
  os << L"\nsolutions found     = " << r.nbSolutions;
  os << L"\nnodes solved        = " << r.nbNodes;
  os << L"\nnodes left          = " << r.nbNodesLeft;
  os << L"\nobjective value     = " << r.objectiveValue;
  os << L"\nobjective bound     = " << r.objectiveBound;
  os << L"\nobjective gap       = " << computeAbsoluteGap(r);
  const double rel = computeRelativeGap(r);
  // An objective value within 1e-6 of zero has no relative gap, and the percentage is left out.
  // Value 50 with bound 45 prints "5 (10%)".
  if (rel != DBL_MAX) os << L" (" << 100.0 * rel << L"%)";
  os << L"\nsolution status     = ";
  // Without a definite status the solution count decides the text, so a result that holds
  // solutions is still shown as feasible.
  if (r.solutionStatus == SOLSTAT_UNKNOWN)
    os << (r.nbSolutions > 0 ? L"feasible" : L"no solution");
  else
    os << SolutionStatus2String(r.solutionStatus);
  return os;
}

// ------------------------------------------------------------------ helpers

bool HasDiscreteDomain(const VorpexVariable& var) {
  // Relaxing a model leaves the stored domain types as they are, so the flag has to be asked
  // before the type.
  if (var.getModel().isRelaxed()) return false;
  switch (var.getDomainType()) {
    case VorpexVariable::Binary:
    case VorpexVariable::Integer:
    case VorpexVariable::SemiInteger:
      return true;
    default:
      return false;
  }
}

// Wider than HasDiscreteDomain: a semi-continuous variable counts here too, although that function
// answers false for it. Inactive variables do not count, so a model whose only integer variables
// are inactive is not a MILP.
bool IsModelMilp(const VorpexModel& model) {
  if (model.isRelaxed()) return false;
  for (auto it = model.activeVariables(); it.ok(); ++it)
    if (it->getDomainType() != VorpexVariable::Continuous) return true;
  return false;
}

bool HasActiveVariables(const VorpexModel& model) { return model.activeVariables().ok(); }

// Uses the primal values currently stored in the variables, active or not. Terms without a
// variable add nothing, and an empty expression gives 0.
double GetValue(const VorpexLinearExpression& expression) {
  double sum = 0.0;
  for (const VorpexMonom& m : expression.getMonoms())
    if (m.pVar) sum += m.coefficient * m.pVar->getPrimalValue();
  return sum;
}

bool isRoughlyEqual(double a, double b, double tolerance) {
  if (isFiniteValue(a) && isFiniteValue(b)) {
    if (a == b) return true;
    // The floor of 1.0 makes the tolerance absolute for small numbers and relative for large ones:
    // 0.001 and 0.002 differ by 0.001, while 1000 and 1001 differ by 1/1001, about the same.
    return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1.0}) <= tolerance;
  }
  // With an infinite operand a quotient would be meaningless, so only identical values match.
  return a == b;
}

double computeAbsoluteGap(double value, double bound) {
  return isFiniteValue(value) && isFiniteValue(bound) ? std::fabs(value - bound) : VORPEX_INFINITY;
}

double computeRelativeGap(double value, double bound) {
  // Tested before finiteness, so a value near zero gives unknown even when the bound is infinite.
  // It also keeps the division below away from zero.
  if (std::fabs(value) <= 1e-6) return VORPEX_UNKNOWN;
  if (!isFiniteValue(value) || !isFiniteValue(bound)) return 1.0;
  const double gap = computeAbsoluteGap(value, bound);
  // Two finite numbers can still lie too far apart for a finite difference, for example 1e308 and
  // -1e308.
  if (!isFiniteValue(gap)) return 1.0;
  // Relative to the magnitude of the objective value: a negative objective
  // value gives the same gap as its positive mirror image.
  const double ratio = gap / std::fabs(value);
  // Value -100 with bound -110 gives 10 / 100 = 0.1; value 10 with bound 25 gives 1.5, which is
  // capped at 1.
  if (ratio < 1.0) return std::max(ratio, 0.0);
  return 1.0;
}

double computeAbsoluteGap(const VorpexSolverResult& r) {
  return computeAbsoluteGap(r.objectiveValue, r.objectiveBound);
}

double computeRelativeGap(const VorpexSolverResult& r) {
  return computeRelativeGap(r.objectiveValue, r.objectiveBound);
}

// ------------------------------------------------------------------ checks
// The checks themselves and their messages are in vorpex_checker.

// Model data that no back end can take: NaN bounds or bounds that leave no
// finite value (a lower bound of +oo, an upper bound of -oo), unknown domain types and senses, right-hand sides and
// coefficients that are not finite numbers, terms without variable, and
// numbers the solvers take as infinite where that leaves no finite value
// (isSolverCoefficient and its neighbours). Each finding is written as an
// error message; the answer is their number.
static CoreSizeType screenModelData(const VorpexModel& model) {
  CoreSizeType findings = 0;
  auto report = [&](const VorpexObject& o, const wchar_t* what) {
    ++findings;
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << o << L": " << what;
  };
  // A number the solvers take as infinite, where that leaves no finite value.
  auto reportInfinite = [&](const VorpexObject& o, const wchar_t* what, double value, const VorpexVariable* of) {
    // The sign of the value selects which solver limit the message names. The variable is passed
    // for coefficients only, since bounds and right-hand sides have none to add.
    ++findings;
    VorpexMessage message(CORE::MSGMGR_ERROR_LEVEL);
    message << o << L": " << what << L" " << toString(value);
    if (of) message << L" of " << *of;
    message << L" is " << toString(value < 0 ? -VORPEX_SOLVER_INFINITY : VORPEX_SOLVER_INFINITY)
            << (value < 0 ? L" or less" : L" or more") << L", which the solvers take as infinite";
  };
  auto screenCoefficients = [&](const VorpexLinearExpression& e) {
    for (const VorpexMonom& m : e.getMonoms()) {
      // The missing variable is tested first because the last branch names the variable in its
      // message. The chain yields at most one finding per term.
      if (!m.pVar)
        report(e, L"term without variable");
      else if (!std::isfinite(m.coefficient) || !isFiniteValue(m.coefficient))
        report(e, L"coefficient is not a finite number");
      else if (!isSolverCoefficient(m.coefficient))
        reportInfinite(e, L"coefficient", m.coefficient, m.pVar);
    }
  };
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    const VorpexVariable& v = *it;
    // The bound tests form one chain, so a variable adds at most one finding for its bounds, plus
    // one for its domain type.
    const double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    // Crossed finite bounds are no data fault: the full check reports them
    // and the back end answers the model as infeasible.
    if (std::isnan(lb) || std::isnan(ub))
      report(v, L"bound is not a number");
    else if (lb >= VORPEX_INFINITY)
      report(v, L"lower bound is infinite");
    else if (ub <= -VORPEX_INFINITY)
      report(v, L"upper bound is minus infinity");
    else if (!isSolverLowerSide(lb))
      reportInfinite(v, L"lower bound", lb, nullptr);
    else if (!isSolverUpperSide(ub))
      reportInfinite(v, L"upper bound", ub, nullptr);
    // Compared as an integer because the enum variable may hold a number that matches no
    // enumerator.
    const int t = static_cast<int>(v.getDomainType());
    if (t < 0 || t > 4) report(v, L"unknown domain type");
  }
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    const VorpexLinearConstraint& c = *it;
    const int s = static_cast<int>(c.getSense());
    if (s < 0 || s > 2) report(c, L"unknown constraint sense");
    // A leq row limits only from above and a geq row only from below, so each gets the test for
    // its own side; an equality has to pass both.
    const double rhs = c.getRhs();
    if (std::isnan(rhs) || !isFiniteValue(rhs))
      report(c, L"right-hand side is not a finite number");
    else if ((c.getSense() != VorpexLinearConstraint::leq && !isSolverLowerSide(rhs)) ||
             (c.getSense() != VorpexLinearConstraint::geq && !isSolverUpperSide(rhs)))
      reportInfinite(c, L"right-hand side", rhs, nullptr);
    screenCoefficients(c);
  }
  if (const VorpexObjective* obj = model.getObjective()) {
    const int s = static_cast<int>(obj->getSense());
    if (s < 0 || s > 1) report(*obj, L"unknown objective sense");
    screenCoefficients(*obj);
  }
  return findings;
}

bool CheckModel(const VorpexModel& model, CoreSizeType* screened) {
  // Both checks run whatever the first one finds, so all messages appear and the count is set in
  // either case. A false answer with a count of 0 means that only the full check objected.
  const bool ok = CheckModelFull(model);
  const CoreSizeType findings = screenModelData(model);
  if (screened) *screened = findings;
  return ok && findings == 0;
}

}  // namespace VORPEX
