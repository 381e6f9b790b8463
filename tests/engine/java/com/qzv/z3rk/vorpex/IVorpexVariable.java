package com.qzv.z3rk.vorpex;

public interface IVorpexVariable {
  enum DomainType { Continuous, Binary, Integer, SemiContinuous, SemiInteger, Unknown }
}
