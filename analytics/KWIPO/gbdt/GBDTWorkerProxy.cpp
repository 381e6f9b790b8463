/*
 * Runs one step of a distributed boosting run on one partition; the STEP control parameter names
 * the step, and the state between calls is found by a key made of the run's UUID and the
 * partition. LOAD reads the table into typed columns, REFINE swaps categories for codes and
 * reports medians and modes, REPLACE_NULL fills the gaps, and INIT moves the columns into a worker
 * and frees the loaded data. The remaining steps but FINALIZE, which deletes the state, need that
 * worker. They turn rows of the argument table into requests and write the worker's answers, if
 * there are any, as rows of the result table. Data that outlive a call sit in the state's
 * allocator, scratch data mostly in the call's own.
 */
#include "KWIPO/gbdt/GBDTWorkerProxy.h"

#include <qtk/containers.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Utilities/Kits/PartitionStepCycle.h"
#include "Utilities/StatisticKernels/OrderSelection.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Callers rely on this not returning: the statements after a failed check use the value that was
// checked.
[[noreturn]] void workerError(const std::string& msg) { KIB_RAISE(ERR_KIB_KWIPO_GBDT_WORKER, "MSG", msg); }

// The text is copied out because the parameter object ends with this call.
std::string stringParameter(const InternalTable* control, const char* name) {
  KibParameters<qtk::string> sp(control);
  sp.registerParameter(name);
  const qtk::string& v = sp[name];
  return std::string(v.data(), v.size());
}

// The value is read as an int and only then widened, so SEED, SIZE and the like carry no more than
// an int's range.
std::int64_t intParameter(const InternalTable* control, const char* name) {
  KibParameters<int> ip(control);
  ip.registerParameter(name);
  return ip[name];
}

double doubleParameter(const InternalTable* control, const char* name) {
  KibParameters<double> dp(control);
  dp.registerParameter(name);
  return dp[name];
}

std::string columnName(const ColumnBase* c) {
  const auto& n = c->getName();
  return std::string(n.data(), n.size());
}

// Relies on the dependent column being the last one, where BuildSemiData puts it; the columns must
// not be empty.
bool isClassification(const SemiData& d) { return isCategorical(d.columns.back().kind); }

}  // namespace

// Takes the half-open range b .. e of idx, which must be non-empty and already ordered by value.
// For b = 2, e = 5 the middle is m = 3 and its value is returned; for b = 2, e = 6 it is m = 4,
// and the values at positions 3 and 4 are averaged.
double WorkerProxy::GetMedian(std::span<const std::uint64_t> idx, std::span<const double> values, std::size_t b,
                              std::size_t e) {
  const std::size_t m = (b + e) / 2;
  if ((e - b) % 2 == 1) return values[idx[m]];
  return (values[idx[m]] + values[idx[m - 1]]) * 0.5;
}

// For arguments that must be there: an empty cell ends the step. Optional cells are read through
// m_argColumns directly, whose false return the caller handles.
std::int64_t WorkerProxy::argInt(std::size_t col, std::uint64_t row) const {
  std::int64_t v = 0;
  if (!m_argColumns.getInt(col, row, v))
    workerError("argument row " + std::to_string(row) + " has no value in column COL_" + std::to_string(col));
  return v;
}

// With bound 3 the values 0, 1 and 2 pass. A bound of 0 rejects every value, and the message then
// reads 0 .. -1, which is why the bound is made signed before 1 is taken off.
std::uint64_t WorkerProxy::argIndex(std::size_t col, std::uint64_t row, std::uint64_t bound, const char* what) const {
  const std::int64_t v = argInt(col, row);
  if (v < 0 || static_cast<std::uint64_t>(v) >= bound)
    workerError(std::string("argument row ") + std::to_string(row) + " names " + what + " " + std::to_string(v) +
                ", outside 0 .. " + std::to_string(static_cast<std::int64_t>(bound) - 1));
  return static_cast<std::uint64_t>(v);
}

