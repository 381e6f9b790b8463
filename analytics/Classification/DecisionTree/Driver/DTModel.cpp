#include "Classification/DecisionTree/Driver/DTModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void DTModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTModel::process() begins";
  if (modelTables.empty() || modelTables[0] == nullptr) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  m_scoring = KIBSubAllocator("KIB_ScoringWtTreeModel").handle();
  DcScoringDriverPop driver(*m_scoring, nullptr, paramTable, modelTables[0], nullptr);
  driver.TableTypeChecker();
  m_threads = DcScoringDriverPop::getThreadNum(paramTable);
  driver.getStringFromModelTable();
  const char first = driver.m_modelText[0];
  if (first == '{') {
    if (driver.useOldVersion()) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "JSON Version 1.2 is not supported.");
    auto scorer = std::make_unique<DcScoringWtTreeModel>(m_threads, 0, *m_scoring);
    scorer->deserialize(driver.m_modelText);
    m_json = std::move(scorer);
    m_jsonScoring = m_scoring;
  } else if (first == '<') {
    auto scorer = std::make_unique<DcScoringWtPMMLTreeModel>(m_threads, 0, *m_scoring);
    if (!scorer->deserialize(driver.m_modelText)) {
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "The PMML model has no tree node.";
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
    }
    m_pmml = std::move(scorer);
    m_pmmlScoring = m_scoring;
  } else {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Incompatible tree model provided.";
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  }
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTModel::process() end";
}

void DTPredictorWithModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                   const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTPredictorWithModel::predict BEGIN";
  auto* model = dynamic_cast<DTModel*>(m_model.get());
  if (model == nullptr || dataTables.empty() || resultTables.empty()) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  if (!model->m_scoring) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  DcScoringDriverPop driver(*model->m_scoring, dataTables[0], paramTable, nullptr, resultTables[0]);
  driver.IOTableTypeChecker();
  driver.getArguments();
  DcScoringPairs pairs{qtk::stl_allocator<DcScoringPair>(*model->m_scoring)};
  if (model->m_json)
    model->m_json->predict(dataTables[0], pairs, driver.m_verbose, model->m_threads);
  else if (model->m_pmml)
    model->m_pmml->predict(dataTables[0], pairs, driver.m_verbose, model->m_threads);
  else
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  driver.saveScoringResult(pairs);
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTPredictorWithModel::predict END";
}

namespace {

qtk::smart_ptr<PredictionModel> makeModel(qtk::allocator& a, bool) { return qtk::make_smart<DTModel>(a, a); }

qtk::smart_ptr<PredictorWithModel> makePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<DTPredictorWithModel>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(3, ZFN_KIB::makeModel, ZFN_KIB::makePredictor);
