// Area methods of the clustering validation entries: the slight silhouette of
// a labelled table and the exact silhouette of a k-means result joined by ID.
#include "ClusterAnalysis/Silhouette/KIBkmeansValidateDriverPop.h"
#include "ClusterAnalysis/Silhouette/SilhouetteDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

void CKIB::SLIGHTSILHOUETTE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::SilhouetteDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::VALIDATEKMEANS(const KIBTableHandle& data, const KIBTableHandle& classes, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBkmeansValidateDriverPop>(data.get(), classes.get(), params.get(), result.get());
}

void CKIB::VALIDATEKMEANS_ANY(const KIBTableHandle& data, const KIBTableHandle& classes, const KIBTableHandle& params,
                              KIBTableHandle& measure) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBkmeansValidateDriverPop>(data.get(), classes.get(), params.get(), measure.get());
}
