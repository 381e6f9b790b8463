// MASSIVE_ACCURACYMEASURES: the accuracy measures once per group (data,
// args -> result).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/ForecastAccuracyMeasures/KIBForecastAccuracyMeasuresDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBAccuracyMeasuresDriverPop : public MassiveDriverOf<KIBForecastAccuracyMeasuresDriverPop, 2, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
