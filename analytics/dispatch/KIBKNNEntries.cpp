// Area methods of nearest neighbours: KNN and KNN__OVERLOAD_3_2 train on
// TRAINING_DATA and predict CLASS_DATA; KNN_ANY does the same, or predicts
// with the model kept under STATE_ID (algorithm 10; also when TRAINING_DATA
// is empty); KNN_CV_ANY searches the settings by resampling.
#include "frame/KIBObj.h"
#include <ZFN/ZFNProgressIndicator.h>

#include "Classification/KNN/KNNCrossValidation.h"
#include "Classification/KNN/KNNModelAdapter.h"
#include "Classification/KNN/KNNStateModel.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"
#include "services/kibCommonFunction.h"

namespace {
// Names the sub-allocator shared by the three entries that train and predict in one call through
// KNNDriver. Those entries differ in the statistics slot, which is null for KNN, and in KNN_ANY
// trying the kept-model path first. The search over settings has its own driver, built by hand so
// that it can report progress.
constexpr const char* kKnnAllocator = "KIBKNNAllocator";
}

// Has no statistics output, so the driver's last slot is filled with null.
void CKIB::KNN(const KIBTableHandle& training, const KIBTableHandle& query, const KIBTableHandle& params,
               KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KNN::KNNDriver>(kKnnAllocator, training.get(), query.get(), params.get(),
                                                              result.get(), nullptr);
}

void CKIB::KNN__OVERLOAD_3_2(const KIBTableHandle& training, const KIBTableHandle& query, const KIBTableHandle& params,
                             KIBTableHandle& result, KIBTableHandle& stat) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KNN::KNNDriver>(kKnnAllocator, training.get(), query.get(), params.get(),
                                                              result.get(), stat.get());
}

// The training data plays the part of the model table: if it is empty, or a STATE_ID is given, the
// query is scored with the kept model.
void CKIB::KNN_ANY(const KIBTableHandle& training, const KIBTableHandle& query, const KIBTableHandle& params,
                   KIBTableHandle& result, KIBTableHandle& statistic) const {
  // query is passed as the data and training as the model, although the signature lists training
  // first. The result list must keep result before statistic.
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::KNN::kKnnStateAlgorithm, {query.get()}, {training.get()},
                                       params.get(), {result.get(), statistic.get()}))
    return;
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KNN::KNNDriver>(kKnnAllocator, training.get(), query.get(), params.get(),
                                                              result.get(), statistic.get());
}

// Takes no query table, since the search works on the training data alone; it yields statistics
// and the chosen parameters.
void CKIB::KNN_CV_ANY(const KIBTableHandle& training, const KIBTableHandle& params, KIBTableHandle& statistic,
                      KIBTableHandle& parameter) const {
  ZFN_KIB::kibRunGuarded([&] {
    // Has to outlive the driver below, which receives only the raw pointer; the order of
    // declaration ensures that.
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_KNN_CV", params.get());
    ZFN_KIB::KNN::KNNCrossValidation driver(training.get(), params.get(), statistic.get(), parameter.get(),
                                            progress.get());
    driver.execute();
  });
}
