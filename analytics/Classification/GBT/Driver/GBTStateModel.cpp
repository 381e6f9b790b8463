/*
 * Plugs the boosted-tree predictor into the host's model states, so that a model table is parsed
 * once and then used by many predictions. The factories registered at the end create the state
 * object and a predictor bound to it. The state must have processed its table before a prediction,
 * which otherwise raises an error.
 */
#include "Classification/GBT/Driver/GBTStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void GBTStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable*) {
  if (modelTables.empty() || !modelTables[0]) KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "model");
  TableVerifier("IIS").verify(modelTables[0]);
  try {
    impl_kib::checkNulls(modelTables[0]);
  } catch (...) {
    KIB_TRACE(TRACE_KIB_GBT, 1) << "GBT: table " << modelTables[0]->getName() << " has invalid nulls";
    throw;
  }
  // No data is known yet, so the columns are matched to the header later, in predictWithModel. The
  // ready flag follows the parse: if a first parse throws, model() still returns null.
  gbt::readModel(modelTables[0], m_model);
  m_ready = true;
}

void GBTPredictorWithModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                    const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_GBT, 3) << "begin GBT Prediction with model";
  KoltCommonObjects::InternalTable* data = dataTables.at(0);
  KoltCommonObjects::InternalTable* result = resultTables.at(0);
  // Empty data returns before any check and leaves the result table untouched.
  if (data->getColumnCount() == 0 || data->getColumn(0)->size64() == 0) return;
  TableVerifier v("[IdS]+");
  v.verify(data);
  v.setRegExp("[IdS]Sd");
  v.verify(result);
  // The predictor holds the base type, so both a state of another kind and one not yet processed
  // are refused here.
  const auto* kept = dynamic_cast<const GBTStateModel*>(m_model.get());
  if (!kept || !kept->model()) {
    KIB_TRACE(TRACE_KIB_GBT, 1) << "GBT: dynamic_cast to $GBTStateModel*$ failed";
    KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "model");
  }
  gbt::GBTPredictArgs options;
  gbt::GBTCtrlArgs args;
  args.predict = &options;
  gbt::readPredictArguments(paramTable, args);
  gbt::predictWithModel(qtk::allocator::global_allocator(), data, *kept->model(), args, result);
  KIB_TRACE(TRACE_KIB_GBT, 3) << "end GBT prediction with model";
}

namespace {

qtk::smart_ptr<PredictionModel> makeGBTModel(qtk::allocator& a, bool) { return qtk::make_smart<GBTStateModel>(a, a); }

qtk::smart_ptr<PredictorWithModel> makeGBTPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<GBTPredictorWithModel>(a, a, m);
}

}  // namespace

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(27, ZFN_KIB::makeGBTModel, ZFN_KIB::makeGBTPredictor);
