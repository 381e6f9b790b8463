/*
 * Fits an exponential-smoothing forecast to a time series, either once or for several parameter
 * candidates, and fills the result and statistics tables from the run that is kept. execute()
 * checks and sorts the input, may split off a test part, then forecasts directly or hands over to
 * doModelSelection(). Both paths use a single ForecastProcess whose output vectors are refilled by
 * the next forecast, so takeRun() must copy them into a Run first, and the table writers read from
 * that copy. Parameter changes go into a clone of the caller's table. The test scores are appended
 * last, because forecasting and selection clear the statistics table.
 */
#include "TimeSeries/Smooth/ForecastSmoothing.h"

#include <Diagnose/Profiler.h>
#include <cstdlib>
#include <limits>
#include <span>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/Smooth/ForecastProcess.h"
#include "TimeSeries/Smooth/ForecastRowWriter.h"
#include "services/kibCancel.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace forecast_smoothing_impl {

// Means "name not found". Zero could not serve, since row 0 is a valid hit.
constexpr std::uint64_t kNoRow = std::numeric_limits<std::uint64_t>::max();

// Scans from the top with an exact, case-sensitive comparison and skips NULL names. If a name
// occurs twice, the upper row wins.
std::uint64_t firstRow(const InternalTable* t, std::string_view name) {
  const ColumnBase* names = t->getColumn(0);
  for (std::uint64_t r = 0; r < names->size64(); ++r) {
    std::string text;
    if (names->isValid(r) && names->get(r, text) && text == name) return r;
  }
  return kNoRow;
}

// A new row {name, NULL, NULL, NULL} of a parameter table; its index.
std::uint64_t appendRow(InternalTable* t, std::string_view name) {
  // The size before the resize is the index of the added row.
  const std::uint64_t row = t->size64();
  t->resize(row + 1);
  t->getColumn(0)->set(row, name);
  return row;
}

// Sets cell `column` of the first row of that name, or of a new row.
template <class T>
void setOrAppend(InternalTable* t, std::string_view name, std::size_t column, const T& value) {
  // On an existing row just this one cell changes and its other columns keep their values.
  std::uint64_t row = firstRow(t, name);
  if (row == kNoRow) row = appendRow(t, name);
  t->getColumn(column)->set(row, value);
}

// Adds a row without looking for an existing one. Callers check first that the name is absent,
// because firstRow() would keep returning the older duplicate.
template <class T>
void append(InternalTable* t, std::string_view name, std::size_t column, const T& value) {
  t->getColumn(column)->set(appendRow(t, name), value);
}

// Parses the leading number of a statistics text. Text without one, the empty string included,
// gives NaN, which fails the `x < best` test in the selection and so drops that candidate.
double textNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  return end == begin ? std::numeric_limits<double>::quiet_NaN() : v;
}

// Keeps the statistics as text pairs, since the table itself is cleared by the next forecast.
void readRows(const InternalTable* t, std::vector<std::pair<std::string, std::string>>& rows) {
  rows.clear();
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string name, value;
    t->getColumn(0)->get(r, name);
    t->getColumn(1)->get(r, value);
    rows.emplace_back(std::move(name), std::move(value));
  }
}

// Must run before the process forecasts again: the vectors are shared with it, and getIntervals()
// refers to its last forecast.
void takeRun(ForecastProcess& process, const ForecastTimes& times, const ForecastValues& values,
             const ForecastValues& errors, ForecastSmoothing::Run& run) {
  // copies of tens of millions of rows take a good part of a second each
  kibPollCancel();
  run.times = times;
  kibPollCancel();
  run.values = values;
  kibPollCancel();
  run.errors = errors;
  kibPollCancel();
  process.getIntervals(run.lower1, run.upper1, run.lower2, run.upper2);
}

}  // namespace forecast_smoothing_impl

