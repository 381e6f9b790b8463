// Area methods of multiple linear regression: training (LRREGRESSION,
// LRREGRESSION_ANY, LRREGRESSIONNOEXCEPTION) and forecasts from a
// coefficient or PMML table or a kept model (FORECASTWITHLR and variants).
// The drivers are ProcessBase drivers: run() lets the feature selector
// reshape the tables before execute().
#include "frame/KIBObj.h"
#include "Regression/LinearRegression/KIBMLRDriverPop.h"
#include "Regression/LinearRegression/KIBMLRPredictDriverPop.h"
#include "Regression/LinearRegression/LRForecastStateModel.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {

constexpr const char* kLRForecastAllocator = "LinearRegressionForecast";

using KoltCommonObjects::InternalTable;

void runLinearRegression(InternalTable* data, InternalTable* params, InternalTable* coefficients, InternalTable* fitted,
                         InternalTable* significance, InternalTable* pmml, InternalTable* selparams) {
  ZFN_KIB::MLR::KIBMLRDriverPop driver(data, params, coefficients, fitted, significance, pmml, selparams);
  driver.run();
}

}  // namespace

void CKIB::LRREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                        KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunGuarded([&] {
    runLinearRegression(data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(), pmml.get(),
                        nullptr);
  });
}

void CKIB::LRREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                            KIBTableHandle& pmml, KIBTableHandle& fitted, KIBTableHandle& significance,
                            KIBTableHandle& selparams) const {
  ZFN_KIB::kibRunGuarded([&] {
    runLinearRegression(data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(), pmml.get(),
                        selparams.get());
  });
}

void CKIB::LRREGRESSIONNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                   KIBTableHandle& coefficients, KIBTableHandle& fitted, KIBTableHandle& significance,
                                   KIBTableHandle& pmml, KIBTableHandle& message) const {
  ZFN_KIB::kibRunWithErrorRow(message.get(), [&] {
    runLinearRegression(data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(), pmml.get(),
                        nullptr);
  });
}

void CKIB::FORECASTWITHLR(const KIBTableHandle& data, const KIBTableHandle& coefficients, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBLRForecastDriverPop>(kLRForecastAllocator, data.get(),
                                                                      coefficients.get(), params.get(), result.get());
}

void CKIB::FORECASTWITHLR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                              const KIBTableHandle& params, KIBTableHandle& result) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::kLinearRegressionAlgorithm, {data.get()}, {coefficients.get()},
                                       params.get(), {result.get()}))
    return;
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBLRForecastDriverPop>(kLRForecastAllocator, data.get(),
                                                                      coefficients.get(), params.get(), result.get());
}

void CKIB::FORECASTWITHLRNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                     const KIBTableHandle& params, KIBTableHandle& result,
                                     KIBTableHandle& message) const {
  ZFN_KIB::kibRunWithErrorRow(message.get(), [&] {
    ZFN_KIB::KIBSubAllocator sub(kLRForecastAllocator);
    ZFN_KIB::KIBLRForecastDriverPop(sub.get(), data.get(), coefficients.get(), params.get(), result.get()).execute();
  });
}