// Checks the order of the steps against what the state holds and then dispatches. Before INIT the
// state has data and no worker, after it a worker and no data.
void WorkerProxy::execute() {
  KIBSubAllocator sub("ZFN_KIB_KWIPO_GBDT_WORKER");
  // Points into sub, so nothing allocated from it may be kept in the state: it ends with this
  // call.
  m_allocator = &sub.get();
  const std::string step = stringParameter(m_control, "STEP");
  const std::string uuid = stringParameter(m_control, "UUID");
  m_partition = partitionOfRun(m_base, uuid, &ZFN_KIB__ERR_KIB_KWIPO_GBDT_WORKER);
  m_key = partitionStateKey(uuid, m_partition);
  // The steps write to result columns 0 to 9 by number without checking again; this is the one
  // place where the width is tested.
  if (m_result == nullptr || m_result->getColumnCount() < 10) workerError("the result table needs ten columns");
  // LOAD is handled apart from the other steps because it creates the state that they look up.
  if (step == "LOAD") {
    ZFNStateExclusivePtr<State> handle = m_base.CreateState<State>(m_key, kStateDescription, sub.get());
    if (!handle.IsValid()) workerError("the state " + m_key + " cannot be created");
    qtk::allocator& a = handle.allocator();
    auto* state = new (a.allocate(sizeof(State), alignof(State) < 16 ? 16 : alignof(State))) State(a);
    // Until attach succeeds the object is ours: it was built by placement new, so it has to be
    // destroyed and its memory given back by hand, in that order.
    if (!handle.attach(state)) {
      state->~State();
      a.deallocate(state);
      workerError("the state " + m_key + " cannot be created");
    }
    BuildSemiData(*state);
    return;
  }
  static const std::set<std::string> known = {
      "REFINE",        "REPLACE_NULL",  "INIT",  "INIT_ITERATION", "GEN_SUMMARIES_BY_SIZE",
      "GEN_CONT_BINS", "GEN_CATE_BINS", "SPLIT", "ASSIGN_WEIGHTS", "CONFUSION_MATRIX",
      "FINALIZE"};
  // Tested before the state is looked up, so a misspelt step is reported as such. It also lets the
  // last branch of the dispatch below stand for CONFUSION_MATRIX without naming it.
  if (!known.count(step)) workerError("invalid command");
  ZFNStateExclusivePtr<State> handle = m_base.GetStateExclusive<State>(m_key);
  // Comes before the test for a missing state, so that finalizing a partition without a state, or
  // finalizing twice, succeeds quietly.
  if (step == "FINALIZE") {
    if (handle.IsValid() && handle.get() != nullptr) m_base.DeleteState(handle);
    return;
  }
  if (!handle.IsValid() || handle.get() == nullptr) workerError("there is no state " + m_key);
  State& state = *handle;
  if (step == "REFINE" || step == "REPLACE_NULL") {
    if (!state.data) workerError(step + " after INIT");
    if (step == "REFINE") {
      // REFINE overwrites integer categories with their codes in place, so a second run would look
      // up codes as if they were the original values.
      if (state.data->refined) workerError("a second REFINE");
      RefineSemiData(*state.data);
    } else {
      // Needs the category counts that REFINE sets, and may run only once because it drops columns
      // and so shifts the column numbers its arguments use.
      if (!state.data->refined || state.data->replaced) workerError("REPLACE_NULL out of order");
      ReplaceNull(*state.data);
    }
    return;
  }
  if (step == "INIT") {
    Init(state);
    return;
  }
  if (!state.worker) workerError(step + " before INIT");
  WorkerBase& w = *state.worker;
  // Must be a named object so that it lasts until the chosen step has returned. Declared after
  // sub, it is destroyed before the allocator it was given.
  const WorkerBase::Step inCall(w, sub.get());
  if (step == "INIT_ITERATION")
    InitIteration(w);
  else if (step == "GEN_SUMMARIES_BY_SIZE")
    GenSummaries(w);
  else if (step == "GEN_CONT_BINS")
    GenContBins(w);
  else if (step == "GEN_CATE_BINS")
    GenCateBins(w, handle.allocator());
  else if (step == "SPLIT")
    Split(w);
  else if (step == "ASSIGN_WEIGHTS")
    AssignWeights(w);
  else
    Confusion(w);
}

