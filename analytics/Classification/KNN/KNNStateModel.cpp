#include "Classification/KNN/KNNStateModel.h"

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace KNN {

void PredictStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNN PredictStateModel::process BEGIN";
  if (modelTables.empty() || modelTables[0] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "no training table for the nearest-neighbour model");
  m_adapter.train(modelTables[0], paramTable, m_allocator);
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNN PredictStateModel::process END";
}

void PredictWithStateModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                    const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNN PredictWithStateModel::predict BEGIN";
  const auto* model = dynamic_cast<const PredictStateModel*>(m_model.get());
  if (model == nullptr) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: wrong model type");
  if (dataTables.empty() || resultTables.empty())
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: query or result table missing");
  model->adapter().predict(dataTables[0], paramTable, resultTables[0],
                           resultTables.size() >= 2 ? resultTables[1] : nullptr, m_allocator);
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNN PredictWithStateModel::predict END";
}

namespace {

qtk::smart_ptr<PredictionModel> knnMakeStateModel(qtk::allocator& a, bool) {
  return qtk::make_smart<PredictStateModel>(a, a);
}

qtk::smart_ptr<PredictorWithModel> knnMakeStatePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<PredictWithStateModel>(a, a, std::move(m));
}

}  // namespace

}  // namespace KNN
}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(10, ZFN_KIB::KNN::knnMakeStateModel, ZFN_KIB::KNN::knnMakeStatePredictor);
