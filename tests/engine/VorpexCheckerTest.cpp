// Model and solution checks: their messages, category limits and results,
// and the text forms of numbers, intervals and constraints.
// Number texts are those of C's "%.17g" (checked with python3 '%.17g' % v).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "SessionTestScope.h"
#include "vorpex/vorpex_checker.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_types.h"

namespace vorpex_checker_test {

using namespace VORPEX;

namespace {
// Lies just below DBL_MAX (1.7976931348623157e308). The two must not be mixed up: this one is the
// model's plus infinity, while DBL_MAX stands for an undefined value.
constexpr double kInf = 1.7976931348623153e308;

// The member order matters: the scope has to exist before the capture asks it for the message
// manager, and it is destroyed after the capture.
struct CheckerFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-checker"};
  VorpexModel m{L"m"};
  MessageCapture cap{scope.msgMgr()};

  // The messages that contain a text, and whether one has the level.
  std::size_t count(const std::string& part) {
    // Counts entries, not occurrences, so a text that appears twice in one message counts once.
    std::size_t n = 0;
    for (auto& e : cap.entries)
      if (e.text.find(part) != std::string::npos) ++n;
    return n;
  }
  bool has(const std::string& part, CORE::MSGMGR_LEVEL level) {
    for (auto& e : cap.entries)
      if (e.text.find(part) != std::string::npos && e.level == int(level)) return true;
    return false;
  }
  std::string last() { return cap.entries.empty() ? std::string() : cap.entries.back().text; }
  bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first, because the subtraction would wrap around for a text shorter than
    // the tail and compare() would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
};

std::string narrow(const CoreString& s) { return std::string(s.begin(), s.end()); }

// The number of findings of the model check's screen of unsolvable data.
CoreSizeType screenedOf(const VorpexModel& model) {
  // The start value 99 makes a count that CheckModel left unwritten fail the comparison, where a 0
  // could pass unnoticed.
  CoreSizeType n = 99;
  CheckModel(model, &n);
  return n;
}
}  // namespace

// ------------------------------------------------------------ text forms

TEST_F(CheckerFixture, NumberAndIntervalTexts) {
  struct Case {
    double value;
    const char* text;
  };
  // The infinities are not symmetric: DBL_MAX is printed as undefined, but -DBL_MAX is minus
  // infinity. IEEE infinities keep their own texts "inf" and "-inf", so a message shows which kind
  // of value was met.
  const Case cases[] = {{DBL_MAX, "???"},
                        {-DBL_MAX, "-oo"},
                        {kInf, "+oo"},
                        {-1, "-1"},
                        {3, "3"},
                        {2.5, "2.5"},
                        {0.1, "0.10000000000000001"},
                        {1e-7, "9.9999999999999995e-08"},
                        {1e20, "1e+20"},
                        {std::numeric_limits<double>::infinity(), "inf"},
                        {-std::numeric_limits<double>::infinity(), "-inf"},
                        {std::nan(""), "nan(ind)"}};
  for (const Case& c : cases) EXPECT_EQ(narrow(toString(c.value)), c.text) << c.text;
  EXPECT_EQ(narrow(intervalToString(0, kInf)), "[0;+oo]");
  EXPECT_EQ(narrow(intervalToString(DBL_MAX, DBL_MAX)), "[???;???]");
}

