/*
 * Keeps a stored model between calls and predicts with it. process() checks and reads the three
 * model tables before it takes the lock, then replaces metadata and model together. predict()
 * checks its own tables, takes both shared pointers through modelFor() and scores the rows after
 * the lock is released, so a running prediction keeps the pair it took even if process() installs
 * another. The factories at the end connect both classes to the host's registration.
 */
#include "RecommenderSystem/FRM/StateEnable/FRMStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "RecommenderSystem/FRM/KIBFRMPredictDriverPop.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void FRMStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "Process FRM state model started.";
  // The size is tested first so that the subscripts after it stay in range.
  if (modelTables.size() < 3 || !modelTables[0] || !modelTables[1] || !modelTables[2])
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
              "FRM state model needs the MODEL_METADATA, MODEL and MODEL_FACTORS tables.");
  frmCheckModelTables(modelTables[0], modelTables[1], modelTables[2], TRACE_KIB_CREATE_KIB_MODEL_STATE);
  if (paramTable) TableVerifier("SIdS").verify(paramTable);
  // The weights and factors are built in the kept model's own allocator, because they must live as
  // long as the model, beyond this call.
  FRMStoredModel stored =
      frmReadStoredModel(modelTables[0], modelTables[1], modelTables[2], TRACE_KIB_CREATE_KIB_MODEL_STATE, m_allocator);
  // The metadata stays non-const because modelFor() may still complete its column names; the model
  // is only read from here on.
  qtk::smart_ptr<FRMMetadata> metadata = std::move(stored.metadata);
  qtk::smart_ptr<const FRMModel> model = stored.model;
  stored.model.reset();
  {
    // Everything that can raise on bad tables has run by now, so a failed process() leaves the
    // earlier pair in place.
    std::lock_guard<std::mutex> guard(m_lock);
    m_metadata = std::move(metadata);
    m_model = std::move(model);
  }
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "Process FRM state model finished.";
}

std::pair<qtk::smart_ptr<const FRMMetadata>, qtk::smart_ptr<const FRMModel>> FRMStateModel::modelFor(
    const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* userInfo,
    const KoltCommonObjects::InternalTable* itemInfo) {
  std::lock_guard<std::mutex> guard(m_lock);
  // This writes to metadata that predictions share, so the test and the completion happen under
  // one lock.
  if (m_metadata && m_model && !m_metadata->hasNames) m_metadata->processNames(data, userInfo, itemInfo);
  return {m_metadata, m_model};
}

void FRMStatePredictor::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "Predict with FRM state model started.";
  if (dataTables.empty() || !dataTables[0] || resultTables.empty() || !resultTables[0])
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "FRM prediction needs the DATA and RESULT tables.");
  KoltCommonObjects::InternalTable* data = dataTables[0];
  KoltCommonObjects::InternalTable* userInfo = dataTables.size() > 1 ? dataTables[1] : nullptr;
  KoltCommonObjects::InternalTable* itemInfo = dataTables.size() > 2 ? dataTables[2] : nullptr;
  frmCheckPredictionTables(data, userInfo, itemInfo, true, TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE);
  frmCheckParametersAndResult(paramTable, resultTables[0]);
  auto* kept = dynamic_cast<FRMStateModel*>(m_model.get());
  std::pair<qtk::smart_ptr<const FRMMetadata>, qtk::smart_ptr<const FRMModel>> held;
  // A model of another class and a model without a successful process() both leave `held` null and
  // end in the same error.
  if (kept) held = kept->modelFor(data, userInfo, itemInfo);
  if (!held.first || !held.second) {
    KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 1) << "dynamic cast failed.";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Dynamic cast failed. Check trace for details.");
  }
  // The coded rows go to the predictor's allocator, while `held` keeps the model alive until
  // scoring ends.
  frmPredictRows(*held.first, *held.second, data, userInfo, itemInfo, paramTable, resultTables[0], true, m_allocator);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "Predict with FRM state model finished.";
}

namespace {

// The allocator is passed twice: once for make_smart to create the object in, once for the
// constructor.
qtk::smart_ptr<PredictionModel> makeFRMModel(qtk::allocator& a, bool) { return qtk::make_smart<FRMStateModel>(a, a); }

qtk::smart_ptr<PredictorWithModel> makeFRMPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<FRMStatePredictor>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

// The id must equal FRMStateModel::kAlgorithm, which the model passes to its base class.
KIB_REGISTER_STATE_ALGORITHM(11, ZFN_KIB::makeFRMModel, ZFN_KIB::makeFRMPredictor);
