// MASSIVE_VARIANCETEST: the variance test once per group (data, parameters;
// mean and standard deviation, per-row flags).
#pragma once

#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"
#include "MassProcessingFunctions/MassiveDriverOf.h"

namespace ZFN_KIB {

class MassiveKIBVarianceTestDriverPop : public MassiveDriverOf<KIBVarianceTestDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
