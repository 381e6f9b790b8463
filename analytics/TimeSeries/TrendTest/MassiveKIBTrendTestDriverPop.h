// MASSIVE_TRENDTEST: the trend test once per group (data, args -> trend,
// detrended).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/TrendTest/KIBTrendTestDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBTrendTestDriverPop : public MassiveDriverOf<KIBTrendTestDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
