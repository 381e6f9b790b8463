/*
 * Checks and reshapes the tables of a nearest-neighbour call, trains a Model from them and writes
 * its predictions back as table rows. trainCopy() brings the training table to the order ID,
 * dependent, attributes, loads it, builds the model and keeps the column types, flags, names and
 * IDs. predictCopy() holds a query table against that kept layout, loads it with the training
 * dictionaries, searches and fills the result and, on request, the statistics. Training therefore
 * has to come first, and an untrained adapter is refused. KNNDriver runs both steps on copies,
 * with the missing-value step in front.
 */
#include "Classification/KNN/KNNModelAdapter.h"
#include <algorithm>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/smartptr_handle.h>

#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace KNN {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Gives all fixed-point codes the one type TYPE_DECIMAL, so that two columns differing just in
// their fixed code compare as equal.
int foldedType(const InternalTable* t, std::size_t c) {
  const int code = t->getColumn(c)->getValueType();
  return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_DECIMAL : code;
}

std::string knnAdapterName(const qtk::string& s) { return std::string(s.data(), s.size()); }

// The first column sets the row count. A column of another length is reported like one with nulls,
// and a table without columns counts as empty.
void checkFilled(const InternalTable* table) {
  const std::uint64_t rows = table->getColumnCount() == 0 ? 0 : table->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", table->getName());
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) {
    const ColumnBase* col = table->getColumn(c);
    if (col->size64() != rows || col->hasNulls())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", col->getName(), "TAB", table->getName());
  }
}

// The two columns named, then the reason.
[[noreturn]] void typeMismatch(std::string_view first, std::string_view second, const char* reason) {
  KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", first, "COL2", second, "", std::string("(") + reason + ")");
}

[[noreturn]] void formatMismatch(std::string_view query, std::string_view trained) {
  typeMismatch(query, trained, "format of predict data table does not match that of train data table");
}

// The handle owns the clone and frees it on every way out, also when a later check raises.
qtk::smartptr_handle<InternalTable> copyOf(const InternalTable* table) {
  qtk::smartptr_handle<InternalTable> h;
  h.adopt(table->clone());
  if (!h) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("copying the input table failed"));
  return h;
}

}  // namespace

std::uint32_t readThreadNum(const InternalTable* params) {
  KibParameters<double> dp(params);
  // When THREAD_RATIO is present, THREAD_NUMBER is not read at all.
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    // Written as a negated range test so that NaN, which fails both comparisons, also ends with
    // one thread.
    if (!(r >= 0.0 && r <= 1.0)) return 1;
    // The product is cut, not rounded: 8 cores at 0.3 give 2.4 and so 2 threads, while 0.1 gives
    // 0.8, cut to 0 and raised to 1.
    const auto t = static_cast<std::uint32_t>(static_cast<double>(getSysNumsCore()) * r);
    return t == 0 ? 1 : t;
  }
  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  return static_cast<std::uint32_t>(ip["THREAD_NUMBER"]);
}

void ModelAdapter::train(const InternalTable* training, const InternalTable* params, qtk::allocator& allocator) {
  // Checked before the copy, so a table of the wrong layout is refused without being cloned.
  // trainCopy() checks again because KNNDriver calls it directly.
  TableVerifier("[IS][IdS][IdS]+").verify(training);
  auto working = copyOf(training);
  trainCopy(working.get(), params, allocator);
}

