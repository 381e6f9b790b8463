// Driver of RVMTRAIN: learns a booking-curve forecaster. The history
// (dataset "[IS]IId": id, recording day, referred day, value) becomes the
// day-by-lead matrix (readDataRVM.h); for every lead h = 0 .. B - 1 one
// relevance vector machine is trained on the samples k = LAG .. D - 1 with the
// inputs of buildRVMInputs and the target M[k][h]. modelFile1 "[IS]d" gets
// the rows (1, B), (2, P), (3, LAG), (4, K), (5, L), then (6 + j, weight j),
// the P weights of lead 0 first; modelFile2 gets a copy of the dataset.
// Parameters: THREAD_NUMBER (checked, unused), BOOKING_ADV (B, 3), LAG (1),
// K (86400), L (86400000).
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBRVMTrainDriverPop {
public:
  KIBRVMTrainDriverPop(KoltCommonObjects::InternalTable* dataset, KoltCommonObjects::InternalTable* args,
                       KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* history)
      : m_dataset(dataset), m_args(args), m_model(model), m_history(history) {}
  // An empty dataset writes nothing; otherwise fills both outputs or raises.
  void execute();

private:
  KoltCommonObjects::InternalTable* m_dataset;
  KoltCommonObjects::InternalTable* m_args;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_history;
};

}  // namespace ZFN_KIB
