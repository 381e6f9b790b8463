// Area method of UNIVARSTAT.
#include "KIBObj.h"
#include "Statistics/Descriptive/UnivariateStat.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::UNIVARSTAT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::KIBUnivariateStatPop>(data.get(), params.get(), result.get());
}
