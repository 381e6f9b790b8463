#include "TimeSeries/Smooth/MultipleForecastSmoothing.h"

#include <Diagnose/Profiler.h>
#include <array>
#include <limits>
#include <map>
#include <ostream>
#include <string>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/Smooth/ForecastProcess.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace multiple_forecast_impl {

constexpr std::size_t kSlots = 8;
const char* const kSlotNames[kSlots] = {FORECAST_MODEL,     nullptr,           FORECAST_NUMBER_EVALUATIONS,
                                        FORECAST_KIB_ALPHA, FORECAST_KIB_BETA, FORECAST_KIB_GAMMA,
                                        FORECAST_KIB_PHI,   FORECAST_KIB_CYCLE};

struct Slot {
  bool present = false;
  std::string name;
  double value = 0.0;
};

// Everything one group produces; written only by the job of the group. Its
// series in the call's allocator.
struct GroupResult {
  explicit GroupResult(qtk::allocator& allocator) : times(allocator), values(allocator), errors(allocator) {}
  std::string id;
  ForecastTimes times;
  ForecastValues values, errors;
  std::string chosenModel = "NULL";
  std::array<Slot, kSlots> slots;
};
using GroupResults = std::vector<GroupResult, qtk::stl_allocator<GroupResult>>;

// A group's values and parameter rows, in the call's allocator.
struct Series {
  explicit Series(qtk::allocator& allocator) : values(allocator), parameterRows(allocator) {}
  ForecastValues values;
  ForecastTimes parameterRows;  // rows of the caller's parameter table
};
using SeriesMap =
    std::map<std::string, Series, std::less<std::string>, qtk::stl_allocator<std::pair<const std::string, Series>>>;

// (name, value) rows of a forecast output table.
using StatRows = std::vector<std::pair<std::string, double>>;

void readStatRows(const InternalTable* t, StatRows& rows) {
  rows.clear();
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string name;
    double v = std::numeric_limits<double>::quiet_NaN();
    t->getColumn(0)->get(r, name);
    t->getColumn(1)->get(r, v);
    rows.emplace_back(std::move(name), v);
  }
}

void fillSlots(const StatRows& rows, const std::string& measure, GroupResult& g) {
  for (std::size_t s = 0; s < kSlots; ++s) {
    const std::string name = kSlotNames[s] ? kSlotNames[s] : measure;
    Slot& slot = g.slots[s];
    slot = Slot{};
    if (s == 0) {
      slot = Slot{true, name, 0.0};
      continue;
    }
    for (const auto& [n, v] : rows)
      if (n == name) {
        slot = Slot{true, name, v};
        break;
      }
  }
}

InternalTable* newTable(const char* name, std::initializer_list<std::pair<const char*, int>> columns) {
  InternalTable* t = InternalTable::create(name);
  for (const auto& [n, code] : columns) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(code)));
  return t;
}

// The work of one calculateJob: the groups [begin, end) in map order.
class ForecastGroupsJob {
public:
  ForecastGroupsJob(qtk::allocator& allocator, const InternalTable* params, const std::vector<std::string>& ids,
                    const std::vector<const Series*>& series, GroupResults& results, std::uint64_t begin,
                    std::uint64_t end)
      : m_allocator(allocator),
        m_params(params),
        m_ids(ids),
        m_series(series),
        m_results(results),
        m_begin(begin),
        m_end(end) {}
  void runGroups();

private:
  void runGroup(std::uint64_t g, InternalTable* groupParams, InternalTable* outputTable);

  qtk::allocator& m_allocator;
  const InternalTable* m_params;
  const std::vector<std::string>& m_ids;
  const std::vector<const Series*>& m_series;
  GroupResults& m_results;
  std::uint64_t m_begin, m_end;
};

void ForecastGroupsJob::runGroups() {
  qtk::smartptr_handle<InternalTable> groupParams, outputTable;
  groupParams.adopt(newTable("", {{COLUMN_KEYS, KoltTypes::TYPE_STRING},
                                  {COLUMN_INTS, KoltTypes::TYPE_INT},
                                  {COLUMN_DOUBLES, KoltTypes::TYPE_DOUBLE},
                                  {COLUMN_STRINGS, KoltTypes::TYPE_STRING}}));
  outputTable.adopt(
      newTable("OUTPUTTABLE", {{COLUMN_KEYS, KoltTypes::TYPE_STRING}, {COLUMN_DOUBLES, KoltTypes::TYPE_DOUBLE}}));
  for (std::uint64_t g = m_begin; g < m_end; ++g) runGroup(g, groupParams.get(), outputTable.get());
}

