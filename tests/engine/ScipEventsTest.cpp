// The MIP back end around its solve: node progress to the node callback, stop
// requests, the solver's output in the engine's messages, native dumps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HardMipModel.h"
#include "LongRootLp.h"
#include "SessionTestScope.h"
#include "vorpex/vorpex_callback.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex_scip/vorpex_scip_solver.h"

namespace scip_events_test {

using namespace VORPEX;

namespace {

// One report of the node callback, copied into plain values so that a test can check the whole
// sequence after the solve has returned.
struct Seen {
  uint64_t nodes, left, solutions, fractional;
  double value;
};

// Only appends and judges nothing, so the checks run after the solve. The vector keeps the reports
// in the order in which they arrived.
class RecordingNodeCallback : public VorpexNodeCallback {
public:
  void onNodeSolved() override {
    // The values go in by position and must follow the field order of Seen. The first four have
    // the same type, so swapping two of them would still compile and only mix up the checks.
    seen.push_back({getNrOfNodesSolved(), getNrOfNodesLeft(), getNrOfSolutions(), getNrOfInfeasibleIntVars(),
                    getBestObjectiveValue()});
  }
  std::vector<Seen> seen;
};

// Counts how often it is asked and says stop from the n-th question on. With n = 3 the answers are
// false, false, true, and true again for any further call, so the final count also shows whether
// polling went on after the stop.
class StopAtCheck : public VorpexStopCallback {
public:
  explicit StopAtCheck(int n) : m_n(n) {}
  bool checkForStop() const override { return ++calls >= m_n; }
  // Mutable because checkForStop() is const but has to count.
  mutable int calls = 0;

private:
  int m_n;
};

// max 5x + 4y + 3z, 2x+3y+z <= 5, 4x+y+2z <= 11, 3x+4y+2z <= 8, integers in
// [0, 10] (expected: scipy 1.10.1 milp, 13 at (2, 0, 1)).
void buildSmall(VorpexModel& m, VorpexVariable::DomainType type) {
  // The optimum (2, 0, 1) uses up c1 (4 + 1 = 5) and c3 (6 + 2 = 8) and leaves 1 free in c2 (8 + 2
  // = 10). The LP relaxation has the same optimum of 13: weight 1 on c1 and on c3 already bounds
  // the objective by 5 + 8. So no branching is needed to prove it.
  VorpexVariable* v[3] = {m.createVariable(type, 0, 10, L"x"), m.createVariable(type, 0, 10, L"y"),
                          m.createVariable(type, 0, 10, L"z")};
  const double a[3][3] = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}};
  const double b[3] = {5, 11, 8};
  for (int i = 0; i < 3; ++i) {
    auto* c = m.createLinearConstraint(3, VorpexLinearConstraint::leq, b[i],
                                       CoreString((L"c" + std::to_wstring(i + 1)).c_str()));
    // Monoms are added in the order x, y, z, and the rows are named c1 to c3. The dump test looks
    // for row c2 as text, so changing names, order or coefficients here breaks it.
    for (int j = 0; j < 3; ++j) c->addMonom(a[i][j], *v[j]);
  }
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  const double c[3] = {5, 4, 3};
  for (int j = 0; j < 3; ++j) o->addMonom(c[j], *v[j]);
}

}  // namespace

