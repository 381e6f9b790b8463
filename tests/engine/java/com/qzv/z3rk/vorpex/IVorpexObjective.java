package com.qzv.z3rk.vorpex;

public interface IVorpexObjective {
  enum Sense { Maximize, Minimize }
}
