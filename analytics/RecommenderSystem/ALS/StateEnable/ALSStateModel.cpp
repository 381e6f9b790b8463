/*
 * Keeps a loaded ALS model in a state and predicts from it. process() checks and loads the three
 * model tables once; predict() then reuses the loaded maps and factors, so a prediction call needs
 * only data and parameters. The factories at the end are what the registration ties to the
 * algorithm id.
 */
#include "RecommenderSystem/ALS/StateEnable/ALSStateModel.h"

#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

// Expects metadata, map and factors in this order; further tables are ignored, and so is the
// parameter table.
void ALSStateModel::process(const KIBTableList& models, InternalTable*) {
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "Process ALS state model started.";
  if (models.size() < 3 || models[0] == nullptr || models[1] == nullptr || models[2] == nullptr)
    KIB_RAISE(ERR_KIB_ALS_STATEMODEL_ERROR, "ERROR", std::string("three model tables are needed."));
  const InternalTable* metadata = models[0];
  if (metadata->getColumnCount() == 0 || metadata->size64() == 0) {
    const std::string name(metadata->getName().data(), metadata->getName().size());
    KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 1) << "Table " << name << "is empty!";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  }
  // The metadata checks are made here because loadALSPredictionModel checks only the other two
  // tables for rows and nulls.
  impl_kib::checkNulls(metadata);
  // the maps, their keys and the factors in the state's allocator
  auto loaded =
      std::allocate_shared<ALSPredictionModel>(qtk::stl_allocator<ALSPredictionModel>(m_allocator), m_allocator);
  loadALSPredictionModel(metadata, models[1], models[2], true, *loaded);
  // Published only after loading has succeeded: if a check raises above, `model` keeps its earlier
  // value. From here on it is reachable as const only.
  model = std::move(loaded);
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 3) << "Process ALS state model finished.";
}

// Mirrors the table path without its model checks, which were made when the state was created.
// at(0) throws if the data or the result table is not in its list.
void ALSStatePredictor::predict(KIBTableList& inputs, InternalTable* parameters, const KIBTableList& outputs) {
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "Predict with ALS state model started.";
  InternalTable* data = inputs.at(0);
  InternalTable* result = outputs.at(0);
  TableVerifier("[S][I][d][S]").verify(parameters);
  KibParameters<double> dp(parameters);
  dp.registerParameter("THREAD_RATIO", 0.0);
  threadNumber = alsThreadNumber(dp["THREAD_RATIO"]);
  if (data->getColumnCount() == 0 || data->size64() == 0) {
    const std::string name(data->getName().data(), data->getName().size());
    KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 1) << "Table " << name << "is empty!";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  }
  TableVerifier("[I][IS][IS]").verify(data);
  TableVerifier("[S][I][d][S]").verify(parameters);
  TableVerifier("[I][IS][IS][d]").verify(result);
  const auto* kept = dynamic_cast<const ALSStateModel*>(m_model.get());
  // Catches two cases: a model of another algorithm, where the cast gives null, and an ALS state
  // whose process() has not loaded anything yet.
  if (kept == nullptr || !kept->model) {
    KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 1) << "dynamic cast failed.";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("dynamic cast failed. Check trace for details."));
  }
  alsPredictInto(data, *kept->model, threadNumber, m_allocator, result);
  KIB_TRACE(TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE, 3) << "Predict with ALS state model finished.";
}

namespace {

qtk::smart_ptr<PredictionModel> makeALSModel(qtk::allocator& a, bool) { return qtk::make_smart<ALSStateModel>(a, a); }

qtk::smart_ptr<PredictorWithModel> makeALSPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<ALSStatePredictor>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

// The literal has to agree with kALSAlgorithm, the id that ALSStateModel passes to its base class.
KIB_REGISTER_STATE_ALGORITHM(24, ZFN_KIB::makeALSModel, ZFN_KIB::makeALSPredictor);
