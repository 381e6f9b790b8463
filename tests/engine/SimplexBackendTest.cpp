// The back end "simplex" through the solve pipeline: the cases of this back
// end alone (BackEndsTest.cpp has those of every back end). Expected values:
// scipy 1.10.1 scipy.optimize.linprog(method='highs') on the same instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <memory>
#include <string>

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

// min C a + b + 2 c subject to a + b + c >= 1, b - c <= 0.5, 0 <= a <= 1, for
// costs C of 1e9 to 1e19: a stays 0 and b = 0.75, c = 0.25 give 1.25 (by hand:
// b + c >= 1 and b - c <= 0.5 meet at that point, the cheaper side of both).
// The objective reported, the objective object and the values agree; the
// back end "scip" answers the same. (Before, every C from 3e9 on gave
// "optimal, objective 0" for this point.)
TEST_F(SimplexFixture, WideObjectiveCoefficientsKeepTheObjectiveOfTheSolution) {
  for (const double big : {1e9, 3e9, 1e10, 1e12, 1e15, 1e17, 1e19})
    for (const bool maximize : {false, true}) {
      m.clear();
      auto* a = var(0, 1, L"a");
      auto* b = var(0, INF, L"b");
      auto* c = var(0, INF, L"c");
      row(VorpexLinearConstraint::geq, 1, {{1, a}, {1, b}, {1, c}});
      row(VorpexLinearConstraint::leq, 0.5, {{1, b}, {-1, c}});
      const double s = maximize ? -1 : 1;
      objective(maximize ? VorpexObjective::Maximize : VorpexObjective::Minimize,
                {{s * big, a}, {s * 1, b}, {s * 2, c}});
      for (const wchar_t* backEnd : {L"simplex", L"scip"}) {
        std::unique_ptr<VorpexSolver> solver(CreateSolverFromRegistry(backEnd));
        const VorpexSolverResult r = solver->solve(m, p);
        const std::string what =
            std::to_string(big) + (maximize ? " max " : " min ") + std::string(backEnd, backEnd + std::wcslen(backEnd));
        ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL) << what;
        EXPECT_NEAR(r.objectiveValue, s * 1.25, 1e-9) << what;
        EXPECT_EQ(r.objectiveBound, r.objectiveValue) << what;
        EXPECT_EQ(m.getObjective()->getValue(), r.objectiveValue) << what;
        EXPECT_NEAR(a->getPrimalValue(), 0.0, 1e-12) << what;
        EXPECT_NEAR(b->getPrimalValue(), 0.75, 1e-12) << what;
        EXPECT_NEAR(c->getPrimalValue(), 0.25, 1e-12) << what;
      }
    }
}

// Constraint coefficients far apart (1e10 or 1e12 beside 1 to 5): the back end
// answers what the model's numbers bear out, or fails with its reason; it never
// calls the model infeasible or an optimum what is none. Expected optima: CBC
// 2.10.8 and GLPK 5.0 (glpsol) agree on -19.6667 and 211.2; before, the back
// end called the first model infeasible and gave 95.2 for the second.
TEST_F(SimplexFixture, WideConstraintCoefficientsGiveTheOptimumOrAReason) {
  struct Case {
    double big;
    bool maximize;
    double optimum;
  };
  for (const Case& k : {Case{1e10, false, -59.0 / 3.0}, Case{1e12, true, 211.2}}) {
    m.clear();
    VorpexVariable* x[6];
    if (!k.maximize) {
      // min -7 x0 - 7 x1 + 6 x2 + 3 x3, x0 + 4 x1 + big x2 + 3 x3 >= 9,
      // -4 x1 + 2 x2 - 3 x3 >= 2, 3 x0 - 4 x3 <= 11, -2 <= x0 <= 8,
      // x1 <= 2, x2 <= 6, x3 <= 2.
      x[0] = var(-2, 8, L"x0");
      x[1] = var(0, 2, L"x1");
      x[2] = var(0, 6, L"x2");
      x[3] = var(0, 2, L"x3");
      row(VorpexLinearConstraint::geq, 9, {{1, x[0]}, {4, x[1]}, {k.big, x[2]}, {3, x[3]}});
      row(VorpexLinearConstraint::geq, 2, {{-4, x[1]}, {2, x[2]}, {-3, x[3]}});
      row(VorpexLinearConstraint::leq, 11, {{3, x[0]}, {-4, x[3]}});
      objective(VorpexObjective::Minimize, {{-7, x[0]}, {-7, x[1]}, {6, x[2]}, {3, x[3]}});
    } else {
      // max 5 x0 - 9 x1 - 4 x2 - 3 x3 + 8 x4 + 8 x5 over six rows, x0, x2, x4
      // free, x1 <= 8, x3 <= 9, x5 <= 9.
      x[0] = var(-INF, INF, L"x0");
      x[1] = var(0, 8, L"x1");
      x[2] = var(-INF, INF, L"x2");
      x[3] = var(0, 9, L"x3");
      x[4] = var(-INF, INF, L"x4");
      x[5] = var(0, 9, L"x5");
      row(VorpexLinearConstraint::geq, 6, {{-k.big, x[0]}, {-3, x[2]}, {3, x[3]}});
      row(VorpexLinearConstraint::geq, 5, {{-1, x[0]}, {4, x[1]}, {-2, x[2]}, {2, x[3]}, {2, x[4]}, {1, x[5]}});
      row(VorpexLinearConstraint::geq, 14, {{4, x[0]}, {4, x[1]}, {5, x[4]}, {4, x[5]}});
      row(VorpexLinearConstraint::equal, 14, {{2, x[0]}, {-2, x[2]}, {-1, x[3]}, {5, x[5]}});
      row(VorpexLinearConstraint::equal, 1, {{2, x[0]}, {5, x[2]}, {5, x[4]}});
      row(VorpexLinearConstraint::equal, 16, {{3, x[0]}, {-5, x[1]}, {5, x[3]}, {2, x[5]}});
      objective(VorpexObjective::Maximize, {{5, x[0]}, {-9, x[1]}, {-4, x[2]}, {-3, x[3]}, {8, x[4]}, {8, x[5]}});
    }
    const VorpexSolverResult r = solve();
    if (r.solutionStatus == SOLSTAT_OPTIMAL) {
      EXPECT_NEAR(r.objectiveValue, k.optimum, 1e-6 * std::fabs(k.optimum)) << k.big;
    } else {
      EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION) << k.big;
      EXPECT_EQ(r.nbSolutions, 0u) << k.big;
    }
  }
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
