// MASSIVE_FORECASTSMOOTHING: the automatic forecast once per group (input,
// parameter -> outputParameter, output).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/Smooth/ForecastSmoothing.h"

namespace ZFN_KIB {

class MassiveForecastSmoothing : public MassiveDriverOf<ForecastSmoothing, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
