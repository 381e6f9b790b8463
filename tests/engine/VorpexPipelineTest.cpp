// The solve pipeline: time budget, thread count, failing back-end calls, the
// model without active variables, objective presolve, reports, dumps and the
// parameter record's profile reading and printing.
// Expected objective values: scipy 1.10.1 scipy.optimize.linprog(method='highs').
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "SessionTestScope.h"
#include "core_common/CoreException.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreThreadPool.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_solver.h"

namespace vorpex_pipeline_test {

using namespace VORPEX;

namespace {

// A finite number just below DBL_MAX (1.7976931348623157e308), used here for open variable bounds;
// comparing with DBL_MAX or std::isinf would not recognise it.
constexpr double INF = 1.7976931348623153e308;

// A back end that records what the pipeline hands it and answers as told.
class RecordingSolver : public VorpexSolver {
public:
  RecordingSolver() : VorpexSolver(L"mock") {}
  CoreString getNativeSolverVersion() const override { return L"mock 1"; }
  // Each flag makes one step answer false after it has been counted, so a test can see how far the
  // pipeline got.
  bool failCreate = false, failConfigure = false, failSolve = false, failSave = false;
  int creates = 0, configures = 0, solves = 0, saves = 0, destroys = 0;
  // Taken while the back end is configured; limitsAtSolve is taken when the solve starts. The
  // difference between the two shows what was charged in between.
  std::vector<TimeLimit> limits;
  std::vector<std::wstring> modelNames;
  uint64_t threadsSeen = 0;
  VorpexSolverResult answer;
  // Runs inside the solve step with the model at hand, the place where a test can set variable
  // values as a real back end would.
  std::function<void(VorpexModel&)> onSolve;
  std::function<void()> onCreate;
  std::vector<double> remainingAtConfigure;
  std::vector<TimeLimit> limitsAtSolve;

  // Sets up a complete optimal answer with bound equal to value, so the gap is 0. It only claims
  // an optimum: no variable gets a value from it.
  RecordingSolver& optimal(double value) {
    answer.solutionStatus = SOLSTAT_OPTIMAL;
    answer.nbSolutions = 1;
    answer.objectiveValue = value;
    answer.objectiveBound = value;
    return *this;
  }

protected:
  bool createNativeModel() override {
    ++creates;
    // Called before the answer, so time spent in the hook counts as time spent creating the native
    // model.
    if (onCreate) onCreate();
    return !failCreate;
  }
  bool configureNativeSolver() override {
    ++configures;
    limits.push_back(getTimeLimit());
    remainingAtConfigure.push_back(remainingTime());
    threadsSeen = parameters().threads;
    return !failConfigure;
  }
  // The answer is handed over even when failSolve is set. A test can thus show that the pipeline
  // drops an optimal result once the step itself returns false.
  bool solveNativeModel(VorpexSolverResult& r) override {
    ++solves;
    limitsAtSolve.push_back(getTimeLimit());
    // The name is copied at this moment because objective presolve renames the model for its first
    // solve and restores the name afterwards.
    modelNames.emplace_back(model().getName().c_str());
    r = answer;
    if (onSolve) onSolve(model());
    return !failSolve;
  }
  // Writes nothing into the model; the variables keep what onSolve or the test gave them.
  bool saveNativeSolution() override {
    ++saves;
    return !failSave;
  }
  void destroyNativeModel() override { ++destroys; }
};

struct PipelineFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-pipeline"};
  // Model and parameters live as long as the test, so what one solve changes (bounds, values,
  // objective) is still there for the next. Tests that solve repeatedly clear or rebuild the model
  // where that matters.
  VorpexModel m{L"plan"};
  VorpexSolverParameters p;
  std::filesystem::path dir;

  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's directory.
    dir = std::filesystem::temp_directory_path() / ("vorpex-pipeline-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids can come round again. A leftover file would upset the tests that count the
    // dumps.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Sends the dumps into the test's own directory, where dumpFiles() looks for them.
    scope.superVisor().setProfileValue(L"general", L"sTraceDir", dir.wstring().c_str());
    // Off by default because RecordingSolver claims optima without setting values: x left at 0
    // would break x >= 1 and turn the claimed optimum into a failure.
    p.checkSolution = false;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  VorpexVariable* var(double lb, double ub, const wchar_t* name,
                      VorpexVariable::DomainType t = VorpexVariable::Continuous) {
    return m.createVariable(t, lb, ub, name);
  }
  VorpexLinearConstraint* row(VorpexLinearConstraint::Sense s, double rhs,
                              std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
    auto* c = m.createLinearConstraint(0, s, rhs, L"");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
    return c;
  }
  std::vector<std::string> dumpFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; the tests address files by index and depend on this
    // sort.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool hasRunInfo(const wchar_t* name) {
    for (const CORE::CoreRunInfo& ri :
         scope.session->getSessionSingleton<CORE::CoreRunInformationManager>().getAllRunInfos())
      if (std::wstring(ri.getRunInfoType().name) == name) return true;
    return false;
  }
  // min 2x with x >= 1: the optimum is 2 at x = 1, the value most tests let the recording back end
  // claim.
  void oneVariableModel() {
    auto* x = var(0, 10, L"x");
    row(VorpexLinearConstraint::geq, 1, {{1, x}});
    m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(2, *x);
  }
};

// The search may start only at position 0, so a hit further inside the text does not count.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  // The length has to be tested first: with a suffix longer than the text the unsigned subtraction
  // would wrap round.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

TEST_F(PipelineFixture, NoTimeLeftSolvesNothingButDumpsOnFailure) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  // Limit and reserve are both 0, so the budget is empty before anything starts.
  p.timeLimit = 0;
  p.reserveTime = 0;
  p.dumpIfFailed = true;
  const VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_TIME_LIMIT_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  // DBL_MAX stands for "no objective value"; the 2 the back end would have claimed must not show
  // up.
  EXPECT_EQ(r.objectiveValue, DBL_MAX);
  // Not even the native model is created, yet the failure dump below is still written.
  EXPECT_EQ(s.creates, 0);
  const auto files = dumpFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(startsWith(files[0], "plan_vorpex_model")) << files[0];
  EXPECT_TRUE(endsWith(files[0], ".lp")) << files[0];
}

