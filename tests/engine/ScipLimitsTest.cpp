// Node and time limits of the MIP back end give their statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HardMipModel.h"
#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

namespace scip_limits_test {

using namespace VORPEX;

TEST(ScipLimits, NodeAndTimeLimitStatuses) {
  SessionTestScope scope(L"vorpex-limits");
  {
    VorpexModel m(L"m");
    buildHardMip(m);
    VorpexSolverParameters p;
    p.nodeLimit = 1;
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
    const VorpexSolverResult r = s->solve(m, p);
    EXPECT_TRUE(r.solutionStatus == SOLSTAT_NODE_LIMIT_NOSOLUTION || r.solutionStatus == SOLSTAT_NODE_LIMIT_SOLUTION)
        << int(r.solutionStatus);
    if (r.solutionStatus == SOLSTAT_NODE_LIMIT_NOSOLUTION) {
      EXPECT_EQ(r.nbSolutions, 0u);
    }
  }
  {
    VorpexModel m(L"m");
    buildHardMip(m);
    VorpexSolverParameters p;
    p.timeLimit = 0;
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
    const VorpexSolverResult r = s->solve(m, p);
    EXPECT_TRUE(r.solutionStatus == SOLSTAT_TIME_LIMIT_NOSOLUTION || r.solutionStatus == SOLSTAT_TIME_LIMIT_SOLUTION)
        << int(r.solutionStatus);
  }
}

namespace {
// Two-row knapsack over 40 binaries (many solutions before the optimum).
void buildKnapsack(VorpexModel& m) {
  const int n = 40;
  unsigned seed = 777;
  auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < n; ++j) x.push_back(m.createVariable(VorpexVariable::Binary, L"x"));
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (int i = 0; i < 2; ++i) {
    auto* c = m.createLinearConstraint(n, VorpexLinearConstraint::leq, 0, L"cap");
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      const double a = double(20 + next() % 80);
      c->addMonom(a, *x[j]);
      sum += a;
    }
    c->setRhs(std::floor(sum / 3));
  }
  for (int j = 0; j < n; ++j) o->addMonom(double(10 + next() % 90), *x[j]);
}
}  // namespace

TEST(ScipLimits, SolutionAndNodeLimitsWithASolution) {
  SessionTestScope scope(L"vorpex-limits2");
  {
    VorpexModel m(L"m");
    buildKnapsack(m);
    VorpexSolverParameters p;
    p.solutionLimit = 1;
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
    const VorpexSolverResult r = s->solve(m, p);
    EXPECT_EQ(r.solutionStatus, SOLSTAT_SOLUTION_LIMIT) << int(r.solutionStatus);
    EXPECT_GE(r.nbSolutions, 1u);
  }
  {
    VorpexModel m(L"m");
    buildKnapsack(m);
    VorpexSolverParameters p;
    p.nodeLimit = 60;
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
    const VorpexSolverResult r = s->solve(m, p);
    // CBC's first solution of this model comes before node 40, its proof of optimality after node 120
    EXPECT_EQ(r.solutionStatus, SOLSTAT_NODE_LIMIT_SOLUTION) << int(r.solutionStatus);
    EXPECT_GE(r.nbSolutions, 1u);
    EXPECT_GT(r.nbNodesLeft, 0u);  // stopped in the middle of the search
    EXPECT_LE(r.nbNodes, 61u);
  }
  {
    // the time limit is spent, the reserve is not: the solve stops at its
    // first solution (soft limit) with the time-limit status
    VorpexModel m(L"m");
    buildKnapsack(m);
    VorpexSolverParameters p;
    p.timeLimit = 0;
    p.reserveTime = 60;
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
    const VorpexSolverResult r = s->solve(m, p);
    EXPECT_EQ(r.solutionStatus, SOLSTAT_TIME_LIMIT_SOLUTION) << int(r.solutionStatus);
    EXPECT_GE(r.nbSolutions, 1u);
  }
}

}  // namespace scip_limits_test
