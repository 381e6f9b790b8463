/*
 * Bins one numeric column of a table, smooths the other columns bin by bin, and later repeats the
 * same treatment on new rows from a stored JSON model. The fitting run turns its parameters into a
 * list of barriers, gives each row a bin through binsByBarrier, groups the rows by bin and
 * replaces a column's values by a mean, a median or a boundary of their group. With SAVE_MODEL the
 * barriers, the quartiles and the per-bin smoothing values become the model text. The assignment
 * run parses that text, widens the outer barriers with the quartiles and calls the same
 * binsByBarrier, so both runs share one rule for values that sit on a barrier. Tables and
 * parameters are checked before output is written, so a refused call leaves the result columns
 * untouched.
 */
#include "DataPreProcessing/Binning/MultipleBinning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <json/json.h>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/Binning/KIBBinning.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// The outer barriers of the deviation method are the largest finite doubles and not infinities:
// they go into the JSON model, which has no number for infinity, and parseModel accepts numeric
// barriers only.
constexpr double kUnboundedBarrier = std::numeric_limits<double>::max();

bool isText(const ColumnBase* c) { return c->getValueType() == KoltTypes::TYPE_STRING; }
// Codes that isFixedCode accepts fold into one kind, so an ID column compares equal to another
// fixed-point one whose exact type code differs.
int idKind(int code) { return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_DECIMAL : code; }

