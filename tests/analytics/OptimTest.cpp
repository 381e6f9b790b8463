// The optimizer: solve loop, directions, line searches (plain and
// orthant-wise) and numerical gradients. Expected minima: scipy.optimize
// (OptimScipyFixtures.inc).
#include "Utilities/EigenCommon/EigenCommon.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include <Eigen/QR>
#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"

#include "Utilities/Matrix/DSMatrix.h"
#include "Utilities/Optimization/GradientUtil.h"
#include "Utilities/Optimization/NewtonLogistic.h"
#include "Utilities/Optimization/Solver.h"
#include "services/kibDefines.h"

namespace optim_test {

using namespace ZFN_KIB;

namespace {

#include "OptimScipyFixtures.inc"

struct Rosenbrock {
  int evaluations = 0;
  void updateObjective(State& s) {
    ++evaluations;
    const double a = s.point[0], b = s.point[1];
    s.value = 100 * (b - a * a) * (b - a * a) + (1 - a) * (1 - a);
  }
  void updateGradient(State& s) {
    const double a = s.point[0], b = s.point[1];
    s.gradient.resize(2);
    s.gradient[0] = -400 * a * (b - a * a) - 2 * (1 - a);
    s.gradient[1] = 200 * (b - a * a);
  }
};

struct LogLoss {
  void updateObjective(State& s) const {
    double f = 0;
    for (int i = 0; i < kLogN; ++i) {
      double z = 0;
      for (int j = 0; j < kLogP; ++j) z += kLogA[i * kLogP + j] * s.point[j];
      f += (z > 0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z))) - kLogY[i] * z;
    }
    s.value = f;
  }
  void updateGradient(State& s) const {
    s.gradient.assign(kLogP, 0.0);
    for (int i = 0; i < kLogN; ++i) {
      double z = 0;
      for (int j = 0; j < kLogP; ++j) z += kLogA[i * kLogP + j] * s.point[j];
      const double r = 1 / (1 + std::exp(-z)) - kLogY[i];
      for (int j = 0; j < kLogP; ++j) s.gradient[j] += r * kLogA[i * kLogP + j];
    }
  }
};

// f(x) = -x (linear, unbounded below) along any direction.
struct Linear {
  void updateObjective(State& s) const { s.value = -s.point[0]; }
  void updateGradient(State& s) const { s.gradient.assign(1, -1.0); }
};

OptimParam tight() {
  OptimParam p;
  p.tolerance2 = 1e-14;
  p.tolerance1 = 1e-9;
  p.maxIterations = 5000;
  return p;
}

}  // namespace

TEST(OptimSolver, RosenbrockAgainstScipy) {
  // expected: scipy.optimize.minimize(rosen, [-1.2, 1], method="BFGS")
  for (int method : {3, 4}) {
    Rosenbrock f;
    Solver<Rosenbrock> s;
    ASSERT_TRUE(s.init(f, {-1.2, 1.0}, getGlobalKIBAllocator(), tight(), method, 0, 0));
    int it = 0;
    const int status = s.solve(it);
    EXPECT_EQ(status, 0) << method;
    EXPECT_NEAR(s.result().point[0], kRosenX[0], 1e-6) << method;
    EXPECT_NEAR(s.result().point[1], kRosenX[1], 1e-6) << method;
    EXPECT_NEAR(s.getObj(), kRosenF, 1e-10);
    EXPECT_EQ(s.result().valueHistory.size(), static_cast<std::size_t>(it + 1));
  }
}

TEST(OptimSolver, LogisticLossAgainstScipy) {
  // expected: scipy.optimize.minimize(..., method="L-BFGS-B")
  struct Case {
    int method, lineSearch, convergence;
  } cases[] = {{4, 0, 0}, {3, 0, 0}, {4, 1, 0}, {0, 0, 0}, {6, 0, 0}, {5, 0, 0}};
  for (const Case& c : cases) {
    LogLoss f;
    Solver<LogLoss> s;
    OptimParam p = tight();
    ASSERT_TRUE(
        s.init(f, std::vector<double>(kLogP, 0.0), getGlobalKIBAllocator(), p, c.method, c.lineSearch, c.convergence));
    const int status = s.solve();
    EXPECT_TRUE(status == 0 || status == 1) << c.method << " status " << status;
    EXPECT_NEAR(s.getObj(), kLogF, 1e-7) << c.method;
    for (int j = 0; j < kLogP; ++j) EXPECT_NEAR(s.result().point[j], kLogW[j], 2e-4) << c.method << " " << j;
  }
}

