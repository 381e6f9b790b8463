// Independent components, sub-model extraction, parallel component solving
// and the disaggregator.
// Expected objective values: scipy 1.10.1 scipy.optimize.milp / linprog (HiGHS).
#include <gtest/gtest.h>

#include <cfloat>

#include <memory>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreThreadPool.h"
#include "vorpex/vorpex_components.h"
#include "vorpex/vorpex_disaggregator.h"
#include "vorpex/vorpex_parallel.h"
#include "vorpex/vorpex_submodel.h"

namespace vorpex_components_test {

using namespace VORPEX;

namespace {
using Sense = VorpexLinearConstraint::Sense;
struct ComponentsFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-components"};
  VorpexModel m{L"M"};
  VorpexVariable* var(const wchar_t* name, VorpexVariable::DomainType t = VorpexVariable::Continuous, double lb = 0,
                      double ub = 1.7976931348623153e308) {
    return m.createVariable(t, lb, ub, name);
  }
  VorpexLinearConstraint* row(Sense s, double rhs, std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
    auto* c = m.createLinearConstraint(0, s, rhs, L"c");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
    return c;
  }
  std::vector<CoreSizeType> sizesOf(const ComponentVector& cs) {
    const ComponentSizes sizes = collectSizes(cs);
    return std::vector<CoreSizeType>(sizes.begin(), sizes.end());
  }
};

Component fakeComponent(std::vector<VorpexVariable*>& pool, std::size_t n) {
  Component c;
  for (std::size_t i = 0; i < n; ++i) c.push_back(pool[i % pool.size()]);
  return c;
}
}  // namespace

// ------------------------------------------------------------------ components

TEST_F(ComponentsFixture, ComponentsAreNumberedByFirstVariable) {
  auto* p = var(L"p");
  auto* q = var(L"q");
  auto* r = var(L"r");
  row(Sense::leq, 1, {{1, q}, {1, r}});
  ComponentVector cs = ComputeComponents(m);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0], (Component{p}));
  EXPECT_EQ(cs[1], (Component{q, r}));
}

TEST_F(ComponentsFixture, InactiveVariableLinksButIsInNoComponent) {
  auto* x = var(L"x");
  auto* y = var(L"y");
  auto* w = var(L"w");
  auto* z = var(L"z");
  w->isActive(false);
  row(Sense::leq, 1, {{1, x}, {1, y}, {1, w}});
  row(Sense::leq, 1, {{1, w}, {1, z}});
  auto* off = row(Sense::leq, 1, {{1, x}, {1, z}});
  off->isActive(false);
  auto* solo = var(L"s");
  row(Sense::leq, 1, {{1, solo}});  // one term links nothing
  ComponentVector cs = ComputeComponents(m);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0], (Component{x, y, z}));
  EXPECT_EQ(cs[1], (Component{solo}));
}

TEST_F(ComponentsFixture, NoActiveVariableGivesNoComponent) {
  var(L"x")->isActive(false);
  EXPECT_TRUE(ComputeComponents(m).empty());
}

TEST_F(ComponentsFixture, LongChainIsOneComponent) {
  const int n = 250000;  // far deeper than a recursive walk could go on the default stack
  std::vector<VorpexVariable*> v;
  v.reserve(n);
  for (int i = 0; i < n; ++i) v.push_back(m.createVariable(VorpexVariable::Continuous, L""));
  for (int i = 1; i < n; ++i) {
    auto* c = m.createLinearConstraint(2, Sense::leq, 1, L"");
    c->addMonom(1, *v[i]);
    c->addMonom(1, *v[i - 1]);
  }
  ComponentVector cs = ComputeComponents(m);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].size(), std::size_t(n));
}

// The components live on the engine allocator: the session's memory figure
// holds the result (one pointer per active variable at least).
TEST_F(ComponentsFixture, ComponentsAreAccountedToTheSession) {
  const int n = 20000;
  for (int i = 0; i < n; ++i) m.createVariable(VorpexVariable::Continuous, L"");
  CORE::CoreMemoryManager& mm = CORE::CoreMemoryManager::get();
  const CoreSizeType before = mm.getAllocatedMemorySize();
  const ComponentVector cs = ComputeComponents(m);
  ASSERT_EQ(cs.size(), std::size_t(n));  // no constraint: one component per variable
  EXPECT_GE(mm.getAllocatedMemorySize(), before + n * sizeof(VorpexVariable*));
}

