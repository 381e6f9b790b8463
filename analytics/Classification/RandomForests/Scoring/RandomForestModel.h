// The kept random forest (state algorithm 2): the model table read, checked
// and parsed once when the state is made, with the scoring arguments of the
// creating call; every prediction scores with the kept trees and only reads
// the model.
#pragma once

#include "Classification/RandomForests/Scoring/RFScoring.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class RandomForestModel : public PredictionModel {
public:
  static constexpr std::int32_t kAlgorithm = 2;
  // The parsed forest lives in the model's allocator.
  explicit RandomForestModel(qtk::allocator& allocator) : PredictionModel(allocator, kAlgorithm), m_forest(allocator) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  rf::RFScoreArgs m_args;
  rf::RFParsedForest m_forest;
};

class RFPredictorWithModel : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
