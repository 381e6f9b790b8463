/*
 * Sorts the values of a number column into numbered bins, replaces them by a smoothed value of
 * their bin and can keep the bins as a JSON model for later rows. KIBBinning::execute() first lets
 * planBins() settle the bin count and choose between a rule, random draws and ranks; then the rows
 * get their bins, Slots gathers figures per bin, and the smoothed values are written.
 * BinningModel::load() reads that JSON back, and assignWith() applies it to new rows without
 * recomputing any bound. Bin numbers start at 1, and both halves depend on the same conventions in
 * the model: the text nil for an empty bin and text for the two infinite bounds.
 */
#include "DataPreProcessing/Binning/KIBBinning.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <KoltUtils/Parallel.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/LaneExtremes.h"
#include "Utilities/AheadOptimizer/ParkMillerRandom.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// An absolute tolerance, not scaled to the data: under equal widths a column whose whole spread is
// below 1e-8 counts as constant.
constexpr double kTol = 1e-8;
// In a loaded model this stands for the open outer bounds of method 3 and for the smoothing value
// of an empty bin.
constexpr double kMaxDouble = std::numeric_limits<double>::max();

// A job over a contiguous row range.
class RowRangeJob : public KoltUtils::Parallel::JobBase {
public:
  RowRangeJob(const char* name, std::uint32_t begin, std::uint32_t count,
              const std::function<void(std::uint32_t, std::uint32_t)>& body)
      : m_name(name), m_begin(begin), m_count(count), m_body(body) {}
  int run() override {
    m_body(m_begin, m_begin + m_count);
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << m_name; }
  void getDetails(std::ostream& os) const override {
    os << "Number of rows job: " << m_count << " Begin index: " << m_begin;
  }

private:
  const char* m_name;
  std::uint32_t m_begin, m_count;
  // Held by reference: the function and all it captures must outlive the job, which holds because
  // runRowJobs() runs the jobs before it returns.
  const std::function<void(std::uint32_t, std::uint32_t)>& m_body;
};

// Rows dealt round robin over min(jobs, rows) jobs, each a contiguous range;
// a lone job runs as a job too.
void runRowJobs(const char* name, std::uint32_t rows, const std::function<void(std::uint32_t, std::uint32_t)>& body) {
  std::uint32_t jobs = static_cast<std::uint32_t>(std::max(1, getSysNumsCore()));
  if (rows < jobs) jobs = rows;
  if (jobs == 0) return;
  KoltUtils::Parallel::Context ctx(3);
  std::uint32_t begin = 0;
  for (std::uint32_t k = 0; k < jobs; ++k) {
    // The first rows mod jobs jobs take one row more: 10 rows over 4 jobs give 3, 3, 2 and 2,
    // beginning at 0, 3, 6 and 8. The ranges do not overlap, so bodies may write to their own rows
    // of a shared array without a lock.
    const std::uint32_t count = rows / jobs + (k < rows % jobs ? 1 : 0);
    auto* job = new RowRangeJob(name, begin, count, body);
    KOLT_PARALLEL_PUSH(ctx, job);
    job->release();
    begin += count;
  }
  ctx.runThrows(4);
}

// Cuts towards zero, so 3.96 gives 3. The result has to fit an int, as the conversion is undefined
// beyond that; callers bound their quotients first.
int truncInt(double x) { return static_cast<int>(x); }

// The jobs that bin sorted rows by the rule of binning methods 0, 1 and 3.
const char* ruleJobName(int method) {
  return method == 0   ? "getTypeOfEqualWidthJob"
         : method == 1 ? "getTypeOfEqualDistanceJob"
                       : "getTypeOfMeanStdDeviationJob";
}

void appendN(Json::Value& arr, const Json::Value& v, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    binningPollAtBin(i);
    arr.append(v);
  }
}

// Value order: numbers as usual, NaN after every number (a strict weak order
// even on NaN, so selections stay inside their range).
bool binningLess(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// The smallest and largest value in that order.
std::pair<double, double> binningMinMax(const double* values, std::size_t n) {
  // Without NaNs the order is the usual one; a zero extreme (-0.0 or +0.0,
  // whichever comes first) and a NaN take the sweep below.
  double lo = 0.0, hi = 0.0;
  if (!laneExtremes(values, n, lo, hi) && lo != 0.0 && hi != 0.0) return {lo, hi};
  // Needs at least one value; execute() refuses an empty table before it comes here. One NaN is
  // enough to make the maximum NaN, while the minimum is NaN only if every value is: 2, NaN, 1
  // gives 1 and NaN. Testing both extremes for being finite therefore finds any NaN or infinite
  // value in the column.
  double mn = values[0], mx = values[0];
  for (std::size_t i = 1; i < n; ++i) {
    if (binningLess(values[i], mn)) mn = values[i];
    if (binningLess(mx, values[i])) mx = values[i];
  }
  return {mn, mx};
}

// 65536 rows at a time, which is 512 KiB of doubles.
constexpr std::uint32_t kBinningChunk = 1u << 16;

// What one bin takes: its slots of the smoothing and, with a model, its
// start and end in the model (two elements and their text) and its elements
// of the smoothing arrays.
constexpr long double kBytesPerBin = 64, kBytesPerModelBin = 512;

// A bin count that only a parameter bounds is asked for before the first bin
// is made: one that cannot be held is refused naming the parameter.
void requireBins(const qtk::allocator& allocator, long double bins, bool model, const std::string& parameter) {
  std::ostringstream count;
  // With the default six digits a count such as 3000001 would show as 3e+06 in the error text.
  count.precision(15);
  count << static_cast<double>(bins);
  kibRequireMemory(allocator, bins * (model ? kBytesPerModelBin : kBytesPerBin),
                   parameter + " (" + count.str() + " bins)");
}

// Rows [first, end) of a number column as doubles (NULL cells read as 0).
void readChunk(const ColumnBase* column, std::uint32_t first, std::uint32_t end, double* out) {
  // The whole range is tried in one call first. If the column refuses that, the cells are read one
  // by one, each set to 0 beforehand so that a cell without a value leaves a defined number.
  KoltUtils::BitVector nulls;
  if (!column->getNative(first, end, out, sizeof(double), nulls))
    for (std::uint32_t i = first; i < end; ++i) {
      out[i - first] = 0.0;
      column->get(i, out[i - first]);
    }
}

// body(first, count, values) on the rows of a number column, chunk by chunk in row order.
template <class F>
void forChunks(const ColumnBase* column, std::uint32_t rows, F&& body) {
  std::vector<double> buffer(std::min(rows, kBinningChunk));
  for (std::uint32_t first = 0; first < rows; first += kBinningChunk) {
    const std::uint32_t end = std::min(rows, first + kBinningChunk);
    readChunk(column, first, end, buffer.data());
    body(first, end - first, buffer.data());
  }
}

}  // namespace

