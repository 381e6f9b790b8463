// MASSIVE_WHITENOISETEST: the white-noise test once per group (data, args ->
// result).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/WhiteNoiseTest/KIBWhiteNoiseTestDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBWhiteNoiseTestDriverPop : public MassiveDriverOf<KIBWhiteNoiseTestDriverPop, 2, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
