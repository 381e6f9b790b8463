// ForecastProcess: one automatic exponential-smoothing forecast over a
// cleaned series. forecast() builds the model that FORECAST_MODEL_NAME names
// ("SESM", "DESM", "TESM"; the season length detected or CYCLE), tunes its
// constants (simulated annealing from THREAD_NUMBER random starts in host
// jobs, then Nelder-Mead from the best point, within OPTIMIZER_TIME_BUDGET)
// or takes them from the table (FORECAST_AUTOMATIC 0), forecasts, and writes
// the statistics rows: the measure ("MSE" or "MAPE"), NUMBER_OF_ITERATIONS,
// with a text value column the optimiser rows, then ALPHA, BETA, GAMMA, PHI
// as the model has them and CYCLE for the triple model.
//
//   ForecastProcess p(allocator, series, times, values, errors);
//   p.forecast(params, statistics);      // times, values, errors filled
//   p.getIntervals(lo1, hi1, lo2, hi2);
//
// The model selection of the forecast drivers also uses calcSeasonality and
// calcTrend.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "TimeSeries/Smooth/ForecastStatistic.h"
#include "TimeSeries/Smooth/KibForecast.h"
#include "Utilities/AheadOptimizer/ForecastModel.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

// The parameter table has a row of that name.
bool forecastHasRow(const KoltCommonObjects::InternalTable* params, std::string_view name);

// ACCURACY_MEASURE where it scores candidate models: only the names of the
// statistics rows a forecast writes ("MSE", the default, and "MAPE").
void registerSelectionCriterion(KibParameters<qtk::string>& parameters);

class ForecastProcess {
public:
  // The series is read, not copied: it outlives the process.
  ForecastProcess(qtk::allocator& allocator, std::span<const double> series, ForecastTimes& times,
                  ForecastValues& values, ForecastValues& errors)
      : m_allocator(allocator), m_series(series), m_times(times), m_values(values), m_errors(errors) {}

  // Fits and forecasts with the table's parameters; clears the statistics
  // table (name, value) and writes its rows.
  void forecast(const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* statistics);
  // Bounds of the two prediction intervals of the last forecast, entry i
  // belonging to output row i.
  void getIntervals(ForecastValues& lower1, ForecastValues& upper1, ForecastValues& lower2,
                    ForecastValues& upper2) const;
  // 1 increasing, -1 decreasing, 0 no trend (TREND_TEST_METHOD,
  // TREND_TEST_ALPHA).
  int calcTrend(const KoltCommonObjects::InternalTable* params) const;
  // The detected season length (1: none) and mode (0 multiplicative, 1
  // additive or none), SEASONALITY_CRITERION.
  void calcSeasonality(const KoltCommonObjects::InternalTable* params, std::uint32_t& seasonLength,
                       std::uint32_t& mode) const;

  // The job count of THREAD_RATIO (ceil(cores x ratio) for a ratio in
  // (0, 1], else 1) or THREAD_NUMBER (1 to 512, default 1).
  static std::uint32_t jobCount(const KoltCommonObjects::InternalTable* params);
  // A time budget share in microseconds, capped at the largest 32-bit value.
  static std::uint32_t budgetShare(std::uint64_t budgetMicroseconds, double share);

private:
  // The model of FORECAST_MODEL_NAME. Triple: the season length detected
  // (detect) or given (CYCLE).
  std::shared_ptr<KibForecast> createForecastModel(const KoltCommonObjects::InternalTable* params,
                                                   std::uint32_t& seasonLength, bool detect);
  void optimize(const KoltCommonObjects::InternalTable* params, std::vector<double>& parameters,
                ForecastStatistic& record, EOptimizationType type);
  void writeStatistics(KoltCommonObjects::InternalTable* statistics, const ForecastStatistic& record) const;

  qtk::allocator& m_allocator;
  std::span<const double> m_series;
  ForecastTimes& m_times;
  ForecastValues& m_values;
  ForecastValues& m_errors;
  std::shared_ptr<KibForecast> m_model;
  std::uint64_t m_timeBudget = 0;  // microseconds
  std::uint32_t m_seasonLength = 0;
};

}  // namespace ZFN_KIB
