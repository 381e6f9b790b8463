/*
 * Tests one evenly sampled series for a seasonal pattern and writes the verdict and the decomposed
 * series. execute has readCheckTable check the tables and gather series, time step and search
 * limits in an Input, then sets up a Decomposer with them, runs it and fills the two output tables
 * from its results. Inputs and parameters are checked before an output is touched, so a raise
 * there leaves both outputs as they were.
 */
#include "TimeSeries/SeasonalityTest/KIBSeasonalityTestDriverPop.h"

#include <algorithm>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/Decomposer.h"
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace seasonality_impl {

// Any type other than the two named ones reads as non-seasonal. The literals outlive the call, so
// execute can keep the bare pointer.
const char* verdictText(SeasonalityType type) {
  switch (type) {
    case SeasonalityType::Additive:
      return "additive";
    case SeasonalityType::Multiplicative:
      return "multiplicative";
    default:
      return "non-seasonal";
  }
}

}  // namespace seasonality_impl

KIBSeasonalityTestDriverPop::Input KIBSeasonalityTestDriverPop::readCheckTable(qtk::allocator& allocator) const {
  TableVerifier verifier("I[Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS]S");
  verifier.verify(m_stats);
  // Counted apart from the types because the pattern "I[Id]+" has no upper limit: 3 columns would
  // match it, but execute only fills layouts of 2 and 4.
  const std::size_t decomposedColumns = m_decomposed->getColumnCount();
  if (decomposedColumns != 2 && decomposedColumns != 4) {
    KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 1) << "Number of columns of Decompose table shoulb be 2 or 4.";
    KIB_RAISE(ERR_KIB_INVALID_COLUMN_SIZE, "VAL", static_cast<int>(decomposedColumns));
  }
  verifier.setRegExp("I[Id]+");
  verifier.verify(m_decomposed);
  const std::string tab = statio::tableLabel(m_data);
  if (statio::tableHasNull(m_data)) {
    KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 1) << "Null value in the time series table.";
    impl_kib::raiseNullsOfTable(tab);
  }
  if (m_data->size64() == 0) {
    KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 1) << "No input data for time series.";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tab);
  }
  // the moving averages and autocorrelations take every value: one NaN or
  // infinity would make the whole decomposition NaN
  refuseNonFiniteCells(*m_data, 1);
  PeriodSeries series = readPeriodSeries(m_data, allocator);
  Input in(allocator);
  in.periods = std::move(series.periods);
  in.values = std::move(series.values);
  const std::uint64_t n = in.values.size();
  if (n > 2) {
    // The first pair fixes the step and every later pair must repeat it: 10, 20, 30 gives 10,
    // while 10, 20, 35 raises at 35. Equal stamps are tested first, since 5, 5, 5 has a constant
    // step of 0 and would pass the spacing test.
    in.step = in.periods[1] - in.periods[0];
    for (std::uint64_t i = 1; i < n; ++i) {
      if (in.periods[i] == in.periods[i - 1]) {
        KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 1) << "Duplicate Time Periods occurs at " << in.periods[i] << " : "
                                                << in.values[i - 1] << ", " << in.values[i];
        KIB_RAISE(ERR_KIB_IDENTICAL_TIME_STAMP, "TAB", tab);
      }
      if (in.periods[i] - in.periods[i - 1] != in.step) {
        KIB_TRACE(TRACE_KIB_SEASONALITYTEST, 1) << "Unequal time sampling occurs at " << in.periods[i];
        KIB_RAISE(ERR_KIB_UNEQUAL_TIME_SAMPLING, "TAB", tab);
      }
    }
  }
  {
    KibParameters<double> dp(m_params);
    dp.registerParameter("ALPHA", 0.2, new rangeChecker<double>(0.0, 1.0, false, false));
    in.alpha = dp["ALPHA"];
  }
  const int half = static_cast<int>(n / 2);
  KibParameters<int> ip(m_params);
  ip.registerParameter("DECOMPOSE_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  in.decomposeType = ip["DECOMPOSE_TYPE"];
  in.threads = impl_kib::readNumThreads(m_params, 0.0);
  // With 2 or 3 values half is 1, so a default of 2 would exceed the upper bound.
  ip.registerParameter("MIN_LAG", n < 4 ? 1 : 2, new rangeChecker<int>(1, half, true, true));
  in.minLag = static_cast<std::uint32_t>(ip["MIN_LAG"]);
  // Registered after MIN_LAG was read, because that value is the lower bound: 24 values with
  // MIN_LAG 6 allow 6 to 12.
  ip.registerParameter("MAX_LAG", half, new rangeChecker<int>(static_cast<int>(in.minLag), half, true, true));
  in.maxLag = static_cast<std::uint32_t>(ip["MAX_LAG"]);
  return in;
}