[[noreturn]] void invalidParameter(const std::string& msg) { KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", msg); }

// Column index of `name` in the table, or -1.
int columnOf(const InternalTable* t, const std::string& name) {
  // The first column with the name wins. Callers that look for a variable reject 0 as well as -1,
  // because column 0 holds the row ID.
  for (std::size_t c = 0; c < t->getColumnCount(); ++c)
    if (std::string(t->getColumn(c)->getName()) == name) return static_cast<int>(c);
  return -1;
}

// The checks both functions run on the result and assign tables.
void checkResultTables(const InternalTable* data, const InternalTable* result) {
  // The count is compared first: later code takes result columns by the index of the data column
  // and relies on both tables being equally wide.
  if (result->getColumnCount() != data->getColumnCount())
    KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "column number of result talbe does not match that of input table");
  if (idKind(data->getColumn(0)->getValueType()) != idKind(result->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "ID type of result talbe does not match that of input table");
}

// A text column copied unchanged needs a text column to receive it.
void checkCopyTarget(const InternalTable* data, const InternalTable* result, std::size_t c) {
  const ColumnBase* from = data->getColumn(c);
  const ColumnBase* to = result->getColumn(c);
  // The opposite case, a number column copied into a text column, passes this check.
  if (isText(from) && !isText(to))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", from->getName(), "COL2", to->getName());
}

void copyColumn(const InternalTable* data, InternalTable* result, std::size_t c, std::uint32_t n) {
  ColumnBase* out = result->getColumn(c);
  // The target is sized before the copy, and also for zero rows, where writeTo is skipped.
  out->resize(n);
  if (n && !data->getColumn(c)->writeTo(0, n, *out, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
}

// Copies the ID column into both output tables and writes the bin numbers. `bins` is 0-based with
// negative values for rows outside the barriers, while the table gets 1-based numbers, so bin 0 is
// written as 1. `outside` is the caller's mark for the other rows: 0 when fitting, -1 when
// assigning.
void writeIdAndBins(const InternalTable* data, InternalTable* result, InternalTable* assign,
                    const std::vector<std::uint32_t>& rows, const std::vector<std::int32_t>& bins,
                    std::int32_t outside) {
  const std::uint32_t n = data->getColumn(0)->size();
  copyColumn(data, result, 0, n);
  copyColumn(data, assign, 0, n);
  // Prefilled with the mark, so a row that `rows` does not mention still gets a defined value.
  std::vector<std::int32_t> out(n, outside);
  for (std::size_t k = 0; k < rows.size(); ++k) out[rows[k]] = bins[k] >= 0 ? bins[k] + 1 : outside;
  writeInts(assign->getColumn(1), out);
}

// A bin without rows is written as the string "nil" and not left out, because the position in the
// array is the bin's number. parseModel turns it back into an entry that is not present.
Json::Value entryValue(const binSmoothingEntry& e, bool second) {
  if (!e.present) return Json::Value("nil");
  return Json::Value(second ? e.second : e.first);
}

}  // namespace

// ---- order statistics and barriers ----------------------------------------------------

namespace BinningMethod {

namespace {

// Numbers ascending, NaN after all of them and equal to each other. Plain `<` is no strict weak
// order once NaN occurs, and the standard sort and selection calls need one.
bool valueLess(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }
// Equal values are ordered by row number, so no two pairs compare equal and the pair at a rank
// does not depend on how the selection shuffled them.
bool pairLess(const ValueRow& a, const ValueRow& b) {
  return valueLess(a.first, b.first) || (!valueLess(b.first, a.first) && a.second < b.second);
}

// Places the pairs of the ranks wanted[lo..hi) (ascending, all inside
// [first, last)) at their ranks: one selection for the middle rank, then
// each side on its own.
void selectRanks(std::vector<ValueRow>& pairs, std::size_t first, std::size_t last, const std::size_t* wanted,
                 std::size_t lo, std::size_t hi) {
  // A range of one pair is already in place, and a range without a wanted rank needs no work. With
  // 8 values and wanted ranks 0, 2, 6, 7 the first selection places rank 6, the recursion handles
  // 0 and 2 in [0, 6), and the loop goes on with 7 in [7, 8), where it stops.
  while (lo < hi && last - first > 1) {
    const std::size_t mid = lo + (hi - lo) / 2, rank = wanted[mid];
    std::nth_element(pairs.begin() + static_cast<std::ptrdiff_t>(first),
                     pairs.begin() + static_cast<std::ptrdiff_t>(rank),
                     pairs.begin() + static_cast<std::ptrdiff_t>(last), pairLess);
    // After the selection every pair left of `rank` sorts before it and every pair right of it
    // after it, so the two sides can be treated apart. The right side is taken by the loop, which
    // keeps the recursion to the halved left part of the wanted ranks.
    selectRanks(pairs, first, rank, wanted, lo, mid);
    first = rank + 1;
    lo = mid + 1;
  }
}

}  // namespace

// Gives the (value, row) pairs at the asked ranks of the sorted order without a full sort. The
// answers come in the order of `ranks`, which may be unsorted and hold duplicates. Each rank must
// be below values.size().
std::vector<ValueRow> atRanks(const std::vector<double>& values, const std::vector<std::size_t>& ranks) {
  std::vector<ValueRow> pairs(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) pairs[i] = {values[i], static_cast<std::uint32_t>(i)};
  std::vector<std::size_t> wanted(ranks);
  std::sort(wanted.begin(), wanted.end());
  // Duplicates must go: selectRanks excludes a rank from both sides once it is placed, so a second
  // copy would point outside its range. Small inputs produce them, since for n = 1 all four ranks
  // asked by execute are 0.
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  selectRanks(pairs, 0, pairs.size(), wanted.data(), 0, wanted.size());
  std::vector<ValueRow> out;
  out.reserve(ranks.size());
  for (std::size_t r : ranks) out.push_back(pairs[r]);
  return out;
}

// Bin j holds the values from barrier j up to, but not including, barrier j + 1; the last bin also
// takes its upper barrier. With barriers 0, 5, 10 the value 5 gets bin 1, 10 gets bin 1 too, and
// -1 and 12 get -1. `run`, when given, tells the two outsides apart: -1 below the first barrier,
// -2 above the last.
std::vector<std::int32_t> binsByBarrier(const std::vector<double>& values, const std::vector<double>& barriers,
                                        std::vector<std::int32_t>* run) {
  // The pass over the sorted values moves past barrier j while a value is
  // at least b0 .. bj: a value has passed the barriers up to the first one
  // that is above it or NaN, found by bisection over the running maximum of
  // the barriers (NaN counted as above everything).
  const std::size_t K = barriers.size();
  // The last barrier is left out because it is tested with `>` and not `>=`. Otherwise the largest
  // value, which often is that barrier, would fall out of the last bin.
  std::vector<double> peak(K > 0 ? K - 1 : 0);
  for (std::size_t j = 0; j + 1 < K; ++j) {
    const double b = std::isnan(barriers[j]) ? std::numeric_limits<double>::infinity() : barriers[j];
    peak[j] = j == 0 ? b : std::max(peak[j - 1], b);
  }
  // NaN barriers stand as infinity in `peak`, and an infinite value would count as having reached
  // them. The position is therefore capped at the first NaN.
  std::size_t firstNaN = peak.size();
  for (std::size_t j = 0; j < peak.size() && firstNaN == peak.size(); ++j)
    if (std::isnan(barriers[j])) firstNaN = j;
  // The count of barriers passed: 0 is below all of them, K is above the last, and c between them
  // means bin c - 1. For barriers 0, 5, 10 (K = 3) the value 7 passes two and lands in bin 1,
  // while 12 passes two and exceeds the last, giving 3.
  auto passes = [&](double v) -> std::size_t {  // the pass's position after v: 0 .. K
    std::size_t c = static_cast<std::size_t>(std::upper_bound(peak.begin(), peak.end(), v) - peak.begin());
    c = std::min(c, firstNaN);  // no value passes a NaN barrier, +inf neither
    if (K > 0 && c == K - 1 && v > barriers[K - 1]) ++c;
    return c;
  };
  const std::size_t n = values.size();
  std::vector<std::int32_t> bins(n, -1);
  if (run) run->assign(n, -1);
  // a NaN takes the pass's position after the largest number
  bool anyNumber = false;
  double largest = 0;
  for (double v : values)
    if (!std::isnan(v) && (!anyNumber || v > largest)) {
      largest = v;
      anyNumber = true;
    }
  // If all values are NaN there is no largest number, and the rows count as below the first
  // barrier.
  const std::size_t nanPosition = anyNumber ? passes(largest) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t last = std::isnan(values[i]) ? nanPosition : passes(values[i]);
    const bool inside = last > 0 && last < K;
    bins[i] = inside ? static_cast<std::int32_t>(last - 1) : -1;
    if (run) (*run)[i] = inside ? bins[i] : (last == 0 ? -1 : -2);
  }
  return bins;
}

}  // namespace BinningMethod

// ---- MULTIPLEBINNING_ANY ---------------------------------------------------------------

MultipleBinning::Args MultipleBinning::getArgs() const {
  // Reads and checks the parameters against the data table, so that execute can use the column
  // numbers and codes without testing them again. Just the parameter that belongs to the chosen
  // METHOD is read; the fields of the other methods keep their initial values.
  Args a;
  const std::size_t cols = m_data->getColumnCount();
  {
    KibParameters<qtk::basic_string<char>> s(m_params);
    s.registerParameter("BINNING_VARIABLE");
    a.binningVariable = std::string(s["BINNING_VARIABLE"]);
  }
  const int vc = columnOf(m_data, a.binningVariable);
  // Rejects both an unknown name (-1) and the ID column (0).
  if (vc <= 0) invalidParameter(a.binningVariable + " is not an valid variable");
  a.variableColumn = static_cast<unsigned>(vc);

  KibParameters<int> p(m_params);
  p.registerParameter("METHOD", new rangeChecker<int>(0, 3, true, true));
  a.method = p["METHOD"];
  if (a.method == 0 || a.method == 2) {
    p.registerParameter("BIN_NUMBER", 2, new rangeChecker<int>(1, 2147483647, true, true));
    a.binNumber = p["BIN_NUMBER"];
  } else if (a.method == 1) {
    KibParameters<double> d(m_params);
    // a width above 0; an infinite one leaves no barrier between the ends
    d.registerParameter("BIN_DISTANCE", 10.0,
                        new rangeChecker<double>(0.0, std::numeric_limits<double>::max(), false, true));
    a.binDistance = d["BIN_DISTANCE"];
  } else {
    p.registerParameter("SD", 1, new rangeChecker<int>(1, 2147483647, true, true));
    a.deviations = p["SD"];
  }
  p.registerParameter("DEFAULT_SMOOTHING_METHOD", 0, new rangeChecker<int>(0, 3, true, true));
  a.defaultSmoothing = p["DEFAULT_SMOOTHING_METHOD"];

  // -1 means that no method was named for the column. It differs from an explicit 0, which asks
  // for a plain copy even when the default smoothing is something else.
  a.smoothingByColumn.assign(cols, -1);
  a.categorical.assign(cols, false);
  const ColumnBase* names = m_params->getColumn(0);
  const ColumnBase* ints = m_params->getColumn(1);
  const ColumnBase* texts = m_params->getColumn(3);
  const std::uint32_t rows = names->size();
  std::string name, text;
  // SMOOTHING_METHOD may occur once per data column, so its rows are walked directly: the code
  // stands in the integer column and the variable name in the text column.
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (!names->get(r, name) || name != "SMOOTHING_METHOD") continue;
    if (!texts->get(r, text)) invalidParameter("SMOOTHING_METHOD does not assign variable name");
    const int c = columnOf(m_data, text);
    if (c <= 0) invalidParameter("variable " + text + " of SMOOTHING_METHOD is invalid");
    // A code already stored is 0 or more, so this catches a second row for the same variable, even
    // one that repeats the same code.
    if (a.smoothingByColumn[static_cast<std::size_t>(c)] >= 0)
      invalidParameter("variable " + text + " of SMOOTHING_METHOD has multiple assignment");
    std::int32_t code = -1;
    if (!ints->get(r, code) || code < 0 || code > 3)
      invalidParameter("SMOOTHING_METHOD does not assign method code or it is invalid");
    a.smoothingByColumn[static_cast<std::size_t>(c)] = code;
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (!names->get(r, name) || name != "CATEGORICAL_VARIABLE") continue;
    if (!texts->get(r, text)) continue;
    const int c = columnOf(m_data, text);
    // Only integer columns can be turned categorical. A row that names another type, the ID column
    // or an unknown column has no effect and raises nothing.
    if (c > 0 && m_data->getColumn(static_cast<std::size_t>(c))->getValueType() == KoltTypes::TYPE_INT)
      a.categorical[static_cast<std::size_t>(c)] = true;
  }
  p.registerParameter("SAVE_MODEL", 1, new rangeChecker<int>(0, 1, true, true));
  a.saveModel = p["SAVE_MODEL"] == 1;
  // Must follow the loop above, which fills `categorical`.
  if (isText(m_data->getColumn(a.variableColumn)) || a.categorical[a.variableColumn])
    invalidParameter("BINNING_VARIABLE cannot be categorical one.");
  return a;
}

