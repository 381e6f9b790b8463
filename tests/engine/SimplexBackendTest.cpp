// The back end "simplex" through the solve pipeline. Expected values:
// scipy 1.10.1 scipy.optimize.linprog(method='highs') on the same instances.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfo.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex_simplex/vorpex_simplex_solver.h"

using namespace VORPEX;

namespace {
struct SimplexFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-simplex"};
  VorpexModel m{L"m"};
  VorpexSolverResult solve(std::size_t iterationLimit = 0) {
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
    EXPECT_TRUE(s);
    if (iterationLimit) static_cast<VorpexSimplexSolver&>(*s).setIterationLimit(iterationLimit);
    VorpexSolverParameters p;
    return s->solve(m, p);
  }
  VorpexVariable* var(double lb, double ub, const wchar_t* name) {
    return m.createVariable(VorpexVariable::Continuous, lb, ub, name);
  }
  VorpexLinearConstraint* row(VorpexLinearConstraint::Sense s, double rhs,
                              std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
    auto* c = m.createLinearConstraint(0, s, rhs, L"");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
    return c;
  }
};
constexpr double INF = 1.7976931348623153e308;
}  // namespace

TEST_F(SimplexFixture, MaximizeWithUpperBound) {
  // expected: linprog LP1, objective 11 at (3, 1)
  auto* x = var(0, 3, L"x");
  auto* y = var(0, INF, L"y");
  row(VorpexLinearConstraint::leq, 4, {{1, x}, {1, y}});
  row(VorpexLinearConstraint::leq, 6, {{1, x}, {3, y}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(3, *x);
  o->addMonom(2, *y);
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 11.0, 1e-9);
  EXPECT_NEAR(x->getPrimalValue(), 3.0, 1e-9);
  EXPECT_NEAR(y->getPrimalValue(), 1.0, 1e-9);
  EXPECT_EQ(o->getValue(), o->getBound());
}

TEST_F(SimplexFixture, NegativeLowerBoundFreeVariableAndRealDuals) {
  // expected: linprog LP2, objective 1.5 at (1.5, -0.5); marginals 2.5 (x+y>=1), -0.5 (x-y<=2)
  auto* x = var(-5, 10, L"x");
  auto* y = var(-INF, INF, L"y");
  auto* c1 = row(VorpexLinearConstraint::geq, 1, {{1, x}, {1, y}});
  auto* c2 = row(VorpexLinearConstraint::leq, 2, {{1, x}, {-1, y}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(2, *x);
  o->addMonom(3, *y);
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 1.5, 1e-9);
  EXPECT_NEAR(x->getPrimalValue(), 1.5, 1e-9);
  EXPECT_NEAR(y->getPrimalValue(), -0.5, 1e-9);
  EXPECT_NEAR(c1->getDualValue(), 2.5, 1e-9);
  EXPECT_NEAR(c2->getDualValue(), -0.5, 1e-9);
}

TEST_F(SimplexFixture, EqualityWithNegativeRhsAndUpperBoundedOnlyVariable) {
  // expected: linprog LP3, objective -2
  auto* x1 = var(-3, 2, L"x1");
  auto* x2 = var(-1, 1, L"x2");
  auto* x3 = var(-INF, 0, L"x3");
  row(VorpexLinearConstraint::equal, -1, {{1, x1}, {1, x2}, {1, x3}});
  row(VorpexLinearConstraint::geq, -4, {{1, x1}, {-1, x3}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(-1, *x1);
  o->addMonom(2, *x2);
  o->addMonom(-1, *x3);
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, -2.0, 1e-9);
  EXPECT_NEAR(x1->getPrimalValue() + x2->getPrimalValue() + x3->getPrimalValue(), -1.0, 1e-9);
}

TEST_F(SimplexFixture, DuplicateObjectiveTermsAreSummed) {
  auto* x = var(0, 4, L"x");
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *x);
  o->addMonom(2, *x);
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 12.0, 1e-12);
}

TEST_F(SimplexFixture, InfeasibleAndUnbounded) {
  auto* x = var(0, INF, L"x");
  row(VorpexLinearConstraint::geq, 3, {{1, x}});
  row(VorpexLinearConstraint::leq, 1, {{1, x}});
  m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(1, *x);
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  m.clear();
  auto* y = var(0, INF, L"y");
  m.createObjective(VorpexObjective::Maximize, L"o")->addMonom(1, *y);
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_UNBOUNDED);
  EXPECT_EQ(r.nbSolutions, 0u);
}

TEST_F(SimplexFixture, IntegerModelWithFractionalOptimumIsNotSolved) {
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  x->setPrimalValue(-7);
  row(VorpexLinearConstraint::leq, 2.5, {{1, x}});
  m.createObjective(VorpexObjective::Maximize, L"o")->addMonom(1, *x);
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  EXPECT_EQ(x->getPrimalValue(), -7.0);  // nothing saved
  // An integral optimum is accepted.
  m.clear();
  auto* y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  row(VorpexLinearConstraint::leq, 3, {{1, y}});
  m.createObjective(VorpexObjective::Maximize, L"o")->addMonom(1, *y);
  r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(y->getPrimalValue(), 3.0);
}

