// The MIP back end "scip" (CBC underneath) through the solve pipeline: the
// cases of this back end alone (BackEndsTest.cpp has those of every back end).
// Expected values: scipy 1.10.1 scipy.optimize.milp / linprog (HiGHS).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BackEndTestModel.h"
#include "vorpex_scip/vorpex_scip_model.h"
#include "vorpex_scip/vorpex_scip_solver.h"
#if !defined(ZFN_WITH_REAL_SCIP)
#include "scip_compat/scip_compat_internal.h"

namespace scip_backend_test {
#endif

using namespace VORPEX;

namespace {
constexpr double INF = BackEndTestModel::INF;
struct ScipFixture : ::testing::Test, BackEndTestModel {
  ScipFixture() : BackEndTestModel(L"scip") {}
};
}  // namespace

TEST_F(ScipFixture, IntegerProgram) {
  // expected: milp MIP1, 13 at (2, 0, 1)
  auto* x = m.createVariable(VorpexVariable::Integer, L"x");
  auto* y = m.createVariable(VorpexVariable::Integer, L"y");
  auto* z = m.createVariable(VorpexVariable::Integer, L"z");
  row(VorpexLinearConstraint::leq, 5, {{2, x}, {3, y}, {1, z}});
  row(VorpexLinearConstraint::leq, 11, {{4, x}, {1, y}, {2, z}});
  row(VorpexLinearConstraint::leq, 8, {{3, x}, {4, y}, {2, z}});
  auto* o = objective(VorpexObjective::Maximize, {{5, x}, {4, y}, {3, z}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 13.0, 1e-6);
  EXPECT_NEAR(o->getValue(), 13.0, 1e-6);
  EXPECT_EQ(x->getPrimalValue(), 2.0);
  EXPECT_EQ(y->getPrimalValue(), 0.0);
  EXPECT_EQ(z->getPrimalValue(), 1.0);
  EXPECT_GE(r.nbSolutions, 1u);
}

TEST_F(ScipFixture, BinaryKnapsackWithDuplicateObjectiveTerms) {
  // expected: milp MIP2, 21 at (0, 1, 1, 1); the objective term 8a is given as 5a + 3a
  const double w[] = {5, 7, 4, 3}, v[] = {8, 11, 6, 4};
  std::vector<VorpexVariable*> x;
  for (int i = 0; i < 4; ++i) x.push_back(m.createVariable(VorpexVariable::Binary, L"b"));
  auto* c = m.createLinearConstraint(4, VorpexLinearConstraint::leq, 14, L"cap");
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (int i = 0; i < 4; ++i) {
    c->addMonom(w[i], *x[i]);
    if (i == 0) {
      o->addMonom(5, *x[i]);
      o->addMonom(3, *x[i]);
    } else {
      o->addMonom(v[i], *x[i]);
    }
  }
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 21.0, 1e-6);
  EXPECT_EQ(x[0]->getPrimalValue(), 0.0);
}

TEST_F(ScipFixture, SemiContinuousVariables) {
  // min x + 1.5y, x + y >= 3.5, x in {0} or [2, 5], y integer in [0, 10]:
  // expected 3.5 (milp on the two branches x = 0 and x in [2, 5]: 6 and 3.5)
  auto* x = m.createVariable(VorpexVariable::SemiContinuous, 2, 5, L"x");
  auto* y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  row(VorpexLinearConstraint::geq, 3.5, {{1, x}, {1, y}});
  objective(VorpexObjective::Minimize, {{1, x}, {1.5, y}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 3.5, 1e-6);
  // min -x - y, x + y <= 1.5: x cannot reach its lower limit 2, so x = 0 and y = 1
  // (expected: milp MIP3b, -1 at (0, 1)). A plain continuous x would give -1.5.
  m.clear();
  x = m.createVariable(VorpexVariable::SemiContinuous, 2, 5, L"x");
  y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  row(VorpexLinearConstraint::leq, 1.5, {{1, x}, {1, y}});
  objective(VorpexObjective::Minimize, {{-1, x}, {-1, y}});
  r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, -1.0, 1e-6);
  EXPECT_NEAR(x->getPrimalValue(), 0.0, 1e-9);
}

TEST_F(ScipFixture, SemiIntegerVariable) {
  // max 3x + 2y, x + y <= 5.5, 2x + 3y <= 12, x semi-integer in {0} or 3..7,
  // y in [0, 10]: expected 16 at (5, 0.5) (scipy 1.10.1 milp on the branches
  // x = 0: 8 and x in 3..7: 16). A semi-continuous x would reach 16.5.
  auto* x = m.createVariable(VorpexVariable::SemiInteger, 3, 7, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 10, L"y");
  row(VorpexLinearConstraint::leq, 5.5, {{1, x}, {1, y}});
  row(VorpexLinearConstraint::leq, 12, {{2, x}, {3, y}});
  objective(VorpexObjective::Maximize, {{3, x}, {2, y}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 16.0, 1e-6);
  EXPECT_EQ(x->getPrimalValue(), 5.0);
  EXPECT_NEAR(y->getPrimalValue(), 0.5, 1e-9);
  // min x + y, x + y >= 2.5, y <= 2: x = 0 is infeasible, so x = 3 (scipy milp: 3 at (3, 0))
  m.clear();
  x = m.createVariable(VorpexVariable::SemiInteger, 3, 7, L"x");
  y = m.createVariable(VorpexVariable::Continuous, 0, 2, L"y");
  row(VorpexLinearConstraint::geq, 2.5, {{1, x}, {1, y}});
  objective(VorpexObjective::Minimize, {{1, x}, {1, y}});
  r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 3.0, 1e-6);
  EXPECT_EQ(x->getPrimalValue(), 3.0);
}

TEST_F(ScipFixture, FailedTranslationFailsTheSolve) {
  // A semi-continuous variable without a finite upper bound cannot be passed
  // on; the solve fails instead of solving the model without it.
  auto* x = m.createVariable(VorpexVariable::SemiContinuous, 2, INF, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 10, L"y");
  row(VorpexLinearConstraint::geq, 1, {{1, x}, {1, y}});
  objective(VorpexObjective::Minimize, {{1, y}});
  MessageCapture cap(scope.msgMgr());
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  const VorpexSolverResult r = s->solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  EXPECT_TRUE(s->hasNativeFailure());
  EXPECT_TRUE(cap.contains("needs finite bounds"));
}

TEST_F(ScipFixture, InfeasibleMipIsSolvedAgainWithoutPresolver) {
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  row(VorpexLinearConstraint::geq, 1.2, {{2, x}});
  row(VorpexLinearConstraint::leq, 1.8, {{2, x}});
  objective(VorpexObjective::Minimize, {{1, x}});
  {
    MessageCapture cap(scope.msgMgr());
    EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
    EXPECT_TRUE(cap.contains("restarting SCIP without presolver"));
  }
  scope.superVisor().setProfileValue(L"scip", L"spresolving/maxrounds", L"0");
  MessageCapture cap(scope.msgMgr());
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  EXPECT_FALSE(cap.contains("restarting SCIP without presolver"));
}

TEST_F(ScipFixture, DualsOnlyForLinearPrograms) {
  // A MIP gets dual value 0 on every row.
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  auto* c = row(VorpexLinearConstraint::leq, 7.5, {{2, x}});
  objective(VorpexObjective::Maximize, {{1, x}});
  c->setDualValue(42);
  ASSERT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(x->getPrimalValue(), 3.0);
  EXPECT_EQ(c->getDualValue(), 0.0);
}

TEST_F(ScipFixture, StartSolutionOfDiscreteVariables) {
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  auto* y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  row(VorpexLinearConstraint::leq, 7.5, {{2, x}, {1, y}});
  objective(VorpexObjective::Maximize, {{3, x}, {1, y}});
  x->setPrimalValue(1);
  y->setPrimalValue(2);
  p.useStartSolution = true;
  MessageCapture cap(scope.msgMgr());
  const VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  // expected: scipy 1.10.1 milp, 10 at (3, 1)
  EXPECT_NEAR(r.objectiveValue, 10.0, 1e-9);
  EXPECT_TRUE(cap.contains("Loading discrete solution part into SCIP...done. Set solution for 2 variables."));
}

TEST(ScipTexts, ReturnCodesAndStages) {
  SessionTestScope scope(L"scip-texts");
  EXPECT_STREQ(getRetCodeAsString(1), L"SCIP_OKAY - normal termination");
  EXPECT_STREQ(getRetCodeAsString(-12), L"SCIP_PARAMETERUNKNOWN - parameter with the given name was not found");
  EXPECT_STREQ(getRetCodeAsString(-16), L"SCIP_MAXDEPTHLEVEL - maximal branching depth level exceeded");
  EXPECT_STREQ(getRetCodeAsString(-17), L"unknown SCIP_RETCODE!");
  EXPECT_STREQ(getStageAsString(9), L"SCIP_STAGE_SOLVING - the problem is being solved");
  EXPECT_STREQ(getStageAsString(14), L"unknown SCIP_STAGE!");
  MessageCapture cap(scope.msgMgr());
  EXPECT_TRUE(traceUnexpectedRetCode(1, 1, L"SCIPsolve"));
  EXPECT_TRUE(cap.entries.empty());
  EXPECT_FALSE(traceUnexpectedRetCode(-9, 1, L"SCIPaddCons"));
  EXPECT_TRUE(
      cap.contains("unexpected return code from call to SCIPaddCons: actual: SCIP_INVALIDDATA - error in "
                   "input data (-9), expected: SCIP_OKAY - normal termination (1)"));
}

TEST_F(ScipFixture, StartValuesThatCannotBeSetAreReportedUpToTheLimit) {
  // 12 integer variables whose start values are not numbers: 10 messages,
  // then the limiter's count of the 2 suppressed ones; the solve goes on.
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  auto* c = m.createLinearConstraint(12, VorpexLinearConstraint::leq, 30, L"c");
  for (int j = 0; j < 12; ++j) {
    auto* x = m.createVariable(VorpexVariable::Integer, 0, 5, L"x");
    x->setPrimalValue(std::nan(""));
    c->addMonom(1, *x);
    o->addMonom(1, *x);
  }
  p.useStartSolution = true;
  p.checkModel = false;
  MessageCapture cap(scope.msgMgr());
  const VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 30.0, 1e-9);
  int reported = 0;
  for (const auto& e : cap.entries)
    if (e.text.find("SCIPsetSolVal failed to set solution value of VorpexVariable x (id:") != std::string::npos)
      ++reported;
  EXPECT_EQ(reported, 10);
  EXPECT_TRUE(cap.contains("Suppressed 2 messages"));
  EXPECT_TRUE(cap.contains("SCIPaddSolFree failed to store any variable solution."));
}

