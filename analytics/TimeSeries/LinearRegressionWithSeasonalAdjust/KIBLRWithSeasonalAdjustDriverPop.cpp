/*
 * Fits a trend line, with seasonal indices where there is a season, and extends it past the last
 * time stamp. execute verifies the tables and parameters, sorts the data by time, settles the
 * season length and lets the model fit; the level, slope and indices it leaves behind feed a
 * damped forecast loop, then STATISTICS and FORECAST. A season length of 0 means still to be
 * detected and 1 means none, and the later steps branch on that value.
 */
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/KIBLRWithSeasonalAdjustDriverPop.h"

#include <cmath>
#include <string>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/exception.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/LRModelWithSeasonalAdjust.h"
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/Seasonality.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

enum class LRSeasonality : int { None = 0, Given = 1, Detect = 2 };

// The season length of SEASONALITY: 1 none, 0 detect, else PERIODS.
std::uint32_t lrSeasonLength(const InternalTable* params, LRSeasonality mode, std::uint64_t n) {
  if (mode == LRSeasonality::None) return 1;
  if (mode == LRSeasonality::Detect) return 0;
  int periods = 0;
  // A PERIODS that cannot be read falls back to detection. The range check stands outside the try,
  // so a value that is negative or above n raises instead of falling back.
  try {
    getIntArgValue(periods, "PERIODS", params);
  } catch (const qtk::exception&) {
    KIB_TRACE(TRACE_KIB_LRWITHSEASONALADJUST, 3)
        << "Information: No valid parameter Periods, when SEASONALITY == 1, use SEASONALITY == 2, and auto detect "
           "Periods.\n";
    return 0;
  }
  if (periods < 0 || static_cast<std::uint64_t>(periods) > n)
    KIB_RAISE(ERR_KIB_AHEAD_INVALIDSEASON, "REASON", "Defined PERIODS must be not larger than the size of data.");
  // PERIODS 0 and 1 pass through with the meanings above: detect, and no season.
  return static_cast<std::uint32_t>(periods);
}

}  // namespace