TEST(OptimSolver, LogisticLossWithL1AgainstScipy) {
  // expected: scipy L-BFGS-B on the split-variable form, lambda = 4, the
  // intercept (coordinate 0) not penalised.
  for (int method : {6, 5}) {
    for (int lineSearch : {0, 1}) {
      LogLoss f;
      Solver<LogLoss> s;
      OptimParam p = tight();
      p.l1Weight = kLogLambda;
      p.l1Begin = 1;
      ASSERT_TRUE(s.init(f, std::vector<double>(kLogP, 0.0), getGlobalKIBAllocator(), p, method, lineSearch, 0));
      const int status = s.solve();
      EXPECT_TRUE(status == 0 || status == 1) << status;
      EXPECT_NEAR(s.getObj(), kLogF1, 1e-6) << method << lineSearch;
      for (int j = 0; j < kLogP; ++j)
        EXPECT_NEAR(s.result().point[j], kLogW1[j], 1e-3) << method << " " << lineSearch << " " << j;
      EXPECT_EQ(s.result().point[3], 0.0);  // the zero coefficient is exactly 0
    }
  }
}

TEST(OptimSolver, StatusesAndParameterChecks) {
  Rosenbrock f;
  Solver<Rosenbrock> none;
  EXPECT_EQ(none.solve(), -1);
  for (auto tweak : {+[](OptimParam& p) { p.historySize = 2; }, +[](OptimParam& p) { p.stepFactor = 1.0; },
                     +[](OptimParam& p) { p.growFactor = 1.0; }, +[](OptimParam& p) { p.sufficientDecrease = 0; }}) {
    OptimParam p;
    tweak(p);
    Solver<Rosenbrock> s;
    EXPECT_FALSE(s.init(f, {0.0, 0.0}, getGlobalKIBAllocator(), p, 4, 0, 0));
    EXPECT_EQ(s.solve(), -1);
  }
  OptimParam one;
  one.maxIterations = 1;
  LogLoss lf;
  Solver<LogLoss> s1;
  ASSERT_TRUE(s1.init(lf, std::vector<double>(kLogP, 0.0), getGlobalKIBAllocator(), one, 4, 0, 0));
  int it = 0;
  EXPECT_EQ(s1.solve(it), 3);
  EXPECT_EQ(it, 1);
  // A Newton direction the objective cannot give: status 5, no history.
  Solver<Rosenbrock> sn;
  ASSERT_TRUE(sn.init(f, {0.0, 0.0}, getGlobalKIBAllocator(), OptimParam(), 1, 0, 0));
  EXPECT_EQ(sn.solve(), 5);
  EXPECT_TRUE(sn.result().valueHistory.empty());
}

TEST(OptimLineSearch, WolfeOnAnUnboundedLineGivesUpWithTheStartPoint) {
  Linear f;
  State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
  cur.setThinDim(1);
  cur.point[0] = 2;
  f.updateObjective(cur);
  f.updateGradient(cur);
  cur.direction[0] = 1;
  WolfeRule<Linear> rule(20, nullptr, 2);
  EXPECT_EQ(rule.forward(f, prev, cur), 2);
  EXPECT_EQ(cur.point[0], 2.0);
  EXPECT_EQ(cur.value, -2.0);
  // An ascent direction is refused before any trial.
  cur.direction[0] = -1;
  EXPECT_EQ(rule.forward(f, prev, cur), 1);
  ArmijoRule<Linear> armijo(20, nullptr, 2);
  EXPECT_EQ(armijo.forward(f, prev, cur), 1);
}