TEST_F(CheckerFixture, ConstraintTexts) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 5, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 10, L"c");
  c->addMonom(2, *x);
  c->addMonom(3, *y);
  const std::string b19(19, ' '), b21(21, ' ');
  // The range of the left side comes from the bounds: 2 * 0 + 3 * 0 = 0 up to 2 * 5 + 3 * 1 = 13.
  EXPECT_EQ(narrow(toStringWithBounds(*c)),
            "\n" + b19 + "2 * x [0;5]\n" + b19 + "3 * y [0;1]\n" + b21 + "in [0;13] (lhs)\n" + b21 + "<= 10 (rhs)\n");
  x->setPrimalValue(1);
  y->setPrimalValue(0.5);
  // With values instead of bounds the left side is one number: 2 * 1 + 3 * 0.5 = 3.5.
  EXPECT_EQ(narrow(toStringWithValues(*c)),
            "\n" + b19 + "2 * x {1}\n" + b19 + "3 * y {0.5}\n" + b21 + "= 3.5 (lhs)\n" + b21 + "<= 10 (rhs)\n");
  auto* e = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 5, L"e");
  // A constraint without terms still prints its right-hand side, and no left side is made up for
  // it.
  EXPECT_EQ(narrow(toString(*e, DisplayConstraintSimple)), "\n" + std::string(20, ' ') + " >= 5 (rhs)\n");
  // A coefficient text longer than the field is written whole.
  auto* f = m.createLinearConstraint(0, VorpexLinearConstraint::equal, 0, L"f");
  f->addMonom(-0.1, *x);
  EXPECT_EQ(narrow(toString(*f, DisplayConstraintSimple)),
            "\n  -0.10000000000000001 * x \n" + std::string(20, ' ') + " = 0 (rhs)\n");
  EXPECT_EQ(narrow(varTypeToString(*m.createVariable(VorpexVariable::SemiInteger, L"s"))), "semi-integer");
}

// ------------------------------------------------------------ variables

TEST_F(CheckerFixture, VariableFindings) {
  struct Case {
    const char* what;
    VorpexVariable::DomainType type;
    double lb, ub;
    bool relaxed;
    bool ok;
    const char* message;  // expected message after the variable's text ("" for none)
    CORE::MSGMGR_LEVEL level;
  };
  using V = VorpexVariable;
  // Worked cases: the bounds 1000 and 999.9995 cross by 0.0005, far above 1e-6, yet pass, as the
  // gap is only 5e-7 of their size. The integer bounds 0.2 and 0.8 round inwards to 1 and 0, which
  // leaves no integer. Where the message is empty, the level is not looked at.
  const Case cases[] = {
      {"crossed", V::Continuous, 5, 4, false, false, " has infeasible bounds: [5;4]", CORE::MSGMGR_ERROR_LEVEL},
      {"fixed", V::Continuous, 1, 1, false, true, "", CORE::MSGMGR_ERROR_LEVEL},
      {"within tolerance", V::Continuous, 1000, 999.9995, false, true, "", CORE::MSGMGR_ERROR_LEVEL},
      {"empty integer domain", V::Integer, 0.2, 0.8, false, false,
       " has an infeasible domain: [1;0], domain type: integer, bounds: [0.20000000000000001;0.80000000000000004]",
       CORE::MSGMGR_ERROR_LEVEL},
      {"non-binary bounds", V::Binary, 0, 2, false, true, " is binary but has non-binary bounds:[0;2]",
       CORE::MSGMGR_WARN_LEVEL},
      {"binary up to infinity", V::Binary, 0, kInf, false, true, "", CORE::MSGMGR_WARN_LEVEL},
      {"fractional integer bound", V::Integer, -DBL_MAX, 2.5, false, true,
       " is integer but has non-integer bounds:[-oo;2.5]", CORE::MSGMGR_WARN_LEVEL},
      {"integer bound within 1e-6", V::Integer, 0.0000005, 3, false, true, "", CORE::MSGMGR_WARN_LEVEL},
      {"negative semi bound", V::SemiContinuous, -1, 5, false, true,
       " is semi-continuous but has a non-positive lower bound: -1", CORE::MSGMGR_WARN_LEVEL},
      {"semi bound 0", V::SemiContinuous, 0, 5, false, true, "", CORE::MSGMGR_WARN_LEVEL},
      {"relaxed: no discrete warnings", V::Binary, 0, 2, true, true, "", CORE::MSGMGR_WARN_LEVEL},
  };
  for (const Case& c : cases) {
    // A new model per case gives the variable the id 1, which the expected messages contain.
    VorpexModel model(L"v");
    model.createVariable(c.type, c.lb, c.ub, L"x");
    // Relaxing drops the demand for discrete values, so the binary variable with the bounds 0 and
    // 2 no longer causes a warning.
    if (c.relaxed) model.relax();
    cap.entries.clear();
    CoreSizeType errors = 99;
    EXPECT_EQ(CheckModelFull(model, &errors), c.ok) << c.what;
    // The crossed and empty domains count as one error each; warnings leave the count at 0 and the
    // result true.
    EXPECT_EQ(errors, c.ok ? 0u : 1u) << c.what;
    if (*c.message) {
      EXPECT_TRUE(has(std::string("VorpexVariable x (id:1)") + c.message + "\n", c.level)) << c.what;
    } else {
      // Looks for the variable's name alone, so an unexpected finding of another kind fails the
      // case too.
      EXPECT_EQ(count("VorpexVariable x"), 0u) << c.what;
    }
    // The verdict has to be the last message, after the findings.
    EXPECT_TRUE(endsWith(last(), std::string("Checking model v...") + (c.ok ? "done\n" : "failed\n"))) << c.what;
  }
}