TEST_F(ComponentsFixture, MergeComponents) {
  std::vector<VorpexVariable*> pool{var(L"a")};
  ComponentVector cs;
  for (std::size_t s : {5, 3, 2, 2, 1}) cs.push_back(fakeComponent(pool, s));
  mergeComponents(cs, 2);
  EXPECT_EQ(sizesOf(cs), (std::vector<CoreSizeType>{7, 6}));
  cs.clear();
  for (std::size_t s : {4, 4, 1}) cs.push_back(fakeComponent(pool, s));
  mergeComponents(cs, 2);
  EXPECT_EQ(sizesOf(cs), (std::vector<CoreSizeType>{5, 4}));
  cs.clear();
  for (std::size_t s : {1, 4, 2}) cs.push_back(fakeComponent(pool, s));
  mergeComponents(cs, 3);  // unchanged, not sorted
  EXPECT_EQ(sizesOf(cs), (std::vector<CoreSizeType>{1, 4, 2}));
  mergeComponents(cs, 0);
  EXPECT_EQ(sizesOf(cs), (std::vector<CoreSizeType>{1, 4, 2}));
}

TEST(VorpexComponents, PercentageText) {
  EXPECT_EQ(toPercentage(1, 3), L"33.33");
  EXPECT_EQ(toPercentage(1, 2000), L"0.05");
  EXPECT_EQ(toPercentage(1, 20), L"5.00");
  EXPECT_EQ(toPercentage(5, 0), L"0.0");
  EXPECT_EQ(toPercentage(0, 7), L"0.00");
  EXPECT_EQ(toPercentage(6, 10), L"60.00");
}

// The size report: the largest components one by one at info level, the rest
// summed up in one info line and listed at debug level, all under this unit's
// source name.
TEST_F(ComponentsFixture, ReportComponentsLinesLevelsAndSource) {
  scope.msgMgr().setLevel(CORE::MSGMGR_DEBUG_LEVEL);
  MessageCapture cap{scope.msgMgr()};
  std::vector<VorpexVariable*> pool{var(L"a")};
  ComponentVector cs;
  for (std::size_t s : {3, 6, 1}) cs.push_back(fakeComponent(pool, s));
  ReportComponents(cs, 1);
  struct Line {
    int level;
    const char* text;
  };
  const Line expected[] = {
      {CORE::MSGMGR_INFO_LEVEL, "vorpex model contains 3 independent components:\n"},
      {CORE::MSGMGR_INFO_LEVEL, "  component 0: size 6 (60.00%)\n"},
      {CORE::MSGMGR_INFO_LEVEL, "  and 2 other smaller components (40.00%), min: 1, avg: 2, max-size: 3\n"},
      {CORE::MSGMGR_DEBUG_LEVEL, "  component 1: size 3 (30.00%)\n"},
      {CORE::MSGMGR_DEBUG_LEVEL, "  component 2: size 1 (10.00%)\n"},
  };
  ASSERT_EQ(cap.entries.size(), std::size(expected));
  for (std::size_t i = 0; i < cap.entries.size(); ++i) {
    const auto& e = cap.entries[i];
    EXPECT_EQ(e.level, expected[i].level) << i;
    const std::string body = expected[i].text;
    EXPECT_TRUE(e.text.size() >= body.size() && e.text.compare(e.text.size() - body.size(), body.size(), body) == 0)
        << e.text;
    EXPECT_EQ(e.file, "vorpex/vorpex_components") << i;
    EXPECT_GT(e.line, 0) << i;
  }
  cap.entries.clear();
  ReportComponents(ComponentVector(), 1);
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_NE(cap.entries[0].text.find("vorpex model contains 0 independent components:"), std::string::npos);
}

// ------------------------------------------------------------------ planning

