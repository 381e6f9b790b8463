// The nearest-neighbour model kept in host state (algorithm id 10):
// PredictStateModel holds one adapter trained once by process() from the
// training table and the state's parameters (k, distance, voting, ... are
// fixed then); PredictWithStateModel predicts with it (STAT_INFO and the
// thread count come from the predicting call). The kept route runs no
// missing-value step.
#pragma once

#include "Classification/KNN/KNNModelAdapter.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {
namespace KNN {

inline constexpr int kKnnStateAlgorithm = 10;

class PredictStateModel final : public PredictionModel {
public:
  explicit PredictStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kKnnStateAlgorithm) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  const ModelAdapter& adapter() const { return m_adapter; }

private:
  ModelAdapter m_adapter;
};

class PredictWithStateModel final : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  // Raises "predict with state: wrong model type" for a model of another algorithm.
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace KNN
}  // namespace ZFN_KIB
