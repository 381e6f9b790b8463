package com.qzv.z3rk.vorpex;

public interface IVorpexLinearConstraint {
  enum Sense { leq, geq, equal }
}
