// Area methods of the one-way ANOVA: ANOVAONEWAY and ANOVAONEWAY_ANY run the
// same body.
#include "KIBObj.h"
#include "Statistics/Anova/OneWayAnova.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::ANOVAONEWAY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                       KIBTableHandle& anova, KIBTableHandle& multi) const
{
    ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::runOneWayAnova(data.get(), params.get(), stats.get(), anova.get(), multi.get()); });
}

void CKIB::ANOVAONEWAY_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                           KIBTableHandle& anova, KIBTableHandle& multi) const
{
    ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::runOneWayAnova(data.get(), params.get(), stats.get(), anova.get(), multi.get()); });
}
