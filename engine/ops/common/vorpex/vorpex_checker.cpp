/*
 * Checks an optimization model before it is solved and the values of a solution afterwards, and
 * writes its findings as messages. CheckModelFull goes through variables, constraints,
 * coefficients and objective in this order, and a stage with errors ends the check. CheckSolution
 * looks at all variables and then at all constraints, whatever the variables gave. For one object
 * the tests run from basic to fine, and a failed test skips the rest, so later tests may rely on
 * earlier ones. The variable, constraint and solution checkers count errors in their message
 * limiters and derive the result from these counts; warnings do not fail a check.
 */
#include "vorpex/vorpex_checker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include "core_common/CoreConverter.h"
#include "core_supervisor/CoreMsgLimiter.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

namespace {

const wchar_t* const kSource = L"vorpex/vorpex_checker";
// Plus DBL_MAX is not its counterpart: in this code that value marks something undefined, and plus
// infinity is VORPEX_INFINITY.
constexpr double kMinusInfinity = -DBL_MAX;  // the engine's minus infinity
// Applies to each category separately, so a flood of one kind of finding does not hide the others.
constexpr long long kDefaultMsgLimit = 10;
constexpr double kDefaultBigM = 1e6;

// A message of the message manager's own module at a level.
#define CHECKER_MSG(level) CORE::getMsgMgr().initMessage(CORE::getMsgMgr(), (level), __LINE__, kSource)
// A message of a category (muted beyond the category's limit).
#define CATEGORY_MSG(limiter) (limiter).initMessage(__LINE__, kSource)

std::wstring objectText(const VorpexObject& o) {
  std::wostringstream os;
  os << o;
  return os.str();
}

// Copies character by character, so the result has as many characters as the source.
std::wstring wide(const CoreString& s) { return std::wstring(s.begin(), s.end()); }

// The distance to the nearer whole number is at most the tolerance.
bool isInteger(double v, double tolerance) { return std::min(v - std::floor(v), std::ceil(v) - v) <= tolerance; }

CORE::MsgLimiter limiter(CORE::MSGMGR_LEVEL level) {
  return CORE::MsgLimiter(CORE::getMsgMgr(), level, kDefaultMsgLimit);
}

CoreSizeType received(const CORE::MsgLimiter& l) { return static_cast<CoreSizeType>(l.getReceived()); }

}  // namespace

// ------------------------------------------------------------ text forms

CoreString toString(double x) {
  // The special values are tested first because the conversion below would treat them as ordinary
  // numbers.
  if (x == DBL_MAX) return L"???";
  if (x == kMinusInfinity) return L"-oo";
  if (x == VORPEX_INFINITY) return L"+oo";
  if (std::isinf(x) && x < 0) return L"-inf";  // the number text would lose the sign
  CORE::CoreChar buffer[64];
  // A failed conversion gives a question mark instead of the contents of an unfilled buffer.
  if (!CORE::CDtoaNoZeros(x, buffer, 64, 17)) return L"?";
  return buffer;
}

CoreString intervalToString(double lower, double upper) {
  return L"[" + toString(lower) + L";" + toString(upper) + L"]";
}

CoreString varTypeToString(const VorpexVariable& var) {
  switch (var.getDomainType()) {
    case VorpexVariable::Continuous:
      return L"continuous";
    case VorpexVariable::Binary:
      return L"binary";
    case VorpexVariable::Integer:
      return L"integer";
    case VorpexVariable::SemiContinuous:
      return L"semi-continuous";
    case VorpexVariable::SemiInteger:
      return L"semi-integer";
  }
  // Reached for a value outside the enumeration. The switch has no default, so compilers can warn
  // when a new domain type is not handled.
  return L"<unknown type>";
}

// Writes one line per term, then in the two detailed modes a line for the left-hand side, and last
// the sense with the right-hand side. Other modes leave out the ranges and values.
CoreString toString(const VorpexLinearConstraint& constraint, DisplayConstraintMode mode) {
  std::wostringstream os;
  for (const VorpexMonom& m : constraint.getMonoms()) {
    os << L"\n  " << std::setw(18) << std::right << toString(m.coefficient).c_str() << std::setw(0) << L" * ";
    // The variable can be missing here: the message about a constraint without non-zero terms is
    // written before the terms are tested for their variables.
    if (m.pVar) os << m.pVar->getName().c_str();
    os << L" ";
    if (mode == DisplayConstraintWithBounds && m.pVar)
      os << intervalToString(GetDomainMin(*m.pVar), GetDomainMax(*m.pVar)).c_str();
    else if (mode == DisplayConstraintWithValues && m.pVar)
      os << L"{" << toString(m.pVar->getPrimalValue()).c_str() << L"}";
  }
  // Twenty spaces match the two leading spaces plus the 18 columns of the coefficient, so the
  // signs of the closing lines stand under the " * " of the terms.
  const std::wstring indent(20, L' ');
  if (mode == DisplayConstraintWithBounds)
    os << L"\n"
       << indent << L" in " << intervalToString(GetDomainMin(constraint), GetDomainMax(constraint)).c_str()
       << L" (lhs)";
  else if (mode == DisplayConstraintWithValues)
    os << L"\n" << indent << L" = " << toString(GetValue(constraint)).c_str() << L" (lhs)";
  os << L"\n"
     << indent << L" " << ConstraintSenseToString(constraint).c_str() << L" " << toString(constraint.getRhs()).c_str()
     << L" (rhs)\n";
  // Goes through iterators because the two string types need not share a character type.
  const std::wstring text = os.str();
  return CoreString(text.begin(), text.end());
}

