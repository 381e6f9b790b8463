// Model objects and container, result texts, gaps and the model and solution checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "SessionTestScope.h"
#include "core_common/CoreException.h"
#include "vorpex/vorpex_model.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex/vorpex_types.h"

namespace vorpex_model_test {

using namespace VORPEX;

namespace {
// Builds models inside a session scope, changes them through the pointers the create calls return,
// and compares ids, list order, texts and check results with fixed values. The model owns its
// objects, so destroy, clear and a second createObjective end what they drop, and the tests
// compare such pointers afterwards without following them. An id stays with its object for life,
// whereas a list position can change when another object is destroyed. Later tests put values into
// the same objects and pass the model to the solution check, the model check and a solver whose
// back end fails. The text and gap tests work on plain values and need no session.
struct ModelFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-model"};
};
std::wstring printed(const VorpexObject& o) {
  std::wostringstream os;
  os << o;
  return os.str();
}
}  // namespace

// Variables, constraints and the objective draw their ids from one counter that starts at 1, so
// creating one of each gives 1, 2 and 3. An id that was never given out yields nullptr from get().
TEST_F(ModelFixture, NewModelAndIdsAcrossTypes) {
  VorpexModel m(L"m");
  EXPECT_EQ(m.getObjective(), nullptr);
  EXPECT_EQ(m.getNbOfVariables(), 0u);
  EXPECT_EQ(m.getNbOfLinearConstraints(), 0u);
  EXPECT_EQ(m.get(1), nullptr);
  EXPECT_EQ(m.getFeasibilityTolerance(), 1e-6);
  VorpexVariable* x = m.createVariable(VorpexVariable::Binary, L"x");
  VorpexLinearConstraint* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  VorpexObjective* o = m.createObjective(VorpexObjective::Minimize, L"o");
  EXPECT_EQ(x->getId(), 1u);
  EXPECT_EQ(c->getId(), 2u);
  EXPECT_EQ(o->getId(), 3u);
  EXPECT_EQ(x->getLowerBnd(), 0.0);
  EXPECT_EQ(x->getUpperBnd(), 1.0);
  // An objective without a solution reports DBL_MAX for both value and bound, even when it
  // minimizes.
  EXPECT_EQ(o->getValue(), DBL_MAX);
  EXPECT_EQ(o->getBound(), DBL_MAX);
  VorpexVariable* i = m.createVariable(VorpexVariable::Integer, L"i");
  // The upper bound of an unbounded variable is a double slightly below DBL_MAX, not DBL_MAX
  // itself. The exact comparison would fail if the two were swapped.
  EXPECT_EQ(i->getUpperBnd(), 1.7976931348623153e308);
  // This overload takes a lower bound only; the upper bound stays at the value for unbounded.
  VorpexVariable* y = m.createVariable(VorpexVariable::Continuous, -5, L"y");
  EXPECT_EQ(y->getLowerBnd(), -5.0);
  EXPECT_EQ(y->getUpperBnd(), 1.7976931348623153e308);
  EXPECT_EQ(m.get(5), y);
}

// Ids past several growths of the id table: each finds its object, the next
// id none, a destroyed one none, and a new object after a destroy its own.
TEST_F(ModelFixture, IdLookUpAcrossManyObjects) {
  VorpexModel m(L"m");
  std::vector<VorpexObject*> made;
  // Every third object is a constraint, so the table has to return both kinds by id.
  for (int k = 0; k < 1000; ++k) {
    if (k % 3 == 0)
      made.push_back(m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L""));
    else
      made.push_back(m.createVariable(VorpexVariable::Continuous, L""));
  }
  // The counter starts at 1 while the vector starts at 0, hence id k + 1 for made[k].
  for (std::size_t k = 0; k < made.size(); ++k) {
    EXPECT_EQ(made[k]->getId(), k + 1);
    EXPECT_EQ(m.get(k + 1), made[k]);
  }
  EXPECT_EQ(m.get(1001), nullptr);
  // An id far past the end of the table must give nullptr too, not just the one right after the
  // last.
  EXPECT_EQ(m.get(1u << 20), nullptr);
  m.destroy(*made[500]);
  EXPECT_EQ(m.get(501), nullptr);
  // A destroyed id is not given out again: 501 is free, yet the new variable gets 1001. The total
  // is back at 1000 objects, one gone and one added.
  VorpexVariable* z = m.createVariable(VorpexVariable::Continuous, L"z");
  EXPECT_EQ(z->getId(), 1001u);
  EXPECT_EQ(m.get(1001), z);
  EXPECT_EQ(m.get(1000), made[999]);
  EXPECT_EQ(m.getNbOfVariables() + m.getNbOfLinearConstraints(), 1000u);
}

