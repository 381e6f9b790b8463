package com.qzv.z3rk.vorpex;

public class VorpexVariable implements IVorpexVariable {
  long nativeHandle;
  VorpexVariable(long handle) { nativeHandle = handle; }
  public long handle() { return nativeHandle; }
  public native String getName();
  public native DomainType getDomainType();
  public native void setDomainType(DomainType type);
  public native double getLowerBnd();
  public native double getUpperBnd();
  public native double getPrimalValue();
  public native double getRCValue();
  public native void setLowerBnd(double value);
  public native void setUpperBnd(double value);
  public native void setPrimalValue(double value);
}
