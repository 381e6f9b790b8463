// The back end "simplex" through the solve pipeline: the cases of this back
// end alone (BackEndsTest.cpp has those of every back end). Expected values:
// scipy 1.10.1 scipy.optimize.linprog(method='highs') on the same instances.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BackEndTestModel.h"
#include "core_common/CoreRunInfo.h"
#include "vorpex_simplex/vorpex_simplex_solver.h"

namespace simplex_backend_test {

using namespace VORPEX;

namespace {
struct SimplexFixture : ::testing::Test, BackEndTestModel {
  SimplexFixture() : BackEndTestModel(L"simplex") {}
  VorpexSolverResult solveWithIterationLimit(std::size_t iterationLimit) {
    return solve([&](VorpexSolver& s) { static_cast<VorpexSimplexSolver&>(s).setIterationLimit(iterationLimit); });
  }
};
}  // namespace

TEST_F(SimplexFixture, IntegerModelWithFractionalOptimumIsNotSolved) {
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  x->setPrimalValue(-7);
  row(VorpexLinearConstraint::leq, 2.5, {{1, x}});
  objective(VorpexObjective::Maximize, {{1, x}});
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  EXPECT_EQ(x->getPrimalValue(), -7.0);  // nothing saved
  // An integral optimum is accepted.
  m.clear();
  auto* y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  row(VorpexLinearConstraint::leq, 3, {{1, y}});
  objective(VorpexObjective::Maximize, {{1, y}});
  r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(y->getPrimalValue(), 3.0);
}

TEST_F(SimplexFixture, IterationLimit) {
  std::vector<VorpexVariable*> v;
  for (int i = 0; i < 6; ++i) v.push_back(var(0, 1, L"v"));
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (auto* x : v) o->addMonom(1, *x);
  // A row over all of them, so that no column is a unit column of the start
  // basis: every variable needs a pivot.
  auto* sum = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 10, L"sum");
  for (auto* x : v) sum->addMonom(1, *x);
  VorpexSolverResult r = solveWithIterationLimit(2);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_ABORT_NOSOLUTION);
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
}

TEST_F(SimplexFixture, SemiContinuousModelIsRefused) {
  auto* x = m.createVariable(VorpexVariable::SemiContinuous, 2, 5, L"x");
  row(VorpexLinearConstraint::leq, 4, {{1, x}});
  objective(VorpexObjective::Maximize, {{1, x}});
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  // The relaxed model is an ordinary LP.
  m.relax();
  r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 4.0, 1e-9);
}

TEST_F(SimplexFixture, NativeVersionIsReportedAndRecorded) {
  auto* x = var(0, 1, L"x");
  objective(VorpexObjective::Minimize, {{1, x}});
  MessageCapture capture(scope.msgMgr());
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_TRUE(capture.contains("Starting native solver \"simplex\":\nSimplex 0.8b\n"));
  bool recorded = false;
  for (const CORE::CoreRunInfo& ri :
       scope.session->getSessionSingleton<CORE::CoreRunInformationManager>().getAllRunInfos())
    recorded = recorded || std::wstring(ri.getRunInfoType().name) == L"sVorpexSolver";
  EXPECT_TRUE(recorded);
}

// The version is recorded when the back end is made, before any model is
// built (a model without active variables never builds one).
TEST_F(SimplexFixture, NativeVersionIsRecordedWhenTheBackEndIsCreated) {
  const std::unique_ptr<VorpexSolver> solver(CreateSolverFromRegistry(L"simplex"));
  ASSERT_TRUE(solver);
  std::wstring recorded;
  for (const CORE::CoreRunInfo& ri :
       scope.session->getSessionSingleton<CORE::CoreRunInformationManager>().getAllRunInfos())
    if (std::wstring(ri.getRunInfoType().name) == L"sVorpexSolver") recorded = ri.getInfoValue().s;
  EXPECT_EQ(recorded, L"Simplex 0.8b");
}

namespace {
// The back end with a look at the tableau it built, just before it is solved.
struct InspectedSimplexSolver : VorpexSimplexSolver {
  bool solveNativeModel(VorpexSolverResult& result) override {
    lines = getLines().size();
    for (const auto& [j, v] : getVariables()) {
      slacks += v.slack && !v.help_flag;
      helps += v.help_flag;
    }
    phaseOne = !getTargetHelp().empty();
    constraintsWhileSolving = getModel()->getNbOfLinearConstraints();
    return VorpexSimplexSolver::solveNativeModel(result);
  }
  std::size_t lines = 0, slacks = 0, helps = 0;
  bool phaseOne = false;
  CoreSizeType constraintsWhileSolving = 99;
};
}  // namespace

TEST_F(SimplexFixture, BoundsBecomeTemporaryLines) {
  // min x, 2 <= x <= 3: lines x >= 2 (with a help column) and x <= 3.
  auto* x = var(2, 3, L"x");
  objective(VorpexObjective::Minimize, {{1, x}});
  const CoreSizeType maxId = m.getMaxId();
  InspectedSimplexSolver s;
  const VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(r.nbSolutions, 1u);
  EXPECT_DOUBLE_EQ(r.objectiveValue, 2.0);
  EXPECT_DOUBLE_EQ(x->getPrimalValue(), 2.0);
  EXPECT_EQ(s.lines, 2u);
  EXPECT_EQ(s.slacks, 2u);
  EXPECT_EQ(s.helps, 1u);
  EXPECT_TRUE(s.phaseOne);
  EXPECT_EQ(s.constraintsWhileSolving, 0u);  // removed before the solve
  EXPECT_EQ(m.getNbOfLinearConstraints(), 0u);
  EXPECT_EQ(m.getMaxId(), maxId + 2);  // their ids stay used
}