// The order matters: move the dependent column, trim, check for nulls, classify the columns, load,
// build. The members are replaced after the model is built, so a refusal before that point leaves
// an earlier model in place.
void ModelAdapter::trainCopy(InternalTable* t, const InternalTable* params, qtk::allocator& allocator) {
  TableVerifier("[IS][IdS][IdS]+").verify(t);
  TableVerifier("SIdS").verify(params);
  // Two columns are not attributes: the ID and the dependent variable.
  const int available = static_cast<int>(t->getColumnCount()) - 2;
  KibParameters<int> ip(params);
  KibParameters<qtk::string> sp(params);
  ip.registerParameter("ATTRIBUTE_NUM", available, new btChecker<int>(0, false));
  const int attributes = ip["ATTRIBUTE_NUM"];
  if (attributes > available) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "ATTRIBUTE_NUM is invalid");
  if (sp.checkItem("DEPENDENT_VARIABLE")) {
    sp.registerParameter("DEPENDENT_VARIABLE");
    const std::string dep = knnAdapterName(sp["DEPENDENT_VARIABLE"]);
    if (dep == knnAdapterName(t->getColumn(0)->getName()))
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", dep + " is ID column");
    const std::size_t at = t->findColumnIndex(dep);
    if (at == InternalTable::npos || at >= t->getColumnCount())
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", dep + " is not found");
    // Neighbouring swaps keep the other columns in their order, which the query table has to
    // match. ID, A, B, Y becomes ID, A, Y, B and then ID, Y, A, B; one swap of positions 1 and 3
    // would reverse A and B. It runs before the trimming, which could otherwise drop a dependent
    // variable standing near the end.
    for (std::size_t c = at; c > 1; --c) t->swapColumns(c - 1, c);
  }
  while (static_cast<int>(t->getColumnCount()) - 2 > attributes) t->removeColumn(t->getColumnCount() - 1);
  // Comes after the trimming, so nulls in dropped columns do no harm.
  checkFilled(t);
  ip.registerParameter("FUNCTIONALITY", 0, new rangeChecker<int>(0, 1, true, true));
  const Functionality functionality = ip["FUNCTIONALITY"] == 1 ? REGRESSION : CLASSIFICATION;

  const std::size_t cols = t->getColumnCount();
  std::vector<int> types(cols);
  // A flag of 1 marks a column as categorical. Text columns get it here, integer columns just when
  // they are named or hold the classes.
  std::vector<std::uint8_t> flags(cols, 0);
  for (std::size_t c = 0; c < cols; ++c) {
    types[c] = foldedType(t, c);
    if (KoltTypes::isTextCode(types[c])) flags[c] = 1;
  }
  if (sp.getArgValues("CATEGORICAL_VARIABLE"))
    for (const auto& name : sp.getParameterVec("CATEGORICAL_VARIABLE")) {
      // A name that is not among the kept columns, or whose column is not an integer, is passed
      // over without an error.
      const std::size_t c = t->findColumnIndex(std::string_view(name.data(), name.size()));
      if (c < cols && types[c] == KoltTypes::TYPE_INT) flags[c] = 1;
    }
  if (functionality == CLASSIFICATION && types[1] == KoltTypes::TYPE_INT) flags[1] = 1;
  // Classification needs a categorical dependent and regression one that is not. A double
  // dependent is thus refused for classification, a text one for regression.
  if ((functionality == CLASSIFICATION) != (flags[1] != 0))
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "dependent variable type does not match functionality");
  (void)readThreadNum(params);

  Utility::DataTableAdaptView whole(t);
  // The view leaves out the ID, so column 0 of the view is the dependent variable; the flags below
  // start one later for the same reason.
  Utility::DataTableColFilterView view(&whole, 1, whole.getNumColumns(), 0);
  qtk::smart_ptr<TrainingData> data =
      loadTrainingData(view, std::vector<std::uint8_t>(flags.begin() + 1, flags.end()), functionality, allocator);
  const std::uint64_t n = view.size();
  ModelTrainer_param param;
  // Read after loading because n, the number of loaded rows, is the upper limit of k.
  param.readParameters(params, n);
  // After the checks: a value that is not finite in the dependent or a kept
  // attribute would be every query's neighbour at distance NaN (or none's),
  // or a NaN prediction. Columns the trimming removed are not read.
  for (std::size_t c = 1; c < cols; ++c) refuseNonFiniteCells(*t, c);
  // With no row map the neighbour indices are training row numbers, and predictCopy() relies on
  // this when it looks up m_ids.
  auto model = qtk::make_smart<Model>(allocator, data->attributes.rows, n, data->attributes.numContinuous,
                                      data->attributes.numCategorical, param, nullptr, allocator);
  // The model stores plain pointers into *data, so the two must be kept together. Moving the smart
  // pointer below does not move the object, and the addresses stay valid.
  model->setDependent(functionality, &data->classCodes, &data->values, readVotingSwitch(params, functionality));

  // The model is replaced before its data, so an old model is let go before the data it points
  // into. The member order gives the same at destruction: m_model is declared last and destroyed
  // first.
  m_model = std::move(model);
  m_data = std::move(data);
  m_functionality = functionality;
  m_flags = std::move(flags);
  m_types = std::move(types);
  const qtk::stl_allocator<char> texts(allocator);
  m_names = KnnVector<qtk::string>(allocator);
  m_names.reserve(cols);
  for (std::size_t c = 0; c < cols; ++c) m_names.emplace_back(std::string_view(t->getColumn(c)->getName()), texts);
  kibRequireMemory(allocator, static_cast<long double>(n) * sizeof(qtk::string),
                   "the IDs of " + std::to_string(n) + " training rows");
  // IDs are kept as text whatever the column type; the statistics table is filled from them after
  // the training table is gone.
  m_ids = KnnVector<qtk::string>(allocator);
  m_ids.reserve(n);
  const ColumnBase* ids = t->getColumn(0);
  qtk::string text(texts);
  for (std::uint64_t r = 0; r < n; ++r) {
    text.clear();
    ids->get(r, text);
    m_ids.push_back(text);
  }
}

