// The second boosted-tree engine's model kept in a host state (algorithm
// id 27): the parsed header and trees, read by concurrent predictions and
// never written by one.
#pragma once

#include "Classification/GBT/Driver/KIBGBTPredictDriverPop.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class GBTStateModel : public PredictionModel {
public:
  static constexpr std::int32_t kAlgorithm = 27;
  explicit GBTStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kAlgorithm), m_model(allocator) {}
  // Parses the first table (the model rows, no nulls).
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  const gbt::GBTModel* model() const { return m_ready ? &m_model : nullptr; }

private:
  gbt::GBTModel m_model;
  bool m_ready = false;
};

class GBTPredictorWithModel : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
