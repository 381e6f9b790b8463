// The kept-model path of the prediction entries that take either a model
// table or a STATE_ID (DTPREDICT_ANY, SVMPREDICT_ANY, KNN_ANY, ...):
//
//   void CKIB::SVMPREDICT_ANY(const KIBTableHandle& DATA, const KIBTableHandle& MODEL,
//                             const KIBTableHandle& PARAMETERS, KIBTableHandle& RESULT) const
//   {
//       if (ZFN_KIB::kibPredictWithKeptModel(this, 1, {DATA.get()}, {MODEL.get()}, PARAMETERS.get(),
//                                            {RESULT.get()}))
//           return;
//       ZFN_KIB::kibRunDriver<KIBSVMPredictDriverPop>(DATA.get(), PARAMETERS.get(), MODEL.get(), RESULT.get());
//   }
//
// The kept path is taken when the decision table (the first model table
// unless given) has no rows or the parameter table names a STATE_ID; the
// state is then used, or made from the model tables on first use, and must
// hold a model of the entry's algorithm.
#pragma once

#include "StateEnabledFunctions/ModelState.h"

class ZFNBase;
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// True when the call took (and finished) the kept path; false when the
// caller is to run its own model-table driver. Failures leave as
// ZFNKIBNonFatalException or PredictWithStateException.
bool kibPredictWithKeptModel(const ZFNBase* base, int algorithm, KIBTableList dataTables, KIBTableList modelTables,
                             KoltCommonObjects::InternalTable* paramTable, KIBTableList resultTables,
                             KoltCommonObjects::InternalTable* decisionTable = nullptr);

}  // namespace ZFN_KIB
