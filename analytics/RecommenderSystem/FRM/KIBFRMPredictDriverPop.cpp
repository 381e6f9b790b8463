/*
 * Checks the stored model and the prediction input, rebuilds the model in memory, scores the rows
 * and writes them to the result table. Rows of the model tables may come in any order: their first
 * column is sorted to restore the order the arrays need. The frm functions take a trace topic or a
 * flag for a kept model, so the same steps can serve a one-off call and a model held between
 * calls. In the one-off path, execute() runs the checks, reads the model, lets the metadata
 * process the table names and only then predicts.
 */
#include "RecommenderSystem/FRM/KIBFRMPredictDriverPop.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "RecommenderSystem/FRM/FRMDataPreprocessor.h"
#include "RecommenderSystem/FRM/FRMModel.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// A column shorter than its table is treated like one with NULLs, since its missing cells have no
// value either.
void checkNoNulls(const KoltCommonObjects::InternalTable* t, const Diagnose::TraceTopic& topic) {
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
    const KoltCommonObjects::ColumnBase* col = t->getColumn(c);
    if (col->size64() < t->size64() || col->hasNulls()) frmFail("Nulls in table " + frmTableName(t) + ".", topic);
  }
}

// Rows of a model table in ascending order of its first column, in `allocator`.
FRMRowList sortedRows(const KoltCommonObjects::InternalTable* t, qtk::allocator& allocator) {
  // Sorts row numbers, not rows: ids 2, 0, 1 give the order 1, 2, 0. The keys are copied out first
  // so that comparisons need no column access. The sort is stable, so rows with equal ids keep
  // their table order.
  const std::uint64_t n = t->size64();
  qtk::vector<std::int64_t> key(n, 0, qtk::stl_allocator<std::int64_t>(allocator));
  for (std::uint64_t r = 0; r < n; ++r) t->getColumn(0)->get(r, key[r]);
  FRMRowList order(n, 0, qtk::stl_allocator<std::uint64_t>(allocator));
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return key[a] < key[b]; });
  return order;
}

// The doubles of a model column in the given row order, in `allocator`.
qtk::vector<double> valuesInOrder(const KoltCommonObjects::InternalTable* t, std::size_t col, const FRMRowList& order,
                                  qtk::allocator& allocator) {
  // Position i of the result holds the cell of row order[i], so the values end up in id order.
  qtk::vector<double> v(order.size(), 0.0, qtk::stl_allocator<double>(allocator));
  for (std::size_t i = 0; i < order.size(); ++i) t->getColumn(col)->get(order[i], v[i]);
  return v;
}

// Copies one cell between columns whose types may differ. NULL is handled first, because the value
// branches would otherwise write their default, 0 or an empty text.
void copyCell(const KoltCommonObjects::ColumnBase* from, KoltCommonObjects::ColumnBase* to, std::uint64_t row) {
  if (from->isNull(row)) {
    to->setNull(row);
    return;
  }
  // The target's type picks the variable the value travels through, so the conversion is left to
  // the source column's get.
  const int type = to->getValueType();
  if (type == 83) {
    std::string s;
    from->get(row, s);
    to->set(row, s);
  } else if (type == 73 || type == 240) {
    std::int64_t v = 0;
    from->get(row, v);
    to->set(row, v);
  } else {
    double v = 0;
    from->get(row, v);
    to->set(row, v);
  }
}

}  // namespace

// Types are verified before the NULL check for each table, and all of this must pass before
// frmReadStoredModel, which reads cells without testing them.
void frmCheckModelTables(const KoltCommonObjects::InternalTable* metadataTable,
                         const KoltCommonObjects::InternalTable* modelTable,
                         const KoltCommonObjects::InternalTable* factorTable, const Diagnose::TraceTopic& topic) {
  TableVerifier("[I][S]").verify(metadataTable);
  checkNoNulls(metadataTable, topic);
  // one weight or factor that is not finite makes the predictions NaN of
  // every row it enters (a global weight: all of them): refused, naming its
  // cell
  TableVerifier("[I][S][d]").refuseNonFinite().verify(modelTable);
  checkNoNulls(modelTable, topic);
  TableVerifier("[I][d]").refuseNonFinite().verify(factorTable);
  checkNoNulls(factorTable, topic);
}