TEST(VorpexParallelPlan, DistributeThreadsBySize) {
  EXPECT_EQ(distributeThreadsByComponentSizes({100, 50, 15}, 4), (ThreadDistribution{2, 1, 1}));
  EXPECT_EQ(distributeThreadsByComponentSizes({30, 30}, 5), (ThreadDistribution{3, 2}));
  EXPECT_EQ(distributeThreadsByComponentSizes({10, 20, 30}, 2), (ThreadDistribution{1, 1, 0}));
  EXPECT_EQ(distributeThreadsByComponentSizes({}, 2), ThreadDistribution{});
  EXPECT_EQ(distributeThreadsByComponentSizes({0, 0}, 4), (ThreadDistribution{0, 0}));
  EXPECT_EQ(distributeThreadsByComponentSizes({0, 5}, 4), (ThreadDistribution{1, 3}));
}

TEST_F(ComponentsFixture, PlanLargeAndSmallComponents) {
  std::vector<VorpexVariable*> pool{var(L"a")};
  struct Case {
    std::vector<std::size_t> sizes;
    uint64_t threads;
    bool onePer;
    std::vector<CoreSizeType> wantSizes;
    ThreadDistribution wantThreads;
  };
  const Case cases[] = {
      {{100, 50, 10, 5}, 4, false, {100, 50, 15}, {2, 1, 1}},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, false, {5, 5}, {1, 1}},
      {{3, 2, 1}, 8, true, {3, 2, 1}, {1, 1, 1}},
      {{1, 2, 3, 4, 5}, 2, true, {8, 7}, {1, 1}},
      {{7}, 4, false, {7}, {4}},
      {{2, 3, 4}, 1, false, {9}, {1}},
  };
  for (const Case& c : cases) {
    ComponentVector cs, out;
    for (std::size_t s : c.sizes) cs.push_back(fakeComponent(pool, s));
    ThreadDistribution d;
    planComponents(cs, c.threads, c.onePer, out, d);
    EXPECT_EQ(sizesOf(out), c.wantSizes);
    EXPECT_EQ(d, c.wantThreads);
  }
}

TEST(VorpexParallelPlan, MergeResults) {
  auto res = [](VorpexSolutionStatus s, CoreSizeType sols, double v, double b) {
    VorpexSolverResult r;
    r.solutionStatus = s;
    r.nbSolutions = sols;
    r.objectiveValue = v;
    r.objectiveBound = b;
    r.nbNodes = 7;
    return r;
  };
  COREHelpers::Timer t;
  EXPECT_EQ(mergeResults({res(SOLSTAT_OPTIMAL, 1, 0, 0), res(SOLSTAT_TIME_LIMIT_SOLUTION, 1, 0, 0)}, t).solutionStatus,
            SOLSTAT_TIME_LIMIT_SOLUTION);
  EXPECT_EQ(
      mergeResults({res(SOLSTAT_TIME_LIMIT_NOSOLUTION, 0, 0, 0), res(SOLSTAT_INFEASIBLE, 0, 0, 0)}, t).solutionStatus,
      SOLSTAT_INFEASIBLE);
  EXPECT_EQ(mergeResults({res(SOLSTAT_FAIL_SOLUTION, 1, 0, 0), res(SOLSTAT_MEMORY_LIMIT_NOSOLUTION, 0, 0, 0)}, t)
                .solutionStatus,
            SOLSTAT_MEMORY_LIMIT_NOSOLUTION);
  VorpexSolverResult both = mergeResults({res(SOLSTAT_OPTIMAL, 3, 10, 9), res(SOLSTAT_OPTIMAL, 1, 5.5, 5)}, t);
  EXPECT_EQ(both.nbSolutions, 1u);
  EXPECT_EQ(both.objectiveValue, 15.5);
  EXPECT_EQ(both.objectiveBound, 14.0);
  EXPECT_EQ(both.nbNodes, 0u);
  VorpexSolverResult one = mergeResults({res(SOLSTAT_OPTIMAL, 1, 10, 9), res(SOLSTAT_INFEASIBLE, 0, 0, 0)}, t);
  EXPECT_EQ(one.nbSolutions, 0u);
  EXPECT_EQ(one.objectiveValue, 1.7976931348623157e308);
  EXPECT_EQ(mergeResults({}, t).solutionStatus, SOLSTAT_OPTIMAL);
}

