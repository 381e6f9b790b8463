// A model kept in host state that holds one trained adapter:
// AdapterStateModel trains the adapter once by process() from model table 0
// and the state's parameters; AdapterStatePredictor predicts through it into
// result table 0 (and table 1 when given).
//
// Adapter: train(InternalTable*, InternalTable* params, qtk::allocator&) and
// predict(InternalTable* data, InternalTable* params, InternalTable* result,
// InternalTable* statistics or nullptr, qtk::allocator&) const.
// Texts: the family's state algorithm id, trace topic, trace line prefix and
// the texts raised for a missing model table and for a missing data or result
// table.
#pragma once

#include <cstdint>
#include <utility>

#include "StateEnabledFunctions/ModelState.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

struct AdapterStateTexts {
  std::int32_t algorithm;
  Diagnose::TraceTopic* topic;
  const char* family;
  const char* noModelTable;
  const char* noDataTable;
};

template <class Adapter, const AdapterStateTexts& Texts>
class AdapterStateModel final : public PredictionModel {
public:
  explicit AdapterStateModel(qtk::allocator& allocator) : PredictionModel(allocator, Texts.algorithm) {}

  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override {
    KIB_TRACE(*Texts.topic, 3) << Texts.family << " PredictStateModel::process BEGIN";
    if (modelTables.empty() || modelTables[0] == nullptr) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", Texts.noModelTable);
    m_adapter.train(modelTables[0], paramTable, m_allocator);
    KIB_TRACE(*Texts.topic, 3) << Texts.family << " PredictStateModel::process END";
  }

  const Adapter& adapter() const { return m_adapter; }

  static qtk::smart_ptr<PredictionModel> make(qtk::allocator& a, bool) {
    return qtk::make_smart<AdapterStateModel>(a, a);
  }

private:
  Adapter m_adapter;
};

template <class Adapter, const AdapterStateTexts& Texts>
class AdapterStatePredictor final : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;

  // Raises "predict with state: wrong model type" for a model of another
  // algorithm.
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override {
    KIB_TRACE(*Texts.topic, 3) << Texts.family << " PredictWithStateModel::predict BEGIN";
    const auto* model = dynamic_cast<const AdapterStateModel<Adapter, Texts>*>(m_model.get());
    if (model == nullptr) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: wrong model type");
    if (dataTables.empty() || resultTables.empty()) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", Texts.noDataTable);
    model->adapter().predict(dataTables[0], paramTable, resultTables[0],
                             resultTables.size() >= 2 ? resultTables[1] : nullptr, m_allocator);
    KIB_TRACE(*Texts.topic, 3) << Texts.family << " PredictWithStateModel::predict END";
  }

  static qtk::smart_ptr<PredictorWithModel> make(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
    return qtk::make_smart<AdapterStatePredictor>(a, a, std::move(m));
  }
};

}  // namespace ZFN_KIB
