/*
 * Forecasts many series held in one table, one for each group ID, in parallel. execute sorts the
 * rows by time, numbers the groups, and lays out their values and parameter rows in flat arrays,
 * group after group. Each worker takes a contiguous range of groups and runs a ForecastProcess for
 * each, or three of them when the model is to be selected. Workers write only to the GroupResult
 * of their own groups; the output tables are filled afterwards by the calling thread, in byte-wise
 * order of the group IDs.
 */
#include "TimeSeries/Smooth/MultipleForecastSmoothing.h"

#include <Diagnose/Profiler.h>
#include <array>
#include <limits>
#include <map>
#include <algorithm>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/Smooth/ForecastProcess.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/TextKeyMap.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace multiple_forecast_impl {

constexpr std::size_t kSlots = 8;
// The order of the names is the order of the rows written for a group. The null entry stands for
// the accuracy measure, whose name is known only once the group's parameters are read.
const char* const kSlotNames[kSlots] = {FORECAST_MODEL,     nullptr,           FORECAST_NUMBER_EVALUATIONS,
                                        FORECAST_KIB_ALPHA, FORECAST_KIB_BETA, FORECAST_KIB_GAMMA,
                                        FORECAST_KIB_PHI,   FORECAST_KIB_CYCLE};

struct Slot {
  // A slot that stays false gives no row in the output.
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
  // The text NULL marks a group that ran without model selection; execute compares against it when
  // it writes the tables.
  std::string chosenModel = "NULL";
  std::array<Slot, kSlots> slots;
};
using GroupResults = std::vector<GroupResult, qtk::stl_allocator<GroupResult>>;

// A group's values and parameter rows: pieces of the call's flat lists of
// every group's values and parameter rows, group after group.
struct Series {
  // Both spans only borrow from the flat lists, which must not grow or move while a job runs.
  std::span<const double> values;
  std::span<const std::uint64_t> parameterRows;  // rows of the caller's parameter table
};

// The rows (or parameter rows) between two polls of the cancel while the
// groups are numbered, ordered and laid out.
constexpr std::uint64_t kRowsBetweenPolls = 65536;

// Each group's number (in order of first appearance) by its id, and the
// groups in byte-wise order of their ids: the index, its nodes and its keys
// in an arena that goes back at once and is never walked to be freed
// (millions of nodes freed one by one took seconds after a cancel).
class GroupNumbers {
  // The transparent order lets the map be searched with a string_view, without building a key
  // string for each row looked up.
  struct TextOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
  };
  using Index =
      std::map<qtk::string, std::uint32_t, TextOrder, qtk::stl_allocator<std::pair<const qtk::string, std::uint32_t>>>;

public:
  explicit GroupNumbers(qtk::allocator& allocator)
      : m_nodes(allocator),
        m_index(*::new (m_nodes.allocate(sizeof(Index), alignof(Index))) Index(Index::allocator_type(m_nodes))) {}
  // The id's number, the next one when it is new.
  std::uint32_t add(std::string_view id) {
    // The position found by lower_bound also serves as the insertion hint, so a new ID costs one
    // search and not two.
    const auto it = m_index.lower_bound(id);
    if (it != m_index.end() && std::string_view(it->first) == id) return it->second;
    // Taken before the insertion, so the numbers run 0, 1, 2 without gaps.
    const auto next = static_cast<std::uint32_t>(m_index.size());
    m_index.emplace_hint(it, textKey(id, m_nodes), next);
    return next;
  }
  // The group of the id; -1 for an id of no group.
  std::int64_t find(std::string_view id) const {
    const auto it = m_index.find(id);
    return it == m_index.end() ? -1 : static_cast<std::int64_t>(it->second);
  }
  std::uint64_t size() const noexcept { return m_index.size(); }
  // Calls `each(id, number)` for the groups in byte-wise order of their ids.
  template <class Each>
  void inOrder(Each&& each) const {
    // Map nodes do not move, so the views handed out stay valid as long as this object lives.
    for (const auto& [id, number] : m_index) each(std::string_view(id), number);
  }

private:
  PrefixTreeArena m_nodes;
  Index& m_index;
};

// (name, value) rows of a forecast output table.
using StatRows = std::vector<std::pair<std::string, double>>;