// More variables than the translation takes: the fatal message, whose
// exception leaves the translation to the back end's caller (the limit of
// 100000000 lowered to 2 here). At the limit the model passes whole.
TEST_F(ScipFixture, TooManyVariablesEndTheTranslationWithTheFatalException) {
  for (int k = 0; k < 3; ++k) var(0, 1, L"x");
  std::unique_ptr<VorpexScipSolver> solver(static_cast<VorpexScipSolver*>(CreateSolverFromRegistry(L"scip")));
  ASSERT_TRUE(solver);
  VorpexScipModelParameters params;
  params.maxVariables = 2;
  MessageCapture cap(scope.msgMgr());
  std::wstring thrown;
  try {
    VorpexScipModel translated(m, solver->getScip(), params);
  } catch (const wchar_t* e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, L"MSGMGR_FATAL");
  ASSERT_FALSE(cap.entries.empty());
  EXPECT_EQ(cap.entries.back().level, static_cast<int>(CORE::MSGMGR_FATAL_LEVEL));
  EXPECT_NE(cap.entries.back().text.find("Refused creating 3 variables, as their number would exceed 2"),
            std::string::npos)
      << cap.entries.back().text;
  params.maxVariables = 3;
  std::unique_ptr<VorpexScipSolver> fresh(static_cast<VorpexScipSolver*>(CreateSolverFromRegistry(L"scip")));
  ASSERT_TRUE(fresh);
  const VorpexScipModel whole(m, fresh->getScip(), params);
  EXPECT_TRUE(whole.isComplete());
}

