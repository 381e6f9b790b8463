/*
 * Summarises table columns: number columns get a fixed set of statistics, categorical ones a count
 * and a percentage per value. KIBDataSummaryPop::execute checks the tables, decides which columns
 * are categorical and hands them to DataSummary::processColumns, which runs one job per column in
 * batches sized by memory and thread count. Each job calls back into the shared DataSummary, which
 * lends out work buffers under one lock and hands out result rows under a lock per table. Rows of
 * different columns can therefore interleave in the results, and the variable name in the first
 * column tells them apart.
 */
#include "Statistics/Descriptive/DataSummary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>
#include <KoltUtils/Parallel.h>
#include <qtk/containers.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticTables/StatWorkBuffer.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

// The position of a name is the index of its value in the out arrays, so the order here must match
// the indices used by selectionStatistics and continuousStatistics.
const char* const DataSummary::kContinuousNames[kContinuousRows] = {"valid observations",
                                                                    "min",
                                                                    "lower quartile",
                                                                    "median",
                                                                    "upper quartile",
                                                                    "max",
                                                                    "mean",
                                                                    "CI for mean, lower bound",
                                                                    "CI for mean, upper bound",
                                                                    "trimmed mean",
                                                                    "variance",
                                                                    "standard deviation",
                                                                    "skewness",
                                                                    "kurtosis"};

namespace {

// Category text under which the NULL cells of a categorical column are reported.
constexpr const char* kNullCategory = "__KIB_NULL__";

// Orders NaN after every number, so selections stay within bounds when a
// column holds NaN values.
struct NanLastLess {
  // Two NaN values compare as equal, which keeps this a strict weak ordering as the standard
  // selection algorithms require.
  bool operator()(double a, double b) const { return a < b || (!std::isnan(a) && std::isnan(b)); }
};

// Reorders the range and needs at least one value. For {7, 1, 5, 3} the selection puts 5 at index
// 2 with 1 and 3 before it; the larger of those is 3, so the median is (3 + 5) / 2 = 4.
template <class Less>
double medianOf(double* first, std::size_t count, Less less) {
  const std::size_t mid = count / 2;
  std::nth_element(first, first + mid, first + count, less);
  double m = first[mid];
  if (count % 2 == 0) m = (*std::max_element(first, first + mid, less) + m) / 2;
  return m;
}

template <class Less>
void selectionStatistics(double* v, std::size_t n, double trimmed, double (&out)[DataSummary::kContinuousRows],
                         Less less) {
  // Median, then the quartiles as medians of the lower and upper halves.
  // The selections leave [0, low) holding the `low` smallest values and
  // [high, n) the n - high largest, so the tails of the trimmed mean and the
  // extremes are found inside these quarters.
  const std::size_t half = n / 2;
  // For odd n the middle value belongs to neither half: n = 9 gives halves [0, 4) and [5, 9), n =
  // 8 gives [0, 4) and [4, 8).
  const std::size_t upper = half + (n % 2);
  // Must come first: this selection separates the smaller from the larger values, and only then do
  // the two halves hold what the quartiles need.
  out[3] = medianOf(v, n, less);
  out[2] = medianOf(v, half, less);
  out[4] = medianOf(v + upper, half, less);
  // The quartile selections fix these borders: n = 9 gives low = 3 and high = 7, so the three
  // smallest values lie in [0, 3) and the two largest in [7, 9).
  const std::size_t low = half / 2 + 1;
  const std::size_t high = upper + half / 2;

  // Number of values cut at each end, rounded down: 0.05 of 50 values is 2.5, so 2. A trimmed
  // share below 0.5 is needed to leave values in the middle.
  const auto k = static_cast<std::size_t>(std::floor(trimmed * static_cast<double>(n)));
  double tm = 0, mean = 0, mn = 0, mx = 0;
  if (k >= 1) {
    // The k smallest values to the front, the k largest to the back.
    bool quarters = true;
    // When the cut lies within the lowest quarter, only that quarter needs reordering. Selecting
    // at k - 1 also covers k = low, where position k would be the end of the range.
    if (k <= low) {
      std::nth_element(v, v + (k - 1), v + low, less);
    } else {
      // A selection over the whole range moves values across the upper border, so [high, n) can no
      // longer be counted on to hold the largest ones.
      std::nth_element(v, v + k, v + n, less);
      quarters = false;
    }
    // The upper quarter is enough only if the cut starts inside it. With n = 9 and k = 3 the cut
    // starts at 6, before high = 7, so the selection runs over everything after the k smallest.
    if (quarters && n - k >= high)
      std::nth_element(v + high, v + (n - k), v + n, less);
    else
      std::nth_element(v + k, v + (n - k), v + n, less);
    if (!STAT::statParallelMean(v + k, v + (n - k), 1, tm) || !STAT::statParallelMinValue(v, v + k, 1, mn) ||
        !STAT::statParallelMaxValue(v + (n - k), v + n, 1, mx))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "trimmed mean and extremes of a column");
    double mL = 0, mH = 0;
    if (!STAT::statParallelMean(v, v + k, 1, mL) || !STAT::statParallelMean(v + (n - k), v + n, 1, mH))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "tail means of a column");
    // Rebuilds the full mean from the three partial means without another pass. For n = 10 and k =
    // 2, r is 2 / 6; tail means 1 and 15 with a middle mean of 6 give (16 / 3 + 6) / (5 / 3) =
    // 6.8, the same as (2 + 30 + 36) / 10.
    const double r = static_cast<double>(k) / static_cast<double>(n - 2 * k);
    mean = ((mL + mH) * r + tm) / (2 * r + 1);
  } else {
    // Nothing is trimmed, so the extremes are looked up in the outer quarters alone and the
    // trimmed mean equals the mean.
    std::iter_swap(v, std::min_element(v, v + low, less));
    std::iter_swap(v + (n - 1), std::max_element(v + high, v + n, less));
    mn = v[0];
    mx = v[n - 1];
    if (!STAT::statParallelMean(v, v + n, 1, tm)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "mean of a column");
    mean = tm;
  }
  out[1] = mn;
  out[5] = mx;
  out[6] = mean;
  out[9] = tm;
}

}  // namespace

