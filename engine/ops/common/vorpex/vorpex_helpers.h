// Model helpers used by the component and reduction steps: fixed variables,
// per-variable maps of the objective and of the constraints, expression
// helpers and the big-M analysis, the model statistics with their difference
// and their performance values, gaps, and the router of solver log output.
#pragma once

#include "core_helpers/CoreTimer.h"

#include <cstdint>
#include <ostream>
#include <vector>

#include "core_common/CoreMsgLevel.h"
#include "vorpex/vorpex_model.h"
#include "vorpex/vorpex_types.h"

namespace CORE {
class CoreUserModule;
}

namespace VORPEX {

struct VorpexSolverResult;

using VorpexLinearConstraintVector = std::vector<VorpexLinearConstraint*>;
using SubModel2ModelMap = VorpexObjectMap<VorpexObject*>;

bool IsFixed(const VorpexVariable& var);
bool IsFixedTo(const VorpexVariable& var, double value);
void FixTo(VorpexVariable& var, double value);
// Both bounds set to the variable's primal value.
void Fix(VorpexVariable& var);
// Fix for the variable of every term that has one, in term order.
void fix(VorpexLinearExpression& expression);
// Every active variable is fixed (true for a model without active variables).
bool IsFixed(const VorpexModel& model);

// Domains (integer domains rounded with the integrality tolerance; 0 is the
// domain minimum of semi-continuous and semi-integer variables).
double GetDomainMin(const VorpexVariable& var);
double GetDomainMax(const VorpexVariable& var);
double GetDomainMin(const VorpexMonom& monom);
double GetDomainMax(const VorpexMonom& monom);
double GetDomainMin(const VorpexLinearExpression& expression);
double GetDomainMax(const VorpexLinearExpression& expression);
bool IsFeasible(const VorpexVariable& var);
// The domain minimum equals the domain maximum.
bool HasFixedDomain(const VorpexVariable& var);
// The domain minimum is roughly at most the domain maximum (feasibility tolerance).
bool IsRoughlyFeasible(const VorpexVariable& var);
// The raw bounds hold the value up to the feasibility tolerance.
bool IsRoughlyInBounds(const VorpexVariable& var, double value);
// A value strictly between the engine's minus and plus infinity.
bool IsFiniteValue(double v);
bool isRoughlyLEQ(double a, double b, double tolerance);
bool isRoughlyGEQ(double a, double b, double tolerance);
// The current primal values meet the constraint (feasibility tolerance).
bool IsRoughlyFulfilled(const VorpexLinearConstraint& constraint);
// From the domain of the left-hand side: the constraint can be met, is always
// met, or forces its variables to a domain end.
bool IsRoughlyFeasible(const VorpexLinearConstraint& constraint);
bool IsRoughlyRedundant(const VorpexLinearConstraint& constraint);
bool IsRoughlyFixed(const VorpexLinearConstraint& constraint);

// Some active variable has bounds other than its defaults ([0, 1] for a
// binary variable, [0, +infinity] for any other).
bool HasVariableBounds(const VorpexModel& model);
CoreSizeType countNrOfActiveVariables(const VorpexModel& model);
struct NumericTolerances;
// Copies the feasibility, integrality and optimality tolerances into the model.
void setModelTolerances(VorpexModel& model, const NumericTolerances& tolerances);

// Objective coefficient by variable id: 0 without a term; several terms of
// one variable add up (taking the last one alone would give a sub-model of a
// component an objective other than the model's).
void fillMapVar2ObjectiveCoeff(const VorpexModel& model, VorpexObjectMap<double>& map);
// Constraints by variable id: every constraint, active or not, once per term
// of the variable, in list order.
void fillMapVar2Constraints(const VorpexModel& model, VorpexObjectMap<VorpexLinearConstraintVector>& map);
// Terms whose coefficient is not 0 (a NaN coefficient counts).
CoreSizeType countNonZeroMonomes(const VorpexLinearExpression& expression);
// The first term of exactly this variable, or null.
const VorpexMonom* findMonome(const VorpexLinearExpression& expression, const VorpexVariable& var);
// The largest |coefficient| times the model's feasibility tolerance (0 without terms).
double getMaxMonomeValueTolerance(const VorpexLinearExpression& expression);
// Replaces all terms by the given ones, in order (repeated variables stay).
void setMonomes(VorpexLinearExpression& expression, const VorpexMonomVector& monoms);
VorpexMonomVector getMonomes(const VorpexLinearExpression& expression);
// Terms with a variable that is not fixed (bounds differ) and a coefficient of
// at least the threshold (signed comparison), in order.
VorpexMonomVector getNonFixedMonomesWithCoeffAbove(const VorpexLinearExpression& expression, double threshold);

// A big-M constraint: x - M*y <= 0 or M*y - x >= 0 (either term order) with
// M >= the threshold and y binary (or integer in [0, 1]).
struct BigMConstraintAnalyis {
  bool isBigMConstraint = false;
  const VorpexVariable* indicatorVar = nullptr;
  const VorpexVariable* decisionVar = nullptr;
  double bigM = 0.0;
};

class BigMConstraintAnalyser {
public:
  explicit BigMConstraintAnalyser(double bigMThreshold) : m_bigMThreshold(bigMThreshold) {}
  BigMConstraintAnalyis analyse(const VorpexLinearConstraint& constraint) const;
  // Right-hand side exactly 0, exactly two terms, sense leq or geq.
  bool isCandidateForBigM(const VorpexLinearConstraint& constraint) const;

private:
  double m_bigMThreshold;
};

struct VorpexModelStatistics {
  uint64_t nbVariables = 0;
  uint64_t nbContinuousVariables = 0;
  uint64_t nbBinaryVariables = 0;
  uint64_t nbIntegerVariables = 0;
  uint64_t nbSemiContinuousVariables = 0;
  uint64_t nbSemiIntegerVariables = 0;
  uint64_t nbFixedVariables = 0;
  double discreteVariableDomain = 0.0;
  uint64_t nbLinearConstraints = 0;
  uint64_t nbNonZeros = 0;
};
bool operator==(const VorpexModelStatistics& a, const VorpexModelStatistics& b);
inline bool operator!=(const VorpexModelStatistics& a, const VorpexModelStatistics& b) { return !(a == b); }
VorpexModelStatistics GetModelStatistics(const VorpexModel& model);
VorpexModelStatistics getStatisticsDelta(const VorpexModelStatistics& oldStats, const VorpexModelStatistics& newStats);
std::wostream& operator<<(std::wostream& os, const VorpexModelStatistics& stats);
// Records the statistics as run information ("nVorpex_Vars", ...) and adds
// "nNO_CONSTRAINTS", "nNO_VARIABLES" and "nNO_DISCRETE_VARIABLES" to the
// supervisor's performance values.
void addModelPerformanceValues(const VorpexModelStatistics& stats);

// computeAbsoluteGap / computeRelativeGap of a value and a bound: vorpex_types.h.
// Records times, counts, objective value, bound, gap and solution status of a
// solve as run information and as the supervisor's performance values. A
// second status in one session is recorded as "undefined".
void addResultPerformanceValues(const VorpexSolverResult& result);

// Collects solver log text and writes one message, at its level and on its
// own module "PureMessageRouterModule", whenever an appended piece ends in a
// line break. The messages carry no source position, date, level tag or scope
// (the time of day when [vorpex] bShowTime is set). Text still collected is
// written when the router is destroyed.
class PureMessageRouter {
public:
  CORE_MEMMGR_OPERATORS
  explicit PureMessageRouter(CORE::MSGMGR_LEVEL level);
  virtual ~PureMessageRouter();
  PureMessageRouter(const PureMessageRouter&) = delete;
  PureMessageRouter& operator=(const PureMessageRouter&) = delete;

  PureMessageRouter& operator<<(const CoreString& text);
  void setLevel(CORE::MSGMGR_LEVEL level) { m_level = level; }
  CORE::MSGMGR_LEVEL getLevel() const { return m_level; }

private:
  CORE::CoreUserModule& m_module;
  CORE::MSGMGR_LEVEL m_level;
  CoreString m_sCurrentMessage;
};

}  // namespace VORPEX