// The conjugate-gradient (tolerant) mode: a search that runs out of trials is
// a failure, not a silent "accepted" start point.
TEST(OptimLineSearch, TolerantModeReportsAnExhaustedSearch) {
  Rosenbrock f;
  State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
  cur.setThinDim(2);
  cur.point = {-1.2, 1.0};
  f.updateObjective(cur);
  f.updateGradient(cur);
  cur.direction = {cur.gradient[0], cur.gradient[1]};  // ascent
  const double f0 = cur.value;
  WolfeRule<Rosenbrock> wolfe(50, nullptr, 1);
  EXPECT_EQ(wolfe.forward(f, prev, cur), 1);
  EXPECT_EQ(cur.value, f0);
  EXPECT_EQ(cur.point[0], -1.2);
  ArmijoRule<Rosenbrock> armijo(50, nullptr, 1);
  EXPECT_EQ(armijo.forward(f, prev, cur), 1);
  EXPECT_EQ(cur.point[1], 1.0);
  // The solver then stops with status 1 instead of reporting convergence.
  Solver<Rosenbrock> s;
  OptimParam p;
  p.maxIterations = 3;
  ASSERT_TRUE(s.init(f, {-1.2, 1.0}, getGlobalKIBAllocator(), p, 2, 0, 0));
  const int status = s.solve();
  EXPECT_NE(status, 0);
}

// Hand-checked against the definitions: ConvPar compares every coordinate's
// change with tol (|x| + 1e-8), ConvAbsDiff the absolute change of the value.
TEST(OptimConvergence, ParameterAndAbsoluteDifferenceTests) {
  struct Case {
    std::vector<double> x0, x1;
    double f0, f1, tol;
    bool par, absDiff;
  } cases[] = {
      {{}, {}, 1.0, 5.0, 0.1, true, false},                    // empty point settled; value moved by 4
      {{1.0, 2.0}, {1.05, 2.1}, 3.0, 3.05, 0.1, true, true},   // within 10% of |x1| each
      {{1.0, 2.0}, {1.05, 2.5}, 3.0, 3.2, 0.1, false, false},  // second coordinate moved by 0.5 > 0.25
      {{0.0}, {1e-9}, 0.0, 0.0, 0.2, true, true},              // near zero: 1e-9 <= (1e-9 + 1e-8) 0.2
      {{0.0}, {1e-8}, 1.0, 1.5, 0.5, true, true},              // the bound is inclusive
      {{0.0}, {1e-8}, 1.0, 1.5, 0.4, false, false},
  };
  for (const Case& c : cases) {
    State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
    prev.setThinDim(static_cast<std::uint32_t>(c.x0.size()));
    cur.setThinDim(static_cast<std::uint32_t>(c.x1.size()));
    prev.point.assign(c.x0.begin(), c.x0.end());
    cur.point.assign(c.x1.begin(), c.x1.end());
    prev.value = c.f0;
    cur.value = c.f1;
    EXPECT_EQ(ConvPar(c.tol).testConvergence(prev, cur), c.par) << c.tol << " " << c.x1.size();
    EXPECT_EQ(ConvAbsDiff(c.tol).testConvergence(prev, cur), c.absDiff) << c.tol << " " << c.f1;
  }
}

TEST(OptimConvergence, ParameterRecordCheck) {
  OptimParam p;
  EXPECT_TRUE(p.CheckAllPositive());
  p.l1Weight = 0;  // the ninth value may be 0
  p.mode = -7;     // the mode is not checked
  EXPECT_TRUE(p.CheckAllPositive());
  p.tolerance3 = std::nan("");  // a comparison fails only when 0 >= value
  EXPECT_TRUE(p.CheckAllPositive());
  for (auto tweak : {+[](OptimParam& q) { q.tolerance1 = 0; }, +[](OptimParam& q) { q.initialStep = -1; },
                     +[](OptimParam& q) { q.l1Weight = -1e-12; }, +[](OptimParam& q) { q.l1Divisor = 0; },
                     +[](OptimParam& q) { q.maxIterations = 0; }, +[](OptimParam& q) { q.historySize = 0; },
                     +[](OptimParam& q) { q.curvature = 0; }}) {
    OptimParam q;
    tweak(q);
    EXPECT_FALSE(q.CheckAllPositive());
  }
}

