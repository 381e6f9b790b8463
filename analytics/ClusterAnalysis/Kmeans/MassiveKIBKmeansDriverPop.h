// Per-group k-means: MASSIVE_KMEANS (result, centres) and
// MASSIVE_KMEANS__OVERLOAD_2_6 (with statistics and model), one plain
// k-means run per group of the data.
#pragma once

#include "ClusterAnalysis/Kmeans/KIBKmeansDriverPop.h"
#include "MassProcessingFunctions/MassiveDriverOf.h"

namespace ZFN_KIB {

class MassiveKIBKmeansDriverPop : public MassiveDriverOf<KIBKmeansDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBKmeansModelDriverPop : public MassiveDriverOf<KIBKmeansDriverPop, 2, 5> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
