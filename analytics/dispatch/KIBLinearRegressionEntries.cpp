// Area methods of multiple linear regression: training (LRREGRESSION,
// LRREGRESSION_ANY, LRREGRESSIONNOEXCEPTION, MASSIVE_LRREGRESSION) and
// forecasts from a coefficient or PMML table or a kept model (FORECASTWITHLR,
// FORECASTWITHLR_ANY, FORECASTWITHLRNOEXCEPTION, MASSIVE_FORECASTWITHLR).
#include "frame/KIBObj.h"
#include "Regression/LinearRegression/LRForecastStateModel.h"
#include "Regression/LinearRegression/MassiveKIBMLRDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

using ZFN_KIB::MLR::KIBLRForecastRun;
using ZFN_KIB::MLR::KIBMLRTrainRun;

// Serves training and forecasting through two run classes, plus a massive driver for each. The
// plain, _ANY and no-exception entries reuse the same run class and differ in the wrapper and the
// extra tables around it. Training yields the coefficient and PMML tables, and a forecast takes
// one such table in its coefficients slot. Only FORECASTWITHLR_ANY can use a kept model instead,
// and only LRREGRESSION_ANY reports progress.
void CKIB::LRREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                        KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<KIBMLRTrainRun>(data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(),
                                        pmml.get());
}

// Lists pmml directly after the coefficients, while the run class expects it after fitted and
// significance, so the outputs are reordered in the call.
void CKIB::LRREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                            KIBTableHandle& pmml, KIBTableHandle& fitted, KIBTableHandle& significance,
                            KIBTableHandle& selparams) const {
  ZFN_KIB::kibRunGuarded([&] {
    // Declared before the run so that it is still alive while the run uses its raw pointer, and
    // inside the guard so that its own failures are covered too.
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_LINEAR_REGRESSION", params.get());
    // Passes two arguments more than LRREGRESSION, selparams and the progress indicator, which
    // follow the six common tables.
    KIBMLRTrainRun run(data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(), pmml.get(),
                       selparams.get(), progress.get());
    run.execute();
  });
}

void CKIB::LRREGRESSIONNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                   KIBTableHandle& coefficients, KIBTableHandle& fitted, KIBTableHandle& significance,
                                   KIBTableHandle& pmml, KIBTableHandle& message) const {
  // message goes to the wrapper, which takes it before the run's arguments; the six that follow
  // are exactly those of LRREGRESSION.
  ZFN_KIB::kibRunDriverWithErrorRow<KIBMLRTrainRun>(message.get(), data.get(), params.get(), coefficients.get(),
                                                    fitted.get(), significance.get(), pmml.get());
}

// The outputs keep the order of LRREGRESSION, with pmml last, not that of LRREGRESSION_ANY.
void CKIB::MASSIVE_LRREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                                KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml,
                                KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MLR::MassiveKIBMLRDriverPop>("KIB_MASSIVE_LINEAR_REGRESSION", errors.get(),
                                                               data.get(), params.get(), coefficients.get(),
                                                               fitted.get(), significance.get(), pmml.get());
}

// Always forecasts from the table given; unlike the _ANY form, it does not ask the kept-model
// path.
void CKIB::FORECASTWITHLR(const KIBTableHandle& data, const KIBTableHandle& coefficients, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<KIBLRForecastRun>(data.get(), coefficients.get(), params.get(), result.get());
}

// An empty coefficient table is a valid call here, since it selects the kept model; a filled one
// is used directly only if no STATE_ID is named.
void CKIB::FORECASTWITHLR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                              const KIBTableHandle& params, KIBTableHandle& result) const {
  // The coefficient table stands as the model table, so its row count decides the path. After true
  // the result is complete and the run below must not start.
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::kLinearRegressionAlgorithm, {data.get()}, {coefficients.get()},
                                       params.get(), {result.get()}))
    return;
  ZFN_KIB::kibRunDriver<KIBLRForecastRun>(data.get(), coefficients.get(), params.get(), result.get());
}

// Wraps the forecast run of FORECASTWITHLR without trying the kept-model path, so a STATE_ID does
// not select a kept model through that helper.
void CKIB::FORECASTWITHLRNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                     const KIBTableHandle& params, KIBTableHandle& result,
                                     KIBTableHandle& message) const {
  ZFN_KIB::kibRunDriverWithErrorRow<KIBLRForecastRun>(message.get(), data.get(), coefficients.get(), params.get(),
                                                      result.get());
}

// Keeps the coefficients ahead of the parameters, as in the single forecast, whereas the training
// entries have the parameters second.
void CKIB::MASSIVE_FORECASTWITHLR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                  const KIBTableHandle& params, KIBTableHandle& result, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MLR::MassiveKIBLRForecastDriverPop>(
      "KIB_MASSIVE_LINEAR_REGRESSION", errors.get(), data.get(), coefficients.get(), params.get(), result.get());
}