void ModelAdapter::predict(const InternalTable* query, const InternalTable* params, InternalTable* result,
                           InternalTable* statistics, qtk::allocator& allocator) const {
  // The copy is needed because predictCopy() removes surplus columns from the table it is given.
  TableVerifier("[IS][IdS]+").verify(query);
  auto working = copyOf(query);
  predictCopy(working.get(), params, result, statistics, allocator);
}

void ModelAdapter::predictCopy(InternalTable* q, const InternalTable* params, InternalTable* result,
                               InternalTable* statistics, qtk::allocator& allocator) const {
  // Has to come before all else, as the checks below read the layout kept by training.
  if (m_model == nullptr || m_data == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "the nearest-neighbour model was never trained");
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(q);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("[IS][S]");
  verifier.verify(result);
  if (statistics != nullptr) {
    verifier.setRegExp("[IS][I][IS][d]");
    verifier.verify(statistics);
  }
  // Counts the ID, the dependent and the attributes; a query has no dependent and so one column
  // fewer. Training with 3 attributes gives 5 here and needs 4 query columns. A query of 6 loses
  // its last 2, one of 3 is refused.
  const std::size_t trainCols = m_types.size();
  if (trainCols > q->getColumnCount() + 1) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not enough attribute");
  while (q->getColumnCount() > trainCols - 1) q->removeColumn(q->getColumnCount() - 1);
  // As in training, the surplus columns are gone by now and their nulls do not matter.
  checkFilled(q);
  const int queryId = foldedType(q, 0);
  // The query IDs are copied cell by cell into the result, and into the statistics, so the ID
  // columns must agree in folded type.
  if (queryId != foldedType(result, 0))
    typeMismatch(q->getColumn(0)->getName(), result->getColumn(0)->getName(),
                 "ID column data types of record table and result table do not match");
  if (statistics != nullptr) {
    if (foldedType(statistics, 0) != queryId)
      typeMismatch(q->getColumn(0)->getName(), statistics->getColumn(0)->getName(),
                   "ID column data types of record table and statistic table do not match");
    // Column 2 takes training IDs, so it is held against the type of the training ID and not of
    // the query ID.
    if (foldedType(statistics, 2) != m_types[0])
      typeMismatch(m_names[0], statistics->getColumn(2)->getName(),
                   "ID column data types of train record table and statistic table do not match");
  }
  if (q->getColumnCount() + 1 != trainCols) formatMismatch(q->getName(), "the training table");
  // Every query attribute must load as the same kind (continuous or
  // categorical) as its training column: the search reads query rows with
  // the training counts.
  for (std::size_t i = 1; i < q->getColumnCount(); ++i) {
    // Query column i belongs to training column i + 1, since the training table has the dependent
    // in between. A categorical column must have exactly the trained type; a continuous one may
    // differ from it as long as it is not text and loads as the same kind.
    const int type = foldedType(q, i);
    const bool flag = m_flags[i + 1] != 0;
    if ((flag ? type != m_types[i + 1] : KoltTypes::isTextCode(type)) ||
        loadsContinuous(type, flag) != loadsContinuous(m_types[i + 1], flag))
      formatMismatch(q->getColumn(i)->getName(), m_names[i + 1]);
  }
  const std::uint32_t threads = readThreadNum(params);
  KibParameters<int> ip(params);
  ip.registerParameter("STAT_INFO", 1, new rangeChecker<int>(0, 1, true, true));
  // Both are needed: a statistics table to write to, and STAT_INFO left at 1.
  const bool wantStatistics = statistics != nullptr && ip["STAT_INFO"] == 1;

  Utility::DataTableAdaptView whole(q);
  Utility::DataTableColFilterView view(&whole, 1, whole.getNumColumns(), 0);
  // The flags start at 2 to skip the ID and the dependent. The training dictionaries are passed
  // along so that categories are read in the coding the model was built on.
  const AttrData queries = loadAttrData(view, std::vector<std::uint8_t>(m_flags.begin() + 2, m_flags.end()),
                                        &m_data->attributes.dictionaries, allocator);
  const std::uint64_t n = view.size();
  // Must precede the search, which is where the lists grow.
  requireNeighbourMemory(n, threads, wantStatistics, allocator);
  KnnVector<NeighborList> lists(allocator);
  const KnnVector<double> predicted =
      m_model->predict(queries.rows, n, wantStatistics ? &lists : nullptr, threads, nullptr, allocator);

  // The columns get their full length first, because the loop below sets cells by row number.
  for (std::size_t c = 0; c < result->getColumnCount(); ++c) result->getColumn(c)->resize(n);
  ColumnBase* target = result->getColumn(1);
  for (std::uint64_t i = 0; i < n; ++i) {
    impl_kib::copyCell(q->getColumn(0), i, result->getColumn(0), i);
    // A prediction comes back as a double. For named classes it is a position in classNames, for
    // integer classes the label itself; a 32-bit integer fits a double exactly, so the casts lose
    // nothing.
    if (m_functionality == REGRESSION)
      target->set(i, predicted[i]);
    else if (m_data->namedClasses)
      target->set(i, std::string_view(m_data->classNames[static_cast<std::size_t>(predicted[i])]));
    else
      target->set(i, static_cast<std::int32_t>(predicted[i]));
  }
  if (!wantStatistics) return;
  // k is at most the number of training rows, so the table is sized for k neighbours per query.
  // With 3 queries and k = 2 it has 6 rows, and the second neighbour of query 1 stands in row 3
  // with rank 2.
  const std::uint64_t rows = n * m_model->k();
  for (std::size_t c = 0; c < statistics->getColumnCount(); ++c) statistics->getColumn(c)->resize(rows);
  std::uint64_t out = 0;
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < lists[i].size(); ++j, ++out) {
      impl_kib::copyCell(q->getColumn(0), i, statistics->getColumn(0), out);
      // Ranks start at 1, and the lists are already in ascending distance.
      statistics->getColumn(1)->set(out, static_cast<std::int32_t>(j + 1));
      statistics->getColumn(2)->set(out, std::string_view(m_ids[static_cast<std::size_t>(lists[i][j].index)]));
      statistics->getColumn(3)->set(out, lists[i][j].distance);
    }
}

