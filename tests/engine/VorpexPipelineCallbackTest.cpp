// Progress and stop callbacks: the node callback's reports and run
// information, the time format, the stop callback through the session's
// output interface, and the built-in simplex honouring both.
#include <gtest/gtest.h>

#include <chrono>

#include <memory>
#include <sstream>
#include <string>

#include "SessionTestScope.h"
#include "StopOutputItf.h"
#include "core_common/CoreRunInfo.h"
#include "vorpex/vorpex_callback.h"
#include "vorpex/vorpex_solver.h"

namespace vorpex_pipeline_callback_test {

using namespace VORPEX;

namespace {

// A node callback with a settable report timer and a count of sendResult().
class TestNodeCallback : public VorpexNodeCallback {
public:
  // Stands in for the clock: tests set it by hand, so a periodic report that takes two minutes can
  // be checked without waiting.
  double seconds = 0;
  // Has to be mutable because sendResult() is const; it counts the reports that went out, whatever
  // their kind.
  mutable int sent = 0;
  void sendResult() const override { ++sent; }

protected:
  double reportTimerSeconds() const override { return seconds; }
};

// Value and bound default to 0, so a node without a solution needs only its two counts.
VorpexNodeInfo node(uint64_t nodes, uint64_t solutions, double value = 0, double bound = 0) {
  VorpexNodeInfo n;
  n.nrOfNodesSolved = nodes;
  n.nrOfSolutions = solutions;
  n.bestObjectiveValue = value;
  n.bestObjectiveBound = bound;
  return n;
}

struct CallbackFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-callbacks"};
  // Counts message entries that contain the text, not occurrences: an entry with the text twice
  // still adds 1.
  std::size_t count(MessageCapture& c, const std::string& part) {
    std::size_t n = 0;
    for (auto& e : c.entries)
      if (e.text.find(part) != std::string::npos) ++n;
    return n;
  }
  // The name is turned into a std::wstring first, so the characters are compared and not two
  // pointers.
  bool hasRunInfo(const wchar_t* name) {
    for (const CORE::CoreRunInfo& ri :
         scope.session->getSessionSingleton<CORE::CoreRunInformationManager>().getAllRunInfos())
      if (std::wstring(ri.getRunInfoType().name) == name) return true;
    return false;
  }
};

// Answers true from the n-th question on.
class CountingStop : public VorpexStopCallback {
public:
  explicit CountingStop(int from) : m_from(from) {}
  // The question is counted before the comparison: with from = 1 the first question already gets
  // true, with from = 2 the first gets false and the second true.
  bool checkForStop() const override { return ++m_asked >= m_from; }
  mutable int m_asked = 0;

private:
  int m_from;
};

}  // namespace

TEST_F(CallbackFixture, FirstNodeThenFirstSolutionThenNewSolution) {
  TestNodeCallback cb;
  MessageCapture capture(scope.msgMgr());
  cb.init();
  // One node and no solution yet, which leaves the first-node report as the outcome.
  cb(node(1, 0));
  EXPECT_EQ(count(capture, "First node solved:"), 1u);
  EXPECT_EQ(count(capture, "  nodes solved        = 1"), 1u);
  EXPECT_EQ(count(capture, "  used real time      = "), 1u);
  EXPECT_TRUE(hasRunInfo(L"fVorpexFirstNodeRealTime"));
  EXPECT_TRUE(hasRunInfo(L"fVorpexFirstNodeBound"));
  EXPECT_EQ(cb.sent, 1);
  // Value 200 and bound 190 give a gap of 10; relative to the value that is 10 / 200 = 5%, the
  // text expected below.
  cb(node(2, 1, 200, 190));
  EXPECT_EQ(count(capture, "First solution found:"), 1u);
  EXPECT_EQ(count(capture, "  objective gap       = 10 (5%)"), 1u);
  EXPECT_TRUE(hasRunInfo(L"fVorpex_FirstSolutionObjectiveRelativeGap"));
  // The count jumps from 1 to 3, yet one call makes one report, not one for each solution.
  cb(node(3, 3, 195, 190));
  EXPECT_EQ(count(capture, "New solution found:"), 1u);
  EXPECT_TRUE(hasRunInfo(L"fVorpex_LastSolutionRealTime"));
  cb(node(4, 3, 195, 190));  // same count: nothing
  EXPECT_EQ(count(capture, "New solution found:"), 1u);
  // Three of the four calls reported. The counters still follow the silent fourth one, hence 4
  // nodes solved below.
  EXPECT_EQ(cb.sent, 3);
  EXPECT_EQ(cb.getNrOfSolutions(), 3u);
  EXPECT_EQ(cb.getNrOfNodesSolved(), 4u);
}