#if !defined(ZFN_WITH_REAL_SCIP)
// A variable the solver refuses (a bound that is no number) is reported under
// the creation call's name and left out; the translation is then incomplete.
TEST_F(ScipFixture, RefusedVariableIsReportedUnderTheCreationCall) {
  var(std::nan(""), 1, L"x");
  std::unique_ptr<VorpexScipSolver> solver(static_cast<VorpexScipSolver*>(CreateSolverFromRegistry(L"scip")));
  ASSERT_TRUE(solver);
  MessageCapture cap(scope.msgMgr());
  const VorpexScipModel translated(m, solver->getScip(), VorpexScipModelParameters());
  EXPECT_FALSE(translated.isComplete());
  EXPECT_TRUE(
      cap.contains("unexpected return code from call to SCIPcreateVar: actual: SCIP_INVALIDDATA - error in "
                   "input data (-9), expected: SCIP_OKAY - normal termination (1)"));
}
#endif

#if !defined(ZFN_WITH_REAL_SCIP)
TEST_F(ScipFixture, VerboseSolvePrintsTheStatistics) {
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  row(VorpexLinearConstraint::leq, 7.5, {{2, x}});
  objective(VorpexObjective::Maximize, {{1, x}});
  MessageCapture cap(scope.msgMgr());
  ASSERT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_TRUE(cap.contains("Solve statistics (scip_compat over CBC)"));
}

