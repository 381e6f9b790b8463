/*
 * Keeps a boosted-tree model in a host state between calls. process() clones the model table and
 * builds a row index on the clone, predict() scores a data table through that index, and the
 * registration at the end ties both factories to algorithm id 23. For data with rows, process()
 * has to come before predict(), which raises when it finds no index.
 */
#include "Classification/GBDT/Driver/GBDTStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBDT/Driver/KIBGBDTPredictDriverPop.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void GBDTStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable*) {
  if (modelTables.empty() || !modelTables[0])
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "no model table to keep");
  TableVerifier("ISS").verify(modelTables[0]);
  // Clone and index are finished in locals first, so an exception here leaves the previous model
  // in place. m_io is replaced before m_table, so the old index goes while its table still exists.
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> table;
  table.adopt(modelTables[0]->clone());
  auto io = std::make_unique<gbdt::ItabIO>(table.get(), m_allocator);
  m_io = std::move(io);
  m_table = std::move(table);
}

void GBDTPredictorWithModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                     const KIBTableList& resultTables) {
  KoltCommonObjects::InternalTable* data = dataTables.at(0);
  KoltCommonObjects::InternalTable* result = resultTables.at(0);
  // Empty data ends the call before the type checks and the model lookup, so it raises nothing and
  // leaves the result table untouched.
  if (data->getColumnCount() == 0 || data->getColumn(0)->size64() == 0) return;
  TableVerifier v("[IS][IdS]+");
  v.verify(data);
  v.setRegExp("[IS]Sd");
  v.verify(result);
  // The cast gives null for a model of another class, and io() is null until process() has run;
  // both end in the same error.
  const auto* model = dynamic_cast<const GBDTStateModel*>(m_model.get());
  if (!model || !model->io())
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "the state keeps no boosted-tree model");
  gbdtPredictWithModel(data, paramTable, *model->io(), result, false, m_allocator);
}

namespace {

qtk::smart_ptr<PredictionModel> makeGBDTModel(qtk::allocator& a, bool) { return qtk::make_smart<GBDTStateModel>(a, a); }

qtk::smart_ptr<PredictorWithModel> makeGBDTPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<GBDTPredictorWithModel>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(23, ZFN_KIB::makeGBDTModel, ZFN_KIB::makeGBDTPredictor);
