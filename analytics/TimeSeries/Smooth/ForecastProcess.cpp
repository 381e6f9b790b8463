/*
 * Runs the automatic forecast of one series: it builds a smoothing model, finds or reads its
 * parameters, computes the forecast and writes the statistics. forecast drives the rest. In
 * automatic mode it calls optimize twice, first simulated annealing from several random starts,
 * then Nelder-Mead from the best point found. m_model, m_seasonLength and m_timeBudget carry state
 * between these steps, and getIntervals reads the model that the last forecast left behind.
 */
#include "TimeSeries/Smooth/ForecastProcess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <Basis/Timer.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/Smooth/ForecastRowWriter.h"
#include "TimeSeries/TrendTest/TrendTest.h"
#include "Utilities/AheadOptimizer/OptimizerFactory.h"
#include "Utilities/TimeSeriesKit/Decomposer.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

// Tells a row that was given from a default, which a registered parameter alone does not show.
// Several choices below depend on the row's presence and not on its value.
bool forecastHasRow(const InternalTable* params, std::string_view name) {
  return KibParameters<int>(params).checkItem(name);
}

void registerSelectionCriterion(KibParameters<qtk::string>& parameters) {
  parameters.registerParameter(ACCURACY_MEASURE, qtk::string(FORECAST_MSE),
                               new discreteChecker<qtk::string>(
                                   std::vector<qtk::string>{qtk::string(FORECAST_MSE), qtk::string(FORECAST_MAPE)}));
}

// A THREAD_RATIO row takes precedence, and THREAD_NUMBER is read only without one. The ratio is
// rounded up to whole jobs: 0.3 of 8 cores is 2.4 and gives 3.
std::uint32_t ForecastProcess::jobCount(const InternalTable* params) {
  if (forecastHasRow(params, "THREAD_RATIO")) {
    KibParameters<double> dp(params);
    dp.registerParameter("THREAD_RATIO", 1.0);
    const double r = dp["THREAD_RATIO"];
    // Written as a negation so that NaN also falls back to one job, along with 0, negative ratios
    // and those above 1.
    if (!(r > 0.0 && r <= 1.0)) return 1;
    const double cores = static_cast<double>(std::max(1, getSysNumsCore()));
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(cores * r)));
  }
  KibParameters<int> ip(params);
  ip.registerParameter(THREADS, 1, new rangeChecker<int>(1, 512, true, true));
  return static_cast<std::uint32_t>(ip[THREADS]);
}

// Takes a part of the budget in microseconds and saturates: 20000 seconds at share 0.4 would be
// 8e9, so 4294967295 is returned. Casting such a double directly to 32 bits would be undefined
// behaviour.
std::uint32_t ForecastProcess::budgetShare(std::uint64_t budgetMicroseconds, double share) {
  const double v = static_cast<double>(budgetMicroseconds) * share;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return v >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(v);
}

// Only identifies the season and never decomposes the series. A seasonLength of 1 tells the caller
// that none was found; mode is 0 for a multiplicative season and 1 for everything else, including
// no season.
void ForecastProcess::calcSeasonality(const InternalTable* params, std::uint32_t& seasonLength,
                                      std::uint32_t& mode) const {
  KibParameters<double> dp(params);
  dp.registerParameter("SEASONALITY_CRITERION", 0.5, new rangeChecker<double>(0.0, 1.0, false, false));
  const double criterion = dp["SEASONALITY_CRITERION"];
  Decomposer decomposer(std::span<const double>(m_series.data(), m_series.size()), m_allocator);
  decomposer.alpha = criterion;
  decomposer.minPeriod = 2;
  // A period must fit twice into the series, so 24 values allow at most 12.
  decomposer.maxPeriod = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(m_series.size() / 2, std::numeric_limits<std::uint32_t>::max()));
  decomposer.mode = DecomposeMode::Both;
  decomposer.threadCount = jobCount(params);
  decomposer.forceSeasonal = false;
  decomposer.identifySeasonality();
  seasonLength = decomposer.period >= 2 ? decomposer.period : 1;
  mode = decomposer.seasonalityType == SeasonalityType::Multiplicative ? 0 : 1;
  KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3)
      << "Auto-detected seasonal period is : " << seasonLength << ", mode is: " << mode
      << ", given auto-correlation criterion of " << criterion << "\n";
}

