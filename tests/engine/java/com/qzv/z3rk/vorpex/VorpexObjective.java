package com.qzv.z3rk.vorpex;

public class VorpexObjective implements IVorpexObjective {
  long nativeHandle;
  VorpexObjective(long handle) { nativeHandle = handle; }
  public native String getName();
  public native Sense getSense();
  public native void setSense(Sense sense);
  public native double getValue();
  public native double getBound();
  public native void setValue(double value);
  private native void addMonom(long variable, double coefficient);
  public void addMonom(double coefficient, VorpexVariable v) { addMonom(v.handle(), coefficient); }
}
