// Area methods of the decision-tree entries: scoring through the model table
// (PREDICTWITHDT, DTPREDICT_ANY) or a kept model state (DTPREDICT_ANY with a
// STATE_ID or an empty model table).
#include "KIBObj.h"
#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::PREDICTWITHDT(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                         KIBTableHandle& result) const
{
    ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcScoringDriverPop>("KIB_ScoringWtTreeModel", data.get(),
                                                                     params.get(), model.get(), result.get());
}

void CKIB::DTPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                         KIBTableHandle& result) const
{
    if (ZFN_KIB::kibPredictWithKeptModel(this, 3, {data.get()}, {model.get()}, params.get(), {result.get()}))
        return;
    ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcScoringDriverPop>("KIB_ScoringWtTreeModel", data.get(),
                                                                     params.get(), model.get(), result.get());
}