// Method 1 is the Mann-Kendall test and 2 the difference-sign test. Both work on the same series
// and significance level, and the result is what the chosen test's trend() returns.
int ForecastProcess::calcTrend(const InternalTable* params) const {
  KibParameters<int> ip(params);
  ip.registerParameter("TREND_TEST_METHOD", 1, new rangeChecker<int>(1, 2, true, true));
  KibParameters<double> dp(params);
  dp.registerParameter("TREND_TEST_ALPHA", 0.05, new rangeChecker<double>(0.0, 0.5, false, false));
  const std::span<const double> series(m_series.data(), m_series.size());
  const double alpha = dp["TREND_TEST_ALPHA"];
  if (ip["TREND_TEST_METHOD"] == 1) {
    KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3) << "Mann-Kendall Nonparametric Test.";
    MKTest test(series, alpha, m_allocator);
    test.calcTrend();
    return test.trend();
  }
  KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3) << "Difference-sign Test.";
  DiffSignTest test(series, alpha, m_allocator);
  test.calcTrend();
  return test.trend();
}

// Builds a context, its smoothing model and the KibForecast around them. seasonLength is written
// only for the triple model and otherwise keeps the caller's value. The context stores the bare
// params pointer, so the table must stay alive as long as the returned model uses it; optimize
// keeps its table copies for that reason.
std::shared_ptr<KibForecast> ForecastProcess::createForecastModel(const InternalTable* params,
                                                                  std::uint32_t& seasonLength, bool detect) {
  KibParameters<qtk::string> sp(params);
  sp.registerParameter(FORECAST_MODEL,
                       new discreteChecker<qtk::string>(std::vector<qtk::string>{
                           qtk::string(FORECAST_SESM), qtk::string(FORECAST_DESM), qtk::string(FORECAST_TESM)}));
  const std::string_view name(sp[FORECAST_MODEL].data(), sp[FORECAST_MODEL].size());
  const EForecastModel type = name == FORECAST_SESM   ? EForecastModel::Single
                              : name == FORECAST_DESM ? EForecastModel::Double
                                                      : EForecastModel::Triple;
  // the context and the model are objects of the process: in its allocator
  auto context = std::allocate_shared<KIBContext>(qtk::stl_allocator<KIBContext>(m_allocator));
  context->params = params;
  context->observations = m_series.size();
  // The number is carried over unchanged, so EForecastModel and SmoothKind have to number their
  // models alike.
  context->kind = static_cast<SmoothKind>(type);
  context->allocator = &m_allocator;
  ExpSmooth* model = context->createSmoothFun();
  if (model == nullptr) KIB_RAISE(ERR_KIB_TIMESERIES_PARAM_INVALID);
  if (type == EForecastModel::Triple) {
    if (detect) {
      std::uint32_t mode = 0;
      calcSeasonality(params, seasonLength, mode);
      // Length 1 is calcSeasonality's sign for no season, and a triple model cannot go on without
      // one.
      if (seasonLength == 1) KIB_RAISE(ERR_KIB_TIMESERIES_SEASONALITY_NOT_DETECTED, "PARA", FORECAST_MODEL);
      model->setCycle(seasonLength);
    } else {
      KibParameters<int> ip(params);
      const int maxCycle = static_cast<int>(std::min<std::uint64_t>(m_series.size() / 2, 0x7fffffff));
      // The lower bound 1 is excluded and the upper one included: a series of 24 values accepts a
      // cycle of 2 to 12.
      ip.registerParameter(FORECAST_KIB_CYCLE, 2, new rangeChecker<int>(1, maxCycle, false, true));
      seasonLength = static_cast<std::uint32_t>(ip[FORECAST_KIB_CYCLE]);
    }
  }
  // model is a bare pointer obtained from the context, so the two are handed over together.
  return std::allocate_shared<KibForecast>(qtk::stl_allocator<KibForecast>(m_allocator), params, std::move(context),
                                           m_series, model, type);
}

