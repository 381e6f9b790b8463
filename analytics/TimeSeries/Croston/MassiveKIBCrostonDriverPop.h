// MASSIVE_CROSTON: the Croston driver once per group (data, args -> result,
// statistics).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/Croston/KIBCrostonDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBCrostonDriverPop : public MassiveDriverOf<KIBCrostonDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
