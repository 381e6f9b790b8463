// The PCA model kept in host state (algorithm id 8): PCAProjStateModel reads
// LOADINGS and SCALING_INFORMATION once (SCALING and MAX_COMPONENTS of the
// creating call stay with it); PCAProjWithStateModel projects a prediction
// call's DATA with it, reading only the thread count from that call.
#pragma once

#include <optional>

#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompProjDriverPop.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kPCAProjStateAlgorithm = 8;

class PCAProjStateModel final : public PredictionModel {
public:
  explicit PCAProjStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kPCAProjStateAlgorithm) {}
  // Model tables: LOADINGS, SCALING_INFORMATION. NULL loadings are refused.
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  bool loaded() const { return m_model.has_value() && m_model->loaded; }
  const PCAProjectionModel& model() const { return *m_model; }
  // The kept model's node "KIB_PCA_PRJ", made by process(): it holds the
  // weights, means and scales, and each prediction's data matrix.
  qtk::allocator& allocator() const { return *m_projectionAllocator; }

private:
  qtk::refcounted_handle<qtk::allocator> m_projectionAllocator;
  std::optional<PCAProjectionModel> m_model;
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