TEST_F(CallbackFixture, SolutionRulesComeFirstAndGapWithoutPercentAtZero) {
  TestNodeCallback cb;
  MessageCapture capture(scope.msgMgr());
  // First node and first solution arrive in the same call, and the solution report wins. Value 0
  // gives no base for a percentage, so the gap must appear as a bare 0.
  cb(node(1, 1, 0, 0));
  EXPECT_EQ(count(capture, "First solution found:"), 1u);
  EXPECT_EQ(count(capture, "First node solved:"), 0u);
  EXPECT_EQ(count(capture, "  objective gap       = 0"), 1u);
  EXPECT_EQ(count(capture, "%)"), 0u);
}

TEST_F(CallbackFixture, PeriodicReportsByTimeAndByNodes) {
  TestNodeCallback cb;
  // Uses up the first-node report before the capture starts; it is missing from the captured
  // messages but counts in cb.sent.
  cb(node(1, 0));
  MessageCapture capture(scope.msgMgr());
  cb.seconds = 60;
  cb(node(2, 0));
  cb.seconds = 120.9;  // 120 whole seconds: not yet
  cb(node(3, 0));
  EXPECT_EQ(count(capture, "Interim solver result:"), 0u);
  cb.seconds = 121;
  cb(node(4, 0));
  EXPECT_EQ(count(capture, "Interim solver result:"), 1u);
  cb.seconds = 0;
  cb.setReportNodeFrequency(100);
  // Three of these four calls must report: 100, 200 and 300 are multiples of the frequency, 150 is
  // not. With the timed report above that makes 4.
  for (uint64_t n : {100, 150, 200, 300}) cb(node(n, 0));
  EXPECT_EQ(count(capture, "Interim solver result:"), 4u);
  // One first-node report and four interim ones.
  EXPECT_EQ(cb.sent, 5);
}

TEST(VorpexFormatTime, TwoDecimalsAndHours) {
  auto text = [](double t) {
    std::wostringstream os;
    os << FormatTime{t};
    return os.str();
  };
  EXPECT_EQ(text(59.5), L"59.50s");
  // Exactly one hour still prints without the hours part; at 7200 it appears, as 7200 / 3600 =
  // 2.00.
  EXPECT_EQ(text(3600), L"3600.00s");
  EXPECT_EQ(text(7200), L"7200.00s (2.00h)");
}

TEST_F(CallbackFixture, StopCallbackAsksTheOutputInterface) {
  VorpexStopCallback stop;
  // With no output interface set there is nobody to ask for a stop, and the answer has to be
  // false.
  EXPECT_FALSE(stop.checkForStop());
  StopOutputItf itf;
  scope.msgMgr().setOutputItf(&itf);
  EXPECT_FALSE(stop.checkForStop());
  itf.stop = true;
  EXPECT_TRUE(stop.checkForStop());
  // The interface is a local of this test, so the message manager must let go of it before it
  // leaves scope.
  scope.msgMgr().deleteOutputItf(&itf);
}

namespace {
// max sum x_i subject to x_i + x_{i+1} <= 1.5, 0 <= x_i <= 1: several pivots.
void chainModel(VorpexModel& m, int n) {
  std::vector<VorpexVariable*> x;
  for (int i = 0; i < n; ++i) x.push_back(m.createVariable(VorpexVariable::Continuous, 0, 1, L""));
  // Stops one short of the end because each row joins x_i with its successor: n variables give n -
  // 1 rows, and a single variable gives none.
  for (int i = 0; i + 1 < n; ++i) {
    auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1.5, L"");
    c->addMonom(1, *x[i]);
    c->addMonom(1, *x[i + 1]);
  }
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (auto* v : x) o->addMonom(1, *v);
}
}  // namespace

