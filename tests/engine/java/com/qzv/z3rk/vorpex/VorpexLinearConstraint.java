package com.qzv.z3rk.vorpex;

public class VorpexLinearConstraint implements IVorpexLinearConstraint {
  long nativeHandle;
  VorpexLinearConstraint(long handle) { nativeHandle = handle; }
  public native String getName();
  public native Sense getSense();
  public native void setSense(Sense sense);
  public native double getRhs();
  public native double getDualValue();
  public native void setRhs(double value);
  private native void addMonom(long variable, double coefficient);
  public void addMonom(double coefficient, VorpexVariable v) { addMonom(v.handle(), coefficient); }
}