// Asks the host for the neighbour lists before the search: one list per
// search thread, and with the statistics every query row's list and its
// rows of the statistics table (the query ID, the rank, the training ID and
// the distance).
void ModelAdapter::requireNeighbourMemory(std::uint64_t queries, std::uint32_t threads, bool statistics,
                                          const qtk::allocator& allocator) const {
  // A list cannot hold more neighbours than there are training rows, so the smaller number counts.
  const long double kept = std::min<long double>(m_model->k(), static_cast<long double>(m_ids.size()));
  long double idBytes = 0;
  for (const qtk::string& id : m_ids) idBytes += static_cast<long double>(id.size());
  // The average ID length stands for the text of one training ID, as it is not known before the
  // search which IDs will appear. Without IDs it is 0, which avoids a division by zero.
  const long double perId = m_ids.empty() ? 0.0L : idBytes / static_cast<long double>(m_ids.size());
  const long double perNeighbour = static_cast<long double>(sizeof(Neighbor));
  // The sum is kept in long double, so that queries times k cannot wrap around as an integer
  // product could.
  long double bytes = perNeighbour * kept * std::max<std::uint32_t>(threads, 1);
  if (statistics) bytes += static_cast<long double>(queries) * kept * (perNeighbour + 36.0L + perId);
  kibRequireMemory(allocator, bytes,
                   "the neighbour lists of " + std::to_string(queries) + " rows with K_NEAREST_NEIGHBOURS " +
                       std::to_string(m_model->k()));
}

void KNNDriver::execute() {
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNNDriver::execute begin";
  // The missing-value step comes first; the layouts are checked by training
  // (the training table, then the parameters) and by prediction (the query
  // table) in that order.
  auto training = copyOf(m_training);
  // Both copies are made before the missing-value step, which changes the tables it is given while
  // the caller's stay as they are.
  auto query = copyOf(m_query);
  { auto discarded = MVH::imputeMissings(training.get(), m_params, m_allocator); }
  { auto discarded = MVH::imputeMissings(query.get(), m_params, m_allocator); }
  ModelAdapter adapter;
  // Uses the forms that work in place: the tables are already private copies, and train() and
  // predict() would clone them a second time.
  adapter.trainCopy(training.get(), m_params, m_allocator);
  adapter.predictCopy(query.get(), m_params, m_result, m_statistics, m_allocator);
  KIB_TRACE(TRACE_KIB_KNN, 3) << "KNNDriver::execute end";
}

}  // namespace KNN
}  // namespace ZFN_KIB
