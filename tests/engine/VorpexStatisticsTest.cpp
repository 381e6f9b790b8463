// Model statistics, their difference and text form, absolute and relative
// gaps, and the performance values of a model and of a solve result.
// Expected values are hand-derived from the definitions written next to them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfo.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_types.h"

namespace vorpex_statistics_test {

using namespace VORPEX;

namespace {
// This is slightly below the largest double, so an infinite bound and an unknown value are
// different numbers and an exact comparison can tell which one a function returned.
constexpr double kInf = 1.7976931348623153e308;  // bound infinity
constexpr double kUnknown = DBL_MAX;             // value not known

// A new fixture, and with it a new session scope, is created for each test. The performance values
// add up within a session, so sharing one would make the expected sums depend on the order of the
// tests.
struct StatisticsFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-statistics"};
  std::wstring perf(const wchar_t* name) {
    // The default text makes a value that was never recorded distinguishable from one recorded as
    // 0 or as empty.
    return scope.superVisor().getProfileValue(L"opt_perf_info", name, L"<none>");
  }
  CORE::CoreRunInformationManager& ri() {
    return scope.session->getSessionSingleton<CORE::CoreRunInformationManager>();
  }
};
}  // namespace

// The counts follow the state after the relaxation and not the types given at creation. Without
// discrete variables the domain is 0, because it is a sum and nothing contributes to it.
TEST_F(StatisticsFixture, RelaxedModelCountsEverythingContinuous) {
  VorpexModel m(L"m");
  m.createVariable(VorpexVariable::Binary, L"b");
  m.createVariable(VorpexVariable::Integer, 0, 3, L"i");
  m.relax();
  const VorpexModelStatistics s = GetModelStatistics(m);
  EXPECT_EQ(s.nbVariables, 2u);
  EXPECT_EQ(s.nbContinuousVariables, 2u);
  EXPECT_EQ(s.nbBinaryVariables, 0u);
  EXPECT_EQ(s.nbIntegerVariables, 0u);
  EXPECT_EQ(s.discreteVariableDomain, 0.0);
}

TEST_F(StatisticsFixture, DiscreteDomainFixedCountsAndNonZeros) {
  VorpexModel m(L"m");
  // Domains: [0,3] -> 4 values, [1,1] -> 1, binary -> 2, [0.2,1.0000005] -> {1}: 8 in all.
  VorpexVariable* i1 = m.createVariable(VorpexVariable::Integer, 0, 3, L"i1");
  VorpexVariable* i2 = m.createVariable(VorpexVariable::Integer, 1, 1, L"i2");
  VorpexVariable* b = m.createVariable(VorpexVariable::Binary, L"b");
  VorpexVariable* x = m.createVariable(VorpexVariable::Continuous, 0, 5, L"x");
  VorpexVariable* s = m.createVariable(VorpexVariable::SemiContinuous, 2, 5, L"s");
  VorpexVariable* off = m.createVariable(VorpexVariable::Integer, 0, kInf, L"off");
  // While inactive, this variable is left out of the counts, giving 6 instead of 7, and its
  // infinite range does not reach the domain sum.
  off->isActive(false);
  // Rounded inward with the integrality tolerance: the single value 1 (fixed by its domain).
  m.createVariable(VorpexVariable::Integer, 0.2, 1.0000005, L"i3");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 4, L"c");
  c->addMonom(1, *i1);
  // The zero coefficient is not counted, so row c contributes 2 non-zeros, from i1 and b. The
  // objective adds 1 from x.
  c->addMonom(0, *i2);
  c->addMonom(std::nan(""), *b);  // NaN counts as non-zero
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 4, L"d");
  d->addMonom(1, *x);
  // An inactive constraint is left out together with its monoms, which is why one constraint is
  // expected and the monom on x does not count.
  d->isActive(false);
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(1, *x);
  o->addMonom(0, *s);
  const VorpexModelStatistics st = GetModelStatistics(m);
  EXPECT_EQ(st.nbVariables, 6u);
  EXPECT_EQ(st.nbContinuousVariables, 1u);
  EXPECT_EQ(st.nbBinaryVariables, 1u);
  EXPECT_EQ(st.nbIntegerVariables, 3u);
  EXPECT_EQ(st.nbSemiContinuousVariables, 1u);
  // The two fixed variables are i2 with equal bounds and i3, whose range of 0.2 to 1.0000005
  // shrinks to the value 1. The continuous x and the semi-continuous s have wider ranges.
  EXPECT_EQ(st.nbFixedVariables, 2u);
  EXPECT_EQ(st.discreteVariableDomain, 4.0 + 1.0 + 2.0 + 1.0);
  EXPECT_EQ(st.nbLinearConstraints, 1u);
  EXPECT_EQ(st.nbNonZeros, 2u + 1u);
  EXPECT_TRUE(st == st);
  // The copy differs in a single field, 9 against 8, so the comparison has to include the domain
  // to notice it.
  VorpexModelStatistics other = st;
  other.discreteVariableDomain = 9;
  EXPECT_TRUE(st != other);
  // One unbounded integer makes the domain infinite whatever the others add.
  off->isActive(true);
  // The six variables from before would add a finite 8, but the range from 0 to infinity decides
  // the sum.
  EXPECT_EQ(GetModelStatistics(m).discreteVariableDomain, kInf);
}

