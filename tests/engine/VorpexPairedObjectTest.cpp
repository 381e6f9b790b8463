// Engine objects with a companion in the same block (the C interface keeps its
// wrappers so), and models built through the C interface on them.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_model.h"
#include "vorpex_extlib/VorpexExtlib.h"

namespace vorpex_paired_object_test {

using namespace VORPEX;

namespace {

struct PairedFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-paired"};
};

int gLiveCompanions = 0;

// A companion that knows its engine object and counts its lives.
struct Companion {
  explicit Companion(VorpexObject* o) : engine(o) { ++gLiveCompanions; }
  ~Companion() { --gLiveCompanions; }
  VorpexObject* engine;
  char payload[40] = {};
};

using PairedVariable = VorpexPairedObject<VorpexVariable, Companion>;
using PairedConstraint = VorpexPairedObject<VorpexLinearConstraint, Companion>;

auto makeCompanion = [](void* where, VorpexObject* engine) { return ::new (where) Companion(engine); };

}  // namespace

TEST_F(PairedFixture, RegisteredLikePlainObjectsAndFoundFromTheCompanion) {
  gLiveCompanions = 0;
  {
    VorpexModel m(L"m");
    VorpexVariable* plain = m.createVariable(VorpexVariable::Continuous, L"plain");
    auto* x =
        m.createPaired<VorpexVariable, Companion>(makeCompanion, VorpexVariable::Integer, -1.0, 4.0, CoreString(L"x"));
    auto* c = m.createPaired<VorpexLinearConstraint, Companion>(makeCompanion, CoreSizeType(3),
                                                                VorpexLinearConstraint::geq, 2.5, CoreString(L"c"));
    EXPECT_EQ(gLiveCompanions, 2);
    // Ids across plain and paired objects, lists, lookup and the values given.
    EXPECT_EQ(plain->getId(), 1u);
    EXPECT_EQ(x->getId(), 2u);
    EXPECT_EQ(c->getId(), 3u);
    EXPECT_EQ(m.getNbOfVariables(), 2u);
    EXPECT_EQ(m.getNbOfLinearConstraints(), 1u);
    EXPECT_EQ(m.get(2), x);
    EXPECT_EQ(m.get(3), c);
    EXPECT_EQ(x->getDomainType(), VorpexVariable::Integer);
    EXPECT_EQ(x->getLowerBnd(), -1.0);
    EXPECT_EQ(x->getUpperBnd(), 4.0);
    EXPECT_EQ(x->getName(), CoreString(L"x"));
    EXPECT_EQ(x->getClassName(), CoreString(L"VorpexVariable"));
    EXPECT_EQ(c->getClassName(), CoreString(L"VorpexLinearConstraint"));
    EXPECT_EQ(c->getSense(), VorpexLinearConstraint::geq);
    EXPECT_EQ(c->getRhs(), 2.5);
    EXPECT_EQ(c->getMonoms().capacity(), 3u);
    // The companion sits behind its engine object and leads back to it.
    EXPECT_EQ(x->companion().engine, x);
    EXPECT_EQ(c->companion().engine, c);
    EXPECT_GT(reinterpret_cast<char*>(&x->companion()), reinterpret_cast<char*>(x));
    EXPECT_EQ(&PairedVariable::ofCompanion(x->companion()), x);
    EXPECT_EQ(&PairedConstraint::ofCompanion(c->companion()), c);
    c->addMonom(2.0, PairedVariable::ofCompanion(x->companion()));
    ASSERT_EQ(c->getNbOfMonoms(), 1u);
    EXPECT_EQ(c->getMonoms()[0].pVar, x);
    // clear() ends the companions with their objects; ids start again.
    m.clear();
    EXPECT_EQ(gLiveCompanions, 0);
    auto* again =
        m.createPaired<VorpexVariable, Companion>(makeCompanion, VorpexVariable::Binary, 0.0, 1.0, CoreString());
    EXPECT_EQ(again->getId(), 1u);
    EXPECT_EQ(gLiveCompanions, 1);
  }
  // The model's destructor too.
  EXPECT_EQ(gLiveCompanions, 0);
}

TEST_F(PairedFixture, FailingCompanionRegistersNothingAndFreesTheBlock) {
  VorpexModel m(L"m");
  const void* seen = nullptr;
  CoreSizeType seenId = 0;
  auto failing = [&](void*, VorpexObject* engine) -> Companion* {
    seen = engine;
    seenId = engine->getId();
    throw std::bad_alloc();
  };
  EXPECT_THROW(
      (m.createPaired<VorpexVariable, Companion>(failing, VorpexVariable::Continuous, 0.0, 1.0, CoreString(L"x"))),
      std::bad_alloc);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(m.getNbOfVariables(), 0u);
  EXPECT_EQ(m.get(seenId), nullptr);
  // The block went back to the memory manager: the next one of its size is it.
  auto* next =
      m.createPaired<VorpexVariable, Companion>(makeCompanion, VorpexVariable::Continuous, 0.0, 1.0, CoreString(L"y"));
  EXPECT_EQ(static_cast<const void*>(static_cast<VorpexObject*>(next)), seen);
  EXPECT_EQ(m.getNbOfVariables(), 1u);
}

namespace {
struct CInterfaceBuildFixture : ::testing::Test {
  RuntimeTestScope runtime;
};
}  // namespace

