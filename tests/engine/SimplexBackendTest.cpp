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

}  // namespace simplex_backend_test
