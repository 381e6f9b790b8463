// The density model kept in host state (algorithm id 25): PredictStateModel
// holds one adapter, trained once by process() from the fitting table;
// PredictWithStateModel predicts with it (STAT_INFO is read from the
// predicting call, the thread count was fixed when the state was made).
#pragma once

#include "StateEnabledFunctions/ModelState.h"
#include "Statistics/KernelDensity/ModelInternalTableAdapter.h"

namespace ZFN_KIB {
namespace KDE {

inline constexpr int kKdeStateAlgorithm = 25;

class PredictStateModel final : public PredictionModel {
public:
  explicit PredictStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kKdeStateAlgorithm) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  const ModelInternalTableAdapter& adapter() const { return m_adapter; }

private:
  ModelInternalTableAdapter m_adapter;
};

class PredictWithStateModel final : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  // Raises "predict with state: wrong model type" for a model of another
  // algorithm, and the adapter's error for a model never trained.
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace KDE
}  // namespace ZFN_KIB
