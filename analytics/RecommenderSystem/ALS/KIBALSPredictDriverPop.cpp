/*
 * Scores (ID, USER, ITEM) rows against a stored ALS model. execute() checks all tables, loads the
 * model and scores with it in one call. Loading and scoring are free functions because the
 * kept-state path calls them too, loading once and scoring later; flags tell them which caller
 * they serve.
 */
#include "RecommenderSystem/ALS/KIBALSPredictDriverPop.h"

#include <cmath>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "RecommenderSystem/ALS/ALSModelTables.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string alsPredictName(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

// Raises when a table has no columns or no rows. `topic` picks the trace component (0 for the
// prediction, otherwise the state creation) and `blank` only changes the spacing of the trace
// text.
void alsRequireRows(const InternalTable* t, bool blank, int topic) {
  if (t->getColumnCount() > 0 && t->size64() > 0) return;
  if (topic == 0)
    KIB_TRACE(TRACE_KIB_ALSPREDICT, 1) << "Table " << alsPredictName(t) << (blank ? " is empty!" : "is empty!");
  else
    KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 1) << "Table " << alsPredictName(t) << "is empty!";
  KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", alsPredictName(t));
}

}  // namespace

// The caller must have checked the metadata for rows and nulls already; here it is only read,
// after its pattern check when the model is to be kept.
void loadALSPredictionModel(const InternalTable* metadata, const InternalTable* map, const InternalTable* factors,
                            bool keptModel, ALSPredictionModel& out) {
  const int topic = keptModel ? 1 : 0;
  for (const InternalTable* t : {map, factors}) {
    alsRequireRows(t, false, topic);
    impl_kib::checkNulls(t);
  }
  // The table path has verified these patterns in execute() before calling, so only the kept model
  // needs them here.
  if (keptModel) {
    TableVerifier("[I][S]").verify(metadata);
    TableVerifier("[I][S]").verify(map);
    TableVerifier("[I][d]").verify(factors);
  }
  // The metadata goes first because its user, item and factor counts are needed to load the maps
  // and the factors.
  const ALSModelSizes sizes = readALSMetadata(metadata, keptModel ? ALSReader::StateModel : ALSReader::Predict);
  out.maps.load(map, sizes.nUser, sizes.nItem);
  readALSFactorTable(factors, sizes.nUser, sizes.nItem, sizes.nFactor, out.model);
}

// Works on whole columns: looks up all users and items, scores them in one call, then copies the
// three input columns and writes the scores. `result` is resized to the rows of `data`, and row r
// of one matches row r of the other.
void alsPredictInto(const InternalTable* data, const ALSPredictionModel& model, int threads, qtk::allocator& allocator,
                    InternalTable* result, bool tracePredicting) {
  const std::uint64_t n = data->size64();
  const qtk::vector<int> users = model.maps.lookupUsers(data->getColumn(1), allocator);
  const qtk::vector<int> items = model.maps.lookupItems(data->getColumn(2), allocator);
  const qtk::vector<double> predicted =
      model.model.predict(users.data(), items.data(), static_cast<int>(n), threads, allocator);
  if (tracePredicting) {
    KIB_TRACE(TRACE_KIB_ALSPREDICT, 3) << "Predicting finished.";
  }
  for (std::size_t c = 0; c < 3; ++c) {
    result->getColumn(c)->resize(n);
    for (std::uint64_t r = 0; r < n; ++r) impl_kib::copyCell(data->getColumn(c), r, result->getColumn(c), r);
  }
  ColumnBase* out = result->getColumn(3);
  out->resize(n);
  // NaN marks a row without a prediction, such as one with an unknown user. Its cell is left
  // unset, which is how RESULT comes to show a null there.
  for (std::uint64_t r = 0; r < n; ++r)
    if (!std::isnan(predicted[r])) out->set(r, predicted[r]);
}

KIBALSPredictDriverPop::KIBALSPredictDriverPop(qtk::allocator& allocator, Table* data, Table* metadata, Table* map,
                                               Table* factors, Table* params, Table* result)
    : m_allocator(allocator),
      m_data(data),
      m_metadata(metadata),
      m_map(map),
      m_factors(factors),
      m_params(params),
      m_result(result) {}

// An empty table or a null is reported ahead of any wrong column type in the data or model tables;
// only the parameter table is verified earlier, as THREAD_RATIO is read from it.
void KIBALSPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ALSPREDICT, 3) << "Entered execute().";
  TableVerifier("[S][I][d][S]").verify(m_params);
  KibParameters<double> dp(m_params);
  dp.registerParameter("THREAD_RATIO", 0.0);
  m_threads = alsThreadNumber(dp["THREAD_RATIO"]);
  // Every emptiness and null check first, then every pattern.
  alsRequireRows(m_data, true, 0);
  alsRequireRows(m_metadata, true, 0);
  impl_kib::checkNulls(m_metadata);
  for (const InternalTable* t : {m_map, m_factors}) {
    alsRequireRows(t, false, 0);
    impl_kib::checkNulls(t);
  }
  TableVerifier("[I][IS][IS]").verify(m_data);
  TableVerifier("[I][S]").verify(m_metadata);
  ALSPredictionModel model(m_allocator);
  TableVerifier("[I][S]").verify(m_map);
  TableVerifier("[I][d]").verify(m_factors);
  TableVerifier("[S][I][d][S]").verify(m_params);
  TableVerifier("[I][IS][IS][d]").verify(m_result);
  // With false the loader repeats the row and null checks of map and factors, but leaves out the
  // patterns verified above.
  loadALSPredictionModel(m_metadata, m_map, m_factors, false, model);
  KIB_TRACE(TRACE_KIB_ALSPREDICT, 3) << "Data preprocessing finished.";
  alsPredictInto(m_data, model, m_threads, m_allocator, m_result, true);
  KIB_TRACE(TRACE_KIB_ALSPREDICT, 3) << "Writing table finished.";
}

}  // namespace ZFN_KIB