// Polls at bins 65535, 131071 and so on, so long loops over bins can be cancelled while short ones
// pay only for the test.
void binningPollAtBin(std::uint64_t bin) {
  if ((bin & 0xffff) == 0xffff) kibPollCancel();
}

std::int32_t binningDraw(std::int32_t& state) { return parkMillerRan0(state); }

// Scales a draw to 1 ... binCount. With 4 bins a draw of 1500000000 is the fraction 0.698, times 4
// gives 2.79, cut to 2, plus 1 is bin 3. A draw below 2147483647 keeps the fraction under 1 and so
// the bin within the count. The state moves on by one draw.
int binningRandomBin(std::int32_t& state, std::uint32_t binCount) {
  const double x = binningDraw(state);
  return truncInt(static_cast<double>(binCount) * (x / 2147483647.0)) + 1;
}

// Cells without a value come back as 0, as in readChunk(), but the whole column is held in memory
// at once.
std::vector<double> readDoubles(const ColumnBase* column) {
  const std::uint64_t n = column->size64();
  std::vector<double> out(n);
  KoltUtils::BitVector nulls;
  if (n && !column->getNative(0, n, out.data(), sizeof(double), nulls))
    for (std::uint64_t i = 0; i < n; ++i) {
      out[i] = 0.0;
      column->get(i, out[i]);
    }
  return out;
}