// f(x) = (x - 0.51)^2 from 0 along +1: the unit step decreases f enough, but
// its slope 0.98 exceeds 0.9 |f'(0)| = 0.918, so only the weak Wolfe test
// takes it.
TEST(OptimLineSearch, SettableWolfeAndStepMembers) {
  struct Quadratic {
    int evaluations = 0;
    void updateObjective(State& s) {
      ++evaluations;
      s.value = (s.point[0] - 0.51) * (s.point[0] - 0.51);
    }
    void updateGradient(State& s) const { s.gradient.assign(1, 2 * (s.point[0] - 0.51)); }
  };
  auto start = [](Quadratic& f, State& cur) {
    cur.setThinDim(1);
    cur.point[0] = 0;
    f.updateObjective(cur);
    f.updateGradient(cur);
    cur.direction[0] = 1;
  };
  for (bool weak : {false, true}) {
    Quadratic f;
    State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
    start(f, cur);
    WolfeRule<Quadratic> rule(20, nullptr, 2);
    rule.weakWolfe = weak;
    ASSERT_EQ(rule.forward(f, prev, cur), 0) << weak;
    if (weak) {
      EXPECT_EQ(cur.point[0], 1.0);
      EXPECT_EQ(f.evaluations, 2);
    } else {
      EXPECT_LT(cur.point[0], 1.0);
      EXPECT_LE(std::fabs(cur.gradient[0]), 0.9 * 1.02);
    }
  }
  // A first step beyond maxStep gives up with 2 before any trial.
  Quadratic f;
  State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
  start(f, cur);
  WolfeRule<Quadratic> capped(20, nullptr, 2);
  capped.maxStep = 0.5;
  EXPECT_EQ(capped.forward(f, prev, cur), 2);
  EXPECT_EQ(f.evaluations, 1);
  EXPECT_EQ(cur.point[0], 0.0);
  // Backtracking with the initial step at minStep performs no trial.
  ArmijoRule<Quadratic> armijo(20, nullptr, 2, 0.5, 1.0);
  armijo.minStep = 1.0;
  EXPECT_EQ(armijo.forward(f, prev, cur), 1);
  EXPECT_EQ(f.evaluations, 1);
  armijo.minStep = 0.6;  // one trial at 1, accepted
  EXPECT_EQ(armijo.forward(f, prev, cur), 0);
  EXPECT_EQ(cur.point[0], 1.0);
  // A sectioning that needs a bracket shorter than minStep gives up with the
  // start point restored.
  Quadratic g;
  State prev2(getGlobalKIBAllocator()), cur2(getGlobalKIBAllocator());
  start(g, cur2);
  WolfeRule<Quadratic> coarse(20, nullptr, 2);
  coarse.minStep = 2.0;
  EXPECT_EQ(coarse.forward(g, prev2, cur2), 1);
  EXPECT_EQ(cur2.point[0], 0.0);
}

// One BFGS update from H = I after the step from (0, 0), gradient g0, to x1,
// gradient g1, along the direction d; the new state in `to`.
void bfgsFromIdentity(const OptimVector& g0, const OptimVector& x1, const OptimVector& g1, const OptimVector& d,
                      State& to) {
  State from(getGlobalKIBAllocator());
  from.point = {0.0, 0.0};
  from.gradient = g0;
  to.setThinDim(2);
  to.inverseHessian = {1, 0, 0, 1};
  to.point = x1;
  to.gradient = g1;
  to.direction = d;
  ASSERT_TRUE(QuasiNewtonBFGS().updateDirection(from, to));
}

