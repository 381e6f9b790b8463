// Native solver parameters from the profile, and the parameters the MIP back
// end passes to its solver (mapped from the engine's parameters, then the
// native ones of section "scip").
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfo.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex_scip/vorpex_native_parameters.h"
#include "vorpex_scip/vorpex_scip_solver.h"

namespace scip_parameters_test {

using namespace VORPEX;

namespace {
struct ScipParamFixture : ::testing::Test {
  SessionTestScope scope{L"scip-params"};
  void set(const wchar_t* key, const wchar_t* value, const wchar_t* section = L"scip") {
    scope.superVisor().setProfileValue(section, key, value);
  }
  std::vector<std::pair<std::wstring, std::wstring>> read(const wchar_t* section = L"scip") {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const auto& [n, v] : readNativeSolverParameters(section)) out.emplace_back(n.c_str(), v.c_str());
    return out;
  }
  long long recordedCount() {
    return scope.session->getSessionSingleton<CORE::CoreRunInformationManager>().getPerformanceRunInfoValue(
        CORE::ri_nNbVorpexNativeSolverParameters, CORE::CoreInt(-1));
  }
  // Solves max x + y, x + y <= 1.5 (integers) with the back end "scip" and
  // keeps the solver for the inspection of its native parameters.
  std::unique_ptr<VorpexScipSolver> solveSmall(const VorpexSolverParameters& p) {
    VorpexModel m(L"small");
    auto* x = m.createVariable(VorpexVariable::Integer, 0, 5, L"x");
    auto* y = m.createVariable(VorpexVariable::Integer, 0, 5, L"y");
    auto* c = m.createLinearConstraint(2, VorpexLinearConstraint::leq, 1.5, L"c");
    c->addMonom(1, *x);
    c->addMonom(1, *y);
    auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
    o->addMonom(1, *x);
    o->addMonom(1, *y);
    auto s = std::make_unique<VorpexScipSolver>(L"scip");
    result = s->solve(m, p);
    return s;
  }
  VorpexSolverResult result;
};

double realParam(SCIP* scip, const char* name) {
  double v = -1;
  EXPECT_EQ(SCIPgetRealParam(scip, name, &v), SCIP_OKAY) << name;
  return v;
}
int intParam(SCIP* scip, const char* name) {
  int v = -2;
  EXPECT_EQ(SCIPgetIntParam(scip, name, &v), SCIP_OKAY) << name;
  return v;
}
}  // namespace

TEST_F(ScipParamFixture, KeyFormPairFormAndOrder) {
  // s2 sorts before slimits/time; the key form keeps the key's letters
  set(L"slimits/time", L"60");
  set(L"s2", L"display/verblevel = 0");
  set(L"s4", L"a=b=c");
  set(L"sPresolving/MaxRounds", L"0");
  MessageCapture cap(scope.msgMgr());
  const auto list = read();
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"display/verblevel", L"0"}, {L"a=b", L"c"}, {L"limits/time", L"60"}, {L"Presolving/MaxRounds", L"0"}};
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(
      cap.contains("Read 4 native solver parameters from section 'scip':\n  display/verblevel = 0\n"
                   "  a=b = c\n  limits/time = 60\n  Presolving/MaxRounds = 0"));
  EXPECT_EQ(recordedCount(), 4);
}

TEST_F(ScipParamFixture, EntriesThatAreLeftOut) {
  set(L"nThreads", L"4");
  set(L"sfoo", L"");
  set(L"s3", L"limits/gap =");
  MessageCapture cap(scope.msgMgr());
  EXPECT_TRUE(read().empty());
  EXPECT_TRUE(
      cap.contains("Native parameter for solver ignored! Parameter 'nThreads' must be of type 'character string'!"));
  EXPECT_TRUE(cap.contains("Native parameter for solver ignored! For parameter 'sfoo' there is no value!"));
  EXPECT_TRUE(cap.contains("Native parameter for solver ignored! For parameter 'limits/gap' there is no value!"));
  EXPECT_FALSE(cap.contains("Read "));
  EXPECT_EQ(recordedCount(), 0);
  // a missing section: nothing, count 0
  EXPECT_TRUE(read(L"no-such-section").empty());
  EXPECT_EQ(recordedCount(), 0);
}

