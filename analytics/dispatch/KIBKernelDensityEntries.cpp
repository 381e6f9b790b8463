// Area methods of kernel density estimation: KDE_ANY scores with a model
// trained on FITTING_DATA, or with the model kept under STATE_ID (algorithm
// 25; also when FITTING_DATA is empty); KDE_CV_ANY searches the bandwidth.
#include "frame/KIBObj.h"
#include <ZFN/ZFNProgressIndicator.h>

#include "Statistics/KernelDensity/KDECrossValidation.h"
#include "Statistics/KernelDensity/KDEDriver.h"
#include "Statistics/KernelDensity/KDEStateModel.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"
#include "services/kibCommonFunction.h"

void CKIB::KDE_ANY(const KIBTableHandle& fitting, const KIBTableHandle& scoring, const KIBTableHandle& params,
                   KIBTableHandle& result, KIBTableHandle& statistics) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::KDE::kKdeStateAlgorithm, {scoring.get()}, {fitting.get()},
                                       params.get(), {result.get(), statistics.get()}))
    return;
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KDE::KDEDriver>("KIBKDEAllocator", fitting.get(), scoring.get(),
                                                              params.get(), result.get(), statistics.get());
}

void CKIB::KDE_CV_ANY(const KIBTableHandle& fitting, const KIBTableHandle& params, KIBTableHandle& statistic,
                      KIBTableHandle& cvParams) const {
  ZFN_KIB::kibRunGuarded([&] {
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_KDE_CV", params.get());
    ZFN_KIB::KDE::KDECrossValidation driver(fitting.get(), params.get(), statistic.get(), cvParams.get(),
                                            progress.get());
    driver.execute();
  });
}
