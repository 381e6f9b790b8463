// Area methods of the ARIMA family: training (with or without the fitted
// values, or with the error row), forecasting without regressors and with
// future regressor values, the automatic order search, per group, and the
// _ANY forms.
#include "frame/KIBObj.h"
#include "TimeSeries/ARIMA/KIBARIMAForecastDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMATrainDriverPop.h"
#include "TimeSeries/ARIMA/KIBARIMAXForecastDriverPop.h"
#include "TimeSeries/ARIMA/MassiveKIBARIMADriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

// Maps each ARIMA entry onto a driver class and one of three runners: plain, with an error row, or
// per group. The entry's table handles are unwrapped to raw pointers and passed by position,
// inputs before outputs, so the argument order of each call is the contract with the driver. The
// number of tables selects the variant: training with a further output table also receives the
// fitted values. The methods are const and share no state; the one decision made here is in
// ARIMAFORECAST_ANY, which picks its driver from the data table.
void CKIB::ARIMATRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model) const {
  kibRunDriver<KIBARIMATrainDriverPop>(data.get(), params.get(), model.get());
}

void CKIB::ARIMATRAIN__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                                    KIBTableHandle& fitted) const {
  // The same driver class as the three-table form; the fourth pointer is what adds the fitted
  // output.
  kibRunDriver<KIBARIMATrainDriverPop>(data.get(), params.get(), model.get(), fitted.get());
}

void CKIB::ARIMATRAINNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& result,
                                 KIBTableHandle& message) const {
  // The message table moves from last in the entry to first in the call: the runner takes it apart
  // from the driver's own tables, which follow in the order ARIMATRAIN uses.
  kibRunDriverWithErrorRow<KIBARIMATrainDriverPop>(message.get(), data.get(), args.get(), result.get());
}

void CKIB::ARIMAFORECAST(const KIBTableHandle& model, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBARIMAForecastDriverPop>(model.get(), params.get(), result.get());
}

void CKIB::ARIMAFORECASTNOEXCEPTION(const KIBTableHandle& model, const KIBTableHandle& args, KIBTableHandle& result,
                                    KIBTableHandle& message) const {
  // As in training, the message table leads and the rest matches ARIMAFORECAST: model, parameters,
  // result.
  kibRunDriverWithErrorRow<KIBARIMAForecastDriverPop>(message.get(), model.get(), args.get(), result.get());
}

void CKIB::ARIMAXFORECAST(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  // The regressor data comes before the model here, whereas the driver without regressors starts
  // at the model.
  kibRunDriver<KIBARIMAXForecastDriverPop>(data.get(), model.get(), params.get(), result.get());
}

void CKIB::ARIMAFORECAST__OVERLOAD_3_1(const KIBTableHandle& data, const KIBTableHandle& model,
                                       const KIBTableHandle& params, KIBTableHandle& result) const {
  // Identical to the call in ARIMAXFORECAST, so a change to one belongs in the other too.
  kibRunDriver<KIBARIMAXForecastDriverPop>(data.get(), model.get(), params.get(), result.get());
}

void CKIB::ARIMA_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                     KIBTableHandle& fit) const {
  // Always passes the fit table, so this equals the 2_2 overload and not the three-table
  // ARIMATRAIN.
  kibRunDriver<KIBARIMATrainDriverPop>(data.get(), params.get(), model.get(), fit.get());
}

// Without future regressor rows the model is forecast FORECAST_LENGTH steps.
void CKIB::ARIMAFORECAST_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                             KIBTableHandle& result) const {
  // The null test has to come first, because size64() is reached through the handle. A table of 12
  // rows goes to the regressor driver; an unset handle or a table of 0 rows goes to the model-only
  // driver, which is not given the data at all.
  if (data.get() != nullptr && data->size64() > 0)
    kibRunDriver<KIBARIMAXForecastDriverPop>(data.get(), model.get(), params.get(), result.get());
  else
    kibRunDriver<KIBARIMAForecastDriverPop>(model.get(), params.get(), result.get());
}

void CKIB::MASSIVE_ARIMATRAIN(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& result,
                              KIBTableHandle& errors) const {
  // The error table follows the label and precedes the driver's tables, although the entry
  // declares it last.
  kibRunMassive<MassiveKIBArimaTrainDriverPop>("KIB_MASSIVE_ARIMATRAIN", errors.get(), data.get(), args.get(),
                                               result.get());
}

void CKIB::MASSIVE_ARIMATRAIN__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& args,
                                            KIBTableHandle& result, KIBTableHandle& fitted,
                                            KIBTableHandle& errors) const {
  // The fitted output needs its own driver class here, unlike the plain entries, where one class
  // takes either number of tables. The label stays the one used without fitted values.
  kibRunMassive<MassiveKIBArimaTrainFittedDriverPop>("KIB_MASSIVE_ARIMATRAIN", errors.get(), data.get(), args.get(),
                                                     result.get(), fitted.get());
}

void CKIB::MASSIVE_ARIMAFORECAST(const KIBTableHandle& model, const KIBTableHandle& args, KIBTableHandle& result,
                                 KIBTableHandle& errors) const {
  kibRunMassive<MassiveKIBArimaForecastDriverPop>("KIB_MASSIVE_ARIMAFORECAST", errors.get(), model.get(), args.get(),
                                                  result.get());
}

void CKIB::MASSIVE_ARIMAXFORECAST(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& args,
                                  KIBTableHandle& result, KIBTableHandle& errors) const {
  // Three inputs, in the order data, model, parameters, as in the ungrouped regressor forecast.
  kibRunMassive<MassiveKIBArimaxForecastDriverPop>("KIB_MASSIVE_ARIMAXFORECAST", errors.get(), data.get(), model.get(),
                                                   args.get(), result.get());
}

void CKIB::AUTOARIMA(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model) const {
  kibRunDriver<KIBAutoARIMADriverPop>(data.get(), params.get(), model.get());
}

void CKIB::AUTOARIMA__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                                   KIBTableHandle& fitted) const {
  // One driver class covers both forms of the order search; the extra pointer adds the fitted
  // table.
  kibRunDriver<KIBAutoARIMADriverPop>(data.get(), params.get(), model.get(), fitted.get());
}

void CKIB::AUTOARIMA_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                         KIBTableHandle& fit) const {
  kibRunDriver<KIBAutoARIMADriverPop>(data.get(), params.get(), model.get(), fit.get());
}

void CKIB::MASSIVE_AUTOARIMA(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& result,
                             KIBTableHandle& errors) const {
  kibRunMassive<MassiveKIBAutoArimaDriverPop>("KIB_MASSIVE_AUTOARIMA", errors.get(), data.get(), args.get(),
                                              result.get());
}

void CKIB::MASSIVE_AUTOARIMA__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& args,
                                           KIBTableHandle& result, KIBTableHandle& fitted,
                                           KIBTableHandle& errors) const {
  // Again a separate class for the form with fitted values, under the same label as the form
  // without them.
  kibRunMassive<MassiveKIBAutoArimaFittedDriverPop>("KIB_MASSIVE_AUTOARIMA", errors.get(), data.get(), args.get(),
                                                    result.get(), fitted.get());
}