DataSummary::DataSummary(qtk::allocator& alloc, double significance, double trimmed)
    : m_alloc(alloc), m_significance(significance), m_trimmed(trimmed) {}

// Defined here because destroying the owned buffers needs the complete StatWorkBuffer type.
DataSummary::~DataSummary() = default;

// Hands out a free buffer or makes a new one, which m_allBuffers owns until the object goes. Each
// buffer taken must come back through giveBuffer.
double* DataSummary::takeBuffer(std::size_t length) {
  std::lock_guard<std::mutex> lock(m_bufferLock);
  // The first request fixes the length for all buffers, which makes them interchangeable; a longer
  // request later raises an error.
  if (m_allBuffers.empty()) m_bufferLength = length;
  if (length > m_bufferLength) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "column longer than the table");
  if (!m_freeBuffers.empty()) {
    double* b = m_freeBuffers.back();
    m_freeBuffers.pop_back();
    return b;
  }
  // Room in both lists is reserved before the buffer is made. The free list can then hold each
  // existing buffer, so giveBuffer, which runs in a destructor, does not have to allocate.
  m_allBuffers.reserve(m_allBuffers.size() + 1);
  m_freeBuffers.reserve(m_allBuffers.size() + 1);
  m_allBuffers.push_back(std::make_unique<statio::StatWorkBuffer>(m_alloc, m_bufferLength));
  return m_allBuffers.back()->data();
}

void DataSummary::giveBuffer(double* buffer) {
  std::lock_guard<std::mutex> lock(m_bufferLock);
  m_freeBuffers.push_back(buffer);
}

// Reorders the caller's values, needs a count of at least 1, and returns true in each case.
bool DataSummary::calcMedian(double* first, std::size_t count, double& out) {
  out = medianOf(first, count, NanLastLess());
  return true;
}

