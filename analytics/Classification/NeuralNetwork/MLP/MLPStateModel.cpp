/*
 * Keeps a trained network inside a state object so that later calls can score rows without reading
 * the model table again. A state's process() fills its adapter from the first model table, and the
 * matching predictor casts the model it holds back to that state type and scores through the same
 * adapter, so process() has to run before predict(). Two parallel pairs do this, one through
 * load/predict and one through loadOld/predictOld, and the factories at the end pick the pair by a
 * flag.
 */
#include "Classification/NeuralNetwork/MLP/MLPStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace NN_MLP {

namespace {

// Emptiness is tested before the index, so an empty list raises the error and never reaches
// tables[0]; further tables in the list are ignored.
const KoltCommonObjects::InternalTable* firstTable(const KIBTableList& tables) {
  if (tables.empty() || tables[0] == nullptr) NN::throwInternalError("no model table to keep");
  return tables[0];
}

[[noreturn]] void wrongModelType() { KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: wrong model type"); }

// The second result table is optional: with one result table this yields null, which is handed on
// to the adapter as the softmax target.
KoltCommonObjects::InternalTable* softmaxOf(const KIBTableList& results) {
  return results.size() >= 2 ? results[1] : nullptr;
}

}  // namespace

void PredictStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictStateModel::process BEGIN";
  adapter.load(firstTable(modelTables), paramTable, m_allocator);
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictStateModel::process END";
}

void PredictWithStateModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                    const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictWithStateModel::predict BEGIN";
  // The two state classes are siblings, not base and derived, so a state of the other form gives
  // null here and is refused instead of being read in the wrong layout.
  const auto* kept = dynamic_cast<const PredictStateModel*>(m_model.get());
  if (kept == nullptr) wrongModelType();
  kept->adapter.predict(dataTables.at(0), paramTable, resultTables.at(0), softmaxOf(resultTables), m_allocator);
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictWithStateModel::predict END";
}

void PredictStateModel_old::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictStateModel::process BEGIN";
  adapter.loadOld(firstTable(modelTables), paramTable, m_allocator);
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictStateModel::process END";
}

void PredictWithStateModel_old::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                        const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictWithStateModel::predict BEGIN";
  const auto* kept = dynamic_cast<const PredictStateModel_old*>(m_model.get());
  if (kept == nullptr) wrongModelType();
  kept->adapter.predictOld(dataTables.at(0), paramTable, resultTables.at(0), softmaxOf(resultTables), m_allocator);
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 3) << "MLP PredictWithStateModel::predict END";
}

namespace {

// The flag must agree with the one given to makeMLPPredictor, since each predictor accepts its own
// state type only.
qtk::smart_ptr<PredictionModel> makeMLPModel(qtk::allocator& a, bool oldForm) {
  if (oldForm) return qtk::make_smart<PredictStateModel_old>(a, a);
  return qtk::make_smart<PredictStateModel>(a, a);
}

qtk::smart_ptr<PredictorWithModel> makeMLPPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m,
                                                    bool oldForm) {
  if (oldForm) return qtk::make_smart<PredictWithStateModel_old>(a, a, m);
  return qtk::make_smart<PredictWithStateModel>(a, a, m);
}

}  // namespace

}  // namespace NN_MLP
}  // namespace ZFN_KIB

// The number equals kMLPAlgorithm, which both state constructors pass to their base; change the
// two together.
KIB_REGISTER_STATE_ALGORITHM(9, ZFN_KIB::NN_MLP::makeMLPModel, ZFN_KIB::NN_MLP::makeMLPPredictor);
