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

void CKIB::SUBSTITUTE_MISSING_VALUES(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                     KIBTableHandle& statistics) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBImputationDriverPop>(data.get(), params.get(), result.get(),
                                                                statistics.get());
}

void CKIB::SUBSTITUTE_MISSING_VALUES_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                         KIBTableHandle& result, KIBTableHandle& statistics) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBImputationDriverPop>(data.get(), params.get(), result.get(),
                                                                statistics.get());
}

void CKIB::SUBSTITUTE_MISSING_VALUES_NOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                                 KIBTableHandle& result, KIBTableHandle& statistics,
                                                 KIBTableHandle& errors) const
{
    ZFN_KIB::kibRunDriverWithErrorRow<ZFN_KIB::MVH::KIBImputationDriverPop>(errors.get(), data.get(), params.get(),
                                                                            result.get(), statistics.get());
}

void CKIB::MISSING_VALUE_HANDLING_WITH_MODEL_ANY(const KIBTableHandle& data, const KIBTableHandle& model,
                                                 const KIBTableHandle& params, KIBTableHandle& result,
                                                 KIBTableHandle& statistics) const
{
    ZFN_KIB::kibRunDriver<ZFN_KIB::MVH::KIBMissingValueHandlingWithModelDriverPop>(
        data.get(), model.get(), params.get(), result.get(), statistics.get());
}