void ForecastGroupsJob::runGroup(std::uint64_t g, InternalTable* groupParams, InternalTable* outputTable) {
  const Series& series = *m_series[g];
  GroupResult& result = m_results[g];
  result.id = m_ids[g];
  // the group's rows of the caller's parameter table, NULL cells kept
  groupParams->clear();
  const std::uint64_t rows = series.parameterRows.size();
  groupParams->resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      const ColumnBase* from = m_params->getColumn(c + 1);
      const std::uint64_t row = series.parameterRows[r];
      ColumnBase* to = groupParams->getColumn(c);
      if (from->isNull(row)) continue;
      if (c == 1) {
        std::int32_t v = 0;
        from->get(row, v);
        to->set(r, v);
      } else if (c == 2) {
        double v = 0;
        from->get(row, v);
        to->set(r, v);
      } else {
        std::string v;
        from->get(row, v);
        to->set(r, v);
      }
    }
  if (rows == 0) KIB_RAISE(ERR_KIB_TIMESERIES_LACKOFPARAMETER, "VAL", result.id);
  KibParameters<int> ip(groupParams);
  ip.registerParameter(MODEL_SELECTION, 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<qtk::string> sp(groupParams);
  if (ip[MODEL_SELECTION] == 0)
    sp.registerParameter(ACCURACY_MEASURE, qtk::string(FORECAST_MSE));
  else
    registerSelectionCriterion(sp);
  const std::string measure = sp[ACCURACY_MEASURE].empty()
                                  ? std::string(FORECAST_MSE)
                                  : std::string(sp[ACCURACY_MEASURE].data(), sp[ACCURACY_MEASURE].size());
  // the group's forecast works in the call's allocator
  ForecastTimes times(m_allocator);
  ForecastValues values(m_allocator), errors(m_allocator);
  ForecastProcess process(m_allocator, series.values, times, values, errors);
  StatRows stats;
  if (ip[MODEL_SELECTION] == 0) {
    process.forecast(groupParams, outputTable);
    readStatRows(outputTable, stats);
    result.times.assign(times.begin(), times.end());
    result.values.assign(values.begin(), values.end());
    result.errors.assign(errors.begin(), errors.end());
  } else {
    double best = std::numeric_limits<double>::max();
    bool found = false;
    for (const char* model : {FORECAST_SESM, FORECAST_DESM, FORECAST_TESM}) {
      std::uint64_t row = 0;
      const ColumnBase* names = groupParams->getColumn(0);
      for (row = 0; row < names->size64(); ++row) {
        std::string text;
        if (names->get(row, text) && text == FORECAST_MODEL) break;
      }
      if (row == names->size64()) {
        groupParams->resize(row + 1);
        groupParams->getColumn(0)->set(row, FORECAST_MODEL);
      }
      groupParams->getColumn(3)->set(row, model);
      process.forecast(groupParams, outputTable);
      StatRows run;
      readStatRows(outputTable, run);
      double x = std::numeric_limits<double>::quiet_NaN();
      for (const auto& [n, v] : run)
        if (n == measure) {
          x = v;
          break;
        }
      if (x < best) {
        best = x;
        found = true;
        result.chosenModel = model;
        stats = std::move(run);
        result.times.assign(times.begin(), times.end());
        result.values.assign(values.begin(), values.end());
        result.errors.assign(errors.begin(), errors.end());
      }
    }
    if (!found)
      KIB_RAISE(
          ERR_KIB_FUNCTION_ERROR, "MSG",
          "No model gives a finite " + measure + " for group " + result.id + "; model selection cannot choose one");
  }
  fillSlots(stats, measure, result);
}

}  // namespace multiple_forecast_impl

void MultipleForecastSmoothing::perStartJob(std::vector<std::uint64_t>& starts, std::uint64_t n, std::uint64_t k) {
  const std::uint64_t q = n / k, r = n % k;
  for (std::uint64_t j = 0; j < k; ++j) starts[j] = j < r ? j * (q + 1) : r * (q + 1) + (j - r) * q;
}