TEST_F(PipelineFixture, ReserveTimeAloneLetsTheSolveRun) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  p.timeLimit = 0;
  // The two parts count together: 0 + 5 leaves time to solve. They reach the back end separately,
  // not added up.
  p.reserveTime = 5;
  p.reduceTimeLimitByPreprocessingTime = false;
  const VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  ASSERT_EQ(s.limits.size(), 1u);
  EXPECT_EQ(s.limits[0].timeLimit, 0.0);
  EXPECT_EQ(s.limits[0].reserveTime, 5.0);
  EXPECT_EQ(m.getObjective()->getValue(), 2.0);
  EXPECT_EQ(m.getObjective()->getBound(), 2.0);
}

// The back end is configured with the budget the pipeline has charged: the
// native model's creation is charged after the configuration, and only when
// preprocessing time is to be taken off the limit. (A creation that takes
// 200 ms stands for a large model.)
TEST_F(PipelineFixture, BackEndGetsTheBudgetThePipelineCharged) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce);
    oneVariableModel();
    RecordingSolver s;
    s.optimal(2);
    // Only the creation step is slowed down, so a drop of the limit by about 0.2 s can be traced
    // to it.
    s.onCreate = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    p.timeLimit = 10;
    p.reserveTime = 5;
    p.reduceTimeLimitByPreprocessingTime = reduce;
    s.solve(m, p);
    // The full budget is 10 + 5 = 15 s. After charging the creation it would be 14.8 s at most, so
    // a value above 14.81 shows the charge had not yet been made.
    ASSERT_EQ(s.remainingAtConfigure.size(), 1u);
    // at least the 200 ms of the model's creation would have been charged
    // (14.80 s or less): anything above leaves room for a slow machine
    EXPECT_GT(s.remainingAtConfigure[0], 14.81);
    ASSERT_EQ(s.limitsAtSolve.size(), 1u);
    // With the reduction the limit falls to 10 - 0.2 = 9.8 or less; without it the 10 must arrive
    // exactly. The reserve stays at 5 either way.
    if (reduce)
      EXPECT_LT(s.limitsAtSolve[0].timeLimit, 9.85);
    else
      EXPECT_EQ(s.limitsAtSolve[0].timeLimit, 10.0);
    EXPECT_EQ(s.limitsAtSolve[0].reserveTime, 5.0);
    // The next pass builds the same variable, row and objective again and needs an empty model for
    // it.
    m.clear();
  }
}

TEST_F(PipelineFixture, FailingBackEndCallFailsTheSolve) {
  struct Case {
    const char* name;
    // A pointer to a data member, so that one loop can switch on a different failing step in each
    // pass.
    bool RecordingSolver::*flag;
    int expectedSolves;
  };
  // A failure while creating or configuring comes before the solve step, hence 0 solves; a failed
  // save comes after it, hence 1.
  const Case cases[] = {{"create", &RecordingSolver::failCreate, 0},
                        {"configure", &RecordingSolver::failConfigure, 0},
                        {"solve", &RecordingSolver::failSolve, 1},
                        {"save", &RecordingSolver::failSave, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.clear();
    oneVariableModel();
    // A mark the pipeline must leave alone: had the claimed objective of 2 been stored, the -1
    // would be gone.
    m.getObjective()->setValue(-1);
    RecordingSolver s;
    s.optimal(2);
    s.*(c.flag) = true;
    MessageCapture capture(scope.msgMgr());
    const VorpexSolverResult r = s.solve(m, p);
    EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
    EXPECT_EQ(r.nbSolutions, 0u);
    EXPECT_TRUE(s.hasNativeFailure());
    EXPECT_EQ(s.solves, c.expectedSolves);
    // The native model is torn down exactly once whichever step fails, creation included.
    EXPECT_EQ(s.destroys, 1);
    EXPECT_EQ(m.getObjective()->getValue(), -1.0);  // nothing stored
    EXPECT_TRUE(capture.contains("Native solver failed "));
  }
}

TEST_F(PipelineFixture, BackEndWithoutSolutionStoresNothing) {
  // No values are saved and no objective value or bound is stored in the
  // model; the result is the back end's, infeasible and unbounded answers
  // included (their objective value and bound as the back end gave them).
  const struct {
    VorpexSolutionStatus status;
    double value, bound;
  } cases[] = {
      {SOLSTAT_TIME_LIMIT_NOSOLUTION, 7.0, 6.0}, {SOLSTAT_INFEASIBLE, 42.0, 41.0}, {SOLSTAT_UNBOUNDED, -5.0, -6.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.status));
    m.clear();
    oneVariableModel();
    // Marks that differ from every value and bound in the table, so that storing either one would
    // be noticed.
    m.getObjective()->setValue(-1);
    m.getObjective()->setBound(-2);
    RecordingSolver s;
    s.answer.solutionStatus = c.status;
    s.answer.objectiveValue = c.value;
    s.answer.objectiveBound = c.bound;
    MessageCapture capture(scope.msgMgr());
    const VorpexSolverResult r = s.solve(m, p);
    EXPECT_EQ(r.solutionStatus, c.status);
    // The back end's calls all succeeded and it simply has no solution, which is not a native
    // failure, although the message text checked below is the same.
    EXPECT_FALSE(s.hasNativeFailure());
    EXPECT_EQ(s.saves, 0);
    EXPECT_EQ(r.objectiveValue, c.value);
    EXPECT_EQ(r.objectiveBound, c.bound);
    EXPECT_EQ(m.getObjective()->getValue(), -1.0);
    EXPECT_EQ(m.getObjective()->getBound(), -2.0);
    EXPECT_TRUE(capture.contains("Native solver failed "));
    EXPECT_TRUE(capture.contains("Starting native solver \"mock\":\nmock\n"));
  }
}

