#include "vorpex/vorpex_solver.h"
namespace VORPEX {
void RegisterScipSolver(VorpexSolverRegistry&) {}
}
