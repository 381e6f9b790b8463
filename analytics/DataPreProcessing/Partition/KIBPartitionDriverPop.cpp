/*
 * Splits the rows of a data table into training, testing and validation sets, either purely at
 * random or stratum by stratum, and writes the ID and set number of every assigned row. execute()
 * checks the tables, stores the row count, turns the parameters into three fractions through
 * getPercent() and hands them with a seed to a Partition. Both methods produce a list of shuffled
 * strata, which orderToResult() cuts into three row lists. The row count must be stored before
 * getPercent() runs, because sizes are divided by it.
 */
#include "DataPreProcessing/Partition/KIBPartitionDriverPop.h"

#include <Basis/Timer.h>
#include <ctime>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/Partition/Partition.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Sums of fractions up to this much above 1 are rounding.
constexpr double kPartitionSumSlack = 1e-12;

// First row of the parameter table whose name is exactly `name`.
bool partitionFindRow(const InternalTable* params, std::string_view name, std::uint64_t& row) {
  // `row` keeps its old value when nothing matches, so the caller has to test the return value
  // before using it.
  const ColumnBase* names = params->getColumn(0);
  std::string text;
  for (std::uint64_t r = 0; r < names->size64(); ++r)
    if (names->get(r, text) && text == name) {
      row = r;
      return true;
    }
  return false;
}

}  // namespace

double KIBPartitionDriverPop::getPercent(std::string_view percentName, std::string_view sizeName,
                                         double defaultFraction) const {
  // A fraction outside [0, 1] falls back to the size, a size outside [0, n]
  // to the default; neither is refused. A NULL cell counts as absent.
  std::uint64_t row = 0;
  // -1 lies outside both accepted ranges, so a missing row, an unreadable cell and a bad value all
  // take the same fallback path below.
  double p = -1.0;
  std::int32_t s = -1;
  const bool percentRow = partitionFindRow(m_params, percentName, row);
  if (percentRow && !m_params->getColumn(2)->get(row, p)) p = -1.0;
  const bool sizeRow = partitionFindRow(m_params, sizeName, row);
  if (sizeRow && !m_params->getColumn(1)->get(row, s)) s = -1;
  if (!percentRow && !sizeRow) return defaultFraction;
  // The tolerance is the smallest normal double, so in effect 0 and 1 themselves pass while -0.001
  // and 1.001 do not. NaN fails the comparisons and falls through to the size.
  if (p > -std::numeric_limits<double>::min() && 1 - p > -std::numeric_limits<double>::min()) return p;
  // With 120 rows, a size of 30 gives 0.25.
  if (s >= 0 && static_cast<std::uint32_t>(s) <= m_rows) return static_cast<double>(s) / m_rows;
  return defaultFraction;
}

void KIBPartitionDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "Information: KIBPartition::execute() begin";
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS][ISd]+");
  verifier.verify(m_data);
  verifier.setRegExp("[IS]I");
  verifier.verify(m_result);
  // IDs are copied from cell to cell at the end, so the two ID columns have to agree in type.
  impl_kib::checkSameType(m_data->getColumn(0), m_result->getColumn(0), true);
  const std::uint64_t n64 = m_data->getColumn(0)->size64();
  if (n64 == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  m_rows = static_cast<std::uint32_t>(n64);

  const int threads =
      static_cast<int>(impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Trunc, 1, "THREAD_NUMBER", 1));
  KibParameters<int> ip(m_params);
  ip.registerParameter("PARTITION_METHOD", 0);
  ip.registerParameter("RANDOM_SEED", 0, new btChecker<int>(0, true));
  const int method = ip["PARTITION_METHOD"];
  const int seedParameter = ip["RANDOM_SEED"];
  std::size_t stratifiedColumn = 0;
  const ColumnBase* strataColumn = nullptr;
  // Any value other than 0 selects the stratified split, and only then is a column name read.
  if (method != 0) {
    KibParameters<qtk::string> sp(m_params);
    sp.registerParameter("STRATIFIED_COLUMN");
    const std::string name(sp["STRATIFIED_COLUMN"].data(), sp["STRATIFIED_COLUMN"].size());
    for (std::size_t c = 0; c < m_data->getColumnCount() && strataColumn == nullptr; ++c) {
      KIB_TRACE(TRACE_KIB_PARTITION, 3) << "col name[" << c << "] = " << m_data->getColumn(c)->getName();
      if (std::string_view(m_data->getColumn(c)->getName()) == name) {
        stratifiedColumn = c;
        strataColumn = m_data->getColumn(c);
      }
    }
    if (strataColumn == nullptr) KIB_RAISE(ERR_KIB_COMM_COL_NOT_FIND, "COL", name);
    if (statio::columnHasNull(m_data, stratifiedColumn)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", name);
    const int type = strataColumn->getValueType();
    if (type != KoltTypes::TYPE_INT && type != KoltTypes::TYPE_STRING)
      KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CONTINUOUS, "COL_NUM", name);
  }
  // Each default applies on its own: giving only TRAINING_PERCENT = 0.9 leaves 0.1 and 0.1 for the
  // others, and the sum of 1.1 is refused below.
  const Partition::Fractions fractions{getPercent("TRAINING_PERCENT", "TRAINING_SIZE", 0.8),
                                       getPercent("TESTING_PERCENT", "TESTING_SIZE", 0.1),
                                       getPercent("VALIDATION_PERCENT", "VALIDATION_SIZE", 0.1)};
  // Added in the same order as in Partition::orderToResult(), so both work with the same rounded
  // sum.
  const double sum = (fractions[0] + fractions[1]) + fractions[2];
  if (sum > 1.0 + kPartitionSumSlack) KIB_RAISE(ERR_KIB_PARTITION_PERCENT);
  // The cap matters because the sum may lie slightly above 1 and wholePart() rounds up near whole
  // numbers; the sets must not claim more rows than exist.
  const std::uint32_t total =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(m_rows, Partition::wholePart(m_rows * sum)));
  // Seed 0 takes the clock, so such runs differ; the trace below records the seed really used.
  const std::int64_t seed = seedParameter == 0 ? static_cast<std::int64_t>(rte::timer::s()) : seedParameter;
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "partition method:     " << method;
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "random seed:          " << seed;
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "stratification column:" << stratifiedColumn;
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "row size:             " << m_rows;
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "training percent:     " << fractions[0];
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "testing percent:      " << fractions[1];
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "validation percent:   " << fractions[2];

  // Declared before the lists that allocate from it, so it is destroyed after them.
  KIBSubAllocator sub("KIB_Partition");
  Partition partition(sub.get(), m_rows, total, fractions, seed, threads);
  Partition::Strata strata = partition.strataList();
  if (method == 0) {
    // A random split is treated as one stratum holding all rows, which lets orderToResult() serve
    // both methods.
    strata.push_back(partition.rowList(m_rows));
    std::iota(strata[0].begin(), strata[0].end(), 0u);
    qtk::rng_mt generator(seed);
    Partition::permutation(strata[0], generator);
  } else {
    Partition::Values values = partition.valueList(m_rows);
    for (std::uint32_t r = 0; r < m_rows; ++r)
      if (!strataColumn->get(r, values[r])) values[r] = "__KIB_NULL_MARK__";
    partition.stratifiedPermutation(values, strata);
  }
  std::array<Partition::Rows, 3> sets{partition.rowList(), partition.rowList(), partition.rowList()};
  // For 1005 rows at 0.8, 0.1 and 0.1 the whole parts are 804, 100 and 100; the one row left goes
  // to testing, the first of two equal remainders, giving 804, 101 and 100.
  partition.orderToResult(sets, strata);

  // Fewer than the data rows when the fractions sum to less than 1; the rest do not appear in the
  // result.
  const std::uint64_t assigned = sets[0].size() + sets[1].size() + sets[2].size();
  statio::sizeColumns(m_result, assigned);
  const ColumnBase* ids = m_data->getColumn(0);
  ColumnBase* out = m_result->getColumn(0);
  std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> setNumbers{qtk::stl_allocator<std::int32_t>(sub.get())};
  setNumbers.reserve(assigned);
  std::uint64_t row = 0;
  KibCancelCounter polls(1u << 20);  // tens of millions of rows take seconds
  // Within a set the rows keep their shuffled order, not the table's. setNumbers grows in step
  // with `row`, so both result columns stay aligned.
  for (int k = 0; k < 3; ++k)
    for (std::uint32_t r : sets[k]) {
      polls.add(1);
      if (!ids->writeTo(r, 1, *out, row++))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the partition result failed");
      setNumbers.push_back(k + 1);
    }
  impl_kib::writeColumn(m_result->getColumn(1), setNumbers.data(), assigned);
  KIB_TRACE(TRACE_KIB_PARTITION, 3) << "Information: KIBPartition::execute() end";
}

}  // namespace ZFN_KIB