TEST_F(PipelineFixture, SolutionThatBreaksTheModelIsNoSolution) {
  // The back end claims an optimum at x = 0, which breaks x >= 1.
  oneVariableModel();
  RecordingSolver s;
  s.optimal(0);
  // Sets the active variables itself, since the claimed optimum alone would leave the point open.
  s.onSolve = [](VorpexModel& model) {
    for (auto it = model.activeVariables(); it.ok(); ++it) it->setPrimalValue(0);
  };
  p.checkSolution = true;
  MessageCapture capture(scope.msgMgr());
  VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  EXPECT_TRUE(capture.contains("the values break the model and are no solution"));
  // without the solution check the back end's word stands
  p.checkSolution = false;
  r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
}

TEST_F(PipelineFixture, ThreadCountFollowsThePool) {
  oneVariableModel();
  struct Case {
    uint64_t requested;
    std::size_t workers;
    uint64_t expected;
    bool warning;
  };
  // A plain number is cut to the workers at hand, with a warning: 8 requested and 4 workers give
  // 4. The two largest values adapt without a warning, so UINT64_MAX - 1 gives 4 with four workers
  // and 1 with none. At least one thread is used in each case, also for a request of 0.
  const Case cases[] = {{0, 0, 1, false},          {8, 0, 1, true}, {UINT64_MAX - 1, 0, 1, false},
                        {UINT64_MAX, 0, 1, false}, {8, 4, 4, true}, {UINT64_MAX - 1, 4, 4, false},
                        {2, 4, 2, false},          {0, 4, 1, false}};
  auto& pool = scope.session->getSessionSingleton<CORE::ThreadPoolSessionSingleton>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " threads, " + std::to_string(c.workers) + " workers");
    // The pool is only ever enlarged here, so the cases without workers must stand before those
    // with four. The test in front keeps the unsigned difference from wrapping.
    if (pool.getNrOfThreads() < c.workers) pool.increaseNumberOfThreadsBy(c.workers - pool.getNrOfThreads());
    RecordingSolver s;
    s.optimal(2);
    p.threads = c.requested;
    MessageCapture capture(scope.msgMgr());
    s.solve(m, p);
    EXPECT_EQ(s.threadsSeen, c.expected);
    EXPECT_EQ(capture.contains("less threads available than requested; requested:" + std::to_string(c.requested) +
                               " available: " + std::to_string(c.expected)),
              c.warning);
  }
}

TEST_F(PipelineFixture, ModelWithoutActiveVariablesNeedsNoBackEnd) {
  auto* x = var(0, 1, L"x");
  // The only variable is taken out of the solve, which leaves the back end nothing to decide.
  x->isActive(false);
  m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(1, *x);
  RecordingSolver s;
  MessageCapture capture(scope.msgMgr());
  const VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(r.nbSolutions, 1u);
  EXPECT_EQ(r.objectiveValue, 0.0);
  EXPECT_EQ(r.objectiveBound, 0.0);
  // The answer comes from the pipeline itself: an optimal result counted as one solution, without
  // a native model.
  EXPECT_EQ(s.creates, 0);
  EXPECT_TRUE(capture.contains("Model plan has no active variables, nothing to solve."));
}

TEST_F(PipelineFixture, ComponentSolveOnlyWithMoreThanOneThread) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  p.solveComponents = true;
  // One thread rules out the split even though components are asked for.
  p.threads = 1;
  s.solve(m, p);
  EXPECT_EQ(s.solves, 1);  // native solve, no component split
}

TEST(VorpexPresolveTexts, NumbersRangesAndBudgets) {
  SessionTestScope scope{L"vorpex-texts"};
  VorpexModel m(L"m");
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  // An objective without terms has no smallest or largest coefficient, so both places stay empty;
  // the minimum then answers with its start value.
  EXPECT_EQ(coefficientRangeToString(*o), L"[;]");
  EXPECT_EQ(getMinNonZeroCoefficient(*o), INF);
  // A term exists but its coefficient is 0 and is skipped, so the range shows the untouched start
  // values of minimum and maximum, which are not the same number with opposite signs.
  o->addMonom(0, *x);
  EXPECT_EQ(coefficientRangeToString(*o), L"[1.7976931348623153e+308;-1.7976931348623157e+308]");
  o->addMonom(3, *x);
  o->addMonom(1.5, *y);
  // NaN must influence neither end of the range: with 0, 3, 1.5 and NaN present the result is
  // still [1.5;3].
  o->addMonom(std::nan(""), *y);
  EXPECT_EQ(getMinNonZeroCoefficient(*o), 1.5);
  EXPECT_EQ(coefficientRangeToString(*o), L"[1.5;3]");
  EXPECT_EQ(toString(TimeLimit{25, 85}), L"time limit = 25; reserve time = 85");
  // Printed with 17 significant digits, enough to restore a double exactly; 0.1 therefore shows
  // its rounding.
  EXPECT_EQ(toString(TimeLimit{0.1, 0}), L"time limit = 0.10000000000000001; reserve time = 0");
}

