// ALSPREDICT_ANY on model tables: predicted ratings of (ID, USER, ITEM) rows
// from MODEL_METADATA, MODEL_MAP and MODEL_FACTORS. RESULT copies ID, USER
// and ITEM and holds the prediction, null for a null or unknown user or item.
#pragma once

#include <qtk/allocator.h>

#include "RecommenderSystem/ALS/ALSIdentifierMaps.h"
#include "Utilities/FactorModel/ALSModel.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// The kept form of an ALS model: identifier maps and factors, both in the
// allocator it is made with.
struct ALSPredictionModel {
  explicit ALSPredictionModel(qtk::allocator& allocator) : maps(allocator), model(allocator) {}
  ALSPredictIdMaps maps;
  ALSModel<int> model;
};

// Checks MODEL_MAP and MODEL_FACTORS (each non-empty, no nulls, patterns)
// after MODEL_METADATA has been checked, then loads all three into `out`.
void loadALSPredictionModel(const KoltCommonObjects::InternalTable* metadata,
                            const KoltCommonObjects::InternalTable* map,
                            const KoltCommonObjects::InternalTable* factors, bool keptModel, ALSPredictionModel& out);

// Scores DATA (ID, USER, ITEM) into RESULT; the table path traces
// "Predicting finished." between the scoring and the writing.
void alsPredictInto(const KoltCommonObjects::InternalTable* data, const ALSPredictionModel& model, int threads,
                    qtk::allocator& allocator, KoltCommonObjects::InternalTable* result, bool tracePredicting = false);

class KIBALSPredictDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBALSPredictDriverPop(qtk::allocator& allocator, Table* data, Table* metadata, Table* map, Table* factors,
                         Table* params, Table* result);
  void execute();

private:
  qtk::allocator& m_allocator;
  Table* m_data;
  Table* m_metadata;
  Table* m_map;
  Table* m_factors;
  Table* m_params;
  Table* m_result;
  int m_threads = 1;
};

}  // namespace ZFN_KIB
