// MASSIVE_CPDETECTION: change-point detection once per group (data, args ->
// result, stats).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/ChangePointDetection/KIBCPDetectionDriverPop.h"

namespace ZFN_KIB::cpd {

class MassiveKIBCPDetectionDriverPop : public MassiveDriverOf<KIBCPDetectionDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB::cpd