TEST(ScipEvents, NodeProgressReachesTheNodeCallback) {
  SessionTestScope scope(L"scip-events");
  VorpexModel m(L"m");
  buildHardMip(m);
  VorpexSolverParameters p;
  p.nodeLimit = 30;
  // Declared before the solver that gets its address, so it is destroyed after it.
  RecordingNodeCallback progress;
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  s->setNodeCallback(&progress);
  const VorpexSolverResult r = s->solve(m, p);
  // An assertion that ends the test, because back() further down must not be called on an empty
  // vector.
  ASSERT_FALSE(progress.seen.empty());
  uint64_t lastNodes = 0;
  for (const Seen& e : progress.seen) {
    // Equal counts in successive reports are accepted; only a drop fails.
    EXPECT_GE(e.nodes, lastNodes);  // nodes only go up
    lastNodes = e.nodes;
    if (e.solutions > 0) {
      EXPECT_EQ(e.fractional, 0u);
    } else {
      EXPECT_EQ(e.value, 0.0);  // no solution: the fresh record's value
    }
  }
  // The last report may come before the end of the solve, so its count may be below the final
  // total but not above it.
  EXPECT_LE(progress.seen.back().nodes, r.nbNodes);
  // The node limit may or may not be reached before the search ends, so the two limit results and
  // the two finished ones are all accepted.
  EXPECT_TRUE(r.solutionStatus == SOLSTAT_NODE_LIMIT_NOSOLUTION || r.solutionStatus == SOLSTAT_NODE_LIMIT_SOLUTION ||
              r.solutionStatus == SOLSTAT_OPTIMAL || r.solutionStatus == SOLSTAT_INFEASIBLE)
      << int(r.solutionStatus);

  // a problem settled at the root gives one report with its solution
  VorpexModel small(L"small");
  buildSmall(small, VorpexVariable::Integer);
  RecordingNodeCallback once;
  std::unique_ptr<VorpexSolver> t(CreateSolverFromRegistry(L"scip"));
  t->setNodeCallback(&once);
  ASSERT_EQ(t->solve(small, VorpexSolverParameters()).solutionStatus, SOLSTAT_OPTIMAL);
  ASSERT_FALSE(once.seen.empty());
  EXPECT_GE(once.seen.back().solutions, 1u);
  // Only the last report is compared with the optimum; earlier ones, if any, are not looked at.
  EXPECT_NEAR(once.seen.back().value, 13.0, 1e-9);
}

TEST(ScipEvents, StopRequestAbortsTheSolveOnce) {
  SessionTestScope scope(L"scip-stop");
  VorpexModel m(L"m");
  buildHardMip(m);
  StopAtCheck stop(3);
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  s->setStopCallback(&stop);
  MessageCapture cap(scope.msgMgr());
  const VorpexSolverResult r = s->solve(m, VorpexSolverParameters());
  EXPECT_TRUE(r.solutionStatus == SOLSTAT_ABORT_NOSOLUTION || r.solutionStatus == SOLSTAT_ABORT_SOLUTION)
      << int(r.solutionStatus);
  if (r.solutionStatus == SOLSTAT_ABORT_NOSOLUTION) {
    EXPECT_EQ(r.nbSolutions, 0u);
  }
  // an interrupt in progress is not requested again
  EXPECT_EQ(stop.calls, 3);
  // Counting the entries, unlike a plain contains(), also catches a message that is written twice.
  int said = 0;
  for (const auto& e : cap.entries)
    if (e.text.find("checkForStop()==true. Telling SCIP to shut down as soon as possible.") != std::string::npos)
      ++said;
  EXPECT_EQ(said, 1);

  // a stop callback that never asks to stop changes nothing
  VorpexModel small(L"small");
  buildSmall(small, VorpexVariable::Integer);
  // The threshold is far above the number of checks expected from so small a solve. The last
  // expectation of the test makes sure that the callback was really asked, as otherwise the result
  // would prove nothing.
  StopAtCheck never(1000000);
  std::unique_ptr<VorpexSolver> t(CreateSolverFromRegistry(L"scip"));
  t->setStopCallback(&never);
  const VorpexSolverResult ok = t->solve(small, VorpexSolverParameters());
  EXPECT_EQ(ok.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(ok.objectiveValue, 13.0, 1e-9);
  EXPECT_GE(never.calls, 1);
}

namespace {
// A stop that another thread requests, as a host's cancel does.
class RequestedStop : public VorpexStopCallback {
public:
  bool checkForStop() const override { return requested.load(); }
  // Atomic because the cancelling thread writes it while the solve reads it.
  std::atomic<bool> requested{false};
};
}  // namespace

// The stop callback and the time limit reach the LPs of the solve, on an LP
// and on a MIP whose root LP takes many seconds: a stop requested from
// another thread half a second into the solve ends it within a second (user
// interrupt, no solution); a time limit of one second ends it about a second
// after its start (time limit, no solution).
TEST(ScipEvents, StopAndTimeLimitReachTheRootLp) {
  constexpr double kStopWithin = stopWithin(1.0);
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;
  SessionTestScope scope(L"scip-root-stop");
  // The process id keeps test runs in parallel from overwriting each other's file. Both passes of
  // the loop use the same path and write it anew.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("long-root-" + std::to_string(::getpid()) + ".lp");
  for (const bool integers : {false, true}) {
    SCOPED_TRACE(integers ? "MIP" : "LP");
    writeLongRootLp(file.string(), integers);
    {
      VorpexModel m(L"root");
      ReadLpFile(m, file.wstring().c_str());
      std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
      RequestedStop stop;
      s->setStopCallback(&stop);
      MessageCapture cap(scope.msgMgr());
      // Not atomic: the other thread writes it, and it is read only after join(), which orders the
      // two accesses.
      Clock::time_point requestedAt{};
      std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The time is taken before the flag is set, so the measured span covers the whole reaction
        // to the request.
        requestedAt = Clock::now();
        stop.requested = true;
      });
      const VorpexSolverResult r = s->solve(m, VorpexSolverParameters());
      // Taken before join(), so waiting for the thread does not count. Should the solve end before
      // the request, the difference is negative and passes the time check, but the expected abort
      // status then fails.
      const Clock::time_point end = Clock::now();
      canceller.join();
      EXPECT_EQ(r.solutionStatus, SOLSTAT_ABORT_NOSOLUTION) << int(r.solutionStatus);
      EXPECT_EQ(r.nbSolutions, 0u);
      EXPECT_LT(Seconds(end - requestedAt).count(), kStopWithin);
      EXPECT_TRUE(cap.contains("checkForStop()==true. Telling SCIP to shut down as soon as possible."));
    }
    {
      VorpexModel m(L"root");
      ReadLpFile(m, file.wstring().c_str());
      std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
      VorpexSolverParameters p;
      p.timeLimit = 1.0;
      p.reserveTime = 0;
      // The clock starts after the file has been read, so only the solve is measured against the
      // limit.
      const Clock::time_point start = Clock::now();
      const VorpexSolverResult r = s->solve(m, p);
      EXPECT_EQ(r.solutionStatus, SOLSTAT_TIME_LIMIT_NOSOLUTION) << int(r.solutionStatus);
      EXPECT_LT(Seconds(Clock::now() - start).count(), 1.0 + kStopWithin);
    }
  }
  std::filesystem::remove(file);
}

