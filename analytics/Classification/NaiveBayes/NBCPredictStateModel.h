// The kept naive Bayes model (algorithm id 7 of the kept models): process()
// loads the model table once into an engine; NBCPredictWithStateModel
// predicts with it in later calls. Each call keeps its own driver state and
// prediction buffers, so concurrent calls share only the read-only engine.
#pragma once

#include <memory>

#include "Classification/NaiveBayes/KIBNBCPredictDriverPop.h"
#include "Classification/NaiveBayes/NaiveBayesEngine.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

inline constexpr int kNaiveBayesAlgorithm = 7;

class NBCPredictStateModel final : public PredictionModel {
public:
  explicit NBCPredictStateModel(qtk::allocator& allocator) : PredictionModel(allocator, kNaiveBayesAlgorithm) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  std::shared_ptr<KIBNBCPredictDriverPop> driver;
  std::shared_ptr<CNaiveBayesTandP> engine;
};

class NBCPredictWithStateModel final : public PredictorWithModel {
public:
  NBCPredictWithStateModel(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
      : PredictorWithModel(allocator, std::move(model)) {}
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
