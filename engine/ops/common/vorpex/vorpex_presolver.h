// Presolve of a linear or mixed-integer model in place: bound repair,
// scale-up of tiny coefficients, constraint reduction rounds (single-term and
// forcing constraints, redundant constraints, optional right-hand-side repair),
// objective reduction, unused variables and start-solution repair.
#pragma once

#include "vorpex/vorpex_model.h"
#include "vorpex/vorpex_solver.h"

namespace VORPEX {

struct PresolveParam {
  // Reads "bRepairRhs" of the profile section "vorpex_presolver" (default false).
  PresolveParam();
  bool isRepairRhsActive = false;
  NumericTolerances tolerances;
};

void Presolve(VorpexModel& model, const PresolveParam& param);

// Multiplies the constraint by 16 * 2^k when its smallest non-zero coefficient
// is at most the feasibility tolerance (afterwards it is at least 16 times it).
void scaleUpIfSmallCoefficientsExist(VorpexLinearConstraint& constraint);

}  // namespace VORPEX