void writeDoubles(ColumnBase* column, const std::vector<double>& values) {
  const std::uint64_t n = values.size();
  column->resize(n);
  if (n && !column->setNative(0, n, values.data(), sizeof(double)))
    for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

// fill gets absolute row numbers, but its output starts at index 0 for row first. Just one chunk
// is held, so the column is written without a second full copy of the values.
void writeDoublesBy(ColumnBase* column, std::uint32_t rows,
                    const std::function<void(std::uint32_t, std::uint32_t, double*)>& fill) {
  column->resize(rows);
  // chunk by chunk on the calling thread
  std::vector<double> buffer(std::min(rows, kBinningChunk));
  for (std::uint32_t first = 0; first < rows; first += kBinningChunk) {
    // Skipped for the first chunk, so a column of at most 65536 rows is written without a poll.
    if (first > 0) kibPollCancel();
    const std::uint32_t end = std::min(rows, first + kBinningChunk);
    fill(first, end, buffer.data());
    if (!column->setNative(first, end, buffer.data(), sizeof(double)))
      for (std::uint32_t i = first; i < end; ++i) column->set(i, buffer[i - first]);
  }
}

void writeInts(ColumnBase* column, const std::vector<std::int32_t>& values) {
  const std::uint64_t n = values.size();
  column->resize(n);
  if (n && !column->setNative(0, n, values.data(), sizeof(std::int32_t)))
    for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

// The text is cut by length alone, even in the middle of a number, so the pieces make sense only
// when joined again in index order with nothing between them. pieceLength must not be 0.
void writeModelPieces(InternalTable* model, const std::string& text, int firstIndex, std::size_t pieceLength) {
  // Rounded up: 12000 characters in pieces of 5000 need 3 rows, the last with 2000. An empty text
  // gives no rows.
  const std::size_t rows = (text.size() + pieceLength - 1) / pieceLength;
  ColumnBase* idx = model->getColumn(0);
  ColumnBase* txt = model->getColumn(1);
  idx->resize(rows);
  txt->resize(rows);
  for (std::size_t j = 0; j < rows; ++j) {
    idx->set(j, static_cast<std::int32_t>(firstIndex + static_cast<int>(j)));
    txt->set(j, std::string_view(text).substr(j * pieceLength, pieceLength));
  }
}

// Table rows may come in any order, so the pieces are sorted by their index before they are
// joined. A row whose index or text cannot be read adds nothing; whether the joined text is still
// a model is left to the parser.
std::string readModelPieces(const InternalTable* model) {
  const ColumnBase* idx = model->getColumn(0);
  const ColumnBase* txt = model->getColumn(1);
  const std::uint32_t n = model->size();
  std::vector<std::pair<std::int64_t, std::uint32_t>> order;
  order.reserve(n);
  for (std::uint32_t r = 0; r < n; ++r) {
    std::int32_t k = 0;
    if (!idx->get(r, k)) continue;
    order.emplace_back(k, r);
  }
  // The pair's second part is the row number, so pieces with the same index are joined in table
  // order.
  std::stable_sort(order.begin(), order.end());
  std::string text, piece;
  for (const auto& [k, r] : order) {
    piece.clear();
    if (txt->get(r, piece)) text += piece;
  }
  return text;
}

// ---- BINNING -------------------------------------------------------------------

KIBBinning::KIBBinning(const InternalTable* data, const InternalTable* params, InternalTable* result,
                       InternalTable* model)
    : m_data(data), m_params(params), m_result(result), m_model(model) {}

// The order of the steps matters: the extremes are needed by planBins(), which may replace m_bins,
// which in turn sizes the slots, and the slots must be finished before any smoothed value is read.
// The model is optional; without it the same bins are computed, but the quartiles and the bounds
// of the rule methods are left out.
void KIBBinning::execute() {
  Diagnose::ProfilerSection profile("Profiling Binning function");
  KIBSubAllocator sub("KIBBinningAllocator");
  KIB_TRACE(TRACE_KIB_BINNING, 3) << "Information: KIBBinning::execute() begin";
  TableVerifier v("[IS][Id]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS]I[Id]");
  v.verify(m_result);
  if (m_model) {
    v.setRegExp("IS");
    v.verify(m_model);
  }
  const std::uint32_t n = m_data->getColumn(0)->size();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  impl_kib::checkNullsOfTable(m_data);

  KibParameters<int> p(m_params);
  p.registerParameter("BINNING_METHOD", new rangeChecker<int>(0, 3, true, true));
  p.registerParameter("SMOOTH_METHOD", new rangeChecker<int>(0, 2, true, true));
  // At most one bin per row: assignByRank() relies on this to have at least one row in every bin.
  // Methods 1 and 3 derive their own count later, yet the parameter is checked for them as well.
  p.registerParameter("BIN_NUMBER", 2,
                      new rangeChecker<int>(1, static_cast<int>(std::min<std::uint32_t>(n, 0x7fffffff)), true, true));
  m_method = p["BINNING_METHOD"];
  m_smooth = p["SMOOTH_METHOD"];
  m_bins = static_cast<std::uint32_t>(p["BIN_NUMBER"]);
  // Registered only for the method that uses it, so its check does not concern the other methods.
  if (m_method == 1) {
    p.registerParameter("BIN_DISTANCE", 10, new btChecker<int>(1, true));
    m_distance = p["BIN_DISTANCE"];
  }
  if (m_method == 3) {
    p.registerParameter("SD", 1, new btChecker<int>(1, true));
    m_sd = p["SD"];
  }

  // The random state of the drawn bins of this call.
  m_random = static_cast<std::int32_t>(std::clock());
  // The values copied by row ranges in jobs.
  const ColumnBase* input = m_data->getColumn(1);
  // the values (and for the model their copy for the quartiles), asked for
  // before they are taken
  kibRequireMemory(sub.get(), 8.0L * n * (m_model ? 2 : 1), "the binning of " + std::to_string(n) + " values");
  BinValues values(n, 0.0, qtk::stl_allocator<double>(sub.get()));
  runRowJobs("duplicatorTableDataJob", n,
             [&](std::uint32_t b, std::uint32_t e) { readChunk(input, b, e, values.data() + b); });
  std::tie(m_min, m_max) = binningMinMax(values.data(), values.size());
  // Equal widths and a fixed width span the smallest to the largest value: a
  // NaN or infinite value leaves them no width and no bin count, every bound
  // NaN or infinite and every row in one bin; its cell is refused naming its
  // row. Equal counts bin it by its rank, and the mean of the deviations
  // refuses its sum as an overflow.
  if ((m_method == 0 || m_method == 1) && !(std::isfinite(m_min) && std::isfinite(m_max)))
    refuseNonFiniteCells(*m_data, 1);

  Json::Value root(Json::objectValue);
  if (m_model) {
    // Q1 and Q3: the values of rank n / 4 and 3 n / 4 (0-based, in value order).
    BinValues sorted(values);
    // With 10 rows these are the ranks 2 and 7. The first selection leaves nothing smaller to the
    // right of r1, so the second needs to search only that tail. For a single row both ranks are 0
    // and the second selection is skipped.
    const std::size_t r1 = n / 4, r3 = static_cast<std::size_t>((3ull * n) / 4);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(r1), sorted.end(), binningLess);
    if (r3 > r1)
      std::nth_element(sorted.begin() + static_cast<std::ptrdiff_t>(r1) + 1,
                       sorted.begin() + static_cast<std::ptrdiff_t>(r3), sorted.end(), binningLess);
    root["Quartile"]["Q1"] = sorted[r1];
    root["Quartile"]["Q3"] = sorted[r3];
  }
  root["BinningMethod"] = static_cast<Json::UInt>(m_method);

  // tens of millions of values take a fraction of a second for each step:
  // the cancel is polled between them
  kibPollCancel();
  Rule rule;
  // Has to come before the slots are made, since methods 1 and 3 set m_bins here.
  const Plan plan = planBins(values, root, rule);
  kibPollCancel();
  ColumnBase* idOut = m_result->getColumn(0);
  const auto copyIds = [&] {
    idOut->resize(n);
    if (!m_data->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  };
  ColumnBase* binOut = m_result->getColumn(1);
  ColumnBase* valueOut = m_result->getColumn(2);
  Slots slots(m_bins, m_smooth);
  {
    copyIds();
    std::vector<std::int32_t> bins(n, 0);
    // By rule a row's bin depends on its own value alone, so ranges can run in parallel. Draws
    // advance one shared state and ranks need all the values, so those two run as a single pass.
    if (plan == Plan::ByRule)
      runRowJobs(ruleJobName(m_method), n, [&](std::uint32_t b, std::uint32_t e) {
        for (std::uint32_t i = b; i < e; ++i) bins[i] = rule(values[i]);
      });
    else if (plan == Plan::Drawn)
      drawBins(bins);
    else
      assignByRank(values, bins, root["BinModel"]["BinStart"], root["BinModel"]["BinEnd"]);
    kibPollCancel();
    writeInts(binOut, bins);
    kibPollCancel();
    // A median needs all values of a bin side by side. Means and boundaries are gathered one row
    // at a time on this thread, so the sums, and their rounding, do not depend on the number of
    // jobs.
    if (m_smooth == 1) {
      slots.medians(values, bins);
    } else {
      for (std::uint32_t i = 0; i < n; ++i) slots.add(bins[i], values[i]);
    }
    // Turns the sums into means, so it must precede the calls of smoothed() below, with or without
    // a model.
    slots.finish(m_model ? &root : nullptr);
    kibPollCancel();
    writeDoublesBy(valueOut, n, [&](std::uint32_t first, std::uint32_t end, double* out) {
      for (std::uint32_t i = first; i < end; ++i) out[i - first] = slots.smoothed(bins[i], values[i]);
    });
  }
  // Written this late because the count is the one planBins() settled on, not always the
  // parameter's.
  root["NumOfBins"] = static_cast<Json::UInt>(m_bins);
  if (m_model) writeModelPieces(m_model, ModelTextWriter::writeJson(root, true), 0);
  KIB_TRACE(TRACE_KIB_BINNING, 3) << "Information: KIBBinning::execute() end";
}

// Gives the bin of one value and changes nothing, so jobs can share one rule.
std::int32_t KIBBinning::Rule::operator()(double v) const {
  if (!deviations) {
    const double x = (v - origin) / width;
    // The largest value falls exactly on the upper bound and would otherwise open one bin too
    // many. With origin 0, width 2.5 and last 10, the value 9.9 gives 3.96 + 1, bin 4, and 10
    // gives 4 without the added 1, also bin 4.
    return std::fabs(v - last) < kTol ? truncInt(x) : truncInt(x + 1);
  }
  if (v < lower) return 1;
  if (v > upper) return static_cast<std::int32_t>(2 * k + 1);
  // No spread: every value equals the mean and takes the middle bin.
  if (width == 0.0) return static_cast<std::int32_t>(k + 1);
  // The middle bin is two deviations wide, so the steps k - 1 and k both lead to bin k + 1. With
  // mean 10, deviation 2 and k = 2, lower is 6: 7 gives step 0 and bin 2, 9 gives step 1 and bin
  // 3, 11 gives step 2 and again bin 3, 13 gives step 3 and bin 4.
  const std::uint32_t g = static_cast<std::uint32_t>(truncInt((v - lower) / width));
  return static_cast<std::int32_t>(g < k ? g + 2 : g + 1);
}

void KIBBinning::drawBins(std::vector<std::int32_t>& bins) {
  // A constant column: the bins are drawn in row order from the state that
  // the call seeded from the processor clock, so they change from call to call.
  for (std::int32_t& b : bins) b = binningRandomBin(m_random, m_bins);
}

// Chooses how the rows get their bins and, for a rule, fills it in. It also sets m_bins for
// methods 1 and 3, and writes the model's bounds except for the rank method, whose bounds are
// known only after the rows are divided.
KIBBinning::Plan KIBBinning::planBins(const BinValues& values, Json::Value& root, Rule& rule) {
  const std::uint32_t n = static_cast<std::uint32_t>(values.size());
  Json::Value& starts = root["BinModel"]["BinStart"];
  Json::Value& ends = root["BinModel"]["BinEnd"];
  // Made even when no model is wanted, since assignByRank() appends to both arrays in any case.
  starts = Json::Value(Json::arrayValue);
  ends = Json::Value(Json::arrayValue);
  const double mn = m_min, mx = m_max;
  // the bins' bounds are the model's alone
  const bool bounds = m_model != nullptr;
  // All bins get the one value as start and end. assignWith() recognizes such a model by its equal
  // outer bounds and draws the bins of new rows too.
  auto drawn = [&] {
    if (bounds) {
      appendN(starts, Json::Value(mn), m_bins);
      appendN(ends, Json::Value(mn), m_bins);
    }
    return Plan::Drawn;
  };
  switch (m_method) {
    case 0: {
      if (std::fabs(mx - mn) < kTol) return drawn();
      const double width = (mx - mn) / m_bins;
      rule.origin = mn;
      rule.width = width;
      rule.last = mx;
      for (std::uint32_t j = 0; bounds && j < m_bins; ++j) {
        binningPollAtBin(j);
        // Each bound is computed from j rather than by adding widths up, so rounding errors do not
        // pile up over many bins.
        starts.append(j * width + mn);
        ends.append((j + 1) * width + mn);
      }
      return Plan::ByRule;
    }
    case 1: {
      const double d = m_distance;
      // Integer division: a distance of 5 widens the range by 2 on each side, a distance of 1 not
      // at all.
      const int half = m_distance / 2;
      const double start = mn - half, end = mx + half, range = end - start;
      // any width from 1: one far below the spread makes many bins
      requireBins(values.get_allocator().get_allocator(), static_cast<long double>(range) / d + 1.0L, bounds,
                  "BIN_DISTANCE " + std::to_string(m_distance));
      const double ip = std::trunc(range);
      // ip mod d on 32-bit unsigned integers (exact in doubles above 2^32)
      const double ipMod =
          ip < 4294967296.0
              ? static_cast<double>(static_cast<std::uint32_t>(ip) % static_cast<std::uint32_t>(m_distance))
              : std::fmod(ip, d);
      // The remainder of the range after whole bins, with the fraction that trunc() cut off added
      // back.
      const double rest = ipMod + (range - ip);
      // Decides whether the last, partial bin is needed to hold the largest value. For values 3 to
      // 27 and distance 10 the range runs from -2 to 32, the rest 4 is below the margin 5, and 3
      // bins reach up to 28. With a largest value of 28 the rest is 5, and a fourth bin is made,
      // since 28 is no longer below the third bin's end.
      m_bins = rest >= end - mx ? static_cast<std::uint32_t>(truncInt(range / d + 1.0))
                                : static_cast<std::uint32_t>(truncInt(range / d));
      rule.origin = start;
      rule.width = d;
      rule.last = end;
      for (std::uint32_t j = 0; bounds && j < m_bins; ++j) {
        binningPollAtBin(j);
        starts.append(start + j * d);
        ends.append(start + (j + 1) * d);
      }
      return Plan::ByRule;
    }
    case 2:
      return Plan::ByRank;
    // Method 3, the one value left by the parameter's range check.
    default: {
      const std::uint32_t k = static_cast<std::uint32_t>(m_sd);
      requireBins(values.get_allocator().get_allocator(), 2.0L * k + 1.0L, bounds, "SD " + std::to_string(m_sd));
      // An open bin at each end, k - 1 bins of one deviation on each side and the double-width bin
      // around the mean.
      m_bins = 2 * k + 1;
      double mean = 0.0, var = 0.0;
      const double* first = values.data();
      const bool okMean = STAT::statParallelMean(first, first + n, 1, mean);
      const bool okVar = okMean && STAT::statParallelVarianceWithSampleMean(first, first + n, 1, mean, var);
      if (!okMean || !okVar) {
        KIB_TRACE(TRACE_KIB_BINNING, 3) << "Waning: error may happened in mean,sd calculation.";
        if (!okVar) var = 0.0;
      }
      // A variance that is zero, negative, NaN or infinite gives a deviation of 0, which the rule
      // handles apart, so it does not divide by it.
      const double sd = var > 0.0 && std::isfinite(var) ? std::sqrt(var) : 0.0;
      // Only a column constant at zero is drawn here. One holding nothing but 5 goes on to the
      // rule with deviation 0.
      if (std::fabs(mx - mn) < kTol && std::fabs(mn) < kTol) return drawn();
      rule.deviations = true;
      rule.lower = mean - k * sd;
      rule.upper = mean + k * sd;
      rule.width = sd;
      rule.k = k;
      if (!bounds) return Plan::ByRule;
      // JSON has no number for infinity, so the outer bounds are text; BinningModel::load() puts
      // the largest doubles in their place.
      starts.append("-infinity");
      // With mean 10, deviation 2 and k = 2 the two loops give the starts -infinity, 6, 8, 12, 14
      // and the ends 6, 8, 12, 14, +infinity. The mean itself is no bound, which makes the middle
      // bin 8 to 12.
      for (std::uint32_t j = k; j >= 1; --j) {
        binningPollAtBin(j);
        starts.append(mean - j * sd);
        ends.append(mean - j * sd);
      }
      for (std::uint32_t j = 1; j <= k; ++j) {
        binningPollAtBin(j);
        starts.append(mean + j * sd);
        ends.append(mean + j * sd);
      }
      ends.append("+infinity");
      return Plan::ByRule;
    }
  }
}

// Requires 1 <= m_bins <= n. Equal values may be split between two bins, because the counts are
// what is kept even.
void KIBBinning::assignByRank(const BinValues& values, std::vector<std::int32_t>& bins, Json::Value& starts,
                              Json::Value& ends) const {
  // Bin b takes the ranks [cut[b - 1], cut[b]) of the (value, row) order: the
  // first bins q = n / B rows, the last n mod B bins q + 1. Selecting the cut
  // ranks leaves every bin's rows together, without a full sort.
  const std::uint32_t n = static_cast<std::uint32_t>(values.size());
  const std::uint32_t q = n / m_bins;
  // The number of bins with only q rows. For 10 rows in 3 bins q is 3 and small is 12 - 10 = 2, so
  // the bins take 3, 3 and 4 rows and the cuts are 0, 3, 6, 10.
  const std::uint32_t small = m_bins * (q + 1) - n;
  std::vector<std::uint32_t> cut(static_cast<std::size_t>(m_bins) + 1, 0);
  for (std::uint32_t b = 1; b <= m_bins; ++b) cut[b] = cut[b - 1] + (b <= small ? q : q + 1);
  using Keyed = std::pair<double, std::uint32_t>;
  std::vector<Keyed> keyed(n);
  for (std::uint32_t i = 0; i < n; ++i) keyed[i] = {values[i], i};
  const auto less = [](const Keyed& a, const Keyed& b) {
    if (binningLess(a.first, b.first)) return true;
    if (binningLess(b.first, a.first)) return false;
    // The row number breaks ties, so no two entries are equal and the division does not depend on
    // how nth_element arranges equal values.
    return a.second < b.second;
  };
  // Cuts (lo, hi) still to select, each over keyed[cut[lo] .. cut[hi]).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> todo{{0u, m_bins}};
  while (!todo.empty()) {
    const auto [lo, hi] = todo.back();
    todo.pop_back();
    if (hi - lo < 2) continue;
    // Selecting the middle cut puts the smaller entries left and the larger ones right of it, so
    // each half can be handled alone. The halving needs about log2(m_bins) passes over the rows.
    const std::uint32_t mid = lo + (hi - lo) / 2;
    std::nth_element(keyed.begin() + cut[lo], keyed.begin() + cut[mid], keyed.begin() + cut[hi], less);
    todo.emplace_back(lo, mid);
    todo.emplace_back(mid, hi);
  }
  for (std::uint32_t b = 1; b <= m_bins; ++b) {
    const auto first = keyed.begin() + cut[b - 1], last = keyed.begin() + cut[b];
    for (auto it = first; it != last; ++it) bins[it->second] = static_cast<std::int32_t>(b);
    // Rows inside a bin are in no order, so its extremes are searched for. Both iterators are
    // dereferenced, which needs a bin with at least one row.
    const double low = std::min_element(first, last, less)->first;
    const double high = std::max_element(first, last, less)->first;
    if (b == 1) {
      starts.append(low);
    } else {
      // the middle between the previous bin's largest value and this bin's smallest
      const double mid = (ends[ends.size() - 1].asDouble() + low) * 0.5;
      // ends holds the previous bin's largest value until this step replaces it. If bin 1 ends
      // with 3 and bin 2 begins with 5, both meet at 4, so later values between the two still find
      // a bin.
      ends[ends.size() - 1] = mid;
      starts.append(mid);
    }
    ends.append(high);
  }
}

// Slot 0 is kept for bin numbers out of range, hence one more slot than bins. m_a and m_b take
// their length from m_count, so the class has to declare m_count before them.
KIBBinning::Slots::Slots(std::uint32_t bins, int smoothing)
    : m_smoothing(smoothing),
      m_count(static_cast<std::size_t>(bins) + 1, 0),
      m_a(m_count.size(), 0.0),
      m_b(m_count.size(), 0.0) {}

// The lower bound is tested first, so a negative bin is not cast to a huge index.
std::size_t KIBBinning::Slots::slotOf(std::int32_t bin) const {
  return bin >= 1 && static_cast<std::size_t>(bin) < m_count.size() ? static_cast<std::size_t>(bin) : 0;
}

// m_a is the running sum for means; for boundaries m_a and m_b are the smallest and largest value
// so far, the first value of a bin setting both. Medians are not formed here but in medians().
void KIBBinning::Slots::add(std::int32_t bin, double v) {
  const std::size_t b = slotOf(bin);
  if (b == 0) return;  // outside the bins: smoothed to 0
  if (m_smoothing == 0) {
    m_a[b] += v;  // the sum, in row order
  } else if (m_count[b] == 0) {
    m_a[b] = m_b[b] = v;
  } else {
    if (binningLess(v, m_a[b])) m_a[b] = v;
    if (binningLess(m_b[b], v)) m_b[b] = v;
  }
  ++m_count[b];
}

void KIBBinning::Slots::medians(const BinValues& values, const std::vector<std::int32_t>& bins) {
  // each bin's values together, then the middle one (or two) selected
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) ++m_count[slotOf(bins[i])];
  // Start of each slot's stretch in grouped. Counts 0, 2, 3 give the starts 0, 0, 2 and the total
  // 5 at the end.
  std::vector<std::size_t> first(m_count.size() + 1, 0);
  for (std::size_t b = 0; b < m_count.size(); ++b) first[b + 1] = first[b] + m_count[b];
  std::vector<double> grouped(n);
  {
    // A copy that moves on with each value placed, because the starts themselves are needed again
    // below.
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < n; ++i) grouped[next[slotOf(bins[i])]++] = values[i];
  }
  for (std::size_t b = 1; b < m_count.size(); ++b) {
    const std::size_t m = m_count[b];
    if (m == 0) continue;
    const auto lo = grouped.begin() + static_cast<std::ptrdiff_t>(first[b]);
    const auto at = lo + static_cast<std::ptrdiff_t>(m / 2);
    std::nth_element(lo, at, lo + static_cast<std::ptrdiff_t>(m), binningLess);
    double t = *at;
    // For an even count the selected value is the upper middle one, and the lower middle one is
    // the largest of those left of it. The values 4, 1, 3, 2 select 3, find 2 on the left and give
    // 2.5.
    if (m % 2 == 0) t = 0.5 * (t + *std::max_element(lo, at, binningLess));
    m_a[b] = t;
  }
}

