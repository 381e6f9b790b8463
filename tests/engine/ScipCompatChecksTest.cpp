// The layer's checks of what CBC and Clp answer, called through the layer's
// API: columns in no row, integer rows without an integer point, confirmed
// infeasibility, certified optima and unboundedness, points that meet the
// rows. Expected answers: scipy 1.10.1 linprog / milp (HiGHS); the problems
// without an integer point have a parity argument (2x - 2y is even).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scip_compat/scip_compat.h"

namespace scip_compat_checks_test {

namespace {

constexpr double INF = 1e20;  // the layer's default infinity

struct Column {
  SCIP_VARTYPE type;
  double lb, ub, obj;
};
struct Row {
  double lhs, rhs;
  std::vector<std::pair<int, double>> terms;
};
struct Problem {
  SCIP_OBJSENSE sense;
  std::vector<Column> columns;
  std::vector<Row> rows;
};

// Builds and solves a problem; answers the status and the best solution's
// values (empty without one).
struct Solved {
  SCIP_STATUS status = SCIP_STATUS_UNKNOWN;
  std::vector<double> x;
  double primal = 0;
  std::string log;
};

void collect(SCIP_MESSAGEHDLR* h, FILE*, const char* msg) {
  *reinterpret_cast<std::string*>(SCIPmessagehdlrGetData(h)) += msg;
}

Solved solve(const Problem& p, const std::vector<std::pair<const char*, double>>& realParams = {},
             const std::vector<std::pair<const char*, int>>& intParams = {}) {
  Solved out;
  SCIP* scip = nullptr;
  EXPECT_EQ(SCIPcreate(&scip), SCIP_OKAY);
  EXPECT_EQ(SCIPincludeDefaultPlugins(scip), SCIP_OKAY);
  SCIP_MESSAGEHDLR* h = nullptr;
  EXPECT_EQ(SCIPmessagehdlrCreate(&h, FALSE, nullptr, FALSE, collect, collect, collect, nullptr,
                                  reinterpret_cast<SCIP_MESSAGEHDLRDATA*>(&out.log)),
            SCIP_OKAY);
  EXPECT_EQ(SCIPsetMessagehdlr(scip, h), SCIP_OKAY);
  for (const auto& [name, value] : realParams) EXPECT_EQ(SCIPsetRealParam(scip, name, value), SCIP_OKAY) << name;
  for (const auto& [name, value] : intParams) EXPECT_EQ(SCIPsetIntParam(scip, name, value), SCIP_OKAY) << name;
  EXPECT_EQ(SCIPcreateProbBasic(scip, "p"), SCIP_OKAY);
  EXPECT_EQ(SCIPsetObjsense(scip, p.sense), SCIP_OKAY);
  std::vector<SCIP_VAR*> vars;
  for (const Column& c : p.columns) {
    SCIP_VAR* v = nullptr;
    EXPECT_EQ(SCIPcreateVarBasic(scip, &v, "", c.lb, c.ub, c.obj, c.type), SCIP_OKAY);
    EXPECT_EQ(SCIPaddVar(scip, v), SCIP_OKAY);
    vars.push_back(v);
  }
  for (const Row& r : p.rows) {
    SCIP_CONS* c = nullptr;
    EXPECT_EQ(SCIPcreateConsBasicLinear(scip, &c, "", 0, nullptr, nullptr, r.lhs, r.rhs), SCIP_OKAY);
    for (const auto& [j, a] : r.terms) EXPECT_EQ(SCIPaddCoefLinear(scip, c, vars[std::size_t(j)], a), SCIP_OKAY);
    EXPECT_EQ(SCIPaddCons(scip, c), SCIP_OKAY);
    EXPECT_EQ(SCIPreleaseCons(scip, &c), SCIP_OKAY);
  }
  EXPECT_EQ(SCIPsolve(scip), SCIP_OKAY);
  out.status = SCIPgetStatus(scip);
  out.primal = SCIPgetPrimalbound(scip);
  if (SCIP_SOL* best = SCIPgetBestSol(scip))
    for (SCIP_VAR* v : vars) out.x.push_back(SCIPgetSolVal(scip, best, v));
  for (SCIP_VAR*& v : vars) EXPECT_EQ(SCIPreleaseVar(scip, &v), SCIP_OKAY);
  EXPECT_EQ(SCIPfree(&scip), SCIP_OKAY);
  EXPECT_EQ(SCIPmessagehdlrRelease(&h), SCIP_OKAY);
  return out;
}

// The largest violation of the rows and bounds at x, relative to the larger of
// 1, the side and the activity (this test's own arithmetic).
double violation(const Problem& p, const std::vector<double>& x) {
  auto excess = [](double v, double lo, double up) {
    const double side = v < lo ? lo : v > up ? up : v;
    return std::fabs(v - side) / std::max({1.0, std::fabs(v), std::fabs(side)});
  };
  double worst = 0;
  for (std::size_t j = 0; j < p.columns.size(); ++j)
    worst = std::max(worst, excess(x[j], p.columns[j].lb, p.columns[j].ub));
  for (const Row& r : p.rows) {
    double a = 0;
    for (const auto& [j, c] : r.terms) a += c * x[std::size_t(j)];
    worst = std::max(worst, excess(a, r.lhs, r.rhs));
  }
  return worst;
}

const SCIP_VARTYPE C = SCIP_VARTYPE_CONTINUOUS, I = SCIP_VARTYPE_INTEGER;

}  // namespace

TEST(ScipCompatChecks, AnswersThatCbcAndClpGetWrong) {
  struct Case {
    const char* name;
    Problem p;
    SCIP_STATUS expected;
    double objective;  // for optimal answers
  };
  const Case cases[] = {
      // max x0+x1+x2; 2x0-2x1 = 1; x2-x0 <= 4: no integer point, unbounded relaxation
      {"integer-infeasible, unbounded relaxation",
       {SCIP_OBJSENSE_MAXIMIZE,
        {{I, 0, INF, 1}, {I, 0, INF, 1}, {C, 0, INF, 1}},
        {{1, 1, {{0, 2}, {1, -2}}}, {-INF, 4, {{2, 1}, {0, -1}}}}},
       SCIP_STATUS_INFEASIBLE,
       0},
      // min -x1+x2; 5x0 >= 15; x2+x0 <= 9 (x1 in no row): Clp says infeasible
      {"column in no row, LP",
       {SCIP_OBJSENSE_MINIMIZE,
        {{C, 0, INF, 0}, {C, 0, INF, -1}, {C, 0, INF, 1}},
        {{15, INF, {{0, 5}}}, {-INF, 9, {{2, 1}, {0, 1}}}}},
       SCIP_STATUS_UNBOUNDED,
       0},
      {"column in no row, MIP",
       {SCIP_OBJSENSE_MINIMIZE,
        {{I, 0, INF, 0}, {I, 0, INF, -1}, {I, 0, INF, 1}},
        {{15, INF, {{0, 5}}}, {-INF, 9, {{2, 1}, {0, 1}}}}},
       SCIP_STATUS_UNBOUNDED,
       0},
      // an unbounded LP for which Clp's primal simplex without scaling claims an optimum
      {"unbounded LP, wrong optimum",
       {SCIP_OBJSENSE_MAXIMIZE,
        {{C, 0, INF, -1}, {C, 0, INF, 3}, {C, -6, INF, 1}, {C, -2, INF, 8}, {C, 0, 5, -3}, {C, 0, 8, -4}},
        {{-INF, 4, {{0, -4}, {1, -2}, {3, 8}, {5, -8}, {2, -4}}},
         {-12, INF, {{1, 1}, {4, -5}}},
         {-20, INF, {{0, 5}, {1, -1}, {4, -2}, {2, 3}}},
         {-INF, 29, {{1, 9}}},
         {27, INF, {{0, 8}, {4, 7}}}}},
       SCIP_STATUS_UNBOUNDED,
       0},
      // an infeasible MIP (x3 <= 5 and x3 >= 6) whose LP answer needs confirming
      {"infeasible MIP",
       {SCIP_OBJSENSE_MINIMIZE,
        {{I, 0, 5, 6}, {I, 0, 1, 3}, {C, 0, 2, 7}, {I, 0, INF, 4}},
        {{-INF, 2, {{1, -5}, {2, -7}, {3, 7}}},
         {-INF, -2, {{0, -2}, {1, -7}, {3, 3}}},
         {-INF, 10, {{1, 2}, {2, -6}, {3, 5}}},
         {-11, INF, {{0, -7}, {1, 1}, {2, 5}}},
         {-INF, 20, {{3, 7}}},
         {-INF, 5, {{3, 1}}},
         {6, INF, {{3, 1}}}}},
       SCIP_STATUS_INFEASIBLE,
       0},
      // min 1e6x0+1e6x1-x2; 1e6x0+2e6x1 >= 0.5; 3e6x0+1e6x1 >= 0.6; x2+1e6x0 <= 2; x2 <= 10:
      // optimum -1.54 (scipy 1.10.1 linprog); with Clp's tolerance 1e-3 on its
      // scaled rows it answers -2 at (0, 0, 2)
      {"badly scaled LP",
       {SCIP_OBJSENSE_MINIMIZE,
        {{C, 0, INF, 1e6}, {C, 0, INF, 1e6}, {C, 0, INF, -1}},
        {{0.5, INF, {{0, 1e6}, {1, 2e6}}},
         {0.6, INF, {{0, 3e6}, {1, 1e6}}},
         {-INF, 2, {{2, 1}, {0, 1e6}}},
         {-INF, 10, {{2, 1}}}}},
       SCIP_STATUS_OPTIMAL,
       -1.54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (double lpTol : {1e-6, 1e-3}) {
      const Solved s = solve(c.p, {{"numerics/lpfeastol", lpTol}});
      EXPECT_EQ(s.status, c.expected) << "lp tolerance " << lpTol;
      if (c.expected != SCIP_STATUS_OPTIMAL) {
        EXPECT_TRUE(s.x.empty());
        continue;
      }
      ASSERT_FALSE(s.x.empty());
      EXPECT_LE(violation(c.p, s.x), 1e-6);
      EXPECT_NEAR(s.primal, c.objective, 1e-6);
    }
  }
}

TEST(ScipCompatChecks, ColumnsInNoRow) {
  // min c'x with x0 in the row x0 >= 1 and x1 in no row.
  struct Case {
    SCIP_VARTYPE type;
    double lb, ub, cost;
    SCIP_STATUS expected;
    double value;  // of x1
  } cases[] = {
      {C, -2.5, 7, 3, SCIP_STATUS_OPTIMAL, -2.5},  {C, -2.5, 7, -3, SCIP_STATUS_OPTIMAL, 7},
      {I, -2.5, 7.5, 3, SCIP_STATUS_OPTIMAL, -2},  {I, -2.5, 7.5, -3, SCIP_STATUS_OPTIMAL, 7},
      {C, -4, 5, 0, SCIP_STATUS_OPTIMAL, 0},       {C, 2, 5, 0, SCIP_STATUS_OPTIMAL, 2},
      {C, -INF, 7, 3, SCIP_STATUS_UNBOUNDED, 0},   {I, 0, INF, -1, SCIP_STATUS_UNBOUNDED, 0},
      {I, 0.2, 0.8, 1, SCIP_STATUS_INFEASIBLE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lb) + " " + std::to_string(c.ub) + " " + std::to_string(c.cost));
    const Problem p{SCIP_OBJSENSE_MINIMIZE, {{C, 0, 10, 1}, {c.type, c.lb, c.ub, c.cost}}, {{1, INF, {{0, 1}}}}};
    const Solved s = solve(p);
    EXPECT_EQ(s.status, c.expected);
    if (c.expected == SCIP_STATUS_OPTIMAL) {
      ASSERT_EQ(s.x.size(), 2u);
      EXPECT_EQ(s.x[1], c.value);
      EXPECT_NEAR(s.primal, 1 + c.cost * c.value, 1e-9);
    }
  }
  // the rest of the problem decides when the cost pushes the column to an
  // infinite bound: infeasible rest, infeasible answer
  const Problem rest{SCIP_OBJSENSE_MAXIMIZE, {{C, 0, 10, 1}, {C, 0, INF, 1}}, {{11, INF, {{0, 1}}}}};
  EXPECT_EQ(solve(rest).status, SCIP_STATUS_INFEASIBLE);
}

TEST(ScipCompatChecks, IntegerRowsWithoutIntegerPoint) {
  // 3x + 6y between the sides, x and y integer: the activity is a multiple of 3
  struct Case {
    double lhs, rhs;
    SCIP_STATUS expected;
  } cases[] = {{1, 2, SCIP_STATUS_INFEASIBLE},
               {1, 3, SCIP_STATUS_OPTIMAL},
               {4, 4, SCIP_STATUS_INFEASIBLE},
               {-INF, -1, SCIP_STATUS_OPTIMAL},
               {6, 6, SCIP_STATUS_OPTIMAL}};
  for (const auto& c : cases) {
    const Problem p{SCIP_OBJSENSE_MINIMIZE, {{I, -INF, INF, 0}, {I, -10, 10, 0}}, {{c.lhs, c.rhs, {{0, 3}, {1, 6}}}}};
    EXPECT_EQ(solve(p).status, c.expected) << c.lhs << " " << c.rhs;
  }
}

TEST(ScipCompatChecks, PresolveFollowsMaxRounds) {
  // Clp's log (verbosity 5) shows its presolve unless presolving/maxrounds is 0
  const Problem p{SCIP_OBJSENSE_MAXIMIZE,
                  {{C, 0, 4, 1}, {C, 0, 4, 2}, {C, 0, 4, 1}},
                  {{-INF, 5, {{0, 1}, {1, 1}}}, {-INF, 6, {{1, 1}, {2, 2}}}}};
  const Solved on = solve(p, {}, {{"display/verblevel", 5}});
  EXPECT_EQ(on.status, SCIP_STATUS_OPTIMAL);
  EXPECT_NE(on.log.find("Presolve"), std::string::npos) << on.log;
  const Solved off = solve(p, {}, {{"display/verblevel", 5}, {"presolving/maxrounds", 0}});
  EXPECT_EQ(off.status, SCIP_STATUS_OPTIMAL);
  EXPECT_EQ(off.log.find("Presolve"), std::string::npos) << off.log;
  EXPECT_NEAR(on.primal, off.primal, 1e-9);
}

}  // namespace scip_compat_checks_test
