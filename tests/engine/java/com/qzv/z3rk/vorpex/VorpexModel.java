package com.qzv.z3rk.vorpex;

public class VorpexModel implements IVorpexModel {
  long nativeHandle;

  public class VorpexSolverResult {
    public double usedRealTime, usedCpuTime, objectiveValue, objectiveBound;
    public long nbSolutions, nbNodes, nbNodesLeft;
    public VorpexSolutionStatus solutionStatus;
    void modify(double real, double cpu, long sols, long nodes, long left, VorpexSolutionStatus status, double value,
                double bound) {
      usedRealTime = real; usedCpuTime = cpu; nbSolutions = sols; nbNodes = nodes; nbNodesLeft = left;
      solutionStatus = status; objectiveValue = value; objectiveBound = bound;
    }
  }

  public VorpexModel(String name) { CreateVorpexModelNative(name); }
  public long handle() { return nativeHandle; }

  private native long CreateVorpexModelNative(String name);
  public native void releaseNative();
  public native String getName();
  public native void addExtraParameter(String key, String value);
  private native long createVariableNative(IVorpexVariable.DomainType type, String name, double lb, double ub);
  public native long getNbOfVariables();
  private native long createLinearConstraintNative(IVorpexLinearConstraint.Sense sense, String name, double rhs);
  public native long getNbOfLinearConstraints();
  private native long createObjectiveNative(IVorpexObjective.Sense sense, String name);
  public native VorpexSolverResult solve(VorpexSolverParameters parameters);

  public VorpexVariable createVariable(IVorpexVariable.DomainType type, double lb, double ub, String name) {
    return new VorpexVariable(createVariableNative(type, name, lb, ub));
  }
  public VorpexLinearConstraint createLinearConstraint(IVorpexLinearConstraint.Sense sense, double rhs, String name) {
    return new VorpexLinearConstraint(createLinearConstraintNative(sense, name, rhs));
  }
  public VorpexObjective createObjective(IVorpexObjective.Sense sense, String name) {
    return new VorpexObjective(createObjectiveNative(sense, name));
  }
}
