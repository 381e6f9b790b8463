// The back end "simplex" on the LPs of data/SimplexTableauInstances.txt
// (random feasible, infeasible, unbounded and degenerate ones, Klee-Minty and
// the textbook cycling example among them), written with their answers by
// data/SimplexTableauMakeFixtures.py from scipy's linprog(method="highs"):
// the same status, the same objective value to 1e-9 relative, and a point
// that meets its bounds and rows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

namespace simplex_tableau_instances_test {

using namespace VORPEX;

namespace {

// A sense of 'L' means at most and 'G' at least; the test takes every other letter as an equality.
// The coefficients in a are dense, one for each column in the order of Instance::c, zeros
// included.
struct Row {
  char sense;
  double rhs;
  std::vector<double> a;
};
// The vectors c, lb, ub and each row's a run in parallel: index j is the same column in all of
// them. For a status other than optimal, objective stays 0 and is not compared.
struct Instance {
  std::string name, sense, status;
  double objective = 0;
  std::vector<double> c, lb, ub;
  std::vector<Row> rows;
};

// Infinite bounds become the solver's own constant, so they can be passed straight to
// createVariable. Any other text goes to std::stod, which throws if it does not start with a
// number.
double number(const std::string& t) {
  if (t == "inf") return VORPEX_INFINITY;
  if (t == "-inf") return -VORPEX_INFINITY;
  return std::stod(t);
}

// Reads to the end of the line, so the key and any leading fields must already have been taken
// from the stream.
std::vector<double> numbers(std::istringstream& in) {
  std::vector<double> out;
  std::string t;
  while (in >> t) out.push_back(number(t));
  return out;
}

// An "instance" line opens a record and the lines after it fill the last one opened, so it must
// come before its c, lb, ub and row lines: back() on an empty vector is undefined. Blank lines and
// unknown keys are skipped. A file that cannot be opened gives an empty list.
std::vector<Instance> readInstances() {
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/SimplexTableauInstances.txt");
  std::vector<Instance> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "instance") {
      Instance inst;
      std::size_t n = 0, m = 0;
      std::string value;
      ls >> inst.name >> n >> m >> inst.sense >> inst.status >> value;
      // Converted only for an optimal instance, so the field may hold text that is no number in
      // the others.
      inst.objective = inst.status == "optimal" ? std::stod(value) : 0.0;
      out.push_back(inst);
    } else if (key == "c") {
      out.back().c = numbers(ls);
    } else if (key == "lb") {
      out.back().lb = numbers(ls);
    } else if (key == "ub") {
      out.back().ub = numbers(ls);
    } else if (key == "row") {
      Row r;
      std::string rhs;
      ls >> r.sense >> rhs;
      r.rhs = number(rhs);
      r.a = numbers(ls);
      out.back().rows.push_back(r);
    }
  }
  return out;
}

}  // namespace

TEST(SimplexTableauInstances, SameAnswersAsHighs) {
  SessionTestScope scope(L"simplex-instances");
  const std::vector<Instance> instances = readInstances();
  // Stops here if the data file is missing or cut short; otherwise the loop would run over fewer
  // instances, or none.
  ASSERT_EQ(instances.size(), 35u);
  std::map<std::string, int> byStatus;
  for (const Instance& inst : instances) {
    SCOPED_TRACE(inst.name);
    ++byStatus[inst.status];
    VorpexModel m(L"m");
    std::vector<VorpexVariable*> x;
    for (std::size_t j = 0; j < inst.c.size(); ++j)
      x.push_back(m.createVariable(VorpexVariable::Continuous, inst.lb[j], inst.ub[j],
                                   CoreString(L"x") + std::to_wstring(j).c_str()));
    for (const Row& r : inst.rows) {
      const auto sense = r.sense == 'L'   ? VorpexLinearConstraint::leq
                         : r.sense == 'G' ? VorpexLinearConstraint::geq
                                          : VorpexLinearConstraint::equal;
      auto* c = m.createLinearConstraint(0, sense, r.rhs, L"");
      // Only nonzero entries are entered, which keeps the constraint sparse.
      for (std::size_t j = 0; j < r.a.size(); ++j)
        if (r.a[j] != 0) c->addMonom(r.a[j], *x[j]);
    }
    auto* o = m.createObjective(inst.sense == "max" ? VorpexObjective::Maximize : VorpexObjective::Minimize, L"o");
    for (std::size_t j = 0; j < inst.c.size(); ++j)
      if (inst.c[j] != 0) o->addMonom(inst.c[j], *x[j]);
    const CoreSizeType constraintsBefore = m.getNbOfLinearConstraints();
    std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(L"simplex"));
    VorpexSolverParameters p;
    const VorpexSolverResult r = s->solve(m, p);
    EXPECT_EQ(m.getNbOfLinearConstraints(), constraintsBefore);  // no bound line left behind
    if (inst.status == "infeasible") {
      EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE);
      continue;
    }
    if (inst.status == "unbounded") {
      EXPECT_EQ(r.solutionStatus, SOLSTAT_UNBOUNDED);
      continue;
    }
    // Ends the whole test, not just this instance, because the checks below read a primal point.
    ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
    // The tolerance is relative above size 1 and absolute below it: an objective of 5000 may be
    // off by 5e-6, one of 0.01 by 1e-9.
    EXPECT_LE(std::fabs(r.objectiveValue - inst.objective), 1e-9 * std::max(1.0, std::fabs(inst.objective)))
        << r.objectiveValue << " vs " << inst.objective;
    // The objective is summed again from the point itself, so a correct reported value with a
    // point that does not belong to it fails.
    double value = 0;
    for (std::size_t j = 0; j < x.size(); ++j) {
      const double v = x[j]->getPrimalValue();
      value += inst.c[j] * v;
      EXPECT_GE(v, inst.lb[j] - 1e-9);
      EXPECT_LE(v, inst.ub[j] + 1e-9);
    }
    EXPECT_NEAR(value, r.objectiveValue, 1e-9 * std::max(1.0, std::fabs(value)));
    for (const Row& row : inst.rows) {
      double act = 0, scale = std::max(1.0, std::fabs(row.rhs));
      for (std::size_t j = 0; j < x.size(); ++j) act += row.a[j] * x[j]->getPrimalValue();
      // An equality row passes both this condition and the next, so its activity is held from
      // above and below.
      if (row.sense != 'G') {
        EXPECT_LE(act, row.rhs + 1e-9 * scale);
      }
      if (row.sense != 'L') {
        EXPECT_GE(act, row.rhs - 1e-9 * scale);
      }
    }
  }
  // The three counts add up to the 35 instances, so each status branch above has been taken.
  EXPECT_EQ(byStatus["optimal"], 25);
  EXPECT_EQ(byStatus["infeasible"], 5);
  EXPECT_EQ(byStatus["unbounded"], 5);
}

}  // namespace simplex_tableau_instances_test
