/*
 * Checks the training tables, optionally searches for parameters, trains the final model and
 * writes it out. DATA passes through stacked views that drop the ID column and the unrated rows,
 * and those views feed both the search and the preprocessing. The search comes first because its
 * chosen parameters drive the final training. Preprocessing then yields metadata and a design, the
 * model trains on the design, and the metadata later names the rows of the model table. Input and
 * output table types are checked before the long work starts.
 */
#include "RecommenderSystem/FRM/KIBFRMDriverPop.h"

#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "RecommenderSystem/FRM/FRMDataPreprocessor.h"
#include "RecommenderSystem/FRM/FRMModel.h"
#include "RecommenderSystem/FRM/FRMParameterSelector.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

[[noreturn]] void emptyTable(const KoltCommonObjects::InternalTable* t) {
  KIB_TRACE(TRACE_KIB_FRM, 1) << "table " << frmTableName(t) << "is empty.";
  KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", frmTableName(t));
}

// Writes one row per epoch plus a closing row with the stop text and final values: 3 epochs give 4
// rows. The histories must hold epochCount entries, as trainCore_ leaves them.
void writeIterInfo(const FRMModel& model, KoltCommonObjects::InternalTable* t) {
  static const char* const stopTexts[] = {"", "diverged, Final:", "cancelled, Final:",
                                          "reach maximum number of iteration, Final:", "reach stop criteria, Final:"};
  const std::uint64_t n = model.epochCount;
  t->resize(n + 1);
  for (std::uint64_t j = 0; j < n; ++j) {
    t->getColumn(0)->set(j, static_cast<std::int32_t>(j + 1));
    t->getColumn(1)->set(j, model.costHistory[j]);
    t->getColumn(2)->set(j, model.rmseHistory[j]);
    t->getColumn(3)->set(j, model.stepHistory[j]);
  }
  // The stop reason indexes the text list directly; a value outside 1 to 4 falls back to the empty
  // text at 0.
  t->getColumn(0)->set(n, stopTexts[model.stopReason >= 1 && model.stopReason <= 4 ? model.stopReason : 0]);
  t->getColumn(1)->set(n, model.finalCost);
  t->getColumn(2)->set(n, model.finalRmse);
  // The closing row belongs to no single epoch, so it has no step size.
  t->getColumn(3)->setNull(n);
}

// Writes weights with their feature names, and the factors as one flat list. The zero-based
// numbers in the first columns matter: prediction sorts by them to rebuild the arrays. The weight
// column must be at least as long as the name map, because the same g indexes both.
void writeModelTables(const FRMMetadata& md, const FRMModel& model, KoltCommonObjects::InternalTable* modelTable,
                      KoltCommonObjects::InternalTable* factorTable) {
  const FRMMetadata::Texts map = md.mapTexts();
  const qtk::vector<double>&w = model.weightColumn(), &v = model.factorColumn();
  modelTable->resize(map.size());
  // millions of ids' rows take seconds to write
  KibCancelCounter poll(std::uint64_t{1} << 16);
  for (std::size_t g = 0; g < map.size(); ++g) {
    poll.add(1);
    modelTable->getColumn(0)->set(g, static_cast<std::int64_t>(g));
    modelTable->getColumn(1)->set(g, map[g]);
    modelTable->getColumn(2)->set(g, w[g]);
  }
  factorTable->resize(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    poll.add(1);
    factorTable->getColumn(0)->set(i, static_cast<std::int64_t>(i));
    factorTable->getColumn(1)->set(i, v[i]);
  }
}

// Returns an empty list when the parameter is not registered, which excludes no feature.
std::vector<std::string> frmNames(const KoltCommonObjects::InternalTable* parameters, const char* key) {
  std::vector<std::string> names;
  KibParameters<qtk::string> sp(parameters);
  if (sp.registerParameterVec(key))
    for (const auto& s : sp.getParameterVec(key)) names.emplace_back(s.data(), s.size());
  return names;
}

// A value that is not finite in a cell that training reads makes every factor
// NaN: the first such cell (column after column) is refused, naming its
// column and row. Columns from `firstColumn` on are read, except the excluded
// features, in the listed rows (all rows without a list).
void frmRefuseNonFinite(const KoltCommonObjects::InternalTable& table, std::size_t firstColumn,
                        const std::vector<std::string>& excluded, const FRMRowList* rows) {
  for (std::size_t c = firstColumn; c < table.getColumnCount(); ++c) {
    const KoltCommonObjects::ColumnBase* col = table.getColumn(c);
    // Integer and text columns cannot hold NaN or infinity, so they are passed over.
    if (!KoltTypes::isDoubleCode(col->getValueType())) continue;
    const std::string name(col->getName().data(), col->getName().size());
    bool skipped = false;
    for (const std::string& e : excluded) skipped = skipped || e == name;
    if (skipped) continue;
    if (!rows) {
      refuseNonFiniteCells(table, c);
      continue;
    }
    // With a row list only those cells are looked at, so a non-finite value in an unrated row does
    // not stop the training. NULL cells are skipped too.
    for (const std::uint64_t r : *rows) {
      double v = 0.0;
      if (!col->isNull(r) && col->get(r, v) && !std::isfinite(v)) raiseNonFiniteCell(table, c, r, v);
    }
  }
}

}  // namespace

