/*
 * Runs a whole ALS training call, from table checks to written model tables. execute() verifies
 * the tables, hides the ID column if there is one, refuses non-finite ratings and picks the
 * execute_ instance for the identifier types. execute_ maps identifiers to dense indices, lets the
 * parameter selector choose the settings, trains the final model on all mapped rows and writes the
 * results. Output of the model tables starts only after training has passed its finiteness check.
 */
#include "RecommenderSystem/ALS/KIBALSDriverPop.h"

#include <cmath>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "RecommenderSystem/ALS/ALSIdentifierMaps.h"
#include "RecommenderSystem/ALS/ALSModelTables.h"
#include "RecommenderSystem/ALS/ALSParameterSelector.h"
#include "RecommenderSystem/ALS/ALSRatings.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string alsDriverName(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

// Reads one identifier; false for a row past the column's end, a null cell or a failed read, in
// which case the caller must not use `out`.
template <class Id>
bool alsReadId(const ColumnBase* column, std::uint64_t row, Id& out) {
  if (row >= column->size64() || column->isNull(row)) return false;
  return column->get(row, out);
}

}  // namespace

KIBALSDriverPop::KIBALSDriverPop(qtk::allocator& allocator, Table* data, Table* params, Table* metadata, Table* map,
                                 Table* factors, Table* iterInfo, Table* statistics, Table* cvParameters,
                                 tulm::ZFNProgressIndicator* progress)
    : m_allocator(allocator),
      m_data(data),
      m_params(params),
      m_metadata(metadata),
      m_map(map),
      m_factors(factors),
      m_iterInfo(iterInfo),
      m_statistics(statistics),
      m_cvParameters(cvParameters),
      m_progress(progress) {}

// The order of the checks decides which error a caller sees: parameters first, since HAS_ID shapes
// the data view, then emptiness, then the column patterns, then the rating values.
void KIBALSDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ALS, 3) << "Entered execute().";
  TableVerifier("[S][I][d][S]").verify(m_params);
  KibParameters<int> ip(m_params);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<double> dp(m_params);
  dp.registerParameter("THREAD_RATIO", 0.0);
  // Kept in the member until the final training; the parameter search is not handed this number.
  m_threads = alsThreadNumber(dp["THREAD_RATIO"]);
  // A view over the data's columns without the ID: the caller's table stays as it is.
  std::vector<ColumnBase*> columns = m_data->getColumns();
  // Only the local list of column pointers loses its first entry. From here on column 0 is the
  // user, 1 the item and 2 the rating, with or without an ID column.
  if (ip["HAS_ID"] == 1 && !columns.empty()) columns.erase(columns.begin());
  qtk::smartptr_handle<InternalTable> data;
  data.adopt(InternalTable::create(std::string_view(m_data->getName().data(), m_data->getName().size()), columns));
  if (data->size64() == 0) {
    KIB_TRACE(TRACE_KIB_ALS, 1) << "Table " << alsDriverName(data.get()) << "is empty!";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", alsDriverName(data.get()));
  }
  TableVerifier("[IS][IS][Id]").verify(data.get());
  TableVerifier("[S][I][d][S]").verify(m_params);
  TableVerifier("[I][S]").verify(m_metadata);
  TableVerifier("[I][S]").verify(m_map);
  TableVerifier("[I][d]").verify(m_factors);
  TableVerifier("[S][S][S]").verify(m_iterInfo);
  TableVerifier("[S][S]").verify(m_statistics);
  TableVerifier("[S][I][d][S]").verify(m_cvParameters);
  const int user = data->getColumn(0)->getValueType();
  const int item = data->getColumn(1)->getValueType();
  const int rating = data->getColumn(2)->getValueType();
  // Maps a column type to 0 (integer), 1 (text) or -1 (anything else). The pair (u, i) later
  // selects the template instance, so a text user with an integer item is (1, 0).
  auto idKind = [](int code) { return code == KoltTypes::TYPE_INT ? 0 : code == KoltTypes::TYPE_STRING ? 1 : -1; };
  const int u = idKind(user), i = idKind(item);
  if (u < 0 || i < 0 || (rating != KoltTypes::TYPE_INT && rating != KoltTypes::TYPE_DOUBLE)) {
    const char* text = "invalid column types combination of input dataTable.";
    KIB_TRACE(TRACE_KIB_ALS, 1) << text;
    KIB_RAISE(ERR_KIB_ALS_ERROR, "ERROR", text);
  }
  const bool intRating = rating == KoltTypes::TYPE_INT;
  // One rating that is not finite makes every factor NaN: refused, naming its
  // column and row. A row with a NULL user, item or rating is not read.
  if (!intRating) {
    // Integer ratings are always finite, so this extra pass over the data is made for double
    // ratings only.
    const ColumnBase* userColumn = data->getColumn(0);
    const ColumnBase* itemColumn = data->getColumn(1);
    const ColumnBase* ratingColumn = data->getColumn(2);
    double v = 0.0;
    for (std::uint64_t r = 0; r < data->size64(); ++r) {
      if (r % 65536 == 0) kibPollCancel();
      // The same null rule as in execute_: a NaN in a row whose user is null does not stop the
      // call, because that row never reaches the training.
      if (userColumn->isNull(r) || itemColumn->isNull(r) || ratingColumn->isNull(r)) continue;
      ratingColumn->get(r, v);
      if (!std::isfinite(v)) raiseNonFiniteCell(*data, 2, r, v);
    }
  }
  // Both kinds are 0 or 1 here, so exactly one of these four calls runs.
  if (u == 0 && i == 0) execute_<std::int32_t, std::int32_t>(data.get(), intRating);
  if (u == 0 && i == 1) execute_<std::int32_t, std::string>(data.get(), intRating);
  if (u == 1 && i == 0) execute_<std::string, std::int32_t>(data.get(), intRating);
  if (u == 1 && i == 1) execute_<std::string, std::string>(data.get(), intRating);
}