TEST_F(PipelineFixture, ObjectivePresolveBudgetsNamesAndFixings) {
  // Ratio 0.25 of time limit 100 and reserve 10: the first solve gets 25 and
  // 85, the full solve what is left of 100 and 10.
  auto* x = var(0, 10, L"x");
  auto* y = var(0, 10, L"y");
  row(VorpexLinearConstraint::geq, 4, {{1, x}, {1, y}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(3, *x);
  o->addMonom(1, *y);
  RecordingSolver s;
  s.optimal(7);
  // Runs in both solves and sets the same point, so x ends the first one at 2 and is fixed there.
  s.onSolve = [&](VorpexModel&) {
    x->setPrimalValue(2);
    y->setPrimalValue(2);
  };
  // The coefficient 6 differs from the 3 in the model's own objective, so it is clear later which
  // of the two was put back.
  s.setMonomesToPresolve({VorpexMonom(6, *x)});
  p.timeLimit = 100;
  p.reserveTime = 10;
  // The first solve gets 0.25 * 100 = 25 as its limit and the rest of the total, 110 - 25 = 85, as
  // its reserve. In that way the sum stays 110.
  p.timeRatioForPresolve = 0.25;
  p.reduceTimeLimitByPreprocessingTime = false;
  MessageCapture capture(scope.msgMgr());
  const VorpexSolverResult r = s.solve(m, p);
  ASSERT_EQ(s.solves, 2);
  EXPECT_EQ(s.limits[0].timeLimit, 25.0);
  EXPECT_EQ(s.limits[0].reserveTime, 85.0);
  // Needs a tolerance because the real time of the first solve is taken off; the recording back
  // end answers at once, so nearly all of the 100 is left.
  EXPECT_NEAR(s.limits[1].timeLimit, 100.0, 0.5);
  EXPECT_EQ(s.limits[1].reserveTime, 10.0);
  // The changed name marks only the first solve; the second runs under the model's own name, which
  // is also what remains.
  EXPECT_EQ(s.modelNames[0], L"plan_presolveobjective");
  EXPECT_EQ(s.modelNames[1], L"plan");
  EXPECT_EQ(m.getName(), L"plan");
  // x was fixed at its value of the first solve; the objective is whole again.
  EXPECT_EQ(x->getLowerBnd(), 2.0);
  EXPECT_EQ(x->getUpperBnd(), 2.0);
  // Only the variable in the presolved terms is fixed. y was not among them and keeps its range.
  EXPECT_EQ(y->getUpperBnd(), 10.0);
  ASSERT_EQ(o->getNbOfMonoms(), 2u);
  // Neither the 6 of the presolve term nor its scaled form may remain in the model.
  EXPECT_EQ(o->getMonoms()[0].coefficient, 3.0);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  // 6 / 4 = 1.5, and with a single term that is both ends of the range.
  EXPECT_TRUE(capture.contains("scaled down objective by factor 4; reduced coefficient range = [1.5;1.5]"));
  EXPECT_TRUE(capture.contains("presolving objective with time limits: time limit = 25; reserve time = 85"));
  EXPECT_TRUE(capture.contains("presolving objective succeeded"));
  EXPECT_TRUE(capture.contains("\nat lower bound: 0 (0%) "));
}

TEST_F(PipelineFixture, ObjectivePresolveRatioAboveOneLeavesNoTime) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  // The first variable of the model, the x of oneVariableModel().
  s.setMonomesToPresolve({VorpexMonom(0.5, *m.variables())});
  p.timeLimit = 100;
  p.reserveTime = 10;
  // The share would be 1.5 * 100 = 150, more than the whole budget of 110.
  p.timeRatioForPresolve = 1.5;
  p.reduceTimeLimitByPreprocessingTime = false;
  MessageCapture capture(scope.msgMgr());
  const VorpexSolverResult r = s.solve(m, p);
  // The one solve gets the original 100 and 10, not 150, and uses the budget up: nothing is left
  // for a second. Its result still counts as a solution.
  ASSERT_EQ(s.solves, 1);
  EXPECT_EQ(s.limits[0].timeLimit, 100.0);
  EXPECT_EQ(s.limits[0].reserveTime, 10.0);
  EXPECT_EQ(r.nbSolutions, 1u);
  EXPECT_TRUE(capture.contains("scaling down objective skipped: computed divisor = 0.5 is too small"));
  EXPECT_TRUE(capture.contains("left time limits after presolving: time limit = 0; reserve time = 0"));
}

TEST_F(PipelineFixture, ObjectivePresolveSkippedWithoutRatio) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  s.setMonomesToPresolve({VorpexMonom(1, *m.variables())});
  // Without a share of the time the presolve step drops out, and only the ordinary solve of the
  // full objective remains.
  p.timeRatioForPresolve = 0;
  MessageCapture capture(scope.msgMgr());
  s.solve(m, p);
  EXPECT_EQ(s.solves, 1);
  EXPECT_TRUE(capture.contains("presolving objective skipped: no positive time ratio granted; time ratio = 0"));
}