// Returns true only if the values are all equal; an empty input gives zeros and false. The order
// of v is not kept.
bool DataSummary::continuousStatistics(double* v, std::size_t n, double significance, double trimmed,
                                       qtk::allocator& alloc, double (&out)[kContinuousRows]) {
  std::fill(std::begin(out), std::end(out), 0.0);
  out[0] = static_cast<double>(n);
  if (n == 0) return false;
  const double x0 = v[0];
  bool allEqual = true;
  bool hasNaN = false;
  for (std::size_t i = 0; i < n; ++i) {
    // NaN is not equal to itself, so a column of NaN values does not count as constant.
    allEqual = allEqual && v[i] == x0;
    hasNaN = hasNaN || std::isnan(v[i]);
  }
  if (allEqual) {
    // The extremes, quartiles, means and both interval bounds equal the common value; variance,
    // deviation, skewness and kurtosis stay at 0.
    for (std::size_t r = 1; r <= 9; ++r) out[r] = x0;
    return true;
  }
  // Plain less is no valid ordering once NaN occurs, and the selections could then run out of
  // range.
  if (hasNaN)
    selectionStatistics(v, n, trimmed, out, NanLastLess());
  else
    selectionStatistics(v, n, trimmed, out, std::less<double>());
  const double mean = out[6];
  double var = 0, skew = 0, kurt = 0;
  // Runs after the selections because it takes the mean they produced; the changed order of v does
  // not matter to the moments.
  if (!STAT::statParallelVarianceWithSkewnessAndKurtosis(v, v + n, 0, alloc, mean, var, skew, kurt, 1))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "moments of a column");
  const double sd = std::sqrt(var);
  // Two-sided interval, so half the significance goes to each side: 0.05 asks for the 0.975
  // quantile. With n = 25, a deviation of 10 and t of about 2.064, the half width is 10 * 2.064 /
  // 5, about 4.13.
  const double t = STAT::tQuantile(static_cast<double>(n - 1), 1 - significance / 2);
  const double h = sd * t / std::sqrt(static_cast<double>(n));
  out[7] = mean - h;
  out[8] = mean + h;
  out[10] = var;
  out[11] = sd;
  out[12] = skew;
  out[13] = kurt;
  return false;
}

