// What every back end of the registry does alike through the solve pipeline:
// linear programs with their values and duals, infeasible and unbounded
// models, models the pipeline answers itself, and the registry. The cases of
// one back end alone are in ScipBackendTest.cpp and SimplexBackendTest.cpp.
// Expected values: scipy 1.10.1 scipy.optimize.linprog(method='highs') on the
// same instances (marginals as duals).
#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BackEndTestModel.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreMemoryRequest.h"
#include "core_common/CoreProcessMemory.h"

namespace back_ends_test {

using namespace VORPEX;

namespace {

constexpr double INF = BackEndTestModel::INF;

struct BackEnds : ::testing::TestWithParam<const wchar_t*>, BackEndTestModel {
  BackEnds() : BackEndTestModel(GetParam()) {}
  // Duals of the model's rows: scip_compat's refer to the original rows also
  // with presolving on; the real SCIP gives them only without presolving.
  void askForDuals() {
#if defined(ZFN_WITH_REAL_SCIP)
    scope.superVisor().setProfileValue(L"scip", L"spresolving/maxrounds", L"0");
#endif
  }
};

std::string backEndName(const ::testing::TestParamInfo<const wchar_t*>& info) {
  const std::wstring name(info.param);
  return std::string(name.begin(), name.end());
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Registered, BackEnds, ::testing::Values(L"scip", L"simplex"), backEndName);

TEST_P(BackEnds, MaximizeWithUpperBound) {
  // expected: linprog LP1, objective 11 at (3, 1)
  auto* x = var(0, 3, L"x");
  auto* y = var(0, INF, L"y");
  row(VorpexLinearConstraint::leq, 4, {{1, x}, {1, y}});
  row(VorpexLinearConstraint::leq, 6, {{1, x}, {3, y}});
  auto* o = objective(VorpexObjective::Maximize, {{3, x}, {2, y}});
  VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 11.0, 1e-9);
  EXPECT_NEAR(x->getPrimalValue(), 3.0, 1e-9);
  EXPECT_NEAR(y->getPrimalValue(), 1.0, 1e-9);
  EXPECT_EQ(o->getValue(), o->getBound());
}

TEST_P(BackEnds, NegativeLowerBoundFreeVariableAndDuals) {
  // expected: linprog LP2, objective 1.5 at (1.5, -0.5); marginals 2.5 (x+y>=1), -0.5 (x-y<=2)
  askForDuals();
  auto* x = var(-5, 10, L"x");
  auto* y = var(-INF, INF, L"y");
  auto* c1 = row(VorpexLinearConstraint::geq, 1, {{1, x}, {1, y}});
  auto* c2 = row(VorpexLinearConstraint::leq, 2, {{1, x}, {-1, y}});
  objective(VorpexObjective::Minimize, {{2, x}, {3, y}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 1.5, 1e-9);
  EXPECT_NEAR(x->getPrimalValue(), 1.5, 1e-9);
  EXPECT_NEAR(y->getPrimalValue(), -0.5, 1e-9);
  EXPECT_NEAR(c1->getDualValue(), 2.5, 1e-9);
  EXPECT_NEAR(c2->getDualValue(), -0.5, 1e-9);
}

TEST_P(BackEnds, EqualityWithNegativeRhsAndUpperBoundedOnlyVariable) {
  // expected: linprog LP3, objective -2
  auto* x1 = var(-3, 2, L"x1");
  auto* x2 = var(-1, 1, L"x2");
  auto* x3 = var(-INF, 0, L"x3");
  row(VorpexLinearConstraint::equal, -1, {{1, x1}, {1, x2}, {1, x3}});
  row(VorpexLinearConstraint::geq, -4, {{1, x1}, {-1, x3}});
  objective(VorpexObjective::Minimize, {{-1, x1}, {2, x2}, {-1, x3}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, -2.0, 1e-9);
  EXPECT_NEAR(x1->getPrimalValue() + x2->getPrimalValue() + x3->getPrimalValue(), -1.0, 1e-9);
}

TEST_P(BackEnds, DualsOfMaximizeAndGreaterEqualRows) {
  // expected: linprog; max 3x + 2y, x + y <= 4, x + 3y <= 7, x in [0, 3]:
  // 11 at (3, 1), marginals -2 and 0 of the minimised negation -> duals 2, 0.
  askForDuals();
  auto* x = var(0, 3, L"x");
  auto* y = var(0, INF, L"y");
  auto* c1 = row(VorpexLinearConstraint::leq, 4, {{1, x}, {1, y}});
  auto* c2 = row(VorpexLinearConstraint::leq, 7, {{1, x}, {3, y}});
  objective(VorpexObjective::Maximize, {{3, x}, {2, y}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 11.0, 1e-9);
  EXPECT_NEAR(c1->getDualValue(), 2.0, 1e-9);
  EXPECT_NEAR(c2->getDualValue(), 0.0, 1e-9);
  // expected: linprog; min x + y, x + 2y >= 4, 3x + y >= 6: 2.8 at (1.6, 1.2),
  // marginals -0.4 and -0.2 of the <= form -> duals 0.4, 0.2.
  m.clear();
  auto* u = var(0, INF, L"u");
  auto* v = var(0, INF, L"v");
  auto* g1 = row(VorpexLinearConstraint::geq, 4, {{1, u}, {2, v}});
  auto* g2 = row(VorpexLinearConstraint::geq, 6, {{3, u}, {1, v}});
  objective(VorpexObjective::Minimize, {{1, u}, {1, v}});
  r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 2.8, 1e-9);
  EXPECT_NEAR(u->getPrimalValue(), 1.6, 1e-9);
  EXPECT_NEAR(g1->getDualValue(), 0.4, 1e-9);
  EXPECT_NEAR(g2->getDualValue(), 0.2, 1e-9);
}

TEST_P(BackEnds, DuplicateObjectiveTermsAreSummed) {
  // max x + 2x, x in [0, 4]: 12
  auto* x = var(0, 4, L"x");
  objective(VorpexObjective::Maximize, {{1, x}, {2, x}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 12.0, 1e-12);
}

TEST_P(BackEnds, InfeasibleAndUnbounded) {
  // x >= 3 and x <= 1, for a continuous x in [0, inf) and an integer x in [0, 10]
  const struct {
    VorpexVariable::DomainType type;
    double ub;
  } domains[] = {{VorpexVariable::Continuous, INF}, {VorpexVariable::Integer, 10}};
  for (const auto& d : domains) {
    m.clear();
    auto* x = m.createVariable(d.type, 0, d.ub, L"x");
    row(VorpexLinearConstraint::geq, 3, {{1, x}});
    row(VorpexLinearConstraint::leq, 1, {{1, x}});
    objective(VorpexObjective::Minimize, {{1, x}});
    const VorpexSolverResult r = solve();
    EXPECT_EQ(r.solutionStatus, SOLSTAT_INFEASIBLE) << d.type;
    EXPECT_EQ(r.nbSolutions, 0u) << d.type;
  }
  m.clear();
  auto* y = var(0, INF, L"y");
  objective(VorpexObjective::Maximize, {{1, y}});
  const VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_UNBOUNDED);
  EXPECT_EQ(r.nbSolutions, 0u);
}

TEST_P(BackEnds, InactiveVariablesCountWithTheirValues) {
  // x is fixed (inactive) at 2: max x + y with x + y <= 5 gives y = 3 and the
  // objective 5, the fixed part included.
  auto* x = m.createVariable(VorpexVariable::Integer, 0, 10, L"x");
  auto* y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  x->setPrimalValue(2);
  x->isActive(false);
  row(VorpexLinearConstraint::leq, 5, {{1, x}, {1, y}});
  auto* o = objective(VorpexObjective::Maximize, {{1, x}, {1, y}});
  VorpexSolverResult r = solve();
  ASSERT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(y->getPrimalValue(), 3.0);
  EXPECT_EQ(x->getPrimalValue(), 2.0);
  EXPECT_NEAR(r.objectiveValue, 5.0, 1e-9);
  EXPECT_NEAR(o->getValue(), 5.0, 1e-9);
}

TEST_P(BackEnds, ConstantModelWithViolatedConstraintIsInfeasible) {
  auto* x = var(0, 1, L"x");
  x->setPrimalValue(1);
  x->isActive(false);
  row(VorpexLinearConstraint::geq, 2, {{1, x}});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  m.clear();
  row(VorpexLinearConstraint::leq, -1, {});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_INFEASIBLE);
  m.clear();
  row(VorpexLinearConstraint::leq, 1, {});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_OPTIMAL);
}

TEST_P(BackEnds, BadModelIsNotSolved) {
  auto* x = var(0, 1, L"x");
  objective(VorpexObjective::Minimize, {{std::nan(""), x}});
  EXPECT_EQ(solve().solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
}

// Numbers the solvers take as infinite where that leaves no finite value: a
// coefficient of magnitude 1e20 or more, a lower bound or left side of 1e20
// or more, an upper bound or right side of -1e20 or less. The model check
// refuses them for every back end; without the check the back end "scip"
// refuses them itself (its LP solver once aborted the process on them). An
// upper bound or right side above 1e20 is an unbounded side and solves.
TEST_P(BackEnds, NumbersTheSolversTakeAsInfiniteAreNotSolved) {
  struct Case {
    const char* what;
    double objective, coefficient, rhs, lb, ub;
    VorpexLinearConstraint::Sense sense;
    bool refused;
  } cases[] = {
      {"objective coefficient", 99999999999999999999999999.0, 1, 1, 0, 10, VorpexLinearConstraint::geq, true},
      {"negative objective coefficient", -1e20, 1, 1, 0, 10, VorpexLinearConstraint::geq, true},
      {"row coefficient", 1, -1e26, -1, 0, 10, VorpexLinearConstraint::geq, true},
      {"right-hand side of >=", 1, 1, 1e26, 0, 10, VorpexLinearConstraint::geq, true},
      {"right-hand side of =", 1, 1, -1e25, 0, 10, VorpexLinearConstraint::equal, true},
      {"right-hand side of <=", 1, 1, -1e21, -INF, 10, VorpexLinearConstraint::leq, true},
      {"lower bound", 1, 1, 1, 1e26, INF, VorpexLinearConstraint::geq, true},
      {"upper bound", -1, 1, -1, -INF, -1e21, VorpexLinearConstraint::geq, true},
      {"largest finite coefficient", 9.9e19, 1, 1, 0, 10, VorpexLinearConstraint::geq, false},
      {"unbounded upper bound", 1, 1, 1, 0, 1e30, VorpexLinearConstraint::geq, false},
      {"unbounded right-hand side", -1, 1, 1e25, 0, 10, VorpexLinearConstraint::leq, false},
  };
  for (const Case& c : cases)
    for (const bool check : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (check ? "" : ", no model check"));
      m.clear();
      // x in [lb, ub], y in [0, 10]: objective * x + y subject to coefficient * x + y (sense) rhs
      auto* x = var(c.lb, c.ub, L"x");
      auto* y = var(0, 10, L"y");
      row(c.sense, c.rhs, {{c.coefficient, x}, {1, y}});
      objective(VorpexObjective::Minimize, {{c.objective, x}, {1, y}});
      p.checkModel = check;
      const VorpexSolverResult r = solve();
      if (!c.refused) {
        EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
      } else if (check || backEnd == L"scip") {
        EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
      }
    }
}

// The back end asks for its native model's memory before it builds it: with
// the memory manager's process limit 40 MiB above the current use, a model of
// 200,000 columns (the native model needs some 70 to 90 MiB) is refused with
// a memory error naming the back end and the model's size, which leaves the
// solve as every exception of a back end does; nothing is built or stored and
// the model keeps its one row. Without the limit it solves (min the sum of
// the columns with x0 + x1 >= 1: 1, by hand). Before, the native model was
// built until the memory manager refused a block, with a memory error that
// named nothing.
TEST_P(BackEnds, NativeModelTheProcessCannotHoldIsRefusedBeforeItIsBuilt) {
  constexpr int kColumns = 200000;
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < kColumns; ++j) x.push_back(var(0, INF, L""));
  row(VorpexLinearConstraint::geq, 1, {{1, x[0]}, {1, x[1]}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  for (VorpexVariable* v : x) o->addMonom(1, *v);
  o->setValue(-1);
  CORE::CoreMemoryManager& mm = CORE::CoreMemoryManager::get();
  const CORE::CoreUInt64 noLimit = mm.getProcessMemoryLimitInBytes();
  {
    MessageCapture capture(scope.msgMgr());
    mm.setProcessMemoryLimitInBytes(COREHelpers::getCurrMemUsage() + (CORE::CoreUInt64(40) << 20));
    std::string refusal;
    try {
      solve();
    } catch (const CORE::CoreMemoryRefusal& e) {
      refusal = e.what();
    } catch (...) {
      refusal = "another exception";
    }
    mm.setProcessMemoryLimitInBytes(noLimit);
    const std::string name(backEnd.begin(), backEnd.end());
    EXPECT_EQ(refusal.find("the native model of back end \"" + name +
                           "\" (200000 columns, 1 rows, 200002 nonzeros with the objective's) needs about "),
              0u)
        << refusal;
    EXPECT_NE(refusal.find(" MiB are available"), std::string::npos) << refusal;
    EXPECT_EQ(o->getValue(), -1.0);
    EXPECT_EQ(m.getNbOfLinearConstraints(), 1u);
    EXPECT_FALSE(capture.contains("Native solver failed"));  // no end of the solve: the refusal left it
  }
  const VorpexSolverResult r = solve();
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 1.0, 1e-9);
}

TEST_P(BackEnds, SolverCarriesItsKeyName) {
  std::unique_ptr<VorpexSolver> s(CreateSolverFromRegistry(backEnd));
  ASSERT_TRUE(s);
  EXPECT_EQ(std::wstring(s->getName().c_str()), backEnd);
  std::wstring capitalised = backEnd;
  capitalised[0] = wchar_t(std::towupper(wint_t(capitalised[0])));
  EXPECT_EQ(CreateSolverFromRegistry(capitalised), nullptr);
}

TEST(VorpexRegistry, BackEndsRegisteredAtLoadWithScipAsDefault) {
  SessionTestScope scope(L"vorpex-registry");
  const VorpexRegistry& reg = VorpexRegistry::getInstance();
  ASSERT_EQ(reg.getNbOfSolverKeys(), 2u);
  std::vector<std::wstring> names;  // registration order
  for (VorpexRegistry::SolverKeyIterator it = reg; it.ok(); ++it) names.emplace_back((*it).getName());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"scip", L"simplex"}));
  ASSERT_NE(reg.getDefaultSolverKey(), nullptr);
  EXPECT_EQ(reg.getDefaultSolverKey(), reg.findSolverKey(L"scip"));
  std::unique_ptr<VorpexSolver> s(CreateDefaultSolverFromRegistry());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getName(), L"scip");
  // Creation by name takes exactly the registered name: the empty name is none.
  EXPECT_EQ(CreateSolverFromRegistry(L""), nullptr);
  EXPECT_EQ(CreateSolverFromRegistry(L"cplex"), nullptr);
}

