// Small random LP and MIP instances solved by both back ends; the expected
// statuses and objective values come from scipy 1.10.1 scipy.optimize.milp
// (HiGHS), random generator seed 7 (integer data, bounds of both signs,
// <=, >= and = rows).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

namespace vorpex_random_instances_test {

using namespace VORPEX;

namespace {
// One model with its reference answer. A holds m rows of n coefficients one after another; sense
// and b have m entries, while c, lb, ub and integer have n. The objective counts only where
// feasible is true.
struct Instance {
  int n, m;
  std::vector<double> A;
  std::vector<int> sense;  // 0 <=, 1 >=, 2 =
  std::vector<double> b, c, lb, ub;
  std::vector<int> integer;
  bool maximize;
  bool feasible;
  double objective;
};

// Continuous instances alternate with mixed-integer ones, and the last is infeasible. The sixth
// can be checked by hand: its equality gives z = (9 - 2x + y) / 3, so the cost is 18 - 2x + 7y,
// which is 8 at x = 5, y = 0.
const Instance kInstances[] = {
    {6,
     4,
     {5.0, 8.0, 3.0,  6.0, 7.0,  -2.0, -5.0, -1.0, -1.0, 8.0,  8.0, -5.0,
      2.0, 7.0, -4.0, 6.0, -4.0, 2.0,  7.0,  -1.0, 0.0,  -1.0, 5.0, -2.0},
     {2, 1, 1, 1},
     {65.0, 18.0, 18.0, 18.0},
     {5.0, 1.0, -5.0, -6.0, -1.0, -6.0},
     {-0.0, -1.0, -2.0, -1.0, -2.0, -2.0},
     {7.0, 5.0, 3.0, 5.0, 2.0, 3.0},
     {0, 0, 0, 0, 0, 0},
     true,
     true,
     36.22857142857143},
    {4,
     2,
     {9.0, -5.0, -4.0, -3.0, 9.0, 5.0, 8.0, -2.0},
     {2, 1},
     {-8.0, 18.0},
     {6.0, 5.0, -4.0, 0.0},
     {-2.0, -2.0, -2.0, -1.0},
     {1.0, 5.0, 3.0, 2.0},
     {0, 0, 0, 1},
     false,
     true,
     -18.833333333333336},
    {5,
     4,
     {-4.0, -5.0, 4.0, 0.0, 3.0, -1.0, -2.0, -3.0, 0.0, 7.0, 1.0, 0.0, 3.0, 9.0, 0.0, 3.0, 1.0, 4.0, 1.0, 4.0},
     {1, 2, 2, 0},
     {-13.0, -7.0, 5.0, 13.0},
     {2.0, -6.0, -3.0, 0.0, 5.0},
     {-0.0, -1.0, -1.0, -0.0, -2.0},
     {8.0, 4.0, 7.0, 6.0, 6.0},
     {0, 0, 0, 0, 0},
     false,
     true,
     -24.539823008849556},
    {6,
     4,
     {-1.0, -3.0, 3.0, -3.0, 6.0,  8.0, -2.0, 3.0, -5.0, -3.0, 0.0, 8.0,
      9.0,  4.0,  3.0, 3.0,  -5.0, 0.0, 9.0,  1.0, -2.0, -2.0, 5.0, -5.0},
     {2, 2, 1, 1},
     {21.0, 16.0, 32.0, 15.0},
     {-1.0, 6.0, -5.0, 2.0, 3.0, -1.0},
     {-0.0, -1.0, -1.0, -2.0, -2.0, -1.0},
     {3.0, 5.0, 3.0, 5.0, 6.0, 4.0},
     {0, 0, 0, 1, 0, 1},
     true,
     true,
     46.4},
    {5,
     5,
     {6.0, 7.0, 4.0, -3.0, 7.0, 1.0,  7.0,  7.0,  9.0,  -5.0, 7.0, 4.0, 2.0,
      6.0, 9.0, 2.0, -4.0, 5.0, -2.0, -2.0, -3.0, -3.0, 8.0,  0.0, -4.0},
     {0, 1, 1, 0, 2},
     {42.0, 43.0, 41.0, 12.0, 9.0},
     {0.0, 5.0, 5.0, 3.0, 3.0},
     {-1.0, -1.0, -2.0, -1.0, -2.0},
     {7.0, 4.0, 3.0, 6.0, 6.0},
     {0, 0, 0, 0, 0},
     false,
     true,
     11.319354838709678},
    {3,
     2,
     {-2.0, 1.0, -3.0, 2.0, 3.0, 9.0},
     {2, 0},
     {-9.0, 34.0},
     {2.0, 5.0, 6.0},
     {-0.0, -0.0, -1.0},
     {5.0, 7.0, 3.0},
     {1, 1, 0},
     false,
     true,
     8.0},
    {6,
     5,
     {3.0, -4.0, 6.0, 4.0, 8.0, 2.0,  -3.0, 3.0, 1.0,  4.0, 0.0, -1.0, -4.0, 9.0, 6.0,
      1.0, -2.0, 4.0, 1.0, 4.0, -4.0, -3.0, 6.0, -5.0, 5.0, 1.0, -5.0, 6.0,  5.0, 7.0},
     {2, 2, 2, 0, 2},
     {57.0, 5.0, 32.0, -3.0, 50.0},
     {-3.0, 3.0, -3.0, 6.0, -4.0, 6.0},
     {-1.0, -0.0, -0.0, -0.0, -1.0, -0.0},
     {2.0, 3.0, 7.0, 3.0, 2.0, 5.0},
     {0, 0, 0, 0, 0, 0},
     true,
     true,
     25.84015927189988},
    {4,
     4,
     {9.0, 7.0, 3.0, 4.0, 7.0, 1.0, 4.0, -2.0, 4.0, -2.0, -3.0, 6.0, 3.0, 0.0, -5.0, -2.0},
     {2, 1, 2, 2},
     {35.0, 16.0, 24.0, 5.0},
     {4.0, -3.0, -2.0, 2.0},
     {-2.0, -1.0, -2.0, -0.0},
     {1.0, 6.0, 5.0, 7.0},
     {1, 0, 0, 0},
     false,
     false,
     0.0},
};

// The caller must pass vars empty, since rows and objective index it from 0 in the order of
// creation.
void build(VorpexModel& m, const Instance& in, std::vector<VorpexVariable*>& vars) {
  for (int j = 0; j < in.n; ++j)
    vars.push_back(m.createVariable(in.integer[j] ? VorpexVariable::Integer : VorpexVariable::Continuous, in.lb[j],
                                    in.ub[j], L"x"));
  for (int i = 0; i < in.m; ++i) {
    // The cast relies on the enumerators of Sense having the values 0, 1 and 2 for <=, >= and =;
    // reordering them would silently build other rows.
    auto* c = m.createLinearConstraint(in.n, VorpexLinearConstraint::Sense(in.sense[i]), in.b[i], L"r");
    // Row i starts at i * n: in the second instance A[1 * 4 + 2] = 8 is the third coefficient of
    // the second row. Zeros are skipped, so a row may have fewer than n terms.
    for (int j = 0; j < in.n; ++j)
      if (in.A[i * in.n + j] != 0) c->addMonom(in.A[i * in.n + j], *vars[j]);
  }
  auto* o = m.createObjective(in.maximize ? VorpexObjective::Maximize : VorpexObjective::Minimize, L"o");
  for (int j = 0; j < in.n; ++j) o->addMonom(in.c[j], *vars[j]);
}

bool isLp(const Instance& in) {
  for (int v : in.integer)
    if (v) return false;
  return true;
}
}  // namespace

TEST(VorpexRandomInstances, BothBackEndsAgreeWithScipy) {
  SessionTestScope scope(L"vorpex-random");
  int index = 0;
  for (const Instance& in : kInstances) {
    for (const wchar_t* backEnd : {L"scip", L"simplex"}) {
      // The simplex back end gets the continuous instances only. The name is compared as a wstring
      // because == on two wchar_t pointers would compare addresses.
      if (!isLp(in) && std::wstring(backEnd) == L"simplex") continue;
      // Each back end gets a new model, so values left by the first solve cannot pass for results
      // of the second. The solver, declared later, is destroyed before the model.
      VorpexModel m(L"m");
      std::vector<VorpexVariable*> vars;
      build(m, in, vars);
      std::unique_ptr<VorpexSolver> solver(CreateSolverFromRegistry(backEnd));
      VorpexSolverParameters p;
      const VorpexSolverResult r = solver->solve(m, p);
      if (!in.feasible) {
        EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE) << index;
        continue;
      }
      ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL) << "instance " << index;
      // The tolerance grows with the objective and is absolute below 1: for 46.4 it allows a gap
      // of 4.64e-5.
      EXPECT_LE(std::fabs(r.objectiveValue - in.objective), 1e-6 * std::max(1.0, std::fabs(in.objective))) << index;
      // A matching objective does not prove that the rows and bounds hold, so the model's own
      // values are checked too.
      EXPECT_TRUE(CheckSolution(m)) << index;  // the values are feasible
    }
    // Counts instances from 0, not solves, so a failure names the position in kInstances.
    ++index;
  }
}

}  // namespace vorpex_random_instances_test
