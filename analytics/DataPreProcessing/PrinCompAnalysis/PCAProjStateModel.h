// The PCA model kept in host state (algorithm id 8): PCAProjStateModel reads
// LOADINGS and SCALING_INFORMATION once (SCALING and MAX_COMPONENTS of the
// creating call stay with it); PCAProjWithStateModel projects a prediction
// call's DATA with it, reading only the thread count from that call.
#pragma once

#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompProjDriverPop.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kPCAProjStateAlgorithm = 8;

class PCAProjStateModel final : public PredictionModel {
public:
  explicit PCAProjStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kPCAProjStateAlgorithm) {}
  // Model tables: LOADINGS, SCALING_INFORMATION. NULL loadings are refused.
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  const PCAProjectionModel& model() const { return m_model; }

private:
  PCAProjectionModel m_model;
};

class PCAProjWithStateModel final : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  // Inputs: DATA; outputs: PROJECTION. A kept model of another algorithm is
  // refused.
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