TEST_F(CheckerFixture, CategoryLimitAndSummary) {
  for (int i = 0; i < 12; ++i) m.createVariable(VorpexVariable::Continuous, 5, 4, L"x");
  EXPECT_FALSE(CheckModelFull(m));
  // Twelve findings of one category meet a default limit of 10, so ten are written and the summary
  // names the other 2.
  EXPECT_EQ(count(" has infeasible bounds: "), 10u);
  EXPECT_TRUE(has("Suppressed 2 messages: variables with infeasible bounds\n", CORE::MSGMGR_ERROR_LEVEL));
  // The variable checker failed: the constraint checker never started.
  EXPECT_EQ(count("checking constraints"), 0u);
  EXPECT_TRUE(endsWith(last(), "Checking model m...failed\n"));

  // A limit of 0 means no limit: the next run writes all 12 findings and no summary line.
  scope.superVisor().setProfileValue(L"general", L"nMsgLimit", CORE::CoreInt(0));
  cap.entries.clear();
  // Crossed bounds are reported and left to the back end: no data fault.
  EXPECT_EQ(screenedOf(m), 0u);
  EXPECT_EQ(count(" has infeasible bounds: "), 12u);
  EXPECT_EQ(count("Suppressed"), 0u);
}

// The model check answers the truth value: true when neither the full check
// nor the screen found an error (warnings do not count).
TEST_F(CheckerFixture, ModelCheckIsTrueOnlyWithoutErrors) {
  // The upper bound 2 is outside a binary's range, which gives a warning and so must leave the
  // result true.
  auto* x = m.createVariable(VorpexVariable::Binary, 0, 2, L"x");  // a warning only
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(1, *x);
  EXPECT_TRUE(CheckModel(m));
  EXPECT_TRUE(endsWith(last(), "Checking model m...done\n"));
  x->setLowerBnd(3);  // crossed bounds: an error of the full check, nothing screened
  EXPECT_FALSE(CheckModel(m));
  // The count covers the screen's findings alone, so it can be 0 although CheckModel answered
  // false.
  EXPECT_EQ(screenedOf(m), 0u);
  x->setLowerBnd(0);
  c->addMonom(std::numeric_limits<double>::infinity(), *x);  // screened only
  EXPECT_FALSE(CheckModel(m));
}

TEST_F(CheckerFixture, ModelWithoutActiveVariables) {
  // The creating call returns the variable, which is switched off at once. The model is then not
  // empty, but has nothing active to solve for.
  m.createVariable(VorpexVariable::Continuous, L"x")->isActive(false);
  EXPECT_TRUE(CheckModelFull(m));
  // Merely a warning, so the check goes on and ends with "done".
  EXPECT_TRUE(has("model has no active variables", CORE::MSGMGR_WARN_LEVEL));
  EXPECT_TRUE(endsWith(last(), "Checking model m...done\n"));
  EXPECT_EQ(cap.entries.front().text.find("Checking model m...\n") != std::string::npos, true);
}

// ------------------------------------------------------------ constraints and coefficients

