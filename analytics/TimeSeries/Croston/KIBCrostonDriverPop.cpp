/*
 * Runs one Croston calculation from tables to tables. The table types, the series and the
 * parameters are checked first; the series is then sorted by time stamp, read into a vector and
 * smoothed by CrostonForecast. Fitted values and forecasts go to the result table, and
 * writeRequestedMeasures compares the fitted values with the demands for the statistics table. The
 * horizon is checked before the series is read or the result columns are sized, so a refused call
 * leaves the result rows unwritten.
 */
#include "TimeSeries/Croston/KIBCrostonDriverPop.h"

#include <Diagnose/Profiler.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/Croston/CrostonForecast.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBCrostonDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling Croston function");
  KIB_TRACE(TRACE_KIB_CROSTON, 3) << "Information: Croston::execute() begin";
  TableVerifier verifier("I[Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[Id]");
  verifier.verify(m_result);
  verifier.setRegExp("Sd");
  verifier.verify(m_statistics);
  // the caller's table stays as it is: the series is read from a copy
  qtk::smartptr_handle<InternalTable> data = checkedSeries(m_data, m_params);

  KibParameters<int> ip(m_params);
  const int lastColumn = static_cast<int>(m_data->getColumnCount()) - 1;
  // Column 0 holds the time stamps and is excluded. The form I[Id] has two columns, which leaves 1
  // as the only index, and the same index addresses the value column of the result further down.
  ip.registerParameter(FORECAST_KIB_RAW_DATA_COL, 1, new rangeChecker<int>(0, lastColumn, false, true));
  ip.registerParameter("FORECAST_NUM", 0, new btChecker<int>(0, true));
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("EXPOST_FLAG", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SMOOTH_DISTANCE_IN_LAST_PERIOD", 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<double> dp(m_params);
  // Both ends are excluded: 0 would keep Z and P at their starting values, and 1 would forget
  // everything but the latest demand and gap.
  dp.registerParameter("ALPHA", 0.1, new rangeChecker<double>(0.0, 1.0, false, false));
  const std::size_t valueColumn = static_cast<std::size_t>(ip[FORECAST_KIB_RAW_DATA_COL]);
  const std::int32_t horizon = ip["FORECAST_NUM"];
  const bool expost = ip["EXPOST_FLAG"] != 0;

  // Declared before the vectors that allocate from it, so that it is destroyed after them.
  KIBSubAllocator sub("KIBCrostonAllocator");
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(data->sort(0, true));
  if (!sorted) {
    KIB_TRACE(TRACE_KIB_CROSTON, 1) << "sort transaction table failed";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "TULM internal error: sort transaction table failed");
  }
  const std::uint64_t n = sorted->size64();
  std::int32_t lastStamp = 0;
  sorted->getColumn(0)->get(n - 1, lastStamp);
  // After the sort the last row has the latest stamp. The sum is formed in 64 bits so that it
  // cannot wrap before the check: 2147483640 + 12 = 2147483652 exceeds the 32-bit limit and is
  // refused.
  checkForecastHorizon(static_cast<std::int64_t>(lastStamp) + horizon, n, horizon, "FORECAST_NUM");

  // the observed and the fitted values in time order, in the call's allocator
  // a series of tens of millions of points takes a fraction of a second
  // for each step: the cancel is polled between them and while the fitted
  // values are written
  kibPollCancel();
  const auto demand = statio::readColumn(sorted.get(), valueColumn, sub.get());
  kibPollCancel();
  // The range check on METHOD admits 0 and 1, exactly the values of the enumeration, so the cast
  // gives a named method.
  CrostonForecast croston(dp["ALPHA"], static_cast<CrostonMethod>(ip["METHOD"]),
                          ip["SMOOTH_DISTANCE_IN_LAST_PERIOD"] != 0, sub.get());
  croston.fit(demand);
  kibPollCancel();
  const std::vector<double> forecast = croston.forecast(static_cast<std::uint32_t>(horizon));

  KoltCommonObjects::ColumnBase* times = m_result->getColumn(0);
  KoltCommonObjects::ColumnBase* values = m_result->getColumn(valueColumn);
  // Without EXPOST_FLAG the result holds the forecasts alone, from row 0 on. The fitted values are
  // computed all the same, because the measures need them.
  const std::uint64_t first = expost ? n : 0;
  times->resize(0);
  values->resize(0);
  times->resize(first + forecast.size());
  values->resize(first + forecast.size());
  KibCancelCounter polls(1u << 20);
  for (std::uint64_t k = 0; k < first; ++k) {
    polls.add(1);
    std::int32_t t = 0;
    sorted->getColumn(0)->get(k, t);
    times->set(k, t);
    values->set(k, croston.fitted()[k]);
  }
  for (std::size_t j = 0; j < forecast.size(); ++j) {
    // A last stamp of 20 gives 21, 22 and so on, whatever the spacing of the observed stamps. The
    // narrowing keeps the value because the horizon check has bounded the largest stamp.
    times->set(first + j, static_cast<std::int32_t>(lastStamp + static_cast<std::int64_t>(j) + 1));
    values->set(first + j, forecast[j]);
  }

  // the measures work in an allocator of their own, their calculator built
  // there before the names are read
  KIBSubAllocator measures("KIBCrostonAllocator");
  // The statistics are emptied here because writeRequestedMeasures returns without touching the
  // table when no measure is asked for.
  statio::sizeColumns(m_statistics, 0);
  writeRequestedMeasures(m_params, demand.data(), croston.fitted().data(), static_cast<std::uint32_t>(n), measures,
                         m_statistics, 0, MeasuresCalculator::kBuiltFirst);
  KIB_TRACE(TRACE_KIB_CROSTON, 3) << "Information: Croston::execute() end";
}

}  // namespace ZFN_KIB
