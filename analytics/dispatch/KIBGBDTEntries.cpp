// Area methods of the gradient-boosted trees: training (GBDTTRAIN, GBDT_ANY)
// and prediction through the model table (GBDTPREDICT, GBDTPREDICT_ANY) or a
// kept model state (GBDTPREDICT_ANY with a STATE_ID or an empty model table),
// and the per-group forms MASSIVE_GBDTTRAIN (two or five outputs) and
// MASSIVE_GBDTPREDICT.
#include "frame/KIBObj.h"
#include "Classification/GBDT/Driver/GBDTStateModel.h"
#include "Classification/GBDT/Driver/KIBGBDTPredictDriverPop.h"
#include "Classification/GBDT/Driver/KIBGBDTTrainDriverPop.h"
#include "Classification/GBDT/Driver/MassiveKIBGBDTDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

// Maps the training and prediction entries onto their drivers by unwrapping each table handle and
// passing the raw pointers in the order the driver expects, which is often not the order of the
// signature. Both single-model training entries share one driver, whose last three tables
// (importance, confusion, statistics) are null when GBDTTRAIN calls it. Prediction runs on the
// model table, but GBDTPREDICT_ANY first offers the call to the kept-model path. The per-group
// entries go through kibRunMassive, which takes a label and the error table ahead of the driver's
// own tables.
void CKIB::GBDTTRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& cvStatistics,
                     KIBTableHandle& model) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGBDTTrainDriverPop>(data.get(), params.get(), cvStatistics.get(), model.get(),
                                                        nullptr, nullptr, nullptr);
}

// The signature ends with cv, but the driver takes it third, ahead of the model. All handles have
// the same type, so a swapped pair would still compile and send an output to the wrong table.
void CKIB::GBDT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                    KIBTableHandle& importance, KIBTableHandle& confusion, KIBTableHandle& stats,
                    KIBTableHandle& cv) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGBDTTrainDriverPop>(data.get(), params.get(), cv.get(), model.get(),
                                                        importance.get(), confusion.get(), stats.get());
}

// Does not consult the kept-model path, unlike GBDTPREDICT_ANY.
void CKIB::GBDTPREDICT(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                       KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGBDTPredictDriverPop>(data.get(), params.get(), model.get(), result.get());
}

// A model of 200 rows without a STATE_ID reaches the driver call at the end; the same model with a
// STATE_ID, or a model of 0 rows, is finished by the kept path.
void CKIB::GBDTPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                           KIBTableHandle& result) const {
  // No decision table is given, so the helper judges by the first model table, here model. On true
  // the prediction is already done, and going on would run a second one into the same result
  // table.
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::GBDTStateModel::kAlgorithm, {data.get()}, {model.get()},
                                       params.get(), {result.get()}))
    return;
  // params and model trade places here: the signature has the model first, the driver the
  // parameters.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGBDTPredictDriverPop>(data.get(), params.get(), model.get(), result.get());
}

// Hands the driver two outputs, cross-validation statistics before model; the overload below hands
// the same driver five, starting with the model. The meaning of the third table therefore depends
// on how many are passed.
void CKIB::MASSIVE_GBDTTRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& cvStatistics,
                             KIBTableHandle& model, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBGBDTTrainDriverPop>("KIB_MASSIVE_GBDTTRAIN", errors.get(), data.get(),
                                                                params.get(), cvStatistics.get(), model.get());
}

void CKIB::MASSIVE_GBDTTRAIN__OVERLOAD_2_6(const KIBTableHandle& data, const KIBTableHandle& params,
                                           KIBTableHandle& model, KIBTableHandle& importance, KIBTableHandle& confusion,
                                           KIBTableHandle& statistics, KIBTableHandle& cv,
                                           KIBTableHandle& errors) const {
  // errors comes last in the signature but goes to the wrapper, not into the driver's table list;
  // the five outputs keep their signature order.
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBGBDTTrainDriverPop>("KIB_MASSIVE_GBDTTRAIN", errors.get(), data.get(),
                                                                params.get(), model.get(), importance.get(),
                                                                confusion.get(), statistics.get(), cv.get());
}

void CKIB::MASSIVE_GBDTPREDICT(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                               KIBTableHandle& result, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBGBDTPredictDriverPop>("KIB_MASSIVE_GBDTPREDICT", errors.get(), data.get(),
                                                                  params.get(), model.get(), result.get());
}
