// Solution statuses, LP algorithms, the result record of a solve, their texts,
// domain helpers, gaps and the model and solution checks.
#pragma once

#include <ostream>

#include "vorpex/vorpex_model.h"

namespace VORPEX {

enum VorpexSolutionStatus : int {
  SOLSTAT_OPTIMAL = 0,
  SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE = 1,
  SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES = 2,
  SOLSTAT_SOLUTION_LIMIT = 3,
  SOLSTAT_MEMORY_LIMIT_SOLUTION = 4,
  SOLSTAT_MEMORY_LIMIT_NOSOLUTION = 5,
  SOLSTAT_NODE_LIMIT_SOLUTION = 6,
  SOLSTAT_NODE_LIMIT_NOSOLUTION = 7,
  SOLSTAT_TIME_LIMIT_SOLUTION = 8,
  SOLSTAT_TIME_LIMIT_NOSOLUTION = 9,
  SOLSTAT_ABORT_SOLUTION = 10,
  SOLSTAT_ABORT_NOSOLUTION = 11,
  SOLSTAT_FAIL_SOLUTION = 12,
  SOLSTAT_FAIL_NOSOLUTION = 13,
  SOLSTAT_INFEASIBLE = 14,
  SOLSTAT_UNBOUNDED = 15,
  SOLSTAT_UNKNOWN = 16
};

enum VorpexLpAlgorithm : int {
  LPALG_AUTOMATIC = 0,
  LPALG_PRIMAL_SIMPLEX = 1,
  LPALG_DUAL_SIMPLEX = 2,
  LPALG_BARRIER = 3
};

struct VorpexSolverResult {
  CORE_MEMMGR_OPERATORS
  double usedRealTime = 0.0;
  double usedCpuTime = 0.0;
  CoreSizeType nbSolutions = 0;
  CoreSizeType nbNodes = 0;
  CoreSizeType nbNodesLeft = 0;
  VorpexSolutionStatus solutionStatus = SOLSTAT_UNKNOWN;
  double objectiveValue = VORPEX_UNKNOWN;
  double objectiveBound = VORPEX_UNKNOWN;
};

CoreString SolutionStatus2String(VorpexSolutionStatus status);
VorpexLpAlgorithm StringToLpAlgorithm(const CoreString& name);
CoreString LpAlgorithmToString(VorpexLpAlgorithm algorithm);
CoreString ConstraintSenseToString(const VorpexLinearConstraint& constraint);
std::wostream& operator<<(std::wostream& os, const VorpexSolverResult& result);

struct VorpexObjectSorter {
  bool operator()(const VorpexObject& a, const VorpexObject& b) const { return a.getId() < b.getId(); }
  bool operator()(const VorpexObject* a, const VorpexObject* b) const { return a->getId() < b->getId(); }
};

// Domain helpers.
bool HasDiscreteDomain(const VorpexVariable& var);
bool IsModelMilp(const VorpexModel& model);
bool HasActiveVariables(const VorpexModel& model);
double GetValue(const VorpexLinearExpression& expression);
bool isRoughlyEqual(double a, double b, double tolerance);

// |value - bound| when both are finite, else the bound infinity.
double computeAbsoluteGap(double objectiveValue, double objectiveBound);
// The absolute gap relative to |value| in [0, 1]; DBL_MAX (unknown) when
// |value| <= 1e-6; 1 when the value, the bound or the gap is not finite.
double computeRelativeGap(double objectiveValue, double objectiveBound);
// The same of a result's objective value and bound.
double computeAbsoluteGap(const VorpexSolverResult& result);
double computeRelativeGap(const VorpexSolverResult& result);

// Model check: the full check of vorpex_checker.h (CheckModelFull) with its
// messages, then a screen of the data that no back end can take (NaN or
// infinite coefficients and right-hand sides, crossed or NaN bounds, bounds
// fixing a variable at an infinity, unknown types and senses, terms without
// variable). True when neither found an error; `screened`, when given,
// receives the number of screened findings (0: a back end can take the model).
bool CheckModel(const VorpexModel& model, CoreSizeType* screened = nullptr);
// Solution check: the values stored in the model meet it within ten times its
// tolerances (see vorpex_checker.h). True when no error was found; nbErrors,
// when given, receives the number of errors.
bool CheckSolution(const VorpexModel& model, CoreSizeType* nbErrors = nullptr);

}  // namespace VORPEX
