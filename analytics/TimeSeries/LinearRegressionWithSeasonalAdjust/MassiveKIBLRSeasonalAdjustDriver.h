// MASSIVE_LRWITHSEASONALADJUST: the driver once per group (data, args ->
// statistics, forecast).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/KIBLRWithSeasonalAdjustDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBLRSeasonalAdjustDriver : public MassiveDriverOf<KIBLRWithSeasonalAdjustDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
