#include "Classification/DecisionTree/Driver/DTModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void DTModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTModel::process() begins";
  if (modelTables.empty() || modelTables[0] == nullptr) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  // A new driver replaces the one of an earlier filling.
  m_scoring = KIBSubAllocator("KIB_ScoringWtTreeModel").handle();
  m_driver = kibMakeIn<DcScoringDriverPop>(*m_scoring, *m_scoring, nullptr, paramTable, modelTables[0], nullptr);
  DcScoringDriverPop& driver = *m_driver;
  driver.TableTypeChecker();
  driver.m_threads = DcScoringDriverPop::getThreadNum(paramTable);
  driver.getStringFromModelTable();
  // The kept driver holds no table of the creating call.
  driver.m_params = nullptr;
  driver.m_model = nullptr;
  const char first = driver.m_modelText[0];
  if (first == '{') {
    if (driver.useOldVersion()) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "JSON Version 1.2 is not supported.");
    // The new tree model replaces the earlier one before it is read.
    m_json = kibMakeIn<DcScoringWtTreeModel>(m_allocator, driver.m_threads, driver.m_verbose, m_allocator);
    m_json->deserialize(driver.m_modelText);
  } else if (first == '<') {
    m_pmml = kibMakeIn<DcScoringWtPMMLTreeModel>(m_allocator, driver.m_threads, driver.m_verbose, m_allocator);
    if (!m_pmml->deserialize(driver.m_modelText)) {
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "The PMML model has no tree node.";
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
    }
  } else {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Incompatible tree model provided.";
    KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  }
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTModel::process() end";
}

void DTPredictorWithModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                   const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DTPredictorWithModel::predict BEGIN";
  const auto* model = dynamic_cast<const DTModel*>(m_model.get());
  if (model == nullptr || dataTables.empty() || resultTables.empty()) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  if (!model->m_driver || model->m_driver->m_modelText.empty()) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  // The call's tables and arguments in a driver of its own beside the kept
  // one (predictions of one kept model may run at once), in its node.
  DcScoringDriverPop driver(*model->m_scoring, dataTables[0], paramTable, nullptr, resultTables[0]);
  driver.IOTableTypeChecker();
  driver.getArguments();
  // The tree model of the kept text scores, with the thread number it got
  // when the model was filled.
  const DcTreeScorer* scorer = model->m_driver->m_modelText[0] == '{'
                                   ? static_cast<const DcTreeScorer*>(model->m_json.get())
                                   : static_cast<const DcTreeScorer*>(model->m_pmml.get());
  if (scorer == nullptr) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  DcScoringPairs pairs{qtk::stl_allocator<DcScoringPair>(*model->m_scoring)};
  scorer->predict(dataTables[0], pairs, driver.m_verbose, model->m_driver->m_threads);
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