// Appends to the list, with the seasonal entry ahead of the damping entry; doModelSelection()
// relies on these positions when it reports the chosen values. With both searches, index 2 is
// seasonal 1, damping 0.
void ForecastSmoothing::genCandidateParms(std::vector<Candidate>& candidates, bool searchSeasonal, bool searchDamped) {
  if (searchSeasonal && searchDamped) {
    for (std::int32_t s = 0; s <= 1; ++s)
      for (std::int32_t d = 0; d <= 1; ++d) candidates.push_back({{FORECAST_KIB_SEASONAL, s}, {FORECAST_DAMPED, d}});
  } else if (searchSeasonal) {
    for (std::int32_t s = 0; s <= 1; ++s) candidates.push_back({{FORECAST_KIB_SEASONAL, s}});
  } else if (searchDamped) {
    for (std::int32_t d = 0; d <= 1; ++d) candidates.push_back({{FORECAST_DAMPED, d}});
  }
}

// Returns false before touching the result table if the three vectors differ in length; the
// callers turn that into an error.
bool ForecastSmoothing::writeResultToOutputTable(const Run& run) {
  const std::size_t n = run.values.size();
  if (run.times.size() != n || run.errors.size() != n) return false;
  const std::size_t columns = m_result->getColumnCount();
  for (std::size_t c = 0; c < columns; ++c) {
    kibPollCancel();
    // Going through size zero discards the rows the table came with, so columns not written below
    // do not keep earlier contents.
    m_result->getColumn(c)->resize(0);
    m_result->getColumn(c)->resize(n);
  }
  // In the six-column layout column 2 is the first interval bound, so the error has no place
  // there.
  const bool errorColumn = columns != 6;
  KibCancelCounter polls(1u << 20);  // tens of millions of rows take seconds
  for (std::size_t i = 0; i < n; ++i) {
    polls.add(1);
    m_result->getColumn(0)->set(i, static_cast<std::int32_t>(run.times[i]));
    m_result->getColumn(1)->set(i, run.values[i]);
    if (errorColumn) m_result->getColumn(2)->set(i, run.errors[i]);
  }
  return true;
}

// Fills the bounds for the last forecastCount rows, so the table must already have its final size.
// The count is the caller's, without the test part: with 112 rows and a count of 12, rows 100 to
// 111 get bounds and earlier rows, test rows included, get none.
void ForecastSmoothing::writeIntervalsToOutputTable(const Run& run, std::uint32_t forecastCount) {
  const std::size_t n = run.lower1.size();
  if (forecastCount == 0 || run.upper1.size() != n || run.lower2.size() != n || run.upper2.size() != n) return;
  const std::size_t first = m_result->getColumnCount() == 6 ? 2 : 3;
  // The minimum keeps `n - h` from wrapping below zero when there are fewer rows than requested
  // forecasts.
  const std::size_t h = std::min<std::size_t>(forecastCount, n);
  KibCancelCounter polls(1u << 20);
  for (std::size_t i = n - h; i < n; ++i) {
    polls.add(1);
    m_result->getColumn(first)->set(i, run.lower1[i]);
    m_result->getColumn(first + 1)->set(i, run.upper1[i]);
    m_result->getColumn(first + 2)->set(i, run.lower2[i]);
    m_result->getColumn(first + 3)->set(i, run.upper2[i]);
  }
}