// Does the work for one pair of identifier types. The rating type stays a run-time flag, since the
// mapped rows hold doubles either way, and it only becomes a template argument for the parameter
// search.
template <class UserId, class ItemId>
void KIBALSDriverPop::execute_(const Table* data, bool intRating) {
  const std::uint64_t sampleNumber = data->size64();
  const ColumnBase* userColumn = data->getColumn(0);
  const ColumnBase* itemColumn = data->getColumn(1);
  const ColumnBase* ratingColumn = data->getColumn(2);
  const auto name = [](const ColumnBase* c) { return std::string(c->getName().data(), c->getName().size()); };
  ALSTrainIdMap<UserId> users(m_allocator, name(userColumn), sampleNumber);
  ALSTrainIdMap<ItemId> items(m_allocator, name(itemColumn), sampleNumber);
  ALSRatingRows rows(m_allocator);
  // the mapped rows: a user, an item and a rating each
  kibRequireMemory(m_allocator, 16.0L * static_cast<long double>(sampleNumber),
                   "the rating rows of " + std::to_string(sampleNumber) + " rows");
  // Passed-over rows can only make the list shorter, so the pushes below never outgrow this
  // reservation.
  rows.reserve(sampleNumber);
  UserId userId{};
  ItemId itemId{};
  KibCancelCounter poll(std::uint64_t{1} << 16);  // millions of rows take seconds
  for (std::uint64_t r = 0; r < sampleNumber; ++r) {
    poll.add(1);
    double value = 0.0;
    // All three cells are read before either identifier is added to its map. A user whose only row
    // has a null rating therefore gets no index, and so no factors and no line in the model map.
    if (!alsReadId(userColumn, r, userId) || !alsReadId(itemColumn, r, itemId)) continue;
    if (r >= ratingColumn->size64() || ratingColumn->isNull(r)) continue;
    if (intRating) {
      std::int32_t v = 0;
      if (!ratingColumn->get(r, v)) continue;
      value = v;  // integers are exact in a double
    } else if (!ratingColumn->get(r, value)) {
      continue;
    }
    rows.push(users.add(userId), items.add(itemId), value);
  }
  // A table with rows, all of them passed over, is reported like an empty one; the training would
  // otherwise get a matrix without users or items.
  if (rows.size() == 0) {
    KIB_TRACE(TRACE_KIB_ALS, 1) << "Table " << alsDriverName(data) << "is empty!";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", alsDriverName(data));
  }
  KIB_TRACE(TRACE_KIB_ALS, 3) << "Data preprocessing finished.";
  // The search's fold data and models keep the rating column's type.
  const auto select = [&](auto rating) {
    // Only the type of `rating` matters, its value is never read. The selector dies with this
    // call, so make_pair copies the chosen parameters out instead of keeping the reference that
    // parameter() returns.
    ALSParameterSelector<decltype(rating)> selector(rows, users.size(), items.size(), m_params, m_allocator);
    selector.run(m_statistics, m_cvParameters, m_progress);
    return std::make_pair(selector.timedOut(), selector.parameter());
  };
  const auto [timedOut, chosen] = intRating ? select(std::int32_t{}) : select(double{});
  // After a timed-out search the call ends normally, but metadata, map, factors and iteration
  // information are not written.
  if (timedOut) return;
  ALSModelParameter param = chosen;
  KIB_TRACE(TRACE_KIB_ALS, 3) << "Parameter selection finished.";
  ALSRatingMatrix ratings;
  // A null selection means all mapped rows, so the final model learns from the complete data and
  // not from a single fold.
  buildALSRatingMatrix(rows, nullptr, users.size(), items.size(), param.implicitTrain, ratings, m_allocator);
  param.threadNumber = m_threads;
  ALSModel<double> model(ratings.rowMajor, ratings.colMajor, param, m_allocator);
  model.train();
  // Has to stay ahead of the writers below, so that a model with non-finite values raises before
  // any of its tables is filled.
  model.refuseNonFiniteModel();
  KIB_TRACE(TRACE_KIB_ALS, 3) << "Real training finished.";
  ALSMetadataCounts counts;
  counts.sampleNumber = static_cast<int>(sampleNumber);
  // The two counts differ in kind: the first is every input row, this one the stored cells of the
  // matrix. Ten rows, of which one has a null item and two share a pair, give 10 and 8.
  counts.validSampleNumber = static_cast<int>(ratings.rowMajor.nonZeros());
  counts.userNumber = users.size();
  counts.itemNumber = items.size();
  writeALSModelMetadataTable(m_metadata, alsMetadataText(counts, model.getParameter()));
  writeALSModelMapTable(m_map, users.texts(), items.texts());
  writeALSModelFactorsTable(m_factors, model.getU(), model.getV());
  writeALSIterInfoTable(m_iterInfo, model.getParameter().exitInterval, model.getIteration(), model.getCostHistory(),
                        model.getRMSEHistory());
  KIB_TRACE(TRACE_KIB_ALS, 3) << "Writing tables finished.";
}

}  // namespace ZFN_KIB