// Many objects (past several blocks of the model's records), destroyed ones
// whose records are handed out again, and a clear: every id finds its object,
// every list position its record, and a cleared model starts over.
TEST_F(ModelFixture, RecordsReusedAfterDestroyAndClear) {
  VorpexModel m(L"m");
  std::vector<VorpexVariable*> vars;
  for (int k = 0; k < 10000; ++k) vars.push_back(m.createVariable(VorpexVariable::Continuous, L""));
  // Destroys k = 0, 7, ..., 9996, which is 9996 / 7 + 1 = 1429 variables. Their records become
  // free for the rows created next.
  for (int k = 0; k < 10000; k += 7) m.destroy(*vars[k]);
  std::vector<VorpexLinearConstraint*> rows;
  // The right-hand side k numbers the rows, so the walk below can tell their order from the value
  // alone.
  for (int k = 0; k < 3000; ++k) rows.push_back(m.createLinearConstraint(0, VorpexLinearConstraint::leq, k, L""));
  EXPECT_EQ(m.getNbOfVariables(), 10000u - 1429u);
  EXPECT_EQ(m.getNbOfLinearConstraints(), 3000u);
  // Compares pointers only; the destroyed entries of vars still hold old addresses and must not be
  // followed.
  for (int k = 0; k < 10000; ++k) EXPECT_EQ(m.get(k + 1), k % 7 ? vars[k] : nullptr);
  // Row ids go on after the 10000 variables, at 10001, although their records may be reused ones.
  for (int k = 0; k < 3000; ++k) EXPECT_EQ(m.get(10001 + k), rows[k]);
  std::size_t seen = 0;
  // The model converts to an iterator placed on its first constraint. The right-hand sides must
  // come out as 0, 1, 2 and so on, and seen ends as the number of rows visited.
  for (VorpexModel::LinearConstraintIterator it = m; it.ok(); ++it) EXPECT_EQ(it->getRhs(), double(seen++));
  EXPECT_EQ(seen, 3000u);
  m.destroy(*rows[0]);  // the last row takes its place
  EXPECT_EQ(&*m.constraints(), rows[2999]);
  // Gives clear() an objective to drop as well, besides the variables and rows.
  m.createObjective(VorpexObjective::Minimize, L"cost");
  m.clear();
  EXPECT_EQ(m.getNbOfVariables(), 0u);
  EXPECT_EQ(m.getNbOfLinearConstraints(), 0u);
  EXPECT_EQ(m.getObjective(), nullptr);
  EXPECT_FALSE(m.constraints().ok());
  EXPECT_EQ(m.get(1), nullptr);
  // After clear() the id counter is back at 1, so every pointer and id from before is void, and an
  // old id may now name a different object.
  VorpexVariable* x = m.createVariable(VorpexVariable::Binary, L"x");
  EXPECT_EQ(x->getId(), 1u);
  EXPECT_EQ(m.get(1), x);
  VorpexLinearConstraint* r = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 4, L"");
  ASSERT_TRUE(m.constraints().ok());
  EXPECT_EQ(&*m.constraints(), r);
  EXPECT_EQ(m.getNbOfLinearConstraints(), 1u);
}

