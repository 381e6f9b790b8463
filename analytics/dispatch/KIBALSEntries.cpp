// Area methods of the alternating-least-squares recommender: ALS_ANY trains,
// ALSPREDICT_ANY predicts from the model tables or a kept model (id 24).
#include "frame/KIBObj.h"
#include <ZFN/ZFNProgressIndicator.h>
#include <KoltCommonObjects/InternalTable.h>

#include "RecommenderSystem/ALS/KIBALSDriverPop.h"
#include "RecommenderSystem/ALS/KIBALSPredictDriverPop.h"
#include "RecommenderSystem/ALS/StateEnable/ALSStateModel.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

// Hands the host's table handles, as raw pointers, to the ALS drivers. Training builds its driver
// by hand inside a guarded lambda, since the driver also takes an allocator and a progress
// indicator made here. Prediction offers the call to the kept-model path first and runs the
// table-driven driver only when that path returns false.
void CKIB::ALS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& metadata,
                   KIBTableHandle& map, KIBTableHandle& factors, KIBTableHandle& iterInfo, KIBTableHandle& statistics,
                   KIBTableHandle& cvParameters) const {
  // the indicator first, then the call's allocator, both for the whole call
  auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_ALS", params.get());
  // Locals die in reverse order: the driver at the end of the lambda, then this allocator, then
  // the indicator whose raw pointer the driver holds.
  ZFN_KIB::KIBSubAllocator sub("KIBALS");
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBALSDriverPop driver(sub, data.get(), params.get(), metadata.get(), map.get(), factors.get(),
                                    iterInfo.get(), statistics.get(), cvParameters.get(), progress.get());
    driver.execute();
  });
}

void CKIB::ALSPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& metadata, const KIBTableHandle& map,
                          const KIBTableHandle& factors, const KIBTableHandle& params, KIBTableHandle& result) const {
  // The model tables go in as one list, ordered metadata, map, factors. True ends the call, so the
  // driver below does not run as well.
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::kALSAlgorithm, {data.get()},
                                       {metadata.get(), map.get(), factors.get()}, params.get(), {result.get()}))
    return;
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBALSPredictDriverPop>(
      "KIBALSPREDICT", data.get(), metadata.get(), map.get(), factors.get(), params.get(), result.get());
}