// Fits the bins and writes the results. The order matters: checks, then barriers, then each row's
// bin, then the grouping of rows by bin, which the smoothing of every column reuses, and last the
// model built from the smoothing entries.
void MultipleBinning::execute() {
  TableVerifier v("[IS][ISd]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Sd]+");
  v.verify(m_result);
  v.setRegExp("[IS]I");
  v.verify(m_assign);
  v.setRegExp("IS");
  v.verify(m_model);
  impl_kib::checkNullsOfTable(m_data);
  const std::uint32_t n = m_data->getColumn(0)->size();
  // The code below needs at least one row: it takes rank n - 1 and divides by n.
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  checkResultTables(m_data, m_result);
  const Args args = getArgs();
  const std::size_t cols = m_data->getColumnCount();

  // smoothing code per data column
  std::vector<int> codes(cols, 0);
  for (std::size_t c = 1; c < cols; ++c) {
    // Text and categorical columns keep code 0 and are copied, even if a SMOOTHING_METHOD row
    // names them.
    if (isText(m_data->getColumn(c)) || args.categorical[c]) continue;
    codes[c] = args.smoothingByColumn[c] >= 0 ? args.smoothingByColumn[c] : args.defaultSmoothing;
  }
  for (std::size_t c = 1; c < cols; ++c)
    if (codes[c] == 0) checkCopyTarget(m_data, m_result, c);

  // The binning variable's order statistics by selection: the smallest and
  // largest value and the quartiles.
  const std::vector<double> variable = readDoubles(m_data->getColumn(args.variableColumn));
  // Smallest, largest, lower and upper quartile, in the order in which they are read back from
  // `at`. The product 3n is formed in 64 bits, as it exceeds 32 bits from about 1.43 billion rows.
  const std::vector<std::size_t> ranks{0, n - 1, n / 4, static_cast<std::size_t>((3ull * n) / 4)};
  // Equal counts: the first rank of every bin after the first in the sorted
  // values. Equal values share a bin: a cut inside a run of equal values
  // moves to the run's end, and cuts that meet or reach the end go.
  std::vector<double> sorted;
  std::vector<std::uint32_t> cuts;
  if (args.method == 2) {
    auto valueLess = [](double x, double y) { return x < y || (std::isnan(y) && !std::isnan(x)); };
    sorted = variable;
    std::sort(sorted.begin(), sorted.end(), valueLess);
    const std::uint32_t B = static_cast<std::uint32_t>(args.binNumber);
    // The first r bins take one record more: 10 rows in 3 bins give sizes 4, 3, 3 and cuts at 4
    // and 7.
    const std::uint32_t q = n / B, r = n % B;
    std::uint32_t pos = 0;
    for (std::uint32_t b = 0; b < B && pos < n; ++b) {
      pos += b < r ? q + 1 : q;
      if (pos >= n) break;
      // For the sorted values 1, 2, 2, 2, 3 and two bins the cut at 3 lies inside the run of twos
      // and moves to 4, which leaves the bins {1, 2, 2, 2} and {3}.
      std::uint32_t cut = pos;
      if (!valueLess(sorted[cut - 1], sorted[cut]))
        cut = static_cast<std::uint32_t>(std::upper_bound(sorted.begin(), sorted.end(), sorted[cut - 1], valueLess) -
                                         sorted.begin());
      // Moved cuts can coincide or reach n. Dropping those keeps the cuts strictly ascending, at
      // the price of fewer bins than BIN_NUMBER asks for.
      if (cut < n && (cuts.empty() || cut > cuts.back())) cuts.push_back(cut);
    }
  }
  const std::vector<BinningMethod::ValueRow> at = BinningMethod::atRanks(variable, ranks);
  const double mn = at[0].first, mx = at[1].first, q1 = at[2].first, q3 = at[3].first;
  // Equal widths, a fixed width and the deviations around the mean span the
  // values: a NaN or infinite value leaves them no width, no count and no
  // mean, every barrier NaN or infinite and every row in one bin; its cell
  // is refused naming its row. Equal counts bin it by its rank.
  if (args.method != 2 && !(std::isfinite(mn) && std::isfinite(mx))) refuseNonFiniteCells(*m_data, args.variableColumn);

  // Bins beyond the data (empty ones) cost memory in the barriers, the
  // groups, the smoothing tables and the model text: a count that only the
  // parameter bounds is asked for before the first bin is made, and one that
  // cannot be held is refused naming the parameter.
  std::size_t smoothedColumns = 0;
  for (std::size_t c = 1; c < cols; ++c) smoothedColumns += codes[c] != 0 ? 1 : 0;
  // An estimate per bin: 128 bytes, plus for each smoothed column 256 with a model or 32 without.
  // Two smoothed columns and a model make 640 bytes, so a million bins ask for 640 MB.
  const long double bytesPerBin = 128.0L + (args.saveModel ? 256.0L : 32.0L) * smoothedColumns;
  auto requireBins = [&](long double binCount, const std::string& parameter) {
    std::ostringstream count;
    // Fifteen digits print the count in full; the stream's default of six would show 4294967295 as
    // 4.29497e+09.
    count.precision(15);
    count << static_cast<double>(binCount);
    kibRequireMemory(getGlobalKIBAllocator(), binCount * bytesPerBin, parameter + " (" + count.str() + " bins)");
  };
  if (args.method == 0) requireBins(args.binNumber, "BIN_NUMBER " + std::to_string(args.binNumber));
  if (args.method == 1) {
    std::string distance;
    convert(args.binDistance, distance);
    // The span divided by the width, plus 2, is an upper estimate of the bins built below: values
    // 0 to 10 with width 4 make 4 bins against an estimate of 4.5.
    requireBins(static_cast<long double>(mx - mn) / args.binDistance + 2.0L, "BIN_DISTANCE " + distance);
  }
  if (args.method == 3) requireBins(2.0L * args.deviations + 1.0L, "SD " + std::to_string(args.deviations));

  // Every row's bin, and its group: the rows of one bin, the rows below the
  // barriers and those above them being two groups of bin -1.
  std::vector<double> barriers;
  std::vector<std::int32_t> bins, groupOf;
  switch (args.method) {
    case 0: {
      const std::uint32_t B = static_cast<std::uint32_t>(args.binNumber);
      const double width = (mx - mn) / B;
      barriers.reserve(B + 1);
      for (std::uint32_t j = 0; j < B; ++j) {
        binningPollAtBin(j);
        barriers.push_back(mn + j * width);
      }
      // The end is the maximum itself and not mn + B * width, which rounding could put just below
      // it and so push the largest row out of the bins. For 0 to 10 and four bins the barriers are
      // 0, 2.5, 5, 7.5, 10. In a constant column all barriers are equal and every row lands in the
      // last bin.
      barriers.push_back(mx);
      bins = BinningMethod::binsByBarrier(variable, barriers, &groupOf);
      break;
    }
    case 1: {
      const double d = args.binDistance;
      // The range is widened by half a width at each end, so the smallest value sits in the middle
      // of the first bin. Values 0 to 10 with width 4 give start -2 and end 12.
      const double start = mn - d / 2, end = mx + d / 2;
      // (end - start) / d is the span over d plus 1; where a width near the
      // largest double makes end - start overflow, that sum is taken
      double steps = (end - start) / d;
      if (!std::isfinite(steps)) steps = (mx - mn) / d + 1.0;
      const std::int32_t m = static_cast<std::int32_t>(steps);
      for (std::int32_t j = 0; j <= m; ++j) {
        binningPollAtBin(static_cast<std::uint64_t>(j));
        barriers.push_back(start + j * d);
      }
      // When the widened range is no whole number of widths, a shorter last bin closes it. In the
      // example steps is 3.5, the loop makes -2, 2, 6, 10, and 12 is added here.
      if (end > barriers.back()) barriers.push_back(end);
      bins = BinningMethod::binsByBarrier(variable, barriers, &groupOf);
      break;
    }
    case 2: {
      // barriers between the runs at the cuts; the rows take their bins from
      // the barriers, as the model assigns them
      barriers.push_back(mn);
      // Halfway between the two neighbours of the cut, so new values between the runs go to the
      // nearer side. For 2 and 3 the barrier is 2.5.
      for (std::uint32_t c : cuts) barriers.push_back((sorted[c - 1] + sorted[c]) * 0.5);
      barriers.push_back(mx);
      bins = BinningMethod::binsByBarrier(variable, barriers, &groupOf);
      break;
    }
    default: {
      const std::uint32_t k = static_cast<std::uint32_t>(args.deviations);
      double mean = 0.0;
      for (double v : variable) mean += v;
      mean /= n;
      double ss = 0.0;
      for (double v : variable) ss += (v - mean) * (v - mean);
      // The sample deviation divides by n - 1; a single row has none, and 0 avoids the division by
      // zero.
      const double sd = n > 1 ? std::sqrt(ss / (n - 1)) : 0.0;
      barriers.reserve(2ull * k + 2);
      barriers.push_back(-kUnboundedBarrier);
      // Gives 2k + 1 bins, the outer two open-ended. With mean 5, deviation 2 and k = 1 the
      // barriers inside are 3 and 7.
      for (std::uint32_t j = k; j >= 1; --j) {
        binningPollAtBin(j);
        barriers.push_back(mean - j * sd);
      }
      for (std::uint32_t j = 1; j <= k; ++j) {
        binningPollAtBin(j);
        barriers.push_back(mean + j * sd);
      }
      barriers.push_back(kUnboundedBarrier);
      bins = BinningMethod::binsByBarrier(variable, barriers, &groupOf);
      break;
    }
  }
  const std::size_t binCount = barriers.size() - 1;

  // The rows of every group in row order (groups: -2 above, -1 below, then
  // the bins; slot g + 2).
  const std::size_t slots = binCount + 2;
  // A counting sort of the rows by group. Each group is counted one slot too far, so that after
  // the running sum firstOf[s] is where slot s starts in `members` and firstOf[s + 1] where it
  // ends. Groups 0, 1, 0 over two bins give firstOf 0, 0, 0, 2, 3 and members 0, 2, 1.
  std::vector<std::uint32_t> firstOf(slots + 1, 0), members(n);
  for (std::int32_t g : groupOf) ++firstOf[static_cast<std::size_t>(g + 2) + 1];
  for (std::size_t g = 0; g < slots; ++g) firstOf[g + 1] += firstOf[g];
  {
    // The write positions are a copy, because firstOf is still needed as the range table for the
    // smoothing.
    std::vector<std::uint32_t> next(firstOf.begin(), firstOf.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) members[next[static_cast<std::size_t>(groupOf[i] + 2)]++] = i;
  }

  std::vector<SmoothingInfo> infos;
  std::vector<double> values, smoothed(n), group;
  for (std::size_t c = 1; c < cols; ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    SmoothingInfo info;
    info.name = std::string(col->getName());
    info.code = codes[c];
    if (info.code == 0) {
      copyColumn(m_data, m_result, c, n);
    } else {
      values = readDoubles(col);
      std::fill(smoothed.begin(), smoothed.end(), 0.0);
      // Entries start as not present; bins that get no rows stay so and are stored as "nil".
      if (args.saveModel) info.entries.assign(binCount, binSmoothingEntry{});
      // The two outside groups are smoothed as well, each with its own mean, median or boundaries,
      // but they do not enter the model.
      for (std::size_t g = 0; g < slots; ++g) {
        binningPollAtBin(g);
        const std::uint32_t b = firstOf[g], e = firstOf[g + 1];
        if (b == e) continue;
        group.clear();
        // `group` holds copies of the values in row order. The median reorders it, which is why
        // the smoothed values are written back through `members`.
        for (std::uint32_t k = b; k < e; ++k) group.push_back(values[members[k]]);
        binSmoothingEntry entry{true, 0.0, 0.0};
        if (info.code == 1) {
          double sum = 0.0;
          for (double x : group) sum += x;
          entry.first = sum / static_cast<double>(group.size());
          for (std::uint32_t k = b; k < e; ++k) smoothed[members[k]] = entry.first;
        } else if (info.code == 2) {
          // the middle values by selection (numbers ascending, NaN last)
          auto less = [](double x, double y) { return x < y || (std::isnan(y) && !std::isnan(x)); };
          const std::size_t m = group.size();
          std::nth_element(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(m / 2), group.end(), less);
          const double upper = group[m / 2];
          if (m % 2) {
            entry.first = upper;
          } else {
            // After the selection the first m / 2 values are not above `upper`, so their largest
            // is the lower middle one. For 4, 1, 3, 2 the two are 2 and 3 and the median is 2.5.
            const double lower =
                *std::max_element(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(m / 2), less);
            entry.first = (lower + upper) * 0.5;
          }
          for (std::uint32_t k = b; k < e; ++k) smoothed[members[k]] = entry.first;
        } else {
          const auto [lo, up] = std::minmax_element(group.begin(), group.end());
          entry.first = *lo;
          entry.second = *up;
          // A value exactly in the middle takes the lower boundary, the same choice the assignment
          // makes. In the group 1, 4, 9 the middle is 5, so 4 becomes 1 and 9 stays 9.
          const double mid = (entry.first + entry.second) * 0.5;
          for (std::uint32_t k = b; k < e; ++k) {
            const double x = values[members[k]];
            smoothed[members[k]] = x > mid ? entry.second : entry.first;
          }
        }
        // For the outside slots 0 and 1 the subtraction wraps around; the test g >= 2 keeps that
        // index from being used.
        const std::size_t bin = g - 2;
        if (args.saveModel && g >= 2 && bin < binCount) info.entries[bin] = entry;
      }
      writeDoubles(m_result->getColumn(c), smoothed);
    }
    // Copied columns are recorded too, with code 0: the assignment refuses a data column that has
    // no smoothing entry.
    infos.push_back(std::move(info));
  }
  std::vector<std::uint32_t> rows(n);
  for (std::uint32_t i = 0; i < n; ++i) rows[i] = i;
  writeIdAndBins(m_data, m_result, m_assign, rows, bins, 0);

  if (args.saveModel) {
    Json::Value root(Json::objectValue);
    Json::Value& binning = root["Binning"];
    binning["BinningVariable"] = args.binningVariable;
    // The quartiles are kept because the assignment derives its outer fences from them.
    binning["Q1"] = q1;
    binning["Q3"] = q3;
    Json::Value& barr = binning["Barriers"];
    barr = Json::Value(Json::arrayValue);
    for (std::size_t j = 0; j < barriers.size(); ++j) {
      binningPollAtBin(j);
      barr.append(barriers[j]);
    }
    Json::Value& sm = root["Smoothing"];
    sm = Json::Value(Json::arrayValue);
    for (const SmoothingInfo& info : infos) {
      Json::Value o(Json::objectValue);
      o["VariableName"] = info.name;
      o["SmoothingMethod"] = info.code;
      auto fill = [&](const char* key, bool second) {
        Json::Value& a = o[key];
        a = Json::Value(Json::arrayValue);
        for (std::size_t j = 0; j < info.entries.size(); ++j) {
          binningPollAtBin(j);
          a.append(entryValue(info.entries[j], second));
        }
      };
      if (info.code == 1) fill("Means", false);
      if (info.code == 2) fill("Medians", false);
      if (info.code == 3) {
        fill("LowerBoundary", false);
        fill("UpperBoundary", true);
      }
      sm.append(o);
    }
    root["Version"] = "1.0";
    writeModelPieces(m_model, ModelTextWriter::writeJson(root, true), 1);
  }
}

