// The derivative-free optimisers of the automatic forecast: the ran0 / ran1
// streams bit for bit against a transcription of the published routines,
// Nelder-Mead's bounded optima against scipy (SmoothingFixtures.py), and the
// behaviours the search relies on (stop rules, bound handling, seeds,
// parallel starts).
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"

#include "Utilities/AheadOptimizer/NelderMead.h"
#include "Utilities/AheadOptimizer/OptimizerFactory.h"
#include "Utilities/AheadOptimizer/ParkMillerRandom.h"
#include "Utilities/AheadOptimizer/SimulatedAnnealing.h"
#include "services/kibDefines.h"
#include <qtk/exception.h>

namespace ahead_optimizer_test {

using namespace ZFN_KIB;

namespace {

struct RandomCase {
  int seed;
  std::vector<double> ran1;
  std::vector<long long> ran0;
  std::vector<double> mixed;  // ran1, ran0, ran1, ... on one word
};
struct NMCase {
  const char* name;
  std::vector<double> start, bounds, optimum;
  double value;
};

// expected: Python transcription of ran0 / ran1, scipy 1.10 Nelder-Mead
// (SmoothingFixtures.py)
const std::vector<RandomCase> kRandom = {
#define SMOOTH_RANDOM_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_RANDOM_CASES
};
const std::vector<NMCase> kNelderMead = {
#define SMOOTH_NM_CASES
#include "SmoothingFixtures.inc"
#undef SMOOTH_NM_CASES
};

// A ForecastModel over a plain function; counts its calls.
class FunctionModel : public ForecastModel {
public:
  FunctionModel(std::size_t d, std::function<double(const std::vector<double>&)> f)
      : ForecastModel(EForecastModel::None), m_d(d), m_f(std::move(f)) {}
  double fit(const std::vector<double>& p) override {
    ++calls;
    return m_f(p);
  }
  std::uint32_t getNumberOfForecastModelParameters() const override { return static_cast<std::uint32_t>(m_d); }
  int calls = 0;

private:
  std::size_t m_d;
  std::function<double(const std::vector<double>&)> m_f;
};

double rosenbrock(const std::vector<double>& p) {
  return (1 - p[0]) * (1 - p[0]) + 100 * (p[1] - p[0] * p[0]) * (p[1] - p[0] * p[0]);
}
double quadratic(const std::vector<double>& p) {
  return (p[0] - 0.3) * (p[0] - 0.3) + 2 * (p[1] - 0.8) * (p[1] - 0.8) + (p[2] + 0.5) * (p[2] + 0.5);
}
double oneParameter(const std::vector<double>& p) { return (p[0] - 0.25) * (p[0] - 0.25) + 1.0; }
double bowl(const std::vector<double>& p) { return (p[0] - 0.3) * (p[0] - 0.3) + 2 * (p[1] - 0.8) * (p[1] - 0.8); }

}  // namespace

TEST(AheadOptimizerRandom, StreamsMatchTheTranscribedRoutines) {
  for (const RandomCase& c : kRandom) {
    std::int32_t word = c.seed;
    ParkMillerShuffle shuffle;
    for (double expected : c.ran1) EXPECT_EQ(shuffle.next(word), expected) << c.seed;
    word = c.seed;
    for (long long expected : c.ran0) EXPECT_EQ(parkMillerRan0(word), expected) << c.seed;
    // the annealing's two streams share one word
    auto model = std::make_shared<FunctionModel>(1, oneParameter);
    const std::vector<double> bounds = {0.0, 1.0};
    SimulatedAnnealing sa(model, ZFN_KIB::getGlobalKIBAllocator(), bounds);
    sa.setSeed(c.seed);
    for (std::size_t k = 0; k < c.mixed.size(); k += 2) {
      EXPECT_EQ(sa.uniform(), c.mixed[k]) << c.seed;
      EXPECT_EQ(static_cast<double>(sa.signDraw()), c.mixed[k + 1]) << c.seed;
    }
  }
}

TEST(AheadOptimizerNelderMead, ReachesScipysBoundedOptima) {
  const std::vector<std::function<double(const std::vector<double>&)>> f = {rosenbrock, quadratic};
  for (std::size_t k = 0; k < kNelderMead.size(); ++k) {
    const NMCase& c = kNelderMead[k];
    auto model = std::make_shared<FunctionModel>(c.start.size(), f[k]);
    // a value tolerance as tight as scipy's, a budget that never binds
    NelderMead nm(model, 0.1, true, 1e-16, 1e-12, ZFN_KIB::getGlobalKIBAllocator(), c.bounds);
    nm.setTimeBudget(4000000000u);
    nm.optimize(c.start, 100);
    EXPECT_EQ(nm.stopCondition, kStopErrorDifference) << c.name;
    ASSERT_EQ(nm.bestPoint.size(), c.optimum.size()) << c.name;
    for (std::size_t j = 0; j < c.optimum.size(); ++j) EXPECT_NEAR(nm.bestPoint[j], c.optimum[j], 1e-6) << c.name;
    EXPECT_NEAR(nm.bestValue, c.value, 1e-12) << c.name;
    EXPECT_EQ(nm.bestValue, f[k]({nm.bestPoint.begin(), nm.bestPoint.end()})) << c.name;
    // the distribution fits' tolerances stop earlier, on the value
    NelderMead loose(model, 0.1, true, 1e-10, 1e-12, ZFN_KIB::getGlobalKIBAllocator(), c.bounds);
    loose.setTimeBudget(4000000000u);
    loose.optimize(c.start, 100);
    EXPECT_NEAR(loose.bestValue, c.value, 1e-9) << c.name;
    EXPECT_GE(nm.evaluations, 10u) << c.name;
  }
}

TEST(AheadOptimizerNelderMead, StopRulesAndSeed) {
  const std::vector<double> bounds = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  auto run = [&](std::uint32_t budget, int seed) {
    auto model = std::make_shared<FunctionModel>(3, quadratic);
    auto nm = OptimizerFactory(ZFN_KIB::getGlobalKIBAllocator())
                  .createOptimizer(EOptimizationType::NelderMead, model, bounds);
    nm->setSeed(seed);
    nm->setTimeBudget(budget);
    nm->optimize({0.5, 0.5, 0.5}, 1);
    return std::make_pair(nm, model->calls);
  };
  // a used-up budget ends after the first iteration: 4 starting vertices,
  // one reflection and at most one more point
  const auto [stopped, calls] = run(0, 1);
  EXPECT_EQ(stopped->stopCondition, kStopExecutionTime);
  EXPECT_LE(stopped->evaluations, 6u);
  EXPECT_GE(stopped->evaluations, 5u);
  EXPECT_GE(calls, static_cast<int>(stopped->evaluations));
  // the seed changes nothing
  const auto a = run(4000000000u, 1), b = run(4000000000u, 99);
  EXPECT_EQ(a.first->bestPoint, b.first->bestPoint);
  EXPECT_EQ(a.first->evaluations, b.first->evaluations);
  EXPECT_EQ(a.first->stopCondition, kStopErrorDifference);
  // no parameter: the start stands
  auto none = std::make_shared<FunctionModel>(0, [](const std::vector<double>&) { return 3.0; });
  const std::vector<double> noBounds;
  NelderMead nm(none, 0.1, true, 1e-4, 1e-5, ZFN_KIB::getGlobalKIBAllocator(), noBounds);
  nm.optimize({}, 1);
  EXPECT_EQ(nm.bestValue, 3.0);
  EXPECT_EQ(nm.evaluations, 1u);
  // no finite error anywhere: no value test is ever met. NaN errors shrink
  // the simplex onto its best vertex, so the coordinates end the search;
  // infinite ones keep reflecting it, so the time budget ends it
  auto nan = std::make_shared<FunctionModel>(2, [](const std::vector<double>&) { return std::nan(""); });
  const std::vector<double> square = {0.0, 1.0, 0.0, 1.0};
  NelderMead lost(nan, 0.1, true, 1e-4, 1e-5, ZFN_KIB::getGlobalKIBAllocator(), square);
  lost.setTimeBudget(4000000000u);
  lost.optimize({0.5, 0.5}, 1);
  EXPECT_EQ(lost.stopCondition, kStopErrorDifference);
  EXPECT_GT(lost.evaluations, 9u);
  auto far = std::make_shared<FunctionModel>(2, [](const std::vector<double>&) { return HUGE_VAL; });
  const std::vector<double> wide = {-1e6, 1e6, -1e6, 1e6};
  NelderMead burnt(far, 0.1, true, 1e-4, 1e-5, ZFN_KIB::getGlobalKIBAllocator(), wide);
  burnt.setTimeBudget(2000);
  burnt.optimize({0.3, 0.6}, 1);
  EXPECT_EQ(burnt.stopCondition, kStopExecutionTime);
  EXPECT_GE(burnt.elapsedTime, 2000.0);
  // one parameter: two vertices whose centroid is their mean, so the
  // reflection lands on the best vertex and the simplex collapses there;
  // the search still ends, no worse than its start
  auto line = std::make_shared<FunctionModel>(1, oneParameter);
  const std::vector<double> unit = {0.0, 1.0};
  NelderMead one(line, 0.1, true, 1e-4, 1e-5, ZFN_KIB::getGlobalKIBAllocator(), unit);
  one.setTimeBudget(4000000000u);
  one.optimize({0.7}, 1);
  EXPECT_EQ(one.stopCondition, kStopErrorDifference);
  EXPECT_LE(one.bestValue, oneParameter({0.6}));
  EXPECT_GE(one.bestPoint[0], 0.0);
}

TEST(AheadOptimizerNelderMead, ReorderPutsBestInSlotOneAndWorstInSlotZero) {
  std::vector<NelderMead::Vertex> s = {{0.1, 5.0}, {0.2, 7.0}, {0.3, 1.0}, {0.4, 3.0}};
  double lo = 5.0, hi = 5.0;
  NelderMead::reorderSimplex(s, lo, hi);
  EXPECT_EQ(s[NelderMead::kBestSlot].back(), 1.0);
  EXPECT_EQ(s[NelderMead::kWorstSlot].back(), 7.0);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 7.0);
}