TEST_F(CheckerFixture, ConstraintFindings) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  auto* off = m.createVariable(VorpexVariable::Continuous, 0, 1, L"off");
  // An inactive variable is harmless in a term with coefficient 0, as the next constraint shows,
  // but an error with the 2.5 used further down.
  off->isActive(false);
  // All coefficients 0: only the empty-constraint warning, even with an inactive and a repeated variable.
  auto* empty = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"empty");
  empty->addMonom(0, *x);
  empty->addMonom(0, *x);
  empty->addMonom(0, *off);
  // Both variables are at most 1, so the left side reaches 2 at most and can never touch the limit
  // 3.
  auto* redundant = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 3, L"redundant");
  redundant->addMonom(1, *x);
  redundant->addMonom(1, *y);
  EXPECT_TRUE(CheckModelFull(m));
  EXPECT_TRUE(has("VorpexLinearConstraint empty (id:4) has no non-zero monomes:\n", CORE::MSGMGR_WARN_LEVEL));
  EXPECT_TRUE(has("VorpexLinearConstraint redundant (id:5) is redundant:\n", CORE::MSGMGR_WARN_LEVEL));
  EXPECT_EQ(count("occurs more than once"), 0u);

  // Ids are shared by variables and constraints in order of creation: three variables, then empty
  // (4) and redundant (5), make this one 6. A new object placed earlier shifts the ids in the
  // messages below.
  auto* dup = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"dup");
  dup->addMonom(2, *x);
  dup->addMonom(3, *x);
  cap.entries.clear();
  CoreSizeType errors = 0;
  EXPECT_FALSE(CheckModelFull(m, &errors));
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(screenedOf(m), 0u);  // nothing a back end cannot take
  EXPECT_TRUE(has("VorpexVariable x (id:1) occurs more than once inside VorpexLinearConstraint dup (id:6):\n",
                  CORE::MSGMGR_ERROR_LEVEL));
  EXPECT_EQ(count("dup (id:6) is infeasible"), 0u);
  // Switched off so that its error does not appear in the following checks, which each look for
  // one new finding.
  dup->isActive(false);

  auto* inactive = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"inactive");
  inactive->addMonom(1, *x);
  inactive->addMonom(2.5, *off);
  cap.entries.clear();
  EXPECT_FALSE(CheckModelFull(m));
  EXPECT_TRUE(
      has("VorpexLinearConstraint inactive (id:7) contains monome with inactive variable: "
          "VorpexVariable off (id:3) coefficient: 2.5\n",
          CORE::MSGMGR_ERROR_LEVEL));
  inactive->isActive(false);

  // The reverse of the redundant case: the left side is at most 2 and can never reach the required
  // 3.
  auto* infeasible = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 3, L"infeasible");
  infeasible->addMonom(1, *x);
  infeasible->addMonom(1, *y);
  cap.entries.clear();
  EXPECT_FALSE(CheckModelFull(m));
  EXPECT_TRUE(has("VorpexLinearConstraint infeasible (id:8) is infeasible:\n", CORE::MSGMGR_ERROR_LEVEL));
  // The checks run in stages, and a failed constraint stage keeps the coefficient stage from
  // starting.
  EXPECT_EQ(count("checking coefficients"), 0u);
}

TEST_F(CheckerFixture, CoefficientFindings) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  // 1e-7 is below the tolerance 1e-6 and is reported; the 1e-5 in the next constraint is above it
  // and is not.
  c->addMonom(1e-7, *x);
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"d");
  d->addMonom(1e-5, *x);
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  // A coefficient of exactly 0 in the objective does not count as too small.
  o->addMonom(0, *x);
  EXPECT_TRUE(CheckModelFull(m));
  EXPECT_TRUE(
      has("Coefficient 9.9999999999999995e-08 of VorpexVariable x (id:1) in VorpexLinearConstraint c (id:2) "
          "is within feasibility tolerance 9.9999999999999995e-07\n",
          CORE::MSGMGR_WARN_LEVEL));
  // The search is case-sensitive: the capital C keeps progress lines such as "checking
  // coefficients" out of the count.
  EXPECT_EQ(count("Coefficient"), 1u);
}

