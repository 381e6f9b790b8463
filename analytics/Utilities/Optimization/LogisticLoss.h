// The binary logistic loss of a stretch of rows from their linear predictors
// z and 0/1 labels y, in the stable form e = exp(-|z|),
// loss = max(z, 0) + log1p(e) - y z (log(1 + e^z) - y z without overflow),
// with per row either sigma(z) = 1 / (1 + e) (1 - that for z < 0) or e. On
// CPUs with AVX2 and FMA four rows at a time (the exponential and log1p by
// polynomials accurate to about 1e-16); elsewhere in a plain loop.
#pragma once

#include <cmath>
#include <cstdint>

namespace ZFN_KIB {

// Loss of one row; w receives sigma(z) with wantProbability, else exp(-|z|).
inline double logisticRowLoss(double z, double y, bool wantProbability, double& w) {
  const double e = std::exp(-std::abs(z));
  const double loss = (z > 0 ? z : 0.0) + std::log1p(e) - y * z;
  if (wantProbability) {
    w = 1.0 / (1.0 + e);
    if (z < 0) w = 1.0 - w;
  } else {
    w = e;
  }
  return loss;
}

// Sum of the losses of rows [0, m) of z and y; w[i] as logisticRowLoss.
double logisticLossBlock(const double* z, const double* y, std::uint64_t m, double* w, bool wantProbabilities);

}  // namespace ZFN_KIB
