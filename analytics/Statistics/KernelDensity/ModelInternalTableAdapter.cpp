#include "Statistics/KernelDensity/ModelInternalTableAdapter.h"

#include <cmath>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/TableProcess.h"
#include "Utilities/StatisticKernels/BasicStatFunc.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace KDE {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

constexpr std::size_t kKdePieceLength = 1000;

void kdeCheckFilled(const InternalTable* table) {
  if (table->getColumnCount() == 0 || table->getColumn(0)->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", table->getName());
  impl_kib::checkNulls(table);
}

int kdeIdType(const InternalTable* table) { return Utility::DataTableAdaptView(table).getColumnValueType(0); }

// The ID column of a table as a message names it: TABLE.COLUMN.
std::string kdeIdName(const InternalTable* table) {
  const auto& column = table->getColumn(0)->getName();
  return std::string(table->getName().data(), table->getName().size()) + "." +
         std::string(column.data(), column.size());
}

// Copies the ID of row `row` of `from` into row `to` of `out`.
void kdeCopyId(const InternalTable* from, std::uint64_t row, InternalTable* out, std::uint64_t to) {
  impl_kib::copyCell(from->getColumn(0), row, out->getColumn(0), to);
}

}  // namespace

std::uint32_t kdeThreadsFromRatio(const KoltCommonObjects::InternalTable* params, std::uint32_t current) {
  KibParameters<double> dp(params);
  if (!dp.checkItem("THREAD_RATIO")) return current;
  dp.registerParameter("THREAD_RATIO", 0.0);
  const double ratio = dp["THREAD_RATIO"];
  if (!(ratio >= 0.0 && ratio <= 1.0)) return current;
  const auto t = static_cast<std::uint32_t>(static_cast<double>(static_cast<std::int32_t>(getSysNumsCore())) * ratio);
  return t == 0 ? 1 : t;
}

void ModelInternalTableAdapter::train(const InternalTable* fitting, const InternalTable* params,
                                      qtk::allocator& allocator) {
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDEModel::train data begin";
  TableVerifier("[IS][Id]+").verify(fitting);
  TableVerifier("SIdS").verify(params);
  kdeCheckFilled(fitting);
  m_threads = kdeThreadsFromRatio(params, m_threads);
  m_model.reset();
  Utility::DataTableAdaptView whole(fitting);
  Utility::DataTableColFilterView features(&whole, 1, whole.getNumColumns(), 0);
  const std::uint64_t n = features.size();
  // the fitting rows' values and the model's pointers to them, then each
  // row's ID text: asked for before they are made
  kibRequireMemory(allocator,
                   static_cast<long double>(n) * (8.0L * static_cast<long double>(features.getNumColumns()) + 8.0L),
                   "the fitting data of " + std::to_string(n) + " rows of " + std::to_string(features.getNumColumns()) +
                       " features");
  m_fittingData = DataLoader()(features, 1, &allocator);
  const Settings settings = ModelTrainer::readSettings(params, true);
  // A NaN fitting value makes every density NaN, and so does an infinite one
  // in the trees' searches (the bounds of a node holding it are no numbers):
  // refused as the rule of thumb refuses it in the first column, whatever
  // the column and BANDWIDTH. Brute force gives an infinitely far row a
  // kernel of 0 at every query, and takes it.
  for (const double v : m_fittingData->values)
    if (std::isnan(v) || (std::isinf(v) && settings.method != 0)) STAT::raiseSumOverflow("statVarianceWithSampleMean");
  m_model = ModelTrainer(&allocator).train(settings, *m_fittingData, n, nullptr);
  m_fittingIds = qtk::vector<qtk::string>(allocator);
  const ColumnBase* ids = fitting->getColumn(0);
  kibRequireMemory(allocator, static_cast<long double>(n) * (sizeof(qtk::string) + 16.0L),
                   "the IDs of " + std::to_string(n) + " fitting rows");
  m_fittingIds.reserve(n);
  std::string text;
  for (std::uint64_t r = 0; r < n; ++r) {
    ids->get(r, text);
    m_fittingIds.emplace_back(std::string_view(text), qtk::stl_allocator<char>(allocator));
  }
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDEModel::train data end";
}

