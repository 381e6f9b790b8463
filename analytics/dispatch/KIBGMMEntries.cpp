// Area methods of the Gaussian mixture entries: GMM (DATA, PARAMETERS,
// INITIALIZE_PARAMETERS; RESULT, MODELS) and GMM_ANY (DATA,
// INITIALIZE_PARAMETERS, PARAMETERS; RESULT, MODELS, STATISTICS,
// CV_PARAMETERS); both reach the same driver slots.
#include "ClusterAnalysis/GMM/KIBGMMDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

void CKIB::GMM(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& initialize,
               KIBTableHandle& result, KIBTableHandle& models) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBGMMDriverPop>("KIBGMM", data.get(), initialize.get(), params.get(),
                                                               result.get(), models.get(), nullptr, nullptr);
}

void CKIB::GMM_ANY(const KIBTableHandle& data, const KIBTableHandle& initialize, const KIBTableHandle& params,
                   KIBTableHandle& result, KIBTableHandle& models, KIBTableHandle& statistics,
                   KIBTableHandle& cvParameters) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBGMMDriverPop>("KIBGMM", data.get(), initialize.get(), params.get(),
                                                               result.get(), models.get(), statistics.get(),
                                                               cvParameters.get());
}