// Data that no back end can take is screened apart from the full check and
// counted by CheckModel, whatever part of the full check stops first; its
// findings fail the check as the full check's errors do.
TEST_F(CheckerFixture, ScreenOfUnsolvableData) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 1, L"x");
  auto* z = m.createVariable(VorpexVariable::Continuous, 0, 1, L"z");
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *x);
  EXPECT_TRUE(CheckModel(m));
  EXPECT_EQ(screenedOf(m), 0u);
  // The term uses z, not x, so that the NaN is the sole finding and no repeated variable plays a
  // part.
  o->addMonom(std::nan(""), *z);
  EXPECT_TRUE(CheckModelFull(m));  // a NaN objective term is not unbounded by construction
  EXPECT_FALSE(CheckModel(m));
  EXPECT_EQ(screenedOf(m), 1u);
  EXPECT_TRUE(has("VorpexObjective o (id:3): coefficient is not a finite number", CORE::MSGMGR_ERROR_LEVEL));
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(std::numeric_limits<double>::infinity(), *x);
  // Bounds that fix a variable at an infinity: the full check passes them, the screen does not.
  auto* w = m.createVariable(VorpexVariable::Continuous, kInf, kInf, L"w");
  cap.entries.clear();
  // One finding each for the objective's NaN, the constraint's infinite coefficient and w. The
  // fixed variable is counted once, by its lower bound, though both of its bounds are infinite.
  EXPECT_EQ(screenedOf(m), 3u);
  EXPECT_TRUE(has("VorpexVariable w (id:5): lower bound is infinite", CORE::MSGMGR_ERROR_LEVEL));
  EXPECT_TRUE(has("VorpexLinearConstraint c (id:4): coefficient is not a finite number", CORE::MSGMGR_ERROR_LEVEL));
  w->setLowerBnd(2);
  w->setUpperBnd(1);  // crossed: the full check reports it and stops at the variables; the screen
                      // leaves it to the back end and still sees c and o
  cap.entries.clear();
  // Crossed bounds are not screened, so w drops out and the objective and the constraint remain.
  // The full check stops at the variables, yet the screen still reaches both.
  EXPECT_EQ(screenedOf(m), 2u);
  EXPECT_TRUE(has("VorpexVariable w (id:5) has infeasible bounds: [2;1]", CORE::MSGMGR_ERROR_LEVEL));
  EXPECT_EQ(count("checking constraints"), 0u);
}

// Numbers the solvers take as infinite where that leaves no finite value are
// screened, each with its object, the number and the limit; unbounded sides
// beyond the limit are not.
TEST_F(CheckerFixture, ScreenOfNumbersTheSolversTakeAsInfinite) {
  m.createVariable(VorpexVariable::Continuous, 1e26, kInf, L"x");
  m.createVariable(VorpexVariable::Continuous, -kInf, -1e20, L"y");
  // Bounds beyond the limit on the outer sides just mean unbounded, so z itself must cause no
  // finding.
  auto* z = m.createVariable(VorpexVariable::Continuous, -1e30, 1e30, L"z");
  // Doubles near 1e26 are more than 1e10 apart, so this literal is stored as the same number as
  // 1e26 and the message shows 1e+26.
  m.createObjective(VorpexObjective::Minimize, L"o")->addMonom(99999999999999999999999999.0, *z);
  // The limit itself already counts: 1e20 as the right-hand side of a >= constraint is screened,
  // as is the upper bound -1e20 of y.
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 1e20, L"c");
  c->addMonom(-1e21, *z);
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1e25, L"d");  // an unbounded side
  // 9.9e19 lies just below the limit. With the right-hand side 1e25 of a <= constraint, which
  // restricts nothing, d stays without a finding.
  d->addMonom(9.9e19, *z);
  auto* e = m.createLinearConstraint(0, VorpexLinearConstraint::equal, -1e21, L"e");
  e->addMonom(1, *z);
  CoreSizeType screened = 0;
  EXPECT_FALSE(CheckModel(m, &screened));
  // The six are the lower bound of x, the upper bound of y, the objective's coefficient, the
  // right-hand side and the coefficient of c, and the right-hand side of e.
  EXPECT_EQ(screened, 6u);
  const char* expected[] = {
      "VorpexVariable x (id:1): lower bound 1e+26 is 1e+20 or more, which the solvers take as infinite",
      "VorpexVariable y (id:2): upper bound -1e+20 is -1e+20 or less, which the solvers take as infinite",
      "VorpexObjective o (id:4): coefficient 1e+26 of VorpexVariable z (id:3) is 1e+20 or more, "
      "which the solvers take as infinite",
      "VorpexLinearConstraint c (id:5): right-hand side 1e+20 is 1e+20 or more, which the solvers take as infinite",
      "VorpexLinearConstraint c (id:5): coefficient -1e+21 of VorpexVariable z (id:3) is -1e+20 or less, which the "
      "solvers take as infinite",
      "VorpexLinearConstraint e (id:7): right-hand side -1e+21 is -1e+20 or less, which the solvers take as "
      "infinite",
  };
  for (const char* text : expected) EXPECT_TRUE(has(text, CORE::MSGMGR_ERROR_LEVEL)) << text;
  EXPECT_EQ(count("VorpexLinearConstraint d"), 0u);
  EXPECT_EQ(count("VorpexVariable z (id:3):"), 0u);
}

