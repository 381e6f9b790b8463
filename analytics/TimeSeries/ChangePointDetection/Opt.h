// Opt: optimal partitioning, the exhaustive search without pruning. F(t), the
// best cost of the samples 0 .. t - 1, is the minimum over every start s of
// the last segment (at least 2 samples) of F(s) + cost(s, t - s) + beta; the
// best partition of the whole series is back-tracked from its end, so the
// result equals that of Pelt at penalisation factor 0. Writes changePoints
// and totalLoss like Pelt.
#pragma once

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace ZFN_KIB::cpd {

class Opt : public Detection<Opt> {
public:
  using Detection::Detection;
  template <class CostT>
  void solve(const CostT& cost, double beta);
  using Detection::solve;
};

}  // namespace ZFN_KIB::cpd
