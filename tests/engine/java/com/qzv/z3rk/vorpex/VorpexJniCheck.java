package com.qzv.z3rk.vorpex;

// Builds and solves a small MIP through the native methods and checks the
// answers. Expected optimum 13 at (2, 0, 1): scipy 1.10.1 scipy.optimize.milp.
// Argument: the path of the engine library.
public class VorpexJniCheck {
  static int failures = 0;
  static void check(boolean ok, String what) {
    if (!ok) {
      failures++;
      System.err.println("FAILED: " + what);
    }
  }

  public static void main(String[] args) {
    System.load(args[0]);
    for (int round = 0; round < 3; round++) {
      VorpexModel m = new VorpexModel("jmodel");
      check(m.handle() != 0, "model created");
      check("jmodel".equals(m.getName()), "model name");
      VorpexVariable x = m.createVariable(IVorpexVariable.DomainType.Integer, 0, 1e30, "x");
      VorpexVariable y = m.createVariable(IVorpexVariable.DomainType.Integer, 0, 1e30, "y");
      VorpexVariable z = m.createVariable(IVorpexVariable.DomainType.Integer, 0, 1e30, "z");
      double[][] rows = {{2, 3, 1, 5}, {4, 1, 2, 11}, {3, 4, 2, 8}};
      for (double[] r : rows) {
        VorpexLinearConstraint c = m.createLinearConstraint(IVorpexLinearConstraint.Sense.leq, r[3], "row");
        c.addMonom(r[0], x);
        c.addMonom(r[1], y);
        c.addMonom(r[2], z);
        check(c.getSense() == IVorpexLinearConstraint.Sense.leq, "row sense");
      }
      VorpexObjective o = m.createObjective(IVorpexObjective.Sense.Maximize, "profit");
      o.addMonom(5, x);
      o.addMonom(4, y);
      o.addMonom(3, z);
      check(o.getSense() == IVorpexObjective.Sense.Maximize, "objective sense");
      check(m.getNbOfVariables() == 3, "three variables");
      check(m.getNbOfLinearConstraints() == 3, "three rows");
      check(x.getDomainType() == IVorpexVariable.DomainType.Integer, "domain type Integer");
      check("x".equals(x.getName()), "variable name");

      VorpexSolverParameters p = new VorpexSolverParameters();
      p.timeLimit = 60.5;
      VorpexModel.VorpexSolverResult r = m.solve(p);
      check(r != null, "result object");
      if (r != null) {
        check(r.solutionStatus == IVorpexModel.VorpexSolutionStatus.SOLSTAT_OPTIMAL, "optimal: " + r.solutionStatus);
        check(Math.abs(r.objectiveValue - 13) < 1e-6, "objective 13: " + r.objectiveValue);
        check(r.nbSolutions >= 1, "a solution");
      }
      check(Math.abs(x.getPrimalValue() - 2) < 1e-9, "x = 2");
      check(Math.abs(y.getPrimalValue()) < 1e-9, "y = 0");
      check(Math.abs(z.getPrimalValue() - 1) < 1e-9, "z = 1");
      check(Math.abs(o.getValue() - 13) < 1e-6, "objective value 13");

      // Enum conversions: an unknown constant name sets Continuous.
      VorpexVariable s = m.createVariable(IVorpexVariable.DomainType.SemiInteger, 0, 4, "s");
      check(s.getDomainType() == IVorpexVariable.DomainType.SemiInteger, "SemiInteger constant");
      s.setDomainType(IVorpexVariable.DomainType.Unknown);
      check(s.getDomainType() == IVorpexVariable.DomainType.Continuous, "unknown name gives Continuous");
      s.setLowerBnd(1.5);
      check(s.getLowerBnd() == 1.5, "lower bound set");

      // A second model on the same thread is refused: handle 0.
      VorpexModel second = new VorpexModel("second");
      check(second.handle() == 0, "second live model on one thread refused");
      check(second.getNbOfVariables() == -1, "handle 0 gives -1");
      check(second.solve(p) == null, "handle 0 solve gives null");
      check(second.getName() == null, "handle 0 name gives null");

      m.releaseNative();
      check(m.handle() == 0, "releaseNative clears the handle");
      m.releaseNative();  // a second release does nothing
      check(m.getNbOfVariables() == -1, "released model answers -1");
    }
    VorpexVariable orphan = new VorpexVariable(0);
    check(orphan.getLowerBnd() == 1.7976931348623157e308, "handle 0 bound");
    check(orphan.getDomainType() == null, "handle 0 domain type");
    if (failures == 0) System.out.println("java natives: all checks passed");
    System.exit(failures == 0 ? 0 : 1);
  }
}