// Names: an empty one, one set later, replaced and cleared again; objects of
// both kinds keep their own.
TEST_F(ModelFixture, NamesSetAndCleared) {
  // The variable starts without a name and the constraint with one, so both ways into setName are
  // covered: naming an unnamed object and replacing a name.
  VorpexModel m(L"m");
  VorpexVariable* x = m.createVariable(VorpexVariable::Continuous, L"");
  VorpexLinearConstraint* c = m.createLinearConstraint(2, VorpexLinearConstraint::leq, 1, L"row one");
  EXPECT_EQ(x->getName(), CoreString());
  EXPECT_EQ(c->getName(), CoreString(L"row one"));
  x->setName(L"a name longer than the short-string room of a string");
  EXPECT_EQ(x->getName(), CoreString(L"a name longer than the short-string room of a string"));
  x->setName(L"x");
  EXPECT_EQ(printed(*x), L"VorpexVariable x (id:1)");
  x->setName(L"");
  // Only the name is left out of the text. The blanks on both sides of it stay, so two blanks
  // stand before the bracket.
  EXPECT_EQ(printed(*x), L"VorpexVariable  (id:1)");
  c->setName(L"");
  EXPECT_TRUE(c->getName().empty());
  c->setName(L"c");
  EXPECT_EQ(printed(*c), L"VorpexLinearConstraint c (id:2)");
}

// A model holds one objective, so creating another destroys the first. Destroying a constraint
// fills its place with the last one instead of shifting the rest, which changes the order of the
// list.
TEST_F(ModelFixture, SecondObjectiveReplacesFirstAndDestroyMovesLast) {
  VorpexModel m(L"m");
  VorpexObjective* o1 = m.createObjective(VorpexObjective::Minimize, L"o1");
  // Read before the second createObjective, because o1 is no longer valid after that call.
  const auto id1 = o1->getId();
  VorpexObjective* o2 = m.createObjective(VorpexObjective::Maximize, L"o2");
  EXPECT_EQ(m.get(id1), nullptr);
  EXPECT_EQ(m.getObjective(), o2);
  EXPECT_EQ(o2->getId(), id1 + 1);
  auto* c1 = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c1");
  auto* c2 = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c2");
  auto* c3 = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c3");
  // The list c1, c2, c3 becomes c3, c2.
  m.destroy(*c1);
  auto it = m.constraints();
  ASSERT_TRUE(it.ok());
  EXPECT_EQ(&*it, c3);
  ++it;
  EXPECT_EQ(&*it, c2);
  ++it;
  EXPECT_FALSE(it.ok());
  // The move changes the position in the list, not the id or the address, so look-up by id still
  // finds c3.
  EXPECT_EQ(m.get(c3->getId()), c3);
  m.setFeasibilityTolerance(1e-4);
  m.relax();
  // clear() undoes relax() and restarts the ids but keeps the feasibility tolerance. Code that
  // reuses a cleared model still works with the tolerance set earlier.
  m.clear();
  EXPECT_FALSE(m.isRelaxed());
  EXPECT_EQ(m.getFeasibilityTolerance(), 1e-4);
  EXPECT_EQ(m.createVariable(VorpexVariable::Continuous, L"z")->getId(), 1u);
}

// With every variable inactive, the iterator has to be at its end as soon as it is made. Skipping
// only when it advances would stop on the first inactive one. The count still includes inactive
// variables.
TEST_F(ModelFixture, ActiveIteratorSkipsInactive) {
  VorpexModel m(L"m");
  m.createVariable(VorpexVariable::Continuous, L"a")->isActive(false);
  m.createVariable(VorpexVariable::Continuous, L"b")->isActive(false);
  EXPECT_FALSE(m.activeVariables().ok());
  EXPECT_EQ(m.getNbOfVariables(), 2u);
}

