// Small LPs and MIPs of many forms (data/DifferentialInstances.txt, written
// with their answers by data/DifferentialMakeFixtures.py: scipy's HiGHS with
// presolve on and off checked by the CBC and GLPK command lines, answers by
// construction where the tools cannot tell), solved by both back ends where
// they apply ("scip" always, "simplex" for LPs): the same status and objective
// value, the objective object agreeing with the result, and every returned
// point meeting the bounds, integrality and rows by this test's own arithmetic
// (the model's feasibility tolerance 1e-6, relative to the larger of 1, the
// side and the activity). Instances whose tools give no answer are skipped
// and counted.
//
// ZFN_DIFFERENTIAL_INSTANCES names another file of that form (the longer runs
// with fresh seeds of bench/engine/differential-fresh.sh).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

namespace vorpex_differential_test {

using namespace VORPEX;

namespace {

constexpr double kTolerance = 1e-6;

struct Row {
  char sense = 'L';
  double rhs = 0;
  std::vector<std::pair<int, double>> terms;
};

struct Instance {
  int id = -1;
  std::string family;
  bool maximize = false;
  std::vector<char> type;  // C continuous, I integer, B binary
  std::vector<double> lb, ub, cost;
  std::vector<Row> rows;
  std::string expect;  // optimal, infeasible, unbounded, undecided
  double objective = 0;
  std::string source;
  bool isLp() const {
    for (char t : type)
      if (t != 'C') return false;
    return true;
  }
};

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }  // "inf", "-inf" too

// Reads the instances; an error text names the first line that does not parse.
std::vector<Instance> readInstances(const std::string& path, std::string& error) {
  std::vector<Instance> out;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return out;
  }
  std::string line, word;
  int lineNo = 0;
  auto fail = [&](const char* what) {
    error = path + ":" + std::to_string(lineNo) + ": " + what;
    return std::vector<Instance>();
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    Instance inst;
    if (!(head >> word) || word != "instance" || !(head >> inst.id >> inst.family)) return fail("instance expected");
    auto next = [&](const char* key) -> std::istringstream {
      ++lineNo;
      if (!std::getline(in, line)) line.clear();
      std::istringstream s(line);
      std::string k;
      s >> k;
      if (k != key) s.setstate(std::ios::failbit);
      return s;
    };
    std::istringstream s = next("sense");
    s >> word;
    inst.maximize = word == "max";
    int n = 0, m = 0;
    s = next("vars");
    if (!(s >> n)) return fail("vars expected");
    for (int j = 0; j < n; ++j) {
      ++lineNo;
      std::getline(in, line);
      std::istringstream v(line);
      std::string t, lb, ub, c;
      if (!(v >> t >> lb >> ub >> c)) return fail("column expected");
      inst.type.push_back(t[0]);
      inst.lb.push_back(number(lb));
      inst.ub.push_back(number(ub));
      inst.cost.push_back(number(c));
    }
    s = next("rows");
    if (!(s >> m)) return fail("rows expected");
    for (int i = 0; i < m; ++i) {
      ++lineNo;
      std::getline(in, line);
      std::istringstream r(line);
      Row row;
      std::string rhs;
      int k = 0;
      if (!(r >> row.sense >> rhs >> k)) return fail("row expected");
      row.rhs = number(rhs);
      for (int t = 0; t < k; ++t) {
        std::string term;
        r >> term;
        const std::size_t colon = term.find(':');
        if (colon == std::string::npos) return fail("term expected");
        row.terms.emplace_back(std::stoi(term.substr(0, colon)), number(term.substr(colon + 1)));
      }
      inst.rows.push_back(row);
    }
    s = next("expect");
    if (!(s >> inst.expect)) return fail("expect expected");
    if (inst.expect == "optimal") {
      s >> word;
      inst.objective = number(word);
    }
    s = next("source");
    std::getline(s, inst.source);
    s = next("end");
    if (!s) return fail("end expected");
    out.push_back(std::move(inst));
  }
  return out;
}

double engineBound(double v) {
  if (v == INFINITY) return VORPEX_INFINITY;
  if (v == -INFINITY) return -DBL_MAX;
  return v;
}

VorpexObjective* build(VorpexModel& m, const Instance& in, std::vector<VorpexVariable*>& vars) {
  for (std::size_t j = 0; j < in.type.size(); ++j) {
    const VorpexVariable::DomainType t = in.type[j] == 'B'   ? VorpexVariable::Binary
                                         : in.type[j] == 'I' ? VorpexVariable::Integer
                                                             : VorpexVariable::Continuous;
    vars.push_back(m.createVariable(t, engineBound(in.lb[j]), engineBound(in.ub[j]),
                                    CoreString((L"x" + std::to_wstring(j)).c_str())));
  }
  for (const Row& r : in.rows) {
    const VorpexLinearConstraint::Sense sense = r.sense == 'L'   ? VorpexLinearConstraint::leq
                                                : r.sense == 'G' ? VorpexLinearConstraint::geq
                                                                 : VorpexLinearConstraint::equal;
    VorpexLinearConstraint* c = m.createLinearConstraint(r.terms.size(), sense, r.rhs, L"c");
    for (const auto& [j, a] : r.terms) c->addMonom(a, *vars[std::size_t(j)]);
  }
  VorpexObjective* o = m.createObjective(in.maximize ? VorpexObjective::Maximize : VorpexObjective::Minimize, L"o");
  for (std::size_t j = 0; j < in.cost.size(); ++j)
    if (in.cost[j] != 0) o->addMonom(in.cost[j], *vars[j]);
  return o;
}

double relativeExcess(double value, double lo, double up) {
  double side = 0;
  if (value < lo)
    side = lo;
  else if (value > up)
    side = up;
  else
    return 0;
  return std::fabs(value - side) / std::max({1.0, std::fabs(value), std::fabs(side)});
}