TEST_F(CheckerFixture, ObjectiveFindings) {
  auto* x = m.createVariable(VorpexVariable::Continuous, -DBL_MAX, kInf, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 1, L"y");
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  // Minimising pushes x towards its lower bound, which is minus infinity here; the reported bounds
  // and coefficient show that reason.
  o->addMonom(1, *x);
  EXPECT_FALSE(CheckModelFull(m));
  EXPECT_TRUE(
      has("objective minimization is unbounded due to VorpexVariable x (id:1), bounds: [-oo;+oo], "
          "coefficient: 1\n",
          CORE::MSGMGR_ERROR_LEVEL));
  // x + y >= 0 gives x the lower end 0.
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 0, L"c");
  c->addMonom(1, *x);
  c->addMonom(1, *y);
  // A limit that comes from a constraint is enough: y is at most 1, so x cannot fall without end
  // and the minimum is finite.
  EXPECT_TRUE(CheckObjective(m));
  // Maximising -x with x >= 0 is bounded.
  VorpexModel n(L"n");
  auto* z = n.createVariable(VorpexVariable::Continuous, 0, kInf, L"z");
  n.createObjective(VorpexObjective::Maximize, L"o")->addMonom(-1, *z);
  EXPECT_TRUE(CheckObjective(n));
  // The objective now holds z twice, with -1 and 1. The terms are judged one by one and not summed
  // to 0, so the second one alone makes the objective unbounded.
  n.getObjective()->addMonom(1, *z);
  cap.entries.clear();
  EXPECT_FALSE(CheckObjective(n));
  EXPECT_TRUE(
      has("objective maximization is unbounded due to VorpexVariable z (id:1), bounds: [0;+oo], "
          "coefficient: 1\n",
          CORE::MSGMGR_ERROR_LEVEL));
  z->isActive(false);
  cap.entries.clear();
  // An inactive variable is reported before any question of bounds; the message names the
  // coefficient -1 of the first term.
  EXPECT_FALSE(CheckObjective(n));
  EXPECT_TRUE(has("objective contains monome with inactive variable: VorpexVariable z (id:1), coefficient: -1\n",
                  CORE::MSGMGR_ERROR_LEVEL));
  // A model without an objective passes silently, without even a progress message.
  VorpexModel none(L"none");
  cap.entries.clear();
  EXPECT_TRUE(CheckObjective(none));
  EXPECT_TRUE(cap.entries.empty());
}

// ------------------------------------------------------------ solution

