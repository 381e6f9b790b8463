// Bound propagation from a constraint's right-hand side, and the last steps of
// a presolve: objective constant, objective propagation, unused variables and
// the repair of a start solution.
#pragma once

#include "vorpex/vorpex_model.h"

namespace VORPEX {

// Tightens the bounds of the constraint's variables so that the constraint
// can still be met; the constraint itself is not changed.
void propagateConstraintRhsToLhs(VorpexLinearConstraint& constraint);

// Folds the fixed part of the objective into one "OBJECTIVE_CONSTANT"
// variable fixed at 1; drops terms of inactive or fixed variables and zero terms.
void removeRedundantMonomesFromObjective(VorpexObjective& objective);
// Fixes each variable that only the objective uses at its best bound.
void propagateObjective(VorpexObjective& objective);
// Fixes (at 0 or the bound nearest to 0) and deactivates every variable that
// no active constraint and no objective term uses.
void removeUnusedVariables(VorpexModel& model);
// Moves the primal values into the variables' domains, then shifts the moved
// values to repair the constraints this broke.
void repairSolution(VorpexModel& model);

}  // namespace VORPEX