// L-BFGS stores every pair but one of s.y = 0, negative curvature included,
// and scales by y's / y'y of the pair just stored. By hand, m = 3, from (0, 0)
// with gradient (1, 2) to (1, 0) with gradient (0.5, 2): s = (1, 0),
// y = (-0.5, 0), y's = -0.5, y'y = 0.25; from d = -g = (-0.5, -2) the
// backward pass gives alpha = s.d / y's = 1 and d = (0, -2), the scale
// y's / y'y = -2 gives (0, 4), the forward pass beta = y.d / y's = 0 and
// d = (1, 4). A pair of s.y = 0 (y = (0, 0.5)) is not stored: d = -g.
TEST(OptimDirections, LbfgsStoresPairsOfAnyCurvatureButZero) {
  const struct {
    double g1x, g1y;
    int stored;
    double dx, dy;
  } cases[] = {{0.5, 2.0, 1, 1.0, 4.0}, {1.0, 2.5, 0, -1.0, -2.5}};
  for (const auto& c : cases) {
    QuasiNewtonLBFGS lbfgs;
    State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
    cur.setThinDim(2);
    cur.memorySize = 3;
    cur.gradient = {1.0, 2.0};
    EXPECT_TRUE(lbfgs.updateDirection(prev, cur));
    EXPECT_EQ(cur.direction, (OptimVector{-1.0, -2.0}));
    prev = cur;
    cur.point = {1.0, 0.0};
    cur.gradient = {c.g1x, c.g1y};
    EXPECT_TRUE(lbfgs.updateDirection(prev, cur));
    EXPECT_EQ(cur.pairsStored, c.stored) << c.g1x;
    EXPECT_EQ(cur.direction, (OptimVector{c.dx, c.dy})) << c.g1x;
  }
}

// Which curvature pairs update the BFGS inverse Hessian (from H = I,
// s = (1, 0), y = (y0, y1), the last direction (dd, 0)): |s.y| above 1e-6
// after a direction with d.d above 1e-12, whatever y.y and the sign of s.y.
// By hand, s.y = 2e-6 with y = (2e-6, 0) gives H00 = 1 + (2e-6 + 4e-12) /
// 4e-12 - 2 = 5e5, s.y = -2e-6 gives H00 = 1 + (-2e-6 + 4e-12) / 4e-12 - 2 =
// -5e5, and s.y = -0.5 gives H = diag(-2, 1) (a = (-0.5 + 0.25) / 0.25 = -1,
// H00 = 1 - 1 - 2). |s.y| of 1e-6 or below, s.y = 0 among them, or a zero
// last direction leave H as it is (s.y = -5e-7 and 1e-6 among them).
TEST(OptimDirections, BfgsAppliesPairsOfCurvatureBeyond1e6) {
  const struct {
    double y0, y1, dd;
    bool applied;
    double h00;
  } cases[] = {{2e-6, 0, 1, true, 5e5},   {1e-5, 3.2e5, 1, true, std::nan("")},
               {1e-6, 0, 1, false, 1},    {2e-6, 0, 1e-13, false, 1},
               {-2e-6, 0, 1, true, -5e5}, {-5e-7, 0, 1, false, 1},
               {0, 0.5, 1, false, 1},     {-0.5, 0, 1, true, -2}};
  for (const auto& c : cases) {
    // a step s = (1, 0) from (0, 0) with gradients (1, 0.1) -> (1 + y0, 0.1 + y1)
    State to(getGlobalKIBAllocator());
    bfgsFromIdentity({1.0, 0.1}, {1.0, 0.0}, {1.0 + c.y0, 0.1 + c.y1}, {std::sqrt(c.dd), 0.0}, to);
    EXPECT_EQ(to.inverseHessian != (OptimVector{1, 0, 0, 1}), c.applied) << c.y0 << " " << c.y1 << " " << c.dd;
    if (!std::isnan(c.h00)) {
      EXPECT_NEAR(to.inverseHessian[0], c.h00, 1e-4) << c.y0;
    }
    if (!c.applied) {
      EXPECT_EQ(to.direction, (OptimVector{-to.gradient[0], -to.gradient[1]}));
    }
  }
  // the pair of s.y = -0.5 applied: d = -H g = (2 (1 - 0.5), -0.1)
  State to(getGlobalKIBAllocator());
  bfgsFromIdentity({1.0, 0.1}, {1.0, 0.0}, {0.5, 0.1}, {1.0, 0.0}, to);
  EXPECT_EQ(to.inverseHessian, (OptimVector{-2, 0, 0, 1}));
  EXPECT_EQ(to.direction, (OptimVector{1.0, -0.1}));
}

