// Area method of ENTROPY_ANY.
#include "frame/KIBObj.h"
#include "Statistics/Entropy/EntropyDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

// Runs the entropy driver once over the call's tables, with the result table ahead of the distinct
// table.
void CKIB::ENTROPY_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                       KIBTableHandle& distinct) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBEntropyDriverPop>(data.get(), params.get(), result.get(), distinct.get());
}