// ---- MULTIPLEBINNINGASSIGNMENT_ANY ----------------------------------------------------

namespace {

// The raised error names just the model; the reason goes to the trace.
[[noreturn]] void badMultipleBinningModel(const char* why) {
  KIB_TRACE(TRACE_KIB_BINNING, 1) << "Multiple binning model refused: " << why;
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", "BINNING MODEL");
}

}  // namespace

// A binary search, which relies on parseModel keeping `smoothing` sorted by name. The pointer
// refers into the model and holds as long as that is neither changed nor destroyed.
const MultipleBinningAssign::SmoothingInfo* MultipleBinningAssign::Model::find(const std::string& name) const {
  auto it = std::lower_bound(smoothing.begin(), smoothing.end(), name,
                             [](const auto& e, const std::string& k) { return e.first < k; });
  return it != smoothing.end() && it->first == name ? &it->second : nullptr;
}

// Rebuilds the model from its text. Missing or wrongly typed parts raise the model read error,
// while parts that are readable but contradict each other, such as differing counts or a repeated
// name, raise an invalid parameter.
MultipleBinningAssign::Model MultipleBinningAssign::parseModel(const std::string& text) {
  Json::Value root;
  // A failed parse may leave a partly filled value, so it is replaced by a null one, which the
  // next test refuses.
  if (!ModelTextWriter::parseJson(text, root)) root = Json::Value();
  if (!root.isObject()) badMultipleBinningModel("not a JSON object");
  // Bound as const: the lookups below then give a null value for a missing key, which fails the
  // type tests, and insert nothing.
  const Json::Value& binning = root["Binning"];
  if (binning.isNull() || !binning.isObject()) badMultipleBinningModel("Binning");
  Model m;
  if (!binning["BinningVariable"].isString()) badMultipleBinningModel("BinningVariable");
  m.binningVariable = binning["BinningVariable"].asString();
  if (!binning["Q1"].isNumeric() || !binning["Q3"].isNumeric()) badMultipleBinningModel("Q1/Q3");
  m.q1 = binning["Q1"].asDouble();
  m.q3 = binning["Q3"].asDouble();
  const Json::Value& barr = binning["Barriers"];
  if (!barr.isArray()) badMultipleBinningModel("Barriers");
  for (const Json::Value& b : barr) {
    if (!b.isNumeric()) badMultipleBinningModel("barrier");
    m.barriers.push_back(b.asDouble());
  }
  // a model without two barriers has no bin at all
  if (m.barriers.size() < 2) badMultipleBinningModel("fewer than two barriers");
  const Json::Value& sm = root["Smoothing"];
  if (!sm.isArray()) badMultipleBinningModel("Smoothing");
  auto isNil = [](const Json::Value& v) { return v.isString() && v.asString() == "nil"; };
  for (const Json::Value& e : sm) {
    if (!e.isObject() || !e["VariableName"].isString()) badMultipleBinningModel("VariableName");
    if (!e["SmoothingMethod"].isInt()) badMultipleBinningModel("SmoothingMethod");
    const std::string name = e["VariableName"].asString();
    SmoothingInfo info;
    info.code = e["SmoothingMethod"].asInt();
    // An unknown code is treated as 0, a plain copy, and its arrays are not read.
    if (info.code < 1 || info.code > 3) info.code = 0;
    if (info.code == 1 || info.code == 2) {
      const Json::Value& a = e[info.code == 1 ? "Means" : "Medians"];
      if (!a.isArray()) badMultipleBinningModel("Means/Medians");
      for (const Json::Value& x : a) {
        if (isNil(x))
          info.entries.push_back({});
        else if (x.isNumeric())
          info.entries.push_back({true, x.asDouble(), 0.0});
        else
          badMultipleBinningModel("Means/Medians element");
      }
    } else if (info.code == 3) {
      const Json::Value& lo = e["LowerBoundary"];
      const Json::Value& up = e["UpperBoundary"];
      if (!lo.isArray() || !up.isArray()) badMultipleBinningModel("LowerBoundary/UpperBoundary");
      // Only the common length is paired; unequal lengths are refused after the loop, so a
      // malformed element in the common part is reported first.
      const Json::ArrayIndex k = std::min(lo.size(), up.size());
      for (Json::ArrayIndex i = 0; i < k; ++i) {
        if (isNil(lo[i]) || isNil(up[i]))
          info.entries.push_back({});
        else if (lo[i].isNumeric() && up[i].isNumeric())
          info.entries.push_back({true, lo[i].asDouble(), up[i].asDouble()});
        else
          badMultipleBinningModel("boundary element");
      }
      if (lo.size() != up.size()) invalidParameter("number of lower boundary and upper boundary does not match");
    }
    if (m.find(name) != nullptr) invalidParameter("duplicated smoothing variable");
    // N barriers enclose N - 1 bins, so 4 barriers need 3 entries. Code 0 carries none and is
    // exempt.
    if (info.code != 0 && info.entries.size() + 1 != m.barriers.size())
      invalidParameter("number of barriers and smoothing does not match");
    // Inserted at its sorted place, which `find` needs.
    auto it = std::lower_bound(m.smoothing.begin(), m.smoothing.end(), name,
                               [](const auto& x, const std::string& k) { return x.first < k; });
    m.smoothing.insert(it, {name, std::move(info)});
  }
  return m;
}