// Searches the parameters within their bounds with one method. parameters is the starting point
// for Nelder-Mead, and for both methods it receives the best point, which is also set in m_model
// and in record. Annealing ignores the incoming values and starts from random points.
void ForecastProcess::optimize(const InternalTable* params, std::vector<double>& parameters, ForecastStatistic& record,
                               EOptimizationType type) {
  static constexpr const char* kNames[] = {"ALPHA", "BETA", "GAMMA", "PHI"};
  double lower[4], upper[4];
  {
    KibParameters<double> dp(params);
    for (int k = 0; k < 4; ++k) {
      const std::string name = std::string(kNames[k]) + "_MIN";
      dp.registerParameter(name, OPTIMIZER_MIN, new rangeChecker<double>(0.0, 1.0, true, true));
      lower[k] = dp[name];
    }
    for (int k = 0; k < 4; ++k) {
      const std::string name = std::string(kNames[k]) + "_MAX";
      // The lower bound read above limits this one, so a minimum of 0.3 rejects a maximum of 0.2
      // and the interval is never reversed.
      dp.registerParameter(name, OPTIMIZER_MAX, new rangeChecker<double>(lower[k], 1.0, true, true));
      upper[k] = dp[name];
    }
  }
  // This depends on the row being absent. Without it, a given ALPHA of 0.3 sets both bounds to 0.3
  // and overrides ALPHA_MIN and ALPHA_MAX, while constants not given stay free. With the row
  // present, given constants do not narrow the search.
  if (!forecastHasRow(params, FORECAST_AUTOMATIC)) {
    // a given constant is pinned: its bounds collapse onto it
    KibParameters<double> dp(params);
    for (int k = 0; k < 4; ++k) {
      if (!forecastHasRow(params, kNames[k])) continue;
      dp.registerParameter(kNames[k], 0.1, new rangeChecker<double>(0.0, 1.0, k == 1, false));  // BETA may be 0
      lower[k] = upper[k] = dp[kNames[k]];
    }
  }
  const std::uint32_t n = m_model->getNumberOfForecastModelParameters();
  std::vector<double> bounds;
  auto add = [&](int k) {
    bounds.push_back(lower[k]);
    bounds.push_back(upper[k]);
  };
  // bounds is a flat list of lower and upper pairs in the order of the model's parameters. The
  // third parameter is PHI for a damped model and GAMMA otherwise; with four, GAMMA comes before
  // PHI. writeStatistics names the values in the same order, so a change here has to be made there
  // too.
  if (n >= 1 && n <= 4) {
    add(0);
    if (n >= 2) add(1);
    if (n == 3) add(m_model->isDamped() ? 3 : 2);
    if (n == 4) {
      add(2);
      add(3);
    }
  }
  OptimizerFactory factory(m_allocator);
  std::shared_ptr<ForecastOptimizer> optimizer = factory.createOptimizer(type, m_model, bounds);
  // children of the annealing branch, alive until the end of the call
  std::vector<qtk::smartptr_handle<InternalTable>> clones;
  if (type == EOptimizationType::NelderMead) {
    // Nelder-Mead gets a fifth of the budget and annealing two fifths, so with 1 second they may
    // use 200000 and 400000 microseconds.
    optimizer->setTimeBudget(budgetShare(m_timeBudget, 0.2));
    optimizer->optimize(parameters, 1);
    record.nmEvaluations = static_cast<std::uint32_t>(optimizer->evaluations);
    record.nmExecutionTime = optimizer->elapsedTime / 1000000.0;
    record.nmStopCondition.assign(optimizer->stopCondition.data(), optimizer->stopCondition.size());
  } else {
    KibParameters<int> ip(params);
    // default: the calendar time in seconds (at least 1)
    const int now = static_cast<int>(std::max<std::uint64_t>(1, rte::timer::s() & 0x7fffffff));
    ip.registerParameter(OPTIMIZER_RANDOM_SEED, now, new btChecker<int>(1, true));
    ip.registerParameter(MAX_ITERATION, 100, new rangeChecker<int>(1, std::numeric_limits<int>::max(), true, false));
    ip.registerParameter(PERIODS_AUTOMATIC, 0, new rangeChecker<int>(0, 1, true, true));
    // the starts detect the season length only when it is asked for: without
    // it they read CYCLE (its default when absent) from their table copy
    const bool startDetection = ip[PERIODS_AUTOMATIC] != 0;
    // the job count first: a bad THREAD_NUMBER is reported before the
    // annealing settings are read
    const std::uint32_t jobs = jobCount(params);
    KibParameters<double> dp(params);
    dp.registerParameter("SA_THREASHOLD", 1e-9, new btChecker<double>(0.0, true));
    ip.registerParameter("MAX_CONSECUTIVE_REJECTION", 0);
    const int seed = ip[OPTIMIZER_RANDOM_SEED];
    const int iterations = ip[MAX_ITERATION];
    const auto rejections = static_cast<std::uint32_t>(ip["MAX_CONSECUTIVE_REJECTION"]);
    const std::uint32_t share = budgetShare(m_timeBudget, 0.4);
    optimizer->setSeed(seed);
    optimizer->setTimeBudget(share);
    for (std::uint32_t i = 0; i < jobs; ++i) {
      // every start has its own table copy, context and model
      clones.emplace_back();
      clones.back().adopt(params->clone());
      // The season length of a start is thrown away, so m_seasonLength keeps the value found for
      // the main model.
      std::uint32_t scratch = 0;
      std::shared_ptr<KibForecast> model = createForecastModel(clones.back().get(), scratch, startDetection);
      std::shared_ptr<ForecastOptimizer> child = factory.createOptimizer(EOptimizationType::SimulatedAnnealing, model,
                                                                         bounds, dp["SA_THREASHOLD"], rejections);
      // Each start gets its own seed: 42 with 4 jobs gives 42 to 45. Adding in unsigned arithmetic
      // avoids signed overflow for a seed near the largest int.
      child->setSeed(static_cast<int>(static_cast<std::uint32_t>(seed) + i));
      std::vector<double> start(n, 0.0);
      child->getRandomPoint(start, n);
      // The annealing share is split evenly: 400000 microseconds over 4 jobs leaves 100000 for
      // each.
      child->setTimeBudget(static_cast<std::uint32_t>(static_cast<double>(share) / jobs));
      optimizer->addOptimizerJob(std::move(child), std::move(start), iterations);
    }
    optimizer->parallelOptimize("context-ahead");
    record.saEvaluations = static_cast<std::uint32_t>(optimizer->evaluations);
    record.saStopCondition.assign(optimizer->stopCondition.data(), optimizer->stopCondition.size());
  }
  parameters.assign(optimizer->bestPoint.begin(), optimizer->bestPoint.end());
  // The annealing starts work on models of their own, so m_model learns the best point only
  // through this call.
  m_model->setParameters(parameters);
  record.parameters = parameters;
  record.error = optimizer->bestValue;
  // Evaluations add up over both calls of optimize, while the parameters and the error are
  // replaced by those of the later one.
  record.totalEvaluations += static_cast<std::uint32_t>(optimizer->evaluations);
}

