// The exported model interface: factories, converters, extra parameters and
// the solve, in the test process (the library's objects are linked in).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "StopOutputItf.h"
#include "core_common/CoreRunInfo.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex_extlib/VorpexExtlib.h"

namespace c_interface_test {

using namespace VORPEX_EXT;

namespace {
// Drives the exported model interface as a client would: create a model, add variables, rows and
// an objective, solve, read the values back and release. The tests that create a model release it
// themselves, since a thread gets null for a second model while the first one lives. Several tests
// also look behind the interface at the session's singletons: the supervisor shows what an extra
// parameter stored, the run information shows which time limit arrived, and the message manager
// carries the stop request into a solve.
struct CInterfaceFixture : ::testing::Test {
  RuntimeTestScope runtime;
  static VorpexModel2* create(const char* name = "m") {
    return CreateVorpexModel2(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};
}  // namespace

TEST(CInterfaceConverters, TextsAndDefaults) {
  EXPECT_STREQ(VorpexVariableDomainTypeToString(VorpexVariable::SemiInteger), "SemiInteger");
  EXPECT_STREQ(VorpexVariableDomainTypeToString(VorpexVariable::DomainType(7)), "<unknown type>");
  EXPECT_STREQ(VorpexObjectiveSenseToString(VorpexObjective::Sense(2)), "<unknown type>");
  EXPECT_STREQ(VorpexLinearConstraintSenseToString(VorpexLinearConstraint::Sense(3)), "<unknown sense>");
  EXPECT_STREQ(VorpexLinearConstraintSenseToString(VorpexLinearConstraint::equal), "equal");
  // Exact comparison; unknown texts and null give Minimize.
  EXPECT_EQ(StringToVorpexObjectiveSense("maximize"), VorpexObjective::Minimize);
  EXPECT_EQ(StringToVorpexObjectiveSense(nullptr), VorpexObjective::Minimize);
  EXPECT_EQ(StringToVorpexObjectiveSense("Maximize"), VorpexObjective::Maximize);
  EXPECT_EQ(StringToVorpexObjectiveSense("Minimize"), VorpexObjective::Minimize);
  EXPECT_EQ(StringToVorpexVariableDomainType("Integer"), VorpexVariable::Integer);
  // Differs from the accepted text only in its first letter, which is enough to fall back to
  // Continuous.
  EXPECT_EQ(StringToVorpexVariableDomainType("integer"), VorpexVariable::Continuous);
  EXPECT_EQ(StringToVorpexVariableDomainType(nullptr), VorpexVariable::Continuous);
  EXPECT_EQ(StringToVorpexLinearConstraintSense("geq"), VorpexLinearConstraint::geq);
  EXPECT_EQ(StringToVorpexLinearConstraintSense(nullptr), VorpexLinearConstraint::leq);
}

TEST_F(CInterfaceFixture, OneModelPerThreadAndDefaults) {
  VorpexModel2* m = CreateVorpexModel2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->getName(), "");
  // The first model is still alive, so the request is refused with null; the creation after the
  // release below succeeds on the same thread.
  EXPECT_EQ(create(), nullptr);
  // The single number is the lower bound. The upper bound 1 comes from the Binary type, and the
  // pair is stored as it stands although 5 is above 1.
  VorpexVariable* b = m->createVariable(VorpexVariable::Binary, 5, "b");
  EXPECT_EQ(b->getLowerBnd(), 5.0);
  EXPECT_EQ(b->getUpperBnd(), 1.0);
  VorpexVariable* i = m->createVariable(VorpexVariable::Integer, "i");
  // The default upper bound is a finite number slightly below DBL_MAX, so comparing it with
  // DBL_MAX or with an IEEE infinity would not match.
  EXPECT_EQ(i->getUpperBnd(), 1.7976931348623153e308);
  EXPECT_STREQ(i->getName(), "i");
  EXPECT_EQ(&i->getModel(), m);
  EXPECT_EQ(m->getNbOfVariables(), 2u);
  m->createObjective(VorpexObjective::Minimize, "o1");
  m->createObjective(VorpexObjective::Maximize, "o2");
  m->release();
  // The value 1 is no function address: creating and releasing this model must never call the
  // reallocate callback.
  VorpexModel* again = CreateVorpexModel("again", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         reinterpret_cast<reallocateCallback>(1), nullptr);
  ASSERT_NE(again, nullptr);
  again->release();
}

// Names as given (null and the empty text read as empty, a UTF-8 name and a
// long one kept byte for byte) and each variable accessor reaching its own
// engine variable among many.
TEST_F(CInterfaceFixture, NamesAndAccessorsOfManyObjects) {
  VorpexModel2* m = create();
  ASSERT_NE(m, nullptr);
  const std::string longName(300, 'n');
  const char* names[] = {nullptr, "", "x\xc3\xa4", longName.c_str()};
  std::vector<VorpexVariable*> vars;
  std::vector<VorpexLinearConstraint*> rows;
  for (int k = 0; k < 400; ++k) {
    // Bounds, right-hand sides and primal values all depend on k, so an accessor that reached a
    // neighbouring object would return a visibly wrong number.
    vars.push_back(m->createVariable(VorpexVariable::Continuous, -k, k + 0.5, names[k % 4]));
    // Shifted by one, so that variable k and row k are given different entries of names.
    rows.push_back(m->createLinearConstraint(VorpexLinearConstraint::geq, k, names[(k + 1) % 4]));
    ASSERT_NE(vars.back(), nullptr);
    ASSERT_NE(rows.back(), nullptr);
  }
  VorpexObjective* o = m->createObjective(VorpexObjective::Maximize, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->getName(), "");
  for (int k = 0; k < 400; ++k) {
    const char* want = names[k % 4] ? names[k % 4] : "";
    EXPECT_STREQ(vars[k]->getName(), want);
    const char* wantRow = names[(k + 1) % 4] ? names[(k + 1) % 4] : "";
    EXPECT_STREQ(rows[k]->getName(), wantRow);
    vars[k]->setPrimalValue(2.0 * k);
    // Changing the type leaves the bounds alone: variable 4 becomes Binary and is still expected
    // to have [-4, 4.5] below.
    vars[k]->setDomainType(k % 2 ? VorpexVariable::Integer : VorpexVariable::Binary);
  }
  // Only variable 7 changes here; the loop below then checks that all the others kept their own
  // bounds.
  vars[7]->setLowerBnd(-0.25);
  vars[7]->setUpperBnd(3.5);
  for (int k = 0; k < 400; ++k) {
    EXPECT_EQ(vars[k]->getLowerBnd(), k == 7 ? -0.25 : -k);
    EXPECT_EQ(vars[k]->getUpperBnd(), k == 7 ? 3.5 : k + 0.5);
    EXPECT_EQ(vars[k]->getPrimalValue(), 2.0 * k);
    EXPECT_EQ(vars[k]->getDomainType(), k % 2 ? VorpexVariable::Integer : VorpexVariable::Binary);
    EXPECT_EQ(vars[k]->getRCValue(), 0.0);
    EXPECT_EQ(rows[k]->getRhs(), double(k));
    EXPECT_EQ(&vars[k]->getModel(), m);
  }
  m->release();
}

TEST_F(CInterfaceFixture, ExtraParametersGoToTheProfile) {
  VorpexModel2* m = create();
  ASSERT_NE(m, nullptr);
  // A key without a slash goes to the section "vorpex"; otherwise the text before the slash names
  // the section.
  m->addExtraParameter("nTimeLimit", "30");
  m->addExtraParameter("general/sTraceDir", "/tmp");
  // Nothing follows the slash, so the key is empty; the test only needs the call to return.
  m->addExtraParameter("scip/", "1");
  m->addExtraParameter("vorpex/sLpAlgorithm", "DualSimplex");
  auto& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  EXPECT_EQ(sv.getProfileValue(L"vorpex", L"nTimeLimit", CORE::CoreInt(0), 0, 1000), 30);
  EXPECT_STREQ(sv.getProfileValue(L"general", L"sTraceDir", L""), L"/tmp");
  EXPECT_STREQ(sv.getProfileValue(L"vorpex", L"sLpAlgorithm", L""), L"DualSimplex");  // case kept
  // A null value removes the entry instead of storing an empty text.
  m->addExtraParameter("nTimeLimit", nullptr);
  EXPECT_FALSE(sv.hasProfileValue(L"vorpex", L"nTimeLimit"));
  m->release();
}

TEST_F(CInterfaceFixture, SolveMixedIntegerModelAndStatuses) {
  for (int round = 0; round < 5; ++round) {  // create, add, solve, read, release in a loop
    VorpexModel2* m = create("mip");
    ASSERT_NE(m, nullptr);
    VorpexVariable* x = m->createVariable(VorpexVariable::Integer, 0, 10, "x");
    VorpexVariable* y = m->createVariable(VorpexVariable::Continuous, 0, 10, "y");
    VorpexLinearConstraint* c = m->createLinearConstraint(VorpexLinearConstraint::leq, 7.5, "c");
    c->addMonom(2, *x);
    // Without a coefficient the monomial counts once, which makes the row 2x + y.
    c->addMonom(*y);
    VorpexObjective* o = m->createObjective(VorpexObjective::Maximize, "o");
    o->addMonom(3, *x);
    o->addMonom(1, *y);
    // maximize 3x + y, 2x + y <= 7.5: x = 3, y = 1.5, objective 10.5 (scipy milp)
    VorpexSolverParameters p1;
    p1.timeLimit = 60;
    VorpexSolverResult r = m->solve(p1);
    EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
    // Integrality decides this value: x = 3 uses 6 of the 7.5 and leaves y = 1.5, giving 9 + 1.5,
    // while a continuous x could reach 3.75 with objective 11.25.
    EXPECT_NEAR(r.objectiveValue, 10.5, 1e-6);
    EXPECT_NEAR(x->getPrimalValue(), 3.0, 1e-9);
    EXPECT_NEAR(o->getValue(), 10.5, 1e-6);
    // Infeasible through the interface.
    c->setRhs(-1);
    // Both variables are at least 0, so 2x + y cannot get down to -1. The row keeps this
    // right-hand side for the rest of the round.
    EXPECT_EQ(m->solve(VorpexSolverParameters2()).solutionStatus, SOLSTAT_INFEASIBLE);
    // A bad profile value is caught at the boundary.
    m->addExtraParameter("sLpAlgorithm", "Dual Simplex");
    ::testing::internal::CaptureStderr();
    // The text with the blank is accepted as a parameter and refused only by the solve. The caller
    // sees a status and a line on stderr, not an exception.
    VorpexSolverResult bad = m->solve(VorpexSolverParameters2());
    // Compared as a whole, so any further output to stderr during this solve would fail the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "caught C-string exception in solve\n");
    EXPECT_EQ(bad.solutionStatus, SOLSTAT_INTERNAL_ERROR);
    EXPECT_EQ(bad.nbSolutions, 0u);
    // A null start solution name never reaches the engine.
    m->addExtraParameter("sLpAlgorithm", nullptr);
    // The bad algorithm entry has to be gone by now, or this solve would end on it as well.
    VorpexSolverParameters2 p2;
    p2.startSolutionFileName = nullptr;
    VorpexSolverResult none = m->solve(p2);
    // The row is still infeasible, yet the status is NOSOLUTION: the null name ends the solve
    // before the model is judged.
    EXPECT_EQ(none.solutionStatus, SOLSTAT_NOSOLUTION);
    EXPECT_EQ(none.objectiveValue, 0.0);
    m->release();
  }
}

namespace {
// Where traceHook puts its messages; null while no test collects. The hook ignores its data
// argument, so the pointer has to be set before the model is created.
std::vector<std::string>* gTrace = nullptr;
void traceHook(int, const char* message, const char*, int, void*) {
  if (gTrace) gTrace->push_back(message);
}
}  // namespace

TEST_F(CInterfaceFixture, ExtraParameterMessageAndBytewiseTexts) {
  std::vector<std::string> trace;
  gTrace = &trace;
  VorpexModel2* m = CreateVorpexModel2("t", &traceHook, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  m->addExtraParameter("nTimeLimit", "30");
  // A leading slash gives the empty section, which is where the value is looked up below.
  m->addExtraParameter("/sKey", "v");
  m->addExtraParameter("vorpex/sName", "\xe4");  // one byte, widened as it is
  bool seen = false;
  for (const std::string& t : trace)
    seen = seen || t.find("Setting extra parameter: [VORPEX]nTimeLimit=30") != std::string::npos;
  EXPECT_TRUE(seen);
  auto& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  EXPECT_STREQ(sv.getProfileValue(L"", L"sKey", L""), L"v");
  EXPECT_EQ(std::wstring(sv.getProfileValue(L"vorpex", L"sName", L"")), std::wstring(1, wchar_t(0xe4)));
  m->release();
  // Cleared only after the release, so that messages sent during it still find a living vector,
  // and before the local vector ends.
  gTrace = nullptr;
}

namespace {
// The time limit the engine pipeline received in the last solve (its report
// records it as "fVorpex_TimeLimit").
double lastReportedTimeLimit() {
  // Stays -1 if no such record exists. The loop does not stop at a match, so the last matching
  // record in the list counts.
  double value = -1;
  for (const CORE::CoreRunInfo& ri :
       CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>().getAllRunInfos())
    if (std::wstring(ri.getRunInfoType().name) == L"fVorpex_TimeLimit") value = ri.getInfoValue().f;
  return value;
}
}  // namespace

TEST_F(CInterfaceFixture, RecordsReachTheEngineAndTheProfileWins) {
  VorpexModel2* m = create("limits");
  ASSERT_NE(m, nullptr);
  VorpexVariable* x = m->createVariable(VorpexVariable::Continuous, 0, 4, "x");
  m->createObjective(VorpexObjective::Maximize, "o")->addMonom(2, *x);
  VorpexSolverParameters p1;
  p1.timeLimit = 60;
  p1.dumpModelFormat = DumpModelFormat(7);  // outside the list: LP
  p1.lpAlgorithm = VorpexLpAlgorithm(9);    // outside the list: automatic
  VorpexSolverResult r = m->solve(p1);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 8.0, 1e-9);
  EXPECT_EQ(lastReportedTimeLimit(), 60.0);
  EXPECT_EQ(m->solve(VorpexSolverParameters2()).solutionStatus, SOLSTAT_OPTIMAL);
  // Parameters left at their defaults report 2^31 - 1 as the limit.
  EXPECT_EQ(lastReportedTimeLimit(), 2147483647.0);
  m->addExtraParameter("nTimeLimit", "30");
  EXPECT_EQ(m->solve(p1).solutionStatus, SOLSTAT_OPTIMAL);
  // The same p1 gave 60 above; the profile entry now takes precedence over the record.
  EXPECT_EQ(lastReportedTimeLimit(), 30.0);
  m->release();
}

// The solve asks the stop of the model's session (its output interfaces) and
// ends on it: a market-split model over 40 binaries, which branch and bound
// needs many nodes for, ends at once without a solution.
TEST_F(CInterfaceFixture, SolveEndsOnTheSessionsStop) {
  VorpexModel2* m = create("stop");
  ASSERT_NE(m, nullptr);
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < 40; ++j) x.push_back(m->createVariable(VorpexVariable::Binary, 0, 1, nullptr));
  unsigned seed = 99;
  // A linear congruential generator with a fixed seed, so every run builds the same model. The
  // shift drops the low bits, which repeat after short periods in such a generator.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 4; ++i) {
    VorpexLinearConstraint* row = m->createLinearConstraint(VorpexLinearConstraint::equal, 0, nullptr);
    double sum = 0;
    for (VorpexVariable* v : x) {
      const double a = double(next() % 100);
      row->addMonom(a, *v);
      sum += a;
    }
    // Rounded down because the coefficients are whole numbers: with an odd sum such as 1981, a
    // side of 990.5 could not be met by any 0/1 point, and the model would be trivially
    // infeasible.
    row->setRhs(std::floor(sum / 2));
  }
  VorpexObjective* o = m->createObjective(VorpexObjective::Maximize, "o");
  for (VorpexVariable* v : x) o->addMonom(double(next() % 10), *v);
  StopOutputItf cancel;
  // Set before the solve starts, so the first time the solve asks, it is told to stop.
  cancel.stop = true;
  CORE::CoreMessageManager& messages = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>();
  messages.setOutputItf(&cancel);
  const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  // The interface is a local object, so the manager must let go of it before the test returns.
  messages.deleteOutputItf(&cancel);
  // Shows that the solve did ask; the status alone could have had another cause.
  EXPECT_GT(cancel.asked, 0);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_NOSOLUTION) << int(r.solutionStatus);
  EXPECT_EQ(r.nbSolutions, 0u);
  m->release();
}

}  // namespace c_interface_test
