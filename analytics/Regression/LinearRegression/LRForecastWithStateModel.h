// Scores a data table (ID, then feature columns) with a kept linear
// regression: codes the categorical columns into the training's indicator
// columns and writes ID and intercept + x'beta per row. Missing values are
// imputed in a private copy with the model's rules; the caller's tables
// are only read.
#pragma once

#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class LRForecastWithStateModel final : public PredictorWithModel {
public:
  LRForecastWithStateModel(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
      : PredictorWithModel(allocator, std::move(model)) {}

  void predict(KIBTableList& inputs, KoltCommonObjects::InternalTable* parameters,
               const KIBTableList& outputs) override;
};

}  // namespace ZFN_KIB