// Fills the times, values and errors of the process and then the statistics table. The model must
// exist before optimize, which searches on it, and the parameters must be settled before the final
// forecast.
void ForecastProcess::forecast(const InternalTable* params, InternalTable* statistics) {
  KibParameters<int> ip(params);
  ip.registerParameter(OPTIMIZER_TIME_BUDGET, 1,
                       new rangeChecker<int>(1, std::numeric_limits<int>::max(), true, false));
  ip.registerParameter(FORECAST_AUTOMATIC, 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter(PERIODS_AUTOMATIC, 0, new rangeChecker<int>(0, 1, true, true));
  const bool detect = ip[PERIODS_AUTOMATIC] != 0 || !forecastHasRow(params, FORECAST_KIB_CYCLE);
  m_timeBudget = static_cast<std::uint64_t>(ip[OPTIMIZER_TIME_BUDGET]) * 1000000u;
  m_seasonLength = 0;
  // Dropped before the new model is built: if building raises, no model of an earlier run remains,
  // and getIntervals then does nothing.
  m_model.reset();
  m_model = createForecastModel(params, m_seasonLength, detect);
  ForecastStatistic record(*m_model);
  std::vector<double> parameters;
  if (ip[FORECAST_AUTOMATIC] != 0) {
    KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3) << "Optimal parameters will be calculated.";
    // The 0.5 only fills the vector to the right size for the first call; annealing replaces it,
    // and Nelder-Mead starts from that result.
    parameters.assign(m_model->getNumberOfForecastModelParameters(), OPTIMIZER_DEFAULT_PARAMETER_VALUE);
    record.parameters = parameters;
    optimize(params, parameters, record, EOptimizationType::SimulatedAnnealing);
    optimize(params, parameters, record, EOptimizationType::NelderMead);
  } else {
    KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3) << "Manual parameters will be used.";
    m_model->getCurrentParameters(parameters);
    record.parameters = parameters;
  }
  double error = 0.0;
  m_model->forecast(m_times, m_values, m_errors, error);
  // The first parameter is alpha, which the error formula below uses. at() throws if the model
  // supplied no parameters.
  const double a = record.parameters.at(0);
  record.error = error;
  constexpr double kLargest = std::numeric_limits<double>::max();
  KibCancelCounter polls(1u << 20);  // a horizon of tens of millions takes seconds
  for (std::size_t i = 0; i < m_errors.size(); ++i) {
    polls.add(1);
    // Only the length of m_errors is used; its values are replaced by an error growing with the
    // position. With alpha 0.5 and error 4 the entries are 4, 5, 6. The clamp turns an overflow to
    // infinity into the largest finite double.
    m_errors[i] = std::clamp((static_cast<double>(i) * a * a + 1.0) * error, -kLargest, kLargest);
  }
  writeStatistics(statistics, record);
}