// Writes, per column, one INFO row (number, kind, name) followed by one ENUM row per distinct
// category, and at the end one INST_NUM row. Integer categories go to result column 1, text ones
// to column 7.
void WorkerProxy::BuildSemiData(State& state) {
  const bool hasId = intParameter(m_control, "HAS_ID") != 0;
  std::vector<std::size_t> cols(m_data->getColumnCount());
  std::iota(cols.begin(), cols.end(), std::size_t{0});
  // The ID column is taken to be the first one. From here on cols maps the step's own column
  // numbers to those of the table.
  if (hasId && !cols.empty()) cols.erase(cols.begin());
  KibParameters<qtk::string> sp(m_control);
  if (sp.registerParameterVec("DEPENDENT_VARIABLE")) {
    const qtk::string& dv = sp["DEPENDENT_VARIABLE"];
    const std::string dependent(dv.data(), dv.size());
    for (std::size_t i = 0; i < cols.size(); ++i)
      if (columnName(m_data->getColumn(cols[i])) == dependent) {
        // Moves the dependent column to the end and keeps the others in order: columns 1 2 3 4
        // with the dependent at position 1 become 1 3 4 2. Without a match the last column stays
        // the dependent one.
        std::rotate(cols.begin() + static_cast<std::ptrdiff_t>(i), cols.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    cols.end());
        break;
      }
  }
  std::set<std::string> categorical;
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE"))
    for (const auto& v : sp.getParameterVec("CATEGORICAL_VARIABLE")) categorical.emplace(v.data(), v.size());

  const std::uint64_t n = m_data->size64();
  // asked for before it is read: per column a value or code and a null mark
  // of every row in the state, and a column's cells read at once, beside the
  // rows kept, in the call's allocator
  qtk::allocator& held = state.allocator();
  // Nine bytes are a value and its null mark, sixteen a cell read at once and a kept row's number:
  // 1000 rows of 5 columns ask for 1000 * (45 + 16) = 61000 bytes. The product is formed in long
  // double so that it cannot wrap around.
  kibRequireMemory(held, static_cast<long double>(n) * (static_cast<long double>(cols.size()) * 9.0L + 16.0L),
                   "the data of a distributed boosting partition");
  qtk::smart_ptr<SemiData> d = qtk::smart_ptr<SemiData>::make(held, held);
  qtk::vector<std::uint64_t> rows(*m_allocator);
  rows.reserve(n);
  if (!cols.empty()) {
    const ColumnBase* dep = m_data->getColumn(cols.back());
    // Rows without a dependent value are left out for good, so later steps can read the label
    // without a null test. The size test covers a column shorter than the table.
    for (std::uint64_t r = 0; r < n; ++r)
      if (r < dep->size64() && dep->isValid(r)) rows.push_back(r);
  }
  d->rowCount = rows.size();
  using Codes = std::set<std::int32_t, std::less<>, qtk::stl_allocator<std::int32_t>>;
  // Ordered sets, so that the ENUM rows come out in ascending order and without duplicates.
  std::vector<Codes> ints(cols.size(), Codes(*m_allocator));
  std::vector<std::set<std::string>> texts(cols.size());
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const ColumnBase* c = m_data->getColumn(cols[i]);
    SemiData::Column col(held);
    col.name = columnName(c);
    const int type = c->getValueType();
    // The list of categorical variables matters for integer columns only: a double column named
    // there stays continuous, and a column of another type is treated as text.
    col.kind = type == KoltTypes::TYPE_INT      ? (categorical.count(col.name) ? kCateInt : kContInt)
               : type == KoltTypes::TYPE_DOUBLE ? kContDouble
                                                : kCateText;
    col.nulls.assign(rows.size(), 0);
    // a number column's cells read at once where the column gives them so
    // (the same values as cell by cell), else cell by cell
    KoltUtils::BitVector missing;
    qtk::vector<std::int32_t> intCells(*m_allocator);
    qtk::vector<double> doubleCells(*m_allocator);
    bool atOnce = false;
    if (col.kind == kCateInt) {
      intCells.resize(n);
      // On false nothing read here is used, and the loop below fetches the cells one at a time.
      atOnce = c->getNative(0, n, intCells.data(), sizeof(std::int32_t), missing);
    } else if (col.kind != kCateText) {
      doubleCells.resize(n);
      atOnce = c->getNative(0, n, doubleCells.data(), sizeof(double), missing);
    }
    if (col.kind == kCateText) col.text.reserve(rows.size());
    if (col.kind == kCateText || col.kind == kCateInt)
      col.cate.reserve(rows.size());
    else
      col.cont.reserve(rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const std::uint64_t r = rows[j];
      // The cells and marks read at once are indexed by the table's row r, while the stored column
      // is indexed by the kept row j. If rows 0 and 2 are kept, j = 1 reads cell 2.
      const bool valid = atOnce ? !missing.test(r) : r < c->size64() && c->isValid(r);
      col.nulls[j] = valid ? 0 : 1;
      if (col.kind == kCateText) {
        std::string s;
        if (valid) c->get(r, s);
        if (valid) texts[i].insert(s);
        col.text.emplace_back(s.data(), s.size(), held);
        // A placeholder that keeps cate as long as the rows; REFINE puts the real code here.
        col.cate.push_back(0);
      } else if (col.kind == kCateInt) {
        std::int32_t v = 0;
        if (valid && atOnce) v = intCells[r];
        if (valid && !atOnce) c->get(r, v);
        if (valid) ints[i].insert(v);
        // A null is stored as 0 just like a real 0, so only the null mark tells them apart.
        col.cate.push_back(valid ? v : 0);
      } else {
        double v = 0;
        if (valid && atOnce) v = doubleCells[r];
        if (valid && !atOnce) c->get(r, v);
        col.cont.push_back(valid ? v : 0.0);
      }
    }
    d->columns.push_back(std::move(col));
  }
  for (std::size_t i = 0; i < d->columns.size(); ++i) {
    const auto& col = d->columns[i];
    std::uint64_t row = appendRow(m_result);
    setInt(m_result, 0, row, static_cast<std::int64_t>(i));
    setInt(m_result, 1, row, col.kind);
    setText(m_result, 7, row, col.name);
    setText(m_result, 8, row, "INFO");
    for (const std::int32_t v : ints[i]) {
      row = appendRow(m_result);
      setInt(m_result, 0, row, static_cast<std::int64_t>(i));
      setInt(m_result, 1, row, v);
      setText(m_result, 8, row, "ENUM");
    }
    for (const std::string& v : texts[i]) {
      row = appendRow(m_result);
      setInt(m_result, 0, row, static_cast<std::int64_t>(i));
      setText(m_result, 7, row, v);
      setText(m_result, 8, row, "ENUM");
    }
  }
  const std::uint64_t row = appendRow(m_result);
  // The number of kept rows, which is smaller than the table's when labels are missing.
  setInt(m_result, 1, row, static_cast<std::int64_t>(d->rowCount));
  setText(m_result, 8, row, "INST_NUM");
  // Set last: a load that fails earlier leaves no data behind, and the later steps then refuse to
  // run.
  state.data = std::move(d);
}

