/*
 * Keeps a forest parsed from its model table and scores data tables with it, without parsing
 * again. process fills m_args and m_forest; predict reads both from the model it was made with, so
 * process must have run before. The two makers are registered on the last line.
 */
#include "Classification/RandomForests/Scoring/RandomForestModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void RandomForestModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  if (modelTables.empty() || modelTables[0] == nullptr) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  m_args = rf::readScoreArgs(paramTable);
  // A kept model is outside input: its table has the scoring entry's shape
  // (row ID, tree index, text) before anything is read from it.
  TableVerifier("IIS").verify(modelTables[0]);
  // The texts are a temporary that ends with this statement. That works because the trees are
  // parsed here by default; left unparsed, the forest would keep a pointer to them.
  m_forest = rf::parseForest(rf::readModelTexts(modelTables[0], m_allocator), m_args.threadNumber, m_allocator);
  m_args.treeCount = static_cast<std::int32_t>(m_forest.trees.size());
}

// The parameter table is ignored: the settings read in process apply. Empty data returns early,
// leaving the result unwritten.
void RFPredictorWithModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable*,
                                   const KIBTableList& resultTables) {
  if (dataTables.empty() || resultTables.empty() || dataTables[0] == nullptr || resultTables[0] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  if (dataTables[0]->size64() == 0) return;
  RFScoringDriverPop::tableTypeChecker(dataTables[0], nullptr, nullptr, resultTables[0]);
  const auto* model = dynamic_cast<const RandomForestModel*>(m_model.get());
  if (model == nullptr || model->m_forest.trees.empty()) {
    KIB_TRACE(TRACE_KIB_RANDOMFOREST, 1) << "the state holds no random forest";
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  }
  rf::scoreForest(model->m_args, model->m_forest, dataTables[0], resultTables[0], m_allocator);
}

namespace {
qtk::smart_ptr<PredictionModel> rfMakeModel(qtk::allocator& a, bool) {
  return qtk::make_smart<RandomForestModel>(a, a);
}
qtk::smart_ptr<PredictorWithModel> rfMakePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<RFPredictorWithModel>(a, a, m);
}
}  // namespace

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(2, ZFN_KIB::rfMakeModel, ZFN_KIB::rfMakePredictor);