void KIBSeasonalityTestDriverPop::execute() {
  KIBSubAllocator sub("Seasonality_Test_Allocator");
  qtk::allocator& alloc = sub.get();
  const Input in = readCheckTable(alloc);
  const std::uint64_t n = in.values.size();
  int enforce = 0, completion = 1;
  {
    KibParameters<int> ip(m_params);
    ip.registerParameter("ENFORCE_MULTIPLICATIVE", 0, new rangeChecker<int>(0, 1, true, true));
    ip.registerParameter("SERIES_COMPLETION", 1, new rangeChecker<int>(0, 1, true, true));
    enforce = ip["ENFORCE_MULTIPLICATIVE"];
    completion = ip["SERIES_COMPLETION"];
  }
  Decomposer d(in.values, alloc);
  d.alpha = in.alpha;
  d.minPeriod = in.minLag;
  d.maxPeriod = std::min<std::uint32_t>(static_cast<std::uint32_t>(n / 2), in.maxLag);
  d.threadCount = in.threads;
  // ENFORCE_MULTIPLICATIVE overrides DECOMPOSE_TYPE. Otherwise the number, 0 to 2, is cast as it
  // is, so the numbering of DecomposeMode is part of the parameter's meaning.
  d.mode = enforce == 1 ? DecomposeMode::MultiplicativeOnly : static_cast<DecomposeMode>(in.decomposeType);
  d.forceSeasonal = enforce == 1;
  d.identifySeasonality();
  d.decompose();
  const char* verdict = seasonality_impl::verdictText(d.seasonalityType);

  const int keyType = m_stats->getColumn(0)->getValueType();
  if (KoltTypes::isIntegerCode(keyType)) {
    statio::sizeColumns(m_stats, 1);
    // Converts the period from steps to time units: 12 steps of 5 give 60. The string layout below
    // writes the 12 itself.
    m_stats->getColumn(0)->set(0, static_cast<std::int32_t>(static_cast<std::int64_t>(d.period) * in.step));
    m_stats->getColumn(1)->set(0, std::string_view(verdict));
  } else if (keyType == KoltTypes::TYPE_STRING) {
    std::string acf;
    convert(d.bestAcf, acf);
    const std::string rows[3][2] = {{"type", verdict}, {"period", std::to_string(d.period)}, {"acf", acf}};
    statio::sizeColumns(m_stats, 3);
    for (std::size_t r = 0; r < 3; ++r) {
      m_stats->getColumn(0)->set(r, rows[r][0]);
      m_stats->getColumn(1)->set(r, rows[r][1]);
    }
  } else {
    statio::sizeColumns(m_stats, 0);
  }

  const std::uint64_t p = d.period;
  // Without completion half a period is dropped at each end: 24 values with period 12 give skip 6
  // and kept 12, rows 6 to 17. The comparison on the next line keeps the unsigned difference from
  // wrapping.
  const std::uint64_t skip = completion == 1 ? 0 : p / 2;
  const std::uint64_t kept = n > 2 * skip ? n - 2 * skip : 0;
  if (m_decomposed->getColumnCount() == 2) {
    statio::sizeColumns(m_decomposed, kept);
    for (std::uint64_t i = 0; i < kept; ++i) {
      m_decomposed->getColumn(0)->set(i, in.periods[skip + i]);
      m_decomposed->getColumn(1)->set(i, d.random[skip + i]);
    }
    return;
  }
  statio::sizeColumns(m_decomposed, n);
  for (std::uint64_t i = 0; i < n; ++i) {
    m_decomposed->getColumn(0)->set(i, in.periods[i]);
    // One value is stored per cycle position, so with period 4 the rows 0, 4 and 8 share
    // seasonal[0]. The test also keeps a period of 0 out of the remainder.
    if (p > 1) m_decomposed->getColumn(1)->set(i, d.seasonal[i % p]);
    // This layout keeps all n rows; in the skipped edge rows trend and random are not set.
    if (i >= skip && i + skip < n) {
      m_decomposed->getColumn(2)->set(i, d.trend[i]);
      m_decomposed->getColumn(3)->set(i, d.random[i]);
    }
  }
}

}  // namespace ZFN_KIB
