// Answers through the exported model interface on instances that the back end
// underneath once got wrong, with their correct answers: scipy 1.10.1
// linprog / milp (HiGHS); the integer problem without an integer point by its
// parity (2x0 - 2x1 is even). Also the objective's value next to the result's
// for infeasible and unbounded answers, the sign of minus infinity in
// messages, and the refused back-end choice.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "WideNumbersCases.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex_extlib/VorpexExtlib.h"

namespace c_interface_answers_test {

using namespace VORPEX_EXT;

namespace {

constexpr double INF = 1.7976931348623153e308;  // the model's plus infinity

void keep(int, const char* message, const char*, int, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(message);
}

struct AnswersFixture : ::testing::Test {
  RuntimeTestScope runtime;
  std::vector<std::string> messages;
  VorpexModel2* m = nullptr;
  void SetUp() override {
    m = CreateVorpexModel2("m", keep, &messages, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override { m->release(); }
  std::vector<VorpexVariable*> vars(std::initializer_list<VorpexVariable::DomainType> types) {
    std::vector<VorpexVariable*> out;
    for (auto t : types) out.push_back(m->createVariable(t, 0, ("x" + std::to_string(out.size())).c_str()));
    return out;
  }
  void row(VorpexLinearConstraint::Sense s, double rhs, std::initializer_list<std::pair<double, VorpexVariable*>> t) {
    VorpexLinearConstraint* c = m->createLinearConstraint(s, rhs, "c");
    for (const auto& [a, v] : t) c->addMonom(a, *v);
  }
  bool said(const std::string& text) const {
    for (const std::string& s : messages)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(AnswersFixture, IntegerProblemWithoutIntegerPointIsInfeasible) {
  // max x0+x1+x2; 2x0 - 2x1 = 1; x2 - x0 <= 4; x0, x1 integer: the relaxation
  // is unbounded, no integer point exists
  auto x = vars({VorpexVariable::Integer, VorpexVariable::Integer, VorpexVariable::Continuous});
  row(VorpexLinearConstraint::equal, 1, {{2, x[0]}, {-2, x[1]}});
  row(VorpexLinearConstraint::leq, 4, {{1, x[2]}, {-1, x[0]}});
  VorpexObjective* o = m->createObjective(VorpexObjective::Maximize, "o");
  for (VorpexVariable* v : x) o->addMonom(1, *v);
  const double value = o->getValue(), bound = o->getBound();
  const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE);
  EXPECT_EQ(r.nbSolutions, 0u);
  // no solution: no objective value or bound is stored in the model
  EXPECT_EQ(o->getValue(), value);
  EXPECT_EQ(o->getBound(), bound);
}

TEST_F(AnswersFixture, FeasibleUnboundedProblemIsUnbounded) {
  // min -x1 + x2; 5x0 >= 15; x2 + x0 <= 9 (x1 in no row): unbounded (scipy
  // linprog), feasible at (3, 0, 0); the same with integer variables
  for (VorpexVariable::DomainType t : {VorpexVariable::Continuous, VorpexVariable::Integer}) {
    SCOPED_TRACE(int(t));
    m->release();
    m = CreateVorpexModel2("m", keep, &messages, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    auto x = vars({t, t, t});
    row(VorpexLinearConstraint::geq, 15, {{5, x[0]}});
    row(VorpexLinearConstraint::leq, 9, {{1, x[2]}, {1, x[0]}});
    VorpexObjective* o = m->createObjective(VorpexObjective::Minimize, "o");
    o->addMonom(-1, *x[1]);
    o->addMonom(1, *x[2]);
    const double value = o->getValue();
    const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
    EXPECT_EQ(r.solutionStatus, SOLSTAT_UNBOUNDED);
    EXPECT_EQ(r.nbSolutions, 0u);
    EXPECT_EQ(o->getValue(), value);  // no solution: the objective is not written
  }
}

TEST_F(AnswersFixture, BadlyScaledLpGetsAPointThatMeetsItsRows) {
  // min 1e6x0 + 1e6x1 - x2; 1e6x0 + 2e6x1 >= 0.5; 3e6x0 + 1e6x1 >= 0.6;
  // x2 + 1e6x0 <= 2; x2 <= 10: -1.54 at (1.4e-7, 1.8e-7, 1.86) (scipy linprog),
  // under several feasibility tolerances and with the primal simplex first
  struct Case {
    double tolerance;
    const char* initialAlgorithm;
  } cases[] = {{1e-6, "s"}, {1e-5, "p"}, {1e-4, "p"}, {1e-3, "s"}, {1e-3, "p"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tolerance) + c.initialAlgorithm);
    m->release();
    m = CreateVorpexModel2("m", keep, &messages, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    m->addExtraParameter("scip/lp/initalgorithm", c.initialAlgorithm);
    auto x = vars({VorpexVariable::Continuous, VorpexVariable::Continuous, VorpexVariable::Continuous});
    row(VorpexLinearConstraint::geq, 0.5, {{1e6, x[0]}, {2e6, x[1]}});
    row(VorpexLinearConstraint::geq, 0.6, {{3e6, x[0]}, {1e6, x[1]}});
    row(VorpexLinearConstraint::leq, 2, {{1, x[2]}, {1e6, x[0]}});
    row(VorpexLinearConstraint::leq, 10, {{1, x[2]}});
    VorpexObjective* o = m->createObjective(VorpexObjective::Minimize, "o");
    o->addMonom(1e6, *x[0]);
    o->addMonom(1e6, *x[1]);
    o->addMonom(-1, *x[2]);
    VorpexSolverParameters2 p;
    p.tolerances.feasibility = c.tolerance;
    const VorpexSolverResult r = m->solve(p);
    ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
    EXPECT_NEAR(r.objectiveValue, -1.54, 1e-6);
    const double v0 = x[0]->getPrimalValue(), v1 = x[1]->getPrimalValue(), v2 = x[2]->getPrimalValue();
    EXPECT_GE(1e6 * v0 + 2e6 * v1, 0.5 - 1e-6);
    EXPECT_GE(3e6 * v0 + 1e6 * v1, 0.6 - 1e-6);
    EXPECT_LE(v2 + 1e6 * v0, 2 + 1e-6);
    EXPECT_NEAR(1e6 * v0 + 1e6 * v1 - v2, r.objectiveValue, 1e-6);
  }
}

TEST_F(AnswersFixture, MinusInfinityKeepsItsSignInMessages) {
  VorpexVariable* x = m->createVariable(VorpexVariable::Continuous, -std::numeric_limits<double>::infinity(), 2, "x");
  m->createObjective(VorpexObjective::Minimize, "o")->addMonom(1, *x);
  const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_UNBOUNDED);
  EXPECT_TRUE(said("bounds: [-inf;2]"));
  EXPECT_FALSE(said("bounds: [inf;2]"));
}

// [vorpex]sSolver is stored whatever it names, as every profile value; a
// back end other than "scip" gets a warning, since the solve takes "scip".
TEST_F(AnswersFixture, BackEndChoiceIsStoredWithAWarning) {
  auto& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  m->addExtraParameter("vorpex/sSolver", "simplex");
  EXPECT_STREQ(sv.getProfileValue(L"vorpex", L"sSolver", L"?"), L"simplex");
  EXPECT_TRUE(
      said("Extra parameter [vorpex]sSolver=simplex: this interface solves with the back end \"scip\"; the value "
           "names the back end of component tasks only"));
  m->addExtraParameter("SSOLVER", "Simplex");  // a key of section "VORPEX"
  EXPECT_STREQ(sv.getProfileValue(L"vorpex", L"sSolver", L"?"), L"Simplex");
  m->addExtraParameter("vorpex/sSolver", "SCIP");  // what the interface does anyway
  EXPECT_STREQ(sv.getProfileValue(L"vorpex", L"sSolver", L"?"), L"SCIP");
  m->addExtraParameter("vorpex/sSolver", nullptr);
  EXPECT_FALSE(sv.hasProfileValue(L"vorpex", L"sSolver"));
  // the solve takes "scip" whatever the profile says
  m->addExtraParameter("vorpex/sSolver", "simplex");
  VorpexVariable* x = m->createVariable(VorpexVariable::Continuous, 0, 2, "x");
  m->createObjective(VorpexObjective::Maximize, "o")->addMonom(1, *x);
  const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(x->getPrimalValue(), 2.0);
  EXPECT_TRUE(said("Starting native solver \"scip\""));
}

// The models of data/wide_numbers (objective coefficients of 1e9 to 1e19
// beside single digits, row coefficients up to 1e7; exact answers in
// data/WideNumbersFixtures.tsv) through the interface's default solve: the
// exact status, an optimum's objective, and values that meet the rows and
// have that objective; where the table allows a refusal, also no solution
// (status 2) with the reason among the messages. Before, the solve answered 25
// of the first 27 wrongly (see the same table through z3rk-solve in
// LpToolsTest), and one of them ended the process; the four MIPs added since
// (costs of 1e12 and 1e15 beside a coefficient of 1e7) it called infeasible.
TEST_F(AnswersFixture, WideCoefficientsGetTheExactAnswerOrNone) {
  namespace wide = wide_numbers_cases;
  const std::vector<wide::Case> cases = wide::cases(ZFN_ENGINE_TEST_DATA);
  ASSERT_EQ(cases.size(), 31u);
  for (const wide::Case& k : cases) {
    SCOPED_TRACE(k.file);
    m->release();
    messages.clear();
    m = CreateVorpexModel2("m", keep, &messages, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    const wide::Model model = wide::read(wide::modelPath(ZFN_ENGINE_TEST_DATA, k.file));
    std::vector<VorpexVariable*> x;
    for (std::size_t j = 0; j < model.names.size(); ++j) {
      const double lb = std::isinf(model.lower[j]) ? -INF : model.lower[j];
      const double ub = std::isinf(model.upper[j]) ? INF : model.upper[j];
      x.push_back(m->createVariable(model.integer[j] ? VorpexVariable::Integer : VorpexVariable::Continuous, lb, ub,
                                    model.names[j].c_str()));
    }
    for (const wide::Model::Row& r : model.rows) {
      VorpexLinearConstraint* c = m->createLinearConstraint(r.op == "<="   ? VorpexLinearConstraint::leq
                                                            : r.op == ">=" ? VorpexLinearConstraint::geq
                                                                           : VorpexLinearConstraint::equal,
                                                            r.side, "r");
      for (const auto& [j, a] : r.terms) c->addMonom(a, *x[std::size_t(j)]);
    }
    VorpexObjective* o =
        m->createObjective(model.maximize ? VorpexObjective::Maximize : VorpexObjective::Minimize, "o");
    for (std::size_t j = 0; j < x.size(); ++j)
      if (model.cost[j] != 0) o->addMonom(model.cost[j], *x[j]);
    const VorpexSolverResult r = m->solve(VorpexSolverParameters2());
    if (r.solutionStatus == SOLSTAT_NOSOLUTION && !k.answerDemanded()) {
      EXPECT_TRUE(said("the solver's answer is not confirmed: "));
      continue;
    }
    if (k.status != "optimal") {
      EXPECT_EQ(r.solutionStatus, k.status == "infeasible" ? SOLSTAT_INFEASIBLE : SOLSTAT_UNBOUNDED);
      EXPECT_EQ(r.nbSolutions, 0u);
      continue;
    }
    if (r.solutionStatus != SOLSTAT_OPTIMAL) {
      ADD_FAILURE() << "status " << int(r.solutionStatus) << " for an optimum of " << k.objective;
      continue;
    }
    EXPECT_NEAR(r.objectiveValue, k.objective, 1e-9 * std::max(1.0, std::fabs(k.objective)));
    EXPECT_EQ(o->getValue(), r.objectiveValue);
    std::vector<double> values;
    for (VorpexVariable* v : x) values.push_back(v->getPrimalValue());
    EXPECT_LE(wide::violation(model, values), 1e-5);
    EXPECT_NEAR(wide::objectiveOf(model, values), r.objectiveValue, 1e-6 * std::max(1.0, std::fabs(r.objectiveValue)));
  }
}

}  // namespace c_interface_answers_test