// What is wrong with the values in the model as a solution of the instance
// (empty when nothing is).
std::string pointProblems(const Instance& in, const std::vector<VorpexVariable*>& vars, double reported) {
  std::ostringstream os;
  std::vector<double> x;
  double value = 0;
  for (std::size_t j = 0; j < vars.size(); ++j) {
    const double v = vars[j]->getPrimalValue();
    x.push_back(v);
    value += in.cost[j] * v;
    if (!std::isfinite(v) || std::fabs(v) >= 1e300) {
      os << " x" << j << " not finite;";
      continue;
    }
    if (relativeExcess(v, in.lb[j], in.ub[j]) > kTolerance) os << " x" << j << "=" << v << " outside its bounds;";
    if (in.type[j] != 'C' && std::fabs(v - std::round(v)) > kTolerance) os << " x" << j << "=" << v << " fractional;";
  }
  for (std::size_t i = 0; i < in.rows.size(); ++i) {
    const Row& r = in.rows[i];
    double activity = 0;
    for (const auto& [j, a] : r.terms) activity += a * x[std::size_t(j)];
    const double lo = r.sense == 'L' ? -INFINITY : r.rhs, up = r.sense == 'G' ? INFINITY : r.rhs;
    if (relativeExcess(activity, lo, up) > kTolerance)
      os << " row " << i << " " << r.sense << " " << r.rhs << " has " << activity << ";";
  }
  if (std::fabs(value - reported) > kTolerance * std::max(1.0, std::fabs(value)))
    os << " reported objective " << reported << " but the point's value is " << value << ";";
  return os.str();
}

// The expected optimum within 1e-6 relative. A point that meets the instance
// within the tolerance may also be better than the optimum, by up to 1e-4
// relative: badly scaled rows magnify a tolerated violation (a 3e-12 below a
// bound times a coefficient of 3e6) into the objective.
bool objectiveMatches(const Instance& in, double value, bool pointMeetsTheInstance) {
  const double scale = std::max(1.0, std::fabs(in.objective));
  if (std::fabs(value - in.objective) <= kTolerance * scale) return true;
  const double better = in.maximize ? value - in.objective : in.objective - value;
  return pointMeetsTheInstance && better > 0 && better <= 1e-4 * scale;
}

bool statusIs(VorpexSolutionStatus s, const std::string& expect) {
  if (expect == "optimal") return s == SOLSTAT_OPTIMAL || s == SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE;
  if (expect == "infeasible") return s == SOLSTAT_INFEASIBLE;
  if (expect == "unbounded") return s == SOLSTAT_UNBOUNDED;
  return false;
}

std::string instancesPath() {
  if (const char* p = std::getenv("ZFN_DIFFERENTIAL_INSTANCES")) return p;
  return std::string(ZFN_ENGINE_TEST_DATA) + "/DifferentialInstances.txt";
}

}  // namespace

TEST(VorpexDifferential, BothBackEndsAgreeWithTheIndependentAnswers) {
  std::string error;
  const std::vector<Instance> instances = readInstances(instancesPath(), error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_FALSE(instances.empty());
  SessionTestScope scope(L"vorpex-differential");
  std::vector<std::string> failures;
  std::map<std::string, int> solved;
  int undecided = 0;
  for (const Instance& in : instances) {
    if (in.expect == "undecided") {
      ++undecided;
      continue;
    }
    for (const wchar_t* backEnd : {L"scip", L"simplex"}) {
      if (std::wstring(backEnd) == L"simplex" && !in.isLp()) continue;
      VorpexModel m(CoreString((L"d" + std::to_wstring(in.id)).c_str()));
      std::vector<VorpexVariable*> vars;
      VorpexObjective* o = build(m, in, vars);
      std::unique_ptr<VorpexSolver> solver(CreateSolverFromRegistry(backEnd));
      VorpexSolverParameters p;
      p.timeLimit = 60;  // a hang becomes a failure, not a stuck test
      const double before = o->getValue();
      const VorpexSolverResult r = solver->solve(m, p);
      const std::string tag = "instance " + std::to_string(in.id) + " (" + in.family + ") on " +
                              (std::wstring(backEnd) == L"scip" ? "scip" : "simplex") + ": ";
      ++solved[in.family];
      std::string problem;
      if (!statusIs(r.solutionStatus, in.expect))
        problem += " status " + std::to_string(int(r.solutionStatus)) + ", expected " + in.expect + ";";
      const std::string pointProblem = r.nbSolutions > 0 ? pointProblems(in, vars, r.objectiveValue) : "";
      if (in.expect == "optimal" && !objectiveMatches(in, r.objectiveValue, pointProblem.empty()))
        problem +=
            " objective " + std::to_string(r.objectiveValue) + ", expected " + std::to_string(in.objective) + ";";
      // A solution's objective value is stored in the objective; without one
      // the objective keeps its value.
      if (o->getValue() != (r.nbSolutions > 0 ? r.objectiveValue : before))
        problem += " the objective object holds another value;";
      problem += pointProblem;
      if (!problem.empty()) failures.push_back(tag + problem + " [" + in.source + "]");
    }
  }
  std::ostringstream summary;
  for (const auto& [family, count] : solved) summary << " " << family << ":" << count;
  std::cout << "[ differential ] " << instances.size() << " instances from " << instancesPath() << ", " << undecided
            << " undecided; solves by family:" << summary.str() << "; " << failures.size() << " failures\n";
  std::ostringstream all;
  for (const std::string& f : failures) all << f << "\n";
  EXPECT_TRUE(failures.empty()) << all.str();
}

}  // namespace vorpex_differential_test