TEST_F(ScipFixture, InstanceIsFreedOnlyInASettledStage) {
  // Between two stages of a transformation, of the solving set-up or of
  // freeing, the instance is left alone (the test frees it afterwards).
  const struct {
    SCIP_STAGE stage;
    bool freed;
  } cases[] = {{SCIP_STAGE_INIT, true},         {SCIP_STAGE_PROBLEM, true},      {SCIP_STAGE_TRANSFORMING, false},
               {SCIP_STAGE_TRANSFORMED, true},  {SCIP_STAGE_INITPRESOLVE, true}, {SCIP_STAGE_PRESOLVING, true},
               {SCIP_STAGE_EXITPRESOLVE, true}, {SCIP_STAGE_PRESOLVED, true},    {SCIP_STAGE_INITSOLVE, false},
               {SCIP_STAGE_SOLVING, true},      {SCIP_STAGE_SOLVED, true},       {SCIP_STAGE_EXITSOLVE, false},
               {SCIP_STAGE_FREETRANS, false},   {SCIP_STAGE_FREE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(getStageAsString(c.stage));
    MessageCapture cap(scope.msgMgr());
    auto* solver = static_cast<VorpexScipSolver*>(CreateSolverFromRegistry(L"scip"));
    ASSERT_TRUE(solver);
    SCIP* scip = solver->getScip();
    scip->stage = c.stage;
    delete solver;
    const bool refused = cap.contains("couldn't call SCIPFree() as current SCIP-stage ");
    EXPECT_EQ(refused, !c.freed);
    if (c.stage == SCIP_STAGE_INITSOLVE) {
      EXPECT_TRUE(
          cap.contains("couldn't call SCIPFree() as current SCIP-stage SCIP_STAGE_INITSOLVE - the solving "
                       "process data is being initialized (8) doesn't allows it! Memory leaks are expected!"));
    }
    if (refused) {
      scip->stage = SCIP_STAGE_PROBLEM;
      EXPECT_EQ(SCIPfree(&scip), SCIP_OKAY);
    }
  }
}
#endif

}  // namespace scip_backend_test
