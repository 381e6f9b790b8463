/*
 * Keeps a parsed mixture model between calls and predicts with it. GMMStateModel::process() checks
 * the model table and loads it into a GMMStoredModel; GMMStatePredictor::predict() later fetches
 * that object through stored() and lets it assign the data rows. process() must therefore have
 * succeeded before predict() is called.
 */
#include "ClusterAnalysis/GMM/StateEnable/GMMStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/GMM/GMMModelTable.h"
#include "ClusterAnalysis/GMM/KIBGMMPredictDriverPop.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

GMMStateModel::GMMStateModel(qtk::allocator& allocator, std::int32_t algorithm)
    : PredictionModel(allocator, algorithm) {}

// Defined here because the header only forward-declares GMMStoredModel, and unique_ptr needs the
// complete type to delete it.
GMMStateModel::~GMMStateModel() = default;

void GMMStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable*) {
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "start processing GMM state model";
  if (modelTables.empty() || modelTables[0] == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "no model table.");
  const KoltCommonObjects::InternalTable* model = modelTables[0];
  if (model->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", model->getName());
  impl_kib::checkNulls(model);
  TableVerifier("IIS").verify(model);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "verifing tables finished.";
  // Loaded into a local first: if load() throws, m_stored keeps what it held before. The model
  // lives in the state's own allocator, since it has to outlast this call.
  auto stored = std::make_unique<GMMStoredModel>(m_allocator);
  stored->load(model, TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE);
  m_stored = std::move(stored);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "processing GMM state model finished.";
}

GMMStatePredictor::GMMStatePredictor(qtk::allocator& allocator, qtk::smart_ptr<PredictionModel> model)
    : PredictorWithModel(allocator, std::move(model)) {}

void GMMStatePredictor::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "start predicting with GMM state model.";
  if (dataTables.empty() || resultTables.empty() || dataTables[0] == nullptr || resultTables[0] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "no data or result table.");
  const KoltCommonObjects::InternalTable* data = dataTables[0];
  KoltCommonObjects::InternalTable* result = resultTables[0];
  if (data->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", data->getName());
  // A NULL is reported before the column types are compared, so a table with both problems fails
  // with the NULL error.
  impl_kib::checkNulls(data);
  verifyGMMAssignmentTables(data, paramTable, result);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "verifing tables finished.";
  const std::int32_t threads = KIBGMMPredictDriverPop::getNumThreads(paramTable);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "getting parameters finished.";
  // The base class holds a generic PredictionModel. A model of another kind gives a null cast, and
  // one that was never processed gives a null stored(); both end in the same error.
  const auto* model = dynamic_cast<const GMMStateModel*>(m_model.get());
  if (model == nullptr || model->stored() == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "dynamic cast failed.");
  // the coded rows and the posteriors in the predicting call's allocator
  model->stored()->assign(data, result, threads, TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, m_allocator);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "predicting with GMM state model finished.";
}

}  // namespace ZFN_KIB
