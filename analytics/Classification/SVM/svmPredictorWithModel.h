// Scores a data table (ID, then attribute columns matched to the model by
// name; for a ranking model the last column holds "qid:<n>") with an
// SVMModel: imputes missing values with the training's rules in a private
// copy, expands categorical attributes one-hot, scales as in training and
// writes ID, predicted value and (on request) probabilities. The model and
// the caller's tables are only read, so concurrent calls may share a model.
#pragma once

#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {
namespace SVM {

class SVMPredictorWithModel final : public PredictorWithModel {
public:
  SVMPredictorWithModel(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
      : PredictorWithModel(allocator, std::move(model)) {}
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace SVM
}  // namespace ZFN_KIB
