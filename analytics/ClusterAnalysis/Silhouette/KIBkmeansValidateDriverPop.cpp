#include "ClusterAnalysis/Silhouette/KIBkmeansValidateDriverPop.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "ClusterAnalysis/Kmeans/ClusteringBase.h"
#include "ClusterAnalysis/Silhouette/ValidateSilhouette.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "ClusterAnalysis/Kmeans/KmeansUnitAllocator.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// IDs the join of the data and the classes takes between two looks at the
// cancel.
constexpr std::uint64_t kIdsBetweenPolls = 1u << 16;

std::string validateTableName(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

// The ID of a row as a join key (integer IDs as their decimal text).
std::string validateIdKey(const ColumnBase* ids, std::uint32_t r) {
  std::string key;
  if (ids->getValueType() == KoltTypes::TYPE_INT) {
    std::int32_t v = 0;
    ids->get(r, v);
    key = std::to_string(v);
  } else {
    ids->get(r, key);
  }
  return key;
}

// The record's text names the table and the reason; TAB names the table.
void validateNoRows(const InternalTable* t, const char* fallback) {
  if (t->getColumn(0)->size() == 0) {
    const std::string name = validateTableName(t, fallback);
    KIB_RAISE(ERR_KIB_INVALID_VALUE, "TAB", name, "VAL", name, "MSG", "the table has no rows");
  }
}

}  // namespace

void KIBkmeansValidateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "KIBkmeansValidateDriverPop::execute begin";
  // The parameters are read first: a call with a bad VARIABLE_NUM reports it
  // whatever its tables hold. The data table has no pattern: VARIABLE_NUM and
  // the reads below decide what of it is taken. The class and result tables
  // are checked before any cell is read, so a cluster column of another
  // shape and a result table without its value column are refused instead
  // of misread.
  TableVerifier v("SIdS");
  v.verify(m_params);
  const int cols = static_cast<int>(m_data->getColumnCount());
  KibParameters<int> ip(m_params);
  ip.registerParameter("VARIABLE_NUM", new rangeChecker<int>(1, cols - 1, true, true));
  const std::uint32_t m = static_cast<std::uint32_t>(ip["VARIABLE_NUM"]);
  const int threads = readClusterThreads(m_params, 1);
  v.setRegExp("[IS][dIS]+");
  v.verify(m_classes);
  v.setRegExp("Sd.*");
  v.verify(m_result);
  validateNoRows(m_data, "DataTable");
  validateNoRows(m_classes, "ClassTable");
  const std::string dataName = validateTableName(m_data, "DataTable");
  const std::string className = validateTableName(m_classes, "ClassTable");
  // The call's working memory is accounted to the k-means unit.
  qtk::allocator& alloc = hAlloc.get();

  // The attribute columns are checked and copied before the class table is
  // read, so a null attribute is the error a call with both faults reports.
  const std::uint32_t n = m_data->getColumn(0)->size();
  kibRequireMemory(alloc, 8.0L * static_cast<long double>(n) * m,
                   "the attributes of " + std::to_string(n) + " rows (" + std::to_string(m) + " columns)");
  std::vector<double, qtk::stl_allocator<double>> buffer(static_cast<std::size_t>(n) * m, 0.0, alloc);
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "DataDuplicator::duplicate begin";
  for (std::uint32_t a = 1; a <= m; ++a) {
    const ColumnBase* col = m_data->getColumn(a);
    if (col->hasNulls() || col->size() != n) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", col->getName());
    if (col->getValueType() == KoltTypes::TYPE_STRING)
      KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", std::string(col->getName()), "MSG", "attribute columns must be numeric");
    // a NaN or infinite attribute makes every distance to its row NaN, and
    // with them every row's silhouette and the mean
    refuseNonFiniteCells(*m_data, a);
  }
  // One copy job per attribute column, each into its own column slice.
  runTracingFailure("duplicate::execute error", [&] {
    kibRunItems(KibJobTexts{"DataDupJob", "DataDupJob", ""}, m, m, alloc, [&](std::uint32_t a) {
      const ColumnBase* col = m_data->getColumn(a + 1);
      double* to = buffer.data() + static_cast<std::size_t>(a) * n;
      for (std::uint32_t r = 0; r < n; ++r) col->get(r, to[r]);
    });
  });

  // Cluster number of every class-table ID; a repeated ID is ambiguous.
  const ColumnBase* classIds = m_classes->getColumn(0);
  const ColumnBase* classCol = m_classes->getColumn(1);
  const std::uint32_t nc = classIds->size();
  if (classIds->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", classIds->getName());
  // the index of the class table's IDs (a node, its key and a bucket each)
  // and the data rows' clusters, asked for before they are made
  kibRequireMemory(alloc, 112.0L * static_cast<long double>(nc) + 4.0L * static_cast<long double>(n),
                   "the index of the " + std::to_string(nc) + " IDs of table " + className);
  // the index of the IDs in an arena that goes back at once (millions of
  // nodes freed one by one took seconds after a cancel); both passes over
  // the IDs poll the cancel
  PrefixTreeArena arena(alloc);
  std::unordered_map<std::string, std::int32_t, std::hash<std::string>, std::equal_to<std::string>,
                     qtk::stl_allocator<std::pair<const std::string, std::int32_t>>>
      classOf(0, std::hash<std::string>(), std::equal_to<std::string>(), arena);
  KibCancelCounter polls(kIdsBetweenPolls);
  for (std::uint32_t r = 0; r < nc; ++r) {
    polls.add(1);
    std::int32_t c = -1;
    if (r >= classCol->size() || classCol->isNull(r) || !classCol->get(r, c) || c < 0) {
      KIB_TRACE(TRACE_KIB_KMEANS, 1) << "invalid value in type column: " << c;
      KIB_RAISE(ERR_KIB_INVALID_VALUE, "TYPE", "Value", "VAL", std::to_string(c), "MSG",
                "cluster numbers must be integers >= 0");
    }
    if (!classOf.emplace(validateIdKey(classIds, r), c).second)
      KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", className, "APPEND",
                "the ID " + validateIdKey(classIds, r) + " occurs more than once in the class table.");
  }

  // Data rows in table order, each joined with its class row by ID. Rows
  // are not paired by their positions after sorting: where the two tables'
  // IDs differ, that would give a row another row's cluster and report a
  // wrong silhouette as a success, so an unmatched or repeated ID is refused.
  const ColumnBase* dataIds = m_data->getColumn(0);
  if (dataIds->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", dataIds->getName());
  if (n != nc)
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", className, "APPEND",
              "every ID of the data table needs exactly one row in the class table.");
  std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>> clusters(n, 0u, alloc);
  std::map<std::int32_t, std::uint32_t, std::less<std::int32_t>,
           qtk::stl_allocator<std::pair<const std::int32_t, std::uint32_t>>>
      dense(alloc);
  for (std::uint32_t r = 0; r < n; ++r) {
    polls.add(1);
    const std::string key = validateIdKey(dataIds, r);
    const auto it = classOf.find(key);
    if (it == classOf.end())
      KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", className, "APPEND",
                "the ID " + key + " has no row in the class table.");
    clusters[r] = dense.emplace(it->second, static_cast<std::uint32_t>(dense.size())).first->second;
  }

  const double value = validateSilhouette(buffer.data(), clusters.data(), n, m, threads,
                                          static_cast<std::uint32_t>(dense.size()), alloc);
  m_result->getColumn(0)->resize(1);
  m_result->getColumn(0)->set(0, std::string("Silhouette"));
  m_result->getColumn(1)->resize(1);
  m_result->getColumn(1)->set(0, value);
}

}  // namespace ZFN_KIB
