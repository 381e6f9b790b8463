// The MIP back end through the exported C interface: a failed back-end call
// answers no solution there; semi-continuous variables are solved as such.
#include <gtest/gtest.h>

#include "SessionTestScope.h"
#include "vorpex_extlib/VorpexExtlib.h"

namespace scip_c_interface_test {

using namespace VORPEX_EXT;

TEST(ScipCInterface, FailedBackEndCallAnswersNoSolution) {
  RuntimeTestScope runtime;
  VorpexModel2* m = CreateVorpexModel2("m", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  // x in {0} or [2, 5]; min -x - y with x + y <= 1.5, y integer in [0, 10]:
  // expected -1 at (0, 1) (scipy 1.10.1 milp on the branches x = 0 and x in [2, 5])
  VorpexVariable* x = m->createVariable(VorpexVariable::SemiContinuous, 2, 5, "x");
  VorpexVariable* y = m->createVariable(VorpexVariable::Integer, 0, 10, "y");
  VorpexLinearConstraint* c = m->createLinearConstraint(VorpexLinearConstraint::leq, 1.5, "c");
  c->addMonom(1, *x);
  c->addMonom(1, *y);
  VorpexObjective* o = m->createObjective(VorpexObjective::Minimize, "o");
  o->addMonom(-1, *x);
  o->addMonom(-1, *y);
  VorpexSolverResult r = m->solve(VorpexSolverParameters2());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_NEAR(r.objectiveValue, -1.0, 1e-9);
  EXPECT_NEAR(x->getPrimalValue(), 0.0, 1e-9);
  // the same variable without a finite upper bound cannot be passed on
  x->setUpperBnd(1.7976931348623153e308);
  r = m->solve(VorpexSolverParameters2());
  EXPECT_EQ(r.solutionStatus, SOLSTAT_NOSOLUTION);
  EXPECT_EQ(r.nbSolutions, 0u);
  m->release();
}

}  // namespace scip_c_interface_test
