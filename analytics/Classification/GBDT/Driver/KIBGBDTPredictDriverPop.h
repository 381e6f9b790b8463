// The prediction driver of the boosted trees (GBDTPREDICT, GBDTPREDICT_ANY,
// MASSIVE_GBDTPREDICT): rebuilds the coding of the training data from the
// model rows, loads the learner and writes one result row per data row (one
// per row and class with VERBOSE 1).
#pragma once

namespace qtk {
class allocator;
}

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

namespace gbdt {
class ItabIO;
}

// Predicts the data rows with the model read through io into result (also
// the kept model's path). Raises ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL for
// a model that does not fit the data or cannot be used; `traced` writes the
// failure's line first (the driver does, the kept model's prediction not).
// The coded columns, the store, the learner and the predictions come from
// allocator.
void gbdtPredictWithModel(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                          const gbdt::ItabIO& io, KoltCommonObjects::InternalTable* result, bool traced,
                          qtk::allocator& allocator);

class KIBGBDTPredictDriverPop {
public:
  KIBGBDTPredictDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                          KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_model(model), m_result(result) {}

  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