TEST_F(ModelFixture, TermsAndCoefficientChanges) {
  VorpexModel m(L"m");
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  auto* z = m.createVariable(VorpexVariable::Continuous, L"z");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(2, *x);
  c->addMonom(3, *y);
  // A change sets the coefficient of a term that exists and appends a term for a variable the row
  // lacks. Here x keeps 2, y is not named and stays, and z is added as the third term with 5.
  c->changeCoefficients(VorpexMonomVector{{2, *x}, {5, *z}});
  ASSERT_EQ(c->getNbOfMonoms(), 3u);
  EXPECT_EQ(c->getMonoms()[0].coefficient, 2.0);
  EXPECT_EQ(c->getMonoms()[2].pVar, z);
  EXPECT_EQ(c->getMonoms()[2].coefficient, 5.0);
  // When one call names a variable twice, the later entry wins: 4, then 7.
  c->changeCoefficients(VorpexMonomVector{{4, *x}, {7, *x}});
  EXPECT_EQ(c->getMonoms()[0].coefficient, 7.0);
  c->changeCoefficients(VorpexMonomVector{});
  EXPECT_EQ(c->getNbOfMonoms(), 3u);

  // A row may hold several terms of one variable. A change sets each of them to the new
  // coefficient rather than splitting it, so x ends with 3 twice, a total of 6 where it was 5
  // before.
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"d");
  d->addMonom(2, *x);
  d->addMonom(3, *x);
  d->changeCoefficients(VorpexMonomVector{{3, *x}});
  ASSERT_EQ(d->getNbOfMonoms(), 2u);
  EXPECT_EQ(d->getMonoms()[0].coefficient, 3.0);
  EXPECT_EQ(d->getMonoms()[1].coefficient, 3.0);

  // The terms of x stand apart as well as next to each other at the end. removeMonomes must drop
  // all three and keep y before z; a loop that skips the term following a removed one would leave
  // an x behind.
  auto* e = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"e");
  e->addMonom(1, *y);
  e->addMonom(1, *x);
  e->addMonom(1, *z);
  e->addMonom(1, *x);
  e->addMonom(1, *x);
  e->removeMonomes(*x);
  ASSERT_EQ(e->getNbOfMonoms(), 2u);
  EXPECT_EQ(e->getMonoms()[0].pVar, y);
  EXPECT_EQ(e->getMonoms()[1].pVar, z);
  // The first argument is the number of terms to make room for. A count of -1 cannot be met and
  // ends in std::length_error.
  EXPECT_THROW(m.createLinearConstraint(-1, VorpexLinearConstraint::leq, 0, L"bad"), std::length_error);
}

TEST_F(ModelFixture, PrintsClassNameNameAndId) {
  VorpexModel m(L"m");
  // Eleven unnamed variables push the id of x to 12, so the text is checked with an id of two
  // digits.
  for (int i = 0; i < 11; ++i) m.createVariable(VorpexVariable::Continuous, L"");
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  EXPECT_EQ(printed(*x), L"VorpexVariable x (id:12)");
  EXPECT_EQ(printed(*m.createLinearConstraint(0, VorpexLinearConstraint::geq, 0, L"")),
            L"VorpexLinearConstraint  (id:13)");
}

// The numbers are cast straight to the enum, which ties these texts to its numeric values:
// reordering the enum breaks the test. Numbers outside the known range, such as 17 and -1, give
// "unknown" instead of an error.
TEST(VorpexTexts, StatusesAndLpAlgorithms) {
  const std::pair<int, const wchar_t*> cases[] = {{0, L"optimal"},
                                                  {1, L"optimal, within opt. tolerance"},
                                                  {7, L"no solution, node limit reached"},
                                                  {8, L"feasible, time limit reached"},
                                                  {14, L"infeasible"},
                                                  {15, L"unbounded"},
                                                  {16, L"unknown"},
                                                  {17, L"unknown"},
                                                  {-1, L"unknown"}};
  for (const auto& [v, text] : cases)
    EXPECT_EQ(SolutionStatus2String(static_cast<VorpexSolutionStatus>(v)), CoreString(text)) << v;
  // Names are matched without regard to case, and an empty name means automatic. Blanks are not
  // skipped, so "Dual Simplex" is an unknown name and throws.
  EXPECT_EQ(StringToLpAlgorithm(L"dualsimplex"), LPALG_DUAL_SIMPLEX);
  EXPECT_EQ(StringToLpAlgorithm(L"BARRIER"), LPALG_BARRIER);
  EXPECT_EQ(StringToLpAlgorithm(L""), LPALG_AUTOMATIC);
  EXPECT_THROW(StringToLpAlgorithm(L"Dual Simplex"), CORE::CoreException);
  EXPECT_EQ(LpAlgorithmToString(LPALG_PRIMAL_SIMPLEX), CoreString(L"PrimalSimplex"));
}