TEST(OptimDirections, PseudoGradient) {
  OptimVector pg(5);
  impl_kib::updateGradient({1.0, 0.5, -3.0, 3.0, 0.2}, {0.0, 0.0, 0.0, 0.0, 0.0}, 1.0, 1, 4, pg);
  EXPECT_EQ(pg, (OptimVector{1.0, 0.0, -2.0, 2.0, 0.2}));
  impl_kib::updateGradient({1.0, 1.0}, {-1.0, 2.0}, 0.5, 0, 2, pg);
  EXPECT_EQ(pg, (OptimVector{0.5, 1.5}));
}

// The first search of an orthant-wise solve: the start state is copied into
// previous before init, and init penalises every coordinate in the value
// and the pseudo-gradient, the intercept of l1Begin 1 too; the trials
// penalise the range [1, 3) only. By hand, lambda 2 at (5, 1, -1) with a
// zero objective: f0 = 2 (5 + 1 + 1) = 14, pg = (2, 2, -2); along
// d = (-1, 0.1, 0), d.pg = -1.8 is a descent (without the intercept's
// penalty it would be +0.2, an ascent), and the unit trial (4, 1.1, -1)
// has value 2 (1.1 + 1) = 4.2 <= 14.
TEST(OptimLineSearch, OrthantWiseInitPenalisesEveryCoordinateOfTheFirstValue) {
  struct Zero {
    void updateObjective(State& s) const { s.value = 0; }
    void updateGradient(State& s) const { s.gradient.assign(s.point.size(), 0.0); }
  } f;
  struct Rule {
    const char* name;
    std::function<int(State&, State&)> forward;
  };
  OrthantWiseArmijo<Zero> armijo(10, nullptr, 2.0, 1, 0);
  OrthantWiseWolfe<Zero> wolfe(10, nullptr, 2.0, 1, 0);
  OrthantWiseFixedStep<Zero> fixed(10, nullptr, 1.0, 2.0, 1, 0);
  const Rule rules[] = {{"Armijo", [&](State& p, State& c) { return armijo.forward(f, p, c); }},
                        {"Wolfe", [&](State& p, State& c) { return wolfe.forward(f, p, c); }},
                        {"fixed step", [&](State& p, State& c) { return fixed.forward(f, p, c); }}};
  for (const Rule& r : rules) {
    State prev(getGlobalKIBAllocator()), cur(getGlobalKIBAllocator());
    cur.setThinDim(3);
    cur.point = {5.0, 1.0, -1.0};
    cur.value = 0;
    cur.gradient = {0.0, 0.0, 0.0};
    cur.direction = {-1.0, 0.1, 0.0};
    EXPECT_EQ(r.forward(prev, cur), 0) << r.name;
    EXPECT_EQ(prev.value, 0.0) << r.name;  // copied before init
    EXPECT_EQ(prev.point, (OptimVector{5.0, 1.0, -1.0})) << r.name;
    EXPECT_EQ(cur.point, (OptimVector{4.0, 1.1, -1.0})) << r.name;
    EXPECT_DOUBLE_EQ(cur.value, 4.2) << r.name;
  }
  EXPECT_EQ(armijo.pseudoGradient(), (OptimVector{0.0, 2.0, -2.0}));  // at the accepted point, range [1, 3)
}