// Works in three stages: settle the model and season in `work`, run the candidates for whatever is
// still open, then rebuild both outputs from the chosen run. What counts as open depends on which
// rows the caller gave, so the given flags are taken before rows are appended.
void ForecastSmoothing::doModelSelection(ForecastProcess& process, const ForecastTimes& times,
                                         const ForecastValues& values, const ForecastValues& errors,
                                         InternalTable* work, std::uint64_t trainingCount, std::uint32_t forecastCount,
                                         Run& chosen) {
  using namespace forecast_smoothing_impl;
  std::string model = FORECAST_SESM;
  std::uint32_t cycle = 1, seasonal = 1;
  const std::uint64_t modelRow = firstRow(work, FORECAST_MODEL);
  const bool modelGiven = modelRow != kNoRow;
  const bool cycleGiven = firstRow(work, FORECAST_KIB_CYCLE) != kNoRow;
  bool seasonalGiven = firstRow(work, FORECAST_KIB_SEASONAL) != kNoRow;
  if (modelGiven) work->getColumn(3)->get(modelRow, model);
  if (cycleGiven) {
    std::int32_t p = 0;
    work->getColumn(1)->get(firstRow(work, FORECAST_KIB_CYCLE), p);
    cycle = static_cast<std::uint32_t>(p);
  } else {
    cycle = 0;
  }
  // Limits a given season length to half the training values, so that two seasons fit: 100 values
  // allow at most 50. The cap keeps the cast to int in range.
  const int maxCycle = static_cast<int>(std::min<std::uint64_t>(trainingCount / 2, 0x7fffffff));

  // Completes `work` for the triple model, adding the rows the caller left out. Without a trend,
  // both beta bounds and the trend start are set to 0, even over given values. Passing true also
  // fixes the detected seasonal mode and sets seasonalGiven, which later switches off the search
  // over that mode.
  auto tripleHandling = [&](bool insertSeasonal) {
    model = FORECAST_TESM;
    if (insertSeasonal && !seasonalGiven) {
      append(work, FORECAST_KIB_SEASONAL, 1, static_cast<std::int32_t>(seasonal));
      seasonalGiven = true;
    }
    if (!cycleGiven) append(work, FORECAST_KIB_CYCLE, 1, static_cast<std::int32_t>(cycle));
    if (process.calcTrend(work) == 0)
      for (const char* name : {BETA_MIN, BETA_MAX, "TREND_START"}) setOrAppend(work, name, 2, 0.0);
    if (!modelGiven) append(work, FORECAST_MODEL, 3, std::string_view(FORECAST_TESM));
  };

  if (!modelGiven || (model == FORECAST_TESM && !cycleGiven)) {
    // Overwrites `cycle` and `seasonal` with the detected values, even where the caller gave them;
    // the next two blocks bring the given ones back.
    process.calcSeasonality(work, cycle, seasonal);
    KibParameters<int> ip(work);
    ip.registerParameter(PERIODS_AUTOMATIC, 0, new rangeChecker<int>(0, 1, true, true));
    // A given season length replaces the detected one if automatic periods are off and some season
    // was found. With 12 given, a detected 7 becomes 12, but a detected 1 stays 1.
    if (cycleGiven && ip[PERIODS_AUTOMATIC] == 0 && cycle != 1) {
      ip.registerParameter(FORECAST_KIB_CYCLE, 2, new rangeChecker<int>(1, maxCycle, false, true));
      cycle = static_cast<std::uint32_t>(ip[FORECAST_KIB_CYCLE]);
    }
    if (seasonalGiven) {
      ip.registerParameter(FORECAST_KIB_SEASONAL, 0, new rangeChecker<int>(0, 1, true, true));
      seasonal = static_cast<std::uint32_t>(ip[FORECAST_KIB_SEASONAL]);
    }
    if (cycle > 1) {
      tripleHandling(true);
    } else if (!modelGiven) {
      // Without a season the trend test decides: a trend in either direction gives the double
      // model, none the single one.
      model = process.calcTrend(work) != 0 ? FORECAST_DESM : FORECAST_SESM;
      append(work, FORECAST_MODEL, 3, std::string_view(model));
    }
  } else if (model == FORECAST_TESM && cycleGiven && cycle >= 2) {
    // Nothing was detected on this path, so the seasonal mode is not inserted and, if the caller
    // left it out, stays open for the search.
    tripleHandling(false);
  }

  const bool searchSeasonal = !seasonalGiven && model == FORECAST_TESM;
  // The single model is left out of the damping search.
  const bool searchDamped = firstRow(work, FORECAST_DAMPED) == kNoRow && model != FORECAST_SESM;
  std::vector<Candidate> candidates;
  genCandidateParms(candidates, searchSeasonal, searchDamped);
  // The rows are created once, before the loop, because the loop looks them up with firstRow() and
  // uses the index unchecked.
  if (searchSeasonal) appendRow(work, FORECAST_KIB_SEASONAL);
  if (searchDamped) appendRow(work, FORECAST_DAMPED);

  std::size_t chosenIndex = 0;
  if (candidates.empty()) {
    process.forecast(work, m_outputParameters);
    readRows(m_outputParameters, chosen.statistics);
    takeRun(process, times, values, errors, chosen);
  } else {
    // The measure's name doubles as the name of the statistics row that holds the score.
    KibParameters<qtk::string> sp(m_params);
    registerSelectionCriterion(sp);
    const qtk::string& measure = sp[ACCURACY_MEASURE];
    const std::string criterion = measure.empty() ? FORECAST_MSE : std::string(measure.data(), measure.size());
    // The strict comparison against the largest double rejects NaN and infinity alike, so `found`
    // stays false if no score is usable. On a tie the earlier candidate is kept.
    double best = std::numeric_limits<double>::max();
    bool found = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      for (const paramset& a : candidates[k]) work->getColumn(1)->set(firstRow(work, a.name), a.value);
      process.forecast(work, m_outputParameters);
      const std::uint64_t row = firstRow(m_outputParameters, criterion);
      std::string text;
      if (row != kNoRow) m_outputParameters->getColumn(1)->get(row, text);
      const double x = textNumber(text);
      if (x < best) {
        // Copied at once, since the next candidate's forecast replaces both the statistics and the
        // vectors.
        readRows(m_outputParameters, chosen.statistics);
        takeRun(process, times, values, errors, chosen);
        best = x;
        chosenIndex = k;
        found = true;
      }
    }
    if (!found)
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
                "No candidate model gives a finite " + criterion + "; model selection cannot choose one");
  }

  // After a search the table holds the rows of the last candidate, not necessarily the chosen one,
  // so it is rebuilt from the saved copy with the model name in front.
  m_outputParameters->clear();
  ForecastRowWriter out(m_outputParameters);
  out.putText(FORECAST_MODEL, model);
  for (const auto& [name, value] : chosen.statistics) out.putText(name, value);
  if (!writeResultToOutputTable(chosen)) KIB_RAISE(ERR_KIB_TIMESERIES_SIZE);
  if (model == FORECAST_TESM) {
    int s = 0;
    // A searched mode is entry 0 of the candidate; otherwise it comes from `work`, with 0
    // (multiplicative) as the default.
    if (searchSeasonal)
      s = candidates[chosenIndex][0].value;
    else
      getIntArgValue(s, FORECAST_KIB_SEASONAL, 0, work);
    out.putText(FORECAST_KIB_SEASONAL, s != 0 ? "Additive" : "Multiplicative");
  }
  if (searchDamped) {
    const Candidate& c = candidates[chosenIndex];
    // Damping is the last entry: index 0 when searched alone, 1 when it follows the seasonal mode.
    out.putText(FORECAST_DAMPED, c[c.size() < 2 ? 0 : 1].value != 0 ? AUTO_TRUE : AUTO_FALSE);
  }
  const std::size_t columns = m_result->getColumnCount();
  if (columns == 6 || columns == 7) writeIntervalsToOutputTable(chosen, forecastCount);
}

