// Area methods of the random-forest entries: training (RANDOMFORESTTRAIN,
// RANDOMFOREST_ANY share one body).
#include "frame/KIBObj.h"
#include "Classification/RandomForests/RFTrainingDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBMethodFrame.h"

namespace {
constexpr const char* kRfTrainAllocator = "KIB_RandomForest_Allocator";
}  // namespace

void CKIB::RANDOMFORESTTRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                             KIBTableHandle& importance, KIBTableHandle& oob, KIBTableHandle& confusion) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::RFTrainingDriverPop>(
      kRfTrainAllocator, data.get(), params.get(), model.get(), importance.get(), oob.get(), confusion.get());
}

void CKIB::RANDOMFOREST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                            KIBTableHandle& importance, KIBTableHandle& oob, KIBTableHandle& confusion) const {
  RANDOMFORESTTRAIN(data, params, model, importance, oob, confusion);
}
