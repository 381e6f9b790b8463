// Optimal objectives of generated LPs of several thousand rows through the
// exported model interface, against scipy 1.10.1 linprog (HiGHS)
// (data/LargeLpFixtures.tsv, written by data/LargeLpMakeFixtures.py, which
// describes the generator). The packing LPs (rows <= side, x = 0 feasible,
// negative costs) take the primal simplex after Clp's idiot crash at 6000
// rows and the dual simplex at 2000; the covering LP the dual simplex. Every
// answer is checked on its own too: the point keeps to its bounds and rows and
// its objective is the result's.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "SplitMix64.h"
#include "vorpex_extlib/VorpexExtlib.h"

namespace large_lp_answers_test {

using namespace VORPEX_EXT;

namespace {

struct Instance {
  int n = 0;
  std::vector<std::vector<std::pair<int, double>>> rows;
  std::vector<double> side, cost;
};

// The generator of LargeLpMakeFixtures.py: draws in the same order.
Instance build(bool pack, std::uint64_t seed, int n) {
  SplitMix64 rng{seed};
  Instance in;
  in.n = n;
  in.rows.resize(std::size_t(n));
  for (int r = 0; r < n; ++r) {
    auto& row = in.rows[std::size_t(r)];
    while (row.size() < 5) {
      const int c = int(rng.next() % std::uint64_t(n));
      bool repeated = false;
      for (const auto& t : row) repeated = repeated || t.first == c;
      if (repeated) continue;
      row.emplace_back(c, 1 + double(rng.next() % 9001) / 1000);
    }
    in.side.push_back(50 + double(rng.next() % 101));
  }
  for (int j = 0; j < n; ++j) in.cost.push_back((pack ? -1 : 1) * (1 + double(rng.next() % 9001) / 1000));
  return in;
}

void quiet(int, const char*, const char*, int, void*) {}

}  // namespace

TEST(LargeLpAnswers, ObjectivesMatchHighsAndPointsMeetTheirRows) {
  RuntimeTestScope runtime;
  std::ifstream file(ZFN_ENGINE_TEST_DATA "/LargeLpFixtures.tsv");
  ASSERT_TRUE(file) << "missing LargeLpFixtures.tsv";
  std::string line;
  int cases = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind;
    std::uint64_t seed = 0;
    int n = 0;
    double expected = 0;
    ASSERT_TRUE(fields >> kind >> seed >> n >> expected) << line;
    SCOPED_TRACE(line);
    const bool pack = kind == "pack";
    const Instance in = build(pack, seed, n);
    VorpexModel2* m = CreateVorpexModel2("large", quiet, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    std::vector<VorpexVariable*> x;
    for (int j = 0; j < n; ++j) x.push_back(m->createVariable(VorpexVariable::Continuous, 0.0, 100.0, ""));
    for (int r = 0; r < n; ++r) {
      VorpexLinearConstraint* c = m->createLinearConstraint(
          pack ? VorpexLinearConstraint::leq : VorpexLinearConstraint::geq, in.side[std::size_t(r)], "");
      for (const auto& [j, a] : in.rows[std::size_t(r)]) c->addMonom(a, *x[std::size_t(j)]);
    }
    VorpexObjective* o = m->createObjective(VorpexObjective::Minimize, "cost");
    for (int j = 0; j < n; ++j) o->addMonom(in.cost[std::size_t(j)], *x[std::size_t(j)]);
    VorpexSolverParameters2 p;
    const VorpexSolverResult result = m->solve(p);
    ASSERT_EQ(result.solutionStatus, SOLSTAT_OPTIMAL);
    EXPECT_NEAR(result.objectiveValue, expected, 1e-9 * std::fabs(expected));
    double objective = 0, worst = 0;
    for (int j = 0; j < n; ++j) {
      const double v = x[std::size_t(j)]->getPrimalValue();
      worst = std::max({worst, -v, v - 100.0});
      objective += in.cost[std::size_t(j)] * v;
    }
    for (int r = 0; r < n; ++r) {
      double activity = 0;
      for (const auto& [j, a] : in.rows[std::size_t(r)]) activity += a * x[std::size_t(j)]->getPrimalValue();
      worst = std::max(worst, pack ? activity - in.side[std::size_t(r)] : in.side[std::size_t(r)] - activity);
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_NEAR(objective, result.objectiveValue, 1e-9 * std::fabs(expected));
    m->release();
    ++cases;
  }
  EXPECT_EQ(cases, 3);
}

}  // namespace large_lp_answers_test
