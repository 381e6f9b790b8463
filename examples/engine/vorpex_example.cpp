// Builds and solves a small mixed-integer model through libz3rk's model
// interface:
//   maximize 5x + 4y + 3z
//   subject to 2x + 3y +  z <= 5
//              4x +  y + 2z <= 11
//              3x + 4y + 2z <= 8
//              x, y, z integer >= 0
// Optimum 13 at (2, 0, 1) (scipy 1.10.1 scipy.optimize.milp gives the same).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vorpex_extlib/VorpexExtlib.h"

using namespace VORPEX_EXT;

// Name of a solution status.
static const char* statusName(VorpexSolutionStatus s) {
  switch (s) {
    case SOLSTAT_OPTIMAL:
      return "optimal";
    case SOLSTAT_FEASIBLE:
      return "feasible";
    case SOLSTAT_NOSOLUTION:
      return "no solution";
    case SOLSTAT_INFEASIBLE:
      return "infeasible";
    case SOLSTAT_UNBOUNDED:
      return "unbounded";
    case SOLSTAT_CORRUPT_INPUT_DATA:
      return "corrupt input data";
    case SOLSTAT_INTERNAL_ERROR:
      return "internal error";
    case SOLSTAT_UNKNOWN:
      return "unknown";
  }
  return "unknown";
}

// One round: create, fill, solve, read, release.
static bool round() {
  VorpexModel2* model =
      CreateVorpexModel2("example", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!model) {
    std::fprintf(stderr, "no model\n");
    return false;
  }
  VorpexVariable* x = model->createVariable(VorpexVariable::Integer, "x");
  VorpexVariable* y = model->createVariable(VorpexVariable::Integer, "y");
  VorpexVariable* z = model->createVariable(VorpexVariable::Integer, "z");
  const double rows[3][4] = {{2, 3, 1, 5}, {4, 1, 2, 11}, {3, 4, 2, 8}};
  for (const auto& r : rows) {
    VorpexLinearConstraint* c = model->createLinearConstraint(VorpexLinearConstraint::leq, r[3], "row");
    c->addMonom(r[0], *x);
    c->addMonom(r[1], *y);
    c->addMonom(r[2], *z);
  }
  VorpexObjective* objective = model->createObjective(VorpexObjective::Maximize, "profit");
  objective->addMonom(5, *x);
  objective->addMonom(4, *y);
  objective->addMonom(3, *z);

  VorpexSolverParameters2 parameters;
  parameters.timeLimit = 60;
  const VorpexSolverResult result = model->solve(parameters);
  std::printf("status %s, objective %g, x=%g y=%g z=%g\n", statusName(result.solutionStatus), result.objectiveValue,
              x->getPrimalValue(), y->getPrimalValue(), z->getPrimalValue());
  const bool ok = result.solutionStatus == SOLSTAT_OPTIMAL && std::fabs(result.objectiveValue - 13.0) < 1e-6 &&
                  std::fabs(objective->getValue() - 13.0) < 1e-6;
  model->release();
  return ok;
}

// The optional argument repeats the round (a leak check runs many).
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < rounds; ++i)
    if (!round()) return 1;
  return 0;
}