// The counts are unsigned, so 10 - 12 would give a huge number; each difference is therefore cut
// off at 0, while 30 - 20 gives the normal 10. The domain is a double and follows the same rule: 3
// - 7 gives 0.
TEST_F(StatisticsFixture, DeltaNeverWrapsAround) {
  VorpexModelStatistics a, b;
  a.nbVariables = 10;
  b.nbVariables = 12;
  a.nbNonZeros = 30;
  b.nbNonZeros = 20;
  a.nbSemiContinuousVariables = 5;
  a.nbFixedVariables = 5;
  a.discreteVariableDomain = 3;
  b.discreteVariableDomain = 7;
  const VorpexModelStatistics d = getStatisticsDelta(a, b);
  EXPECT_EQ(d.nbVariables, 0u);
  EXPECT_EQ(d.nbNonZeros, 10u);
  // Here 5 stands against 0 and the result is still 0: the semi-continuous and fixed counts are
  // not carried into the difference.
  EXPECT_EQ(d.nbSemiContinuousVariables, 0u);
  EXPECT_EQ(d.nbFixedVariables, 0u);
  EXPECT_EQ(d.discreteVariableDomain, 0.0);
  a.discreteVariableDomain = std::nan("");
  // A comparison with NaN is false, so a plain cut-off could let it through. The result has to be
  // 0 here too.
  EXPECT_EQ(getStatisticsDelta(a, b).discreteVariableDomain, 0.0);
}

// The text begins with a line break and ends without one, so it can follow a heading directly.
// Counts that were not set appear as 0, and the infinite domain is printed with the stream's usual
// six digits.
TEST_F(StatisticsFixture, TextForm) {
  VorpexModelStatistics s;
  s.nbVariables = 3;
  s.nbContinuousVariables = 1;
  s.nbIntegerVariables = 2;
  s.discreteVariableDomain = kInf;
  s.nbLinearConstraints = 4;
  s.nbNonZeros = 9;
  std::wostringstream os;
  os << s;
  EXPECT_EQ(os.str(),
            L"\nvariables              = 3\n  continuous           = 1\n  binary               = 0"
            L"\n  integer              = 2\n  semi-continuous      = 0\n  semi-integer         = 0"
            L"\n  fixed                = 0\n  discrete var. domain = 1.79769e+308\nlinear constraints     = 4"
            L"\nnonzeros               = 9");
}

TEST_F(StatisticsFixture, Gaps) {
  EXPECT_EQ(computeAbsoluteGap(100, 90), 10.0);
  // An infinite bound or an unknown value gives the infinite gap instead of a difference that
  // would look like a real number.
  EXPECT_EQ(computeAbsoluteGap(100, kInf), kInf);
  EXPECT_EQ(computeAbsoluteGap(kUnknown, 5), kInf);
  struct Case {
    double value, bound, expected;
  };
  // gap / |value|, clipped to [0, 1]; unknown when |value| <= 1e-6.
  const Case cases[] = {
      {100, 90, 0.1},        // 10 / 100
      {100, -200, 1},        // 300 / 100 = 3 -> 1
      {1e-7, 5, kUnknown},   // objective value practically 0
      {-100, -90, 0.1},      // 10 / |-100| (the magnitude, not the signed value)
      {-50, -100, 1},        // 50 / 50 = 1
      {100, kInf, 1},        // bound not finite
      {kUnknown, 3, 1},      // value absent
      {1e308, -1e308, 1},    // the difference overflows
      {std::nan(""), 1, 1},  // NaN is not finite
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(computeRelativeGap(c.value, c.bound), c.expected) << c.value << " " << c.bound;
    // The overload for a solver result has to agree with the one for two numbers, so both run over
    // the same table.
    VorpexSolverResult r;
    r.objectiveValue = c.value;
    r.objectiveBound = c.bound;
    EXPECT_DOUBLE_EQ(computeRelativeGap(r), c.expected) << c.value << " " << c.bound;
  }
}

