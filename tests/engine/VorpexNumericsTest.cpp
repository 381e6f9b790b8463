// Numeric filters, binary rounding and the numeric analysis with its reports.
// Rounded values: Python 3 math.frexp / math.floor on the same doubles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "SessionTestScope.h"
#include "vorpex/vorpex_filters.h"
#include "vorpex/vorpex_numerics.h"

namespace vorpex_numerics_test {

using namespace VORPEX;

namespace {
// Runs the filters and the analysis on small models whose results can be worked out by hand,
// mostly comparing doubles exactly because the rounded values are the point. The filters change a
// model or its solution values in place, so the tests read the result back from the same objects.
// The analysis instead returns a record that points to the variables, terms and constraints where
// each extreme was found. Both the text and the run info report are made from that record, so the
// model has to stay alive and unchanged until they are done.
constexpr double INF = 1.7976931348623153e308;
// The session scope is declared before the model, so it exists when the model is built and ends
// after the model is gone. Each test gets a model of its own, with ids from 1.
struct NumericsFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-numerics"};
  VorpexModel m{L"m"};
};
}  // namespace

TEST(VorpexFilters, Snap) {
  // 2.0000005 is 5e-7 away from 2, within the tolerance of 1e-6, and becomes 2. 2.4 is 0.4 away
  // from its nearest integer and is returned as it was, not rounded.
  EXPECT_EQ(snapToInteger(2.0000005, 1e-6), 2.0);
  EXPECT_EQ(snapToInteger(0.9999995, 1e-6), 1.0);
  EXPECT_EQ(snapToInteger(2.4, 1e-6), 2.4);
  // The value for unbounded has to come back bit for bit, since other code recognizes it by
  // comparison. NaN passes through too and needs isnan, because it never equals itself.
  EXPECT_EQ(snapToInteger(INF, 1e-6), INF);
  EXPECT_TRUE(std::isnan(snapToInteger(NAN, 1e-6)));
}

// Bounds, right-hand side and coefficients are all snapped with the tolerance of the model. The
// upper bound 2.4 and the unbounded one stay as they are.
TEST_F(NumericsFixture, FuzzFilterModel) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 2.0000005, INF, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0.9999995, 2.4, L"y");
  auto* c = m.createLinearConstraint(3, VorpexLinearConstraint::leq, 6.9999999, L"c");
  // This coefficient is within the tolerance of 0 but must stay at 5e-7: snapping it would take x
  // out of the row.
  c->addMonom(5e-7, *x);
  // The same term twice, to show that each one is snapped by itself and the two are not merged.
  c->addMonom(3.0000001, *y);
  c->addMonom(3.0000001, *y);
  m.setFeasibilityTolerance(1e-6);
  fuzzFilterModel(m);
  EXPECT_EQ(x->getLowerBnd(), 2.0);
  EXPECT_EQ(x->getUpperBnd(), INF);
  EXPECT_EQ(y->getLowerBnd(), 1.0);
  EXPECT_EQ(y->getUpperBnd(), 2.4);
  EXPECT_EQ(c->getRhs(), 7.0);
  ASSERT_EQ(c->getNbOfMonoms(), 3u);
  EXPECT_EQ(c->getMonoms()[0].coefficient, 5e-7);
  EXPECT_EQ(c->getMonoms()[1].coefficient, 3.0);
  EXPECT_EQ(c->getMonoms()[2].coefficient, 3.0);
  // 3 is 0.75 * 4, and 0.75 needs just two binary digits, so rounding to 20 changes nothing.
  binaryRoundModel(m, 20);  // 3 stays 3
  EXPECT_EQ(c->getMonoms()[1].coefficient, 3.0);
}

