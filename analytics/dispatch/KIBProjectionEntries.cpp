// Area methods of principal component analysis, PCA projection (model tables
// or the kept model, algorithm 8), multidimensional scaling and the condition
// index.
#include "frame/KIBObj.h"
#include "DataPreProcessing/MultiDimensionalScaling/KIBMDS.h"
#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompDriverPop.h"
#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompProjDriverPop.h"
#include "DataPreProcessing/PrinCompAnalysis/PCAProjStateModel.h"
#include "Statistics/ConditionIndex/KIBConditionIndexPop.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::PCA(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& loadings,
               KIBTableHandle& loadingsInfo, KIBTableHandle& scores) const {
  kibRunDriver<KIBPrinCompDriverPop>(data.get(), params.get(), loadings.get(), loadingsInfo.get(), scores.get());
}

void CKIB::PCA__OVERLOAD_2_4(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& loadings,
                             KIBTableHandle& loadingsInfo, KIBTableHandle& scores, KIBTableHandle& scalingInfo) const {
  kibRunDriver<KIBPrinCompDriverPop>(data.get(), params.get(), loadings.get(), loadingsInfo.get(), scores.get(),
                                     scalingInfo.get());
}

void CKIB::PCA_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& loadings,
                   KIBTableHandle& loadingsInfo, KIBTableHandle& scores, KIBTableHandle& scalingInfo) const {
  kibRunDriver<KIBPrinCompDriverPop>(data.get(), params.get(), loadings.get(), loadingsInfo.get(), scores.get(),
                                     scalingInfo.get());
}

void CKIB::PCAPROJECTION(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& loadings,
                         const KIBTableHandle& scalingInfo, KIBTableHandle& projection) const {
  kibRunDriverWithAllocator<KIBPrinCompProjDriverPop>("KIB_PCA_PRJ", data.get(), params.get(), loadings.get(),
                                                      scalingInfo.get(), projection.get());
}

void CKIB::PCAPROJECTION_ANY(const KIBTableHandle& data, const KIBTableHandle& loadings,
                             const KIBTableHandle& scalingInfo, const KIBTableHandle& params,
                             KIBTableHandle& projection) const {
  if (kibPredictWithKeptModel(this, kPCAProjStateAlgorithm, {data.get()}, {loadings.get(), scalingInfo.get()},
                              params.get(), {projection.get()}))
    return;
  kibRunDriverWithAllocator<KIBPrinCompProjDriverPop>("KIB_PCA_PRJ", data.get(), params.get(), loadings.get(),
                                                      scalingInfo.get(), projection.get());
}

void CKIB::MDS(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
               KIBTableHandle& statistics) const {
  kibRunDriver<KIBMDS>(data.get(), params.get(), result.get(), statistics.get());
}

void CKIB::MDS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                   KIBTableHandle& statistics) const {
  kibRunDriver<KIBMDS>(data.get(), params.get(), result.get(), statistics.get());
}

void CKIB::CONDITIONINDEX(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                          KIBTableHandle& helper) const {
  kibRunDriver<KIBConditionIndexPop>(data.get(), params.get(), result.get(), helper.get());
}

void CKIB::CONDITIONINDEX_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                              KIBTableHandle& helper) const {
  kibRunDriver<KIBConditionIndexPop>(data.get(), params.get(), result.get(), helper.get());
}
