// MASSIVE_SEASONALITYTEST: the seasonality test once per group (data, args
// -> seasonality, decompose).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/SeasonalityTest/KIBSeasonalityTestDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBSeasonalityTestDriverPop : public MassiveDriverOf<KIBSeasonalityTestDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
