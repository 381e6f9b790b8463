// Area methods of multi-class logistic regression: training with a model and
// a PMML table (LRMCTR; LRMCTR_ANY adds the statistics and the parameters a
// search chose) and prediction from a coefficient table or PMML (LRMCTE and
// LRMCTE_ANY, whose catalogue orders of MODEL and PARAMETERS differ).
#include "Utilities/EigenCommon/EigenCommon.h"

#include "frame/KIBObj.h"
#include "Classification/LogisticRegressionMultipleClass/KIBMCLRTrainDriverPop.h"
#include "Classification/LogisticRegressionMultipleClass/KibLRMCTeDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBMethodFrame.h"

namespace {

void runMultiClassTraining(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* pmml,
                           KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* chosen) {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub("KIBMCLRTrainDriverPop");
    ZFN_KIB::mclr::KIBMCLRTrainDriverPop driver(sub.get(), data, params, model, pmml, statistics, chosen);
    driver.run();
  });
}

void runMultiClassPrediction(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                             KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* result) {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub("KibLRMCTeDriverPop");
    ZFN_KIB::KibLRMCTeDriverPop driver(sub.get(), data, params, model, result);
    driver.run();
  });
}

}  // namespace

void CKIB::LRMCTR(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                  KIBTableHandle& pmml) const {
  runMultiClassTraining(data.get(), params.get(), model.get(), pmml.get(), nullptr, nullptr);
}

void CKIB::LRMCTR_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                      KIBTableHandle& pmml, KIBTableHandle& statistic, KIBTableHandle& parameter) const {
  runMultiClassTraining(data.get(), params.get(), model.get(), pmml.get(), statistic.get(), parameter.get());
}

void CKIB::LRMCTE(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                  KIBTableHandle& result) const {
  runMultiClassPrediction(data.get(), params.get(), model.get(), result.get());
}

void CKIB::LRMCTE_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                      KIBTableHandle& result) const {
  runMultiClassPrediction(data.get(), params.get(), model.get(), result.get());
}
