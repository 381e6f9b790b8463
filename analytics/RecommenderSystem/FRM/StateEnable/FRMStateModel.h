// A factorized regression model kept in a host state (algorithm id 11):
// built once from the three model tables, then shared by predictions. The
// column names of an older stored model are completed by the first
// prediction, once, under the model's lock; process() replaces metadata and
// model together.
#pragma once

#include <mutex>

#include "RecommenderSystem/FRM/FRMMetadata.h"
#include "RecommenderSystem/FRM/FRMModel.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class FRMStateModel : public PredictionModel {
public:
  static constexpr std::int32_t kAlgorithm = 11;
  explicit FRMStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kAlgorithm) {}
  // modelTables: MODEL_METADATA, MODEL, MODEL_FACTORS.
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  // The kept metadata (names completed from the prediction tables when
  // needed) and model, both made in the kept model's allocator; both null
  // before process() succeeded.
  std::pair<qtk::smart_ptr<const FRMMetadata>, qtk::smart_ptr<const FRMModel>> modelFor(
      const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* userInfo,
      const KoltCommonObjects::InternalTable* itemInfo);

private:
  std::mutex m_lock;
  qtk::smart_ptr<FRMMetadata> m_metadata;
  qtk::smart_ptr<const FRMModel> m_model;
};

class FRMStatePredictor : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  // dataTables: DATA, USER_INFO, ITEM_INFO; resultTables: RESULT.
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