void readStatRows(const InternalTable* t, StatRows& rows) {
  rows.clear();
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string name;
    // A value that get does not write stays NaN, which can never win the comparison in the model
    // selection.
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
    // The model slot is always marked present, but its text is kept in chosenModel, and execute
    // writes the row only under model selection.
    if (s == 0) {
      slot = Slot{true, name, 0.0};
      continue;
    }
    // The first row with the name wins; a name that the forecast did not report leaves its slot
    // absent.
    for (const auto& [n, v] : rows)
      if (n == name) {
        slot = Slot{true, name, v};
        break;
      }
  }
}

// Returns a raw pointer that the caller has to adopt into a handle.
InternalTable* newTable(const char* name, std::initializer_list<std::pair<const char*, int>> columns) {
  InternalTable* t = InternalTable::create(name);
  for (const auto& [n, code] : columns) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(code)));
  return t;
}

// The work of one calculateJob: the groups [begin, end) in map order.
class ForecastGroupsJob {
public:
  ForecastGroupsJob(qtk::allocator& allocator, const InternalTable* params, const qtk::vector<std::string_view>& ids,
                    const qtk::vector<Series>& series, GroupResults& results, std::uint64_t begin, std::uint64_t end)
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

  // The job keeps references to the data of execute, which has to outlive it.
  qtk::allocator& m_allocator;
  const InternalTable* m_params;
  const qtk::vector<std::string_view>& m_ids;
  const qtk::vector<Series>& m_series;
  GroupResults& m_results;
  std::uint64_t m_begin, m_end;
};

void ForecastGroupsJob::runGroups() {
  // Each job has its own pair of tables, reused from group to group, so no table is shared between
  // threads and none is created per group.
  qtk::smartptr_handle<InternalTable> groupParams, outputTable;
  groupParams.adopt(newTable("", {{COLUMN_KEYS, KoltTypes::TYPE_STRING},
                                  {COLUMN_INTS, KoltTypes::TYPE_INT},
                                  {COLUMN_DOUBLES, KoltTypes::TYPE_DOUBLE},
                                  {COLUMN_STRINGS, KoltTypes::TYPE_STRING}}));
  outputTable.adopt(
      newTable("OUTPUTTABLE", {{COLUMN_KEYS, KoltTypes::TYPE_STRING}, {COLUMN_DOUBLES, KoltTypes::TYPE_DOUBLE}}));
  for (std::uint64_t g = m_begin; g < m_end; ++g) {
    kibPollCancel();
    runGroup(g, groupParams.get(), outputTable.get());
  }
}

