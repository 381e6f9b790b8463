// Area methods of the field-aware factorization machine: FFM_ANY trains,
// FFMPREDICT_ANY scores with the stored META and COEFF tables.
#include "frame/KIBObj.h"
#include <KoltCommonObjects/InternalTable.h>

#include "RecommenderSystem/FFM/KIBFFMDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::FFM_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& meta,
                   KIBTableHandle& coeff, KIBTableHandle& stats, KIBTableHandle& cv) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::FFMEstimateDriverPop>(data.get(), params.get(), meta.get(), coeff.get(), stats.get(),
                                                       cv.get());
}

void CKIB::FFMPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& meta, const KIBTableHandle& coeff,
                          const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::FFMPredictDriverPop>(data.get(), meta.get(), coeff.get(), params.get(), result.get());
}
