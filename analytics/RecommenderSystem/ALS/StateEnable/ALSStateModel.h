// The kept ALS model (algorithm id 24): maps and factors read once from
// MODEL_METADATA, MODEL_MAP and MODEL_FACTORS when the state is made, then
// shared read-only by every prediction against the state.
#pragma once

#include <memory>

#include "RecommenderSystem/ALS/KIBALSPredictDriverPop.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kALSAlgorithm = 24;

class ALSStateModel final : public PredictionModel {
public:
  explicit ALSStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kALSAlgorithm) {}
  void process(const KIBTableList& models, KoltCommonObjects::InternalTable* parameters) override;
  std::shared_ptr<const ALSPredictionModel> model;
};

class ALSStatePredictor final : public PredictorWithModel {
public:
  ALSStatePredictor(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
      : PredictorWithModel(allocator, std::move(model)) {}
  void predict(KIBTableList& inputs, KoltCommonObjects::InternalTable* parameters,
               const KIBTableList& outputs) override;
  int threadNumber = 1;
};

}  // namespace ZFN_KIB