// ------------------------------------------------------------------ extraction

TEST_F(ComponentsFixture, ExtractComponent) {
  auto* x = var(L"x");
  auto* y = var(L"y");
  auto* z = var(L"z");
  auto* w = var(L"w");
  w->isActive(false);
  w->setPrimalValue(2);
  row(Sense::leq, 4, {{2, x}, {1, z}});
  row(Sense::equal, 1, {{1, x}, {1, y}})->isActive(false);
  row(Sense::leq, 9, {{1, y}, {3, w}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(3, *x);
  o->addMonom(1e-7, *y);
  o->addMonom(2, *x);
  VorpexSubModelExtractor ex(m);
  for (int round = 0; round < 2; ++round) {
    VorpexModel sub(L"sub");
    SubModel2ModelMap map;
    ex.extract({y, x}, sub, map);
    ASSERT_EQ(sub.getNbOfVariables(), 2u);
    ASSERT_EQ(sub.getNbOfLinearConstraints(), 2u);
    auto cit = sub.constraints();
    // y's constraint first (y comes first); w's term goes to the right-hand side.
    EXPECT_EQ(cit->getNbOfMonoms(), 1u);
    EXPECT_EQ(cit->getRhs(), 3.0);
    ++cit;
    EXPECT_EQ(cit->getNbOfMonoms(), 1u);  // 2x <= 4; z is outside
    EXPECT_EQ(cit->getMonoms()[0].coefficient, 2.0);
    VorpexObjective* so = sub.getObjective();
    ASSERT_TRUE(so);
    EXPECT_EQ(map[*so], o);
    // Duplicate terms add up; small terms are kept.
    ASSERT_EQ(so->getNbOfMonoms(), 2u);
    EXPECT_EQ(so->getMonoms()[0].coefficient, 1e-7);
    EXPECT_EQ(so->getMonoms()[1].coefficient, 5.0);
    EXPECT_EQ(map[*so->getMonoms()[1].pVar], x);
  }
}

// ------------------------------------------------------------------ parallel

namespace {
// Three independent parts: a MIP (milp: 13), a binary knapsack (milp: 21) and an
// LP (linprog: 2.8 at (1.6, 1.2)); plus an inactive variable fixed at 1 with
// objective coefficient 2 inside the LP's row. Expected total: 38.8.
struct Built {
  std::vector<VorpexVariable*> vars;
  VorpexObjective* obj;
};
Built buildThreeParts(VorpexModel& m) {
  Built b;
  auto mk = [&](VorpexVariable::DomainType t) {
    b.vars.push_back(m.createVariable(t, L"v"));
    return b.vars.back();
  };
  auto rowOf = [&](double rhs, std::initializer_list<std::pair<double, VorpexVariable*>> terms) {
    auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, rhs, L"r");
    for (auto& [a, v] : terms) c->addMonom(a, *v);
  };
  b.obj = m.createObjective(VorpexObjective::Maximize, L"o");
  auto* x = mk(VorpexVariable::Integer);
  auto* y = mk(VorpexVariable::Integer);
  auto* z = mk(VorpexVariable::Integer);
  rowOf(5, {{2, x}, {3, y}, {1, z}});
  rowOf(11, {{4, x}, {1, y}, {2, z}});
  rowOf(8, {{3, x}, {4, y}, {2, z}});
  b.obj->addMonom(5, *x);
  b.obj->addMonom(4, *y);
  b.obj->addMonom(3, *z);
  const double w[] = {5, 7, 4, 3}, v[] = {8, 11, 6, 4};
  std::vector<VorpexVariable*> k;
  for (int i = 0; i < 4; ++i) k.push_back(mk(VorpexVariable::Binary));
  rowOf(14, {{w[0], k[0]}, {w[1], k[1]}, {w[2], k[2]}, {w[3], k[3]}});
  for (int i = 0; i < 4; ++i) b.obj->addMonom(v[i], *k[i]);
  auto* x1 = mk(VorpexVariable::Continuous);
  auto* x2 = mk(VorpexVariable::Continuous);
  auto* fixed = m.createVariable(VorpexVariable::Continuous, L"fixed");
  fixed->isActive(false);
  fixed->setPrimalValue(1);
  rowOf(5, {{1, x1}, {2, x2}, {1, fixed}});
  rowOf(6, {{3, x1}, {1, x2}});
  b.obj->addMonom(1, *x1);
  b.obj->addMonom(1, *x2);
  b.obj->addMonom(2, *fixed);
  return b;
}
}  // namespace

TEST(VorpexParallel, SameObjectiveAsOneSolve) {
  SessionTestScope scope{L"vorpex-parallel"};
  scope.session->getSessionSingleton<CORE::ThreadPoolSessionSingleton>().increaseNumberOfThreadsBy(3);
  VorpexModel single(L"single"), split(L"split");
  Built a = buildThreeParts(single), b = buildThreeParts(split);
  VorpexSolverParameters p;
  std::unique_ptr<VorpexSolver> s1(CreateDefaultSolverFromRegistry());
  const VorpexSolverResult r1 = s1->solve(single, p);
  p.solveComponents = true;
  p.threads = 3;
  std::unique_ptr<VorpexSolver> s2(CreateDefaultSolverFromRegistry());
  const VorpexSolverResult r2 = s2->solve(split, p);
  ASSERT_EQ(r1.solutionStatus, SOLSTAT_OPTIMAL);
  ASSERT_EQ(r2.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r1.objectiveValue, 38.8, 1e-6);
  EXPECT_NEAR(r2.objectiveValue, 38.8, 1e-6);
  EXPECT_NEAR(b.obj->getValue(), 38.8, 1e-6);
  for (std::size_t i = 0; i < a.vars.size(); ++i)
    EXPECT_NEAR(a.vars[i]->getPrimalValue(), b.vars[i]->getPrimalValue(), 1e-6);
  EXPECT_NEAR(b.vars[7]->getPrimalValue(), 1.6, 1e-6);
  EXPECT_NEAR(b.vars[8]->getPrimalValue(), 1.2, 1e-6);
}

TEST(VorpexParallel, OneInfeasibleComponentMakesTheModelInfeasible) {
  SessionTestScope scope{L"vorpex-parallel"};
  scope.session->getSessionSingleton<CORE::ThreadPoolSessionSingleton>().increaseNumberOfThreadsBy(2);
  VorpexModel m(L"M");
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  auto* c = m.createLinearConstraint(1, VorpexLinearConstraint::geq, 3, L"c");
  c->addMonom(1, *x);
  c->addMonom(1, *x);  // 2x >= 3 with x <= 1
  auto* d = m.createLinearConstraint(1, VorpexLinearConstraint::leq, 1, L"d");
  d->addMonom(1, *y);
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *y);
  VorpexSolverParameters p;
  p.solveComponents = true;
  p.threads = 2;
  std::unique_ptr<VorpexSolver> s(CreateDefaultSolverFromRegistry());
  const VorpexSolverResult r = s->solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE);
  EXPECT_EQ(r.nbSolutions, 0u);
  // a task without a solution: the objective gets 0 and 0, the merged result
  // keeps the largest finite double as value and bound
  EXPECT_EQ(r.objectiveValue, DBL_MAX);
  EXPECT_EQ(r.objectiveBound, DBL_MAX);
  EXPECT_EQ(o->getValue(), 0.0);
  EXPECT_EQ(o->getBound(), 0.0);
}

