// Expression helpers, the per-variable maps and the big-M analysis.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "SessionTestScope.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex/vorpex_types.h"

namespace vorpex_expression_helpers_test {

using namespace VORPEX;

namespace {
// As members are destroyed in reverse order, the model goes before the session scope it was
// created in.
struct ExpressionFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-expressions"};
  VorpexModel m{L"m"};
};
}  // namespace

TEST_F(ExpressionFixture, CountFindAndTolerance) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  auto* z = m.createVariable(VorpexVariable::Continuous, L"z");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(0, *x);
  c->addMonom(2, *y);
  c->addMonom(0, *z);
  EXPECT_EQ(countNonZeroMonomes(*c), 1u);
  // The addresses are compared, so the result must point at the constraint's own term and not at a
  // copy.
  EXPECT_EQ(findMonome(*c, *y), &c->getMonoms()[1]);
  auto* w = m.createVariable(VorpexVariable::Continuous, L"w");
  EXPECT_EQ(findMonome(*c, *w), nullptr);

  // max |coefficient| * feasibility tolerance: 3 * 1e-6.
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"d");
  // A constraint without terms has no largest coefficient, and the result is then 0.
  EXPECT_EQ(getMaxMonomeValueTolerance(*d), 0.0);
  // The larger magnitude belongs to the negative coefficient, so a signed maximum would pick 2 and
  // give 2e-6.
  d->addMonom(-3, *x);
  d->addMonom(2, *y);
  EXPECT_DOUBLE_EQ(getMaxMonomeValueTolerance(*d), 3e-6);
}

TEST_F(ExpressionFixture, SetGetAndNonFixedAboveThreshold) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 4, L"y");
  auto* z = m.createVariable(VorpexVariable::Continuous, 2, 2, L"z");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(9, *x);
  // Setting replaces the 9 x added before instead of appending to it. The four terms come back in
  // the given order, with the repeated 2 y kept as two terms.
  setMonomes(*c, VorpexMonomVector{{-5, *x}, {2, *y}, {3, *z}, {2, *y}});
  const VorpexMonomVector got = getMonomes(*c);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].coefficient, -5.0);
  EXPECT_EQ(got[3].pVar, y);
  setMonomes(*c, VorpexMonomVector{{-5, *x}, {2, *y}, {3, *z}});
  // -5 is below the threshold 1 (signed comparison); z is fixed.
  const VorpexMonomVector above = getNonFixedMonomesWithCoeffAbove(*c, 1);
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(above[0].pVar, y);
  EXPECT_EQ(above[0].coefficient, 2.0);
}

TEST_F(ExpressionFixture, VariableMaps) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(1, *x);
  // The second term of x has coefficient 0 and adds nothing to the row, yet it makes the
  // constraint appear twice in the list for x.
  c->addMonom(0, *x);
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"d");
  d->addMonom(1, *y);
  d->isActive(false);
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(2, *x);
  o->addMonom(3, *x);
  VorpexObjectMap<double> coeff;
  fillMapVar2ObjectiveCoeff(m, coeff);
  // Repeated objective terms of one variable add up: 2 + 3.
  EXPECT_EQ(coeff[*x], 5.0);
  EXPECT_EQ(coeff[*y], 0.0);
  VorpexObjectMap<VorpexLinearConstraintVector> csts;
  fillMapVar2Constraints(m, csts);
  ASSERT_EQ(csts[*x].size(), 2u);  // once per term, zero coefficient too
  EXPECT_EQ(csts[*x][0], c);
  ASSERT_EQ(csts[*y].size(), 1u);  // inactive constraints too
  EXPECT_EQ(csts[*y][0], d);
}