TEST(VorpexRegistry, FindSolverKeyIsExactAndCaseSensitive) {
  SessionTestScope scope(L"vorpex-registry-find");
  const VorpexRegistry& reg = VorpexRegistry::getInstance();
  const VorpexSolverKey* simplex = reg.findSolverKey(L"simplex");
  ASSERT_NE(simplex, nullptr);
  EXPECT_STREQ(simplex->getName(), L"simplex");
  for (const wchar_t* name : {L"Simplex", L"SCIP", L"", L"cplex"}) EXPECT_EQ(reg.findSolverKey(name), nullptr) << name;
  std::unique_ptr<VorpexSolver> s(simplex->createSolver());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getName(), L"simplex");
}

struct ExtraKey : VorpexSolverKey {
  explicit ExtraKey(const wchar_t* name) : VorpexSolverKey(name) {}
  VorpexSolver* createSolver() const override { return nullptr; }
};

TEST(VorpexRegistry, DuplicateNameIsRefused) {
  VorpexRegistry& reg = VorpexRegistry::getInstance();
  for (const wchar_t* name : {L"scip", L"simplex"}) {
    try {
      ExtraKey again(name);
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Solver key already exists");
    }
    EXPECT_EQ(reg.getNbOfSolverKeys(), 2u);
  }
  EXPECT_STREQ(reg.findSolverKey(L"scip")->getName(), L"scip");
}

}  // namespace back_ends_test