// ------------------------------------------------------------------ disaggregator

TEST_F(ComponentsFixture, DisaggregateAndRestore) {
  auto* x = var(L"x", VorpexVariable::Continuous, 0, 4);
  auto* y = var(L"y", VorpexVariable::Continuous, 0, 100);
  auto* z = var(L"z");
  auto* eq = row(Sense::equal, 10, {{1, x}, {1, y}});
  auto* other = row(Sense::leq, 7, {{2, x}, {1, z}});
  Disaggregator d(m);
  d.disaggregate();
  EXPECT_FALSE(x->isActive());
  EXPECT_FALSE(eq->isActive());
  EXPECT_EQ(y->getLowerBnd(), 6.0);
  EXPECT_EQ(y->getUpperBnd(), 10.0);
  ASSERT_EQ(other->getNbOfMonoms(), 2u);
  EXPECT_EQ(other->getMonoms()[0].pVar, z);
  EXPECT_EQ(other->getMonoms()[1].pVar, y);
  EXPECT_EQ(other->getMonoms()[1].coefficient, -2.0);
  EXPECT_EQ(other->getRhs(), -13.0);
  // What was removed is recorded: one variable, one constraint, two non-zeros.
  auto& sv = scope.session->getSessionSingleton<CORE::CoreSuperVisor>();
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"nNO_VARIABLES", L"?"), L"1");
  EXPECT_STREQ(sv.getProfileValue(L"opt_perf_info", L"nNO_CONSTRAINTS", L"?"), L"1");
  auto& ri = scope.session->getSessionSingleton<CORE::CoreRunInformationManager>();
  EXPECT_EQ(ri.getPerformanceRunInfoValue(CORE::riAdd_nVorpex_NonZeros, CORE::CoreInt(-1)), 2);
  y->setPrimalValue(8);
  d.restore();
  EXPECT_TRUE(x->isActive());
  EXPECT_TRUE(eq->isActive());
  EXPECT_EQ(x->getPrimalValue(), 2.0);
}

