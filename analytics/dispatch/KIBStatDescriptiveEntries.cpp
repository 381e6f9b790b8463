// Area methods of UNIVARSTAT and MULTIVARSTAT(_ANY).
#include "KIBObj.h"
#include "Statistics/Descriptive/MultivariateStat.h"
#include "Statistics/Descriptive/UnivariateStat.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::UNIVARSTAT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::KIBUnivariateStatPop>(data.get(), params.get(), result.get());
}

void CKIB::MULTIVARSTAT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::KIBMultivariateStatPop>(data.get(), params.get(), result.get());
}

void CKIB::MULTIVARSTAT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::KIBMultivariateStatPop>(data.get(), params.get(), result.get());
}