// Applies a stored model to new rows. Each data column other than the ID needs an entry of its own
// name in the model; further entries of the model are ignored.
void MultipleBinningAssign::execute() {
  TableVerifier v("[IS][ISd]+");
  v.verify(m_data);
  v.setRegExp("IS");
  v.verify(m_modelTable);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Sd]+");
  v.verify(m_result);
  v.setRegExp("[IS]I");
  v.verify(m_assign);
  impl_kib::checkNullsOfTable(m_data);
  const std::uint32_t n = m_data->getColumn(0)->size();
  if (n == 0) KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "input table is empty");
  checkResultTables(m_data, m_result);

  const std::string text = readModelPieces(m_modelTable);
  if (text.empty()) {
    KIB_TRACE(TRACE_KIB_BINNING, 1) << "empty model table";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_modelTable->getName());
  }
  const Model model = parseModel(text);

  const int vc = columnOf(m_data, model.binningVariable);
  if (vc <= 0 || isText(m_data->getColumn(static_cast<std::size_t>(vc))))
    invalidParameter(model.binningVariable + " is not an valid variable");
  const std::size_t cols = m_data->getColumnCount();
  // every column is checked before anything is written
  std::vector<const SmoothingInfo*> infos(cols, nullptr);
  for (std::size_t c = 1; c < cols; ++c) {
    const std::string name(m_data->getColumn(c)->getName());
    infos[c] = model.find(name);
    if (infos[c] == nullptr) invalidParameter(name + " does not have a smoothing method");
    if (isText(m_data->getColumn(c)) && infos[c]->code != 0) invalidParameter(name + " cannot be smoothed");
    if (infos[c]->code == 0) checkCopyTarget(m_data, m_result, c);
  }

  std::vector<double> barriers = model.barriers;
  const double iqr = model.q3 - model.q1;
  // Both fences are taken from Q1: the upper one is Q1 + 1.5 IQR (that is
  // Q3 + 0.5 IQR), as the kept models have always been applied.
  const double low = model.q1 - 1.5 * iqr, high = model.q1 + 1.5 * iqr;
  // The outer barriers are only moved outwards, so the ascending order holds. With Q1 = 2 and Q3 =
  // 6 the fences are -4 and 8: barriers from 0 to 7 become -4 to 8, while a last barrier of 10
  // stays.
  if (barriers.front() > low) barriers.front() = low;
  if (barriers.back() < high) barriers.back() = high;
  const std::vector<std::int32_t> bins =
      BinningMethod::binsByBarrier(readDoubles(m_data->getColumn(static_cast<std::size_t>(vc))), barriers);
  std::vector<std::uint32_t> rows(n);
  for (std::uint32_t i = 0; i < n; ++i) rows[i] = i;

  std::vector<double> values, smoothed(n);
  for (std::size_t c = 1; c < cols; ++c) {
    const SmoothingInfo& info = *infos[c];
    if (info.code == 0) {
      copyColumn(m_data, m_result, c, n);
      continue;
    }
    values = readDoubles(m_data->getColumn(c));
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const std::uint32_t r = rows[k];
      const double x = values[r];
      const std::int32_t u = bins[k];
      // No entry for a row outside the barriers, whose bin is negative.
      const binSmoothingEntry* e = u >= 0 && static_cast<std::size_t>(u) < info.entries.size()
                                       ? &info.entries[static_cast<std::size_t>(u)]
                                       : nullptr;
      // A row outside the bins, or in a bin that was empty when the model was fitted, keeps its
      // own value. For code 3 the nearer boundary wins and a tie goes to the lower one: between 1
      // and 9, 5 becomes 1 and 6 becomes 9.
      if (e == nullptr || !e->present)
        smoothed[r] = x;
      else if (info.code == 3)
        smoothed[r] = std::fabs(x - e->first) > std::fabs(e->second - x) ? e->second : e->first;
      else
        smoothed[r] = e->first;
    }
    writeDoubles(m_result->getColumn(c), smoothed);
  }
  // Rows outside the barriers are marked -1 here, unlike the 0 of the fitting run.
  writeIdAndBins(m_data, m_result, m_assign, rows, bins, -1);
}

}  // namespace ZFN_KIB