TEST_F(SimplexFixture, IterationLimit) {
  std::vector<VorpexVariable*> v;
  for (int i = 0; i < 6; ++i) v.push_back(var(0, 1, L"v"));
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (auto* x : v) o->addMonom(1, *x);
  VorpexSolverResult r = solve(2);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_ABORT_NOSOLUTION);
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
}

TEST_F(SimplexFixture, ConstantModelWithViolatedConstraintIsInfeasible) {
  auto* x = var(0, 1, L"x");
  x->setPrimalValue(1);
  x->isActive(false);
  row(VorpexLinearConstraint::geq, 2, {{1, x}});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  m.clear();
  row(VorpexLinearConstraint::leq, -1, {});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  m.clear();
  row(VorpexLinearConstraint::leq, 1, {});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
}

TEST_F(SimplexFixture, BadModelIsNotSolved) {
  auto* x = var(0, 1, L"x");
  m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(std::nan(""), *x);
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
}

TEST(VorpexRegistry, NamesAndDuplicate) {
  auto& reg = VorpexSolverRegistry::instance();
  EXPECT_TRUE(reg.has(L"simplex"));
  EXPECT_EQ(reg.getDefaultName(), L"scip");
  try {
    reg.add(L"simplex", [] { return static_cast<VorpexSolver*>(nullptr); });
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Solver key already exists");
  }
}

TEST_F(SimplexFixture, DualsOfMaximizeAndGreaterEqualRows) {
  // expected: linprog; max 3x + 2y, x + y <= 4, x + 3y <= 7, x in [0, 3]:
  // 11 at (3, 1), marginals -2 and 0 of the minimised negation -> duals 2, 0.
  auto* x = var(0, 3, L"x");
  auto* y = var(0, INF, L"y");
  auto* c1 = row(VorpexLinearConstraint::leq, 4, {{1, x}, {1, y}});
  auto* c2 = row(VorpexLinearConstraint::leq, 7, {{1, x}, {3, y}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(3, *x);
  o->addMonom(2, *y);
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 11.0, 1e-9);
  EXPECT_NEAR(c1->getDualValue(), 2.0, 1e-9);
  EXPECT_NEAR(c2->getDualValue(), 0.0, 1e-9);
  // expected: linprog; min x + y, x + 2y >= 4, 3x + y >= 6: 2.8 at (1.6, 1.2),
  // marginals -0.4 and -0.2 of the <= form -> duals 0.4, 0.2.
  m.clear();
  auto* u = var(0, INF, L"u");
  auto* v = var(0, INF, L"v");
  auto* g1 = row(VorpexLinearConstraint::geq, 4, {{1, u}, {2, v}});
  auto* g2 = row(VorpexLinearConstraint::geq, 6, {{3, u}, {1, v}});
  auto* o2 = m.createObjective(VorpexObjective::Minimize, L"o");
  o2->addMonom(1, *u);
  o2->addMonom(1, *v);
  r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 2.8, 1e-9);
  EXPECT_NEAR(u->getPrimalValue(), 1.6, 1e-9);
  EXPECT_NEAR(g1->getDualValue(), 0.4, 1e-9);
  EXPECT_NEAR(g2->getDualValue(), 0.2, 1e-9);
}

TEST_F(SimplexFixture, SemiContinuousModelIsRefused) {
  auto* x = m.createVariable(VorpexVariable::SemiContinuous, 2, 5, L"x");
  row(VorpexLinearConstraint::leq, 4, {{1, x}});
  m.createObjective(VorpexObjective::Maximize, L"o")->addMonom(1, *x);
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  // The relaxed model is an ordinary LP.
  m.relax();
  r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 4.0, 1e-9);
}

TEST_F(SimplexFixture, SolverCarriesItsKeyName) {
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getName(), L"simplex");
  EXPECT_EQ(CreateSolverFromRegistry(L"Simplex"), nullptr);
}

TEST_F(SimplexFixture, NativeVersionIsReportedAndRecorded) {
  auto* x = var(0, 1, L"x");
  m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(1, *x);
  MessageCapture capture(scope.msgMgr());
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_TRUE(capture.contains("Starting native solver \"simplex\":\nSimplex 0.8b\n"));
  bool recorded = false;
  for (const CORE::CoreRunInfo& ri :
       scope.session->getSessionSingleton<CORE::CoreRunInformationManager>().getAllRunInfos())
    recorded = recorded || std::wstring(ri.getRunInfoType().name) == L"sVorpexSolver";
  EXPECT_TRUE(recorded);
}
