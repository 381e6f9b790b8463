// Bound propagation from right-hand sides, objective reduction, unused
// variables and solution repair; expected values derived by hand from the
// propagation rules (each case states its arithmetic).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "SessionTestScope.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_propagation.h"

namespace vorpex_propagation_test {

using namespace VORPEX;

namespace {
// Slightly below DBL_MAX and so a finite double, yet propagation has to treat a bound of this size
// as infinite.
constexpr double INF = 1.7976931348623153e308;
using Sense = VorpexLinearConstraint::Sense;
struct PropFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-propagation"};
  VorpexModel m{L"m"};
  VorpexVariable* var(VorpexVariable::DomainType t, double lb, double ub, const wchar_t* n = L"v") {
    return m.createVariable(t, lb, ub, n);
  }
  VorpexLinearConstraint* row(Sense s, double rhs, std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
    auto* c = m.createLinearConstraint(0, s, rhs, L"c");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
    return c;
  }
};
}  // namespace

// Bounds round inwards, 0.5 up to 1 and 2.5 down to 2, but with a tolerance: 2.9999995 counts as
// 3, a value that a plain floor would lose. A lower bound of -DBL_MAX comes back unchanged.
TEST_F(PropFixture, DomainsOfIntegerVariables) {
  auto* i = var(VorpexVariable::Integer, 0.9999995, 3.0000004);
  EXPECT_EQ(GetDomainMin(*i), 1.0);
  EXPECT_EQ(GetDomainMax(*i), 3.0);
  auto* j = var(VorpexVariable::Integer, 0.5, 2.5);
  EXPECT_EQ(GetDomainMin(*j), 1.0);
  EXPECT_EQ(GetDomainMax(*j), 2.0);
  auto* k = var(VorpexVariable::Integer, -DBL_MAX, 2.9999995);
  EXPECT_EQ(GetDomainMin(*k), -DBL_MAX);
  EXPECT_EQ(GetDomainMax(*k), 3.0);
}

TEST_F(PropFixture, SingleTermPropagation) {
  m.setIntegralityTolerance(1e-6);
  m.setFeasibilityTolerance(1e-6);
  auto* a = var(VorpexVariable::Integer, 0, 10);  // 2a >= 5: 2.5, then ceil(2.5 - 1e-6) = 3
  propagateConstraintRhsToLhs(*row(Sense::geq, 5, {{2, a}}));
  EXPECT_EQ(a->getLowerBnd(), 3.0);
  // 2b reaches 4 at most, so the row cannot hold; the new lower bound stops at the upper bound
  // instead of crossing it.
  auto* b = var(VorpexVariable::Continuous, 0, 2);  // 2b >= 5: min(2, 2.5) = 2, fixed
  propagateConstraintRhsToLhs(*row(Sense::geq, 5, {{2, b}}));
  EXPECT_EQ(b->getLowerBnd(), 2.0);
  auto* c = var(VorpexVariable::Continuous, 0, 1);  // c >= 0.9999995: snapped to exactly 1
  propagateConstraintRhsToLhs(*row(Sense::geq, 0.9999995, {{1, c}}));
  EXPECT_EQ(c->getLowerBnd(), 1.0);
  auto* d = var(VorpexVariable::Continuous, 0, 10);  // -2d >= -6: d <= 3
  propagateConstraintRhsToLhs(*row(Sense::geq, -6, {{-2, d}}));
  EXPECT_EQ(d->getUpperBnd(), 3.0);
  // The right-hand side counts as a number here, not as minus infinity: half of -DBL_MAX is about
  // -8.99e307, a tighter bound than before.
  auto* f = var(VorpexVariable::Continuous, -DBL_MAX, INF);  // 2f >= -DBL_MAX
  propagateConstraintRhsToLhs(*row(Sense::geq, -DBL_MAX, {{2, f}}));
  EXPECT_EQ(f->getLowerBnd(), -8.988465674311579e307);
  auto* s = var(VorpexVariable::SemiContinuous, 2, 10);
  propagateConstraintRhsToLhs(*row(Sense::geq, 1, {{1, s}}));
  EXPECT_EQ(s->getLowerBnd(), 0.0);
  // Bounds that already cross, 5 above 1, are left as they are, although the row asks for 7.
  auto* bad = var(VorpexVariable::Continuous, 5, 1);
  propagateConstraintRhsToLhs(*row(Sense::geq, 7, {{1, bad}}));
  EXPECT_EQ(bad->getLowerBnd(), 5.0);
}