void DataSummary::processContColumn(const ColumnBase* column, std::uint64_t rows, const qtk::string& name,
                                    InternalTable* result) {
  // The non-NULL values in row order.
  struct Lease {
    // Returns the buffer on each way out, including the early return for a column without values
    // and a raised error.
    DataSummary& owner;
    double* data;
    ~Lease() { owner.giveBuffer(data); }
  } buffer{*this, takeBuffer(static_cast<std::size_t>(rows))};
  double* values = buffer.data;
  KoltUtils::BitVector nulls;
  std::size_t n = 0;
  // NULL cells are squeezed out in place. n never passes r, so a write cannot hit a value still to
  // be read: 4, NULL, 6 becomes 4, 6 with n = 2.
  if (rows > 0 && column->getNative(0, rows, values, sizeof(double), nulls)) {
    if (nulls.none())
      n = static_cast<std::size_t>(rows);
    else
      for (std::uint64_t r = 0; r < rows; ++r)
        if (!nulls.test(static_cast<std::size_t>(r))) values[n++] = values[static_cast<std::size_t>(r)];
  } else {
    // Cell by cell when the block read does not deliver; a cell that get cannot give as a double
    // is left out like a NULL.
    for (std::uint64_t r = 0; r < rows; ++r) {
      double x = 0;
      if (!column->isNull(r) && column->get(r, x)) values[n++] = x;
    }
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "get valid data and copy it into vector!";
  // A column without values gets a single row, the count of 0, instead of the full set of
  // statistics.
  if (n == 0) {
    KIB_TRACE(TRACE_KIB_DATASUMMARY, 2) << "Warning: no valid data for variable: " << name;
    saveResult(result, name, kContinuousNames[0], 0.0);
    return;
  }
  double out[kContinuousRows];
  if (continuousStatistics(values, n, m_significance, m_trimmed, m_alloc, out)) {
    KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "in column " << name << " all data are equal!";
  }
  for (std::size_t r = 0; r < kContinuousRows; ++r) saveResult(result, name, kContinuousNames[r], out[r]);
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "calculation of a continuous column data has been finished!";
}

void DataSummary::processCategColumn(const ColumnBase* column, std::uint64_t rows, const qtk::string& name,
                                     InternalTable* result) {
  // The count of every value text (in byte order), in the call's allocator.
  using Counts = std::map<qtk::string, std::uint32_t, std::less<>,
                          qtk::stl_allocator<std::pair<const qtk::string, std::uint32_t>>>;
  // Counting is done in a hash map and then moved into this ordered map, so the rows come out
  // sorted by text: 10 stands before 9.
  Counts counts{Counts::key_compare(), Counts::allocator_type(m_alloc)};
  std::uint32_t nullCount = 0;
  KoltUtils::BitVector nulls;
  // Integers are counted as numbers, so each distinct value is turned into text once rather than
  // once per row.
  if (column->getValueType() == KoltTypes::TYPE_INT && rows > 0) {
    qtk::vector<std::int32_t> ints(static_cast<std::size_t>(rows), 0, m_alloc);
    column->getNative(0, rows, ints.data(), sizeof(std::int32_t), nulls);
    using ByValue = std::unordered_map<std::int32_t, std::uint32_t, std::hash<std::int32_t>, std::equal_to<>,
                                       qtk::stl_allocator<std::pair<const std::int32_t, std::uint32_t>>>;
    ByValue byValue(0, ByValue::hasher(), ByValue::key_equal(), ByValue::allocator_type(m_alloc));
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (nulls.test(static_cast<std::size_t>(r)))
        ++nullCount;
      else
        ++byValue[ints[static_cast<std::size_t>(r)]];
    }
    for (const auto& [v, c] : byValue) counts.emplace(qtk::string(std::to_string(v), m_alloc), c);
  } else {
    using ByText = std::unordered_map<qtk::string, std::uint32_t, std::hash<std::string_view>, std::equal_to<>,
                                      qtk::stl_allocator<std::pair<const qtk::string, std::uint32_t>>>;
    ByText byText(0, ByText::hasher(), ByText::key_equal(), ByText::allocator_type(m_alloc));
    qtk::string text(std::string_view(), m_alloc);
    for (std::uint64_t r = 0; r < rows; ++r) {
      // A cell whose text cannot be read counts as NULL, so the counts still add up to the number
      // of rows.
      if (column->isNull(r) || !column->get(r, text))
        ++nullCount;
      else
        ++byText[text];
    }
    for (const auto& [t, c] : byText) counts.emplace(t, c);
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "count the occurance of each category!";
  // Percentages refer to all rows, NULL cells included: 2 NULL and 3 equal values in 8 rows give
  // 25 and 37.5. processColumns turns away empty tables, so rows is not 0 here.
  const double total = static_cast<double>(rows);
  // The NULL category is written first, and also when its count is 0.
  saveResult(result, name, kNullCategory, "count", static_cast<double>(nullCount));
  saveResult(result, name, kNullCategory, "percentage(%)", nullCount / total * 100);
  for (const auto& [key, c] : counts) {
    saveResult(result, name, key, "count", static_cast<double>(c));
    saveResult(result, name, key, "percentage(%)", c / total * 100);
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "process and store a categorical column!";
}

namespace {

// Wraps the work on one column. It holds only pointers and references, so the summary, the names
// and the tables must outlive its run.
class DataSummaryCalculatorJob : public KoltUtils::Parallel::JobBase {
public:
  // A job in memory of `allocator` (the call's); its last release returns
  // the memory there.
  static DataSummaryCalculatorJob* create(qtk::allocator& allocator, DataSummary& summary, InternalTable* result,
                                          bool continuous, const qtk::string* name, const ColumnBase* column,
                                          std::uint64_t rows) {
    void* mem = allocator.allocate(sizeof(DataSummaryCalculatorJob),
                                   alignof(DataSummaryCalculatorJob) < 16 ? 16 : alignof(DataSummaryCalculatorJob));
    return ::new (mem) DataSummaryCalculatorJob(summary, result, continuous, name, column, rows);
  }
  int run() override {
    processColumn();
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << "DataSummaryCalculatorJob"; }
  void getDetails(std::ostream&) const override {}

protected:
  // Counterpart of create: the object is destroyed by hand because it was placed in raw memory,
  // and the allocator is found from the block's address instead of being stored in the job.
  void destroy() override {
    this->~DataSummaryCalculatorJob();
    qtk::allocator::owner_of(this)->deallocate(this);
  }

private:
  DataSummaryCalculatorJob(DataSummary& summary, InternalTable* result, bool continuous, const qtk::string* name,
                           const ColumnBase* column, std::uint64_t rows)
      : m_summary(summary), m_result(result), m_continuous(continuous), m_name(name), m_column(column), m_rows(rows) {}
  void processColumn() {
    if (m_continuous)
      m_summary.processContColumn(m_column, m_rows, *m_name, m_result);
    else
      m_summary.processCategColumn(m_column, m_rows, *m_name, m_result);
    KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "process one column in input table and store result!";
  }

  DataSummary& m_summary;
  InternalTable* m_result;
  bool m_continuous;
  const qtk::string* m_name;
  const ColumnBase* m_column;
  std::uint64_t m_rows;
};

}  // namespace

// Entry i of categorical describes column firstColumn + i of data; its size sets how many columns
// are processed.
void DataSummary::processColumns(const InternalTable* data, std::size_t firstColumn,
                                 const qtk::vector<char>& categorical, InternalTable* continuousResult,
                                 InternalTable* categoricalResult) {
  const std::size_t columns = categorical.size();
  // The check for zero columns comes first, so getColumn is not asked for a column after the last.
  // An empty table adds no rows to the results.
  if (columns == 0 || data->size64() == 0 || data->getColumn(firstColumn)->size64() == 0) {
    KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "Error: no data at all!";
    return;
  }
  const std::uint64_t rows = data->size64();
  // Jobs keep pointers to these strings, so the list is complete before the first job is made and
  // must not change until the last has run.
  qtk::vector<qtk::string> names(m_alloc);
  names.reserve(columns);
  // Continuous columns first, then categorical ones: flags 0, 1, 0 give the order 0, 2, 1.
  qtk::vector<std::size_t> order(m_alloc);
  order.reserve(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    names.emplace_back(statio::columnName(data, firstColumn + i), m_alloc);
    if (!categorical[i]) order.push_back(i);
  }
  for (std::size_t i = 0; i < columns; ++i)
    if (categorical[i]) order.push_back(i);

  // Each column running at once holds a work buffer of every row: at least
  // one must fit (asked for before the first is taken, naming its size), and
  // no more columns run at once than their buffers fit.
  const long double buffer = static_cast<long double>(rows) * sizeof(double);
  kibRequireMemory(m_alloc, buffer, "the work buffer of a column of " + std::to_string(rows) + " rows");
  // With 1,000,000 rows a buffer takes 8,000,000 bytes, so 20,000,000 free bytes let 2 columns run
  // at once. The lower bound of 1 keeps the batch loop moving.
  const std::size_t fit =
      static_cast<std::size_t>(std::max(1.0L, static_cast<long double>(m_alloc.memory_available()) / buffer));
  const std::size_t h =
      std::min(fit, static_cast<std::size_t>(std::max(1u, Execution::JobExecutor::getInstance().concurrencyHint(0))));
  // Each batch is run before the next is built, so the next one can take over the buffers given
  // back.
  for (std::size_t start = 0; start < order.size(); start += h) {
    KoltUtils::Parallel::Context ctx(3);
    for (std::size_t j = start; j < std::min(order.size(), start + h); ++j) {
      const std::size_t i = order[j];
      auto* job =
          DataSummaryCalculatorJob::create(m_alloc, *this, categorical[i] ? categoricalResult : continuousResult,
                                           !categorical[i], &names[i], data->getColumn(firstColumn + i), rows);
      KOLT_PARALLEL_PUSH(ctx, job);
      // The loop gives up its own reference here and must not touch the job afterwards.
      job->release();
    }
    ctx.runThrows(4);
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "process all columns parallelly!";
}

// Claims and fills a row under one exclusive lock, so two jobs cannot write to the same row. The
// row counter belongs to the object, not to the table passed in, so one DataSummary serves one
// result table of this kind.
void DataSummary::saveResult(InternalTable* table, std::string_view variable, std::string_view statName, double value) {
  {
    std::unique_lock<Synchronization::ReadWriteLock> lock(m_continuousRowLock);
    const std::uint32_t row = m_continuousRow;
    table->getColumn(0)->set(row, variable);
    table->getColumn(1)->set(row, statName);
    table->getColumn(2)->set(row, value);
    ++m_continuousRow;
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "save one continuous column results into table!";
}

void DataSummary::saveResult(InternalTable* table, std::string_view variable, std::string_view category,
                             std::string_view statName, double value) {
  {
    // Separate lock and counter, so categorical rows do not wait for continuous ones.
    std::unique_lock<Synchronization::ReadWriteLock> lock(m_categoricalRowLock);
    const std::uint32_t row = m_categoricalRow;
    table->getColumn(0)->set(row, variable);
    table->getColumn(1)->set(row, category);
    table->getColumn(2)->set(row, statName);
    table->getColumn(3)->set(row, value);
    ++m_categoricalRow;
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "save one categorical column results into table!";
}

void KIBDataSummaryPop::execute() {
  TableVerifier v("[IdS]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("SSd");
  v.verify(m_continuous);
  v.setRegExp("SSSd");
  v.verify(m_categorical);
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "Verify table passed!";

  // Stands before the containers and the summary that use it, so it is destroyed after them.
  KIBSubAllocator sub("KIBDataSummaryAllocator");

  KibParameters<double> dp(m_params);
  // Both ends are excluded for the significance; the trimmed share may be 0, which cuts nothing,
  // but must stay below 0.5.
  dp.registerParameter("SIGNIFICANCE_LEVEL", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("TRIMMED_PERCENTAGE", 0.05, new rangeChecker<double>(0.0, 0.5, true, false));
  KibParameters<int> ip(m_params);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  const double significance = dp["SIGNIFICANCE_LEVEL"];
  const double trimmed = dp["TRIMMED_PERCENTAGE"];
  const int hasId = ip["HAS_ID"];

  // Declared categorical columns as 1-based positions counting the ID column.
  const std::size_t allColumns = m_data->getColumnCount();
  qtk::vector<std::int64_t> declared(sub.get());
  KibParameters<qtk::basic_string<char>> sp(m_params);
  // Names take precedence: CATEGORY_COL is read only if CATEGORICAL_VARIABLE is not given. A name
  // that matches no column is passed over.
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) {
    const auto& wanted = sp.getParameterVec("CATEGORICAL_VARIABLE");
    for (std::size_t c = 0; c < allColumns; ++c) {
      const std::string name = statio::columnName(m_data, c);
      for (const auto& w : wanted)
        if (std::string_view(w) == name) {
          declared.push_back(static_cast<std::int64_t>(c) + 1);
          break;
        }
    }
  } else {
    // The default of -1 matches no column, since positions start at 1.
    ip.registerParameter("CATEGORY_COL", -1, new btChecker<int>(-1, true));
    for (int p : ip.getParameterVec("CATEGORY_COL")) declared.push_back(p);
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "get arguments completes!";

  // The ID column is skipped, not removed: the caller's table stays as it is.
  const std::size_t first = hasId == 1 ? 1 : 0;
  // Positions now count from the first column after the ID. In a table ID, A, B, a declared 3
  // becomes 2, the position B gets below; a declared ID becomes 0 and matches nothing.
  if (first == 1)
    for (auto& p : declared) --p;
  qtk::vector<char> categorical(sub.get());
  for (std::size_t c = first; c < allColumns; ++c) {
    const auto& def = m_data->getColumn(c)->getTypeDefinition();
    const char letter = columnTypeLetter(def.code, def.scale);
    const auto position = static_cast<std::int64_t>(c - first) + 1;
    // Text columns are categorical in any case and integer columns only when declared; a declared
    // double column stays continuous.
    categorical.push_back(letter == 'S' ||
                          (letter == 'I' && std::find(declared.begin(), declared.end(), position) != declared.end()));
  }
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "get names and indices of all variables!";

  // Rows already in the result tables are dropped before new ones are written.
  for (InternalTable* t : {m_continuous, m_categorical})
    for (std::size_t c = 0; c < t->getColumnCount(); ++c) t->getColumn(c)->resize(0);
  DataSummary summary(sub, significance, trimmed);
  summary.processColumns(m_data, first, categorical, m_continuous, m_categorical);
  KIB_TRACE(TRACE_KIB_DATASUMMARY, 3) << "execute the procedure successfully!";
}

}  // namespace ZFN_KIB