TEST_F(StatisticsFixture, ModelPerformanceValues) {
  VorpexModelStatistics s;
  s.nbVariables = 10;
  s.nbContinuousVariables = 4;
  s.nbBinaryVariables = 6;
  s.discreteVariableDomain = 12;
  s.nbLinearConstraints = 7;
  s.nbNonZeros = 30;
  // Calling it twice shows that the values are added up and not replaced: 7 constraints become 14
  // and 10 variables become 20. The 6 binary variables are the discrete ones, giving 12.
  addModelPerformanceValues(s);
  addModelPerformanceValues(s);
  EXPECT_EQ(perf(L"nNO_CONSTRAINTS"), L"14");
  EXPECT_EQ(perf(L"nNO_VARIABLES"), L"20");
  EXPECT_EQ(perf(L"nNO_DISCRETE_VARIABLES"), L"12");
  // The default of -1 cannot result from adding counts, so it would reveal a value that was never
  // recorded.
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_nVorpex_Vars, CORE::CoreInt(-1)), 20);
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_nVorpex_BinaryVars, CORE::CoreInt(-1)), 12);
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_nVorpex_NonZeros, CORE::CoreInt(-1)), 60);
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_fVorpex_DiscreteVarDomain, -1.0), 24.0);
}

// The first result sets the values, the second shows how each one is combined: nodes and the
// scaled gap are added, the relative gap keeps its maximum and the status cannot be merged.
TEST_F(StatisticsFixture, ResultPerformanceValuesAndSecondStatus) {
  VorpexSolverResult r;
  r.usedRealTime = 1.5;
  r.usedCpuTime = 2.5;
  r.nbSolutions = 3;
  r.nbNodes = 40;
  r.nbNodesLeft = 2;
  r.solutionStatus = SOLSTAT_OPTIMAL;
  r.objectiveValue = 100;
  r.objectiveBound = 90;
  addResultPerformanceValues(r);
  EXPECT_EQ(perf(L"sVorpex_SolutionStatus"), L"optimal");
  EXPECT_EQ(perf(L"nVorpex_Nodes"), L"40");
  EXPECT_EQ(perf(L"nVorpex_Solutions"), L"3");
  // Profile values are stored as text, so they are converted back before the comparison; the exact
  // formatting is not part of the check.
  EXPECT_EQ(std::stod(perf(L"fVorpex_Objective")), 100.0);
  EXPECT_EQ(std::stod(perf(L"fVorpex_ObjectiveBound")), 90.0);
  EXPECT_DOUBLE_EQ(std::stod(perf(L"fVorpex_ObjectiveRelativeGap")), 0.1);
  EXPECT_DOUBLE_EQ(std::stod(perf(L"fVorpex_UsedCPUTime")), 2.5);
  EXPECT_STREQ(ri().getPerformanceRunInfoValue(CORE::ri_sVorpex_SolutionStatus, L"?"), L"optimal");
  // 0.1 * 1e6, truncated.
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_nVorpex_Gap_Micro, CORE::CoreInt(-1)), 100000);
  EXPECT_DOUBLE_EQ(ri().getPerformanceRunInfoValue(CORE::riMax_fVorpex_ObjectiveRelativeGap, -1.0), 0.1);

  // A second result in the same session: the status becomes "undefined";
  // an absent objective value stays out of the performance values, its
  // relative gap is 1 and is recorded.
  VorpexSolverResult r2;
  r2.solutionStatus = SOLSTAT_INFEASIBLE;
  r2.nbNodes = 2;
  addResultPerformanceValues(r2);
  EXPECT_EQ(perf(L"sVorpex_SolutionStatus"), L"undefined");
  EXPECT_STREQ(ri().getPerformanceRunInfoValue(CORE::ri_sVorpex_SolutionStatus, L"?"), L"undefined");
  // The nodes add up to 40 + 2 = 42.
  EXPECT_EQ(perf(L"nVorpex_Nodes"), L"42");
  // The second result has no objective, so the 100 of the first one must remain untouched.
  EXPECT_EQ(std::stod(perf(L"fVorpex_Objective")), 100.0);
  EXPECT_DOUBLE_EQ(ri().getPerformanceRunInfoValue(CORE::riMax_fVorpex_ObjectiveRelativeGap, -1.0), 1.0);
  // The second gap of 1 adds 1000000 to the 100000 recorded before.
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_nVorpex_Gap_Micro, CORE::CoreInt(-1)), 1100000);
}

TEST_F(StatisticsFixture, AbsentObjectiveLeavesNoObjectivePerformanceValue) {
  VorpexSolverResult r;
  // The magnitude is below the limit of 1e-6, so no relative gap can be formed. It must then be
  // left out completely, as its placeholder is the largest double and would spoil both the maximum
  // and the scaled sum.
  r.objectiveValue = 1e-9;  // relative gap unknown
  r.objectiveBound = kUnknown;
  addResultPerformanceValues(r);
  EXPECT_EQ(perf(L"fVorpex_ObjectiveBound"), L"<none>");
  EXPECT_EQ(perf(L"fVorpex_ObjectiveRelativeGap"), L"<none>");
  // The default comes back, which proves that nothing was added, not even a 0.
  EXPECT_EQ(ri().getPerformanceRunInfoValue(CORE::riAdd_nVorpex_Gap_Micro, CORE::CoreInt(-1)), -1);
  EXPECT_EQ(perf(L"sVorpex_SolutionStatus"), L"unknown");
}

}  // namespace vorpex_statistics_test
