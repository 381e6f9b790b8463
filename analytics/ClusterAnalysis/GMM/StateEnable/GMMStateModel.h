// A Gaussian mixture kept in host state under the cluster-assignment
// algorithm id (4): GMMStateModel reads the three-column model table once
// (process); GMMStatePredictor assigns the rows of a data table with it
// (predict), as CLUSTERASSIGNMENT_ANY does from the model table, except that
// every column of DATA is refused with a NULL.
#pragma once

#include <cstdint>
#include <memory>

#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class GMMStoredModel;

class GMMStateModel : public PredictionModel {
public:
  GMMStateModel(qtk::allocator& allocator, std::int32_t algorithm);
  ~GMMStateModel() override;
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;
  const GMMStoredModel* stored() const { return m_stored.get(); }

private:
  std::unique_ptr<GMMStoredModel> m_stored;
};

class GMMStatePredictor : public PredictorWithModel {
public:
  GMMStatePredictor(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model);
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