// A result that was never filled prints DBL_MAX for value, bound and gap, shortened by the stream
// to 1.79769e+308, and a relative gap of 100%.
TEST(VorpexTexts, ResultPrinting) {
  VorpexSolverResult r;
  std::wostringstream os;
  os << r;
  EXPECT_EQ(os.str(),
            L"\nused real time      = 0s\nused CPU  time      = 0s\nsolutions found     = 0\nnodes solved        = 0"
            L"\nnodes left          = 0\nobjective value     = 1.79769e+308\nobjective bound     = 1.79769e+308"
            L"\nobjective gap       = 1.79769e+308 (100%)\nsolution status     = no solution");
  // 3599 s gets its length in hours added, shown as 1h, while 3000 s gets none.
  r.usedRealTime = 3599;
  r.usedCpuTime = 3000;
  // solutionStatus is left at its default. With a solution counted and values set, the text
  // changes from "no solution" to "feasible". The gap line then ends right after the 0, without a
  // percentage.
  r.nbSolutions = 1;
  r.objectiveValue = 0;
  r.objectiveBound = 0;
  std::wostringstream os2;
  os2 << r;
  EXPECT_NE(os2.str().find(L"= 3599s (1h)"), std::wstring::npos);
  EXPECT_NE(os2.str().find(L"= 3000s\n"), std::wstring::npos);
  EXPECT_NE(os2.str().find(L"objective gap       = 0\n"), std::wstring::npos);
  EXPECT_NE(os2.str().find(L"= feasible"), std::wstring::npos);
}

// The absolute gap is |-100 - (-110)| = 10, and dividing it by |-100| gives 0.1. Dividing by the
// signed value would give -0.1.
TEST(VorpexGaps, RelativeGapUsesMagnitude) {
  VorpexSolverResult r;
  r.objectiveValue = -100;
  r.objectiveBound = -110;
  EXPECT_DOUBLE_EQ(computeAbsoluteGap(r), 10.0);
  EXPECT_DOUBLE_EQ(computeRelativeGap(r), 0.1);  // not clamped to 0 for a negative objective
  // An objective value this close to 0 is no useful divisor, so the relative gap is reported as
  // DBL_MAX instead of 110 / 1e-7.
  r.objectiveValue = 1e-7;
  EXPECT_EQ(computeRelativeGap(r), DBL_MAX);
  r.objectiveValue = 5;
  // Without a real bound the absolute gap is the value for unbounded, a little below DBL_MAX, and
  // the relative gap is 1, that is 100%.
  r.objectiveBound = DBL_MAX;
  EXPECT_EQ(computeAbsoluteGap(r), 1.7976931348623153e308);
  EXPECT_EQ(computeRelativeGap(r), 1.0);
  EXPECT_TRUE(isRoughlyEqual(1.0, 1.0 + 1e-7, 1e-6));
  EXPECT_FALSE(isRoughlyEqual(1.0, 1.1, 1e-6));
  // The two differ by only about 2e-16 of their size but by some 4e292 in absolute terms, so
  // closeness in proportion does not count as equal here.
  EXPECT_FALSE(isRoughlyEqual(DBL_MAX, 1.7976931348623153e308, 1e-6));
}