TEST(AheadOptimizerAnnealing, StopsBoundsAndSeeds) {
  const std::vector<double> bounds = {0.0, 1.0, 0.0, 1.0};
  auto make = [&](std::uint32_t rejections, std::function<double(const std::vector<double>&)> f) {
    auto model = std::make_shared<FunctionModel>(2, std::move(f));
    return std::make_shared<SimulatedAnnealing>(model, ZFN_KIB::getGlobalKIBAllocator(), bounds, rejections);
  };
  // iteration limit 1: one move, two evaluations
  auto one = make(0, bowl);
  one->setSeed(5);
  one->optimize({0.5, 0.5}, 1);
  EXPECT_EQ(one->stopCondition, kStopMaxIteration);
  EXPECT_EQ(one->evaluations, 2u);
  // same seed, start and model: the same walk
  auto a = make(0, bowl), b = make(0, bowl);
  a->setSeed(42);
  b->setSeed(42);
  std::vector<double> sa(2), sb(2);
  a->getRandomPoint(sa, 2);
  b->getRandomPoint(sb, 2);
  EXPECT_EQ(sa, sb);
  for (double v : sa) {
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  a->optimize(sa, 200);
  b->optimize(sb, 200);
  EXPECT_EQ(a->bestPoint, b->bestPoint);
  EXPECT_EQ(a->bestValue, b->bestValue);
  EXPECT_EQ(a->evaluations, 200u);
  // from the minimum of a steep function every move is rejected: limit L
  // stops on the (L+1)-th rejection
  auto steep =
      make(3, [](const std::vector<double>& p) { return 1e6 * (std::fabs(p[0] - 0.5) + std::fabs(p[1] - 0.5)); });
  steep->setSeed(7);
  steep->optimize({0.5, 0.5}, 1000);
  EXPECT_EQ(steep->stopCondition, kStopConsecutiveRejection);
  EXPECT_EQ(steep->evaluations, 5u);
  // moves that would cross a bound go halfway toward it
  // (every point better than the last, so the best point is the moved one)
  auto edge = make(0, [n = 0](const std::vector<double>&) mutable { return -static_cast<double>(n++); });
  edge->setSeed(3);
  edge->optimize({0.02, 0.98}, 2);
  EXPECT_TRUE(edge->bestPoint[0] == 0.01 || std::fabs(edge->bestPoint[0] - 0.12) < 1e-15) << edge->bestPoint[0];
  EXPECT_TRUE(edge->bestPoint[1] == 0.99 || std::fabs(edge->bestPoint[1] - 0.88) < 1e-15) << edge->bestPoint[1];
  // a zero budget is refused and leaves the budget
  EXPECT_THROW(edge->setTimeBudget(0), qtk::exception);
  EXPECT_EQ(edge->timeBudget, 1000000u);
}

TEST(AheadOptimizerParallel, EarliestOfEqualBestsWinsAndNoChildIsAnError) {
  const std::vector<double> bounds = {0.0, 1.0};
  auto parent = OptimizerFactory(ZFN_KIB::getGlobalKIBAllocator())
                    .createOptimizer(EOptimizationType::SimulatedAnnealing,
                                     std::make_shared<FunctionModel>(1, oneParameter), bounds);
  std::vector<std::shared_ptr<ForecastOptimizer>> children;
  for (int i = 0; i < 3; ++i) {
    // a flat function: every child's best is its start's value
    auto child = OptimizerFactory(ZFN_KIB::getGlobalKIBAllocator())
                     .createOptimizer(EOptimizationType::SimulatedAnnealing,
                                      std::make_shared<FunctionModel>(
                                          1, [](const std::vector<double>& p) { return p[0] < 0.5 ? 1.0 : 2.0; }),
                                      bounds, 1e-9, 0);
    child->setSeed(10 + i);
    parent->addOptimizerJob(child, {i == 0 ? 0.9 : 0.1}, 3);
    children.push_back(child);
  }
  parent->parallelOptimize();
  EXPECT_EQ(parent->bestValue, 1.0);
  EXPECT_EQ(parent->bestPoint, children[1]->bestPoint);
  EXPECT_EQ(parent->evaluations, children[1]->evaluations);
  auto empty = OptimizerFactory(ZFN_KIB::getGlobalKIBAllocator())
                   .createOptimizer(EOptimizationType::SimulatedAnnealing,
                                    std::make_shared<FunctionModel>(1, oneParameter), bounds);
  EXPECT_THROW(empty->parallelOptimize(), qtk::exception);
}

// Every optimiser owns its sub-allocator below the factory's allocator; the
// parent's children run as its job nodes, and every node held its best point.
TEST(AheadOptimizerParallel, OwnAllocatorsAndChildJobs) {
  const std::vector<double> bounds = {0.0, 1.0};
  ZFN_KIB::KIBSubAllocator caller("AheadOptimizerTestCaller");
  OptimizerFactory factory(caller.get());
  std::shared_ptr<ForecastOptimizer> parent;
  std::vector<std::shared_ptr<ForecastOptimizer>> children;
  const std::vector<std::string> allocators = zfntest::allocatorsOf([&] {
    parent = factory.createOptimizer(EOptimizationType::SimulatedAnnealing,
                                     std::make_shared<FunctionModel>(1, oneParameter), bounds);
    for (int i = 0; i < 2; ++i) {
      children.push_back(factory.createOptimizer(EOptimizationType::NelderMead,
                                                 std::make_shared<FunctionModel>(1, oneParameter), bounds));
      parent->addOptimizerJob(children.back(), {0.2 + 0.5 * i}, 50);
    }
  });
  ASSERT_TRUE(parent);
  EXPECT_EQ(std::count(allocators.begin(), allocators.end(), "aheadOptimizerThreadAllocator"), 3);
  zfnhost::test::setCoreHint(4);
  const auto jobs = zfntest::jobsOf([&] { parent->parallelOptimize(); });
  zfnhost::test::reloadEnvironment();
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_TRUE(zfntest::hasJob(jobs, "OptimizerJobNode"));
  EXPECT_LT(parent->bestValue, 1.01);
  children.push_back(parent);
  for (const auto& o : children) {
    EXPECT_STREQ(o->allocator().name(), "aheadOptimizerThreadAllocator");
    EXPECT_EQ(o->allocator().parent(), &caller.get());
    EXPECT_GT(o->allocator().peak_bytes(), 0u);
    EXPECT_GT(o->allocator().bytes_in_use(), 0u);  // the best point and stop text
  }
}

// A parent with one child runs it in a job of its context too: one
// "OptimizerJobNode" in "context-ahead".
TEST(AheadOptimizerParallel, LoneChildRunsInAJob) {
  const std::vector<double> bounds = {0.0, 1.0};
  auto parent = OptimizerFactory(ZFN_KIB::getGlobalKIBAllocator())
                    .createOptimizer(EOptimizationType::SimulatedAnnealing,
                                     std::make_shared<FunctionModel>(1, oneParameter), bounds);
  auto child =
      OptimizerFactory(ZFN_KIB::getGlobalKIBAllocator())
          .createOptimizer(EOptimizationType::NelderMead, std::make_shared<FunctionModel>(1, oneParameter), bounds);
  parent->addOptimizerJob(child, {0.2}, 50);
  const auto jobs = zfntest::jobsOf([&] { parent->parallelOptimize("context-ahead"); });
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].method, "OptimizerJobNode");
  EXPECT_EQ(jobs[0].context, "context-ahead");
  EXPECT_EQ(parent->bestValue, child->bestValue);
  EXPECT_LT(parent->bestValue, 1.01);
}

}  // namespace ahead_optimizer_test