// To be called once, after the last row was added: a second call would divide the means again.
void KIBBinning::Slots::finish(Json::Value* model) {
  const std::size_t B = m_count.size() - 1;
  if (m_smoothing == 0)
    for (std::size_t b = 1; b <= B; ++b)
      if (m_count[b]) m_a[b] /= static_cast<double>(m_count[b]);
  if (model == nullptr) return;
  Json::Value& root = *model;
  root["SmoothMethod"] = static_cast<Json::UInt>(m_smoothing);
  Json::Value& bm = root["BinModel"];
  Json::Value& arrA = bm[m_smoothing == 0 ? "Mean" : m_smoothing == 1 ? "Median" : "LowBoundary"];
  arrA = Json::Value(Json::arrayValue);
  // The arrays start out as all nil, so a bin without rows keeps its place and the index b - 1
  // still belongs to bin b.
  appendN(arrA, Json::Value("nil"), static_cast<std::uint32_t>(B));
  Json::Value* arrB = nullptr;
  if (m_smoothing == 2) {
    arrB = &bm["UpBoundary"];
    *arrB = Json::Value(Json::arrayValue);
    appendN(*arrB, Json::Value("nil"), static_cast<std::uint32_t>(B));
  }
  for (std::size_t b = 1; b <= B; ++b)
    if (m_count[b]) {
      binningPollAtBin(b);
      arrA[static_cast<Json::ArrayIndex>(b - 1)] = m_a[b];
      if (arrB) (*arrB)[static_cast<Json::ArrayIndex>(b - 1)] = m_b[b];
    }
}

