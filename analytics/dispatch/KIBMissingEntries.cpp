// Area method of MISSING_VALUE_HANDLING_ANY.
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "KIBObj.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::MISSING_VALUE_HANDLING_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                      KIBTableHandle& statistics) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBMissingValueHandlingDriverPop>(data.get(), params.get(), result.get(),
                                                                          statistics.get());
}