// A row counts as big-M when it says x <= M y with y limited to 0 or 1, whatever the order of the
// terms or the direction in which it is written. Each further case changes one property that
// breaks the form.
TEST_F(ExpressionFixture, BigMAnalysis) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1e9, L"x");
  auto* y = m.createVariable(VorpexVariable::Binary, L"y");
  auto* yInt = m.createVariable(VorpexVariable::Integer, 0, 1, L"yInt");
  auto* y2 = m.createVariable(VorpexVariable::Integer, 0, 2, L"y2");
  auto* xb = m.createVariable(VorpexVariable::Binary, L"xb");
  // The threshold is 1000, so M = 5000 is recognised and M = 500 is not.
  const BigMConstraintAnalyser analyser(1000);
  struct Case {
    const char* what;
    VorpexMonomVector terms;
    VorpexLinearConstraint::Sense sense;
    double rhs;
    bool isBigM;
    const VorpexVariable* indicator;
    const VorpexVariable* decision;
    double bigM;
  };
  using S = VorpexLinearConstraint;
  // The second case is the first multiplied by -1, so it must give the same answer. In each
  // recognised case M is the size of the coefficient, 5000, although x itself may reach 1e9. A
  // rejected row reports null variables and M = 0.
  const Case cases[] = {
      {"x - 5000 y <= 0", {{1, *x}, {-5000, *y}}, S::leq, 0, true, y, x, 5000},
      {"5000 y - x >= 0", {{5000, *y}, {-1, *x}}, S::geq, 0, true, y, x, 5000},
      {"-5000 y + x <= 0", {{-5000, *y}, {1, *x}}, S::leq, 0, true, y, x, 5000},
      {"integer y in [0,1]", {{1, *x}, {-5000, *yInt}}, S::leq, 0, true, yInt, x, 5000},
      {"M below threshold", {{1, *x}, {-500, *y}}, S::leq, 0, false, nullptr, nullptr, 0},
      {"rhs not 0", {{1, *x}, {-5000, *y}}, S::leq, 1, false, nullptr, nullptr, 0},
      {"integer y in [0,2]", {{1, *x}, {-5000, *y2}}, S::leq, 0, false, nullptr, nullptr, 0},
      {"equality", {{1, *x}, {-5000, *y}}, S::equal, 0, false, nullptr, nullptr, 0},
      {"three terms", {{1, *x}, {-5000, *y}, {1, *x}}, S::leq, 0, false, nullptr, nullptr, 0},
      {"x coefficient 2", {{2, *x}, {-5000, *y}}, S::leq, 0, false, nullptr, nullptr, 0},
      {"NaN coefficient", {{1, *x}, {std::nan(""), *y}}, S::leq, 0, false, nullptr, nullptr, 0},
      // Both binary: the first does not match as indicator, the second does.
      {"both binary", {{1, *xb}, {-5000, *y}}, S::leq, 0, true, y, xb, 5000},
  };
  // Each case gets a new constraint in the same model, so no terms carry over from the case
  // before.
  for (const Case& k : cases) {
    auto* c = m.createLinearConstraint(0, k.sense, k.rhs, L"c");
    setMonomes(*c, k.terms);
    const BigMConstraintAnalyis a = analyser.analyse(*c);
    EXPECT_EQ(a.isBigMConstraint, k.isBigM) << k.what;
    EXPECT_EQ(a.indicatorVar, k.indicator) << k.what;
    EXPECT_EQ(a.decisionVar, k.decision) << k.what;
    EXPECT_EQ(a.bigM, k.bigM) << k.what;
  }
}

// ------------------------------------------------------------ domains and rough tests
// Expected values follow the domain rules: integer bounds rounded inward with
// the integrality tolerance, 0 as the minimum of semi variables, infinite
// bounds staying infinite.

namespace {
// This is a finite value slightly below DBL_MAX, so the exact comparisons below tell the two
// apart. Upper bounds use this one, while infinite lower bounds are written as -DBL_MAX.
constexpr double kInf = 1.7976931348623153e308;
}