TEST_F(ModelFixture, SolutionCheckRejectsNanAndInfinity) {
  VorpexModel m(L"m");
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 10, L"x");
  auto* y = m.createVariable(VorpexVariable::Integer, 0, 10, L"y");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 5, L"c");
  c->addMonom(1, *x);
  c->addMonom(1, *y);
  x->setPrimalValue(2);
  y->setPrimalValue(3);
  // true when the values meet the model; the errors counted on the side
  auto errors = [&] {
    // Starts at 99 so that a count of 0 proves the check wrote it.
    CoreSizeType n = 99;
    const bool ok = CheckSolution(m, &n);
    EXPECT_EQ(ok, n == 0);
    return n;
  };
  EXPECT_TRUE(CheckSolution(m));
  EXPECT_EQ(errors(), 0u);
  // Every ordered comparison with NaN is false, so a test of the form "value above bound" would
  // let it pass. The check has to look for it expressly, in the value and again in the sum of the
  // row.
  x->setPrimalValue(std::nan(""));
  EXPECT_FALSE(CheckSolution(m));
  EXPECT_EQ(errors(), 2u);  // the value and the constraint's activity
  x->setPrimalValue(std::numeric_limits<double>::infinity());
  EXPECT_EQ(errors(), 2u);
  x->setPrimalValue(2);
  // The row holds, as 2 + 2.5 = 4.5 <= 5, and 2.5 lies within the bounds of y. The one error is
  // the fraction in an integer variable.
  y->setPrimalValue(2.5);
  EXPECT_EQ(errors(), 1u);
  y->setPrimalValue(4);
  EXPECT_EQ(errors(), 1u);  // 6 > 5
}

TEST_F(ModelFixture, ModelCheckFindsBadNumbers) {
  VorpexModel m(L"m");
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 10, L"x");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 5, L"c");
  c->addMonom(1, *x);
  // Returns just the count and drops the result of the check, because the two need not agree: an
  // error can fail the check without being counted.
  auto screened = [&] {
    CoreSizeType n = 99;
    CheckModel(m, &n);
    return n;
  };
  EXPECT_TRUE(CheckModel(m));
  EXPECT_EQ(screened(), 0u);
  // A second term for x. The valid first one stays, so the count of 1 comes from the NaN
  // coefficient.
  c->addMonom(std::nan(""), *x);
  EXPECT_FALSE(CheckModel(m));
  EXPECT_EQ(screened(), 1u);
  x->setLowerBnd(11);  // crossed bounds: an error of the check, not screened (left to the back end)
  EXPECT_EQ(screened(), 1u);
}

namespace {
// A back end whose native model cannot be created.
struct FailingSolver : VorpexSolver {
  CoreString getNativeSolverVersion() const override { return L"failing"; }
  // This refusal is the failure under test; the other steps report success, so nothing else can
  // cause the result.
  bool createNativeModel() override { return false; }
  bool configureNativeSolver() override { return true; }
  bool solveNativeModel(VorpexSolverResult&) override {
    // Marks the test as failed but lets it run on, so the checks after solve() still report.
    ADD_FAILURE() << "solve after a failed creation";
    return true;
  }
  bool saveNativeSolution() override { return true; }
  void destroyNativeModel() override { ++destroyed; }
  int destroyed = 0;
};
}  // namespace

