// The kept decision-tree model (state algorithm 3): the model text is read
// and parsed once when the state is made; each prediction scores with the
// parsed tree.
#pragma once

#include <memory>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "StateEnabledFunctions/ModelState.h"

namespace ZFN_KIB {

class DTModel : public PredictionModel {
public:
  explicit DTModel(qtk::allocator& allocator) : PredictionModel(allocator, 3) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  std::int32_t m_threads = 1;
  // "KIB_ScoringWtTreeModel", made by process: the scoring drivers of the
  // model work in it, for as long as the model lives.
  qtk::refcounted_handle<qtk::allocator> m_scoring;
  // The node each tree model was made with (it scores in it), kept while
  // the tree model lives when a later process makes a new one.
  qtk::refcounted_handle<qtk::allocator> m_jsonScoring, m_pmmlScoring;
  std::unique_ptr<DcScoringWtTreeModel> m_json;
  std::unique_ptr<DcScoringWtPMMLTreeModel> m_pmml;
};

class DTPredictorWithModel : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
