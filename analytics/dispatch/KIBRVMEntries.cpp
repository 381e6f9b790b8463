// Area methods of the relevance-vector-machine forecaster: training and
// prediction over the call's tables.
#include "frame/KIBObj.h"
#include "TimeSeries/RVM/KIBRVMPredictDriverPop.h"
#include "TimeSeries/RVM/KIBRVMTrainDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::RVMTRAIN(const KIBTableHandle& dataset, const KIBTableHandle& args, KIBTableHandle& model,
                    KIBTableHandle& history) const {
  kibRunDriver<KIBRVMTrainDriverPop>(dataset.get(), args.get(), model.get(), history.get());
}

void CKIB::RVMPREDICT(const KIBTableHandle& model, const KIBTableHandle& history, const KIBTableHandle& args,
                      KIBTableHandle& result) const {
  kibRunDriver<KIBRVMPredictDriverPop>(model.get(), history.get(), args.get(), result.get());
}