// Rebuilds metadata and model from their three tables. Both parts of the returned pair are built
// in `allocator`, so it must outlive them.
FRMStoredModel frmReadStoredModel(const KoltCommonObjects::InternalTable* metadataTable,
                                  const KoltCommonObjects::InternalTable* modelTable,
                                  const KoltCommonObjects::InternalTable* factorTable,
                                  const Diagnose::TraceTopic& topic, qtk::allocator& allocator) {
  // The key and order of every model-table row; the weights and factors in
  // that order and in the model.
  const std::uint64_t weights = modelTable->size64(), factors = factorTable->size64();
  // Counts 16 bytes per row for key and order, and 16 per weight or factor for two copies of the
  // value. With 100 metadata rows, 1000 weights and 8000 factors that is 145600 + 144000 = 289600
  // bytes.
  kibRequireMemory(allocator, 16.0L * (metadataTable->size64() + weights + factors) + 16.0L * (weights + factors),
                   "the model of " + std::to_string(weights) + " features");
  const FRMRowList metaOrder = sortedRows(metadataTable, allocator), modelOrder = sortedRows(modelTable, allocator),
                   factorOrder = sortedRows(factorTable, allocator);
  KIB_TRACE(topic, 3) << "Sorting model tables finished.";
  FRMStoredModel stored;
  // The metadata must come first: its bias, feature counts and factor number are arguments of the
  // model.
  stored.metadata =
      FRMDataPreprocessor::processMetadataPredict(metadataTable, metaOrder, modelTable, modelOrder, allocator);
  const FRMMetadata& md = *stored.metadata;
  // Weights are in the third column of the model table, after id and name; factors are in the
  // second column of theirs.
  stored.model = qtk::make_smart<FRMModel>(allocator, md.bias, valuesInOrder(modelTable, 2, modelOrder, allocator),
                                           valuesInOrder(factorTable, 1, factorOrder, allocator), md.getNumRFeature(),
                                           md.getNumUFeature(), md.getNumVFeature(), md.factorNum, allocator);
  return stored;
}

void frmCheckPredictionTables(const KoltCommonObjects::InternalTable* data,
                              const KoltCommonObjects::InternalTable* userInfo,
                              const KoltCommonObjects::InternalTable* itemInfo, bool stateText,
                              const Diagnose::TraceTopic& topic) {
  // An empty table gets its own error before the type pattern is tried, and before column 2 is
  // read below.
  if (data->getColumnCount() == 0 || data->size64() == 0) {
    KIB_TRACE(topic, 1) << "table " << frmTableName(data) << "is empty.";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", frmTableName(data));
  }
  TableVerifier("I[IS][IdS]+").verify(data);
  // The pattern accepts a double in the third column because it lumps items and features together,
  // so the item column is checked on its own. `stateText` changes the wording of the error, not
  // the rule.
  const KoltCommonObjects::ColumnBase* item = data->getColumn(2);
  if (item->getValueType() == KoltTypes::TYPE_DOUBLE) {
    const std::string col(item->getName().data(), item->getName().size());
    frmFail(stateText ? "table " + frmTableName(data) + ", column " + col +
                            " should be category type, as it contains item name/id."
                      : "table " + frmTableName(data) + ", third column " + col +
                            " should be category type, as it should contain item name/id.",
            topic);
  }
  if (userInfo && userInfo->getColumnCount() > 0) TableVerifier("[IS][IdS]+").verify(userInfo);
  if (itemInfo && itemInfo->getColumnCount() > 0) TableVerifier("[IS][IdS]+").verify(itemInfo);
}

// The result must have exactly four columns: id, user, item and a prediction that may be integer
// or double. The writer relies on this when it addresses columns 0 to 3.
void frmCheckParametersAndResult(const KoltCommonObjects::InternalTable* parameters,
                                 const KoltCommonObjects::InternalTable* result) {
  TableVerifier("SIdS").verify(parameters);
  TableVerifier("I[IS][IS][Id]").verify(result);
}

