// Area method of HTS_ANY: the reconciliation driver over the six tables with
// the sub-allocator "KIBHierarchyTimeSeriesAllocator".
#include "frame/KIBObj.h"
#include "TimeSeries/HierarchyTimeSeries/KIBHierarchyTimeSeriesDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::HTS_ANY(const KIBTableHandle& original, const KIBTableHandle& predict, const KIBTableHandle& structure,
                   const KIBTableHandle& args, KIBTableHandle& result, KIBTableHandle& statistic) const {
  kibRunDriverWithAllocator<KIBHierarchyTimeSeriesDriverPop>("KIBHierarchyTimeSeriesAllocator", original.get(),
                                                             predict.get(), structure.get(), args.get(), result.get(),
                                                             statistic.get());
}