TEST_F(PipelineFixture, ObjectivePresolveWithSimplexMatchesLexicographicLinprog) {
  // min 3x + 2y + 4z s.t. x + y >= 4, y + z >= 3, x + z <= 8, all in [0, 10].
  // expected: linprog, first min 3y -> y = 0; then with y fixed at 0 the full
  // objective gives 24 at (4, 0, 3). The plain solve gives 8 at (0, 4, 0).
  auto build = [&] {
    // Clearing the model ends the life of the earlier variables, so the lambda returns the new y
    // for callers that need it.
    m.clear();
    auto* x = var(0, 10, L"x");
    auto* y = var(0, 10, L"y");
    auto* z = var(0, 10, L"z");
    row(VorpexLinearConstraint::geq, 4, {{1, x}, {1, y}});
    row(VorpexLinearConstraint::geq, 3, {{1, y}, {1, z}});
    row(VorpexLinearConstraint::leq, 8, {{1, x}, {1, z}});
    auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
    o->addMonom(3, *x);
    o->addMonom(2, *y);
    o->addMonom(4, *z);
    return y;
  };
  // With y = 0 the rows force x >= 4 and z >= 3, costing 3 * 4 + 4 * 3 = 24. Leaving y free allows
  // y = 4 alone, costing 2 * 4 = 8.
  VorpexVariable* y = build();
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
  ASSERT_TRUE(s);
  s->setMonomesToPresolve({VorpexMonom(3, *y)});
  VorpexSolverResult r = s->solve(m, p);
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 24.0, 1e-9);
  EXPECT_NEAR(m.getObjective()->getValue(), 24.0, 1e-9);
  // The fixing stays in the model after the solve: the upper bound has moved from 10 to 0.
  EXPECT_EQ(y->getUpperBnd(), 0.0);

  // Without rebuilding, y would still be fixed at 0 and the plain solve would give 24 as well.
  build();
  std::unique_ptr<VorpexSolver> plain(CreateSolverFromRegistry(L"simplex"));
  r = plain->solve(m, p);
  EXPECT_NEAR(r.objectiveValue, 8.0, 1e-9);
}

TEST_F(PipelineFixture, DumpFileNamesAndFormats) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  p.dumpModel = true;
  p.dumpSolution = true;
  p.dumpObjective = true;
  // The recording back end sets no values, so this 0.5 is what the solution dump has to show.
  m.variables()->setPrimalValue(0.5);
  s.solve(m, p);
  auto files = dumpFiles();
  // One file for each of the three switches. Sorted by name they come as model, objective,
  // solution.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(startsWith(files[0], "plan_vorpex_model") && endsWith(files[0], ".lp"));
  EXPECT_TRUE(startsWith(files[1], "plan_vorpex_objective") && endsWith(files[1], ".csv"));
  EXPECT_TRUE(startsWith(files[2], "plan_vorpex_solution") && endsWith(files[2], ".txt"));
  {
    std::ifstream in(dir / files[2]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "x = 0.5\n");
  }
  {
    std::ifstream in(dir / files[0]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The expected text fixes names, order and blank lines: objective o, the row under its
    // generated name id2, then the bounds.
    EXPECT_NE(text.find("Minimize\n  o:   2 x\n\nSubject To\n\n  id2:   x >= 1\n\nBounds\n  0 <= x <= 10\n\nEnd\n"),
              std::string::npos)
        << text;
  }

  // An unnamed model; MPS only reports; no objective means no objective dump.
  std::filesystem::remove_all(dir);
  // Starts from an empty directory again, so the count below covers the second solve alone.
  std::filesystem::create_directories(dir);
  VorpexModel unnamed(L"");
  auto* v = unnamed.createVariable(VorpexVariable::Continuous, 0, 1, L"v");
  unnamed.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c")->addMonom(1, *v);
  // The dump still creates its .mps file; the missing writer shows only as a message.
  p.dumpModelFormat = DUMPFORMAT_MPS;
  p.dumpSolution = false;
  MessageCapture capture(scope.msgMgr());
  RecordingSolver s2;
  s2.optimal(0);
  s2.solve(unnamed, p);
  files = dumpFiles();
  // dumpObjective is still on, but this model has no objective, so the model dump is the only
  // file. Without a model name the file name also has no prefix.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(startsWith(files[0], "vorpex_model") && endsWith(files[0], ".mps")) << files[0];
  EXPECT_TRUE(capture.contains("No MPS writer implemented"));

  // A format outside the enumeration already stops the parameter report.
  p.dumpModelFormat = DumpModelFormat(9);
  RecordingSolver s3;
  try {
    s3.solve(unnamed, p);
    // Reached only if the solve returns normally, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const CORE::CoreException& e) {
    EXPECT_EQ(std::wstring(e.what()), L"Unknown dump format9");
  }
  // The exception must come before any work on the native model.
  EXPECT_EQ(s3.creates, 0);
}

TEST_F(PipelineFixture, OtherDumpFormatsAndNativeDumpNames) {
  oneVariableModel();
  // Same model and directory in each pass; the endings keep the dumps apart.
  for (DumpModelFormat f : {DUMPFORMAT_XLP, DUMPFORMAT_NL, DUMPFORMAT_CLP}) {
    RecordingSolver s;
    s.optimal(2);
    p.dumpModel = true;
    p.dumpModelFormat = f;
    s.solve(m, p);
  }
  const auto files = dumpFiles();
  // The list is in name order, not in the order of the loop: .lp, .nl, .xlp.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(endsWith(files[0], ".lp"));
  EXPECT_TRUE(endsWith(files[1], ".nl"));
  EXPECT_TRUE(endsWith(files[2], ".xlp"));
  std::ifstream in(dir / files[1]);
  std::string first;
  std::getline(in, first);
  // The leading g marks the text form of the NL format; a binary file would start with b.
  EXPECT_TRUE(startsWith(first, "g3 0 1 0       # problem "));
}

TEST_F(PipelineFixture, StartSolutionIsReadAndChecked) {
  oneVariableModel();
  VorpexVariable* x = &*m.variables();
  x->setPrimalValue(3.25);
  const CoreString file = CoreString((dir / "start.txt").wstring().c_str());
  WriteSolutionFile(m, file);
  // Wipes the value after writing it, so that a 3.25 at the end can only have come from the file.
  x->setPrimalValue(0);
  RecordingSolver s;
  s.answer.solutionStatus = SOLSTAT_INFEASIBLE;  // nothing saved over the read values
  p.startSolutionFileName = file;
  p.useStartSolution = false;  // only the name decides
  s.solve(m, p);
  EXPECT_EQ(x->getPrimalValue(), 3.25);
}

