// Area methods of the second boosted-tree engine: training (HGBT_ANY),
// prediction through the JSON model table or a kept model state
// (HGBTPREDICT_ANY with a STATE_ID or an empty model table), and the
// per-group forms MASSIVE_HGBT and MASSIVE_HGBTPREDICT.
#include "frame/KIBObj.h"
#include "Classification/GBT/Driver/GBTStateModel.h"
#include "Classification/GBT/Driver/KIBGBTPredictDriverPop.h"
#include "Classification/GBT/Driver/KIBGBTTrainDriverPop.h"
#include "Classification/GBT/Driver/MassiveKIBGBTDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

// Forwards training, prediction and the per-group forms to the drivers of this engine. Here the
// drivers take their tables in signature order, with the parameters second in training but after
// the model in prediction. HGBTPREDICT_ANY asks the kept-model path first and reaches its own
// driver only if that path declines. The per-group entries pass the error table to kibRunMassive
// separately, ahead of the driver's tables.
void CKIB::HGBT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                    KIBTableHandle& importance, KIBTableHandle& confusion, KIBTableHandle& stats,
                    KIBTableHandle& cv) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGBTTrainDriverPop>(data.get(), params.get(), model.get(), importance.get(),
                                                       confusion.get(), stats.get(), cv.get());
}

// With a model table that has rows and no STATE_ID, the helper returns false and the table driver
// runs; in the other cases the helper does the whole prediction.
void CKIB::HGBTPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                           KIBTableHandle& result) const {
  // kAlgorithm names the kind of model this entry accepts, so a state kept by another algorithm
  // does not serve here. The early return keeps the result from being written twice.
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::GBTStateModel::kAlgorithm, {data.get()}, {model.get()},
                                       params.get(), {result.get()}))
    return;
  // The model comes before the parameters, the reverse of the GBDT prediction driver, so this call
  // cannot be copied between the two engines.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGBTPredictDriverPop>(data.get(), model.get(), params.get(), result.get());
}

// Carries the same five outputs in the same order as HGBT_ANY, plus errors, which the wrapper
// receives first.
void CKIB::MASSIVE_HGBT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                        KIBTableHandle& importance, KIBTableHandle& confusion, KIBTableHandle& stats,
                        KIBTableHandle& cv, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBGBTTrainDriverPop>("KIB_MASSIVE_HGBTTRAIN", errors.get(), data.get(),
                                                               params.get(), model.get(), importance.get(),
                                                               confusion.get(), stats.get(), cv.get());
}

// Calls only the per-group driver; the kept-model path is not tried here, so the model has to come
// from the table.
void CKIB::MASSIVE_HGBTPREDICT(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                               KIBTableHandle& result, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBGBTPredictDriverPop>("KIB_MASSIVE_HGBTPREDICT", errors.get(), data.get(),
                                                                 model.get(), params.get(), result.get());
}
