// The kept-model path of the prediction entries.
#include "dispatch/KIBKeptModelPath.h"

#include <KoltCommonObjects/InternalTable.h>

#include "StateEnabledFunctions/StateFunctions.h"
#include "dispatch/KIBMethodFrame.h"

namespace ZFN_KIB {

// Decides whether a prediction runs on a kept model and, if so, carries it out in full. It reads
// the state settings from the parameter table, counts the rows of the decision table, and either
// leaves with false or gets a driver for the algorithm and executes it. The result is set inside
// the guarded lambda and returned after it.
bool kibPredictWithKeptModel(const ZFNBase* base, int algorithm, KIBTableList dataTables, KIBTableList modelTables,
                             KoltCommonObjects::InternalTable* paramTable, KIBTableList resultTables,
                             KoltCommonObjects::InternalTable* decisionTable) {
  bool kept = false;
  kibRunGuarded([&] {
    qtk::string stateId, hint, host, port;
    PredictWithStateDriverPop::getStateInfoFromParamTable(paramTable, stateId, hint, host, port);
    // An explicit decision table wins over the first model table; with neither, the pointer stays
    // null and counts as empty below.
    KoltCommonObjects::InternalTable* decision =
        decisionTable != nullptr ? decisionTable : (modelTables.empty() ? nullptr : modelTables.front());
    // The row count is read from column 0, so a null table or one without columns must be caught
    // first; both give 0 rows.
    const std::uint64_t rows =
        (decision != nullptr && decision->getColumnCount() > 0) ? decision->getColumn(0)->size64() : 0;
    // Leaves only the lambda, with kept still false. For example, 500 rows and no STATE_ID return
    // here, while 500 rows with a STATE_ID, or 0 rows without one, go on.
    if (rows != 0 && stateId.empty()) return;  // the model-table path
    kept = true;
    // Declared ahead of the lists and the driver, which use its memory, so that it is destroyed
    // after them.
    KIBSubAllocator sub("Predict_with_KIB_Model_State");
    // the three table lists on the call's sub-allocator
    const qtk::stl_allocator<KoltCommonObjects::InternalTable*> inCall(sub.get());
    KIBTableList inputs(dataTables.begin(), dataTables.end(), inCall);
    const KIBTableList models(modelTables.begin(), modelTables.end(), inCall);
    const KIBTableList outputs(resultTables.begin(), resultTables.end(), inCall);
    qtk::smart_ptr<PredictWithStateDriverPop> driver;
    PredictWithStateDriverPop::getInstance(algorithm, base, inputs, models, paramTable, outputs, sub.get(), driver);
    // An empty pointer means no driver could be had for this algorithm and state. Throwing keeps
    // the caller from taking true for a finished prediction.
    if (!driver) throw ZFNKIBNonFatalException(std::string_view("Failed to get instance of with specified state."));
    driver->execute();
  });
  return kept;
}

}  // namespace ZFN_KIB