TEST_F(PipelineFixture, ReportsRecordRunInformation) {
  oneVariableModel();
  RecordingSolver s;
  s.optimal(2);
  p.setPerformanceValues = false;
  MessageCapture capture(scope.msgMgr());
  s.solve(m, p);
  // Has to be checked before the second solve, which records this entry and leaves it in the
  // session.
  EXPECT_FALSE(hasRunInfo(L"fVorpex_TimeLimit"));
  EXPECT_TRUE(hasRunInfo(L"fInterimObjFnctnValue"));
  EXPECT_TRUE(hasRunInfo(L"fInterimObjFnctnRelativeGap"));
  EXPECT_TRUE(capture.contains("Solver parameters: \ntime limit"));
  EXPECT_TRUE(capture.contains("Final Vorpex solver result:"));
  EXPECT_TRUE(capture.contains("Model statistics:"));
  RecordingSolver s2;
  // At message level debug the statistics are announced at that level.
  scope.msgMgr().setLevel(CORE::MSGMGR_DEBUG_LEVEL);
  // Drops the messages of the first solve; otherwise the search below could find its announcement,
  // made at another level.
  capture.entries.clear();
  s2.optimal(2);
  p.setPerformanceValues = true;
  s2.solve(m, p);
  EXPECT_TRUE(hasRunInfo(L"fVorpex_TimeLimit"));
  EXPECT_TRUE(hasRunInfo(L"nVorpex_NodeLimit"));
  const auto announced = std::find_if(capture.entries.begin(), capture.entries.end(), [](const auto& e) {
    return e.text.find("computing model statistics") != std::string::npos;
  });
  // Stops the test here if nothing was found, because the next line reads through the iterator.
  ASSERT_NE(announced, capture.entries.end());
  EXPECT_EQ(announced->level, int(CORE::MSGMGR_DEBUG_LEVEL));
}

TEST(VorpexParametersText, DefaultRecordPrintsThirtySixLines) {
  VorpexSolverParameters p;
  std::wostringstream os;
  os << p;
  const std::wstring text = os.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 36);
  // The text begins with a line break, so it can follow a heading directly. The default limit
  // 2147483647 appears rounded to the stream's six digits.
  EXPECT_EQ(text.find(L"\ntime limit                 = 2.14748e+09\nreserve time               = 0\n"), 0u);
  // This is UINT64_MAX - 1, the request that adapts to the pool without a warning.
  EXPECT_NE(text.find(L"\nnumber of threads          = 18446744073709551614"), std::wstring::npos);
  EXPECT_NE(text.find(L"\nLP algorithm               = Automatic"), std::wstring::npos);
  EXPECT_NE(text.find(L"\ndump model format          = lp"), std::wstring::npos);
  EXPECT_NE(text.find(L"\nscale-down objective for presolve = true"), std::wstring::npos);
  p.dumpModelFormat = DumpModelFormat(7);
  std::wostringstream bad;
  EXPECT_THROW(bad << p, CORE::CoreException);
  // The format has to be checked before the first character is written, or the stream would hold
  // half a record.
  EXPECT_TRUE(bad.str().empty());
}

TEST(VorpexParametersProfile, RejectedValuesAndTheirMessages) {
  SessionTestScope scope{L"vorpex-params"};
  CORE::CoreSuperVisor& sv = scope.superVisor();
  MessageCapture capture(scope.msgMgr());
  sv.setProfileValue(L"vorpex", L"fTimeLimit", L"-1");
  sv.setProfileValue(L"vorpex", L"nThreads", L"0");
  sv.setProfileValue(L"vorpex", L"nNumericFocus", L"4");
  sv.setProfileValue(L"vorpex", L"nNumericScaling", L"3");
  VorpexSolverParameters p;
  // Neither the rejected value nor the default: after reading, the limit must be the default again
  // and not this 60.
  p.timeLimit = 60;
  p.readFromBlackboard();
  EXPECT_EQ(p.timeLimit, 2147483647.0);
  EXPECT_EQ(p.threads, 1u);
  EXPECT_EQ(p.nNumericFocus, UNDEFINED);
  // 3 is still accepted for the scaling, while 4 for the focus above is refused and becomes
  // UNDEFINED.
  EXPECT_EQ(p.nNumericScaling, STRONG);
  EXPECT_TRUE(capture.contains("bad parameter [vorpex]fTimeLimit = -1; setting to 2.14748e+09"));
  EXPECT_TRUE(capture.contains("bad parameter [vorpex]nThreads = 0 < 1; using 1 thread instead"));
  EXPECT_TRUE(capture.contains("Ignoring parameter with unsupported value: [vorpex]nNumericFocus=4"));
  // Starts like a valid format but is not one. Unlike the bad numbers above, it ends the reading
  // with an exception.
  sv.setProfileValue(L"vorpex", L"sDumpModelFormat", L"lp2");
  try {
    p.readFromBlackboard();
    ADD_FAILURE() << "no exception";
  } catch (const CORE::CoreException& e) {
    EXPECT_EQ(std::wstring(e.what()), L"Unknown dump formatlp2");
  }
  // Replaces the bad text, as each later reading would throw again. The capitals show that case
  // does not matter here.
  sv.setProfileValue(L"vorpex", L"sDumpModelFormat", L"XLP");
  p.readFromBlackboard();
  EXPECT_EQ(p.dumpModelFormat, DUMPFORMAT_XLP);
}

