// Area methods of the support vector machine entries of the current
// interface: training (SVMTRAIN_ANY with its search tables,
// SVMTRAIN__OVERLOAD_2_1 without them) and prediction through the JSON model
// table (SVMPREDICT__OVERLOAD_3_1, SVMPREDICT_ANY) or a kept model
// (SVMPREDICT_ANY with a STATE_ID or an empty model table, algorithm 1).
#include "frame/KIBObj.h"
#include "Classification/SVM/kibSVMPredict.h"
#include "Classification/SVM/kibSVMTrain.h"
#include "Classification/SVM_Compatible/kibSVMPredict.h"
#include "Classification/SVM_Compatible/kibSVMTrain.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {
constexpr const char* kSvmTrainAllocator = "KIBSVMAllocator";
constexpr int kSvmAlgorithm = 1;
}  // namespace

void CKIB::SVMTRAIN_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                        KIBTableHandle& statistics, KIBTableHandle& cvParameters) const {
  ZFN_KIB::kibRunGuarded([&] {
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_SVM", params.get());
    ZFN_KIB::KIBSubAllocator sub(kSvmTrainAllocator);
    ZFN_KIB::KIBSVMTrainDriverPop driver(sub.get(), data.get(), params.get(), model.get(), statistics.get(),
                                         cvParameters.get(), progress.get());
    driver.execute();
  });
}

void CKIB::SVMTRAIN__OVERLOAD_2_1(const KIBTableHandle& data, const KIBTableHandle& params,
                                  KIBTableHandle& model) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBSVMTrainDriverPop>(kSvmTrainAllocator, data.get(), params.get(),
                                                                    model.get(), nullptr, nullptr);
}

void CKIB::SVMPREDICT__OVERLOAD_3_1(const KIBTableHandle& data, const KIBTableHandle& params,
                                    const KIBTableHandle& model, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSVMPredictDriverPop>(data.get(), params.get(), model.get(), result.get());
}

void CKIB::SVMPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, kSvmAlgorithm, {data.get()}, {model.get()}, params.get(), {result.get()}))
    return;
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSVMPredictDriverPop>(data.get(), params.get(), model.get(), result.get());
}

// The older multi-table interface: MODEL1 (parameters), MODEL2 (support
// vectors), MODEL3 (categorical coding).
void CKIB::SVMTRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model1,
                    KIBTableHandle& model2) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSVMTrainPop>(data.get(), params.get(), model1.get(), model2.get());
}

void CKIB::SVMTRAIN__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model1,
                                  KIBTableHandle& model2, KIBTableHandle& model3) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSVMTrainPop>(data.get(), params.get(), model1.get(), model2.get(), model3.get());
}

void CKIB::SVMPREDICT(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model1,
                      const KIBTableHandle& model2, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSVMPredictPop>(data.get(), params.get(), model1.get(), model2.get(), nullptr,
                                                   result.get());
}

void CKIB::SVMPREDICT__OVERLOAD_5_1(const KIBTableHandle& data, const KIBTableHandle& params,
                                    const KIBTableHandle& model1, const KIBTableHandle& model2,
                                    const KIBTableHandle& model3, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSVMPredictPop>(data.get(), params.get(), model1.get(), model2.get(), model3.get(),
                                                   result.get());
}