// Writes the measure and the evaluation count first, then the optimiser details if the writer's
// text() holds, then the parameters. Details still at zero or empty are left out, so a manual run
// shows no rows for the optimisers.
void ForecastProcess::writeStatistics(InternalTable* statistics, const ForecastStatistic& record) const {
  statistics->clear();
  ForecastRowWriter out(statistics);
  out.put(m_model->getAccuracyMeasureName() == FORECAST_MAPE ? FORECAST_MAPE : FORECAST_MSE, record.error);
  out.putCount(FORECAST_NUMBER_EVALUATIONS, record.totalEvaluations);
  if (out.text()) {
    if (record.saEvaluations != 0) out.putCount("SA_NUMBER_OF_ITERATIONS", record.saEvaluations);
    if (record.nmEvaluations != 0) out.putCount("NM_NUMBER_OF_ITERATIONS", record.nmEvaluations);
    if (record.nmExecutionTime != 0.0) out.put("NM_EXECUTION_TIME", record.nmExecutionTime);
    if (!record.saStopCondition.empty()) out.putText("SA_STOP_COND", record.saStopCondition);
    if (!record.nmStopCondition.empty()) out.putText("NM_STOP_COND", record.nmStopCondition);
  }
  std::vector<const char*> names = {FORECAST_KIB_ALPHA};
  if (record.modelType == EForecastModel::Double || record.modelType == EForecastModel::Triple)
    names.push_back(FORECAST_KIB_BETA);
  if (record.modelType == EForecastModel::Triple) names.push_back(FORECAST_KIB_GAMMA);
  // PHI comes last, so a damped double model yields alpha, beta, phi and its third value gets the
  // right name. A single model never lists it.
  if (record.modelType != EForecastModel::Single && m_model->getDamped() != 0) names.push_back(FORECAST_KIB_PHI);
  // names is indexed by parameter position, so a longer parameter list would read past its end; in
  // that case no parameter is written.
  if (!record.parameters.empty() && record.parameters.size() <= names.size())
    for (std::size_t k = 0; k < record.parameters.size(); ++k) out.put(names[k], record.parameters[k]);
  if (record.modelType == EForecastModel::Triple) out.putCount(FORECAST_KIB_CYCLE, m_seasonLength);
}

// Without a model the four vectors are left as the caller passed them.
void ForecastProcess::getIntervals(ForecastValues& lower1, ForecastValues& upper1, ForecastValues& lower2,
                                   ForecastValues& upper2) const {
  if (m_model) m_model->getIntervals(lower1, upper1, lower2, upper2);
}

}  // namespace ZFN_KIB