TEST_F(SimplexFixture, PartsOwnCases) {
  // max x + y, x + y <= 4, x, y >= 0: value and bound 4.
  auto* x = var(0, INF, L"x");
  auto* y = var(0, INF, L"y");
  row(VorpexLinearConstraint::leq, 4, {{1, x}, {1, y}});
  objective(VorpexObjective::Maximize, {{1, x}, {1, y}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(r.objectiveValue, 4.0);
  EXPECT_DOUBLE_EQ(r.objectiveBound, 4.0);
  EXPECT_DOUBLE_EQ(m.getObjective()->getValue(), 4.0);
}

TEST_F(SimplexFixture, NegativeBoundsAndFreeVariablesAreHonoured) {
  // min x, x >= -5: x = -5 (a column that never goes below 0 would give 0).
  auto* x = var(-5, INF, L"x");
  objective(VorpexObjective::Minimize, {{1, x}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(x->getPrimalValue(), -5.0);
  EXPECT_DOUBLE_EQ(r.objectiveValue, -5.0);
  // min y, y free, y >= -3 as a row; a fixed negative value; an upper bound only.
  m.clear();
  auto* yf = var(-INF, INF, L"y");
  auto* z = var(-2, -2, L"z");
  auto* w = var(-INF, 1, L"w");
  row(VorpexLinearConstraint::geq, -3, {{1, yf}});
  row(VorpexLinearConstraint::geq, -10, {{1, w}});
  objective(VorpexObjective::Minimize, {{1, yf}, {1, z}, {-1, w}});
  r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(yf->getPrimalValue(), -3.0);
  EXPECT_DOUBLE_EQ(z->getPrimalValue(), -2.0);
  EXPECT_DOUBLE_EQ(w->getPrimalValue(), 1.0);
  EXPECT_DOUBLE_EQ(r.objectiveValue, -6.0);
  // Without the row, the free variable is unbounded.
  m.clear();
  auto* u = var(-INF, INF, L"u");
  objective(VorpexObjective::Minimize, {{1, u}});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_UNBOUNDED);
}

TEST_F(SimplexFixture, PhaseOneReachesEveryColumn) {
  // min x, x - y = 2 (a help column), x - z <= 1: phase one enters x through
  // the second row, which brings z into the help column's row; z must then
  // enter too (z has no entry in that row at the start). Optimum 2 (scipy
  // 1.10.1 linprog(method="highs")).
  auto* x = var(0, INF, L"x");
  auto* y = var(0, INF, L"y");
  auto* z = var(0, INF, L"z");
  row(VorpexLinearConstraint::equal, 2, {{1, x}, {-1, y}});
  row(VorpexLinearConstraint::leq, 1, {{1, x}, {-1, z}});
  objective(VorpexObjective::Minimize, {{1, x}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(r.objectiveValue, 2.0);
  EXPECT_DOUBLE_EQ(x->getPrimalValue() - y->getPrimalValue(), 2.0);
  EXPECT_LE(x->getPrimalValue() - z->getPrimalValue(), 1.0 + 1e-12);
}

TEST_F(SimplexFixture, TermsOfOneVariableAddUp) {
  // max x, x + x <= 2: x = 1.
  auto* x = var(0, INF, L"x");
  row(VorpexLinearConstraint::leq, 2, {{1, x}, {1, x}});
  objective(VorpexObjective::Maximize, {{1, x}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(x->getPrimalValue(), 1.0);
}

TEST_F(SimplexFixture, InfeasibleAndUnboundedAreToldApart) {
  auto* x = var(0, INF, L"x");
  row(VorpexLinearConstraint::leq, -1, {{1, x}});
  objective(VorpexObjective::Minimize, {{1, x}});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  m.clear();
  auto* y = var(0, INF, L"y");
  row(VorpexLinearConstraint::geq, 1, {{1, y}});
  objective(VorpexObjective::Maximize, {{1, y}});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_UNBOUNDED);
}

TEST_F(SimplexFixture, TraceErrorMessage) {
  MessageCapture capture(scope.msgMgr());
  VorpexSimplexSolver s;
  s.traceError(L"bad tableau");
  s.setIntParam(1, 2);
  s.setDblParam(1, 2.0);
  EXPECT_TRUE(capture.contains("SIMPLEX error: bad tableau"));
}

TEST_F(SimplexFixture, ModelWithoutObjectiveIsRefused) {
  auto* x = var(1, 2, L"x");
  row(VorpexLinearConstraint::leq, 4, {{1, x}});
  x->setPrimalValue(7);
  MessageCapture capture(scope.msgMgr());
  bool thrown = false;
  try {
    solve();
  } catch (const wchar_t* e) {
    thrown = std::wstring(e) == L"MSGMGR_FATAL";
  }
  EXPECT_TRUE(thrown);
  EXPECT_TRUE(capture.contains("Error: no objective function found"));
  EXPECT_EQ(m.getNbOfLinearConstraints(), 1u);  // the bound lines are gone again
  EXPECT_EQ(x->getPrimalValue(), 7.0);
}

}  // namespace simplex_backend_test