void KIBLRWithSeasonalAdjustDriverPop::execute() {
  // Declared first so that it outlives the model, whose vectors live in it.
  KIBSubAllocator sub("KIBLRWithSeasonalAdjustAllocator");
  KIB_TRACE(TRACE_KIB_LRWITHSEASONALADJUST, 3) << "Information: LRWithSeasonalAdjust::execute() begin";
  TableVerifier verifier("I[Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("Sd");
  verifier.verify(m_statistics);
  verifier.setRegExp("Id");
  verifier.verify(m_forecast);
  const std::uint64_t n = m_data->getColumn(0)->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(m_data, "DataTable"));
  impl_kib::checkNulls(m_data, tableNameOr(m_data, "DataTable"));
  // n comes from the time column, yet both columns are indexed up to n - 1 later on.
  if (m_data->getColumn(1)->size64() != n) KIB_RAISE(ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE);
  // the least-squares sums and the season indices take every value: one NaN
  // or infinity would make the line, every fitted value and the forecast NaN
  refuseNonFiniteCells(*m_data, 1);

  KibParameters<int> ip(m_params);
  ip.registerParameter("FORECAST_LENGTH", 1, new btChecker<int>(0, false));
  ip.registerParameter("AFFECT_FUTURE_ONLY", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SEASONALITY", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("EXPOST_FLAG", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SEASONAL_HANDLE_METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<double> dp(m_params);
  dp.registerParameter("TREND", 1.0, new rangeChecker<double>(0.0, 1.0, false, true));
  const std::int32_t horizon = ip["FORECAST_LENGTH"];
  const bool expost = ip["EXPOST_FLAG"] != 0;
  const double phi = dp["TREND"];
  const std::uint32_t period = lrSeasonLength(m_params, static_cast<LRSeasonality>(ip["SEASONALITY"]), n);

  qtk::smartptr_handle<InternalTable> sorted;
  // Time order matters beyond the fit: x[n - 1] is taken as the last time stamp, and the position
  // after the last row decides which index a forecast gets.
  sorted.adopt(m_data->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "TULM internal error: sort transaction table failed");
  // the model and its detector work in the call's allocator
  LRModelWithSeasonalAdjust model(
      sub.get(), statio::readColumn(sorted.get(), 0, sub.get()), statio::readColumn(sorted.get(), 1, sub.get()), period,
      static_cast<SeasonalIndexMethod>(ip["SEASONAL_HANDLE_METHOD"]), ip["AFFECT_FUTURE_ONLY"] != 1, phi);
  // Has to come before the branch below; a detected length of 1 leads to the plain line.
  if (model.period == 0)
    model.period = static_cast<std::uint32_t>(Seasonality(sub.get(), model.x, model.y).detectSeasonality(0.2));

  // the fitted values, and the level and slope the forecast continues from
  const LRModel::Values* fitted = nullptr;
  if (model.period != 1) {
    model.calcIndex();
    model.expostSeasonalForecast();
    fitted = &model.seasonalFit;
  } else {
    model.calcCoefficients();
    // The forecast loop and the statistics read only the seasonal pair, so the plain line's
    // coefficients are copied there.
    model.seasonalIntercept = model.intercept;
    model.seasonalSlope = model.slope;
    // Without dampHistory the factor is 1.0 and TREND acts on the forecasts alone.
    model.expostLinearForecast(model.intercept, model.slope, model.linearFit, model.dampHistory ? phi : 1.0);
    fitted = &model.linearFit;
  }
  const std::int64_t lastStamp = static_cast<std::int64_t>(model.x[n - 1]);
  const std::int64_t step = static_cast<std::int64_t>(model.step);
  // The furthest stamp is worked out in 64 bits and checked before anything is sized by horizon;
  // the output loop narrows the stamps to 32 bits.
  checkForecastHorizon(lastStamp + step * horizon, n, horizon, "FORECAST_LENGTH");
  std::vector<double> forecast(static_cast<std::size_t>(horizon));
  double level = model.period != 1 ? model.seasonalLine[n - 1] : model.linearFit[n - 1];
  double weight = phi;
  for (std::int32_t h = 1; h <= horizon; ++h) {
    // The trend fades by phi at each step: from level 100 with slope 2, step 1 and phi 0.5 it goes
    // 101, 101.5, 101.75. With phi 1 it is a straight line.
    level += weight * model.seasonalSlope * model.step;
    // The index multiplies the output and not level, or the factors would pile up from step to
    // step. The season carries on from the history: n = 10 and period 4 start at index 10 % 4 = 2.
    forecast[h - 1] = model.period != 1 ? level * model.index[(n + h - 1) % model.period] : level;
    weight *= phi;
  }

  std::vector<statio::Row> rows = {{"Intercept", model.seasonalIntercept}, {"Slope", model.seasonalSlope}};
  if (model.period != 1) {
    rows.push_back({"Periods", static_cast<double>(model.period)});
    for (std::size_t j = 0; j < model.period; ++j) rows.push_back({"Index" + std::to_string(j), model.index[j]});
  }
  statio::writeRows(m_statistics, rows);
  const std::size_t measures =
      writeRequestedMeasures(m_params, model.y.data(), fitted->data(), static_cast<std::uint32_t>(n), sub, m_statistics,
                             rows.size(), MeasuresCalculator::kBuiltFirst);
  // The measures follow the model's rows and HandleZero closes the table: a period of 4 gives 2 +
  // 1 + 4 = 7 rows, so after 2 measures it lands in row 9.
  const std::size_t last = rows.size() + measures;
  m_statistics->getColumn(0)->resize(last + 1);
  m_statistics->getColumn(1)->resize(last + 1);
  m_statistics->getColumn(0)->set(last, std::string_view("HandleZero"));
  m_statistics->getColumn(1)->set(last, model.handleZero ? 1.0 : 0.0);

  KoltCommonObjects::ColumnBase* times = m_forecast->getColumn(0);
  KoltCommonObjects::ColumnBase* values = m_forecast->getColumn(1);
  // With expost the n fitted values come first: n = 10 and 3 forecasts fill rows 0 to 12,
  // otherwise just 0 to 2.
  const std::uint64_t first = expost ? n : 0;
  times->resize(0);
  values->resize(0);
  times->resize(first + forecast.size());
  values->resize(first + forecast.size());
  for (std::uint64_t i = 0; i < first; ++i) {
    times->set(i, static_cast<std::int32_t>(model.x[i]));
    values->set(i, (*fitted)[i]);
  }
  for (std::size_t h = 1; h <= forecast.size(); ++h) {
    times->set(first + h - 1, static_cast<std::int32_t>(lastStamp + static_cast<std::int64_t>(h) * step));
    values->set(first + h - 1, forecast[h - 1]);
  }
  KIB_TRACE(TRACE_KIB_LRWITHSEASONALADJUST, 3) << "Information: LRWithSeasonalAdjust::execute() end";
}

}  // namespace ZFN_KIB