TEST(VorpexSolverCreation, FromProfileKey) {
  SessionTestScope scope{L"vorpex-create"};
  CORE::CoreSuperVisor& sv = scope.superVisor();
  MessageCapture capture(scope.msgMgr());
  // Nothing is set for the key yet, so the default back end must come without a complaint. The
  // caller owns the returned solver.
  std::unique_ptr<VorpexSolver> s(CreateSolverFromProfile(L"vorpex", L"sSolver", L""));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getName(), L"scip");
  EXPECT_TRUE(capture.entries.empty() || !capture.contains("No registered"));
  // The registered name is in lower case, so this checks that the lookup ignores case.
  sv.setProfileValue(L"vorpex", L"sSolver", L"SIMPLEX");
  s.reset(CreateSolverFromProfile(L"vorpex", L"sSolver", L""));
  EXPECT_EQ(s->getName(), L"simplex");
  // A name that is not registered leads to the default back end and a message, not to a null
  // pointer.
  sv.setProfileValue(L"vorpex", L"sSolver", L"cplex");
  s.reset(CreateSolverFromProfile(L"vorpex", L"sSolver", L""));
  EXPECT_EQ(s->getName(), L"scip");
  EXPECT_TRUE(capture.contains(
      "No registered Vorpex solver found as specified by profile value [vorpex]sSolver=cplex; using default solver"));
  // The message shows the name without its ending Solver, so the ending is cut off before the
  // lookup.
  sv.setProfileValue(L"vorpex", L"sSolver", L"fileSolver");
  s.reset(CreateSolverFromProfile(L"vorpex", L"sSolver", L""));
  EXPECT_TRUE(capture.contains("[vorpex]sSolver=file; using default solver"));
}