// The disaggregator's four info lines come from its own unit.
TEST_F(ComponentsFixture, DisaggregatorMessagesAndSource) {
  MessageCapture cap{scope.msgMgr()};
  auto* x = var(L"x", VorpexVariable::Continuous, 0, 4);
  auto* y = var(L"y", VorpexVariable::Continuous, 0, 100);
  auto* z = var(L"z");
  row(Sense::equal, 10, {{1, x}, {1, y}});
  row(Sense::leq, 7, {{2, x}, {1, z}});
  Disaggregator d(m);
  d.disaggregate();
  y->setPrimalValue(8);
  d.restore();
  const char* const starts[] = {"starting disaggregation\n",
                                "finished disaggregation:\nvariables:   1 removed, 2 remaining\n"
                                "non-zeros:   2 removed, 2 remaining\nconstraints: 1 removed, 1 remaining\n",
                                "disaggregator took ", "disaggregator: restored 1 variables\n"};
  ASSERT_EQ(cap.entries.size(), std::size(starts));
  for (std::size_t i = 0; i < cap.entries.size(); ++i) {
    EXPECT_EQ(cap.entries[i].level, CORE::MSGMGR_INFO_LEVEL) << i;
    EXPECT_NE(cap.entries[i].text.find(starts[i]), std::string::npos) << cap.entries[i].text;
    EXPECT_EQ(cap.entries[i].file, "vorpex/vorpex_disaggregator") << i;
  }
}

