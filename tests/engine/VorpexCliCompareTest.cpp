// Random LP and MIP instances solved by the engine's default back end and by
// the CBC and GLPK command lines (Debian's coinor-cbc and glpk-utils), which
// read the same instances as CPLEX-LP files: same status, objective within
// 1e-6 relative. Each tool is skipped when it is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_solver.h"

namespace vorpex_cli_compare_test {

using namespace VORPEX;

namespace {

struct Instance {
  int nVars, nRows;
  std::vector<std::vector<double>> a;
  std::vector<double> rhs, cost, ub;
  std::vector<char> geq, integer;
};

Instance makeInstance(unsigned seed, bool infeasible) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coef(1, 9), pick(0, 3);
  Instance in;
  in.nVars = 8;
  in.nRows = 6;
  for (int r = 0; r < in.nRows; ++r) {
    std::vector<double> row(std::size_t(in.nVars), 0.0);
    for (int v = 0; v < in.nVars; ++v)
      if (pick(rng) != 0) row[v] = coef(rng);
    in.a.push_back(row);
    in.rhs.push_back(20 + coef(rng) * 3);
    in.geq.push_back(0);
  }
  if (infeasible) {
    in.a.push_back(std::vector<double>(std::size_t(in.nVars), 1.0));
    in.rhs.push_back(1000);
    in.geq.push_back(1);
    ++in.nRows;
  }
  for (int v = 0; v < in.nVars; ++v) {
    in.cost.push_back(coef(rng));
    in.ub.push_back(10);
    in.integer.push_back(seed % 2 == 0 && v % 2 == 0);
  }
  return in;
}

std::string writeLp(const Instance& in, const std::string& path) {
  std::ofstream f(path);
  f << "Maximize\n obj:";
  for (int v = 0; v < in.nVars; ++v) f << " + " << in.cost[v] << " x" << v;
  f << "\nSubject To\n";
  for (int r = 0; r < in.nRows; ++r) {
    f << " c" << r << ":";
    for (int v = 0; v < in.nVars; ++v)
      if (in.a[r][v] != 0) f << " + " << in.a[r][v] << " x" << v;
    f << (in.geq[r] ? " >= " : " <= ") << in.rhs[r] << "\n";
  }
  f << "Bounds\n";
  for (int v = 0; v < in.nVars; ++v) f << " 0 <= x" << v << " <= " << in.ub[v] << "\n";
  bool anyInt = false;
  for (char c : in.integer) anyInt = anyInt || c;
  if (anyInt) {
    f << "General\n";
    for (int v = 0; v < in.nVars; ++v)
      if (in.integer[v]) f << " x" << v << "\n";
  }
  f << "End\n";
  return path;
}

bool hasTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct ToolAnswer {
  bool optimal = false, infeasible = false;
  double objective = 0;
};

// The rest of the line after the first `label` of the text, blanks skipped.
std::string afterLabel(const std::string& text, const std::string& label) {
  std::size_t at = text.find(label);
  if (at == std::string::npos) return {};
  at = text.find_first_not_of(" \t", at + label.size());
  if (at == std::string::npos) return {};
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

ToolAnswer runCbc(const std::string& lp, const std::string& out) {
  std::remove(out.c_str());
  const std::string cmd = "cbc -import " + lp + " -solve -solu " + out + " >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
  ToolAnswer a;
  const std::string text = readFile(out);
  const std::string optimal = "Optimal - objective value ";
  if (text.rfind(optimal, 0) == 0) {
    a.optimal = true;
    a.objective = std::stod(text.substr(optimal.size()));
  }
  a.infeasible = text.rfind("Infeasible", 0) == 0;
  return a;
}

ToolAnswer runGlpk(const std::string& lp, const std::string& out) {
  std::remove(out.c_str());
  const std::string cmd = "glpsol --lp " + lp + " -o " + out + " >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
  ToolAnswer a;
  const std::string text = readFile(out);
  const std::string status = afterLabel(text, "Status:");
  a.optimal = status.rfind("OPTIMAL", 0) == 0 || status.rfind("INTEGER OPTIMAL", 0) == 0;
  a.infeasible =
      status.rfind("INTEGER EMPTY", 0) == 0 || status.rfind("INFEASIBLE", 0) == 0 || status.rfind("UNDEFINED", 0) == 0;
  const std::string objective = afterLabel(text, "Objective:");
  if (objective.rfind("obj = ", 0) == 0) a.objective = std::stod(objective.substr(6));
  return a;
}

VorpexSolverResult solveWithEngine(const Instance& in) {
  VorpexModel m(L"cli");
  std::vector<VorpexVariable*> x;
  for (int v = 0; v < in.nVars; ++v)
    x.push_back(
        m.createVariable(in.integer[v] ? VorpexVariable::Integer : VorpexVariable::Continuous, 0, in.ub[v], L"x"));
  for (int r = 0; r < in.nRows; ++r) {
    auto* c = m.createLinearConstraint(in.nVars, in.geq[r] ? VorpexLinearConstraint::geq : VorpexLinearConstraint::leq,
                                       in.rhs[r], L"c");
    for (int v = 0; v < in.nVars; ++v)
      if (in.a[r][v] != 0) c->addMonom(in.a[r][v], *x[v]);
  }
  auto* o = m.createObjective(VorpexObjective::Maximize, L"obj");
  for (int v = 0; v < in.nVars; ++v) o->addMonom(in.cost[v], *x[v]);
  std::unique_ptr<VorpexSolver> s(CreateDefaultSolverFromRegistry());
  return s->solve(m, VorpexSolverParameters());
}

}  // namespace

TEST(VorpexCliCompare, SameStatusAndObjectiveAsCbcAndGlpk) {
  const bool cbc = hasTool("cbc"), glpk = hasTool("glpsol");
  if (!cbc && !glpk) GTEST_SKIP() << "neither cbc nor glpsol is installed";
  SessionTestScope scope{L"vorpex-cli"};
  const std::string dir = ::testing::TempDir() + "vorpex_cli_" + std::to_string(::getpid());
  (void)std::system(("mkdir -p " + dir).c_str());
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const Instance in = makeInstance(seed, seed == 7);
    const std::string lp = writeLp(in, dir + "/i" + std::to_string(seed) + ".lp");
    const VorpexSolverResult r = solveWithEngine(in);
    const std::vector<std::pair<bool, ToolAnswer (*)(const std::string&, const std::string&)>> tools = {
        {cbc, runCbc}, {glpk, runGlpk}};
    for (const auto& [present, run] : tools) {
      if (!present) continue;
      const ToolAnswer t = run(lp, lp + ".out");
      if (seed == 7) {
        EXPECT_TRUE(t.infeasible) << "seed " << seed;
        EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE) << "seed " << seed;
        continue;
      }
      ASSERT_TRUE(t.optimal) << "seed " << seed;
      ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL) << "seed " << seed;
      EXPECT_LE(std::fabs(r.objectiveValue - t.objective), 1e-6 * std::max(1.0, std::fabs(t.objective)))
          << "seed " << seed << ": engine " << r.objectiveValue << ", tool " << t.objective;
    }
  }
  (void)std::system(("rm -rf " + dir).c_str());
}

}  // namespace vorpex_cli_compare_test