namespace {

// The result rows of a continuous column's medians (one per class in
// ascending class order, or one of all rows), each the middle value or the
// mean of the two middle values of the class's non-null rows, found by
// selection rather than a sort (the same values). False, nothing written,
// when the column holds a NaN or a negative zero, or the classes span too
// wide a range of codes: the caller sorts then.
bool continuousMedians(bool classification, const SemiData::Column& dep, const SemiData::Column& col,
                       std::span<const std::uint64_t> idx, qtk::allocator& work, InternalTable* result, std::size_t c) {
  // One bucket is made per code between the lowest and the highest, used or not, so a few
  // far-apart codes could otherwise ask for a huge array.
  constexpr std::int64_t kWidestClassRange = 1 << 16;
  std::int64_t lowest = 0, highest = 0;
  for (std::size_t i = 0; i < idx.size(); ++i) {
    // a sort keeps equal values in row order, a selection may not: a
    // negative zero (equal to 0, printed apart) goes to the sort as well
    const double x = col.cont[idx[i]];
    // A NaN compares false with every number, which breaks the ordering nth_element depends on.
    if (std::isnan(x) || (x == 0.0 && std::signbit(x))) return false;
    const std::int64_t k = classification ? dep.cate[idx[i]] : 0;
    lowest = i == 0 ? k : std::min(lowest, k);
    highest = i == 0 ? k : std::max(highest, k);
  }
  // Codes 0 to 65535 differ by 65535 and pass with 65536 buckets; a difference of 65536 is
  // refused.
  if (highest - lowest >= kWidestClassRange) return false;
  // Buckets are shifted by the lowest code: for classes 3 and 5 there are three, and the one for 4
  // stays empty and is skipped below.
  std::vector<qtk::vector<double>> values(static_cast<std::size_t>(highest - lowest + 1), qtk::vector<double>(work));
  for (const std::uint64_t r : idx)
    values[static_cast<std::size_t>((classification ? dep.cate[r] : 0) - lowest)].push_back(col.cont[r]);
  for (std::size_t k = 0; k < values.size(); ++k) {
    qtk::vector<double>& v = values[k];
    if (v.empty()) continue;
    const auto m = static_cast<std::ptrdiff_t>(v.size() / 2);
    // Afterwards position m holds the value a sort would put there and nothing before it is
    // larger, so for an even count the lower middle value is the maximum of the front part. For 4
    // 1 3 2, m = 2 gives 3, the front holds 1 and 2, and the median is 2.5.
    std::nth_element(v.begin(), v.begin() + m, v.end());
    double median = v[static_cast<std::size_t>(m)];
    if (v.size() % 2 == 0) median = (median + *std::max_element(v.begin(), v.begin() + m)) * 0.5;
    const std::uint64_t row = appendRow(result);
    setInt(result, 0, row, static_cast<std::int64_t>(c));
    if (classification) setInt(result, 2, row, static_cast<std::int64_t>(k) + lowest);
    setDouble(result, 3, row, median);
  }
  return true;
}

}  // namespace