TEST_F(PipelineFixture, ComponentsInParallelGiveTheSingleSolveObjective) {
  // Three independent parts: x1 + x2 >= 3; y1 + 2 y2 <= 8; z >= 1.5;
  // min 2 x1 + x2 - y1 - y2 + 4 z.
  // expected: linprog (highs) 2.5 at (0, 3, 5, 1.5, 1.5).
  auto build = [&] {
    m.clear();
    auto* x1 = var(0, 10, L"x1");
    auto* x2 = var(0, 10, L"x2");
    auto* y1 = var(0, 5, L"y1");
    auto* y2 = var(0, 5, L"y2");
    auto* z = var(0, 10, L"z");
    row(VorpexLinearConstraint::geq, 3, {{1, x1}, {1, x2}});
    row(VorpexLinearConstraint::leq, 8, {{1, y1}, {2, y2}});
    row(VorpexLinearConstraint::geq, 1.5, {{1, z}});
    auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
    o->addMonom(2, *x1);
    o->addMonom(1, *x2);
    o->addMonom(-1, *y1);
    o->addMonom(-1, *y2);
    o->addMonom(4, *z);
  };
  scope.superVisor().setProfileValue(L"vorpex", L"sSolver", L"simplex");
  // The objective at the expected point is 0 + 3 - 5 - 1.5 + 6 = 2.5.
  build();
  std::unique_ptr<VorpexSolver> single(CreateSolverFromRegistry(L"simplex"));
  const VorpexSolverResult one = single->solve(m, p);
  ASSERT_EQ(one.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(one.objectiveValue, 2.5, 1e-9);

  // The pool must hold the workers before the solve: the thread count is cut to what is there, and
  // with one thread the model is not split.
  scope.session->getSessionSingleton<CORE::ThreadPoolSessionSingleton>().increaseNumberOfThreadsBy(3);
  // A fresh model, so that the second result cannot rest on values left by the first solve.
  build();
  p.solveComponents = true;
  p.threads = 3;
  MessageCapture capture(scope.msgMgr());
  std::unique_ptr<VorpexSolver> parallel(CreateSolverFromRegistry(L"simplex"));
  const VorpexSolverResult many = parallel->solve(m, p);
  ASSERT_EQ(many.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(many.objectiveValue, 2.5, 1e-9);
  EXPECT_NEAR(m.getObjective()->getValue(), 2.5, 1e-9);
  // The objective would be the same without a split; this message and the run information show
  // that it took place.
  EXPECT_TRUE(capture.contains("in components on 3 parallel threads"));
  EXPECT_TRUE(hasRunInfo(L"nVorpexComponents"));
}

TEST_F(PipelineFixture, ObjectivePresolveOfAMixedIntegerModelWithTheDefaultBackEnd) {
  // max 5a + 4b + 3c, binaries, 2a + 3b + c <= 5, 4a + b + 2c <= 11,
  // 3a + 4b + 2c <= 8. expected: scipy milp - plain 9 at (1, 1, 0); with 3c
  // solved first (c = 1 fixed) the full objective gives 8 at (1, 0, 1).
  auto* a = var(0, 1, L"a", VorpexVariable::Binary);
  auto* b = var(0, 1, L"b", VorpexVariable::Binary);
  auto* c = var(0, 1, L"c", VorpexVariable::Binary);
  row(VorpexLinearConstraint::leq, 5, {{2, a}, {3, b}, {1, c}});
  row(VorpexLinearConstraint::leq, 11, {{4, a}, {1, b}, {2, c}});
  row(VorpexLinearConstraint::leq, 8, {{3, a}, {4, b}, {2, c}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(5, *a);
  o->addMonom(4, *b);
  o->addMonom(3, *c);
  std::unique_ptr<VorpexSolver> s(CreateDefaultSolverFromRegistry());
  ASSERT_TRUE(s);
  // Maximising 3c alone sets c to 1. Then b no longer fits beside a, since 2 + 3 + 1 = 6 exceeds
  // 5, and 5 + 3 = 8 is the best that remains.
  s->setMonomesToPresolve({VorpexMonom(3, *c)});
  p.timeLimit = 60;
  const VorpexSolverResult r = s->solve(m, p);
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 8.0, 1e-6);
  EXPECT_NEAR(a->getPrimalValue(), 1.0, 1e-6);
  EXPECT_NEAR(c->getPrimalValue(), 1.0, 1e-6);
  // Fixing c raised its lower bound from 0 to 1.
  EXPECT_EQ(c->getLowerBnd(), 1.0);
}

namespace {
// Returns what the command printed, or an empty text if it could not be started; the exit status
// is not passed on.
std::string runTool(const std::string& cmd) {
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  return out;
}
double numberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  // NaN fails any EXPECT_NEAR, so a missing label shows up as a failed check and not as a
  // plausible 0.
  if (at == std::string::npos) return std::nan("");
  // strtod skips the blanks that tools put between label and number and stops at the first
  // character that does not belong to it.
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}
}  // namespace

TEST_F(PipelineFixture, LpDumpSolvesToTheSameObjectiveInGlpkAndCbc) {
  // min 2x - 3y + z + 5w (w inactive, fixed at 1): x integer in [-4, 6],
  // y <= 3, z free; x + y + z + 2w >= -2, x - y <= 4, z - x >= -1, y + z <= 5.
  // expected: scipy milp -15 at (-4, 3, -3); the LP text carries the
  // constant 5 only as a comment, so the tools report -20.
  const bool glpk = std::system("command -v glpsol >/dev/null 2>&1") == 0;
  const bool cbc = std::system("command -v cbc >/dev/null 2>&1") == 0;
  // One tool is enough for the test; without either there is nothing to compare with.
  if (!glpk && !cbc) GTEST_SKIP() << "neither glpsol nor cbc is installed";
  auto* x = var(-4, 6, L"x", VorpexVariable::Integer);
  auto* y = var(-INF, 3, L"y");
  auto* z = var(-INF, INF, L"z");
  auto* w = var(0, 1, L"w");
  // The value must be in place because an inactive variable enters as a constant: 2w adds 2 to the
  // first row, which leaves x + y + z >= -4 for the active ones.
  w->setPrimalValue(1);
  w->isActive(false);
  row(VorpexLinearConstraint::geq, -2, {{1, x}, {1, y}, {1, z}, {2, w}});
  row(VorpexLinearConstraint::leq, 4, {{1, x}, {-1, y}});
  row(VorpexLinearConstraint::geq, -1, {{1, z}, {-1, x}});
  row(VorpexLinearConstraint::leq, 5, {{1, y}, {1, z}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(2, *x);
  o->addMonom(-3, *y);
  o->addMonom(1, *z);
  o->addMonom(5, *w);
  const std::string lp = (dir / "model.lp").string();
  // Written directly, without a solve, so the file shows the model as built above.
  WriteLpFile(m, CoreString((dir / "model.lp").wstring().c_str()));
  {
    std::ifstream in(lp);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\\ objective constant: 5\n"), std::string::npos) << text;
  }
  if (glpk) {
    const std::string out = (dir / "glpk.txt").string();
    runTool("glpsol --lp " + lp + " -o " + out + " 2>&1");
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With the constant the objective is -8 - 9 - 3 + 5 = -15; the tools do not read the comment
    // and leave out the 5. The label contains the objective's name o.
    EXPECT_NEAR(numberAfter(text, "Objective:  o = "), -20.0, 1e-6) << text;
  }
  if (cbc) {
    const std::string text = runTool("cbc " + lp + " solve quit 2>&1");
    EXPECT_NEAR(numberAfter(text, "Objective value:"), -20.0, 1e-6) << text;
  }
}

TEST_F(PipelineFixture, ViolatedConstantConstraintMakesTheComponentSolveInfeasible) {
  // x active; w inactive, fixed at 1; the row w >= 2 has no active variable.
  auto build = [&] {
    m.clear();
    auto* x = var(0, 10, L"x");
    auto* w = var(0, 1, L"w");
    w->setPrimalValue(1);
    w->isActive(false);
    row(VorpexLinearConstraint::geq, 1, {{1, x}});
    // With w held at 1 this reads 1 >= 2. No active variable links the row to a component, so a
    // split by variables alone would miss it.
    row(VorpexLinearConstraint::geq, 2, {{1, w}});
    m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(1, *x);
  };
  scope.superVisor().setProfileValue(L"vorpex", L"sSolver", L"simplex");
  build();
  std::unique_ptr<VorpexSolver> single(CreateSolverFromRegistry(L"simplex"));
  EXPECT_EQ(single->solve(m, p).solutionStatus, SOLSTAT_INFEASIBLE);
  // Two workers keep the thread count above one; otherwise the second solve would not be split and
  // would repeat the first.
  scope.session->getSessionSingleton<CORE::ThreadPoolSessionSingleton>().increaseNumberOfThreadsBy(2);
  build();
  p.solveComponents = true;
  p.threads = 2;
  std::unique_ptr<VorpexSolver> parallel(CreateSolverFromRegistry(L"simplex"));
  EXPECT_EQ(parallel->solve(m, p).solutionStatus, SOLSTAT_INFEASIBLE);
}

TEST_F(PipelineFixture, ModelWithOnlyFixedValuesAnswersTheirObjective) {
  auto* w = var(0, 4, L"w");
  w->setPrimalValue(3);
  w->isActive(false);
  row(VorpexLinearConstraint::leq, 4, {{1, w}});
  // The fixed value gives 2.5 * 3 = 7.5, and the row holds with 3 <= 4, so the model is solved
  // before a back end is needed.
  m.createObjective(VorpexObjective::Maximize, L"o")->addMonom(2.5, *w);
  RecordingSolver s;
  const VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(r.objectiveValue, 7.5);
  // The objective value is also stored in the model, as after a native solve.
  EXPECT_EQ(m.getObjective()->getValue(), 7.5);
  EXPECT_EQ(s.creates, 0);
}

}  // namespace vorpex_pipeline_test