// Terms added through the interface reach the engine variables they name: an
// LP whose variables, rows and terms are created interleaved, built and solved
// in several rounds (each round reuses the memory of the one before).
TEST_F(CInterfaceBuildFixture, InterleavedBuildSolvesToTheKnownOptimum) {
  namespace X = VORPEX_EXT;
  for (int round = 0; round < 3; ++round) {
    X::VorpexModel2* m =
        CreateVorpexModel2("lp", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    // maximize 5a + 4b + 3c + d
    //   2a + 3b +  c +  d <= 5
    //   4a +  b + 2c      <= 11
    //   3a + 4b + 2c + 2d <= 8,  0 <= a, b, c, d <= 10
    // expected: 13 at (2, 0, 1, 0) (scipy 1.10 linprog, method highs)
    X::VorpexVariable* a = m->createVariable(X::VorpexVariable::Continuous, 0, 10, "a");
    X::VorpexLinearConstraint* r1 = m->createLinearConstraint(X::VorpexLinearConstraint::leq, 5, "r1");
    X::VorpexVariable* b = m->createVariable(X::VorpexVariable::Continuous, 0, 10, "b");
    X::VorpexLinearConstraint* r2 = m->createLinearConstraint(X::VorpexLinearConstraint::leq, 11, "r2");
    X::VorpexVariable* c = m->createVariable(X::VorpexVariable::Continuous, 0, 10, "c");
    X::VorpexVariable* d = m->createVariable(X::VorpexVariable::Continuous, 0, 10, "d");
    X::VorpexLinearConstraint* r3 = m->createLinearConstraint(X::VorpexLinearConstraint::leq, 8, "r3");
    r3->addMonom(2, *d);
    r1->addMonom(*d);
    r2->addMonom(2, *c);
    r1->addMonom(2, *a);
    r3->addMonom(3, *a);
    r2->addMonom(4, *a);
    r1->addMonom(3, *b);
    r3->addMonom(4, *b);
    r2->addMonom(*b);
    r1->addMonom(*c);
    r3->addMonom(2, *c);
    X::VorpexObjective* o = m->createObjective(X::VorpexObjective::Maximize, "o");
    o->addMonom(*d);
    o->addMonom(3, *c);
    o->addMonom(4, *b);
    o->addMonom(5, *a);
    EXPECT_EQ(m->getNbOfVariables(), 4u);
    EXPECT_EQ(m->getNbOfLinearConstraints(), 3u);
    EXPECT_STREQ(c->getName(), "c");
    EXPECT_STREQ(r2->getName(), "r2");
    EXPECT_EQ(&c->getModel(), m);
    EXPECT_EQ(&r2->getModel(), m);
    X::VorpexSolverParameters2 p;
    p.verbosity = false;
    const X::VorpexSolverResult r = m->solve(p);
    EXPECT_EQ(r.solutionStatus, X::SOLSTAT_OPTIMAL);
    EXPECT_NEAR(r.objectiveValue, 13.0, 1e-6);
    EXPECT_NEAR(a->getPrimalValue(), 2.0, 1e-6);
    EXPECT_NEAR(b->getPrimalValue(), 0.0, 1e-6);
    EXPECT_NEAR(c->getPrimalValue(), 1.0, 1e-6);
    EXPECT_NEAR(d->getPrimalValue(), 0.0, 1e-6);
    m->release();
  }
}

// Rows of different lengths one after the other: a row longer than the room a
// new row gets, a short row after it, an empty row and a row after the empty
// one. Every term reaches its row whatever room the row started with.
TEST_F(CInterfaceBuildFixture, RowsOfMixedLengthsKeepEveryTerm) {
  namespace X = VORPEX_EXT;
  X::VorpexModel2* m =
      CreateVorpexModel2("mixed", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  // maximize sum (i + 1) x_i over 0 <= x_i <= 1, i < 70
  //   sum x_i <= 35 (70 terms), x_68 + x_69 <= 1, an empty row <= 1, x_0 + x_1 + x_2 <= 2
  // expected: 1821, x_34 .. x_67 and x_69 at 1 (scipy 1.10 linprog, method highs)
  constexpr int n = 70;
  std::vector<X::VorpexVariable*> x(n);
  for (int i = 0; i < n; ++i) x[i] = m->createVariable(X::VorpexVariable::Continuous, 0, 1, "");
  X::VorpexLinearConstraint* all = m->createLinearConstraint(X::VorpexLinearConstraint::leq, 35, "all");
  for (int i = 0; i < n; ++i) all->addMonom(*x[i]);
  X::VorpexLinearConstraint* top = m->createLinearConstraint(X::VorpexLinearConstraint::leq, 1, "top");
  top->addMonom(*x[69]);
  top->addMonom(*x[68]);
  ASSERT_NE(m->createLinearConstraint(X::VorpexLinearConstraint::leq, 1, "empty"), nullptr);
  X::VorpexLinearConstraint* low = m->createLinearConstraint(X::VorpexLinearConstraint::leq, 2, "low");
  for (int i = 0; i < 3; ++i) low->addMonom(*x[i]);
  X::VorpexObjective* o = m->createObjective(X::VorpexObjective::Maximize, "o");
  for (int i = 0; i < n; ++i) o->addMonom(i + 1.0, *x[i]);
  X::VorpexSolverParameters2 p;
  p.verbosity = false;
  const X::VorpexSolverResult r = m->solve(p);
  EXPECT_EQ(r.solutionStatus, X::SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, 1821.0, 1e-6);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i]->getPrimalValue(), (i >= 34 && i != 68) ? 1.0 : 0.0, 1e-6) << i;
  m->release();
}

}  // namespace vorpex_paired_object_test