// Argument rows give a column, a code and the category it stands for, integer in column 2 or text
// in column 6. Once the codes are in place, each column but the dependent one is summed up per
// class by its median or its most frequent code, the raw material for replacing nulls.
void WorkerProxy::RefineSemiData(SemiData& d) {
  const std::size_t C = d.columns.size();
  std::vector<std::map<std::int32_t, std::int32_t>> intCode(C);
  std::vector<std::map<std::string, std::int32_t, std::less<>>> textCode(C);
  qtk::vector<char> got(C, 0, *m_allocator);
  const std::uint64_t rows = m_args->size64();
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t c = argIndex(0, r, C, "column");
    const std::int64_t j = argInt(1, r);
    // A code is held against the length of the whole list, not against its column's share of it:
    // seven argument rows allow codes 0 to 6.
    if (j < 0 || static_cast<std::uint64_t>(j) >= rows)
      workerError("argument row " + std::to_string(r) + " gives the code " + std::to_string(j) + ", outside the list");
    if (!isCategorical(d.columns[c].kind))
      workerError("argument row " + std::to_string(r) + " names a continuous column");
    got[c] = 1;
    std::int64_t v = 0;
    std::string s;
    if (m_argColumns.getInt(2, r, v))
      intCode[c][static_cast<std::int32_t>(v)] = static_cast<std::int32_t>(j);
    else if (getText(m_args, 6, r, s))
      textCode[c][s] = static_cast<std::int32_t>(j);
    else
      workerError("argument row " + std::to_string(r) + " has neither an integer nor a text category");
  }
  // the new codes first, so that a failing step changes nothing
  std::vector<qtk::vector<std::int32_t>> codes(C);
  std::vector<std::uint64_t> counts(C, 0);
  for (std::size_t c = 0; c < C; ++c) {
    const SemiData::Column& col = d.columns[c];
    if (!isCategorical(col.kind)) continue;
    // A column without an argument row, or a value without a recorded code,
    // misses its key: the host map's out-of-range error.
    if (!got[c]) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
    codes[c] = qtk::vector<std::int32_t>(col.cate);  // in the column's allocator
    for (std::uint64_t r = 0; r < d.rowCount; ++r) {
      // Null rows keep the placeholder code 0 until REPLACE_NULL fills them.
      if (col.nulls[r]) continue;
      if (col.kind == kCateInt) {
        const auto it = intCode[c].find(col.cate[r]);
        if (it == intCode[c].end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
        codes[c][r] = it->second;
      } else {
        // The map's transparent comparison takes the view as it is, which saves building a string
        // for every row.
        const auto it = textCode[c].find(std::string_view(col.text[r]));
        if (it == textCode[c].end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
        codes[c][r] = it->second;
      }
    }
    std::int32_t largest = -1;
    for (const auto& [v, code] : intCode[c]) largest = std::max(largest, code);
    for (const auto& [v, code] : textCode[c]) largest = std::max(largest, code);
    // The largest code plus one, not the number of distinct categories: codes 0, 1 and 4 give 5,
    // so that every code is a valid index below the count.
    counts[c] = static_cast<std::uint64_t>(largest + 1);
  }
  for (std::size_t c = 0; c < C; ++c)
    if (isCategorical(d.columns[c].kind)) {
      d.columns[c].cate = std::move(codes[c]);
      d.columns[c].categoryCount = counts[c];
    }
  // The codes are in place from here, so the mark is set at once, before the result rows are
  // written.
  d.refined = true;
  const bool classification = isClassification(d);
  const SemiData::Column& dep = d.columns.back();
  // Written as c + 1 < C to leave out the dependent column without subtracting from an unsigned
  // number.
  for (std::size_t c = 0; c + 1 < C; ++c) {
    const SemiData::Column& col = d.columns[c];
    qtk::vector<std::uint64_t> idx(*m_allocator);
    idx.reserve(d.rowCount);
    for (std::uint64_t r = 0; r < d.rowCount; ++r)
      if (!col.nulls[r]) idx.push_back(r);
    // A column that is null in all rows of this partition contributes no result row.
    if (idx.empty()) continue;
    // Reads the label after recoding, so classes are reported by their new codes. Without
    // classification all rows fall into class 0 and the label's codes are not touched.
    auto cls = [&](std::uint64_t r) { return classification ? dep.cate[r] : 0; };
    if (!isCategorical(col.kind) && continuousMedians(classification, dep, col, idx, *m_allocator, m_result, c)) {
      // the medians by selection
    } else if (!isCategorical(col.kind)) {
      // a NaN after every number, as the presorted lists place it
      std::stable_sort(idx.begin(), idx.end(), [&](std::uint64_t a, std::uint64_t b) {
        return cls(a) != cls(b) ? cls(a) < cls(b) : STAT::lessNanLast(col.cont[a], col.cont[b]);
      });
      // The sort has made each class one run b .. e. The run holds at least the element at b, so
      // GetMedian gets a non-empty range and the loop moves on.
      for (std::size_t b = 0; b < idx.size();) {
        std::size_t e = b;
        while (e < idx.size() && cls(idx[e]) == cls(idx[b])) ++e;
        const std::uint64_t row = appendRow(m_result);
        setInt(m_result, 0, row, static_cast<std::int64_t>(c));
        if (classification) setInt(m_result, 2, row, cls(idx[b]));
        setDouble(m_result, 3, row, GetMedian(idx, col.cont, b, e));
        b = e;
      }
    } else {
      // Ordering by class and then by code puts equal codes side by side, so counting them is a
      // matter of measuring runs.
      std::stable_sort(idx.begin(), idx.end(), [&](std::uint64_t a, std::uint64_t b) {
        return cls(a) != cls(b) ? cls(a) < cls(b) : col.cate[a] < col.cate[b];
      });
      for (std::size_t b = 0; b < idx.size();) {
        std::size_t e = b;
        while (e < idx.size() && cls(idx[e]) == cls(idx[b])) ++e;
        std::int32_t best = col.cate[idx[b]];
        std::size_t bestRun = 0;
        for (std::size_t s = b; s < e;) {
          std::size_t t = s;
          while (t < e && col.cate[idx[t]] == col.cate[idx[s]]) ++t;
          // The strict comparison leaves a tie with the smaller code: for codes 1 1 4 4 6 the runs
          // are 2, 2 and 1, and code 1 is reported with 2.
          if (t - s > bestRun) {
            bestRun = t - s;
            best = col.cate[idx[s]];
          }
          s = t;
        }
        const std::uint64_t row = appendRow(m_result);
        setInt(m_result, 0, row, static_cast<std::int64_t>(c));
        setInt(m_result, 1, row, best);
        if (classification) setInt(m_result, 2, row, cls(idx[b]));
        // The size of the winning run goes along with the code; rows for continuous columns leave
        // this cell unset.
        setInt(m_result, 9, row, static_cast<std::int64_t>(bestRun));
        b = e;
      }
    }
  }
}

// Argument rows give a column, a class (0 when there is no classification) and the replacement, a
// code in column 2 or a number in column 5. All of them are checked before any column is changed.
void WorkerProxy::ReplaceNull(SemiData& d) {
  const std::size_t C = d.columns.size();
  if (C == 0) workerError("REPLACE_NULL without columns");
  std::vector<std::map<std::int64_t, double>> values(C - 1);
  for (std::uint64_t r = 0; r < m_args->size64(); ++r) {
    // The bound C - 1 keeps the dependent column from being named here.
    const std::uint64_t c = argIndex(0, r, C - 1, "column");
    const std::int64_t key = argInt(1, r);
    double v = 0;
    if (isCategorical(d.columns[c].kind)) {
      // The bound is at least 1, so code 0 is accepted even for a column without categories.
      const std::uint64_t code =
          argIndex(2, r, std::max<std::uint64_t>(d.columns[c].categoryCount, 1), "category code");
      v = static_cast<double>(code);
    } else if (!m_argColumns.getDouble(5, r, v)) {
      workerError("argument row " + std::to_string(r) + " has no replacement value");
    }
    // A later argument row for the same column and class replaces the earlier one.
    values[c][key] = v;
  }
  const SemiData::Column& dep = d.columns.back();
  const bool classification = isClassification(d);
  for (std::size_t c = 0; c + 1 < C; ++c) {
    SemiData::Column& col = d.columns[c];
    // A column without any replacement row is dropped, whether or not it has nulls here.
    col.dropped = values[c].empty();
    if (col.dropped) continue;
    for (std::uint64_t r = 0; r < d.rowCount; ++r) {
      if (!col.nulls[r]) continue;
      const auto it = values[c].find(classification ? dep.cate[r] : 0);
      // A class the arguments do not mention gets 0, as a number or as a code.
      const double v = it == values[c].end() ? 0.0 : it->second;
      if (isCategorical(col.kind))
        col.cate[r] = static_cast<std::int32_t>(v);
      else
        col.cont[r] = v;
    }
  }
  // Columns behind a dropped one move up: if column 1 of 0, 1, 2 goes, the old 2 becomes 1. INIT
  // hands the columns over in this new numbering.
  qtk::vector<SemiData::Column> kept(d.columns.get_allocator());
  for (auto& col : d.columns)
    if (!col.dropped) kept.push_back(std::move(col));
  d.columns = std::move(kept);
  d.replaced = true;
}

// Builds the worker from the loaded columns. The steps run as checks, then the memory request,
// then the move, because the moved columns cannot be read again.
void WorkerProxy::Init(State& state) {
  // INIT itself empties the data, so an existing worker tells a repeated INIT from one without a
  // completed load.
  if (!state.data) workerError(state.worker ? "a second INIT" : "INIT without loaded data");
  if (!state.data->replaced) workerError("INIT before REPLACE_NULL");
  const std::int64_t K = intParameter(m_control, "DEPD_VAR_NUM");
  const std::int64_t task = intParameter(m_control, "TASK_TYPE");
  const double initScore = doubleParameter(m_control, "INIT_SCORE");
  if (task < 1 || task > 3) workerError("invalid TASK_TYPE " + std::to_string(task));
  // Task 3 needs at least two dependent dimensions; tasks 1 and 2 take exactly one.
  if (K < 1 || (task != 3 && K != 1) || (task == 3 && K < 2))
    workerError("DEPD_VAR_NUM " + std::to_string(K) + " does not fit TASK_TYPE " + std::to_string(task));
  // Phrased as a negated range so that a NaN is refused too.
  if (task == 2 && !(initScore > 0 && initScore < 1)) workerError("INIT_SCORE must lie in (0, 1) for TASK_TYPE 2");
  SemiData& d = *state.data;
  // every check before the loaded data move into the worker
  if (d.columns.empty()) workerError("INIT without columns");
  const SemiData::Column& label = d.columns.back();
  // Both sides are truth values, and equality is the error: task 1 with a categorical label, or
  // task 2 or 3 with a continuous one.
  if ((task == 1) == isCategorical(label.kind))
    workerError("TASK_TYPE " + std::to_string(task) + " needs a " + (task == 1 ? "continuous" : "categorical") +
                " dependent column");
  if (task != 1) {
    // Task 2 has K = 1 but two classes, so its valid codes are 0 and 1 and K cannot serve as the
    // bound.
    const std::uint64_t classes = task == 2 ? 2 : static_cast<std::uint64_t>(K);
    for (std::uint64_t r = 0; r < d.rowCount; ++r)
      if (label.cate[r] < 0 || static_cast<std::uint64_t>(label.cate[r]) >= classes)
        workerError("a class code outside the " + std::to_string(classes) + " classes of the run");
  }
  // the worker and its arrays in the state's allocator, asked for first:
  // the categorical codes' copy, the sample marks, K rows' orders, scores
  // and gradient pairs, beside the arrays its columns take
  qtk::allocator& held = state.allocator();
  WorkerColumns wc(held);
  wc.rowCount = d.rowCount;
  std::uint64_t categorical = 0;
  for (const auto& col : d.columns) categorical += isCategorical(col.kind) ? 1 : 0;
  {
    // Carries only the kinds and the row count, which lets the worker's needs be worked out before
    // any real column is copied.
    WorkerColumns shape(*m_allocator);
    shape.rowCount = d.rowCount;
    for (const auto& col : d.columns) shape.kinds.push_back(col.kind);
    // With 3 categorical columns and K = 1 this is 12 + 8 + 32 = 52 bytes per row, on top of the
    // working set.
    const long double perRow =
        4.0L * static_cast<long double>(categorical) + 8.0L + 32.0L * static_cast<long double>(K);
    kibRequireMemory(
        held,
        static_cast<long double>(WorkerBase::workingSetBytes(shape)) + perRow * static_cast<long double>(d.rowCount),
        "the boosting state of a distributed boosting partition");
  }
  for (auto& col : d.columns) {
    wc.kinds.push_back(col.kind);
    if (isCategorical(col.kind)) {
      // Both lists get an entry for every column, an empty one where the kind does not match, so
      // that a column has the same index in cate, cont and kinds.
      wc.cate.emplace_back(col.cate.begin(), col.cate.end(), held);
      wc.cont.emplace_back(held);
    } else {
      // Continuous values are moved rather than copied, which is why the memory request counts
      // only the codes.
      wc.cont.push_back(std::move(col.cont));
      wc.cate.emplace_back(held);
    }
  }
  qtk::smart_ptr<WorkerBase> w = WorkerBase::create(task, std::move(wc), held, m_allocator);
  w->Init(static_cast<std::uint64_t>(K), initScore);
  state.worker = std::move(w);
  // Frees the loaded columns, and marks INIT as done for the checks in execute.
  state.data.reset();
}

// Writes one row per entry of the returned sums, with its pair in columns 3 and 4, and a closing
// row with the sample size.
void WorkerProxy::InitIteration(WorkerBase& w) {
  const std::int64_t seed = intParameter(m_control, "SEED");
  const double rate = doubleParameter(m_control, "ROW_SAMPLE_RATE");
  if (!(rate >= 0 && rate <= 1)) workerError("ROW_SAMPLE_RATE outside 0 .. 1");
  // The fraction is cut off: 1005 rows at a rate of 0.1 give 100, and 9 rows give 0.
  const auto n = static_cast<std::uint64_t>(static_cast<double>(w.rowCount()) * rate);
  const auto sums = w.InitIteration(n, static_cast<std::uint64_t>(seed));
  for (std::size_t t = 0; t < sums.size(); ++t) {
    const std::uint64_t row = appendRow(m_result);
    setInt(m_result, 0, row, static_cast<std::int64_t>(t));
    setDouble(m_result, 3, row, sums[t].first);
    setDouble(m_result, 4, row, sums[t].second);
  }
  const std::uint64_t row = appendRow(m_result);
  // The number -1 cannot be an entry's index, so it marks the sample size row.
  setInt(m_result, 0, row, -1);
  setInt(m_result, 1, row, static_cast<std::int64_t>(n));
}

// Answers each request with a block of rows told apart by the tag in column 2: -1 for eps, -2 for
// the total, and 0 upwards for the fragments.
void WorkerProxy::GenSummaries(const WorkerBase& w) {
  const std::int64_t size = intParameter(m_control, "SIZE");
  if (size < 0) workerError("a negative SIZE");
  const std::uint64_t rows = m_args->size64();
  std::vector<SummaryRequest> requests(rows);
  qtk::vector<char> seen(rows, 0, *m_allocator);
  for (std::uint64_t r = 0; r < rows; ++r) {
    // As many requests as rows, each number in range and none twice: together these checks mean
    // that every request is filled, in whatever order the rows come.
    const std::uint64_t k = argIndex(0, r, rows, "request");
    if (seen[k]) workerError("two argument rows of request " + std::to_string(k));
    seen[k] = 1;
    requests[k] = {argIndex(1, r, w.treeCount(), "tree"), static_cast<std::uint64_t>(argInt(2, r)),
                   static_cast<std::uint64_t>(argInt(3, r))};
  }
  const auto summaries = w.GenSummariesBySize(requests, static_cast<std::uint64_t>(size));
  // a summary is two rows (eps, total) and one row per fragment; every
  // column written at once (only the columns the rows use grow: the others'
  // cells read as NULL), then the eps and total rows' rmin, rmax and weight
  // made NULL again
  std::uint64_t total = 0;
  for (const auto& s : summaries) total += 2 + s.fragments.size();
  // Rows are added behind those already in the result, so the positions in heads are relative to
  // this one.
  const std::uint64_t first = m_result->size64();
  qtk::allocator& work = *m_allocator;
  qtk::vector<std::int32_t> request(work), partition(total, m_partition, work), tag(work);
  qtk::vector<double> value(work), rmin(total, 0.0, work), rmax(total, 0.0, work), weight(total, 0.0, work);
  qtk::vector<std::uint64_t> heads(work);
  request.reserve(total);
  tag.reserve(total);
  value.reserve(total);
  heads.reserve(summaries.size());
  for (std::size_t s = 0; s < summaries.size(); ++s) {
    heads.push_back(value.size());
    request.insert(request.end(), 2 + summaries[s].fragments.size(), static_cast<std::int32_t>(s));
    tag.push_back(-1);
    value.push_back(summaries[s].eps);
    tag.push_back(-2);
    value.push_back(summaries[s].total);
    const auto& fragments = summaries[s].fragments;
    for (std::size_t k = 0; k < fragments.size(); ++k) {
      const auto& f = fragments[k];
      // value.size() is the number of the row being built, so these three must be set before the
      // value is appended. With nothing before it, the first fragment lands in row 2, behind eps
      // and total.
      rmin[value.size()] = f.rmin;
      rmax[value.size()] = f.rmax;
      weight[value.size()] = f.weight;
      tag.push_back(static_cast<std::int32_t>(k));
      value.push_back(f.value);
    }
  }
  setInts(m_result, 0, first, request);
  setInts(m_result, 1, first, partition);
  setInts(m_result, 2, first, tag);
  setDoubles(m_result, 3, first, value);
  setDoubles(m_result, 4, first, rmin);
  setDoubles(m_result, 5, first, rmax);
  setDoubles(m_result, 6, first, weight);
  for (std::size_t c = 4; c <= 6; ++c)
    for (const std::uint64_t h : heads) {
      // h is the eps row and h + 1 the total row of one summary.
      setNull(m_result, c, first + h);
      setNull(m_result, c, first + h + 1);
    }
}

namespace {

// Writes one row per bin, numbered from 0 within its request; a request without bins leaves no
// row. Without withBound column 5 is not written.
void writeBins(InternalTable* result, const std::vector<std::vector<BinElem>>& bins, bool withBound,
               qtk::allocator& work) {
  std::uint64_t total = 0;
  for (const auto& b : bins) total += b.size();
  // every column written at once; only the columns the rows use grow (the
  // others' cells read as NULL)
  const std::uint64_t first = result->size64();
  qtk::vector<std::int32_t> request(work), bin(work), count(work);
  qtk::vector<double> grad(work), hess(work), bound(work);
  for (auto* v : {&request, &bin, &count}) v->reserve(total);
  for (auto* v : {&grad, &hess, &bound}) v->reserve(total);
  for (std::size_t u = 0; u < bins.size(); ++u)
    for (std::size_t k = 0; k < bins[u].size(); ++k) {
      request.push_back(static_cast<std::int32_t>(u));
      bin.push_back(static_cast<std::int32_t>(k));
      count.push_back(static_cast<std::int32_t>(bins[u][k].count));
      grad.push_back(bins[u][k].gradSum);
      hess.push_back(bins[u][k].hessSum);
      bound.push_back(bins[u][k].lowerBound);
    }
  setInts(result, 0, first, request);
  setInts(result, 1, first, bin);
  setInts(result, 2, first, count);
  setDoubles(result, 3, first, grad);
  setDoubles(result, 4, first, hess);
  if (withBound) setDoubles(result, 5, first, bound);
}

}  // namespace

// A request is one header row (tree, leaf, dimension) plus any number of cut rows, in any order; a
// value in column 5 is what makes a row a cut.
void WorkerProxy::GenContBins(const WorkerBase& w) {
  const std::uint64_t rows = m_args->size64();
  std::uint64_t count = 0;
  // The highest request number plus one: rows for requests 0 0 0 1 1 give 2. This pass also checks
  // every number, so the second one can index without a test.
  for (std::uint64_t r = 0; r < rows; ++r) count = std::max(count, argIndex(0, r, rows, "request") + 1);
  std::vector<ContBinRequest> requests(count);
  qtk::vector<char> headed(count, 0, *m_allocator);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t u = static_cast<std::uint64_t>(argInt(0, r));
    double cut = 0;
    if (m_argColumns.getDouble(5, r, cut)) {
      // A NaN among the cuts would break the ordering the sort below needs.
      if (!std::isfinite(cut)) workerError("argument row " + std::to_string(r) + " has a cut point that is no number");
      requests[u].cuts.push_back(cut);
    } else {
      if (headed[u]) workerError("two header rows of request " + std::to_string(u));
      headed[u] = 1;
      requests[u].tree = static_cast<std::uint64_t>(argInt(1, r));
      requests[u].leaf = static_cast<std::uint64_t>(argInt(2, r));
      requests[u].dim = static_cast<std::uint64_t>(argInt(3, r));
    }
  }
  for (std::uint64_t u = 0; u < count; ++u) {
    // Catches gaps in the numbering as well: with rows for requests 0 and 2 only, request 1 ends
    // here.
    if (!headed[u]) workerError("request " + std::to_string(u) + " has no header row");
    std::sort(requests[u].cuts.begin(), requests[u].cuts.end());
  }
  writeBins(m_result, w.GenContBins(requests), true, *m_allocator);
}