TEST_F(CheckerFixture, SolutionValues) {
  struct Case {
    const char* what;
    VorpexVariable::DomainType type;
    double lb, ub, value;
    bool relaxed;
    bool ok;
    const char* message;
  };
  using V = VorpexVariable;
  // Bounds and integrality allow about ten times the 1e-6 tolerance: 1.000005 passes an upper
  // bound of 1, 1.0001 does not, and 2.000009 still counts as 2. A semi-continuous variable may be
  // 0 or lie in [5;10], but relaxing takes the 0 away. Relaxing also frees a binary to take 0.5.
  const Case cases[] = {
      {"within 10x tolerance", V::Continuous, 0, 1, 1.000005, false, true, ""},
      {"above the bound", V::Continuous, 0, 1, 1.0001, false, false, " violates its bounds: [0;1], value = 1.0001"},
      {"semi at 0", V::SemiContinuous, 5, 10, 0, false, true, ""},
      {"semi at 2", V::SemiContinuous, 5, 10, 2, false, false, " violates its bounds: [5;10], value = 2"},
      {"relaxed semi at 0", V::SemiContinuous, 5, 10, 0, true, false, " violates its bounds: [5;10], value = 0"},
      {"integral within 1e-5", V::Integer, 0, 10, 2.000009, false, true, ""},
      {"fractional", V::Integer, 0, 10, 2.1, false, false,
       " is integer, but has a non-integer value = 2.1000000000000001"},
      {"binary 0.5", V::Binary, 0, 1, 0.5, false, false, " is binary, but has a non-binary value = 0.5"},
      {"relaxed binary 0.5", V::Binary, 0, 1, 0.5, true, true, ""},
      {"undefined", V::Continuous, 0, 1, DBL_MAX, false, false, " has an undefined value"},
      // Infinite and NaN values are no solution: errors, not warnings.
      {"plus infinity", V::Continuous, 0, kInf, kInf, false, false, " has an infinite value: +oo"},
      {"NaN", V::Continuous, 0, 1, std::nan(""), false, false, " has an infinite value: nan(ind)"},
      {"IEEE infinity", V::Continuous, 0, kInf, std::numeric_limits<double>::infinity(), false, false,
       " has an infinite value: inf"},
  };
  for (const Case& c : cases) {
    VorpexModel model(L"s");
    model.createVariable(c.type, c.lb, c.ub, L"x")->setPrimalValue(c.value);
    if (c.relaxed) model.relax();
    cap.entries.clear();
    CoreSizeType errors = 99;
    EXPECT_EQ(CheckSolution(model, &errors), c.ok) << c.what;
    // A bad value counts as one error: an undefined or infinite one is not counted a second time
    // as a violation of its bounds.
    EXPECT_EQ(errors, c.ok ? 0u : 1u) << c.what;
    if (*c.message)
      EXPECT_TRUE(has(std::string("VorpexVariable x (id:1)") + c.message + "\n", CORE::MSGMGR_ERROR_LEVEL)) << c.what;
    else
      EXPECT_EQ(count("VorpexVariable x"), 0u) << c.what;
    // The level of the closing line follows the verdict: information on success, an error on
    // failure.
    if (c.ok)
      EXPECT_TRUE(has("Checking solution...done\n", CORE::MSGMGR_INFO_LEVEL)) << c.what;
    else
      EXPECT_TRUE(has("Checking solution...failed\n", CORE::MSGMGR_ERROR_LEVEL)) << c.what;
    EXPECT_EQ(cap.entries.front().text.find("Checking solution of model s...\n") != std::string::npos, true);
  }
}

