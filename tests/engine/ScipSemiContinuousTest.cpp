// Semi-continuous and semi-integer variables against their branches: a model
// with k such variables has the optimum of the best of its 2^k plain models
// (each variable either fixed at 0 or kept in its bounds).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

namespace scip_semi_continuous_test {

using namespace VORPEX;

namespace {

struct Instance {
  int nSemi = 3, nInt = 2, nRows = 3;
  std::vector<bool> semiInteger;
  std::vector<double> lb, ub, obj;
  std::vector<std::vector<double>> a;
  std::vector<double> rhs;
  std::vector<VorpexLinearConstraint::Sense> sense;
};

Instance makeInstance(unsigned seed) {
  auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  Instance in;
  const int n = in.nSemi + in.nInt;
  for (int j = 0; j < in.nSemi; ++j) {
    in.semiInteger.push_back(next() % 2 == 0);
    in.lb.push_back(1.0 + next() % 4);
    in.ub.push_back(in.lb.back() + 1.0 + next() % 5);
  }
  for (int j = 0; j < in.nInt; ++j) {
    in.lb.push_back(0);
    in.ub.push_back(6);
  }
  for (int j = 0; j < n; ++j) in.obj.push_back(double(int(next() % 11) - 5) + 0.5);
  for (int i = 0; i < in.nRows; ++i) {
    std::vector<double> row;
    for (int j = 0; j < n; ++j) row.push_back(double(int(next() % 9) - 3));
    in.a.push_back(row);
    in.rhs.push_back(double(int(next() % 15) - 3) + 0.5);
    const unsigned s = next() % 3;
    in.sense.push_back(s == 0   ? VorpexLinearConstraint::leq
                       : s == 1 ? VorpexLinearConstraint::geq
                                : VorpexLinearConstraint::leq);
  }
  return in;
}

// branch < 0: the semi model; otherwise bit j of branch keeps variable j in its bounds.
VorpexSolverResult solve(const Instance& in, int branch) {
  VorpexModel m(L"semi");
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < in.nSemi; ++j) {
    if (branch < 0) {
      x.push_back(m.createVariable(in.semiInteger[j] ? VorpexVariable::SemiInteger : VorpexVariable::SemiContinuous,
                                   in.lb[j], in.ub[j], L"s"));
    } else {
      const bool on = (branch >> j) & 1;
      x.push_back(m.createVariable(in.semiInteger[j] ? VorpexVariable::Integer : VorpexVariable::Continuous,
                                   on ? in.lb[j] : 0.0, on ? in.ub[j] : 0.0, L"s"));
    }
  }
  for (int j = in.nSemi; j < in.nSemi + in.nInt; ++j)
    x.push_back(m.createVariable(VorpexVariable::Integer, in.lb[j], in.ub[j], L"i"));
  for (int i = 0; i < in.nRows; ++i) {
    auto* c = m.createLinearConstraint(int(x.size()), in.sense[i], in.rhs[i], L"r");
    for (std::size_t j = 0; j < x.size(); ++j) c->addMonom(in.a[i][j], *x[j]);
  }
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  for (std::size_t j = 0; j < x.size(); ++j) o->addMonom(in.obj[j], *x[j]);
  VorpexSolverParameters p;
  p.verbosity = false;
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"scip"));
  return s->solve(m, p);
}

}  // namespace

TEST(ScipSemiContinuous, OptimumIsTheBestBranch) {
  SessionTestScope scope(L"scip-semi");
  // expected: scipy 1.10.1 milp (HiGHS), the best of the 8 branches of each
  // instance (same generator in Python); NaN: every branch infeasible. Solved
  // as plain variables over their bounds, all 8 feasible instances give
  // another answer (scipy: -8.25, 10.5, 16.5, infeasible 4 times, -31.5).
  const double expected[12] = {NAN, -17.85, -7.5, NAN, -18.0, 13.0, NAN, -3.5, -3.5, 3.0, NAN, -36.5};
  int feasible = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const Instance in = makeInstance(seed * 7919u);
    const VorpexSolverResult semi = solve(in, -1);
    if (std::isnan(expected[seed - 1])) {
      EXPECT_EQ(semi.solutionStatus, SOLSTAT_INFEASIBLE) << "seed " << seed;
    } else {
      EXPECT_EQ(semi.solutionStatus, SOLSTAT_OPTIMAL) << "seed " << seed;
      EXPECT_NEAR(semi.objectiveValue, expected[seed - 1], 1e-6) << "seed " << seed;
    }
    bool anyBranch = false;
    double best = 0;
    for (int b = 0; b < (1 << in.nSemi); ++b) {
      const VorpexSolverResult r = solve(in, b);
      if (r.solutionStatus != SOLSTAT_OPTIMAL) {
        EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE) << "seed " << seed << " branch " << b;
        continue;
      }
      if (!anyBranch || r.objectiveValue < best) best = r.objectiveValue;
      anyBranch = true;
    }
    if (!anyBranch) {
      EXPECT_EQ(semi.solutionStatus, SOLSTAT_INFEASIBLE) << "seed " << seed;
      continue;
    }
    ++feasible;
    ASSERT_EQ(semi.solutionStatus, SOLSTAT_OPTIMAL) << "seed " << seed;
    EXPECT_NEAR(semi.objectiveValue, best, 1e-6 * std::max(1.0, std::fabs(best))) << "seed " << seed;
  }
  EXPECT_GE(feasible, 4);  // the instances are not all infeasible
}

}  // namespace scip_semi_continuous_test
