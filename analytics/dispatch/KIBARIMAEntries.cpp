// Area methods of the ARIMA family: training (with or without the fitted
// values, or with the error row), forecasting without regressors and with
// future regressor values.
#include "frame/KIBObj.h"
#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMATrainDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::ARIMATRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model) const {
  kibRunDriver<KIBARIMATrainDriverPop>(data.get(), params.get(), model.get());
}

void CKIB::ARIMATRAIN__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                                    KIBTableHandle& fitted) const {
  kibRunDriver<KIBARIMATrainDriverPop>(data.get(), params.get(), model.get(), fitted.get());
}

void CKIB::ARIMATRAINNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& result,
                                 KIBTableHandle& message) const {
  kibRunDriverWithErrorRow<KIBARIMATrainDriverPop>(message.get(), data.get(), args.get(), result.get());
}

void CKIB::ARIMAFORECAST(const KIBTableHandle& model, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBARIMAForecastDriverPop>(model.get(), params.get(), result.get());
}

void CKIB::ARIMAFORECASTNOEXCEPTION(const KIBTableHandle& model, const KIBTableHandle& args, KIBTableHandle& result,
                                    KIBTableHandle& message) const {
  kibRunDriverWithErrorRow<KIBARIMAForecastDriverPop>(message.get(), model.get(), args.get(), result.get());
}

void CKIB::ARIMAXFORECAST(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  kibRunDriver<KIBARIMAForecastDriverPop>(model.get(), params.get(), result.get(), data.get());
}

void CKIB::ARIMAFORECAST__OVERLOAD_3_1(const KIBTableHandle& data, const KIBTableHandle& model,
                                       const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBARIMAForecastDriverPop>(model.get(), params.get(), result.get(), data.get());
}
