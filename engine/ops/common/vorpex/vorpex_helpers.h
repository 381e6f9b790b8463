// Model helpers used by the component and reduction steps: fixed variables,
// per-variable maps of the objective and of the constraints, and the model
// statistics with their difference.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "vorpex/vorpex_model.h"

namespace VORPEX {

using VorpexLinearConstraintVector = std::vector<VorpexLinearConstraint*>;
using SubModel2ModelMap = VorpexObjectMap<VorpexObject*>;

bool IsFixed(const VorpexVariable& var);
bool IsFixedTo(const VorpexVariable& var, double value);
void FixTo(VorpexVariable& var, double value);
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
bool isRoughlyLEQ(double a, double b, double tolerance);
bool isRoughlyGEQ(double a, double b, double tolerance);
// The current primal values meet the constraint (feasibility tolerance).
bool IsRoughlyFulfilled(const VorpexLinearConstraint& constraint);
// From the domain of the left-hand side: the constraint can be met, is always
// met, or forces its variables to a domain end.
bool IsRoughlyFeasible(const VorpexLinearConstraint& constraint);
bool IsRoughlyRedundant(const VorpexLinearConstraint& constraint);
bool IsRoughlyFixed(const VorpexLinearConstraint& constraint);

// Objective coefficient by variable id: 0 without a term; with several terms
// of one variable the last term's coefficient.
void fillMapVar2ObjectiveCoeff(const VorpexModel& model, VorpexObjectMap<double>& map);
// Constraints by variable id: every constraint, active or not, once per term
// of the variable, in list order.
void fillMapVar2Constraints(const VorpexModel& model, VorpexObjectMap<VorpexLinearConstraintVector>& map);
CoreSizeType countNonZeroMonomes(const VorpexLinearExpression& expression);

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

// Wall-clock and CPU seconds since construction (or the last start).
class VorpexTimer {
 public:
  VorpexTimer() { start(); }
  void start();
  void stop();
  double getRealTime() const;
  double getCpuTime() const;

 private:
  double m_real0 = 0, m_cpu0 = 0, m_real1 = -1, m_cpu1 = -1;
};

}  // namespace VORPEX
