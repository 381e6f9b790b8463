// Area methods of binary logistic regression: training with two, three or
// four output tables (the last with the parameter search and a progress
// indicator), and prediction from a coefficient table or a kept model
// (FORECASTWITHLOGISTICR_ANY with a STATE_ID or an empty model table).
// Training and the coefficient-table prediction run outside the method frame:
// a host exception of the driver leaves the method as itself, so the host
// sees its own error (a cancel among them) unconverted; every other exception
// leaves unchanged as it does from every method. The kept-model path goes
// through the frame like every prediction from a model state.
#include "frame/KIBObj.h"
#include "Classification/LogisticRegression/KIBLogisticRegression.h"
#include "Classification/LogisticRegression/KIBLogisticRegressionForecast.h"
#include "Classification/LogisticRegression/LogisticRegressionStateModel.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "services/kibCommonFunction.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"  // kibHostProgressIndicator

namespace {

constexpr const char* kLogRTrainAllocator = "KIBLogisticRegressionAllocator";
constexpr const char* kLogRForecastAllocator = "KIBLogisticRegressionForecast";

void runLogisticRegression(const CKIB* area, KoltCommonObjects::InternalTable* data,
                           KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* coefficients,
                           KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* pmml,
                           KoltCommonObjects::InternalTable* optimal) {
  std::unique_ptr<tulm::ZFNProgressIndicator> progress;
  if (optimal != nullptr) {
    progress = ZFN_KIB::kibHostProgressIndicator(area, "KIB_LOGISTIC_REGRESSION", params);
  }
  ZFN_KIB::KIBSubAllocator sub(kLogRTrainAllocator);
  ZFN_KIB::LOGR::KIBLogisticRegression driver(sub.get(), data, params, coefficients, statistics, pmml, optimal,
                                              progress.get());
  driver.run();
}

void runLogisticForecast(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                         KoltCommonObjects::InternalTable* coefficients, KoltCommonObjects::InternalTable* result) {
  ZFN_KIB::KIBSubAllocator sub(kLogRForecastAllocator);
  ZFN_KIB::KIBLogisticRegressionForecast driver(sub.get(), data, params, coefficients, result);
  driver.run();
}

}  // namespace

void CKIB::LOGISTICREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                              KIBTableHandle& pmml) const {
  runLogisticRegression(this, data.get(), params.get(), coefficients.get(), nullptr, pmml.get(), nullptr);
}

void CKIB::LOGISTICREGRESSION__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params,
                                            KIBTableHandle& coefficients, KIBTableHandle& statistics,
                                            KIBTableHandle& pmml) const {
  runLogisticRegression(this, data.get(), params.get(), coefficients.get(), statistics.get(), pmml.get(), nullptr);
}

void CKIB::LOGISTICREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                  KIBTableHandle& coefficients, KIBTableHandle& pmml, KIBTableHandle& statistic,
                                  KIBTableHandle& parameter) const {
  runLogisticRegression(this, data.get(), params.get(), coefficients.get(), statistic.get(), pmml.get(),
                        parameter.get());
}

void CKIB::FORECASTWITHLOGISTICR(const KIBTableHandle& data, const KIBTableHandle& params,
                                 const KIBTableHandle& coefficients, KIBTableHandle& result) const {
  runLogisticForecast(data.get(), params.get(), coefficients.get(), result.get());
}

void CKIB::FORECASTWITHLOGISTICR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                     const KIBTableHandle& params, KIBTableHandle& result) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::kLogisticRegressionAlgorithm, {data.get()}, {coefficients.get()},
                                       params.get(), {result.get()}))
    return;
  runLogisticForecast(data.get(), params.get(), coefficients.get(), result.get());
}
