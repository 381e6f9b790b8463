/*
 * Loads a naive Bayes model from its table once and keeps it in memory, so that later predictions
 * need no model table. process() fills a driver with the model's settings and an engine with its
 * contents; predict() builds a short-lived driver for the call's own tables and runs it on the
 * kept engine. process() must therefore have succeeded before predict() is called.
 */
#include "Classification/NaiveBayes/NBCPredictStateModel.h"

#include "Classification/NaiveBayes/NaiveBayesModelText.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void NBCPredictStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_NBC, 3) << "NBCPredictStateModel::process BEGIN";
  if (modelTables.empty() || modelTables[0] == nullptr) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
  auto reader = std::make_shared<KIBNBCPredictDriverPop>(nullptr, paramTable, modelTables[0], nullptr);
  reader->verifyModelTbl();
  reader->readParameters(false);
  reader->readModelParameters();
  // The engine takes laplace from the reader, so the reads above must come first.
  auto loaded = std::make_shared<CNaiveBayesTandP>(m_allocator, reader->laplace, false);
  loadNaiveBayesModel(*loaded, modelTables[0]);
  // The kept driver holds no table of the creating call.
  reader->parameterTable = nullptr;
  reader->modelTable = nullptr;
  // Members are set last: if a step above throws, the earlier driver and engine stay in place.
  driver = std::move(reader);
  engine = std::move(loaded);
  KIB_TRACE(TRACE_KIB_NBC, 3) << "NBCPredictStateModel::process END";
}

void NBCPredictWithStateModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                       const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_NBC, 3) << "NBCPredictWithStateModel::predict BEGIN";
  // The cast gives null for an empty m_model or another model type. process() sets driver before
  // engine, so testing engine covers both.
  const auto* kept = dynamic_cast<const NBCPredictStateModel*>(m_model.get());
  if (kept == nullptr || !kept->engine || dataTables.empty() || resultTables.empty())
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Predictor initialization failed. Check trace for details.");
  KIBNBCPredictDriverPop call(dataTables[0], paramTable, nullptr, resultTables[0]);
  // This driver gets a null model table, so these two values come from the kept one.
  call.laplace = kept->driver->laplace;
  call.modelFormat = kept->driver->modelFormat;
  call.withScores = true;
  call.verbose = false;
  call.verifyTbl();
  call.readParameters();
  call.predict(*kept->engine, m_allocator);
  KIB_TRACE(TRACE_KIB_NBC, 3) << "NBCPredictWithStateModel::predict END";
}

namespace {
qtk::smart_ptr<PredictionModel> makeNaiveBayesModel(qtk::allocator& a, bool) {
  return qtk::make_smart<NBCPredictStateModel>(a, a);
}
qtk::smart_ptr<PredictorWithModel> makeNaiveBayesPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<NBCPredictWithStateModel>(a, a, std::move(m));
}
}  // namespace

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(7, ZFN_KIB::makeNaiveBayesModel, ZFN_KIB::makeNaiveBayesPredictor);
