// The presolver on small hand-checked models, and presolve followed by a solve
// against the solve of the original model.
// Expected optimum: scipy 1.10.1 scipy.optimize.milp (HiGHS), 13 at (2, 0, 1).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfo.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_presolver.h"
#include "vorpex/vorpex_solver.h"

namespace vorpex_presolver_test {

using namespace VORPEX;

namespace {
using Sense = VorpexLinearConstraint::Sense;
// googletest builds a new fixture for every test, so each starts with its own session, model and
// default parameters. The scope is declared first and therefore destroyed last; keep it there so
// that it outlives the model.
struct PresolveFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-presolver"};
  VorpexModel m{L"m"};
  PresolveParam param;
  VorpexVariable* var(VorpexVariable::DomainType t, double lb, double ub) { return m.createVariable(t, lb, ub, L"v"); }
  VorpexLinearConstraint* row(Sense s, double rhs, std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
    // The 0 does not limit the row: terms are appended afterwards, and the tests count two of
    // them.
    auto* c = m.createLinearConstraint(0, s, rhs, L"c");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
    return c;
  }
};
}  // namespace

// 2x >= 5 gives x >= 2.5, which rounds up to 3 because x is integer; the bound now says all the
// row said. The second row has to stay, since x + y can reach 20, above its limit of 15.
TEST_F(PresolveFixture, SingleTermRowBecomesBound) {
  auto* x = var(VorpexVariable::Integer, 0, 10);
  auto* y = var(VorpexVariable::Continuous, 0, 10);
  auto* c = row(Sense::geq, 5, {{2, x}});
  auto* d = row(Sense::leq, 15, {{1, x}, {1, y}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *y);
  Presolve(m, param);
  EXPECT_EQ(x->getLowerBnd(), 3.0);
  EXPECT_FALSE(c->isActive());
  EXPECT_TRUE(d->isActive());
}

// The result report records what was removed: the presolver's own four
// values, then the removed part as the model figures (run information and
// the "nNO_*" performance values).
TEST_F(PresolveFixture, RemovedPartIsRecordedAsModelFigures) {
  auto* x = var(VorpexVariable::Integer, 0, 10);
  auto* y = var(VorpexVariable::Continuous, 0, 10);
  row(Sense::leq, 0, {{1, x}, {1, y}});  // forcing: fixes x and y, the row goes
  auto* z = var(VorpexVariable::Continuous, 0, 10);
  auto* w = var(VorpexVariable::Continuous, 0, 10);
  // z + w can reach 20, so this row stays, and neither its variables nor its terms may enter the
  // counts below.
  row(Sense::leq, 15, {{1, z}, {1, w}});
  Presolve(m, param);
  auto& ri = scope.session->getSessionSingleton<CORE::CoreRunInformationManager>();
  // The default of -1 cannot pass for a count, so a value that was never recorded fails. Two
  // variables went, one of them integer, with one row of two terms.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(CORE::riAdd_nPresolver_RemovedVars, CORE::CoreInt(-1)), 2);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(CORE::riAdd_nVorpex_Vars, CORE::CoreInt(-1)), 2);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(CORE::riAdd_nVorpex_IntegerVars, CORE::CoreInt(-1)), 1);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(CORE::riAdd_nVorpex_LinearConstraints, CORE::CoreInt(-1)), 1);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(CORE::riAdd_nVorpex_NonZeros, CORE::CoreInt(-1)), 2);
  auto& sv = scope.session->getSessionSingleton<CORE::CoreSuperVisor>();
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"nNO_VARIABLES", L"?"), L"2");
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"nNO_DISCRETE_VARIABLES", L"?"), L"1");
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"nNO_CONSTRAINTS", L"?"), L"1");
}

// The smallest value of x + y is 0, equal to the right-hand side, so x = y = 0 is the one feasible
// point. The lower bounds are there already; the upper ones must drop from 5 before the row can
// go.
TEST_F(PresolveFixture, ForcingRowFixesVariables) {
  auto* x = var(VorpexVariable::Continuous, 0, 5);
  auto* y = var(VorpexVariable::Continuous, 0, 5);
  auto* c = row(Sense::leq, 0, {{1, x}, {1, y}});
  Presolve(m, param);
  EXPECT_EQ(x->getUpperBnd(), 0.0);
  EXPECT_EQ(y->getUpperBnd(), 0.0);
  EXPECT_FALSE(c->isActive());
}

