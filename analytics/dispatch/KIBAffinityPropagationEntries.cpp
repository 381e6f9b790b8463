// Area methods of affinity propagation: AP (DATA, SEED_DATA, PARAMETERS;
// RESULT) and AP_ANY, whose STATISTIC output is not written.
#include "ClusterAnalysis/APCluster/kibAP.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

void CKIB::AP(const KIBTableHandle& data, const KIBTableHandle& seeds, const KIBTableHandle& params,
              KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBAPClusterPop>(data.get(), seeds.get(), params.get(), result.get());
}

void CKIB::AP_ANY(const KIBTableHandle& data, const KIBTableHandle& seeds, const KIBTableHandle& params,
                  KIBTableHandle& result, KIBTableHandle& /*statistic*/) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBAPClusterPop>(data.get(), seeds.get(), params.get(), result.get());
}
