/*
 * Tests one series for a trend and writes the result together with a detrended series. The checks
 * on tables, values and parameters come before the first write, so a call they refuse has written
 * no results. The test object then supplies trend, statistic and p-value, and a trend other than 0
 * makes the second output hold differences instead of the values themselves.
 */
#include "TimeSeries/TrendTest/KIBTrendTestDriverPop.h"

#include <cstdint>
#include <memory>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/TrendTest/TrendTest.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

void KIBTrendTestDriverPop::execute() {
  // Declared first so that it outlives the series, the test object and the output buffer, which
  // use its allocator.
  KIBSubAllocator sub("Trend_Test_Allocator");
  qtk::allocator& alloc = sub.get();
  TableVerifier verifier("I[Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  // The column count picks the form of the statistics table: a single integer column takes the
  // trend alone, two columns take name and value rows. It is settled first because the verifier's
  // pattern depends on it.
  const std::size_t statColumns = m_stats->getColumnCount();
  if (statColumns != 1 && statColumns != 2) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 1) << "Number of columns of Property table shoulb be 1 or 2.";
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_SIZE, "VAL", static_cast<int>(statColumns));
  }
  verifier.setRegExp(statColumns == 1 ? "I" : "Sd");
  verifier.verify(m_stats);
  verifier.setRegExp("I[Id]");
  verifier.verify(m_detrended);

  if (statio::tableHasNull(m_data)) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 1) << "Null value in the time series table.";
    impl_kib::raiseNullsOfTable(statio::tableLabel(m_data));
  }
  // Both columns are read below.
  if (m_data->getColumnCount() < 1) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 1) << "Periods column of input table is NULL.";
    KIB_RAISE(ERR_KIB_COMM_COL_NOT_FIND, "COL", "PERIOD_COLUMN");
  }
  if (m_data->getColumnCount() < 2) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 1) << "Time series column of input table is NULL.";
    KIB_RAISE(ERR_KIB_COMM_COL_NOT_FIND, "COL", "TIMESERIES_COLUMN");
  }
  if (m_data->size64() < 3) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 1) << "Length of time series less than 3.";
    KIB_RAISE(ERR_KIB_INSUFFICIENT_DATA, "TAB", statio::tableLabel(m_data));
  }
  // Both tests order the values: an infinity takes its place at an end, a
  // NaN compares with nothing and would count as a fall against every value.
  refuseNonFiniteCells(*m_data, 1, NonFinite::NaN);
  const PeriodSeries series = readPeriodSeries(m_data, alloc);
  const std::uint64_t n = series.values.size();
  // A result below n is the position of the second of two equal periods, so d - 1 is its partner.
  // Two values at one time have no order, and both the tests and the differences depend on order.
  if (const std::uint64_t d = series.firstRepeatedPeriod(); d < n) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 1) << "Duplicate Time Periods occurs at " << series.periods[d] << " : "
                                      << series.values[d - 1] << ", " << series.values[d];
    KIB_RAISE(ERR_KIB_IDENTICAL_TIME_STAMP, "TAB", statio::tableLabel(m_data));
  }

  TrendMethod method = TrendMethod::MannKendall;
  double alpha = 0.05;
  {
    // Integer and real parameters go through separate readers over the same table. The registered
    // defaults are Mann-Kendall and 0.05.
    KibParameters<int> ip(m_params);
    ip.registerParameter("METHOD", static_cast<int>(TrendMethod::MannKendall),
                         new rangeChecker<int>(static_cast<int>(TrendMethod::MannKendall),
                                               static_cast<int>(TrendMethod::DifferenceSign), true, true));
    method = static_cast<TrendMethod>(ip["METHOD"]);
    KibParameters<double> dp(m_params);
    dp.registerParameter("ALPHA", 0.05, new rangeChecker<double>(0.0, 0.5, false, false));
    alpha = dp["ALPHA"];
  }
  // the test object in the call's allocator, beside its working vectors
  KibInPtr<TrendTest> test;
  // A series of exactly 3 values goes to the difference-sign test even when METHOD asks for
  // Mann-Kendall, which is used from 4 values on.
  if (n > 3 && method == TrendMethod::MannKendall) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "Mann-Kendall Nonparametric Test.";
    test = kibMakeIn<MKTest>(alloc, series.values, alpha, alloc);
  } else {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "Difference-sign Test.";
    test = kibMakeIn<DiffSignTest>(alloc, series.values, alpha, alloc);
  }
  test->calcTrend();

  if (statColumns == 1) {
    statio::sizeColumns(m_stats, 1);
    m_stats->getColumn(0)->set(0, static_cast<std::int32_t>(test->trend()));
  } else {
    statio::writeRows(m_stats, {{"TREND", static_cast<double>(test->trend())},
                                {"S", static_cast<double>(test->statistic())},
                                {"P-VALUE", test->pValue()}});
  }
  // The sign doesn't matter here: a rising and a falling trend are both removed by differencing.
  const bool difference = test->trend() != 0;
  if (difference) {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "Use first order difference to calculate detrended series.";
  } else {
    KIB_TRACE(TRACE_KIB_TRENDTEST, 3) << "No Trend. Detrended series is just the input time series sorted by periods.";
  }
  // Differencing uses up the first value, so the output starts at the second period and is one row
  // shorter. Periods 1, 2, 3 with values 5, 7, 10 give 2 at period 2 and 3 at period 3; without a
  // trend all three values are kept.
  const std::uint64_t first = difference ? 1 : 0;
  qtk::vector<double> out(n - first, 0.0, alloc);
  for (std::uint64_t i = first; i < n; ++i)
    out[i - first] = difference ? series.values[i] - series.values[i - 1] : series.values[i];
  statio::sizeColumns(m_detrended, 0);
  // Both columns use the same length, and the periods skip the same first entries, which keeps
  // each difference beside the later of its two periods.
  writeSeriesColumn(m_detrended->getColumn(0), series.periods.data() + first, n - first);
  writeSeriesColumn(m_detrended->getColumn(1), out.data(), n - first);
}

}  // namespace ZFN_KIB