// x + y reaches at most 10, so a row asking for 20 cannot hold. With repair off it survives
// unchanged.
TEST_F(PresolveFixture, InfeasibleRowKeptOrRepaired) {
  auto* x = var(VorpexVariable::Continuous, 0, 5);
  auto* y = var(VorpexVariable::Continuous, 0, 5);
  auto* c = row(Sense::geq, 20, {{1, x}, {1, y}});
  param.isRepairRhsActive = false;
  Presolve(m, param);
  EXPECT_TRUE(c->isActive());
  EXPECT_EQ(c->getRhs(), 20.0);

  // A second model, since Presolve modifies the one it is given. With repair on, the right-hand
  // side falls to the reachable 5 + 5 = 10; the row then forces both variables to their upper
  // bounds and is no longer needed.
  VorpexModel m2(L"m2");
  auto* p = m2.createVariable(VorpexVariable::Continuous, 0, 5, L"p");
  auto* q = m2.createVariable(VorpexVariable::Continuous, 0, 5, L"q");
  auto* e = m2.createLinearConstraint(2, Sense::geq, 20, L"e");
  e->addMonom(1, *p);
  e->addMonom(1, *q);
  param.isRepairRhsActive = true;
  Presolve(m2, param);
  EXPECT_FALSE(e->isActive());
  EXPECT_EQ(e->getRhs(), 10.0);
  EXPECT_EQ(p->getLowerBnd(), 5.0);
  EXPECT_EQ(q->getLowerBnd(), 5.0);
}

// Both scaled rows follow the factor 2^(k + 4): 1e-6 / 1e-7 gives k = 4 and 256, 1e-6 / 1e-6 gives
// k = 0 and 16. A power of two changes just the exponent of a double, so the right-hand sides can
// be compared exactly.
TEST_F(PresolveFixture, ScaleUp) {
  auto* x = var(VorpexVariable::Continuous, 0, 5);
  auto* y = var(VorpexVariable::Continuous, 0, 5);
  auto* c = row(Sense::leq, 3, {{1e-7, x}, {1, y}});
  m.setFeasibilityTolerance(1e-6);
  scaleUpIfSmallCoefficientsExist(*c);  // k = ceil(log2 10) = 4: factor 256
  EXPECT_DOUBLE_EQ(c->getMonoms()[0].coefficient, 2.56e-5);
  EXPECT_EQ(c->getMonoms()[1].coefficient, 256.0);
  EXPECT_EQ(c->getRhs(), 768.0);
  auto* d = row(Sense::leq, 1, {{1e-6, x}});
  scaleUpIfSmallCoefficientsExist(*d);  // equal to the tolerance: factor 16
  EXPECT_EQ(d->getRhs(), 16.0);
  auto* e = row(Sense::leq, 1, {{1, x}});
  scaleUpIfSmallCoefficientsExist(*e);
  EXPECT_EQ(e->getRhs(), 1.0);
}

