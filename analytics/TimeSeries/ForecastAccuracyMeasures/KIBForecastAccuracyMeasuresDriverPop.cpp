/*
 * Measures a table of actual and forecast values. After the type, emptiness, NULL and column
 * checks, a table with a key column is sorted by it, and the two value columns are copied into one
 * buffer of doubles. GetMeasuresResults works on that buffer, and the map it fills is written out
 * row by row, which gives the order by name.
 */
#include "TimeSeries/ForecastAccuracyMeasures/KIBForecastAccuracyMeasuresDriverPop.h"

#include <Diagnose/Profiler.h>
#include <algorithm>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBForecastAccuracyMeasuresDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling KIBForecastAccuracyMeasures Function.");
  KIBSubAllocator sub("KIBForecastAccuracyMeasuresAllocator");
  KIB_TRACE(TRACE_KIB_FORECASTACCURACYMEASURES, 3) << "Information: KIBForecastAccuracyMeasures::execute() begin.";
  TableVerifier verifier("[Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("S[Id]");
  verifier.verify(m_result);
  if (m_data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(m_data, "DataTable"));
  impl_kib::checkNulls(m_data, tableNameOr(m_data, "DataTable"));
  const std::size_t columns = m_data->getColumnCount();
  // The pattern [Id]+ accepts any number of columns, so the count needs this check of its own.
  if (columns != 2 && columns != 3)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(columns), "TAB", "dataTab", "EXP_COL_SIZE", 2);
  // Declared outside the branch because source may point into the sorted table, which has to live
  // until the copy is made.
  qtk::smartptr_handle<InternalTable> sorted;
  const InternalTable* source = m_data;
  if (columns == 3) {
    // Row order matters to MASE, which uses the changes between successive actual values; the
    // other measures change by rounding at most.
    sorted.adopt(m_data->sort(0, true));
    if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sorting failed.");
    source = sorted.get();
  }
  DataDuplicator<double, 0> copy(*source, sub);
  // The start moves with the column count so that a key column is left out: the bounds are 1 and 3
  // for two columns, 2 and 4 for three.
  const double* values =
      copy.duplicate(static_cast<std::uint32_t>(columns - 1), static_cast<std::uint32_t>(columns + 1), 0);
  const std::uint32_t n = copy.rows();
  KibParameters<int> ip(m_params);
  ip.registerParameter("IGNORE_ZERO", 0, new rangeChecker<int>(0, 1, true, true));
  // The buffer is read as n actual values followed by n forecasts. The object keeps pointers into
  // it, so copy must outlive measures.
  GetMeasuresResults measures(m_params, values, values + n, n, sub);
  measures.setThreads(static_cast<std::uint32_t>(std::max(1, getSysNumsCore())));
  std::map<std::string, double> result;
  measures.getMeasureValues(result, ip["IGNORE_ZERO"] != 0);
  std::vector<statio::Row> rows;
  for (const auto& [name, value] : result) rows.push_back({name, value});
  statio::writeRows(m_result, rows);
}

}  // namespace ZFN_KIB