TEST_F(ComponentsFixture, DisaggregatorCases) {
  // x - y = 3, x in [5, 9]: y in [2, 6].
  auto* x = var(L"x", VorpexVariable::Continuous, 5, 9);
  auto* y = var(L"y", VorpexVariable::Continuous, 0, 100);
  row(Sense::equal, 3, {{1, x}, {-1, y}});
  // 2a + b = 4: no task.
  auto* a = var(L"a", VorpexVariable::Continuous, 0, 10);
  auto* b = var(L"b", VorpexVariable::Continuous, 0, 10);
  row(Sense::equal, 4, {{2, a}, {1, b}});
  // p + q = 5 with both in the objective: no task.
  auto* p = var(L"p", VorpexVariable::Continuous, 0, 10);
  auto* q = var(L"q", VorpexVariable::Continuous, 0, 10);
  row(Sense::equal, 5, {{1, p}, {1, q}});
  // f + g = 5 with f in [0, 10] and g fixed at 2: f is fixed at 3, no task.
  auto* f = var(L"f", VorpexVariable::Continuous, 0, 10);
  auto* g = var(L"g", VorpexVariable::Continuous, 2, 2);
  auto* fg = row(Sense::equal, 5, {{1, f}, {1, g}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(1, *p);
  o->addMonom(1, *q);
  o->addMonom(1, *g);
  Disaggregator d(m);
  d.disaggregate();
  EXPECT_FALSE(x->isActive());
  EXPECT_TRUE(y->isActive());
  EXPECT_EQ(y->getLowerBnd(), 2.0);
  EXPECT_EQ(y->getUpperBnd(), 6.0);
  EXPECT_TRUE(a->isActive() && b->isActive() && p->isActive() && q->isActive());
  EXPECT_EQ(a->getLowerBnd(), 0.0);
  EXPECT_FALSE(fg->isActive());
  EXPECT_EQ(f->getLowerBnd(), 3.0);
  EXPECT_EQ(f->getUpperBnd(), 3.0);
  d.restore();
  EXPECT_FALSE(fg->isActive());
  EXPECT_TRUE(x->isActive());
}

TEST_F(ComponentsFixture, DisaggregatorChain) {
  auto* x = var(L"x", VorpexVariable::Continuous, -100, 100);
  auto* y = var(L"y", VorpexVariable::Continuous, -100, 100);
  auto* z = var(L"z", VorpexVariable::Continuous, -100, 100);
  auto* t = var(L"t", VorpexVariable::Continuous, 0, 100);
  row(Sense::equal, 1, {{1, x}, {1, y}});
  row(Sense::equal, 2, {{1, y}, {1, z}});
  auto* c = row(Sense::leq, 10, {{1, x}, {1, t}});
  Disaggregator d(m);
  d.disaggregate();
  EXPECT_FALSE(x->isActive());
  EXPECT_FALSE(y->isActive());
  // x = 1 - y = 1 - (2 - z) = z - 1: x + t <= 10 becomes z + t <= 11.
  ASSERT_EQ(c->getNbOfMonoms(), 2u);
  EXPECT_EQ(c->getMonoms()[1].pVar, z);
  EXPECT_EQ(c->getMonoms()[1].coefficient, 1.0);
  EXPECT_EQ(c->getRhs(), 11.0);
  z->setPrimalValue(5);
  d.restore();
  EXPECT_EQ(y->getPrimalValue(), -3.0);
  EXPECT_EQ(x->getPrimalValue(), 4.0);
}

TEST_F(ComponentsFixture, DisaggregatorKeepsIntegersIntegral) {
  // x integer (first, not in the objective) + y continuous = 2.5: x is not
  // eliminated through y; y is eliminated instead and x keeps integrality.
  // max z, y + z <= 3: milp gives 2.5 (x = 2, y = 0.5).
  auto* x = var(L"x", VorpexVariable::Integer, 0, 10);
  auto* y = var(L"y", VorpexVariable::Continuous, 0, 10);
  auto* z = var(L"z", VorpexVariable::Continuous, 0, 10);
  row(Sense::equal, 2.5, {{1, x}, {1, y}});
  row(Sense::leq, 3, {{1, y}, {1, z}});
  // Two integers through a fractional right-hand side: nothing eliminated.
  auto* i = var(L"i", VorpexVariable::Integer, 0, 10);
  auto* j = var(L"j", VorpexVariable::Integer, 0, 10);
  auto* ij = row(Sense::equal, 3.5, {{1, i}, {-1, j}});
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *z);
  Disaggregator d(m);
  d.disaggregate();
  EXPECT_TRUE(x->isActive());
  EXPECT_FALSE(y->isActive());
  EXPECT_EQ(x->getUpperBnd(), 2.5);
  EXPECT_TRUE(i->isActive() && j->isActive() && ij->isActive());
  ij->isActive(false);  // the rest of the model is infeasible by design; solve the first part
  i->isActive(false);
  j->isActive(false);
  VorpexSolverParameters p;
  std::unique_ptr<VorpexSolver> s(CreateDefaultSolverFromRegistry());
  const VorpexSolverResult r = s->solve(m, p);
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 2.5, 1e-6);
  d.restore();
  EXPECT_NEAR(x->getPrimalValue(), 2.0, 1e-9);
  EXPECT_NEAR(y->getPrimalValue(), 0.5, 1e-9);
}

}  // namespace vorpex_components_test