CoreString toStringWithBounds(const VorpexLinearConstraint& c) { return toString(c, DisplayConstraintWithBounds); }
CoreString toStringWithValues(const VorpexLinearConstraint& c) { return toString(c, DisplayConstraintWithValues); }

namespace {

// ------------------------------------------------------------ variables

class VariableChecker {
public:
  explicit VariableChecker(const VorpexModel& model)
      : m_model(model),
        m_tolerance(model.getFeasibilityTolerance()),
        m_errorInfeasibleBounds(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorInfeasibleDomains(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_warningBadBinaryBounds(limiter(CORE::MSGMGR_WARN_LEVEL)),
        m_warningBadIntegerBounds(limiter(CORE::MSGMGR_WARN_LEVEL)),
        m_warningBadSemiBounds(limiter(CORE::MSGMGR_WARN_LEVEL)) {}

  // Bounds that cross are reported before the domain is looked at. As a failed test moves on to
  // the next variable, a variable adds at most one error, and errors() is the number of faulty
  // variables.
  bool operator()() {
    CHECKER_MSG(CORE::MSGMGR_DEBUG_LEVEL) << L"checking variables" << CORE::MsgEndline;
    for (auto it = m_model.activeVariables(); it.ok(); ++it) {
      const VorpexVariable& v = *it;
      if (!checkBoundsAreFeasible(v)) continue;
      if (!checkDomainIsFeasible(v)) continue;
      // A relaxed model does not ask for whole numbers, so odd bounds of discrete variables do not
      // matter there.
      if (!m_model.isRelaxed()) checkDiscreteBounds(v);
    }
    reportResult();
    return errors() == 0;
  }
  CoreSizeType errors() const { return received(m_errorInfeasibleBounds) + received(m_errorInfeasibleDomains); }

private:
  bool checkBoundsAreFeasible(const VorpexVariable& v) {
    const double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    // The comparison has a tolerance, so bounds that cross by a rounding difference pass, while a
    // lower bound of 5 with an upper bound of 3 fails.
    if (isRoughlyLEQ(lb, ub, m_tolerance)) return true;
    CATEGORY_MSG(m_errorInfeasibleBounds)
        << objectText(v).c_str() << L" has infeasible bounds: " << intervalToString(lb, ub).c_str() << CORE::MsgEndline;
    return false;
  }
  bool checkDomainIsFeasible(const VorpexVariable& v) {
    const double dmin = GetDomainMin(v), dmax = GetDomainMax(v);
    if (isRoughlyLEQ(dmin, dmax, m_tolerance)) return true;
    // The text gives the domain type and the bounds besides the domain, so a reader can see what
    // the empty range came from.
    CATEGORY_MSG(m_errorInfeasibleDomains)
        << objectText(v).c_str() << L" has an infeasible domain: " << intervalToString(dmin, dmax).c_str()
        << L", domain type: " << varTypeToString(v).c_str() << L", bounds: "
        << intervalToString(v.getLowerBnd(), v.getUpperBnd()).c_str() << CORE::MsgEndline;
    return false;
  }
  void checkDiscreteBounds(const VorpexVariable& v) {
    const VorpexVariable::DomainType t = v.getDomainType();
    if (t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger)
      checkIntegerBounds(v);
    else if (t == VorpexVariable::Binary)
      checkBinaryBounds(v);
    // A separate test and not a further else branch, because a semi-integer variable needs the
    // integer test as well as this one.
    if (t == VorpexVariable::SemiContinuous || t == VorpexVariable::SemiInteger) checkSemiBounds(v);
  }
  void checkBinaryBounds(const VorpexVariable& v) {
    // An infinite bound is accepted, as the type itself limits the variable. Bounds of [1;1], a
    // binary fixed to one, pass as well; [0;5] gives a warning because of the 5.
    auto acceptable = [&](double b) {
      return !isFiniteValue(b) || isRoughlyEqual(b, 0.0, m_tolerance) || isRoughlyEqual(b, 1.0, m_tolerance);
    };
    if (acceptable(v.getLowerBnd()) && acceptable(v.getUpperBnd())) return;
    CATEGORY_MSG(m_warningBadBinaryBounds)
        << objectText(v).c_str() << L" is binary but has non-binary bounds:"
        << intervalToString(v.getLowerBnd(), v.getUpperBnd()).c_str() << CORE::MsgEndline;
  }
  void checkIntegerBounds(const VorpexVariable& v) {
    // Infinite bounds pass. With [0;2.5] the upper bound is 0.5 away from the nearest whole number
    // and gives a warning, unless the tolerance is that large.
    auto acceptable = [&](double b) { return !isFiniteValue(b) || isInteger(b, m_tolerance); };
    if (acceptable(v.getLowerBnd()) && acceptable(v.getUpperBnd())) return;
    CATEGORY_MSG(m_warningBadIntegerBounds)
        << objectText(v).c_str() << L" is integer but has non-integer bounds:"
        << intervalToString(v.getLowerBnd(), v.getUpperBnd()).c_str() << CORE::MsgEndline;
  }
  void checkSemiBounds(const VorpexVariable& v) {
    const double lb = v.getLowerBnd();
    // Zero and minus infinity are accepted; a finite lower bound such as -5 gives a warning.
    if (!isFiniteValue(lb) || isRoughlyGEQ(lb, 0.0, m_tolerance)) return;
    CATEGORY_MSG(m_warningBadSemiBounds) << objectText(v).c_str() << L" is " << varTypeToString(v).c_str()
                                         << L" but has a non-positive lower bound: " << toString(lb).c_str()
                                         << CORE::MsgEndline;
  }
  void reportResult() const {
    // Gives a category whose messages were muted a closing line, so a reader learns that there
    // were more.
    m_errorInfeasibleBounds.reportIfSuppressed(L"variables with infeasible bounds");
    m_errorInfeasibleDomains.reportIfSuppressed(L"variables with infeasible domain");
    m_warningBadBinaryBounds.reportIfSuppressed(L"binary variables non-binary bounds");
    m_warningBadIntegerBounds.reportIfSuppressed(L"integer variables with non-integer bounds");
    m_warningBadSemiBounds.reportIfSuppressed(L"semi-* variables with non-positive lower bounds");
  }

  const VorpexModel& m_model;
  double m_tolerance;
  CORE::MsgLimiter m_errorInfeasibleBounds;
  CORE::MsgLimiter m_errorInfeasibleDomains;
  CORE::MsgLimiter m_warningBadBinaryBounds;
  CORE::MsgLimiter m_warningBadIntegerBounds;
  CORE::MsgLimiter m_warningBadSemiBounds;
};

// ------------------------------------------------------------ constraints

const VorpexMonom* findInactiveMonome(const VorpexLinearExpression& e) {
  // Terms without a variable are passed over and left to findMonomeWithoutVariable. The two
  // searches can thus run in either order: the constraint checker looks for missing variables
  // first, the objective checker for inactive ones.
  for (const VorpexMonom& m : e.getMonoms())
    if (m.pVar && !m.pVar->isActive()) return &m;
  return nullptr;
}

const VorpexMonom* findMonomeWithoutVariable(const VorpexLinearExpression& e) {
  for (const VorpexMonom& m : e.getMonoms())
    if (!m.pVar) return &m;
  return nullptr;
}

class ConstraintChecker {
public:
  explicit ConstraintChecker(const VorpexModel& model)
      : m_model(model),
        m_errorInfeasibleConstraint(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_warningEmptyConstraint(limiter(CORE::MSGMGR_WARN_LEVEL)),
        m_errorConstraintWithDuplicateVars(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_warningRedundantConstraint(limiter(CORE::MSGMGR_WARN_LEVEL)),
        m_errorInactiveMonomes(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorMissingVariables(limiter(CORE::MSGMGR_ERROR_LEVEL)) {}

  // The order matters. The test for active variables prints the variable of a term, and the
  // feasibility and redundancy tests need terms with known, active and distinct variables. A
  // constraint without non-zero terms gets a warning and no further tests.
  bool operator()() {
    CHECKER_MSG(CORE::MSGMGR_DEBUG_LEVEL) << L"checking constraints" << CORE::MsgEndline;
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) {
      const VorpexLinearConstraint& c = *it;
      if (!checkConstraintHasNonZeroMonomes(c)) continue;
      if (!checkAllMonomesHaveVariables(c)) continue;
      if (!checkAllMonomesAreActive(c)) continue;
      if (!checkAllMonomesAreUnique(c)) continue;
      if (!checkIsFeasible(c)) continue;
      checkIsConstraining(c);
    }
    reportResult();
    return errors() == 0;
  }
  CoreSizeType errors() const {
    // A constraint leaves the loop at its first error, so it is counted at most once in this sum.
    return received(m_errorInfeasibleConstraint) + received(m_errorConstraintWithDuplicateVars) +
           received(m_errorInactiveMonomes) + received(m_errorMissingVariables);
  }

private:
  bool checkConstraintHasNonZeroMonomes(const VorpexLinearConstraint& c) {
    if (countNonZeroMonomes(c) != 0) return true;
    CATEGORY_MSG(m_warningEmptyConstraint)
        << objectText(c).c_str() << L" has no non-zero monomes:" << toStringWithBounds(c).c_str() << CORE::MsgEndline;
    return false;
  }
  // A term without a variable cannot be handed to a solver (and would leave
  // the ranges below undefined).
  bool checkAllMonomesHaveVariables(const VorpexLinearConstraint& c) {
    const VorpexMonom* m = findMonomeWithoutVariable(c);
    if (!m) return true;
    CATEGORY_MSG(m_errorMissingVariables)
        << objectText(c).c_str() << L" contains monome without variable, coefficient: "
        << toString(m->coefficient).c_str() << CORE::MsgEndline;
    return false;
  }
  bool checkAllMonomesAreActive(const VorpexLinearConstraint& c) {
    const VorpexMonom* m = findInactiveMonome(c);
    if (!m) return true;
    CATEGORY_MSG(m_errorInactiveMonomes) << objectText(c).c_str() << L" contains monome with inactive variable: "
                                         << objectText(*m->pVar).c_str() << L" coefficient: "
                                         << toString(m->coefficient).c_str() << toStringWithBounds(c).c_str()
                                         << CORE::MsgEndline;
    return false;
  }
  bool checkAllMonomesAreUnique(const VorpexLinearConstraint& c) {
    // A single term cannot repeat a variable, which saves the sort for such constraints.
    if (c.getNbOfMonoms() <= 1) return true;
    std::vector<const VorpexVariable*>& vars = m_scratchVars;  // one buffer for all constraints
    vars.clear();
    vars.reserve(c.getNbOfMonoms());
    for (const VorpexMonom& m : c.getMonoms()) vars.push_back(m.pVar);
    // Sorting the pointers brings equal ones together, so one pass over neighbours finds a repeat
    // without comparing all pairs: x, y, x has the two x side by side afterwards. The order
    // follows addresses, so with several repeated variables the one that is named can differ
    // between runs.
    std::sort(vars.begin(), vars.end());
    const auto dup = std::adjacent_find(vars.begin(), vars.end());
    if (dup == vars.end()) return true;
    // The iterator points at a variable pointer, hence the double dereference. Terms with a zero
    // coefficient take part in the search too.
    CATEGORY_MSG(m_errorConstraintWithDuplicateVars)
        << objectText(**dup).c_str() << L" occurs more than once inside " << objectText(c).c_str() << L":"
        << toStringWithBounds(c).c_str() << CORE::MsgEndline;
    return false;
  }
  bool checkIsFeasible(const VorpexLinearConstraint& c) {
    if (IsRoughlyFeasible(c)) return true;
    // The text includes the ranges of the variables and of the left-hand side, to be compared with
    // the right-hand side.
    CATEGORY_MSG(m_errorInfeasibleConstraint)
        << objectText(c).c_str() << L" is infeasible:" << toStringWithBounds(c).c_str() << CORE::MsgEndline;
    return false;
  }
  void checkIsConstraining(const VorpexLinearConstraint& c) {
    // A constraint that excludes nothing does not make the model wrong, so this is a warning and
    // leaves the result alone.
    if (!IsRoughlyRedundant(c)) return;
    CATEGORY_MSG(m_warningRedundantConstraint)
        << objectText(c).c_str() << L" is redundant:" << toStringWithBounds(c).c_str() << CORE::MsgEndline;
  }
  void reportResult() const {
    m_errorInfeasibleConstraint.reportIfSuppressed(L"infeasible constraints");
    m_warningRedundantConstraint.reportIfSuppressed(L"redundant constraints");
    m_warningEmptyConstraint.reportIfSuppressed(L"constraints with empty left-hand side");
    m_errorConstraintWithDuplicateVars.reportIfSuppressed(L"constraints with duplicate variables");
    m_errorInactiveMonomes.reportIfSuppressed(L"monomes with inactive variables");
    m_errorMissingVariables.reportIfSuppressed(L"monomes without variable");
  }

  const VorpexModel& m_model;
  CORE::MsgLimiter m_errorInfeasibleConstraint;
  CORE::MsgLimiter m_warningEmptyConstraint;
  CORE::MsgLimiter m_errorConstraintWithDuplicateVars;
  CORE::MsgLimiter m_warningRedundantConstraint;
  CORE::MsgLimiter m_errorInactiveMonomes;
  CORE::MsgLimiter m_errorMissingVariables;
  // Kept as a member so that its memory is reused; checkAllMonomesAreUnique clears it before each
  // use, and nothing may be read from it between calls.
  std::vector<const VorpexVariable*> m_scratchVars;
};

// ------------------------------------------------------------ coefficients

class CoefficientChecker {
public:
  explicit CoefficientChecker(const VorpexModel& model)
      : m_model(model),
        m_tolerance(model.getFeasibilityTolerance()),
        m_warningSmallCoefficients(limiter(CORE::MSGMGR_WARN_LEVEL)) {}

  bool operator()() {
    CHECKER_MSG(CORE::MSGMGR_DEBUG_LEVEL) << L"checking coefficients" << CORE::MsgEndline;
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) checkLinearExpression(*it);
    // The objective is optional, and a model without one has just its constraints examined.
    if (const VorpexObjective* o = m_model.getObjective()) checkLinearExpression(*o);
    m_warningSmallCoefficients.reportIfSuppressed(L"coefficients within feasibility tolerance");
    // Small coefficients are warnings, so this stage cannot fail.
    return true;
  }

private:
  void checkLinearExpression(const VorpexLinearExpression& e) {
    for (const VorpexMonom& m : e.getMonoms()) {
      const double k = m.coefficient;
      // An exact zero is left out, since such a term has no effect in either case. With a
      // tolerance of 1e-6, a coefficient of 1e-9 gives a warning and 0.5 does not.
      if (k != 0.0 && isRoughlyEqual(k, 0.0, m_tolerance)) {
        // The objective comes through here before CheckObjective has looked for terms without a
        // variable, so the pointer has to be tested.
        const std::wstring var = m.pVar ? objectText(*m.pVar) : std::wstring(L"<no variable>");
        CATEGORY_MSG(m_warningSmallCoefficients)
            << L"Coefficient " << toString(k).c_str() << L" of " << var.c_str() << L" in " << objectText(e).c_str()
            << L" is within feasibility tolerance " << toString(m_tolerance).c_str() << CORE::MsgEndline;
      }
    }
  }

  const VorpexModel& m_model;
  double m_tolerance;
  CORE::MsgLimiter m_warningSmallCoefficients;
};

// ------------------------------------------------------------ objective

class ObjectiveChecker {
public:
  // The table of the bounds implied by the constraints is built on first use:
  // only an objective term with an infinite domain end needs it.
  explicit ObjectiveChecker(const VorpexObjective& objective) : m_objective(objective) {}

  bool operator()() {
    CHECKER_MSG(CORE::MSGMGR_DEBUG_LEVEL) << L"checking objective" << CORE::MsgEndline;
    // Must come first: the searches for infinite bounds dereference the variable of a term without
    // a test.
    if (!checkInactiveMonomes()) return false;
    // An unbounded objective matters in the direction of the optimization alone, so minimizing
    // needs a finite lower end and maximizing a finite upper end.
    switch (m_objective.getSense()) {
      case VorpexObjective::Minimize:
        return checkLowerBoundIsFinite();
      case VorpexObjective::Maximize:
        return checkUpperBoundIsFinite();
    }
    return true;
  }

private:
  struct Interval {
    double lower = 0.0;
    double upper = 0.0;
    // Both ends at DBL_MAX mark an interval that no value can satisfy. Test this before reading an
    // end, since the marker is not a real bound.
    bool empty() const { return lower == DBL_MAX && upper == DBL_MAX; }
    void makeEmpty() { lower = upper = DBL_MAX; }
  };

  // Grows the table when an id lies beyond it, with new entries at [0;0]. Growing can move the
  // entries, so do not keep the returned reference across another call.
  Interval& entry(const VorpexVariable& v) {
    if (v.getId() >= m_var2CstBounds.size()) m_var2CstBounds.resize(v.getId() + 1);
    return m_var2CstBounds[v.getId()];
  }

  void fillVar2CstBoundsMap() {
    const VorpexModel& model = m_objective.getModel();
    // Ids serve as indexes, so a highest id of 7 needs 8 entries, 0 to 7.
    m_var2CstBounds.assign(model.getMaxId() + 1, Interval());
    // Active variables start without limits and are then narrowed by the constraints; this has to
    // be complete before the loop below begins.
    for (auto it = model.activeVariables(); it.ok(); ++it) entry(*it) = Interval{kMinusInfinity, VORPEX_INFINITY};
    for (auto it = model.activeConstraints(); it.ok(); ++it)
      for (const VorpexMonom& m : it->getMonoms())
        if (m.pVar && m.coefficient != 0.0) fillVar2CstBoundsMap(*it, m);
  }
  void fillVar2CstBoundsMap(const VorpexLinearConstraint& c, const VorpexMonom& m) {
    Interval& e = entry(*m.pVar);
    const double rhs = c.getRhs();
    // Both helpers leave an empty interval as it is. Starting from minus to plus infinity, an
    // upper limit of 10 gives an upper end of 10; a lower limit of 20 then exceeds it and makes
    // the entry empty.
    auto narrowUpper = [&]() {
      if (e.empty()) return;
      if (e.lower > rhs)
        e.makeEmpty();
      else
        e.upper = std::min(e.upper, rhs);
    };
    auto narrowLower = [&]() {
      if (e.empty()) return;
      if (rhs > e.upper)
        e.makeEmpty();
      else
        e.lower = std::max(e.lower, rhs);
    };
    const double k = m.coefficient;
    // The sign of the coefficient decides which end is affected: in a leq constraint a positive
    // one limits the variable from above, a negative one from below, and geq turns this round.
    switch (c.getSense()) {
      case VorpexLinearConstraint::leq:
        if (k > 0)
          narrowUpper();
        else if (k < 0)
          narrowLower();
        break;
      case VorpexLinearConstraint::geq:
        if (k < 0)
          narrowUpper();
        else if (k > 0)
          narrowLower();
        break;
      case VorpexLinearConstraint::equal:
        // An equality limits both ends. With a right-hand side of 7 and an unlimited entry the
        // lower end becomes 7, and the upper end follows because 7 does not exceed 7.
        narrowLower();
        narrowUpper();
        break;
    }
  }

  const Interval& tableEntry(const VorpexVariable& v) {
    // The flag makes the pass over all constraints happen once per checker, and not at all while
    // the domains of the objective's variables are finite where it counts.
    if (!m_tableFilled) {
      fillVar2CstBoundsMap();
      m_tableFilled = true;
    }
    return entry(v);
  }
  bool hasLowerBoundByConstraint(const VorpexVariable& v) {
    const Interval& e = tableEntry(v);
    // Contradictory limits count as a bound: such a variable has no permitted value, so it cannot
    // drive the objective to infinity.
    return e.empty() || isFiniteValue(e.lower);
  }
  bool hasUpperBoundByConstraint(const VorpexVariable& v) {
    const Interval& e = tableEntry(v);
    return e.empty() || isFiniteValue(e.upper);
  }

  bool checkInactiveMonomes() const {
    const VorpexMonom* m = findInactiveMonome(m_objective);
    if (m) {
      CHECKER_MSG(CORE::MSGMGR_ERROR_LEVEL)
          << L"objective contains monome with inactive variable: " << objectText(*m->pVar).c_str() << L", coefficient: "
          << toString(m->coefficient).c_str() << CORE::MsgEndline;
      return false;
    }
    // Runs second because the search for inactive variables skips terms that have none.
    if ((m = findMonomeWithoutVariable(m_objective))) {
      CHECKER_MSG(CORE::MSGMGR_ERROR_LEVEL) << L"objective contains monome without variable, coefficient: "
                                            << toString(m->coefficient).c_str() << CORE::MsgEndline;
      return false;
    }
    return true;
  }

  const VorpexMonom* findMonomeWithInfiniteLowerBound() {
    for (const VorpexMonom& m : m_objective.getMonoms()) {
      // The smallest value of the term is finite by the variable's own domain, so the constraints
      // need not be consulted.
      if (isFiniteValue(GetDomainMin(m))) continue;
      // The sign tells which end of the variable drives the term down. With a coefficient of 2 it
      // is a falling variable, so a lower limit is needed; with -2 it is a rising one, so an upper
      // limit is needed. A zero coefficient matches neither case.
      if ((m.coefficient > 0 && !hasLowerBoundByConstraint(*m.pVar)) ||
          (m.coefficient < 0 && !hasUpperBoundByConstraint(*m.pVar)))
        return &m;
    }
    return nullptr;
  }
  const VorpexMonom* findMonomeWithInfiniteUpperBound() {
    for (const VorpexMonom& m : m_objective.getMonoms()) {
      if (isFiniteValue(GetDomainMax(m))) continue;
      // Mirror image for maximizing: a term of 3 * x grows with x and needs an upper limit, -3 * x
      // needs a lower one.
      if ((m.coefficient > 0 && !hasUpperBoundByConstraint(*m.pVar)) ||
          (m.coefficient < 0 && !hasLowerBoundByConstraint(*m.pVar)))
        return &m;
    }
    return nullptr;
  }

  bool reportUnbounded(const VorpexMonom* m, const wchar_t* what) {
    // No term was found, so the objective passes. Otherwise the first such term is reported and
    // the search ends there.
    if (!m) return true;
    CHECKER_MSG(CORE::MSGMGR_ERROR_LEVEL) << what << objectText(*m->pVar).c_str() << L", bounds: "
                                          << intervalToString(m->pVar->getLowerBnd(), m->pVar->getUpperBnd()).c_str()
                                          << L", coefficient: " << toString(m->coefficient).c_str() << CORE::MsgEndline;
    return false;
  }
  bool checkLowerBoundIsFinite() {
    return reportUnbounded(findMonomeWithInfiniteLowerBound(), L"objective minimization is unbounded due to ");
  }
  bool checkUpperBoundIsFinite() {
    return reportUnbounded(findMonomeWithInfiniteUpperBound(), L"objective maximization is unbounded due to ");
  }

  const VorpexObjective& m_objective;
  std::vector<Interval> m_var2CstBounds;
  bool m_tableFilled = false;
};

}  // namespace

bool CheckObjective(const VorpexModel& model) {
  const VorpexObjective* objective = model.getObjective();
  // Without an objective there is nothing that could be unbounded.
  if (!objective) return true;
  ObjectiveChecker checker(*objective);
  return checker();
}

bool CheckModelFull(const VorpexModel& model, CoreSizeType* nbErrors) {
  const std::wstring name = wide(model.getName());
  CHECKER_MSG(CORE::MSGMGR_INFO_LEVEL) << L"Checking model " << name.c_str() << L"..." << CORE::MsgEndline;
  // A warning and no reason to stop; the stages below still run.
  if (!HasActiveVariables(model))
    CHECKER_MSG(CORE::MSGMGR_WARN_LEVEL) << L"model has no active variables" << CORE::MsgEndline;
  CoreSizeType errors = 0;
  bool ok = false;
  VariableChecker variables(model);
  // The count handed back belongs to the stage that failed, not to the whole model, because the
  // later stages have not run by then. Correcting one stage can bring up errors of the next.
  if (variables()) {
    ConstraintChecker constraints(model);
    if (constraints()) {
      CoefficientChecker coefficients(model);
      // The result is ignored because it is true in all cases.
      coefficients();
      ok = CheckObjective(model);
      // The objective checker stops at its first finding, so a failure stands for one error.
      if (!ok) errors = 1;
    } else {
      errors = constraints.errors();
    }
  } else {
    errors = variables.errors();
  }
  CHECKER_MSG(CORE::MSGMGR_INFO_LEVEL) << L"Checking model " << name.c_str() << (ok ? L"...done" : L"...failed")
                                       << CORE::MsgEndline;
  // The caller may pass null; after a successful check the count is 0.
  if (nbErrors) *nbErrors = errors;
  return ok;
}

// ------------------------------------------------------------ solution

namespace {

class SolutionChecker {
public:
  // Works with ten times the tolerances of the model, so values that just miss the model's own
  // limits are not reported. With a feasibility tolerance of 1e-6, deviations are measured against
  // 1e-5.
  explicit SolutionChecker(const VorpexModel& model)
      : m_model(model),
        m_tolerance(10 * model.getFeasibilityTolerance()),
        m_intTolerance(10 * model.getIntegralityTolerance()),
        m_errorUndefinedValue(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorInfiniteValue(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorBoundViolation(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorIntegerViolation(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorBinaryViolation(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_errorConstraintViolation(limiter(CORE::MSGMGR_ERROR_LEVEL)),
        m_bigMConstraintAnalyser(kDefaultBigM),
        m_warningViolatedBigMConstraint(limiter(CORE::MSGMGR_WARN_LEVEL)),
        m_warningDecisionVarNearBigM(limiter(CORE::MSGMGR_WARN_LEVEL)) {}

  bool operator()() {
    // The constraints are checked even if variables have failed, so one run shows both kinds of
    // violation.
    checkVariables();
    checkLinearConstraints();
    reportResult();
    return errors() == 0;
  }
  CoreSizeType errors() const {
    // The two big-M categories are missing from the sum because they are warnings: a solution can
    // have them and still pass.
    return received(m_errorUndefinedValue) + received(m_errorInfiniteValue) + received(m_errorBoundViolation) +
           received(m_errorIntegerViolation) + received(m_errorBinaryViolation) + received(m_errorConstraintViolation);
  }

private:
  void checkVariables() {
    for (auto it = m_model.activeVariables(); it.ok(); ++it) {
      const VorpexVariable& v = *it;
      // The undefined marker is tested before finiteness, so a variable that never got a value has
      // a message of its own.
      if (!checkDefinedValue(v)) continue;
      if (!checkFiniteValue(v)) continue;
      if (!checkBoundCompliance(v)) continue;
      // Fractional values are permitted in a relaxed model, so the domain type is not enforced
      // there.
      if (!m_model.isRelaxed()) checkDomainCompliance(v);
    }
  }
  bool checkDefinedValue(const VorpexVariable& v) {
    if (v.getPrimalValue() != DBL_MAX) return true;
    CATEGORY_MSG(m_errorUndefinedValue) << objectText(v).c_str() << L" has an undefined value" << CORE::MsgEndline;
    return false;
  }
  // An infinite or NaN value is no solution value: it is an error.
  bool checkFiniteValue(const VorpexVariable& v) {
    const double value = v.getPrimalValue();
    if (isFiniteValue(value)) return true;
    CATEGORY_MSG(m_errorInfiniteValue) << objectText(v).c_str() << L" has an infinite value: "
                                       << toString(value).c_str() << CORE::MsgEndline;
    return false;
  }
  bool checkBoundCompliance(const VorpexVariable& v) {
    const double value = v.getPrimalValue(), lb = v.getLowerBnd(), ub = v.getUpperBnd();
    const bool semi =
        v.getDomainType() == VorpexVariable::SemiContinuous || v.getDomainType() == VorpexVariable::SemiInteger;
    // A semi-continuous or semi-integer variable may be zero even if its lower bound is above
    // zero. With bounds [5;10] the values 0 and 7 pass and 3 does not. In a relaxed model this
    // exception is dropped, and 0 is measured against the bounds too.
    if (!m_model.isRelaxed() && semi && isRoughlyEqual(value, 0.0, m_tolerance)) return true;
    if (isRoughlyLEQ(lb, value, m_tolerance) && isRoughlyLEQ(value, ub, m_tolerance)) return true;
    CATEGORY_MSG(m_errorBoundViolation) << objectText(v).c_str() << L" violates its bounds: "
                                        << intervalToString(lb, ub).c_str() << L", value = " << value
                                        << CORE::MsgEndline;
    return false;
  }
  void checkDomainCompliance(const VorpexVariable& v) {
    const double value = v.getPrimalValue();
    switch (v.getDomainType()) {
      case VorpexVariable::Integer:
      case VorpexVariable::SemiInteger:
        // With an integrality tolerance of 1e-6 in the model the limit here is 1e-5, so 3.000001
        // counts as whole and 3.4 is an error.
        if (!isInteger(value, m_intTolerance))
          CATEGORY_MSG(m_errorIntegerViolation)
              << objectText(v).c_str() << L" is integer, but has a non-integer value = " << toString(value).c_str()
              << CORE::MsgEndline;
        break;
      case VorpexVariable::Binary:
        if (!(std::fabs(value) <= m_intTolerance || std::fabs(value - 1.0) <= m_intTolerance))
          CATEGORY_MSG(m_errorBinaryViolation) << objectText(v).c_str() << L" is binary, but has a non-binary value = "
                                               << toString(value).c_str() << CORE::MsgEndline;
        break;
      // Continuous and semi-continuous variables have no whole-number rule; their bounds were
      // tested before.
      default:
        break;
    }
  }

  void checkLinearConstraints() {
    for (auto it = m_model.activeConstraints(); it.ok(); ++it) {
      const VorpexLinearConstraint& c = *it;
      // A violated constraint has its error already, and the big-M tests would add little to it.
      if (!checkFulfillment(c)) continue;
      // In a relaxed model the indicator may take fractional values, so its on and off states mean
      // nothing there.
      if (m_model.isRelaxed()) continue;
      const BigMConstraintAnalyis analysis = m_bigMConstraintAnalyser.analyse(c);
      if (!analysis.isBigMConstraint) continue;
      if (!checkBigMConstraintIsFulfilled(c, analysis)) continue;
      checkDecisionVarIsLessThanBigM(c, analysis);
    }
  }
  bool checkFulfillment(const VorpexLinearConstraint& c) {
    const double lhs = GetValue(c), rhs = c.getRhs();
    // The absolute tolerance is at least the general one and can be raised by the size of the
    // terms, since large terms that cancel out leave larger rounding differences.
    const double absTol = std::max(m_tolerance, getMaxMonomeValueTolerance(c));
    bool fulfilled = false;
    switch (c.getSense()) {
      case VorpexLinearConstraint::leq:
        // Passing one of the two comparisons is enough. With both tolerances at 1e-5, a left-hand
        // side of 100.000005 passes against 100, as it stays below 100.00001.
        fulfilled = isRoughlyLEQ(lhs, rhs, m_tolerance) || lhs <= rhs + absTol;
        break;
      case VorpexLinearConstraint::geq:
        fulfilled = isRoughlyGEQ(lhs, rhs, m_tolerance) || lhs + absTol >= rhs;
        break;
      // The remaining sense is equality, where the difference counts in both directions.
      default:
        fulfilled = isRoughlyEqual(lhs, rhs, m_tolerance) || std::fabs(lhs - rhs) <= absTol;
        break;
    }
    if (fulfilled) return true;
    CATEGORY_MSG(m_errorConstraintViolation)
        << objectText(c).c_str() << L" is violated:" << toStringWithValues(c).c_str() << CORE::MsgEndline;
    return false;
  }
  bool checkBigMConstraintIsFulfilled(const VorpexLinearConstraint& c, const BigMConstraintAnalyis& a) {
    const double i = a.indicatorVar->getPrimalValue(), d = a.decisionVar->getPrimalValue();
    // Finds an indicator that is zero within tolerance while the decision variable is not. The
    // constraint itself can hold in this case: with bigM 1e6 and an indicator of 1e-6 the product
    // still allows a decision value of 1, though the indicator is meant to force it to 0.
    if (!isRoughlyEqual(i, 0.0, m_intTolerance) || isRoughlyEqual(d, 0.0, m_tolerance)) return true;
    CATEGORY_MSG(m_warningViolatedBigMConstraint)
        << L"bigM-constraint " << objectText(c).c_str() << L" is violated:" << toStringWithValues(c).c_str()
        << L"\nindicator variable " << objectText(*a.indicatorVar).c_str() << L" = " << i << L" is zero, but"
        << L"\ndecision variable " << objectText(*a.decisionVar).c_str() << L" = " << d << L" is not zero"
        << CORE::MsgEndline;
    return false;
  }
  void checkDecisionVarIsLessThanBigM(const VorpexLinearConstraint& c, const BigMConstraintAnalyis& a) {
    // If the variable's own upper bound is no larger than bigM, reaching that value is the bound's
    // doing and says nothing about bigM.
    if (a.decisionVar->getUpperBnd() <= a.bigM + m_tolerance) return;
    const double i = a.indicatorVar->getPrimalValue(), d = a.decisionVar->getPrimalValue();
    // With the indicator at 1 and bigM at 1000, a decision value of 1000 means that bigM itself
    // may be holding the variable back; a value of 400 raises no suspicion.
    if (!isRoughlyEqual(i, 1.0, m_intTolerance) || !isRoughlyEqual(d, a.bigM, m_tolerance)) return;
    CATEGORY_MSG(m_warningDecisionVarNearBigM)
        << L"bigM-constraint " << objectText(c).c_str() << L" has a bigM that may be too small:"
        << toStringWithValues(c).c_str() << L"\ndecision variable " << objectText(*a.decisionVar).c_str() << L" = " << d
        << L" has reached bigM = " << a.bigM << CORE::MsgEndline;
  }

  void reportResult() const {
    m_errorUndefinedValue.reportIfSuppressed(L"variables with undefined values");
    m_errorInfiniteValue.reportIfSuppressed(L"variables with infinite values");
    m_errorBoundViolation.reportIfSuppressed(L"variables violating their bounds");
    m_errorIntegerViolation.reportIfSuppressed(L"integer variables with non-integer values");
    m_errorBinaryViolation.reportIfSuppressed(L"binary variables with non-binary values");
    m_errorConstraintViolation.reportIfSuppressed(L"violated constraints");
    m_warningViolatedBigMConstraint.reportIfSuppressed(L"violated bigM constraints");
    m_warningDecisionVarNearBigM.reportIfSuppressed(L"decision variables near bigM");
  }

  const VorpexModel& m_model;
  double m_tolerance;
  double m_intTolerance;
  CORE::MsgLimiter m_errorUndefinedValue;
  CORE::MsgLimiter m_errorInfiniteValue;
  CORE::MsgLimiter m_errorBoundViolation;
  CORE::MsgLimiter m_errorIntegerViolation;
  CORE::MsgLimiter m_errorBinaryViolation;
  CORE::MsgLimiter m_errorConstraintViolation;
  BigMConstraintAnalyser m_bigMConstraintAnalyser;
  CORE::MsgLimiter m_warningViolatedBigMConstraint;
  CORE::MsgLimiter m_warningDecisionVarNearBigM;
};

}  // namespace

// Reads the primal values stored in the variables of the model, so they must have been set from
// the solver's result before the call.
bool CheckSolution(const VorpexModel& model, CoreSizeType* nbErrors) {
  const std::wstring name = wide(model.getName());
  CHECKER_MSG(CORE::MSGMGR_INFO_LEVEL) << L"Checking solution of model " << name.c_str() << L"..." << CORE::MsgEndline;
  SolutionChecker checker(model);
  const bool isSolutionOk = checker();
  if (isSolutionOk)
    CHECKER_MSG(CORE::MSGMGR_INFO_LEVEL) << L"Checking solution...done" << CORE::MsgEndline;
  else
    CHECKER_MSG(CORE::MSGMGR_ERROR_LEVEL) << L"Checking solution...failed" << CORE::MsgEndline;
  // Written on success as well, where it is 0; null means that the caller does not want the count.
  if (nbErrors) *nbErrors = checker.errors();
  return isSolutionOk;
}

}  // namespace VORPEX
