// Area methods of agglomerative hierarchical clustering: HCAGGLOMERATE and
// HCAGGLOMERATE_ANY (DATA, PARAMETERS; COMBINEPROCESS, RESULT).
#include "ClusterAnalysis/HierarchicalAgglomerate/KIBHCAgglomerateDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

// Passes both clustering entries to one driver with the same four tables, so they behave alike. Of
// the two outputs, combineProcess comes before result, and since both have the same handle type,
// the compiler would not catch a swap.
void CKIB::HCAGGLOMERATE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& combineProcess,
                         KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBHCAgglomerateDriverPop>(data.get(), params.get(), combineProcess.get(),
                                                            result.get());
}

// Repeats the call of HCAGGLOMERATE; a change to the driver's arguments has to be made in both.
void CKIB::HCAGGLOMERATE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& combineProcess,
                             KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBHCAgglomerateDriverPop>(data.get(), params.get(), combineProcess.get(),
                                                            result.get());
}