TEST(OptimGradients, FiniteDifferencesRestoreThePointExactly) {
  Rosenbrock f;
  for (std::uint64_t threads : {std::uint64_t(1), std::uint64_t(4)}) {
    State s(getGlobalKIBAllocator());
    s.setThinDim(2);
    s.point = {0.1 + 0.2, -4.0};  // 0.30000000000000004
    f.updateObjective(s);
    const double f0 = s.value;
    const OptimVector x0 = s.point;
    Rosenbrock exact;
    State e(getGlobalKIBAllocator());
    e.point = x0;
    exact.updateGradient(e);
    GradientUtil::centralDifferenceGradient(f, s, threads, getGlobalKIBAllocator(), 1e-6);
    EXPECT_EQ(s.point, x0);
    EXPECT_EQ(s.value, f0);
    EXPECT_NEAR(s.gradient[0], e.gradient[0], 1e-4 * std::fabs(e.gradient[0]));
    EXPECT_NEAR(s.gradient[1], e.gradient[1], 1e-4 * std::fabs(e.gradient[1]));
    GradientUtil::forwardDifferenceGradient(f, s, threads, getGlobalKIBAllocator(), 1e-7);
    EXPECT_EQ(s.point, x0);
    EXPECT_NEAR(s.gradient[1], e.gradient[1], 1e-3 * std::fabs(e.gradient[1]));
    GradientUtil::differenceToGradient(f, s, threads, getGlobalKIBAllocator());
    EXPECT_EQ(s.point, x0);
    EXPECT_NEAR(s.gradient[0], e.gradient[0], 1e-3 * std::fabs(e.gradient[0]) + 1e-3);
  }
  // The jobs of each scheme show the step they difference with.
  zfnhost::test::setCoreHint(4);
  State p(getGlobalKIBAllocator());
  p.setThinDim(2);
  p.point = {0.5, 2.0};
  f.updateObjective(p);
  struct Row {
    std::function<void()> call;
    const char* details;
  } rows[] = {
      {[&] { GradientUtil::differenceToGradient(f, p, 2, getGlobalKIBAllocator()); },
       "Parallel gradient calcualtion with eps = 1e-06"},
      {[&] { GradientUtil::forwardDifferenceGradient(f, p, 2, getGlobalKIBAllocator(), 1e-7); },
       "Parallel gradient calcualtion with eps = 1e-07"},
      {[&] { GradientUtil::centralDifferenceGradient(f, p, 2, getGlobalKIBAllocator(), 0.0005); },
       "Parallel gradient calcualtion with eps = 0.0005"},
  };
  for (const Row& r : rows) {
    const auto jobs = zfntest::jobsOf(r.call);
    ASSERT_EQ(jobs.size(), 2u) << r.details;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.method, "ParaGradientJob");
      EXPECT_EQ(j.details, r.details);
    }
  }
  zfnhost::test::reloadEnvironment();
  // A failure inside a job reaches the caller.
  struct Failing {
    void updateObjective(State& s) const {
      if (s.point[1] != 1.0) throw std::runtime_error("objective failed");
      s.value = 0;
    }
  } bad;
  State s(getGlobalKIBAllocator());
  s.point = {1.0, 1.0, 1.0};
  EXPECT_ANY_THROW(GradientUtil::centralDifferenceGradient(bad, s, 3, getGlobalKIBAllocator(), 1e-6));
}

// ---- Newton direction of the averaged logistic loss -------------------------

namespace {

struct MeanLogLoss {
  MeanLogLoss() : X(getGlobalKIBAllocator()) {
    X.colDense = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(kLogA.data(),
                                                                                                          kLogN, kLogP);
  }
  dense_sparse_matrix::DSMatrix X;
  std::vector<double> p = std::vector<double>(kLogN);
  void updateObjective(State& s) {
    LogLoss().updateObjective(s);
    s.value /= kLogN;
    for (int i = 0; i < kLogN; ++i) {
      double z = 0;
      for (int j = 0; j < kLogP; ++j) z += kLogA[i * kLogP + j] * s.point[j];
      p[i] = 1 / (1 + std::exp(-z));
    }
  }
  void updateGradient(State& s) {
    LogLoss().updateGradient(s);
    for (double& g : s.gradient) g /= kLogN;
  }
  bool newtonDirection(State& s) { return newtonLogisticDirection(X, p.data(), kLogN, 0.0, 0.0, 4, s); }
};

}  // namespace