// A value is split into f * 2^e with f in [0.5, 1), and f is rounded to n binary digits, halves
// away from zero. For 3 and n = 1, f is 0.75 and e is 2; 0.75 * 2 = 1.5 rounds to 2, and 2 / 2 * 4
// gives 4. The sign is kept, so -3 gives -4.
TEST_F(NumericsFixture, BinaryRounding) {
  struct Case {
    long long n;
    double in, out;
  };
  // With n = 53 a double keeps all its digits, and a negative n leaves the value alone. With n =
  // 0, f always rounds up to 1, which gives the next power of two above: 3 and even 2 itself
  // become 4, and 0.1 becomes 0.125.
  const Case cases[] = {{1, 3, 4},
                        {1, 2.5, 2},
                        {1, 5, 4},
                        {1, -3, -4},
                        {2, 2.5, 3},
                        {2, 5, 6},
                        {20, 0.1, 0.10000002384185791},
                        {52, 1.0 / 3, 0.33333333333333337},
                        {53, 0.1, 0.1},
                        {-1, 0.1, 0.1},
                        {0, 3, 4},
                        {0, 2, 4},
                        {0, 0.1, 0.125}};
  for (const Case& k : cases) {
    VorpexModel mm(L"r");
    auto* v = mm.createVariable(VorpexVariable::Continuous, k.in, INF, L"v");
    binaryRoundModel(mm, k.n);
    EXPECT_EQ(v->getLowerBnd(), k.out) << "n=" << k.n << " v=" << k.in;
    // The value for unbounded must be left out of the rounding. With few digits its f would round
    // up to 1, and 2^1024 is no longer a finite double.
    EXPECT_EQ(v->getUpperBnd(), INF);
  }
}

// An integer variable is snapped to the nearest integer, but a continuous one only to 0. So
// 2.9999999 becomes 3 for i and stays for d.
TEST_F(NumericsFixture, FuzzFilterSolution) {
  auto* i = m.createVariable(VorpexVariable::Integer, 0, 10, L"i");
  auto* c = m.createVariable(VorpexVariable::Continuous, -10, 10, L"c");
  auto* d = m.createVariable(VorpexVariable::Continuous, -10, 10, L"d");
  i->setPrimalValue(2.9999999);
  c->setPrimalValue(-4e-7);
  d->setPrimalValue(2.9999999);
  fuzzFilterSolution(m);
  EXPECT_EQ(i->getPrimalValue(), 3.0);
  EXPECT_EQ(c->getPrimalValue(), 0.0);
  EXPECT_EQ(d->getPrimalValue(), 2.9999999);
  // Once the model is relaxed, i counts as continuous and its value is kept.
  m.relax();
  i->setPrimalValue(2.9999999);
  fuzzFilterSolution(m);
  EXPECT_EQ(i->getPrimalValue(), 2.9999999);
}

TEST_F(NumericsFixture, FuzzFilterSolutionKeepsTheModelMet) {
  // min 1e6 x0 + 1e6 x1 - x2; 1e6 x0 + 2e6 x1 >= 0.5; 3e6 x0 + 1e6 x1 >= 0.6;
  // x2 + 1e6 x0 <= 2: the optimum (0.14e-6, 0.18e-6, 1.86) (scipy 1.10.1
  // linprog, -1.54) has tiny values that meet the rows only as they are.
  // A tiny value with a large cost keeps its value too; an unrelated one
  // still goes to 0, and one whose rows hold either way as well.
  m.setFeasibilityTolerance(1e-6);
  auto* x0 = m.createVariable(VorpexVariable::Continuous, 0, INF, L"x0");
  auto* x1 = m.createVariable(VorpexVariable::Continuous, 0, INF, L"x1");
  auto* x2 = m.createVariable(VorpexVariable::Continuous, 0, INF, L"x2");
  auto* y = m.createVariable(VorpexVariable::Continuous, -1, 1, L"y");
  auto* z = m.createVariable(VorpexVariable::Continuous, -1, 1, L"z");
  auto* w = m.createVariable(VorpexVariable::Continuous, -1, 1, L"w");
  // Adds one row from a list of coefficient and variable pairs, in the order given.
  auto row = [&](VorpexLinearConstraint::Sense s, double rhs,
                 std::initializer_list<std::pair<double, VorpexVariable*>> t) {
    auto* c = m.createLinearConstraint(2, s, rhs, L"r");
    for (const auto& [a, v] : t) c->addMonom(a, *v);
  };
  row(VorpexLinearConstraint::geq, 0.5, {{1e6, x0}, {2e6, x1}});
  row(VorpexLinearConstraint::geq, 0.6, {{3e6, x0}, {1e6, x1}});
  row(VorpexLinearConstraint::leq, 2, {{1, x2}, {1e6, x0}});
  row(VorpexLinearConstraint::leq, 1, {{1, w}, {1, x2}});  // met with w = 0 too
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(1e6, *x0);
  o->addMonom(1e6, *x1);
  o->addMonom(-1, *x2);
  // z is in no row. Setting it to 0 would still move the objective by 1e7 * 2e-7 = 2, which is why
  // its value has to stay.
  o->addMonom(1e7, *z);
  // These values meet the first three rows with nothing to spare: 0.14 + 0.36 = 0.5, 0.42 + 0.18 =
  // 0.6 and 1.86 + 0.14 = 2. With x0 at 0 the first row would reach only 0.36, although 1.4e-7 is
  // well below the tolerance.
  x0->setPrimalValue(1.4e-7);
  x1->setPrimalValue(1.8e-7);
  x2->setPrimalValue(1.86);
  // y is in no row and has no cost, so nothing depends on its tiny value and it goes to 0.
  y->setPrimalValue(3e-7);
  z->setPrimalValue(2e-7);
  w->setPrimalValue(-5e-7);
  fuzzFilterSolution(m);
  EXPECT_EQ(x0->getPrimalValue(), 1.4e-7);
  EXPECT_EQ(x1->getPrimalValue(), 1.8e-7);
  EXPECT_EQ(x2->getPrimalValue(), 1.86);
  EXPECT_EQ(z->getPrimalValue(), 2e-7);
  EXPECT_EQ(y->getPrimalValue(), 0.0);
  EXPECT_EQ(w->getPrimalValue(), 0.0);
}

