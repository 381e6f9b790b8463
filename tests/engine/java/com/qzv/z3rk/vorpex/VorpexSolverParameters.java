package com.qzv.z3rk.vorpex;

public class VorpexSolverParameters {
  public double timeLimit = 2147483647.0;
  public double reserveTime = 0;
  public boolean useCpuTime = false;
  public int solutionLimit = 2147483647;
  public int nodeLimit = 2147483647;
  public int memoryLimit = 2147483647;
  public boolean fuzzFilterModel = false;
  public boolean fuzzFilterSolution = true;
  public boolean binaryRoundModel = false;
  public int nrOfBinaryDigits = 20;
  public boolean verbosity = true;
  public int threads = 1;
  public boolean checkModel = true;
  public boolean checkSolution = true;
  public boolean analyseNumerics = false;
  public boolean dumpModel = false;
  public boolean dumpSolution = false;
  public boolean dumpNativeModel = false;
  public boolean dumpNativeParameters = false;
  public boolean dumpNativeSolution = false;
  public boolean dumpIfFailed = false;
}