TEST_F(CheckerFixture, SolutionConstraints) {
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 10, L"x");
  auto* y = m.createVariable(VorpexVariable::Continuous, 0, 10, L"y");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  c->addMonom(1, *x);
  c->addMonom(1, *y);
  // Both values are within their own bounds, so the failure comes from the sum 1 + 0.5 = 1.5
  // against the limit 1.
  x->setPrimalValue(1);
  y->setPrimalValue(0.5);
  EXPECT_FALSE(CheckSolution(m));
  EXPECT_TRUE(has("VorpexLinearConstraint c (id:3) is violated:\n", CORE::MSGMGR_ERROR_LEVEL));
  // The report lists the terms with their values, so that the left side can be recalculated by
  // hand.
  EXPECT_TRUE(cap.contains("1 * x {1}\n"));
  EXPECT_TRUE(cap.contains("1 * y {0.5}\n"));
  EXPECT_TRUE(cap.contains(" = 1.5 (lhs)\n"));
  // 1000x + 1000y <= 1 with lhs 1.0005: relative test fails, the absolute
  // tolerance 1000 * 1e-6 = 0.001 passes.
  c->isActive(false);
  auto* d = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"d");
  d->addMonom(1000, *x);
  d->addMonom(1000, *y);
  // The left side is 0.5 + 0.5005 = 1.0005. The excess of 0.0005 is more than 1e-6 of the
  // right-hand side, but below the 0.001 that the large coefficients allow.
  x->setPrimalValue(0.0005);
  y->setPrimalValue(0.0005005);
  EXPECT_TRUE(CheckSolution(m));
  // x is still 0.0005, far from the required 2. With c switched off and d accepted, this is the
  // one violated constraint.
  auto* e = m.createLinearConstraint(0, VorpexLinearConstraint::equal, 2, L"e");
  e->addMonom(1, *x);
  cap.entries.clear();
  EXPECT_FALSE(CheckSolution(m));
  EXPECT_TRUE(has("VorpexLinearConstraint e (id:5) is violated:\n", CORE::MSGMGR_ERROR_LEVEL));
}

TEST_F(CheckerFixture, BigMPlausibility) {
  // The bounds matter here: the lower one lets x be negative, and the upper one is above the bigM
  // of 1e7, so that bigM and not the bound is what limits x.
  auto* x = m.createVariable(VorpexVariable::Continuous, -10, 1e8, L"x");
  auto* y = m.createVariable(VorpexVariable::Binary, L"y");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 0, L"c");
  c->addMonom(1, *x);
  // Read as x <= 1e7 * y: with y = 0 it keeps x at or below 0, and with y = 1 it allows x up to
  // 1e7. This is the shape that the big-M analysis recognises.
  c->addMonom(-1e7, *y);
  // Indicator 0 while the decision variable is not: a warning only.
  x->setPrimalValue(-3);
  y->setPrimalValue(0);
  EXPECT_TRUE(CheckSolution(m));
  EXPECT_TRUE(has("bigM-constraint VorpexLinearConstraint c (id:3) is violated:\n", CORE::MSGMGR_WARN_LEVEL));
  EXPECT_TRUE(
      cap.contains("\nindicator variable VorpexVariable y (id:2) = 0 is zero, but\ndecision variable "
                   "VorpexVariable x (id:1) = -3 is not zero\n"));
  // The decision variable reached bigM while the indicator is 1.
  x->setPrimalValue(1e7);
  y->setPrimalValue(1);
  cap.entries.clear();
  EXPECT_TRUE(CheckSolution(m));
  EXPECT_TRUE(has("bigM-constraint VorpexLinearConstraint c (id:3) has a bigM that may be too small:\n",
                  CORE::MSGMGR_WARN_LEVEL));
  EXPECT_TRUE(cap.contains("\ndecision variable VorpexVariable x (id:1) = 1e+07 has reached bigM = 1e+07\n"));
  // An upper bound at bigM already keeps the variable below it.
  x->setUpperBnd(1e7);
  cap.entries.clear();
  EXPECT_TRUE(CheckSolution(m));
  // Searches for the bare word, so neither of the two big-M warnings may appear.
  EXPECT_EQ(count("bigM"), 0u);
  // In a relaxed model big-M constraints are not analysed.
  x->setUpperBnd(1e8);
  m.relax();
  // The values are set again after relaxing, so the state is the one that gave a warning earlier
  // and the relaxation is the one difference.
  y->setPrimalValue(1);
  x->setPrimalValue(1e7);
  cap.entries.clear();
  EXPECT_TRUE(CheckSolution(m));
  EXPECT_EQ(count("bigM"), 0u);
}

}  // namespace vorpex_checker_test