TEST_F(ExpressionFixture, VariableDomains) {
  using V = VorpexVariable;
  struct Case {
    const char* what;
    V::DomainType type;
    double lb, ub, min, max;
  };
  // An integer bound is rounded to the nearest integer if it is within the tolerance, otherwise
  // inward. So 2.9999995 gives 3, being 5e-7 away, while 2.99 gives 2, and [0.5, 2.5] becomes [1,
  // 2]. The semi types keep their upper limit, rounded down for the integer one (7.5 gives 7), but
  // their minimum is 0 and not the lower bound 3.
  const Case cases[] = {
      {"binary wide bounds", V::Binary, -5, 7, 0, 1},
      {"integer minus infinity", V::Integer, -DBL_MAX, 4, -DBL_MAX, 4},
      {"integer just below 3", V::Integer, 0, 2.9999995, 0, 3},
      {"integer 2.99", V::Integer, 0, 2.99, 0, 2},
      {"integer inward", V::Integer, 0.9999995, 3.0000004, 1, 3},
      {"integer half bounds", V::Integer, 0.5, 2.5, 1, 2},
      {"semi-integer", V::SemiInteger, 3, 7.5, 0, 7},
      {"semi-continuous", V::SemiContinuous, 3, 7.5, 0, 7.5},
      {"continuous", V::Continuous, -1, kInf, -1, kInf},
  };
  for (const Case& c : cases) {
    VorpexVariable* v = m.createVariable(c.type, c.lb, c.ub, L"v");
    EXPECT_EQ(GetDomainMin(*v), c.min) << c.what;
    EXPECT_EQ(GetDomainMax(*v), c.max) << c.what;
    EXPECT_EQ(HasFixedDomain(*v), c.min == c.max) << c.what;
  }
  VorpexModel relaxed(L"r");
  // The model is relaxed before the variable exists, so the relaxation must also apply to
  // variables created later. The binary keeps its domain of 0 to 1 but no longer counts as
  // discrete.
  relaxed.relax();
  VorpexVariable* b = relaxed.createVariable(V::Binary, L"b");
  EXPECT_EQ(GetDomainMin(*b), 0.0);
  EXPECT_EQ(GetDomainMax(*b), 1.0);
  EXPECT_FALSE(HasDiscreteDomain(*b));
  EXPECT_FALSE(IsModelMilp(relaxed));
  // An integer [0.2, 0.8] has an empty domain.
  VorpexVariable* e = m.createVariable(V::Integer, 0.2, 0.8, L"e");
  // The bounds as given are in order, 0.2 <= 0.8, so the plain test passes. Rounded inward they
  // become 1 and 0, which cross, so the rough test fails.
  EXPECT_TRUE(IsFeasible(*e));
  EXPECT_FALSE(IsRoughlyFeasible(*e));
}

TEST_F(ExpressionFixture, TermAndExpressionDomains) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 1, kInf, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  const VorpexMonom t(-2, *x);
  // The negative coefficient swaps the ends: the upper bound of x sets the minimum and the lower
  // bound 1 sets the maximum, -2 * 1 = -2. Multiplying the infinite bound by -2 would overflow,
  // and the expected result is -DBL_MAX instead.
  EXPECT_EQ(GetDomainMin(t), -DBL_MAX);
  EXPECT_EQ(GetDomainMax(t), -2.0);
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(1, *y);
  c->addMonom(1, *x);
  // The minima add up to 0 + 1 = 1. For the maximum, one infinite term makes the whole sum
  // infinite.
  EXPECT_EQ(GetDomainMin(*c), 1.0);
  EXPECT_EQ(GetDomainMax(*c), kInf);  // the bound infinity, not the unknown value
}