void ForecastSmoothing::execute() {
  Diagnose::ProfilerSection profile("Profiling ForecastSmoothing function");
  using namespace forecast_smoothing_impl;
  KIB_TRACE(TRACE_KIB_FORECASTSMOOTHING, 3) << "Information: ForecastSmoothing::execute() begin";
  // The statistics table is verified further down, because its allowed column types depend on the
  // selection mode.
  TableVerifier verifier("I[Id]");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[Id][Id]+");
  verifier.verify(m_result);
  // the caller's tables stay as they are: the series and the parameters
  // are read from copies
  qtk::smartptr_handle<InternalTable> data = checkedSeries(m_data, m_params);

  KibParameters<int> ip(m_params);
  ip.registerParameter(MODEL_SELECTION, 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter(FORECAST_DAMPED, 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter(FORECAST_KIB_FORECAST_NUM, 0, new btChecker<int>(0, true));
  KibParameters<double> dp(m_params);
  dp.registerParameter("TRAINING_RATIO", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
  const std::uint32_t forecastCount = static_cast<std::uint32_t>(ip[FORECAST_KIB_FORECAST_NUM]);
  const std::uint64_t n = data->size64();
  // Rounds to the nearest count: 10 rows at 0.75 give 7.5 + 0.5, so 8 train and 2 test. At 0.04
  // the result is 0, which counts as no split and fits the whole series.
  std::uint64_t t = static_cast<std::uint64_t>(static_cast<double>(n) * dp["TRAINING_RATIO"] + 0.5);
  qtk::smartptr_handle<InternalTable> params;
  params.adopt(m_params->clone());
  const bool split = t != 0 && t != n;
  if (split) {
    // The process must forecast across the test part as well: 100 rows with 80 for training and 12
    // requested forecasts need a horizon of 32. The sum is 64-bit, so it can be checked before the
    // cast to the 32-bit parameter.
    const std::uint64_t horizon = forecastCount + (n - t);
    if (horizon > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", static_cast<std::int64_t>(forecastCount), "PARA",
                FORECAST_KIB_FORECAST_NUM, "APPEND", "The forecast and the test part exceed the 32-bit time index.");
    setOrAppend(params.get(), FORECAST_KIB_FORECAST_NUM, 1, static_cast<std::int32_t>(horizon));
  } else {
    t = n;
  }

  qtk::smartptr_handle<InternalTable> sorted;
  // Sorting by ID has to come before the split, which takes the first t values as the training
  // part.
  sorted.adopt(data->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  // the ordered values in the call's allocator: the first t are the
  // series the process fits, the rest the test part
  qtk::allocator& work = *m_allocator;
  // The process and both spans view this vector without copying it, so it is declared ahead of
  // them and must not be changed while they are in use.
  const std::vector<double, qtk::stl_allocator<double>> ordered = statio::readColumn(sorted.get(), 1, work);
  const std::span<const double> series(ordered.data(), t);
  const std::span<const double> test(ordered.data() + t, ordered.size() - t);

  // the process's outputs and the chosen run's copy of them live there too
  ForecastTimes times(work);
  ForecastValues values(work), errors(work);
  ForecastProcess process(work, series, times, values, errors);
  const auto chosenRun = qtk::make_smart<Run>(work, work);
  Run& chosen = *chosenRun;
  if (ip[MODEL_SELECTION] == 0) {
    verifier.setRegExp("S[IdS]");
    verifier.verify(m_outputParameters);
    process.forecast(params.get(), m_outputParameters);
    takeRun(process, times, values, errors, chosen);
    if (!writeResultToOutputTable(chosen)) KIB_RAISE(ERR_KIB_TIMESERIES_SIZE);
    const std::size_t columns = m_result->getColumnCount();
    if (columns == 6 || columns == 7) writeIntervalsToOutputTable(chosen, forecastCount);
  } else {
    verifier.setRegExp("SS");
    verifier.verify(m_outputParameters);
    doModelSelection(process, times, values, errors, params.get(), t, forecastCount, chosen);
  }

  if (split) {
    // the chosen run's forecasts of the test part against the test values
    const std::uint64_t k = n - t;
    const std::int64_t L = static_cast<std::int64_t>(chosen.values.size());
    // Finds the output row of the first test value by counting back from the end: with 112 rows,
    // 20 test values and 12 further forecasts, it is row 80. An output too short for that starts
    // at 0, and `q` then limits the comparison to the rows that exist.
    const std::int64_t s = std::max<std::int64_t>(0, L - static_cast<std::int64_t>(k) - forecastCount);
    const std::uint64_t q = std::min<std::uint64_t>(k, static_cast<std::uint64_t>(L - s));
    double sum = 0.0;
    for (std::uint64_t j = 0; j < q; ++j) {
      const double e = chosen.values[static_cast<std::size_t>(s) + j] - test[j];
      sum += e * e;
    }
    // Created here so that it starts at the current end of the table and adds its rows after those
    // of the forecast or selection.
    ForecastRowWriter out(m_outputParameters);
    out.putCount("NUMBER_OF_TRAINING", t);
    out.putCount("NUMBER_OF_TESTING", k);
    out.put("TEST_MSE", q == 0 ? 0.0 : sum / static_cast<double>(q));
  }
}

}  // namespace ZFN_KIB