TEST(OptimNewton, LogisticNewtonReachesTheScipyMinimum) {
  MeanLogLoss f;
  Solver<MeanLogLoss> s;
  OptimParam prm = tight();
  ASSERT_TRUE(s.init(f, std::vector<double>(kLogP, 0.0), getGlobalKIBAllocator(), prm, 1, 0, 0));
  int it = 0;
  EXPECT_EQ(s.solve(it), 0);
  EXPECT_LT(it, 20);
  for (int j = 0; j < kLogP; ++j) EXPECT_NEAR(s.result().point[j], kLogW[j], 1e-6);
  EXPECT_NEAR(s.getObj() * kLogN, kLogF, 1e-8);
}

TEST(OptimNewton, EdgeCases) {
  dense_sparse_matrix::DSMatrix X(getGlobalKIBAllocator());
  X.colDense = Eigen::MatrixXd::Ones(3, 1);
  const double p[3] = {0.5, 0.5, 0.5};
  State s(getGlobalKIBAllocator());
  s.setThinDim(1);
  s.newtonWork.assign(1, 0.0);
  s.gradient = {0.25};
  std::vector<double> w;
  EXPECT_TRUE(newtonLogisticDirection(X, p, 3, 5.0, 0.0, 1, s, &w));
  EXPECT_NEAR(s.direction[0], -1.0, 1e-15);  // H = 0.25, intercept gets no ridge
  EXPECT_EQ(w, (std::vector<double>{0.25, 0.25, 0.25}));
  const double q[3] = {1.0, 0.0, 1.0};  // all weights 0: zero pivot, zero component
  EXPECT_TRUE(newtonLogisticDirection(X, q, 3, 0.0, 0.0, 1, s));
  EXPECT_EQ(s.direction[0], 0.0);
  State e(getGlobalKIBAllocator());
  EXPECT_TRUE(newtonLogisticDirection(X, p, 3, 0.0, 0.0, 1, e));
  EXPECT_TRUE(e.direction.empty());
}

// The Hessian of a large dense design is the matrix layer's weighted Gram
// product: its row-range jobs, min(threads, rows, workers) of them. The
// direction solves the Newton system, checked with a QR solve of the
// explicitly formed X' diag(p (1 - p)) X / N.
TEST(OptimNewton, HessianJobsOfALargeDenseDesign) {
  zfnhost::test::setCoreHint(4);
  const Eigen::Index n = 6000, b = 20;  // 120,000 cells: the jobs' path
  dense_sparse_matrix::DSMatrix X(getGlobalKIBAllocator());
  X.colDense = Eigen::MatrixXd::Random(n, b);
  X.colDense.col(0).setOnes();
  std::vector<double> p(static_cast<std::size_t>(n));
  for (Eigen::Index i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = 0.2 + 0.6 * std::fabs(X.colDense(i, 1));
  State s(getGlobalKIBAllocator());
  s.setThinDim(static_cast<std::uint32_t>(b));
  s.newtonWork.assign(static_cast<std::size_t>(b), 0.0);
  for (Eigen::Index k = 0; k < b; ++k) s.gradient[static_cast<std::size_t>(k)] = 0.01 * static_cast<double>(k + 1);
  const auto jobs = zfntest::jobsOf([&] { newtonLogisticDirection(X, p.data(), n, 0.0, 0.0, 3, s); });
  ASSERT_EQ(jobs.size(), 3u);  // 4 cores: 3 workers
  for (const auto& j : jobs) EXPECT_EQ(j.method + "|" + j.details, "matrixProductJob|matrixProductJob");
  Eigen::VectorXd w(n);
  for (Eigen::Index i = 0; i < n; ++i) w[i] = p[static_cast<std::size_t>(i)] * (1.0 - p[static_cast<std::size_t>(i)]);
  const Eigen::MatrixXd H = X.colDense.transpose() * w.asDiagonal() * X.colDense / static_cast<double>(n);
  const Eigen::VectorXd g = Eigen::Map<const Eigen::VectorXd>(s.gradient.data(), b);
  const Eigen::VectorXd expected = -H.colPivHouseholderQr().solve(g);
  for (Eigen::Index k = 0; k < b; ++k) EXPECT_NEAR(s.direction[static_cast<std::size_t>(k)], expected[k], 1e-9) << k;
  zfnhost::test::reloadEnvironment();
}

}  // namespace optim_test