// Runs the whole training; the order of the steps carries dependencies that are noted where they
// arise.
void KIBFRMDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Entered execute().";
  TableVerifier("SIdS").verify(m_parameters);
  KibParameters<int> ip(m_parameters);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  const bool hasId = ip["HAS_ID"] == 1;
  if (!m_data) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  if (m_data->getColumnCount() == 0 || m_data->size64() == 0) emptyTable(m_data);
  // DATA without its ID column, as a view: the caller's table stays as it is.
  Utility::DataTableAdaptView whole(m_data);
  Utility::DataTableColFilterView dataView(&whole, 0, hasId ? 1 : 0, 1);
  {
    // The type word has one letter per column, so dropping the first removes the ID: "IISd"
    // becomes "ISd", read as user, item and rating. The pattern also accepts text in the last
    // column, hence the separate rating check below.
    std::string word = columnTypeWord(*m_data);
    if (hasId) word.erase(0, 1);
    if (!TableVerifier("[IS][IS][IdS]+").matches(word))
      KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", frmTableName(m_data));
  }
  // The rating is the last column of the view, and its index is mapped back to the table: with 5
  // columns including an ID, view column 3 is table column 4.
  const std::uint64_t ratingCol = dataView.getNumColumns() - 1;
  const KoltCommonObjects::ColumnBase* rating = m_data->getColumn(dataView.tableColIndex(ratingCol));
  if (rating->getValueType() == KoltTypes::TYPE_STRING)
    frmFail("table " + frmTableName(m_data) + ", last column " +
            std::string(rating->getName().data(), rating->getName().size()) +
            " should be numerical type, as it should contain ratings.");
  // A side table without columns counts as not filled in and is not checked.
  if (m_userInfo && m_userInfo->getColumnCount() > 0) TableVerifier("[IS][IdS]+").verify(m_userInfo);
  if (m_itemInfo && m_itemInfo->getColumnCount() > 0) TableVerifier("[IS][IdS]+").verify(m_itemInfo);
  TableVerifier("SIdS").verify(m_parameters);
  TableVerifier("[I][S]").verify(m_metadata);
  TableVerifier("[I][S][d]").verify(m_model);
  TableVerifier("[I][d]").verify(m_factors);
  TableVerifier("[S][S][S][S]").verify(m_iterInfo);

  // Rows with a rating, as a view; the list is the call's.
  FRMRowList rated{qtk::stl_allocator<std::uint64_t>(m_allocator)};
  // Reserves for the worst case that all rows are rated, at 8 bytes per row number: a million rows
  // need 8 million bytes.
  kibRequireMemory(m_allocator, 8.0L * m_data->size64(), "the rated rows of " + frmTableName(m_data));
  rated.reserve(m_data->size64());
  for (std::uint64_t r = 0; r < m_data->size64(); ++r)
    if (rating->isValid(r)) rated.push_back(r);
  // the ID column (HAS_ID 1), the unrated rows and the excluded features are
  // not read
  frmRefuseNonFinite(*m_data, hasId ? 1 : 0, frmNames(m_parameters, "EXCLUDED_FEATURE"), &rated);
  if (m_userInfo) frmRefuseNonFinite(*m_userInfo, 1, frmNames(m_parameters, "USER_EXCLUDED_FEATURE"), nullptr);
  if (m_itemInfo) frmRefuseNonFinite(*m_itemInfo, 1, frmNames(m_parameters, "ITEM_EXCLUDED_FEATURE"), nullptr);
  Utility::DataTableRowMappingView trainView(&dataView, std::move(rated));
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Preprocessing finished.";

  Utility::DataTableAdaptView userView(m_userInfo), itemView(m_itemInfo);
  // The search and the preprocessing get a null pointer, not an empty view, when a side table is
  // absent.
  const DataTableViewBase* user = m_userInfo ? &userView : nullptr;
  const DataTableViewBase* item = m_itemInfo ? &itemView : nullptr;

  FRMParameterSelector selector(&trainView, user, item, m_parameters, m_allocator);
  selector.run(m_statistics, m_cvParameters, m_progress);
  // After a timeout nothing more is written here: the metadata, model, factor and iteration tables
  // are not filled.
  if (selector.timedOut()) return;
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Parameter selection finished.";

  const FRMModelParameter& parameters = selector.parameters();
  const std::uint32_t threads = FRMDataPreprocessor::getThreadNumber(m_parameters);
  const qtk::smart_ptr<FRMMetadata> md =
      FRMDataPreprocessor::processMetadataTrain(&trainView, user, item, m_parameters, threads, m_allocator);
  const qtk::smart_ptr<FRMData> data =
      FRMDataPreprocessor::processData(&trainView, user, item, m_parameters, *md, threads, false, m_allocator);
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Data preprocessing finished.";

  // The model trains on `data` by pointer, so `data` must outlive it; declaring it earlier ensures
  // that.
  const qtk::smart_ptr<FRMModel> trained = qtk::make_smart<FRMModel>(m_allocator, *data, parameters, m_allocator);
  FRMModel& model = *trained;
  // These are sample numbers within the design, 0 to n - 1, not row numbers of DATA.
  FRMModel::Rows rows(data->sampleCount(), 0, qtk::stl_allocator<std::uint64_t>(m_allocator));
  for (std::uint64_t i = 0; i < rows.size(); ++i) rows[i] = i;
  const auto trainThreads = static_cast<std::uint32_t>(parameters.threadNumber);
  // Pre-tuning trains the same model on a sample, and the full run after it resets that state.
  const double step = model.pretuneStepsize(rows, trainThreads);
  model.trainCore_(rows, step, trainThreads, true, true);

  writeIterInfo(model, m_iterInfo);
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Real training finished.";
  FRMMetadata::writeMetadataTable(md->writeDocument(data->sampleCount(), parameters, model.bias()), m_metadata);
  // A diverged run still reports its iterations and metadata, but its weights may not be finite,
  // so the model tables are left unwritten.
  if (model.stopReason != 1) writeModelTables(*md, model, m_model, m_factors);
  KIB_TRACE(TRACE_KIB_FRM, 3) << "Writing tables finished.";
}

}  // namespace ZFN_KIB
