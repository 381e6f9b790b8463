// A small model that branch and bound needs many nodes for: three
// market-split style equality rows over 30 binaries, with fixed pseudo-random
// coefficients.
#pragma once

#include <cmath>
#include <vector>

#include "vorpex/vorpex_model.h"

inline void buildHardMip(VORPEX::VorpexModel& m) {
  using namespace VORPEX;
  const int n = 30;
  std::vector<VorpexVariable*> x;
  for (int j = 0; j < n; ++j) x.push_back(m.createVariable(VorpexVariable::Binary, L"x"));
  unsigned seed = 12345;
  auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  for (int i = 0; i < 3; ++i) {
    auto* c = m.createLinearConstraint(n, VorpexLinearConstraint::equal, 0, L"split");
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      const double a = double(next() % 100);
      c->addMonom(a, *x[j]);
      sum += a;
    }
    c->setRhs(std::floor(sum / 2));
  }
  for (int j = 0; j < n; ++j) o->addMonom(double(next() % 10), *x[j]);
}
