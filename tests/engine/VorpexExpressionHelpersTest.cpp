// Expression helpers, the per-variable maps and the big-M analysis.
#include <gtest/gtest.h>

#include <cmath>

#include "SessionTestScope.h"
#include "vorpex/vorpex_helpers.h"

using namespace VORPEX;

namespace {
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
  EXPECT_EQ(findMonome(*c, *y), &c->getMonoms()[1]);
  auto* w = m.createVariable(VorpexVariable::Continuous, L"w");
  EXPECT_EQ(findMonome(*c, *w), nullptr);

  // max |coefficient| * feasibility tolerance: 3 * 1e-6.
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"d");
  EXPECT_EQ(getMaxMonomeValueTolerance(*d), 0.0);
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

TEST_F(ExpressionFixture, BigMAnalysis) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1e9, L"x");
  auto* y = m.createVariable(VorpexVariable::Binary, L"y");
  auto* yInt = m.createVariable(VorpexVariable::Integer, 0, 1, L"yInt");
  auto* y2 = m.createVariable(VorpexVariable::Integer, 0, 2, L"y2");
  auto* xb = m.createVariable(VorpexVariable::Binary, L"xb");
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
