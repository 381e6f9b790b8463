// Per-group ARIMA drivers: MASSIVE_ARIMATRAIN (data, args -> model; with the
// fitted values for the 2_3 form), MASSIVE_ARIMAFORECAST (model, args ->
// result), MASSIVE_ARIMAXFORECAST (regData, model, args -> result) and
// MASSIVE_AUTOARIMA (data, args -> model; with the fitted values for 2_3).
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/ARIMA/Auto/KIBAutoARIMADriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMAXForecastDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMATrainDriverPop.h"

namespace ZFN_KIB {

class MassiveKIBArimaTrainDriverPop : public MassiveDriverOf<KIBARIMATrainDriverPop, 2, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBArimaTrainFittedDriverPop : public MassiveDriverOf<KIBARIMATrainDriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBArimaForecastDriverPop : public MassiveDriverOf<KIBARIMAForecastDriverPop, 2, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBArimaxForecastDriverPop : public MassiveDriverOf<KIBARIMAXForecastDriverPop, 3, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
  unsigned getParmTableIndex() override { return 2; }
};

class MassiveKIBAutoArimaDriverPop : public MassiveDriverOf<KIBAutoARIMADriverPop, 2, 1> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

class MassiveKIBAutoArimaFittedDriverPop : public MassiveDriverOf<KIBAutoARIMADriverPop, 2, 2> {
public:
  using MassiveDriverOf::MassiveDriverOf;
};

}  // namespace ZFN_KIB