void WorkerProxy::GenCateBins(const WorkerBase& w, const qtk::allocator& allocator) {
  const std::uint64_t rows = m_args->size64();
  // Found as in GenContBins, but here each request has exactly one row, which the seen marks
  // enforce.
  std::uint64_t count = 0;
  for (std::uint64_t r = 0; r < rows; ++r) count = std::max(count, argIndex(0, r, rows, "request") + 1);
  std::vector<CateBinRequest> requests(count);
  qtk::vector<char> seen(count, 0, *m_allocator);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const auto u = static_cast<std::uint64_t>(argInt(0, r));
    if (seen[u]) workerError("two argument rows of request " + std::to_string(u));
    seen[u] = 1;
    const std::int64_t categories = argInt(4, r);
    if (categories < 0) workerError("argument row " + std::to_string(r) + " asks for a negative number of bins");
    requests[u] = {static_cast<std::uint64_t>(argInt(1, r)), static_cast<std::uint64_t>(argInt(2, r)),
                   static_cast<std::uint64_t>(argInt(3, r)), static_cast<std::uint64_t>(categories)};
  }
  // Added up in long double, since the category counts come from the arguments and an integer sum
  // could wrap around and pass the memory request.
  long double bins = 0;
  for (std::uint64_t u = 0; u < count; ++u) {
    if (!seen[u]) workerError("request " + std::to_string(u) + " has no argument row");
    bins += static_cast<long double>(requests[u].categoryCount);
  }
  // a bin and its result row's cells
  constexpr std::size_t kBinBytes = sizeof(BinElem) + 3 * sizeof(std::int32_t) + 3 * sizeof(double);
  // Asked for before the worker builds the histograms; the allocator serves for this request only.
  kibRequireMemory(allocator, bins * kBinBytes, "categorical histograms of a distributed boosting step");
  writeBins(m_result, w.GenCateBins(requests), false, *m_allocator);
}