// Builds the design for the rows, scores it and writes the result. The caller must have let `md`
// process the table names first, as execute() does. `keptModel` selects the trace topic and texts
// and leaves the computation alone.
void frmPredictRows(const FRMMetadata& md, const FRMModel& model, const KoltCommonObjects::InternalTable* data,
                    const KoltCommonObjects::InternalTable* userInfo, const KoltCommonObjects::InternalTable* itemInfo,
                    const KoltCommonObjects::InternalTable* parameters, KoltCommonObjects::InternalTable* result,
                    bool keptModel, qtk::allocator& allocator) {
  const Diagnose::TraceTopic& topic = keptModel ? TRACE_KIB_PREDICT_WITH_KIB_MODEL_STATE : TRACE_KIB_FRM;
  const std::uint32_t threads = FRMDataPreprocessor::getThreadNumber(parameters);
  Utility::DataTableAdaptView dataView(data), userView(userInfo), itemView(itemInfo);
  // The flag true marks prediction; training passes false to the same function.
  const qtk::smart_ptr<FRMData> design =
      FRMDataPreprocessor::processData(&dataView, userInfo ? &userView : nullptr, itemInfo ? &itemView : nullptr,
                                       parameters, md, threads, true, allocator);
  KIB_TRACE(topic, 3) << (keptModel ? "Process data finished." : "Data preprocessing finished.");
  const FRMModel::Scores predictions = model.predict(*design, threads, allocator);
  KIB_TRACE(topic, 3) << (keptModel ? "Predict finished." : "Predicting finished.");
  KIBFRMPredictDriverPop::writePredictionTable(predictions, data, result);
  KIB_TRACE(topic, 3) << (keptModel ? "Write result table finished." : "Writing table finished.");
}

// Fills the result row by row in the order of `data`, so `predictions` must hold one value per
// data row. Columns 0 to 2 are copied from the input and column 3 gets the score.
void KIBFRMPredictDriverPop::writePredictionTable(const qtk::vector<double>& predictions, const Table* data,
                                                  Table* result) {
  const std::uint64_t n = data->size64();
  result->resize(n);
  for (std::size_t c = 0; c < 3; ++c) {
    const KoltCommonObjects::ColumnBase* from = data->getColumn(c);
    KoltCommonObjects::ColumnBase* to = result->getColumn(c);
    // a column of the same type is copied in one host call, NULLs included
    if (n > 0 && from->getValueType() == to->getValueType() && from->writeTo(0, n, *to, 0)) continue;
    // Reached when the types differ or the bulk copy reports failure; cells are then converted one
    // at a time.
    for (std::uint64_t r = 0; r < n; ++r) copyCell(from, to, r);
  }
  KoltCommonObjects::ColumnBase* out = result->getColumn(3);
  // A double column takes the whole array in one call. If that call declines, the loop below
  // writes the values singly.
  if (out->getValueType() == KoltTypes::TYPE_DOUBLE && out->setNative(0, n, predictions.data(), sizeof(double))) return;
  // An integer result is rounded with halves away from zero: 3.5 becomes 4 and -2.5 becomes -3.
  // NaN, infinity and magnitudes from 2147483647 up become NULL, since the cast could not
  // represent them or the column could not hold them.
  const bool integer = out->getValueType() == KoltTypes::TYPE_INT;
  for (std::uint64_t r = 0; r < n; ++r) {
    const double v = predictions[r];
    if (!integer)
      out->set(r, v);
    else if (std::isfinite(v) && std::fabs(v) < 2147483647.0)
      out->set(r, static_cast<std::int64_t>(std::llround(v)));
    else
      out->setNull(r);
  }
}

// All checks run before the model is read, so a wrong result table fails before the costly part.
void KIBFRMPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Entered execute().";
  frmCheckPredictionTables(m_data, m_userInfo, m_itemInfo, false, TRACE_KIB_FRM);
  frmCheckModelTables(m_metadata, m_model, m_factors, TRACE_KIB_FRM);
  frmCheckParametersAndResult(m_parameters, m_result);
  FRMStoredModel stored = frmReadStoredModel(m_metadata, m_model, m_factors, TRACE_KIB_FRM, m_allocator);
  // Has to stand between reading the model and predicting, because frmPredictRows takes the
  // metadata as const and uses it as it is.
  stored.metadata->processNames(m_data, m_userInfo, m_itemInfo);
  frmPredictRows(*stored.metadata, *stored.model, m_data, m_userInfo, m_itemInfo, m_parameters, m_result, false,
                 m_allocator);
}

}  // namespace ZFN_KIB