TEST_F(PropFixture, TwoTermPropagation) {
  // 2x + 3y >= 12, x in [0, 10], y in [0, 2]: M = 26; x >= (20 - 14) / 2 = 3; y keeps 0.
  auto* x = var(VorpexVariable::Continuous, 0, 10);
  // The row can give up 26 - 12 = 14 from its largest value. For y this means (6 - 14) / 3, which
  // is negative, so its bound of 0 stands.
  auto* y = var(VorpexVariable::Continuous, 0, 2);
  propagateConstraintRhsToLhs(*row(Sense::geq, 12, {{2, x}, {3, y}}));
  EXPECT_EQ(x->getLowerBnd(), 3.0);
  EXPECT_EQ(y->getLowerBnd(), 0.0);
  // An infinite bound on the side that counts: nothing changes.
  auto* u = var(VorpexVariable::Continuous, 0, INF);
  // With u unbounded the largest value of the row is infinite and yields no slack to share out.
  // Both bounds then stay, even though u >= (12 - 6) / 2 = 3 would follow.
  auto* w = var(VorpexVariable::Continuous, 0, 2);
  propagateConstraintRhsToLhs(*row(Sense::geq, 12, {{2, u}, {3, w}}));
  EXPECT_EQ(u->getLowerBnd(), 0.0);
  EXPECT_EQ(w->getLowerBnd(), 0.0);
  // Equality x + y = 4 with x, y in [0, 10]: at most first (upper bounds 4), then at least (nothing).
  auto* p = var(VorpexVariable::Continuous, 0, 10);
  auto* q = var(VorpexVariable::Continuous, 0, 10);
  // The smallest row value is 0, which leaves a slack of 4 and caps both variables at 4. The
  // largest value is then 8, and its slack of 4 lets p fall to 4 - 4 = 0, which is nothing new.
  propagateConstraintRhsToLhs(*row(Sense::equal, 4, {{1, p}, {1, q}}));
  EXPECT_EQ(p->getUpperBnd(), 4.0);
  EXPECT_EQ(q->getUpperBnd(), 4.0);
  EXPECT_EQ(p->getLowerBnd(), 0.0);
}

// The fixed x contributes 3 * 4 = 12, kept as a coefficient of 12 on a variable fixed at 1. The
// constant thus remains an ordinary term, placed after 2y.
TEST_F(PropFixture, ObjectiveConstant) {
  auto* x = var(VorpexVariable::Continuous, 4, 4, L"x");
  auto* y = var(VorpexVariable::Continuous, 0, 10, L"y");
  auto* z = var(VorpexVariable::Continuous, 0, 10, L"z");
  z->isActive(false);
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(3, *x);
  o->addMonom(2, *y);
  o->addMonom(5, *z);  // inactive, not fixed: dropped without constant
  o->addMonom(0, *y);
  removeRedundantMonomesFromObjective(*o);
  ASSERT_EQ(o->getNbOfMonoms(), 2u);
  EXPECT_EQ(o->getMonoms()[0].pVar, y);
  EXPECT_EQ(o->getMonoms()[0].coefficient, 2.0);
  const VorpexVariable* c = o->getMonoms()[1].pVar;
  EXPECT_EQ(c->getName(), L"OBJECTIVE_CONSTANT");
  EXPECT_EQ(c->getLowerBnd(), 1.0);
  EXPECT_EQ(c->getUpperBnd(), 1.0);
  EXPECT_EQ(o->getMonoms()[1].coefficient, 12.0);
}