// Collects every split before applying them in one call, so a bad argument row is refused while
// the worker is still unchanged.
void WorkerProxy::Split(WorkerBase& w) {
  std::vector<SplitInfo> splits;
  for (std::uint64_t r = 0; r < m_args->size64(); ++r) {
    SplitInfo s;
    s.tree = argIndex(0, r, w.treeCount(), "tree");
    s.leaf = static_cast<std::uint64_t>(argInt(1, r));
    s.dim = static_cast<std::uint64_t>(argInt(2, r));
    std::int64_t category = 0;
    double value = 0;
    // Category and value are both optional; a cell left empty keeps the default of SplitInfo.
    if (m_argColumns.getInt(3, r, category)) s.category = category;
    if (m_argColumns.getDouble(5, r, value)) s.value = value;
    splits.push_back(s);
  }
  w.Split(splits);
}

void WorkerProxy::AssignWeights(WorkerBase& w) {
  const std::uint64_t rows = m_args->size64();
  std::vector<double> weights(rows, 0.0);
  qtk::vector<char> seen(rows, 0, *m_allocator);
  for (std::uint64_t r = 0; r < rows; ++r) {
    // Leaves are numbered 0 to rows - 1 and may come in any order. As in GenSummaries, the range
    // and the duplicate check together leave no weight unset.
    const std::uint64_t u = argIndex(0, r, rows, "leaf weight");
    if (seen[u]) workerError("two weights of leaf " + std::to_string(u));
    seen[u] = 1;
    if (!m_argColumns.getDouble(5, r, weights[u]) || !std::isfinite(weights[u]))
      workerError("argument row " + std::to_string(r) + " has no finite weight");
  }
  // Reached only when all weights are present and finite, so a refused step assigns none.
  w.AssignWeights(weights);
}

void WorkerProxy::Confusion(const WorkerBase& w) {
  std::uint64_t K = 0;
  // K is filled in by this call and must not be read before it.
  const auto counts = w.CalConfusionMatrix(&K);
  // Sets the row count outright, unlike the steps that append. Cell (l, m) is row l * K + m: for K
  // = 3, l = 1 and m = 2 give row 5.
  m_result->resize(K * K);
  for (std::uint64_t l = 0; l < K; ++l)
    for (std::uint64_t m = 0; m < K; ++m) {
      setInt(m_result, 0, l * K + m, static_cast<std::int64_t>(l));
      setInt(m_result, 1, l * K + m, static_cast<std::int64_t>(m));
      setInt(m_result, 2, l * K + m, counts[l * K + m]);
    }
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
