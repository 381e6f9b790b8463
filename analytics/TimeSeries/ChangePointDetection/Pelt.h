// Pelt: the segmentation of the sampled series that minimises the sum of its
// segment costs plus beta per segment (every segment at least 2 samples),
// by dynamic programming over segment ends with pruning of the starts that
// can no longer win (a start s survives step t while
// F(s) + cost(s, t - s) + K beta <= F(t), K the penalisation factor; K = 0
// keeps the search exact). Writes changePoints (the starts of the second and
// later segments) and totalLoss = segment costs + (k + 1) beta.
#pragma once

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace ZFN_KIB::cpd {

class Pelt : public Detection<Pelt> {
public:
  using Detection::Detection;
  // CostT: a CostType of Cost.h. A series of fewer than 2 samples, or one
  // without any admissible segmentation, leaves the summary as it was.
  template <class CostT>
  void solve(const CostT& cost, double beta);
  using Detection::solve;
};

}  // namespace ZFN_KIB::cpd
