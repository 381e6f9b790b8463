// Area methods of the conditional random field: training (CRF_ANY) and
// labelling from a model table or a kept model (CRF_PREDICT_ANY with a
// STATE_ID or an empty model table).
#include "frame/KIBObj.h"
#include "Classification/CRF/CRFPrediction.h"
#include "Classification/CRF/CRFStateModel.h"
#include "Classification/CRF/KIBCRFEstimation.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {
constexpr const char* kCRFAllocator = "KIBCRFPredictAllocator";
}  // namespace

void CKIB::CRF_ANY(const KIBTableHandle& DATA, const KIBTableHandle& PARAMETERS, KIBTableHandle& MODEL,
                   KIBTableHandle& STATISTIC, KIBTableHandle& OPTIMAL) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub(kCRFAllocator);
    ZFN_KIB::CRF::KIBCRFEstimation driver(sub.get(), DATA.get(), PARAMETERS.get(), MODEL.get(), STATISTIC.get(),
                                          OPTIMAL.get());
    driver.execute();
  });
}

void CKIB::CRF_PREDICT_ANY(const KIBTableHandle& DATA, const KIBTableHandle& MODEL, const KIBTableHandle& PARAMETERS,
                           KIBTableHandle& RESULT) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::CRF::kCRFAlgorithm, {DATA.get()}, {MODEL.get()}, PARAMETERS.get(),
                                       {RESULT.get()}))
    return;
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub(kCRFAllocator);
    ZFN_KIB::CRF::predictWithModelTable(sub.get(), DATA.get(), MODEL.get(), PARAMETERS.get(), RESULT.get());
  });
}