// z occurs in the objective alone, so maximizing 5z drives it to its upper bound 7. The order of
// calls matters: propagation fixes z, the second reduction turns it into the constant 5 * 7 = 35,
// and then z is unused and can go.
TEST_F(PropFixture, ObjectivePropagationAndUnusedVariables) {
  auto* z = var(VorpexVariable::Continuous, 0, 7, L"z");
  auto* a = var(VorpexVariable::Continuous, 2, 5);
  auto* b = var(VorpexVariable::Continuous, -5, -2);
  auto* c = var(VorpexVariable::Continuous, -3, 4);
  auto* d = var(VorpexVariable::Continuous, 3, 1);
  auto* e = var(VorpexVariable::Continuous, 0, 9);
  row(Sense::leq, 1, {{1, e}})->isActive(false);  // used only by an inactive row
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(5, *z);
  removeRedundantMonomesFromObjective(*o);
  propagateObjective(*o);
  EXPECT_EQ(z->getLowerBnd(), 7.0);
  EXPECT_EQ(z->getUpperBnd(), 7.0);
  removeRedundantMonomesFromObjective(*o);
  ASSERT_EQ(o->getNbOfMonoms(), 1u);
  EXPECT_EQ(o->getMonoms()[0].coefficient, 35.0);
  // Unused variables are fixed at the value nearest to 0: 2 for a, -2 for b, 0 for c. The bounds
  // of d cross, so no value fits and it stays active. The variable behind the constant is still
  // used by the objective.
  removeUnusedVariables(m);
  EXPECT_FALSE(a->isActive());
  EXPECT_EQ(a->getLowerBnd(), 2.0);
  EXPECT_EQ(b->getUpperBnd(), -2.0);
  EXPECT_EQ(b->getLowerBnd(), -2.0);
  EXPECT_EQ(c->getLowerBnd(), 0.0);
  EXPECT_TRUE(d->isActive());
  EXPECT_EQ(d->getLowerBnd(), 3.0);
  EXPECT_FALSE(e->isActive());
  EXPECT_FALSE(z->isActive());
  EXPECT_TRUE(o->getMonoms()[0].pVar->isActive());
}

TEST_F(PropFixture, RepairSolution) {
  auto* i = var(VorpexVariable::Integer, 0, 10);
  i->setPrimalValue(12.7);
  auto* j = var(VorpexVariable::Continuous, -5, 5);
  // DBL_MAX is taken as no value at all, so j becomes 0 and not its nearer bound 5.
  j->setPrimalValue(DBL_MAX);
  // x + y = 10: x clamped from 12 to 8, y unchanged at 0: stays violated.
  auto* x = var(VorpexVariable::Continuous, 0, 8);
  auto* y = var(VorpexVariable::Continuous, 0, 10);
  x->setPrimalValue(12);
  row(Sense::equal, 10, {{1, x}, {1, y}});
  // p + q = 10: both clamped (p from 12 to 8, q from -1 to 0): q takes the residual 2.
  auto* p = var(VorpexVariable::Continuous, 0, 8);
  auto* q = var(VorpexVariable::Continuous, 0, 10);
  p->setPrimalValue(12);
  q->setPrimalValue(-1);
  // Clamping leaves 10 - 8 - 0 = 2 open. q was itself moved by the clamping and has room up to 10,
  // so it can take the rest; y kept its value, so its row gets no correction.
  row(Sense::equal, 10, {{1, p}, {1, q}});
  repairSolution(m);
  EXPECT_EQ(i->getPrimalValue(), 10.0);
  EXPECT_EQ(j->getPrimalValue(), 0.0);
  EXPECT_EQ(x->getPrimalValue(), 8.0);
  EXPECT_EQ(y->getPrimalValue(), 0.0);
  EXPECT_EQ(p->getPrimalValue(), 8.0);
  EXPECT_EQ(q->getPrimalValue(), 2.0);
}

}  // namespace vorpex_propagation_test