// Meaningful only after finish(), or after medians() for that kind. v matters for the boundaries
// alone: with 1 and 9 as boundaries 4 goes to 1, 6 goes to 9, and the tie 5 goes to 1.
double KIBBinning::Slots::smoothed(std::int32_t bin, double v) const {
  const std::size_t b = slotOf(bin);
  if (b == 0) return 0.0;
  if (m_smoothing != 2) return m_a[b];
  // boundaries: a bin's smallest and largest values stay, the others go to
  // the nearer boundary (the low one on a tie)
  const double low = m_a[b], up = m_b[b];
  // A bin with one or two values consists of its boundaries alone.
  if (m_count[b] <= 2 || v == low || v == up) return v;
  return v - low > up - v ? up : low;
}

// Has the same effect as add() on each row. The sums get a loop of their own that does not test
// the smoothing kind per row, and they keep the row order, so the totals round alike.
void KIBBinning::Slots::addAll(const std::int32_t* bins, const double* values, std::uint32_t n) {
  if (m_smoothing != 0) {
    for (std::uint32_t i = 0; i < n; ++i) add(bins[i], values[i]);
    return;
  }
  double* sums = m_a.data();
  std::size_t* counts = m_count.data();
  const std::size_t slots = m_count.size();
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int32_t b = bins[i];
    if (b < 1 || static_cast<std::size_t>(b) >= slots) continue;  // outside the bins
    sums[b] += values[i];
    ++counts[b];
  }
}

