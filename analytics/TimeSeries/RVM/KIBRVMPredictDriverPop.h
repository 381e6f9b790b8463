// Driver of RVMPREDICT: extends a booking history (modelFile2, as RVMTRAIN
// reads it) by PRED_H future recording days with the lead models of the model
// table (modelFile1, written by RVMTRAIN) and writes for every day d0 .. d0 +
// D + H - 1 the total expected value over all leads (result "Id"). An empty
// history, or a model of fewer than 5 rows, writes nothing; a model that
// does not fit its own layout (P != 2F + B LAG, too few weights), a history
// shorter than LAG days, and a cell the forecasts read that is not finite
// (K, L, a weight, a booking of the last LAG days) are refused.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBRVMPredictDriverPop {
public:
  KIBRVMPredictDriverPop(KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* history,
                         KoltCommonObjects::InternalTable* args, KoltCommonObjects::InternalTable* result)
      : m_model(model), m_history(history), m_args(args), m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_history;
  KoltCommonObjects::InternalTable* m_args;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
