// Area methods of the factorized regression recommender: training
// (FRMTRAIN, FRMTRAIN_ANY with its parameter search tables) and prediction
// from the model tables or a kept model state (FRMPREDICT_ANY with a
// STATE_ID or an empty MODEL table).
#include "frame/KIBObj.h"
#include "RecommenderSystem/FRM/KIBFRMDriverPop.h"
#include "RecommenderSystem/FRM/KIBFRMPredictDriverPop.h"
#include "RecommenderSystem/FRM/StateEnable/FRMStateModel.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {
// Trains the factorized regression recommender and predicts with it. Each driver gets an allocator
// as its first argument, followed by the call's tables; the entry opens that allocator itself,
// under one name for training and another for prediction. FRMPREDICT_ANY tries the kept model
// before it opens one, and otherwise does the same work as FRMPREDICT.
constexpr const char* kFrmTrainAllocator = "KIBFRM";
constexpr const char* kFrmPredictAllocator = "KIBFRMPREDICT";
}  // namespace

void CKIB::FRMTRAIN(const KIBTableHandle& data, const KIBTableHandle& userInfo, const KIBTableHandle& itemInfo,
                    const KIBTableHandle& params, KIBTableHandle& metadata, KIBTableHandle& model,
                    KIBTableHandle& factors, KIBTableHandle& iterInfo) const {
  // A local of the entry, not of the run, so it is still there when the driver is done with the
  // pointer it was given.
  ZFN_KIB::KIBSubAllocator sub(kFrmTrainAllocator);
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBFRMDriverPop>(sub.get(), data.get(), userInfo.get(), itemInfo.get(), params.get(),
                                                  metadata.get(), model.get(), factors.get(), iterInfo.get());
}

void CKIB::FRMTRAIN_ANY(const KIBTableHandle& data, const KIBTableHandle& userInfo, const KIBTableHandle& itemInfo,
                        const KIBTableHandle& params, KIBTableHandle& metadata, KIBTableHandle& model,
                        KIBTableHandle& factors, KIBTableHandle& iterInfo, KIBTableHandle& statistics,
                        KIBTableHandle& cvParameters) const {
  // the indicator first, then the call's allocator, both for the whole call
  auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_FRM", params.get());
  ZFN_KIB::KIBSubAllocator sub(kFrmTrainAllocator);
  // The driver lives inside the lambda and is destroyed before sub and progress. After iterInfo it
  // takes statistics, cvParameters and the indicator, which FRMTRAIN does not pass.
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBFRMDriverPop driver(sub.get(), data.get(), userInfo.get(), itemInfo.get(), params.get(), metadata.get(),
                                    model.get(), factors.get(), iterInfo.get(), statistics.get(), cvParameters.get(),
                                    progress.get());
    driver.execute();
  });
}

void CKIB::FRMPREDICT(const KIBTableHandle& data, const KIBTableHandle& userInfo, const KIBTableHandle& itemInfo,
                      const KIBTableHandle& metadata, const KIBTableHandle& model, const KIBTableHandle& factors,
                      const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::KIBSubAllocator sub(kFrmPredictAllocator);
  // The three data tables come first, then the three model tables, then params and the result, all
  // by position.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBFRMPredictDriverPop>(sub.get(), data.get(), userInfo.get(), itemInfo.get(),
                                                         metadata.get(), model.get(), factors.get(), params.get(),
                                                         result.get());
}

void CKIB::FRMPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& userInfo, const KIBTableHandle& itemInfo,
                          const KIBTableHandle& metadata, const KIBTableHandle& model, const KIBTableHandle& factors,
                          const KIBTableHandle& params, KIBTableHandle& result) const {
  // The first list holds the data tables, the second the model tables. model is passed once more
  // at the end because, of the three model tables, it is the one whose emptiness selects the kept
  // state.
  if (ZFN_KIB::kibPredictWithKeptModel(
          this, ZFN_KIB::FRMStateModel::kAlgorithm, {data.get(), userInfo.get(), itemInfo.get()},
          {metadata.get(), model.get(), factors.get()}, params.get(), {result.get()}, model.get()))
    return;
  // Reached only when the kept-model path returned false, so a call answered there opens no
  // allocator here. From this point the body matches FRMPREDICT, and the two should change
  // together.
  ZFN_KIB::KIBSubAllocator sub(kFrmPredictAllocator);
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBFRMPredictDriverPop>(sub.get(), data.get(), userInfo.get(), itemInfo.get(),
                                                         metadata.get(), model.get(), factors.get(), params.get(),
                                                         result.get());
}