// For means and medians only: it looks up one value per slot and passes 0 as the row's value,
// while boundaries would need the real one.
void KIBBinning::Slots::smoothedByBin(const std::int32_t* bins, std::uint32_t n, double* out) const {
  std::vector<double> bySlot(m_count.size());
  for (std::size_t b = 0; b < bySlot.size(); ++b) bySlot[b] = smoothed(static_cast<std::int32_t>(b), 0.0);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = bySlot[slotOf(bins[i])];
}

void KIBBinning::Rule::apply(const double* values, std::uint32_t n, std::int32_t* bins) const {
  for (std::uint32_t i = 0; i < n; ++i) bins[i] = (*this)(values[i]);
}

// ---- BINNINGASSIGNMENT -----------------------------------------------------------

namespace {

// The reason appears only in the trace; the raised error names just the model.
[[noreturn]] void badModel(const char* why) {
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 1) << "Binning model refused: " << why;
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", "binning model");
}

double numberOr(const Json::Value& v, double fallback) { return v.isNumeric() ? v.asDouble() : fallback; }

}  // namespace

// Checks each part before it is used and refuses the model at the first one that does not fit.
// Fields are overwritten along the way, so after a refusal the object must not be used for
// assigning.
void BinningModel::load(const std::string& text) {
  Json::Value root;
  if (text.empty() || !ModelTextWriter::parseJson(text, root) || !root.isObject()) badModel("not a JSON object");
  auto intOf = [&](const char* key) {
    const Json::Value& v = root[key];
    if (!v.isIntegral()) badModel(key);
    return v.asInt();
  };
  bins = intOf("NumOfBins");
  binningMethod = intOf("BinningMethod");
  smoothMethod = intOf("SmoothMethod");
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3)
      << "The binning and smooth method are " << binningMethod << " and " << smoothMethod << " respectively.";
  const Json::Value& q = root["Quartile"];
  if (!q.isObject() || !q["Q1"].isNumeric() || !q["Q3"].isNumeric()) badModel("Quartile");
  q1 = q["Q1"].asDouble();
  q3 = q["Q3"].asDouble();
  // Tested before the cast below, which would turn a negative count into a huge size.
  if (bins <= 0) badModel("NumOfBins");
  const std::size_t n = static_cast<std::size_t>(bins);
  const Json::Value& bm = root["BinModel"];
  if (!bm.isObject()) badModel("BinModel");
  const Json::Value& bs = bm["BinStart"];
  const Json::Value& be = bm["BinEnd"];
  // Longer arrays are accepted, and what lies beyond the bin count is ignored.
  if (!bs.isArray() || !be.isArray() || bs.size() < n || be.size() < n) badModel("bin bounds");
  binStarts.assign(n, 0.0);
  binEnds.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<Json::ArrayIndex>(i);
    // For method 3 the outermost bounds are replaced without being read, since they are stored as
    // text; in any other place text is refused.
    const bool outerStart = binningMethod == 3 && i == 0;
    const bool outerEnd = binningMethod == 3 && i == n - 1;
    if (outerStart)
      binStarts[i] = -kMaxDouble;
    else if (bs[k].isNumeric())
      binStarts[i] = bs[k].asDouble();
    else
      badModel("BinStart");
    if (outerEnd)
      binEnds[i] = kMaxDouble;
    else if (be[k].isNumeric())
      binEnds[i] = be[k].asDouble();
    else
      badModel("BinEnd");
  }
  auto readSmooth = [&](const char* key, std::vector<double>& out) {
    const Json::Value& a = bm[key];
    if (!a.isArray() || a.size() < n) badModel(key);
    out.assign(n, kMaxDouble);
    // nil is not numeric, so an empty bin gets the largest double, by which assignWith() knows
    // that it has no smoothing value.
    for (std::size_t i = 0; i < n; ++i) out[i] = numberOr(a[static_cast<Json::ArrayIndex>(i)], kMaxDouble);
  };
  // Cleared first so that loading again leaves nothing of an earlier model behind.
  smoothA.clear();
  smoothB.clear();
  if (smoothMethod == 0) readSmooth("Mean", smoothA);
  if (smoothMethod == 1) readSmooth("Median", smoothA);
  if (smoothMethod == 2) {
    readSmooth("LowBoundary", smoothA);
    readSmooth("UpBoundary", smoothB);
  }
}