TEST_F(ExpressionFixture, RoughConstraintTestsAndBounds) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  auto* le = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 3, L"le");
  le->addMonom(1, *x);
  le->addMonom(1, *y);
  // With both variables in [0, 1] the left side is at most 2, so a limit of 3 can never be
  // violated.
  EXPECT_TRUE(IsRoughlyRedundant(*le));
  EXPECT_TRUE(IsRoughlyFeasible(*le));
  EXPECT_FALSE(IsRoughlyFixed(*le));
  auto* ge = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 2, L"ge");
  ge->addMonom(1, *x);
  ge->addMonom(1, *y);
  // The row needs at least 2 and can reach only 2, so x = y = 1 is the one point left. That makes
  // it fixed and still feasible, but not redundant.
  EXPECT_TRUE(IsRoughlyFixed(*ge));  // lhsMax 2 equals rhs
  EXPECT_TRUE(IsRoughlyFeasible(*ge));
  EXPECT_FALSE(IsRoughlyRedundant(*ge));
  // Between this call and the next the lower bound 2 is above the upper bound 1, so the test
  // relies on the setter accepting bounds that cross for a moment. The constraints created earlier
  // must see the new bounds when they are tested again.
  x->setLowerBnd(2);
  x->setUpperBnd(5);
  y->setLowerBnd(2);
  y->setUpperBnd(5);
  EXPECT_FALSE(IsRoughlyFeasible(*le));  // lhsMin 4 > 3

  auto* z = m.createVariable(VorpexVariable::Continuous, 0, 10, L"z");
  EXPECT_TRUE(IsRoughlyInBounds(*z, 10.000005));  // 5e-7 relative
  // Here the excess is 0.1 on 10, a relative 1e-2, far beyond the tolerance.
  EXPECT_FALSE(IsRoughlyInBounds(*z, 10.1));
  auto* u = m.createVariable(VorpexVariable::Continuous, 0, kInf, L"u");
  EXPECT_TRUE(IsRoughlyInBounds(*u, kInf));

  z->setPrimalValue(2.5);
  // Fixing takes the current primal value, so that value has to be set first.
  Fix(*z);
  EXPECT_TRUE(IsFixedTo(*z, 2.5));
  x->setPrimalValue(3);
  y->setPrimalValue(4);
  // Fixing a constraint fixes the variables of its terms, each at its own primal value. Their sum
  // 3 + 4 = 7 exceeds the right side 3, so fixing does not require the row to hold.
  fix(*le);
  EXPECT_TRUE(IsFixedTo(*x, 3) && IsFixedTo(*y, 4));
}

TEST_F(ExpressionFixture, ModelQueries) {
  // With no variable left unfixed, an empty model counts as fixed.
  EXPECT_TRUE(IsFixed(m));  // no variables
  EXPECT_FALSE(HasVariableBounds(m));
  auto* b = m.createVariable(VorpexVariable::Binary, L"b");
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, kInf, L"x");
  EXPECT_FALSE(HasVariableBounds(m));  // defaults only
  // A bound counts only if it is tighter than the default of the type: 0 to 1 for a binary does
  // not count, a lower bound of 1 does.
  b->setLowerBnd(1);
  EXPECT_TRUE(HasVariableBounds(m));  // binary fixed to 1
  // Restoring the binary makes the finite upper bound of x the only reason for the next result.
  b->setLowerBnd(0);
  x->setUpperBnd(100);
  EXPECT_TRUE(HasVariableBounds(m));
  // Inactive variables are skipped, so the bound 100 no longer counts and only b is left in the
  // active count.
  x->isActive(false);
  EXPECT_FALSE(HasVariableBounds(m));
  EXPECT_EQ(countNrOfActiveVariables(m), 1u);
  NumericTolerances t;
  // Three different values are used so that a mix-up between the tolerances would show.
  t.feasibility = 1e-5;
  t.integrality = 1e-4;
  t.optimality = 1e-3;
  setModelTolerances(m, t);
  EXPECT_EQ(m.getFeasibilityTolerance(), 1e-5);
  EXPECT_EQ(m.getIntegralityTolerance(), 1e-4);
  EXPECT_EQ(m.getOptimalityTolerance(), 1e-3);
}

}  // namespace vorpex_expression_helpers_test