// A null pointer in the record means that no such number was found. The text then leaves out the
// summary of ranges and the right-hand side part, while the other headings stay and say "none".
TEST_F(NumericsFixture, AnalysisOfEmptyModel) {
  NumericAnalysis a = analyseNumerics(m);
  EXPECT_EQ(a.minRhsInfo.pConstr, nullptr);
  EXPECT_EQ(numericAnalysisText(a),
            L"\n\nObjective coefficients of non-fixed variables: none\n"
            L"\nObjective coefficients of fixed variables: none\n"
            L"\nMatrix coefficients of non-fixed variables: none\n"
            L"\nMatrix coefficients of fixed variables: none\n"
            L"\nFinite non-zero bounds of non-fixed variables: none\n"
            L"\nFinite non-zero bounds of fixed variables: none\n");
}

TEST_F(NumericsFixture, AnalysisFindsExtremes) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 10, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, -3, 10, L"y");
  auto* f = m.createVariable(VorpexVariable::Continuous, -INF, INF, L"f");
  // Semi-continuous variables are kept apart from continuous ones. Otherwise the coefficient 100
  // and the bound 1 of s would be the extremes below.
  auto* s = m.createVariable(VorpexVariable::SemiContinuous, 1, 5, L"s");
  // A right-hand side of 0 is not counted, so minRhsInfo stays without a constraint.
  auto* c = m.createLinearConstraint(4, VorpexLinearConstraint::leq, 0, L"c");
  c->addMonom(1, *x);
  c->addMonom(2, *y);
  c->addMonom(-1, *f);  // ties keep the first
  c->addMonom(100, *s);
  // A zero coefficient is skipped as well; if it counted, the smallest would be 0 instead of 1.
  c->addMonom(0, *f);
  NumericAnalysis a = analyseNumerics(m);
  EXPECT_EQ(a.freeVariableInfos.minCoeffContiVarInMatrixInfo.absCoeff, 1.0);
  EXPECT_EQ(a.freeVariableInfos.minCoeffContiVarInMatrixInfo.pMonom->pVar, x);
  EXPECT_EQ(a.freeVariableInfos.maxCoeffContiVarInMatrixInfo.absCoeff, 2.0);
  EXPECT_EQ(a.freeVariableInfos.maxCoeffContiVarInMatrixInfo.pMonom->pVar, y);
  EXPECT_EQ(a.minRhsInfo.pConstr, nullptr);
  // Bounds are compared by magnitude, without zeros and unbounded ones. That leaves 10 from x and
  // 3 and 10 from y; the tie at 10 goes to x, which comes first.
  EXPECT_EQ(a.freeVariableInfos.minContiVarBoundInfo.absBound, 3.0);
  EXPECT_EQ(a.freeVariableInfos.minContiVarBoundInfo.pVar, y);
  EXPECT_EQ(a.freeVariableInfos.maxContiVarBoundInfo.absBound, 10.0);
  EXPECT_EQ(a.freeVariableInfos.maxContiVarBoundInfo.pVar, x);
}