TEST_F(CallbackFixture, SimplexHonoursStopRequests) {
  VorpexSolverParameters p;
  // The first pass stops at the very first question; the second answers no once, so the stop must
  // come from a later question during the solve.
  for (int from : {1, 2}) {
    SCOPED_TRACE(from);
    VorpexModel m(L"chain");
    chainModel(m, 200);
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
    CountingStop stop(from);
    s->setStopCallback(&stop);
    MessageCapture capture(scope.msgMgr());
    const VorpexSolverResult r = s->solve(m, p);
    // A stopped solve reports no solution at all, not the point it had reached.
    EXPECT_EQ(r.solutionStatus, SOLSTAT_ABORT_NOSOLUTION);
    EXPECT_EQ(r.nbSolutions, 0u);
    EXPECT_GE(stop.m_asked, from);
    EXPECT_TRUE(capture.contains("checkForStop()==true"));
  }
  // A stop callback that never answers true changes nothing.
  VorpexModel m(L"chain");
  chainModel(m, 20);
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
  // More than a billion questions would be needed before this one answers true, far beyond a solve
  // with 20 variables.
  CountingStop never(1 << 30);
  s->setStopCallback(&never);
  const VorpexSolverResult r = s->solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 15.0, 1e-9);  // expected: linprog (highs), 20 variables alternating 1 / 0.5
}

namespace {
// max sum c_j x_j subject to 300 rows of 60 random terms each, 0 <= x_j <= 40:
// many seconds of pivots for the simplex back end.
void denseModel(VorpexModel& m) {
  // A fixed start value, so that each run draws the same number sequence.
  unsigned long long state = 5;
  auto next = [&](int from, int to) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Both ends are included, hence the + 1. The shift keeps 31 bits, and the remainder is taken
    // unsigned before the cast, so the offset cannot be negative.
    return from + static_cast<int>((state >> 33) % static_cast<unsigned long long>(to - from + 1));
  };
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < 400; ++j) x.push_back(m.createVariable(VorpexVariable::Continuous, 0, 40, L""));
  for (int i = 0; i < 300; ++i) {
    // The right-hand sides are positive, so all x_j = 0 is feasible, and the upper bounds of 40
    // keep the maximum finite.
    auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, next(500, 2000), L"");
    for (int k = 0; k < 60; ++k) c->addMonom(next(1, 30), *x[static_cast<std::size_t>(next(0, 399))]);
  }
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (auto* v : x) o->addMonom(next(1, 20), *v);
}
}  // namespace

// The time limit ends the simplex between pivots, with the limit's status.
TEST_F(CallbackFixture, SimplexKeepsItsTimeLimit) {
  VorpexModel m(L"dense");
  denseModel(m);
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
  VorpexSolverParameters p;
  // A second: the model's transfer to the simplex, slow under the
  // sanitizers, must leave time for pivots (the solve takes about 20 s).
  p.timeLimit = 1.0;
  // Without a reserve the budget is the one second alone.
  p.reserveTime = 0;
  MessageCapture capture(scope.msgMgr());
  const auto t0 = std::chrono::steady_clock::now();
  const VorpexSolverResult r = s->solve(m, p);
  // Far above the limit of 1 s but well below the full solve, so passing shows that the limit
  // ended it, even on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(r.solutionStatus, SOLSTAT_TIME_LIMIT_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  EXPECT_TRUE(capture.contains("time limit reached. Telling simplex to stop."));
}

TEST_F(CallbackFixture, SimplexReportsItsNodeToTheProgressCallback) {
  VorpexModel m(L"chain");
  chainModel(m, 4);
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
  TestNodeCallback cb;
  s->setNodeCallback(&cb);
  MessageCapture capture(scope.msgMgr());
  VorpexSolverParameters p;
  const VorpexSolverResult r = s->solve(m, p);
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  // The pairs x1 + x2 and x3 + x4 can each reach 1.5, together 3.
  EXPECT_NEAR(r.objectiveValue, 3.0, 1e-9);  // expected: linprog (highs)
  EXPECT_EQ(count(capture, "First solution found:"), 1u);
  EXPECT_EQ(cb.getNrOfSolutions(), 1u);
  EXPECT_NEAR(cb.getBestObjectiveValue(), 3.0, 1e-9);
  // The node comes with its solution, so one solution report goes out and no first-node report
  // before it.
  EXPECT_EQ(cb.sent, 1);
}

}  // namespace vorpex_pipeline_callback_test
