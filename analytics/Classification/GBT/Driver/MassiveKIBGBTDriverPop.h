// The per-group drivers of the second boosted-tree engine: MASSIVE_HGBT
// (data, parameters; model, importance, confusion, statistics, CV) and
// MASSIVE_HGBTPREDICT (data, model, parameters; result).
#pragma once

#include "Classification/GBT/Driver/KIBGBTPredictDriverPop.h"
#include "Classification/GBT/Driver/KIBGBTTrainDriverPop.h"
#include "MassProcessingFunctions/MassiveDriverOf.h"

namespace ZFN_KIB {

class MassiveKIBGBTTrainDriverPop : public MassiveDriverOf<KIBGBTTrainDriverPop, 2, 5> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBGBTPredictDriverPop : public MassiveDriverOf<KIBGBTPredictDriverPop, 3, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
  // the parameter table is the third input
  unsigned getParmTableIndex() override { return 2; }
};

}  // namespace ZFN_KIB