// Copies the group's parameter rows into the job's table, runs the forecast once or once per
// candidate model, and stores the series and slots in the group's result. An error raised here is
// not caught, so one bad group is not skipped quietly.
void ForecastGroupsJob::runGroup(std::uint64_t g, InternalTable* groupParams, InternalTable* outputTable) {
  const Series& series = m_series[g];
  GroupResult& result = m_results[g];
  result.id = std::string(m_ids[g]);
  // the group's rows of the caller's parameter table, NULL cells kept
  groupParams->clear();
  const std::uint64_t rows = series.parameterRows.size();
  groupParams->resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      // Column 0 of the caller's table is the group ID, which the group's own table lacks; hence
      // the shift by one.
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
  // Every group in the data needs at least one parameter row of its own; there are no defaults
  // shared between groups. The error names the group.
  if (rows == 0) KIB_RAISE(ERR_KIB_TIMESERIES_LACKOFPARAMETER, "VAL", result.id);
  KibParameters<int> ip(groupParams);
  ip.registerParameter(MODEL_SELECTION, 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<qtk::string> sp(groupParams);
  // MODEL_SELECTION is read first because it decides how the measure is registered: as a free text
  // with MSE as default, or as a selection criterion.
  if (ip[MODEL_SELECTION] == 0)
    sp.registerParameter(ACCURACY_MEASURE, qtk::string(FORECAST_MSE));
  else
    registerSelectionCriterion(sp);
  // A measure given as an empty text counts as MSE, so the lookup by name below has a name to
  // find.
  const std::string measure = sp[ACCURACY_MEASURE].empty()
                                  ? std::string(FORECAST_MSE)
                                  : std::string(sp[ACCURACY_MEASURE].data(), sp[ACCURACY_MEASURE].size());
  // the group's forecast works in the call's allocator
  ForecastTimes times(m_allocator);
  ForecastValues values(m_allocator), errors(m_allocator);
  // The process writes into these three vectors, and they are reused by the next run; a result
  // worth keeping has to be copied out before that.
  ForecastProcess process(m_allocator, series.values, times, values, errors);
  StatRows stats;
  if (ip[MODEL_SELECTION] == 0) {
    process.forecast(groupParams, outputTable);
    readStatRows(outputTable, stats);
    result.times.assign(times.begin(), times.end());
    result.values.assign(values.begin(), values.end());
    result.errors.assign(errors.begin(), errors.end());
  } else {
    // Only a strictly smaller error replaces the best one. Errors of 4.0, 3.5 and 3.5 choose the
    // second model, so a tie goes to the one tried earlier; a NaN or an infinite error is never
    // chosen.
    double best = std::numeric_limits<double>::max();
    bool found = false;
    for (const char* model : {FORECAST_SESM, FORECAST_DESM, FORECAST_TESM}) {
      std::uint64_t row = 0;
      const ColumnBase* names = groupParams->getColumn(0);
      // Looks for a model row to overwrite. The first pass may append one, and the later passes
      // then find it again, so the table grows by at most one row.
      for (row = 0; row < names->size64(); ++row) {
        std::string text;
        if (names->get(row, text) && text == FORECAST_MODEL) break;
      }
      if (row == names->size64()) {
        groupParams->resize(row + 1);
        groupParams->getColumn(0)->set(row, FORECAST_MODEL);
      }
      // Column 3 is the string column, where the model name is passed to the process.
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
    // Without this check the group would go out with empty series and no chosen model.
    if (!found)
      KIB_RAISE(
          ERR_KIB_FUNCTION_ERROR, "MSG",
          "No model gives a finite " + measure + " for group " + result.id + "; model selection cannot choose one");
  }
  // Runs after the choice, so the slots describe the same run as the stored series.
  fillSlots(stats, measure, result);
}

}  // namespace multiple_forecast_impl

// Splits n groups into k contiguous ranges whose sizes differ by at most one, the longer ones
// first. 10 groups over 4 jobs give q = 2 and r = 2, so the starts are 0, 3, 6, 8. k must not be
// 0, and starts needs room for k entries.
void MultipleForecastSmoothing::perStartJob(std::vector<std::uint64_t>& starts, std::uint64_t n, std::uint64_t k) {
  const std::uint64_t q = n / k, r = n % k;
  for (std::uint64_t j = 0; j < k; ++j) starts[j] = j < r ? j * (q + 1) : r * (q + 1) + (j - r) * q;
}

void MultipleForecastSmoothing::execute() {
  Diagnose::ProfilerSection profile("Profiling multipleForecastSmoothing function");
  using namespace multiple_forecast_impl;
  // Declared before the lists, the groups' results and the jobs that use it, so that it outlives
  // them.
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
  // Only the data table is refused for NULL cells; parameter rows normally leave the columns of
  // other types NULL.
  impl_kib::checkNulls(m_input, tableNameOr(m_input, "DataTable"));
  const std::uint64_t rows = m_input->getColumn(0)->size64();
  for (std::size_t c = 1; c < 3; ++c)
    if (m_input->getColumn(c)->size64() != rows) KIB_RAISE(ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE);
  // a NaN or an infinity would make its group's forecast NaN from there on
  refuseNonFiniteCells(*m_input, 2);

  qtk::smartptr_handle<InternalTable> sorted;
  // One sort by time serves all groups: the rows are later dealt out in this order, so each
  // group's values end up in time order.
  sorted.adopt(m_input->sort(1, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  // the groups' numbers, then their byte-wise order of the ids and each
  // group's values and parameter rows laid out group after group: a row's
  // group number and value (and a list of each group's places), then each
  // group's node, id, counts and places, asked for before the groups grow,
  // in steps as they are met (as many again as there are, at least 1,024,
  // at most the rows)
  const std::uint64_t sortedRows = sorted->size64();
  const std::string inputName = tableNameOr(m_input, "DataTable");
  kibRequireMemory(sub.get(), 16.0L * static_cast<long double>(sortedRows),
                   "the series of table " + inputName + " (" + std::to_string(sortedRows) + " rows)");
  GroupNumbers numbers(sub.get());
  qtk::vector<std::uint32_t> groupOfRow{qtk::stl_allocator<std::uint32_t>(sub.get())};
  groupOfRow.reserve(sortedRows);
  std::uint64_t askedGroups = 0;
  std::string id;
  for (std::uint64_t r = 0; r < sortedRows; ++r) {
    if (r % kRowsBetweenPolls == 0) kibPollCancel();
    sorted->getColumn(0)->get(r, id);
    // The cheap comparison comes first: while the allowance lasts, no extra search is made. After
    // that, an ID already known needs no new memory either.
    if (numbers.size() >= askedGroups && numbers.find(id) < 0) {
      // With plenty of rows left, the first request covers 1,024 groups, the next raises the total
      // to 2,048 and then to 4,096. The rows left are the limit, as each can bring at most one new
      // group.
      const std::uint64_t more = std::min<std::uint64_t>(std::max<std::uint64_t>(numbers.size(), 1024), sortedRows - r);
      kibRequireMemory(
          sub.get(),
          (256.0L + sizeof(GroupResult) + 2.0L * static_cast<long double>(id.size())) * static_cast<long double>(more),
          "the series of table " + inputName + " (" + std::to_string(numbers.size() + more) + " groups)");
      askedGroups = numbers.size() + more;
    }
    groupOfRow.push_back(numbers.add(id));
  }
  const std::uint64_t G = numbers.size();
  // the groups in byte-wise order of their ids: each group's place
  qtk::vector<std::uint32_t> placeOf(G, 0, qtk::stl_allocator<std::uint32_t>(sub.get()));
  qtk::vector<std::string_view> ids{qtk::stl_allocator<std::string_view>(sub.get())};
  ids.reserve(G);
  numbers.inOrder([&](std::string_view group, std::uint32_t number) {
    if (ids.size() % kRowsBetweenPolls == 0) kibPollCancel();
    // Turns the number by first appearance into the place in ID order. For the IDs b, a, b the
    // numbers are 0, 1, 0; a gets place 0 and b place 1, so placeOf is {1, 0}.
    placeOf[number] = static_cast<std::uint32_t>(ids.size());
    ids.push_back(group);
  });
  // each group's parameter rows, found once
  qtk::vector<std::uint64_t> parameterGroup{qtk::stl_allocator<std::uint64_t>(sub.get())};
  qtk::vector<std::uint64_t> parameterCount(G + 1, 0, qtk::stl_allocator<std::uint64_t>(sub.get()));
  const std::uint64_t parameterRows = m_params->size64();
  parameterGroup.reserve(parameterRows);
  for (std::uint64_t r = 0; r < parameterRows; ++r) {
    if (r % kRowsBetweenPolls == 0) kibPollCancel();
    const std::int64_t g = m_params->getColumn(0)->get(r, id) ? numbers.find(id) : -1;
    // G, one past the last place, marks a parameter row whose ID is NULL or belongs to no group.
    // Such rows are ignored, not refused.
    parameterGroup.push_back(g < 0 ? G : placeOf[static_cast<std::uint64_t>(g)]);
    if (g >= 0) ++parameterCount[placeOf[static_cast<std::uint64_t>(g)]];
  }
  // the values and the parameter rows of the groups in their order, each
  // group's in the order of its rows
  qtk::vector<std::uint64_t> valueStart(G + 1, 0, qtk::stl_allocator<std::uint64_t>(sub.get()));
  for (std::uint64_t r = 0; r < sortedRows; ++r) {
    if (r % kRowsBetweenPolls == 0) kibPollCancel();
    // Counts are stored one place further on, so that the running sum below turns them into start
    // offsets in the same array.
    ++valueStart[placeOf[groupOfRow[r]] + 1];
  }
  qtk::vector<std::uint64_t> parameterStart(G + 1, 0, qtk::stl_allocator<std::uint64_t>(sub.get()));
  for (std::uint64_t k = 0; k < G; ++k) {
    // Counts of 2 and 3 become the starts 0, 2, 5: group k owns the range from valueStart[k] up to
    // valueStart[k + 1], and the last entry is the total.
    valueStart[k + 1] += valueStart[k];
    parameterStart[k + 1] = parameterStart[k] + parameterCount[k];
  }
  qtk::vector<double> values(sortedRows, 0.0, qtk::stl_allocator<double>(sub.get()));
  qtk::vector<std::uint64_t> parameterList(parameterStart[G], 0, qtk::stl_allocator<std::uint64_t>(sub.get()));
  {
    // The next free position of each group. It is a copy because the starts themselves are still
    // needed to form the spans.
    qtk::vector<std::uint64_t> at(valueStart.begin(), valueStart.end() - 1,
                                  qtk::stl_allocator<std::uint64_t>(sub.get()));
    for (std::uint64_t r = 0; r < sortedRows; ++r) {
      if (r % kRowsBetweenPolls == 0) kibPollCancel();
      double v = 0.0;
      sorted->getColumn(2)->get(r, v);
      // Rows are dealt out in sorted order, so the time order within a group is kept.
      values[at[placeOf[groupOfRow[r]]]++] = v;
    }
    // The same array now serves the parameter rows, which keep the order of the caller's table
    // within a group.
    at.assign(parameterStart.begin(), parameterStart.end() - 1);
    for (std::uint64_t r = 0; r < parameterRows; ++r)
      if (parameterGroup[r] < G) parameterList[at[parameterGroup[r]]++] = r;
  }
  qtk::vector<Series> series{qtk::stl_allocator<Series>(sub.get())};
  series.reserve(G);
  for (std::uint64_t k = 0; k < G; ++k) {
    // From here on the spans point into values and parameterList, so neither may be resized.
    series.push_back(Series{std::span<const double>(values.data() + valueStart[k], valueStart[k + 1] - valueStart[k]),
                            std::span<const std::uint64_t>(parameterList.data() + parameterStart[k],
                                                           parameterStart[k + 1] - parameterStart[k])});
  }
  std::uint64_t T = static_cast<std::uint64_t>(std::max(1, getSysNumsCore()));
  // No more jobs than groups, so each job has at least one. The input is not empty here, hence G
  // and T are at least 1, as perStartJob requires.
  if (G < T) T = G;
  std::vector<std::uint64_t> starts(T, 0);
  perStartJob(starts, G, T);
  GroupResults results{qtk::stl_allocator<GroupResult>(sub.get())};
  results.reserve(G);
  for (std::uint64_t g = 0; g < G; ++g) {
    if (g % kRowsBetweenPolls == 0) kibPollCancel();
    // The results are all created before the jobs start. The vector does not grow while they run,
    // so each job can write to its own elements without a lock.
    results.emplace_back(sub.get());
  }
  // One calculateJob per worker in the parallel context, a lone one too.
  if (T > 0)
    runRanges(T, T, RangeJobTexts{"calculateJob", fixedDetails("")},
              [&](std::uint64_t, std::uint64_t, std::uint64_t j) {
                // The last job has no following start, so its range ends at G.
                const std::uint64_t end = j + 1 < T ? starts[j + 1] : G;
                ForecastGroupsJob(sub.get(), m_params, ids, series, results, starts[j], end).runGroups();
              });

  bool selection = false;
  // One group with a chosen model is enough to switch the whole parameter output to text. The
  // table is therefore verified only now, when its expected layout is known.
  for (const GroupResult& g : results) selection = selection || g.chosenModel != "NULL";
  verifier.setRegExp(selection ? "SSS" : "SS[IdS]");
  verifier.verify(m_outputParameters);
  // Rows are appended after those the table already holds.
  std::uint64_t row = m_outputParameters->size64();
  KibCancelCounter written(kRowsBetweenPolls);
  for (const GroupResult& g : results) {
    written.add(1);
    for (std::size_t s = 0; s < kSlots; ++s) {
      const Slot& slot = g.slots[s];
      if (!slot.present || (s == 0 && !selection)) continue;
      // In a mixed call, a group without selection gets no model row, though its other values are
      // written as text like the rest.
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
  }
  row = m_output->size64();
  for (const GroupResult& g : results) {
    written.add(1 + g.values.size());
    // Checked before the group's rows are written, since the loop below reads the three series
    // with one index.
    if (g.times.size() != g.values.size() || g.values.size() != g.errors.size()) KIB_RAISE(ERR_KIB_TIMESERIES_SIZE);
    for (std::size_t k = 0; k < g.values.size(); ++k, ++row) {
      m_output->getColumn(0)->set(row, g.id);
      // The output column is an integer one, so the time index is narrowed here.
      m_output->getColumn(1)->set(row, static_cast<std::int32_t>(g.times[k]));
      m_output->getColumn(2)->set(row, g.values[k]);
      m_output->getColumn(3)->set(row, g.errors[k]);
    }
  }
}

}  // namespace ZFN_KIB
