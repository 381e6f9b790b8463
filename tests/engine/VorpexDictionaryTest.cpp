// Constraint specifications, id names, the object dictionary, duplicate terms
// and the objective perturbation.
#include <gtest/gtest.h>

#include "SessionTestScope.h"
#include "vorpex/vorpex_dictionary.h"

namespace vorpex_dictionary_test {

using namespace VORPEX;

namespace {
struct DictFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-dictionary"};
  VorpexModel m{L"m"};
};
}  // namespace

TEST_F(DictFixture, ConstraintFromSpecification) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  VorpexLinearConstraintSpec spec;
  spec.lhs = {VorpexMonom(0, *x), VorpexMonom(2, *y), VorpexMonom()};
  spec.lhs[2].coefficient = 3;
  spec.sense = VorpexLinearConstraint::geq;
  spec.rhs = 4;
  VorpexLinearConstraint* c = CreateLinearConstraint(m, spec);
  ASSERT_EQ(c->getNbOfMonoms(), 1u);
  EXPECT_EQ(c->getMonoms()[0].pVar, y);
  EXPECT_EQ(c->getMonoms()[0].coefficient, 2.0);
  EXPECT_GE(c->getMonoms().capacity(), 3u);
  EXPECT_EQ(c->getSense(), VorpexLinearConstraint::geq);
  EXPECT_EQ(c->getRhs(), 4.0);
}

TEST_F(DictFixture, DictionaryKeepsFirstObjectPerKey) {
  for (int i = 0; i < 4; ++i) m.createVariable(VorpexVariable::Continuous, L"n");
  auto* unnamed = m.createVariable(VorpexVariable::Continuous, L"");
  ASSERT_EQ(unnamed->getId(), 5u);
  auto* clash = m.createVariable(VorpexVariable::Continuous, L"id5");
  auto* upper = m.createVariable(VorpexVariable::Continuous, L"X");
  auto* lower = m.createVariable(VorpexVariable::Continuous, L"x");
  VorpexObjectDictionary d;
  d.add(m);
  EXPECT_EQ(GenerateIdName(*unnamed), L"id5");
  EXPECT_EQ(d.get(L"id5"), unnamed);
  EXPECT_NE(d.get(L"id5"), clash);
  EXPECT_EQ(d.get(L"X"), upper);
  EXPECT_EQ(d.get(L"x"), lower);
  EXPECT_EQ(d.get(L"nope"), nullptr);
  d.clear();
  EXPECT_EQ(d.get(L"X"), nullptr);
}

TEST_F(DictFixture, DuplicateTerms) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  auto* c = m.createLinearConstraint(4, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(2, *x);
  c->addMonom(1, *y);
  c->addMonom(2, *x);
  c->addMonom(3, *x);
  removeDuplicateMonomes(*c);
  ASSERT_EQ(c->getNbOfMonoms(), 3u);
  EXPECT_EQ(c->getMonoms()[2].coefficient, 3.0);
}

TEST_F(DictFixture, MutateObjective) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(4, *x);
  unsigned seed = 1;
  mutateObjective(*o, 0.0, seed);
  EXPECT_EQ(o->getMonoms()[0].coefficient, 4.0);
  EXPECT_EQ(seed, 16807u);  // one Park-Miller step
  mutateObjective(*o, 0.1, seed);
  EXPECT_NEAR(o->getMonoms()[0].coefficient, 4.0, 0.4 + 1e-12);
  EXPECT_NE(o->getMonoms()[0].coefficient, 4.0);
}

}  // namespace vorpex_dictionary_test