TEST(ScipEvents, SolverOutputBecomesEngineMessagesUnlessQuiet) {
#if defined(ZFN_WITH_REAL_SCIP)
  GTEST_SKIP() << "the texts checked are those of scip_compat";
#endif
  SessionTestScope scope(L"scip-output");
  // The level holds for both solves below, so verbosity is the setting that differs between them.
  scope.msgMgr().setLevel(CORE::MSGMGR_INFO_LEVEL);
  VorpexModel m(L"m");
  buildSmall(m, VorpexVariable::Integer);
  {
    MessageCapture cap(scope.msgMgr());
    VorpexSolverParameters p;
    p.verbosity = true;
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
    ASSERT_EQ(s->solve(m, p).solutionStatus, SOLSTAT_OPTIMAL);
    EXPECT_TRUE(cap.contains("MIP solver interface over CBC"));  // the banner
    EXPECT_TRUE(cap.contains("primal bound"));                   // the statistics
    EXPECT_TRUE(cap.contains("SCIPsolve() returned with SCIP_OKAY - normal termination (1)"));
  }
  // A new capture for the quiet solve; the texts of the verbose one went to the capture of the
  // block above.
  MessageCapture cap(scope.msgMgr());
  VorpexSolverParameters p;
  p.verbosity = false;
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  ASSERT_EQ(s->solve(m, p).solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_FALSE(cap.contains("MIP solver interface over CBC"));
  EXPECT_FALSE(cap.contains("primal bound"));
}

TEST(ScipEvents, NativeDumpsWithTheObjectsNames) {
#if defined(ZFN_WITH_REAL_SCIP)
  GTEST_SKIP() << "the file forms checked are those of scip_compat";
#endif
  SessionTestScope scope(L"scip-dumps");
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("scip_dumps_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Set before the solve, since the dumps are looked for in this directory afterwards.
  scope.superVisor().setProfileValue(L"general", L"sTraceDir", dir.wstring().c_str());
  VorpexModel m(L"dumped");
  buildSmall(m, VorpexVariable::Integer);
  VorpexSolverParameters p;
  p.verbosity = false;
  p.dumpNativeModel = p.dumpNativeParameters = p.dumpNativeSolution = true;
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  ASSERT_EQ(s->solve(m, p).solutionStatus, SOLSTAT_OPTIMAL);
  // quiet again after the dumps
  auto* scip = dynamic_cast<VorpexScipSolver*>(s.get());
  // The cast gives null for any other solver type, so the test must end here before the pointer is
  // used.
  ASSERT_NE(scip, nullptr);
  EXPECT_FALSE(scip->isVerbosityOn());
  std::string model, params, solution;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string name = entry.path().filename().string();
    // Files are recognised by a part of the name plus the extension. If a dump is missing, its
    // string stays empty and the searches below fail.
    if (name.find("scip_model") != std::string::npos && entry.path().extension() == ".cip") model = text.str();
    if (name.find("scip_param") != std::string::npos && entry.path().extension() == ".set") params = text.str();
    if (name.find("scip_solution") != std::string::npos && entry.path().extension() == ".sol") solution = text.str();
  }
  // The texts are in memory by now, so the directory can go before the checks, whatever their
  // outcome.
  std::filesystem::remove_all(dir);
  EXPECT_NE(model.find("Problem name     : dumped"), std::string::npos) << model;
  EXPECT_NE(model.find("[linear] <c2>: +4<x> +1<y> +2<z> <= 11;"), std::string::npos) << model;
  EXPECT_NE(params.find("display/freq = 1000"), std::string::npos) << params;
  EXPECT_NE(params.find("limits/gap = 1e-06"), std::string::npos) << params;
  // With start position 0, rfind() can match only at the beginning, so this tests that the dump
  // starts with the objective line.
  EXPECT_EQ(solution.rfind("objective value:                 13", 0), 0u) << solution;
  EXPECT_NE(solution.find("x "), std::string::npos) << solution;
}

TEST(ScipEvents, StartSolutionFromASolutionFile) {
  SessionTestScope scope(L"scip-start-file");
  const std::string file = std::string(::testing::TempDir()) + "scip_start_" + std::to_string(::getpid()) + ".sol";
  {
    // The inner block closes the stream, so the file is completely written before the solver opens
    // it.
    std::ofstream out(file);
    // The optimal point (2, 0, 1) with y left out: 5*2 + 3*1 = 13.
    out << "objective value: 13\nx 2\nz 1\n";
  }
  // Widens character by character, which is right for a path in plain ASCII.
  const std::wstring wfile(file.begin(), file.end());
  scope.superVisor().setProfileValue(L"vorpex_scip", L"sScipStartSolutionFile", wfile.c_str());
  VorpexModel m(L"m");
  buildSmall(m, VorpexVariable::Integer);
  VorpexSolverParameters p;
  p.useStartSolution = true;
  MessageCapture cap(scope.msgMgr());
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  const VorpexSolverResult r = s->solve(m, p);
  std::remove(file.c_str());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 13.0, 1e-9);
  // The solve reaches 13 without a start solution too, so only the messages show that the file was
  // read.
  EXPECT_TRUE(cap.contains("Reading SCIP solution from file " + file + "...done"));
  EXPECT_FALSE(cap.contains("SCIPreadSol failed"));
}

TEST(ScipEvents, StaticErrorPrintingRoutesTheSolversErrorTexts) {
  SessionTestScope scope(L"scip-errors");
  scope.superVisor().setProfileValue(L"vorpex_scip", L"bStaticErrorPrinting", L"true");
  // The directory does not exist either, so opening the file must fail.
  scope.superVisor().setProfileValue(L"vorpex_scip", L"sScipStartSolutionFile", L"/nonexistent/start.sol");
  VorpexModel m(L"m");
  buildSmall(m, VorpexVariable::Integer);
  VorpexSolverParameters p;
  p.useStartSolution = true;
  MessageCapture cap(scope.msgMgr());
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  const VorpexSolverResult r = s->solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);  // the solve goes on without the start solution
  EXPECT_TRUE(cap.contains("activating SCIPmessageSetErrorPrinting (uses static variable!)"));
  EXPECT_TRUE(cap.contains("cannot open file </nonexistent/start.sol> for reading"));
  // Two texts are expected for one failure: the reason with the file name, and the failed call
  // with its return code.
  EXPECT_TRUE(cap.contains("SCIPreadSol failed with error SCIP_NOFILE - file not found error (-4)"));
}

}  // namespace scip_events_test
