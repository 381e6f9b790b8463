/*
 * Keeps a loaded PCA model between calls and projects new data with it, using the static steps of
 * KIBPrinCompProjDriverPop for both halves. Creation runs the model checks and the load;
 * prediction runs the data checks and the projection. The weights and each prediction's working
 * matrices share the allocator created with the model, so that allocator has to outlive the
 * weights.
 */
#include "DataPreProcessing/PrinCompAnalysis/PCAProjStateModel.h"

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void PCAProjStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_PCA, 3) << "PCAProjStateModel::process BEGIN";
  standardOutputLine("PCAProjStateModel::process BEGIN");
  if (modelTables.size() < 2 || modelTables[0] == nullptr || modelTables[1] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "a PCA model needs the LOADINGS and SCALING_INFORMATION tables");
  KIBPrinCompProjDriverPop::checkModelTypes(paramTable, modelTables[0], modelTables[1]);
  // The old weights go first, since replacing the allocator handle below could release the memory
  // they live in. A failure from here on leaves the object without a model, and loaded() returns
  // false.
  m_model.reset();
  m_projectionAllocator = KIBSubAllocator("KIB_PCA_PRJ").handle();
  // Built locally and moved into the member only after loading succeeds, so a partly read model is
  // never kept.
  PCAProjectionModel model(*m_projectionAllocator);
  KIBPrinCompProjDriverPop::readSettings(paramTable, modelTables[0], model);
  const std::uint32_t threads = KIBPrinCompProjDriverPop::readThreads(paramTable);
  KIBPrinCompProjDriverPop::checkScalingRows(model, modelTables[1]);
  KIBPrinCompProjDriverPop::checkScalingNulls(modelTables[1], model.scaling);
  KIBPrinCompProjDriverPop::checkLoadingNulls(modelTables[0]);
  KIBPrinCompProjDriverPop::loadModel(modelTables[0], modelTables[1], threads, model);
  m_model = std::move(model);
  standardOutputLine("PCAProjStateModel::process END");
  KIB_TRACE(TRACE_KIB_PCA, 3) << "PCAProjStateModel::process END";
}

void PCAProjWithStateModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                    const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_PCA, 3) << "PCAProjWithStateModel::predict BEGIN";
  standardOutputLine("PCAProjWithStateModel::predict BEGIN");
  // The cast yields null for a model of another class as well as for a missing one; both are
  // refused together with a model that was not loaded.
  const auto* kept = dynamic_cast<const PCAProjStateModel*>(m_model.get());
  if (kept == nullptr || !kept->loaded()) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: wrong model type");
  if (dataTables.empty() || resultTables.empty() || dataTables[0] == nullptr || resultTables[0] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: data or projection table missing");
  // SCALING or MAX_COMPONENTS in this call's parameters have no effect; those values come from the
  // kept model.
  const std::uint32_t threads = KIBPrinCompProjDriverPop::readThreads(paramTable);
  KIBPrinCompProjDriverPop::checkDataTypes(dataTables[0], resultTables[0]);
  KIBPrinCompProjDriverPop::checkData(kept->model(), dataTables[0], resultTables[0]);
  KIBPrinCompProjDriverPop::checkDataNulls(dataTables[0]);
  KIBPrinCompProjDriverPop::project(kept->model(), dataTables[0], resultTables[0], threads, kept->allocator());
  standardOutputLine("PCAProjWithStateModel::predict END");
  KIB_TRACE(TRACE_KIB_PCA, 3) << "PCAProjWithStateModel::predict END";
}

namespace {

// The first argument is the allocator for the object itself, the second goes to its constructor.
qtk::smart_ptr<PredictionModel> pcaMakeStateModel(qtk::allocator& a, bool) {
  return qtk::make_smart<PCAProjStateModel>(a, a);
}

qtk::smart_ptr<PredictorWithModel> pcaMakeStatePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<PCAProjWithStateModel>(a, a, std::move(m));
}

}  // namespace

}  // namespace ZFN_KIB

// The id has to equal kPCAProjStateAlgorithm, which the model's constructor passes to its base
// class.
KIB_REGISTER_STATE_ALGORITHM(8, ZFN_KIB::pcaMakeStateModel, ZFN_KIB::pcaMakeStatePredictor);
