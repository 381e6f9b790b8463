// MASSIVE_IQRTEST: the interquartile-range test once per group (input,
// parameters; quartile values, per-row flags).
#pragma once

#include "DataPreProcessing/OutlierDetection/IQRTest/IqrTestDriverPop.h"
#include "MassProcessingFunctions/MassiveDriverOf.h"

namespace ZFN_KIB {

class MassiveIqrTestDriverPop : public MassiveDriverOf<IqrTestDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
