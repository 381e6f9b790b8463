// The kept decision-tree model (state algorithm 3): the model text is read
// and parsed once when the state is made; each prediction scores with the
// parsed tree.
#pragma once

#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "StateEnabledFunctions/ModelState.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {

class DTModel : public PredictionModel {
public:
  explicit DTModel(qtk::allocator& allocator) : PredictionModel(allocator, 3) {}
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  // "KIB_ScoringWtTreeModel", made by process: the kept driver lies in it
  // with the model text it read (the text decides which tree model scores),
  // and the predictions' drivers work in it.
  qtk::refcounted_handle<qtk::allocator> m_scoring;
  KibInPtr<DcScoringDriverPop> m_driver;
  // The tree models lie in the model's allocator with their trees. A model
  // filled once from a JSON text and once from a PMML text holds both.
  // Destroyed in the order PMML tree model, JSON tree model, driver.
  KibInPtr<DcScoringWtTreeModel> m_json;
  KibInPtr<DcScoringWtPMMLTreeModel> m_pmml;
};

class DTPredictorWithModel : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;
};

}  // namespace ZFN_KIB
