// Scores a data table (ID, then the feature columns) with a kept
// logistic-regression model: per row the ID, the probability of class 1 and
// the predicted class (1 when the linear score is above 0; CLASS_MAP0 and
// CLASS_MAP1 name the classes when given). Missing values are imputed in a
// private copy of the data table with the model's imputation rules; the
// model and the caller's tables are only read.
#pragma once

#include <cstdint>

#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class LogisticRegressionPredictionWithStateModel final : public PredictorWithModel {
public:
  LogisticRegressionPredictionWithStateModel(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
      : PredictorWithModel(allocator, std::move(model)) {}

  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;

  // With a THREAD_RATIO row: 1 thread, or ceil(cores x ratio) for a ratio in
  // (0, 1]; otherwise THREAD_NUMBER (1 to 512, default 1).
  static void getParameter(const KoltCommonObjects::InternalTable* paramTable, std::uint32_t& threads);
};

}  // namespace ZFN_KIB