// Both type checks come before the model is read, and the model is complete before the first row
// is assigned.
void KIBBinningAssignmentDriverPop::execute() {
  KIBSubAllocator sub("BinningAssignmentAllocator");
  checkTableType();
  checkScoringTableType();
  loadModel();
  assign(sub.get());
}

void KIBBinningAssignmentDriverPop::checkTableType() const {
  TableVerifier v("IS");
  v.verify(m_modelTable);
  v.setRegExp("SIdS");
  v.verify(m_params);
}

void KIBBinningAssignmentDriverPop::checkScoringTables(const InternalTable* data, const InternalTable* result) {
  TableVerifier v("[IS][Id]");
  v.verify(data);
  v.setRegExp("[IS]I[Id]");
  v.verify(result);
  // an unnamed data table is named by its role
  impl_kib::checkNullsOfTable(data, data->getName().empty()
                                        ? std::string_view("TrainingTable")
                                        : std::string_view(data->getName().data(), data->getName().size()));
  // Fixed-size decimal codes count as the general decimal type, so ID columns that differ only in
  // that way match, while integer and text IDs do not.
  auto norm = [](int c) { return KoltTypes::isFixedCode(c) ? KoltTypes::TYPE_DECIMAL : c; };
  const ColumnBase* a = data->getColumn(0);
  const ColumnBase* b = result->getColumn(0);
  if (norm(a->getValueType()) != norm(b->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", a->getName(), "COL2", b->getName());
}

void KIBBinningAssignmentDriverPop::checkScoringTableType() const { checkScoringTables(m_data, m_result); }

void KIBBinningAssignmentDriverPop::loadModel() {
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "BINNING: Load basic binning information.";
  m_model.load(readModelPieces(m_modelTable));
}

namespace {

// The result columns from vectors in a call's allocator.
void writeAssignedDoubles(ColumnBase* column, const std::vector<double, qtk::stl_allocator<double>>& values) {
  const std::uint64_t n = values.size();
  column->resize(n);
  if (n && !column->setNative(0, n, values.data(), sizeof(double)))
    for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

void writeAssignedInts(ColumnBase* column, const std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>>& values) {
  const std::uint64_t n = values.size();
  column->resize(n);
  if (n && !column->setNative(0, n, values.data(), sizeof(std::int32_t)))
    for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

}  // namespace

void KIBBinningAssignmentDriverPop::assign(qtk::allocator& allocator) const {
  assignWith(m_model, m_data, m_result, allocator);
}

// Works on the given model and tables alone, without the driver's members. The bins and values are
// collected in vectors first, so a failure while rows are being assigned leaves the result table
// as it was.
void KIBBinningAssignmentDriverPop::assignWith(const BinningModel& m, const InternalTable* data, InternalTable* result,
                                               qtk::allocator& allocator) {
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "Start assign data to appropriate bin, -1 for outlier.";
  if (m.bins <= 0 || m.binStarts.size() < static_cast<std::size_t>(m.bins)) badModel("no bins loaded");
  const std::uint32_t N = data->getColumn(0)->size();
  const std::size_t n = static_cast<std::size_t>(m.bins);
  // With Q1 = 10 and Q3 = 20 this is 10, and the fences are -5 and 25.
  const double iqr = m.q3 - m.q1;
  // Both fences are taken from Q1: the upper one is Q1 + 1.5 IQR (that is
  // Q3 + 0.5 IQR), as the kept models have always been applied.
  const double lowFence = m.q1 - 1.5 * iqr, upFence = m.q1 + 1.5 * iqr;
  const double first = m.binStarts[0], last = m.binEnds[n - 1];
  // Smoothing values are used only below this limit, which keeps out the largest double of an
  // empty bin. For method 3 last is itself the largest double and the addition is lost in
  // rounding, so the comparison still fails for such a bin.
  const double limit = last + 1024;
  const bool identical = std::fabs(last - first) < kTol;
  if (identical) {
    KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "Model bins have identical values.";
  }
  std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> binsOut(N, 0,
                                                                      qtk::stl_allocator<std::int32_t>(allocator));
  std::vector<double, qtk::stl_allocator<double>> valuesOut(N, 0.0, qtk::stl_allocator<double>(allocator));
  std::vector<double, qtk::stl_allocator<double>> column(N, 0.0, qtk::stl_allocator<double>(allocator));
  if (N) readChunk(data->getColumn(1), 0, N, column.data());
  for (std::uint32_t i = 0; i < N; ++i) {
    const double v = column[i];
    std::int32_t bin;
    double out = v;
    // An outlier lies beyond a fence and also outside the bins. With fences -5 and 25 and bins
    // from 0 to 40, the value 30 is still binned, 41 is an outlier, and -3 goes to the first bin.
    // Outliers keep their own value.
    if ((v < lowFence && v < first) || (v > upFence && v > last)) {
      KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << v << " is an outlier.";
      bin = -1;
    } else if (identical) {
      // one draw from the state of the processor clock read for this row
      std::int32_t t = static_cast<std::int32_t>(std::clock());
      bin = binningRandomBin(t, static_cast<std::uint32_t>(n));
    } else {
      std::size_t u = 0;
      if (v < first) {
        // Values below the bins but within the fence join the first bin, and those at or above the
        // last end join the last one, whose end would otherwise be exclusive.
        u = 0;
      } else if (v >= last) {
        u = n - 1;
      } else {
        for (std::size_t j = 0; j < n; ++j)
          if (m.binStarts[j] <= v && v < m.binEnds[j]) {
            u = j;
            break;
          }
      }
      bin = static_cast<std::int32_t>(u + 1);
      // If the bin was empty when the model was made, the row keeps its own value.
      if ((m.smoothMethod == 0 || m.smoothMethod == 1) && m.smoothA[u] < limit) {
        out = m.smoothA[u];
      } else if (m.smoothMethod == 2 && m.smoothA[u] < limit) {
        // Testing the low boundary is enough, as finish() fills both boundaries of a bin or
        // neither. A value equally far from both takes the upper one.
        const double lo = m.smoothA[u], up = m.smoothB[u];
        out = std::fabs(lo - v) < std::fabs(up - v) ? lo : up;
      }
    }
    binsOut[i] = bin;
    valuesOut[i] = out;
  }
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "Write result table.";
  ColumnBase* idOut = result->getColumn(0);
  idOut->resize(N);
  if (N && !data->getColumn(0)->writeTo(0, N, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  writeAssignedInts(result->getColumn(1), binsOut);
  writeAssignedDoubles(result->getColumn(2), valuesOut);
}

}  // namespace ZFN_KIB
