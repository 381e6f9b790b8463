// Area methods of the random-forest entries: training (RANDOMFORESTTRAIN,
// RANDOMFOREST_ANY share one body) and scoring through the model table
// (RANDOMFORESTSCORING, RANDOMFORESTPREDICT_ANY) or a kept forest
// (RANDOMFORESTPREDICT_ANY with a STATE_ID or an empty model table).
#include "frame/KIBObj.h"
#include "Classification/RandomForests/RFTrainingDriverPop.h"
#include "Classification/RandomForests/Scoring/RFScoring.h"
#include "Classification/RandomForests/Scoring/RandomForestModel.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {
constexpr const char* kRfScoreAllocator = "KIB_RandomForestScoring";
}  // namespace

void CKIB::RANDOMFORESTTRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                             KIBTableHandle& importance, KIBTableHandle& oob, KIBTableHandle& confusion) const {
  // A training run works in a child of the host's global allocator of its
  // own (scoring in one of the library allocator).
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub(qtk::allocator::global_allocator(), ZFN_KIB::kRfTrainingAllocatorName);
    ZFN_KIB::RFTrainingDriverPop driver(sub.get(), data.get(), params.get(), model.get(), importance.get(), oob.get(),
                                        confusion.get());
    driver.execute();
  });
}

void CKIB::RANDOMFOREST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                            KIBTableHandle& importance, KIBTableHandle& oob, KIBTableHandle& confusion) const {
  RANDOMFORESTTRAIN(data, params, model, importance, oob, confusion);
}

void CKIB::RANDOMFORESTSCORING(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                               KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::RFScoringDriverPop>(kRfScoreAllocator, data.get(), params.get(),
                                                                  model.get(), result.get());
}

void CKIB::RANDOMFORESTPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model,
                                   const KIBTableHandle& params, KIBTableHandle& result) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::RandomForestModel::kAlgorithm, {data.get()}, {model.get()},
                                       params.get(), {result.get()}))
    return;
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::RFScoringDriverPop>(kRfScoreAllocator, data.get(), params.get(),
                                                                  model.get(), result.get());
}