void MultipleForecastSmoothing::execute() {
  Diagnose::ProfilerSection profile("Profiling multipleForecastSmoothing function");
  using namespace multiple_forecast_impl;
  KIBSubAllocator sub("KIBMULTIPLEFORECASTSMOOTHINGALLOCATOR");
  KIB_TRACE(TRACE_KIB_MULTIPLEFORECASTSMOOTHING, 3) << "Information: multipleForecastSmoothing::execute() begin";
  TableVerifier verifier("SI[Id]");
  verifier.verify(m_input);
  verifier.setRegExp("SSIdS");
  verifier.verify(m_params);
  verifier.setRegExp("SI[Id][Id]");
  verifier.verify(m_output);
  if (m_input->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(m_input, "DataTable"));
  if (m_params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableNameOr(m_params, "ParameterTable"));
  impl_kib::checkNulls(m_input, tableNameOr(m_input, "DataTable"));
  const std::uint64_t rows = m_input->getColumn(0)->size64();
  for (std::size_t c = 1; c < 3; ++c)
    if (m_input->getColumn(c)->size64() != rows) KIB_RAISE(ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE);
  // a NaN or an infinity would make its group's forecast NaN from there on
  refuseNonFiniteCells(*m_input, 2);

  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(m_input->sort(1, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  SeriesMap groups{qtk::stl_allocator<std::pair<const std::string, Series>>(sub.get())};  // byte-wise order of the ids
  // the rows' values (their lists grow by doubling), then each group's node,
  // id, list and places, asked for before the groups grow, in steps as they
  // are met (as many again as there are, at least 1,024, at most the rows)
  const std::uint64_t sortedRows = sorted->size64();
  const std::string inputName = tableNameOr(m_input, "DataTable");
  kibRequireMemory(sub.get(), 16.0L * static_cast<long double>(sortedRows),
                   "the series of table " + inputName + " (" + std::to_string(sortedRows) + " rows)");
  std::uint64_t askedGroups = 0;
  for (std::uint64_t r = 0; r < sortedRows; ++r) {
    std::string id;
    double v = 0.0;
    sorted->getColumn(0)->get(r, id);
    sorted->getColumn(2)->get(r, v);
    if (groups.size() >= askedGroups && groups.find(id) == groups.end()) {
      const std::uint64_t more = std::min<std::uint64_t>(std::max<std::uint64_t>(groups.size(), 1024), sortedRows - r);
      kibRequireMemory(
          sub.get(),
          (256.0L + sizeof(GroupResult) + 2.0L * static_cast<long double>(id.size())) * static_cast<long double>(more),
          "the series of table " + inputName + " (" + std::to_string(groups.size() + more) + " groups)");
      askedGroups = groups.size() + more;
    }
    groups.try_emplace(id, sub.get()).first->second.values.push_back(v);
  }
  // each group's parameter rows, found once
  for (std::uint64_t r = 0; r < m_params->size64(); ++r) {
    std::string id;
    if (!m_params->getColumn(0)->get(r, id)) continue;
    const auto it = groups.find(id);
    if (it != groups.end()) it->second.parameterRows.push_back(r);
  }
  const std::uint64_t G = groups.size();
  std::vector<std::string> ids;
  std::vector<const Series*> series;
  for (const auto& [id, s] : groups) {
    ids.push_back(id);
    series.push_back(&s);
  }
  std::uint64_t T = static_cast<std::uint64_t>(std::max(1, getSysNumsCore()));
  if (G < T) T = G;
  std::vector<std::uint64_t> starts(T, 0);
  perStartJob(starts, G, T);
  GroupResults results{qtk::stl_allocator<GroupResult>(sub.get())};
  results.reserve(G);
  for (std::uint64_t g = 0; g < G; ++g) results.emplace_back(sub.get());
  // One calculateJob per worker in the parallel context, a lone one too.
  if (T > 0)
    runRanges(T, T, RangeJobTexts{"calculateJob", fixedDetails("")},
              [&](std::uint64_t, std::uint64_t, std::uint64_t j) {
                const std::uint64_t end = j + 1 < T ? starts[j + 1] : G;
                ForecastGroupsJob(sub.get(), m_params, ids, series, results, starts[j], end).runGroups();
              });

  bool selection = false;
  for (const GroupResult& g : results) selection = selection || g.chosenModel != "NULL";
  verifier.setRegExp(selection ? "SSS" : "SS[IdS]");
  verifier.verify(m_outputParameters);
  std::uint64_t row = m_outputParameters->size64();
  for (const GroupResult& g : results)
    for (std::size_t s = 0; s < kSlots; ++s) {
      const Slot& slot = g.slots[s];
      if (!slot.present || (s == 0 && !selection)) continue;
      if (s == 0 && g.chosenModel == "NULL") continue;
      m_outputParameters->getColumn(0)->set(row, g.id);
      m_outputParameters->getColumn(1)->set(row, slot.name);
      if (s == 0)
        m_outputParameters->getColumn(2)->set(row, g.chosenModel);
      else if (selection)
        m_outputParameters->getColumn(2)->set(row, ModelTextWriter::formatDouble(slot.value));
      else
        m_outputParameters->getColumn(2)->set(row, slot.value);
      ++row;
    }
  row = m_output->size64();
  for (const GroupResult& g : results) {
    if (g.times.size() != g.values.size() || g.values.size() != g.errors.size()) KIB_RAISE(ERR_KIB_TIMESERIES_SIZE);
    for (std::size_t k = 0; k < g.values.size(); ++k, ++row) {
      m_output->getColumn(0)->set(row, g.id);
      m_output->getColumn(1)->set(row, static_cast<std::int32_t>(g.times[k]));
      m_output->getColumn(2)->set(row, g.values[k]);
      m_output->getColumn(3)->set(row, g.errors[k]);
    }
  }
}

}  // namespace ZFN_KIB