void ModelInternalTableAdapter::predict(const InternalTable* scoring, const InternalTable* params,
                                        InternalTable* result, InternalTable* statistics,
                                        qtk::allocator& allocator) const {
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDEModel::predict data begin";
  if (m_model == nullptr || m_fittingData == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "the kept density model was never trained");
  TableVerifier("[IS][Id]+").verify(scoring);
  TableVerifier("SIdS").verify(params);
  TableVerifier("[IS][d]").verify(result);
  if (statistics != nullptr) TableVerifier("[IS][S]").verify(statistics);
  kdeCheckFilled(scoring);
  if (kdeIdType(scoring) != kdeIdType(result))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", kdeIdName(scoring), "COL2", kdeIdName(result), "",
              "ID column data types of record table and result table do not match");
  if (statistics != nullptr && kdeIdType(scoring) != kdeIdType(statistics))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", kdeIdName(scoring), "COL2", kdeIdName(statistics), "",
              "ID column data types of record table and statistic table do not match");
  KibParameters<int> ip(params);
  ip.registerParameter("STAT_INFO", 0, new rangeChecker<int>(0, 1, true, true));
  const bool lists = statistics != nullptr && ip["STAT_INFO"] == 1;
  // The query rows are read with the fitting data's dimension: another
  // feature count is refused after the ID and STAT_INFO checks, before any
  // matrix is loaded.
  const std::uint64_t features = scoring->getColumnCount() - 1;
  if (features != m_fittingData->dimension)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(scoring->getColumnCount()), "TAB",
              scoring->getName(), "EXP_COL_SIZE", static_cast<int>(m_fittingData->dimension + 1));

  Utility::DataTableAdaptView whole(scoring);
  Utility::DataTableColFilterView view(&whole, 1, whole.getNumColumns(), 0);
  const std::uint64_t n = view.size();
  kibRequireMemory(
      allocator, static_cast<long double>(n) * 8.0L * static_cast<long double>(view.getNumColumns()),
      "the scoring data of " + std::to_string(n) + " rows of " + std::to_string(view.getNumColumns()) + " features");
  const auto queries = DataLoader()(view, 1, &allocator);
  qtk::vector<FittingList> fitting(allocator);
  // Each listed fitting row is kept as its position, then as its ID's text
  // (and a comma) in the joined text and in the statistics column: the
  // lists are asked for before they are kept.
  long double idBytes = 0;
  for (const qtk::string& id : m_fittingIds) idBytes += static_cast<long double>(id.size());
  const std::uint64_t perId =
      m_fittingIds.empty() ? 0 : static_cast<std::uint64_t>(idBytes / static_cast<long double>(m_fittingIds.size()));
  const Model::ListCharge charge{allocator, sizeof(FittingList::value_type) + 2 * (perId + 1), [&] {
                                   return "the fitting lists of " + std::to_string(n) + " rows over " +
                                          std::to_string(m_fittingIds.size()) + " fitting rows";
                                 }};
  const qtk::vector<double> density =
      m_model->predict(queries->values.data(), n, m_threads, lists ? &fitting : nullptr, nullptr, &charge);
  for (std::size_t c = 0; c < result->getColumnCount(); ++c) result->getColumn(c)->resize(n);
  ColumnBase* value = result->getColumn(1);
  for (std::uint64_t i = 0; i < n; ++i) {
    kdeCopyId(scoring, i, result, i);
    if (density[i] < -std::numeric_limits<double>::max())
      value->setNull(i);
    else
      value->set(i, density[i]);
  }
  if (lists) {
    KIB_TRACE(TRACE_KIB_KDE, 5) << "Inside KDEModel::saveResult, output Statistics";
    for (std::size_t c = 0; c < statistics->getColumnCount(); ++c) statistics->getColumn(c)->resize(n);
    ColumnBase* text = statistics->getColumn(1);
    qtk::string s{qtk::stl_allocator<char>(allocator)};  // one row's text, its storage reused
    std::uint64_t k = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (fitting[i].empty()) {
        kdeCopyId(scoring, i, statistics, k);
        text->setNull(k);
        ++k;
        continue;
      }
      s.assign("{\"fitting ids\":[");
      for (std::size_t p = 0; p < fitting[i].size(); ++p) {
        if (p != 0) s += ',';
        s += m_fittingIds[fitting[i][p]];
      }
      s += "]}";
      const std::size_t pieces = s.size() / kKdePieceLength + 1;
      for (std::size_t piece = 0; piece < pieces; ++piece, ++k) {
        kdeCopyId(scoring, i, statistics, k);
        text->set(k, std::string_view(s).substr(piece * kKdePieceLength, kKdePieceLength));
      }
    }
  }
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDEModel::predict data end";
}

}  // namespace KDE
}  // namespace ZFN_KIB
