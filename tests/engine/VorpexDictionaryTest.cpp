// Constraint specifications, id names, the object dictionary, duplicate terms
// and the objective perturbation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex/vorpex_dictionary.h"

namespace vorpex_dictionary_test {

using namespace VORPEX;

namespace {
// The scope is declared before the model, so it is constructed first and destroyed last, and the
// model lives wholly inside it. Each test gets a new fixture, so ids count up from a new model.
struct DictFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-dictionary"};
  VorpexModel m{L"m"};
};
}  // namespace

TEST_F(DictFixture, ConstraintFromSpecification) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  VorpexLinearConstraintSpec spec;
  // Only 2 y should survive: x has coefficient 0, and the third term has a coefficient but no
  // variable.
  spec.lhs = {VorpexMonom(0, *x), VorpexMonom(2, *y), VorpexMonom()};
  spec.lhs[2].coefficient = 3;
  spec.sense = VorpexLinearConstraint::geq;
  spec.rhs = 4;
  VorpexLinearConstraint* c = CreateLinearConstraint(m, spec);
  ASSERT_EQ(c->getNbOfMonoms(), 1u);
  EXPECT_EQ(c->getMonoms()[0].pVar, y);
  EXPECT_EQ(c->getMonoms()[0].coefficient, 2.0);
  // Room is reserved for all three terms of the specification, although one is kept.
  EXPECT_GE(c->getMonoms().capacity(), 3u);
  EXPECT_EQ(c->getSense(), VorpexLinearConstraint::geq);
  EXPECT_EQ(c->getRhs(), 4.0);
}

TEST_F(DictFixture, DictionaryKeepsFirstObjectPerKey) {
  // These four take ids 1 to 4, so the unnamed variable below gets id 5 and the generated name
  // id5. They also share one key.
  for (int i = 0; i < 4; ++i) m.createVariable(VorpexVariable::Continuous, L"n");
  auto* unnamed = m.createVariable(VorpexVariable::Continuous, L"");
  ASSERT_EQ(unnamed->getId(), 5u);
  // The real name of this variable equals the generated name of the unnamed one. The unnamed one
  // comes first in the model, so it keeps the key.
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

TEST_F(DictFixture, DictionaryFindsEachOfManyNames) {
  // Enough names for the table to grow many times: short and long names,
  // names with characters beyond ASCII, names that share their first or last
  // characters and names that are prefixes of others.
  auto name = [](int i) {
    const std::wstring n = std::to_wstring(i);
    // Remainders 0, 1 and 2 give x0, a_long_variable_name_1 and the accented form with 2. So x1
    // and a_long_variable_name_0 are never created, and x30000 lies just past the last index.
    return i % 3 == 0 ? L"x" + n : i % 3 == 1 ? L"a_long_variable_name_" + n : L"\u00e9t\u00e9" + n;
  };
  std::vector<VorpexVariable*> vars;
  VorpexObjectDictionary d;
  for (int i = 0; i < 30000; ++i) {
    vars.push_back(m.createVariable(VorpexVariable::Continuous, name(i).c_str()));
    d.add(*vars.back());
  }
  // The second pass repeats the lookups on a table that was emptied and refilled, so entries left
  // over from before the clear, or lost by it, would show.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 30000; ++i) ASSERT_EQ(d.get(name(i).c_str()), vars[std::size_t(i)]) << i;
    for (const wchar_t* absent : {L"x", L"x1", L"x30000", L"x03", L"X3", L"3x", L"", L"a_long_variable_name_0",
                                  L"a_long_variable_name_", L"\u00e9t\u00e9", L"\u00e9t\u00e91", L"et\u00e92"})
      EXPECT_EQ(d.get(absent), nullptr) << pass;
    d.add(*vars[0]);
    d.clear();
    EXPECT_EQ(d.get(L"x3"), nullptr);
    for (VorpexVariable* v : vars) d.add(*v);
  }
}

TEST_F(DictFixture, DuplicateTerms) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, L"y");
  auto* c = m.createLinearConstraint(4, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(2, *x);
  c->addMonom(1, *y);
  c->addMonom(2, *x);
  c->addMonom(3, *x);
  // The terms are 2x, 1y, 2x, 3x. Only the repeat with the same variable and the same coefficient
  // goes, which leaves 2x, 1y, 3x in order. Coefficients are not merged: a sum would leave two
  // terms, 7x and 1y.
  removeDuplicateMonomes(*c);
  ASSERT_EQ(c->getNbOfMonoms(), 3u);
  EXPECT_EQ(c->getMonoms()[2].coefficient, 3.0);
}

TEST_F(DictFixture, MutateObjective) {
  auto* x = m.createVariable(VorpexVariable::Continuous, L"x");
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(4, *x);
  unsigned seed = 1;
  // A zero perturbation leaves the coefficient at 4 but still advances the seed, which is passed
  // by reference: 1 * 16807 modulo 2^31 - 1.
  mutateObjective(*o, 0.0, seed);
  EXPECT_EQ(o->getMonoms()[0].coefficient, 4.0);
  EXPECT_EQ(seed, 16807u);  // one Park-Miller step
  mutateObjective(*o, 0.1, seed);
  // The shift is at most 0.1 * 4 = 0.4, with 1e-12 for rounding. The seed is fixed by the call
  // before, so the inequality below gives the same result on each run.
  EXPECT_NEAR(o->getMonoms()[0].coefficient, 4.0, 0.4 + 1e-12);
  EXPECT_NE(o->getMonoms()[0].coefficient, 4.0);
}

}  // namespace vorpex_dictionary_test