// Terms of known value move to the right-hand side: the fixed x counts with its bound, the
// inactive w with its primal value and not with its bounds 0 and 9. What is left is y + z <= 2.
TEST_F(PresolveFixture, FixedTermsAndInactiveVariablesLeaveTheRow) {
  auto* x = var(VorpexVariable::Continuous, 2, 2);
  auto* w = var(VorpexVariable::Continuous, 0, 9);
  w->isActive(false);
  w->setPrimalValue(1);  // an inactive variable holds its value
  auto* y = var(VorpexVariable::Continuous, 0, 10);
  auto* z = var(VorpexVariable::Continuous, 0, 10);
  auto* c = row(Sense::leq, 10, {{3, x}, {2, w}, {1, y}, {1, z}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *y);
  o->addMonom(1, *z);
  Presolve(m, param);
  ASSERT_EQ(c->getNbOfMonoms(), 2u);
  EXPECT_EQ(c->getRhs(), 2.0);  // 10 - 3*2 - 2*1
  EXPECT_EQ(m.getFeasibilityTolerance(), 1e-6);
}

// A term of coefficient 0 adds nothing to its row, whatever the bounds of its
// variable: dropping it leaves the right-hand side as it was (0 times an
// infinite bound would make it NaN).
TEST_F(PresolveFixture, ZeroTermsOfUnboundedVariablesLeaveTheRightHandSide) {
  struct Case {
    double lb, ub;
  };
  // The open bound lies on both sides, then below, then above, then below again as the IEEE
  // infinity in place of the library's constant. Each case needs its own model because Presolve
  // changes it.
  for (const Case& k : {Case{-VORPEX_INFINITY, VORPEX_INFINITY}, Case{-VORPEX_INFINITY, 4}, Case{0, VORPEX_INFINITY},
                        Case{-std::numeric_limits<double>::infinity(), 4}}) {
    VorpexModel mm(L"zero");
    auto* x = mm.createVariable(VorpexVariable::Continuous, k.lb, k.ub, L"x");
    auto* y = mm.createVariable(VorpexVariable::Continuous, 0, 10, L"y");
    auto* z = mm.createVariable(VorpexVariable::Continuous, 0, 10, L"z");
    auto* c = mm.createLinearConstraint(0, Sense::leq, 3, L"c");
    c->addMonom(0, *x);
    c->addMonom(1, *y);
    c->addMonom(1, *z);
    Presolve(mm, param);
    ASSERT_EQ(c->getNbOfMonoms(), 2u) << k.lb << " " << k.ub;
    EXPECT_EQ(c->getRhs(), 3.0) << k.lb << " " << k.ub;
    EXPECT_TRUE(c->isActive()) << k.lb << " " << k.ub;
  }
}

// A row whose right-hand side is NaN stays as it is; the presolver ends.
TEST_F(PresolveFixture, ARowWithANaNRightHandSideEndsItsPasses) {
  auto* y = var(VorpexVariable::Continuous, 0, 10);
  auto* z = var(VorpexVariable::Continuous, 0, 10);
  // NaN is unequal even to itself, so a loop that repeats while a right-hand side differs from its
  // former value would never stop. Reaching the checks below is therefore part of the test.
  auto* c = row(Sense::leq, std::numeric_limits<double>::quiet_NaN(), {{1, y}, {1, z}});
  Presolve(m, param);
  EXPECT_EQ(c->getNbOfMonoms(), 2u);
  EXPECT_TRUE(std::isnan(c->getRhs()));
}

// With no row and no objective, each variable is fixed at its allowed value nearest to 0: a at 2,
// b at 0. The semi-continuous s may be 0 although its range starts at 2.
TEST_F(PresolveFixture, EmptyModelVariablesAreUnused) {
  auto* a = var(VorpexVariable::Continuous, 2, 5);
  auto* b = var(VorpexVariable::Continuous, -3, 4);
  auto* s = var(VorpexVariable::SemiContinuous, 2, 10);
  Presolve(m, param);
  EXPECT_FALSE(a->isActive());
  EXPECT_EQ(a->getUpperBnd(), 2.0);
  EXPECT_EQ(b->getLowerBnd(), 0.0);
  EXPECT_EQ(s->getLowerBnd(), 0.0);
}

TEST_F(PresolveFixture, SolveAfterPresolveGivesTheSameOptimum) {
  auto build = [](VorpexModel& mm) {
    auto mk = [&](double lb, double ub) { return mm.createVariable(VorpexVariable::Integer, lb, ub, L"v"); };
    auto* x = mk(0, 100);
    auto* y = mk(0, 100);
    auto* z = mk(0, 100);
    auto* f = mk(1, 1);  // fixed, in a row and in the objective
    auto rowOf = [&](double rhs, std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
      auto* c = mm.createLinearConstraint(0, VorpexLinearConstraint::leq, rhs, L"r");
      for (auto& [a, v] : terms) c->addMonom(a, *v);
    };
    // f is fixed at 1 and takes 2 of the 7, which leaves 2x + 3y + z <= 5. The optimum (2, 0, 1)
    // meets this with equality.
    rowOf(5 + 2, {{2, x}, {3, y}, {1, z}, {2, f}});
    rowOf(11, {{4, x}, {1, y}, {2, z}});
    rowOf(8, {{3, x}, {4, y}, {2, z}});
    rowOf(40, {{10, x}});  // single term: x <= 4
    auto* o = mm.createObjective(VorpexObjective::Maximize, L"o");
    o->addMonom(5, *x);
    o->addMonom(4, *y);
    o->addMonom(3, *z);
    o->addMonom(7, *f);
    return o;
  };
  VorpexModel plain(L"plain"), reduced(L"reduced");
  VorpexObjective* o1 = build(plain);
  VorpexObjective* o2 = build(reduced);
  Presolve(reduced, param);
  VorpexSolverParameters p;
  std::unique_ptr<VorpexSolver> s1(CreateDefaultSolverFromRegistry());
  std::unique_ptr<VorpexSolver> s2(CreateDefaultSolverFromRegistry());
  const VorpexSolverResult r1 = s1->solve(plain, p);
  const VorpexSolverResult r2 = s2->solve(reduced, p);
  ASSERT_EQ(r1.solutionStatus, SOLSTAT_OPTIMAL);
  ASSERT_EQ(r2.solutionStatus, SOLSTAT_OPTIMAL);
  // 5 * 2 + 4 * 0 + 3 * 1 = 13, and f adds 7. The reduced model must report the same 20, so the
  // share of a fixed variable may not get lost.
  EXPECT_NEAR(r1.objectiveValue, 20.0, 1e-6);  // 13 + 7 for the fixed variable
  EXPECT_NEAR(r2.objectiveValue, 20.0, 1e-6);
  EXPECT_NEAR(o1->getValue(), o2->getValue(), 1e-6);
}

}  // namespace vorpex_presolver_test
