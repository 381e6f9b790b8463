// Area methods of the self-organizing map entries: map and assignment, with
// the JSON cluster model in the model forms. SOM_ANY's statistics and
// placeholder tables are accepted and never written.
#include "ClusterAnalysis/SOM/KIBSOMDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

void CKIB::SELFORGMAP(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& map,
                      KIBTableHandle& assign) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSOMDriverPop>(data.get(), params.get(), map.get(), assign.get(), nullptr);
}

void CKIB::SELFORGMAP__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& map,
                                    KIBTableHandle& assign, KIBTableHandle& model) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSOMDriverPop>(data.get(), params.get(), map.get(), assign.get(), model.get());
}

void CKIB::SOM_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& map,
                   KIBTableHandle& assign, KIBTableHandle& model, KIBTableHandle& /*statistics*/,
                   KIBTableHandle& /*placeholder*/) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSOMDriverPop>(data.get(), params.get(), map.get(), assign.get(), model.get());
}
