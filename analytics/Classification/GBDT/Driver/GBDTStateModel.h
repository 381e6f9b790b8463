// The boosted-tree model kept in a host state (algorithm id 23): a private
// copy of the model table with its row-index map, read by concurrent
// predictions and never written by one.
#pragma once

#include <memory>

#include <qtk/smartptr_handle.h>

#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class GBDTStateModel : public PredictionModel {
public:
  static constexpr std::int32_t kAlgorithm = 23;
  explicit GBDTStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kAlgorithm) {}
  // Keeps a copy of the first table (the model rows).
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  const gbdt::ItabIO* io() const { return m_io.get(); }

private:
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> m_table;
  std::unique_ptr<gbdt::ItabIO> m_io;
};

class GBDTPredictorWithModel : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  // Raises ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL when no boosted-tree model
  // is kept.
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