// A back end that cannot create its model must lead to a failure status without solutions, and the
// values the variables held before must survive.
TEST_F(ModelFixture, FailedBackEndCallFailsTheSolve) {
  VorpexModel m(L"m");
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  x->setPrimalValue(0.25);
  m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(1, *x);
  FailingSolver s;
  VorpexSolverParameters p;
  const VorpexSolverResult r = s.solve(m, p);
  EXPECT_EQ(r.solutionStatus, SOLSTAT_FAIL_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  EXPECT_EQ(x->getPrimalValue(), 0.25);
  // The clean-up call comes once even though creation failed, so a back end's destroyNativeModel()
  // has to cope with a native model that was never finished.
  EXPECT_EQ(s.destroyed, 1);
}

TEST_F(ModelFixture, ProfileOverlaysParameters) {
  auto& sv = scope.superVisor();
  sv.setProfileValue(L"vorpex", L"nTimeLimit", CORE::CoreInt(60));
  sv.setProfileValue(L"vorpex", L"sLpAlgorithm", L"barrier");
  sv.setProfileValue(L"vorpex", L"nThreads", CORE::CoreInt(3));
  VorpexSolverParameters p;
  p.readFromBlackboard();
  EXPECT_EQ(p.timeLimit, 60.0);
  EXPECT_EQ(p.lpAlgorithm, LPALG_BARRIER);
  EXPECT_EQ(p.threads, 3u);
  // No profile entry was set for the node limit, so the default stays.
  EXPECT_EQ(p.nodeLimit, INT64_MAX);
  // The integer entry of 60 is still in the profile; both keys feed the same field.
  sv.setProfileValue(L"vorpex", L"fTimeLimit", 7.5);
  p.readFromBlackboard();
  EXPECT_EQ(p.timeLimit, 7.5);  // the double key is read last
  // The name goes through the same strict matching as StringToLpAlgorithm, so a misspelt profile
  // entry throws instead of falling back to automatic.
  sv.setProfileValue(L"vorpex", L"sLpAlgorithm", L"Dual Simplex");
  EXPECT_THROW(p.readFromBlackboard(), CORE::CoreException);
}

}  // namespace vorpex_model_test

namespace VORPEX {
// Reaches the constraint's private attach/remove of indicator conditions.
struct VorpexIndicatorConditionAccess {
  static void add(VorpexLinearConstraint& c, VorpexIndicatorCondition& i) { c.add(i); }
  static void remove(VorpexLinearConstraint& c, VorpexIndicatorCondition& i) { c.remove(i); }
};
}  // namespace VORPEX

namespace vorpex_model_test {

// Two terms of y around one of x show that terms are neither merged nor sorted by variable.
TEST_F(ModelFixture, TermsAndIndicatorConditionsIterateInInsertionOrder) {
  VorpexModel m(L"m");
  VorpexVariable* x = m.createVariable(VorpexVariable::Continuous, L"x");
  VorpexVariable* y = m.createVariable(VorpexVariable::Continuous, L"y");
  VorpexLinearConstraint* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(2.0, *y);
  c->addMonom(-1.0, *x);
  c->addMonom(3.0, *y);
  std::vector<std::pair<double, VorpexVariable*>> seen;
  for (VorpexLinearExpression::MonomIterator it = *c; it.ok(); ++it) seen.emplace_back((*it).coefficient, (*it).pVar);
  const std::vector<std::pair<double, VorpexVariable*>> want{{2.0, y}, {-1.0, x}, {3.0, y}};
  EXPECT_EQ(seen, want);

  using Access = VORPEX::VorpexIndicatorConditionAccess;
  // The constraint refers to these objects by address and does not copy them. They are destroyed
  // before the model, which was declared earlier, so the test detaches every one before it ends.
  VorpexIndicatorCondition a, b, never;
  Access::add(*c, a);
  Access::add(*c, b);
  Access::add(*c, a);  // the same condition may be attached twice
  EXPECT_EQ(c->getNbOfIndicatorConditions(), 3u);
  EXPECT_TRUE(c->has(a));
  EXPECT_FALSE(c->has(never));
  Access::remove(*c, never);  // not attached: ignored
  // The list a, b, a becomes b, a, so the later attachment of a is the one that remains.
  Access::remove(*c, a);      // first attachment only
  std::vector<const VorpexIndicatorCondition*> order;
  for (VorpexLinearConstraint::IndicatorConditionIterator it = *c; it.ok(); ++it) order.push_back(&*it);
  EXPECT_EQ(order, (std::vector<const VorpexIndicatorCondition*>{&b, &a}));
  Access::remove(*c, a);
  Access::remove(*c, b);
  EXPECT_EQ(c->getNbOfIndicatorConditions(), 0u);
  EXPECT_FALSE(VorpexLinearConstraint::IndicatorConditionIterator(*c).ok());
}

}  // namespace vorpex_model_test