TEST_F(ScipParamFixture, MappedDefaults) {
  VorpexSolverParameters p;
  auto s = solveSmall(p);
  ASSERT_EQ(result.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(result.objectiveValue, 1.0, 1e-9);  // expected: scipy 1.10.1 milp, 1
  SCIP* scip = s->getScip();
  EXPECT_NEAR(realParam(scip, "limits/softtime"), 2147483647.0, 5.0);
  EXPECT_NEAR(realParam(scip, "limits/time"), 2147483647.0, 5.0);
  EXPECT_EQ(intParam(scip, "limits/bestsol"), -1);
  SCIP_Longint nodes = 0;
  EXPECT_EQ(SCIPgetLongintParam(scip, "limits/nodes", &nodes), SCIP_OKAY);
  EXPECT_EQ(nodes, -1);
  EXPECT_EQ(realParam(scip, "limits/memory"), 8796093022208.0);
  EXPECT_EQ(realParam(scip, "limits/gap"), 1e-6);
  EXPECT_EQ(realParam(scip, "numerics/feastol"), 1e-6);
  EXPECT_EQ(realParam(scip, "numerics/sumepsilon"), 1e-6);
  EXPECT_EQ(realParam(scip, "numerics/lpfeastol"), 1e-6);
  EXPECT_NEAR(realParam(scip, "numerics/epsilon"), 1e-9, 1e-24);
  EXPECT_EQ(intParam(scip, "timing/clocktype"), 2);
  EXPECT_EQ(intParam(scip, "display/freq"), 1000);
  EXPECT_EQ(intParam(scip, "lp/scaling"), 1);  // untouched
}

TEST_F(ScipParamFixture, MappedLimitsAndScaling) {
  VorpexSolverParameters p;
  p.timeLimit = 10;
  p.reserveTime = 5;
  p.reduceTimeLimitByPreprocessingTime = false;
  p.solutionLimit = 3;
  p.nodeLimit = 1000;
  p.memoryLimit = 512;
  p.useCpuTime = true;
  p.tolerances.feasibility = 1e-7;
  p.tolerances.optimality = 1e-4;
  p.nNumericScaling = STRONG;
  auto s = solveSmall(p);
  SCIP* scip = s->getScip();
  EXPECT_NEAR(realParam(scip, "limits/softtime"), 10.0, 1.0);
  EXPECT_NEAR(realParam(scip, "limits/time"), 15.0, 1.0);
  EXPECT_NEAR(realParam(scip, "limits/time") - realParam(scip, "limits/softtime"), 5.0, 1e-9);
  EXPECT_EQ(intParam(scip, "limits/bestsol"), 3);
  SCIP_Longint nodes = 0;
  EXPECT_EQ(SCIPgetLongintParam(scip, "limits/nodes", &nodes), SCIP_OKAY);
  EXPECT_EQ(nodes, 1000);
  EXPECT_EQ(realParam(scip, "limits/memory"), 512.0);
  EXPECT_EQ(realParam(scip, "limits/gap"), 1e-4);
  EXPECT_EQ(realParam(scip, "numerics/feastol"), 1e-7);
  EXPECT_EQ(intParam(scip, "timing/clocktype"), 1);
  EXPECT_EQ(intParam(scip, "lp/scaling"), 2);
}

TEST_F(ScipParamFixture, NativeParametersWinAndKeepStringCase) {
  set(L"sPresolving/MaxRounds", L"0");                  // found in lower case
  set(L"slimits/time", L"60");                          // overrides the mapped time limit
  set(L"s1", L"visual/vbcfilename = /tmp/Tree_A.VBC");  // string: case kept
  set(L"sbranching/scorefunc", L"Q");                   // char: lower-cased
  set(L"smisc/catchctrlc", L"Y");                       // bool: Y is false
  set(L"slimits/nodes", L"77");                         // long int
  set(L"sfoo/bar", L"1");                               // unknown
  set(L"sdisplay/verblevel", L"9");                     // out of range
  MessageCapture cap(scope.msgMgr());
  VorpexSolverParameters p;
  auto s = solveSmall(p);
  SCIP* scip = s->getScip();
  EXPECT_EQ(intParam(scip, "presolving/maxrounds"), 0);
  EXPECT_EQ(realParam(scip, "limits/time"), 60.0);
  char* text = nullptr;
  ASSERT_EQ(SCIPgetStringParam(scip, "visual/vbcfilename", &text), SCIP_OKAY);
  EXPECT_STREQ(text, "/tmp/Tree_A.VBC");
  char c = 0;
  ASSERT_EQ(SCIPgetCharParam(scip, "branching/scorefunc", &c), SCIP_OKAY);
  EXPECT_EQ(c, 'q');
  SCIP_Bool b = TRUE;
  ASSERT_EQ(SCIPgetBoolParam(scip, "misc/catchctrlc", &b), SCIP_OKAY);
  EXPECT_EQ(b, FALSE);
  SCIP_Longint nodes = 0;
  ASSERT_EQ(SCIPgetLongintParam(scip, "limits/nodes", &nodes), SCIP_OKAY);
  EXPECT_EQ(nodes, 77);
  EXPECT_TRUE(cap.contains("setNativeScipParameters: parameter 'foo/bar' unknown in SCIP!"));
  EXPECT_TRUE(
      cap.contains("SCIPsetIntParam failed for parameter 'display/verblevel', value 9. RC was "
                   "SCIP_PARAMETERWRONGVAL - the value is invalid for the given parameter (-14)"));
  EXPECT_EQ(result.solutionStatus, SOLSTAT_OPTIMAL);  // refused values do not stop the solve
}

}  // namespace scip_parameters_test