TEST_F(NumericsFixture, TraceTextOfSmallModel) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 10, L"x");
  auto* c = m.createLinearConstraint(1, VorpexLinearConstraint::leq, 4, L"c");
  c->addMonom(2, *x);
  const CoreString t = numericAnalysisText(analyseNumerics(m));
  // The whole text is compared, so any change of wording, blanks or line breaks shows here. With
  // one number of each kind, the biggest and the smallest are the same entry. The model has no
  // objective, so the summary has no line for its range.
  EXPECT_EQ(t,
            L"\nAbsolute matrix range of non-fixed variables:    [2, 2]"
            L"\nAbsolute bounds range of non-fixed variables:    [10, 10]"
            L"\nAbsolute constraint right-hand side (rhs) range: [4, 4]\n"
            L"\nObjective coefficients of non-fixed variables: none\n"
            L"\nObjective coefficients of fixed variables: none\n"
            L"\nMatrix coefficients of non-fixed variables:"
            L"\n  biggest  continuous variable coefficient:                    2 VorpexVariable x (id:1) in "
            L"VorpexLinearConstraint c (id:2)"
            L"\n  smallest continuous variable coefficient:                    2 VorpexVariable x (id:1) in "
            L"VorpexLinearConstraint c (id:2)\n"
            L"\nMatrix coefficients of fixed variables: none\n"
            L"\nFinite non-zero bounds of non-fixed variables:"
            L"\n  biggest  continuous variable bound:                   10 of VorpexVariable x (id:1) [0, 10]"
            L"\n  smallest continuous variable bound:                   10 of VorpexVariable x (id:1) [0, 10]\n"
            L"\nFinite non-zero bounds of fixed variables: none\n"
            L"\nConstraint right-hand sides (rhs):"
            L"\n  biggest  rhs:                    4 of VorpexLinearConstraint c (id:2)"
            L"\n  smallest rhs:                    4 of VorpexLinearConstraint c (id:2)\n");
}

// Equal bounds make a variable fixed, which sends its coefficients to fixedVariableInfos and adds
// the fixed value to the text.
TEST_F(NumericsFixture, FixedObjectiveVariables) {
  auto* y = m.createVariable(VorpexVariable::Integer, 3, 3, L"y");
  auto* z = m.createVariable(VorpexVariable::Integer, 1, 1, L"z");
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(5, *y);
  o->addMonom(7, *z);
  NumericAnalysis a = analyseNumerics(m);
  EXPECT_EQ(a.fixedVariableInfos.minCoeffIntegerVarInObjectiveInfo.pMonom->pVar, y);
  EXPECT_EQ(a.fixedVariableInfos.maxCoeffIntegerVarInObjectiveInfo.pMonom->pVar, z);
  const CoreString t = numericAnalysisText(a);
  const std::wstring text(t.begin(), t.end());
  // Numbers are right-aligned in 20 characters: 19 blanks and one digit.
  const std::wstring pad(19, L' ');
  const std::wstring small =
      L"smallest integer variable coefficient:    " + pad + L"5 VorpexVariable y (id:1) with fixed value 3";
  const std::wstring big =
      L"biggest  integer variable coefficient:    " + pad + L"7 VorpexVariable z (id:2) with fixed value 1";
  EXPECT_NE(text.find(small), std::wstring::npos);
  EXPECT_NE(text.find(big), std::wstring::npos);
  reportNumericAnalysisToRunInfo(a);  // adds the fixed objective keys; must not throw
}

}  // namespace vorpex_numerics_test
