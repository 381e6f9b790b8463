/*
 * Turns a training or predict table into per-feature columns of category codes or doubles, fills
 * the missing cells, and builds the row lists sorted by value that the split search walks.
 * Training derives the category maps, classes and replacements from the data and writes them to
 * the JSON header; prediction rebuilds the same codes and replacements from that header and
 * matches columns by name. Both paths load through one routine, which collects the missing rows
 * per feature for a later fill. The sorted lists read the loaded columns and the row count, so
 * they can be made only after the load has finished.
 */
#include "Classification/GBT/DataStructure/GBTData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <type_traits>
#include <utility>

#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>
#include <qtk/allocator.h>

#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/StatisticKernels/OrderSelection.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {
namespace gbt {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Gives the kind a column has before any categorical flag is applied. An integer column starts as
// the continuous 'i'; it becomes the categorical 'I' later, in training, while text is categorical
// from the start.
char hostKind(const ColumnBase* c) {
  const char letter = columnTypeLetter(c->getValueType(), c->getTypeDefinition().scale);
  if (letter == 'I') return 'i';
  if (letter == 'S') return 'S';
  return 'd';  // any other numeric column is read as a double
}

// A category map: values in code order and the value -> code lookup.
struct CatMap {
  // One of the two pairs of members is filled, by the kind of the column, so the sum in size() is
  // the number of categories. An element's position in ints or strs is its code, and the lookup
  // must agree with it.
  std::vector<std::int32_t> ints;
  std::vector<std::string> strs;
  std::unordered_map<std::int32_t, std::int32_t> intCode;
  std::unordered_map<std::string, std::int32_t> strCode;
  std::size_t size() const { return ints.size() + strs.size(); }
};

// The cancel is polled every so many rows or values: a text column of
// millions of distinct values takes seconds to map and code.
constexpr std::uint64_t kRowsPerPoll = std::uint64_t{1} << 16;

// What a distinct value of a category map takes: its node in the ordered
// set, its place in the code order, its node and bucket in the lookup and
// its value in the model's map (a text's characters four times).
constexpr long double kIntCategoryBytes = 176.0L;
constexpr long double kTextCategoryBytes = 288.0L;

// Distinct values in ascending order become codes 0 .. k-1. The map is
// asked for before it grows, in steps as the distinct values are found (as
// many again as there are, at least 1,024, at most the rows), naming the
// column and the values.
CatMap buildMap(const ColumnBase* c, char kind, const qtk::allocator* allocator) {
  // Missing cells never enter the map, so a column of one value and some nulls has size 1. The
  // kind passed in must be categorical: whatever is not 'I' is read as text.
  CatMap m;
  KibCancelCounter poll(kRowsPerPoll);
  const std::uint64_t n = c->size64();
  std::uint64_t asked = 0;
  long double asked_bytes = 0;
  const auto ask = [&](std::uint64_t found, long double bytes) {
    if (found < asked) return;
    // With many rows the steps go 1,024, 2,048, 4,096 and so on; with 1,500 rows the second step
    // stops at 1,500. The number found is below n whenever this runs, since at most one value is
    // added per row, so each step grows the request.
    asked = std::min<std::uint64_t>(n, found + std::max<std::uint64_t>(found, 1024));
    // The sum is cumulative: each request names the whole map so far and not just the new step.
    // For text the price of a step is set by the length of the value at hand when the step is
    // taken.
    asked_bytes += bytes * static_cast<long double>(asked - found);
    if (allocator)
      kibRequireMemory(*allocator, asked_bytes,
                       "the category map of column " + std::string(c->getName().data(), c->getName().size()) + " (" +
                           std::to_string(asked) + " distinct values)");
  };
  if (kind == 'I') {
    std::set<std::int32_t> s;
    for (std::uint64_t r = 0; r < n; ++r) {
      poll.add(1);
      std::int32_t v = 0;
      if (!c->isValid(r) || !c->get(r, v)) continue;
      ask(s.size(), kIntCategoryBytes);
      s.insert(v);
    }
    // The ordered set already yields ascending distinct values, so copying it fixes the code
    // order. Values 30, 10, 20, 10 become 10, 20, 30 with codes 0, 1, 2.
    m.ints.assign(s.begin(), s.end());
    for (std::size_t i = 0; i < m.ints.size(); ++i) m.intCode.emplace(m.ints[i], static_cast<std::int32_t>(i));
  } else {
    std::set<std::string> s;
    for (std::uint64_t r = 0; r < n; ++r) {
      poll.add(1);
      std::string v;
      if (!c->isValid(r) || !c->get(r, v)) continue;
      ask(s.size(), kTextCategoryBytes + 4.0L * static_cast<long double>(v.size()));
      s.insert(v);
    }
    m.strs.assign(s.begin(), s.end());
    for (std::size_t i = 0; i < m.strs.size(); ++i) {
      poll.add(1);
      m.strCode.emplace(m.strs[i], static_cast<std::int32_t>(i));
    }
  }
  return m;
}

// Finds the category code of one cell. A cell without a value gives -1 with present false; a value
// the map does not know is still present and gets the code one past the last, so with 3 categories
// it is 3. That keeps an unseen category in a predict table apart from a missing cell, which is
// replaced.
std::int32_t codeOf(const CatMap& m, const ColumnBase* c, std::uint64_t r, char kind, bool& present) {
  present = false;
  if (!c->isValid(r)) return -1;
  if (kind == 'I') {
    std::int32_t v = 0;
    if (!c->get(r, v)) return -1;
    present = true;
    auto it = m.intCode.find(v);
    return it == m.intCode.end() ? static_cast<std::int32_t>(m.size()) : it->second;
  }
  std::string v;
  if (!c->get(r, v)) return -1;
  present = true;
  auto it = m.strCode.find(v);
  return it == m.strCode.end() ? static_cast<std::int32_t>(m.size()) : it->second;
}

// Loads feature column c as model feature j of kind `kind`; missing rows
// are appended to `missing`.
void loadFeature(Data& d, std::size_t j, const ColumnBase* c, char kind, const CatMap* map, RowList& missing) {
  // Fills one of the feature's two vectors to the table's row count and leaves the other empty.
  // Rows are visited in order, so the missing list is ascending, which the scan for single-valued
  // columns in training relies on.
  const std::uint64_t n = c->size64();
  KibCancelCounter poll(kRowsPerPoll);
  if (isCategorical(kind)) {
    auto& codes = d.catCodes[j];
    // A missing cell keeps -1 until the fill step overwrites it; the continuous branch leaves 0.0
    // in the same way. The missing list, not the stored value, tells such a cell from a real one.
    codes.assign(n, -1);
    for (std::uint64_t r = 0; r < n; ++r) {
      poll.add(1);
      bool present = false;
      const std::int32_t code = codeOf(*map, c, r, kind, present);
      if (present)
        codes[r] = code;
      else
        missing.push_back(static_cast<std::uint32_t>(r));
    }
  } else {
    auto& vals = d.contValues[j];
    vals.assign(n, 0.0);
    for (std::uint64_t r = 0; r < n; ++r) {
      poll.add(1);
      double v = 0;
      if (c->isValid(r) && c->get(r, v))
        vals[r] = v;
      else
        missing.push_back(static_cast<std::uint32_t>(r));
    }
  }
}

// Finds the median by partial sorting, which reorders the caller's vector. The vector must not be
// empty, so callers test for that first, and must hold no NaN, which would break the ordering.
double median(Values& v) {
  const std::size_t n = v.size();
  const std::size_t mid = n / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double hi = v[mid];
  if (n % 2 == 1) return hi;
  // For an even count the partition leaves the lower half unsorted in front, so its largest
  // element is the other middle value. For 4, 1, 3, 2 the upper middle is 3, the lower is 2 and
  // the result is 2.5.
  const double lo = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lo + hi) / 2.0;
}

// `why` names the fault for the reader of the code; the trace and the error
// carry the model's name alone.
[[noreturn]] void readModelFail(const std::string& model, [[maybe_unused]] const std::string& why) {
  KIB_TRACE(TRACE_KIB_GBT, 1) << "Read model " << model << " fails";
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", model);
}

// Used for the wording of a column mismatch. 'i' and 'I' both come out as INTEGER, because the
// table's column type is the same for both.
const char* kindTypeName(char k) {
  if (k == 'S') return "STRING";
  if (k == 'd') return "DOUBLE";
  return "INTEGER";
}

}  // namespace

// The first feature's length stands for all of them, since loading and the copying of rows extend
// every feature alike. Without features there is no vector to measure and the table's row count is
// used.
std::size_t Data::storedRows() const {
  for (std::size_t j = 0; j < features(); ++j) {
    if (isCategorical(types[j])) return catCodes[j].size();
    return contValues[j].size();
  }
  return nrows;
}

namespace {

// Training: single-valued features dropped, missing cells replaced by the
// per-class medians or most frequent codes, "repl" written.
void prepareTraining(Data& d, std::vector<CatMap>& maps, std::vector<RowList>& missing, Json::Value& var) {
  // Needs the loaded columns, the class count, the labels and the row count in place. It shrinks
  // the column arrays before computing replacements, so the replacements line up with the names
  // and kinds written to the header afterwards.
  const std::size_t F = d.features();
  std::vector<char> drop(F, 0);
  for (std::size_t j = 0; j < F; ++j) {
    if (isCategorical(d.types[j])) {
      drop[j] = maps[j].size() <= 1;
      continue;
    }
    const auto& v = d.contValues[j];
    const auto& miss = missing[j];
    // With fewer than two cells present there is nothing to split on, so the feature goes without
    // a scan.
    if (v.size() - miss.size() < 2) {
      drop[j] = 1;
      continue;
    }
    bool haveFirst = false, unique = true;
    double first = 0;
    std::size_t m = 0;
    for (std::size_t r = 0; r < v.size() && unique; ++r) {
      // A cursor walks the ascending missing list beside the rows, so the 0.0 placeholder of a
      // missing cell is not mistaken for a second value.
      if (m < miss.size() && miss[m] == r) {
        ++m;
        continue;
      }
      if (!haveFirst) {
        first = v[r];
        haveFirst = true;
      } else if (!(std::fabs(v[r] - first) < 1e-10)) {
        // The negated comparison also lands here for a NaN, so a column holding a NaN among two or
        // more present cells is kept. Differences under 1e-10 from the first value count as equal.
        unique = false;
      }
    }
    drop[j] = unique;
  }
  std::size_t keep = 0;
  // Compacts the kept columns to the front in their old order. The loop runs to F inclusive
  // because names, types and maps have an entry for the dependent, which is never dropped; the
  // feature vectors have none. With three features and the second dropped, feature 2 moves to slot
  // 1, the dependent to slot 2, and keep ends at 3.
  for (std::size_t j = 0; j <= F; ++j) {
    if (j < F && drop[j]) continue;
    // While nothing has been dropped yet, source and target are the same slot, and the move is
    // skipped so that no element is moved onto itself.
    if (keep == j) {
      ++keep;
      continue;
    }
    d.names[keep] = std::move(d.names[j]);
    d.types[keep] = d.types[j];
    maps[keep] = std::move(maps[j]);
    if (j < F) {
      missing[keep] = std::move(missing[j]);
      d.catCodes[keep] = std::move(d.catCodes[j]);
      d.contValues[keep] = std::move(d.contValues[j]);
    }
    ++keep;
  }
  d.names.resize(keep);
  d.types.resize(keep);
  maps.resize(keep);
  // keep counts the dependent and is therefore at least 1, so keep - 1 is the number of features
  // left and may be 0.
  missing.resize(keep - 1);
  d.catCodes.resize(keep - 1);
  d.contValues.resize(keep - 1);

  const std::uint32_t K = d.nclass;
  qtk::allocator& node = d.allocator ? *d.allocator : qtk::allocator::adaptor_allocator();
  Json::Value repl(Json::arrayValue);
  for (std::size_t j = 0; j + 1 < keep; ++j) {
    const auto& miss = missing[j];
    // The per-row mask is made just for features with missing cells; an empty mask means that no
    // row is missing.
    qtk::vector<char> isMissing{qtk::stl_allocator<char>(node)};
    if (!miss.empty()) {
      isMissing.assign(d.nrows, 0);
      for (auto r : miss) isMissing[r] = 1;
    }
    auto missingAt = [&](std::size_t r) { return !isMissing.empty() && isMissing[r]; };
    const std::size_t n = d.nrows;
    if (isCategorical(d.types[j])) {
      const std::size_t codes = maps[j].size();
      const std::size_t groups = K > 1 ? K : 1;
      // A flat table of counts with one stretch of codes + 1 entries per class. With 3 codes, code
      // 2 of class 1 is at 1 * 4 + 2 = 6. A continuous dependent uses a single group.
      std::vector<std::uint64_t> counts(groups * (codes + 1), 0);
      for (std::size_t r = 0; r < n; ++r) {
        if (missingAt(r)) continue;
        const std::int32_t c = d.catCodes[j][r];
        if (c < 0 || static_cast<std::size_t>(c) >= codes) continue;
        const std::size_t g = K > 1 ? static_cast<std::size_t>(d.y[r]) : 0;
        ++counts[g * (codes + 1) + static_cast<std::size_t>(c)];
      }
      // The comparison below is strict, so a tie goes to the lower code, and a class with no
      // present cell in this feature keeps code 0.
      std::vector<std::int32_t> best(groups, 0);
      for (std::size_t g = 0; g < groups; ++g) {
        std::uint64_t top = 0;
        for (std::size_t c = 0; c < codes; ++c)
          if (counts[g * (codes + 1) + c] > top) {
            top = counts[g * (codes + 1) + c];
            best[g] = static_cast<std::int32_t>(c);
          }
        // The flat list gets one entry per class for each feature, in feature order. Prediction
        // reads entry f * nclass + k, so this order is part of the model's format.
        repl.append(Json::Int(best[g]));
      }
      for (auto r : miss) d.catCodes[j][r] = best[K > 1 ? static_cast<std::size_t>(d.y[r]) : 0];
    } else {
      // A NaN cell is no number: the medians and the mean are those of the
      // numbers, so a fill never depends on where a NaN stands.
      std::vector<double> rep;
      if (K <= 1) {
        Values vals{qtk::stl_allocator<double>(node)};
        vals.reserve(n - miss.size());
        for (std::size_t r = 0; r < n; ++r)
          if (!missingAt(r) && !std::isnan(d.contValues[j][r])) vals.push_back(d.contValues[j][r]);
        // The median is taken over the present numbers, with 0.0 if there are none. NaN cells are
        // not in the missing list and stay NaN in the column.
        rep.push_back(vals.empty() ? 0.0 : median(vals));
      } else {
        qtk::vector<Values> byClass(K, Values(qtk::stl_allocator<double>(node)), qtk::stl_allocator<Values>(node));
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t r = 0; r < n; ++r) {
          if (missingAt(r) || std::isnan(d.contValues[j][r])) continue;
          byClass[static_cast<std::size_t>(d.y[r])].push_back(d.contValues[j][r]);
          sum += d.contValues[j][r];
          ++count;
        }
        // The mean over all classes stands in for a class that has no number in this feature. If
        // classes 0 and 1 hold 2 and 4 and class 2 holds nothing, class 2 gets 3.
        const double mean = count ? sum / static_cast<double>(count) : 0.0;
        for (auto& v : byClass) rep.push_back(v.empty() ? mean : median(v));
      }
      for (const double v : rep) repl.append(Json::Value(v));
      for (auto r : miss) d.contValues[j][r] = rep[K > 1 ? static_cast<std::size_t>(d.y[r]) : 0];
    }
  }
  var["repl"] = repl;
}

// Prediction: missing cells from the replacements; with several classes
// a row with missing cells stands for one row per class (mode 2) or per
// combination of classes over its missing features (mode 1).
void fillMissing(Data& d, const std::vector<RowList>& missing, const std::vector<std::vector<double>>& R,
                 qtk::allocator& allocator) {
  // Expects every feature loaded to exactly nrows rows, as appended rows are numbered from there.
  // The row count itself is left alone, and expandedRows ties each original row to its copies.
  const std::size_t F = d.features();
  const std::uint32_t K = d.nclass;
  auto setCell = [&](std::size_t f, std::size_t r, double v) {
    if (isCategorical(d.types[f]))
      d.catCodes[f][r] = static_cast<std::int32_t>(v);
    else
      d.contValues[f][r] = v;
  };
  // With one replacement per feature there is nothing to combine, so cells are filled in place and
  // no row is added.
  if (K <= 1) {
    for (std::size_t f = 0; f < F; ++f)
      for (auto r : missing[f]) setCell(f, r, R[f][0]);
    return;
  }
  // missing features per row
  std::map<std::uint32_t, RowList> rowMissing;
  // The outer loop runs over the features, so each row's feature list is ascending; the map's
  // ordering makes the copies follow the original row order.
  for (std::size_t f = 0; f < F; ++f)
    for (auto r : missing[f]) rowMissing[r].push_back(static_cast<std::uint32_t>(f));
  // count the copies first
  const long double limitRows = 4294967295.0L;
  long double copies = 0;
  for (const auto& [r, fs] : rowMissing) {
    // The original row is one of the variants, hence the minus 1 below. With 3 classes and two
    // missing features, mode 1 has 9 combinations and 8 copies, while mode 2 has 2 copies.
    const long double each = d.missingReplacement == 1 ? std::pow(static_cast<long double>(K), fs.size()) : K;
    copies += each - 1;
    if (copies > limitRows) break;
  }
  const long double bytes = copies * static_cast<long double>(F * sizeof(double) + 64);
  // Row numbers are 32-bit, so the total must fit that range as well as the memory at hand. The
  // test comes before any column is extended, so a refused call has appended nothing.
  if (copies + d.nrows > limitRows || bytes > static_cast<long double>(allocator.memory_available())) {
    KIB_RAISE(ERR_KIB_CLASSIFY_GBT, "MSG",
              "MISSING_REPLACEMENT 1 would copy the rows with missing values more often than memory allows; "
              "use MISSING_REPLACEMENT 2");
  }
  const std::size_t total = d.nrows + static_cast<std::size_t>(copies);
  for (std::size_t f = 0; f < F; ++f) {
    if (isCategorical(d.types[f]))
      d.catCodes[f].reserve(total);
    else
      d.contValues[f].reserve(total);
  }
  auto appendCopy = [&](std::uint32_t r) {
    for (std::size_t f = 0; f < F; ++f) {
      if (isCategorical(d.types[f]))
        d.catCodes[f].push_back(d.catCodes[f][r]);
      else
        d.contValues[f].push_back(d.contValues[f][r]);
    }
  };
  // next is the row number the coming copy will have. It must advance once per appended copy, or
  // the cells would be set in the wrong row.
  std::size_t next = d.nrows;
  for (const auto& [r, fs] : rowMissing) {
    // The original row takes the replacements of class 0, which is why the copies start at class 1
    // or at the first combination after all zeros.
    for (auto f : fs) setCell(f, r, R[f][0]);
    RowList made;
    if (d.missingReplacement == 2) {
      for (std::uint32_t k = 1; k < K; ++k) {
        appendCopy(r);
        for (auto f : fs) setCell(f, next, R[f][k]);
        made.push_back(static_cast<std::uint32_t>(next++));
      }
    } else {
      // every combination of classes over the missing features but (0, .., 0)
      RowList digit(fs.size(), 0);
      // The digits count like an odometer in base K with the first digit turning fastest. With 2
      // classes and two missing features they go (1,0), (0,1), (1,1); then both roll over to 0, i
      // reaches the size and the loop ends after 3 copies.
      while (true) {
        std::size_t i = 0;
        while (i < digit.size() && ++digit[i] == K) digit[i++] = 0;
        if (i == digit.size()) break;
        appendCopy(r);
        // The copy carries the original's class 0 fills, so each missing feature is set again,
        // also where its digit is 0.
        for (std::size_t q = 0; q < fs.size(); ++q) setCell(fs[q], next, R[fs[q]][digit[q]]);
        made.push_back(static_cast<std::uint32_t>(next++));
      }
    }
    if (!made.empty()) d.expandedRows.emplace_back(r, std::move(made));
  }
}

}  // namespace

// The header is written in training and read in prediction. The branch is chosen by paramTable
// alone, and names and types are cleared first in both, so earlier contents do not mix in.
void Data::execute(Json::Value& header) {
  const std::size_t C = table->getColumnCount();
  if (paramTable) {
    // ---- training ----
    names.clear();
    types.clear();
    for (std::size_t c = 0; c < C; ++c) {
      names.emplace_back(table->getColumn(c)->getName());
      types.push_back(hostKind(table->getColumn(c)));
    }
    const auto flags = impl_kib::retrieveCategorical(table, paramTable);
    // The flag matters for integer columns alone: text is categorical without it and a double
    // column stays continuous with it.
    for (std::size_t c = 0; c < C && c < flags.size(); ++c)
      if (flags[c] && types[c] == 'i') types[c] = 'I';
    {
      // each feature's codes or values (4 or 8 bytes a row) and the labels,
      // asked for before they are made
      const std::uint64_t rows = C == 0 ? 0 : table->getColumn(0)->size64();
      // Starts with the label's 8 bytes. One categorical and two continuous features then make 8 +
      // 4 + 8 + 8 = 28 bytes a row.
      long double perRow = sizeof(double);
      for (std::size_t c = 0; c + 1 < C; ++c) perRow += isCategorical(types[c]) ? 4.0L : 8.0L;
      if (allocator)
        kibRequireMemory(*allocator, perRow * static_cast<long double>(rows),
                         "the features of " + std::to_string(rows) + " rows (" + std::to_string(C - 1) + " columns)");
    }
    // The maps keep one slot per column, the dependent included, so they can be indexed like
    // types; a continuous column's slot stays empty.
    std::vector<CatMap> maps(C);
    for (std::size_t c = 0; c < C; ++c)
      if (isCategorical(types[c])) maps[c] = buildMap(table->getColumn(c), types[c], allocator);
    const char dep = types.back();
    if (!isCategorical(dep)) {
      nclass = 1;
    } else {
      // The classes are the distinct present labels, and a class number is the label's code in
      // ascending order. Fewer than two cannot be classified, so the call ends with an error.
      nclass = static_cast<std::uint32_t>(maps.back().size());
      if (nclass < 2) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", "2");
    }
    const std::size_t F = C - 1;
    // The columns must exist before loading, since each load indexes straight into its feature's
    // slot.
    makeFeatureColumns(F);
    std::vector<RowList> missing(
        F, RowList(qtk::stl_allocator<std::uint32_t>(allocator ? *allocator : qtk::allocator::adaptor_allocator())));
    for (std::size_t j = 0; j < F; ++j) loadFeature(*this, j, table->getColumn(j), types[j], &maps[j], missing[j]);
    const ColumnBase* yc = table->getColumn(C - 1);
    const std::uint64_t n = yc->size64();
    y = Values(n, 0.0, qtk::stl_allocator<double>(allocator ? *allocator : qtk::allocator::adaptor_allocator()));
    KibCancelCounter poll(kRowsPerPoll);
    for (std::uint64_t r = 0; r < n; ++r) {
      poll.add(1);
      if (isCategorical(dep)) {
        bool present = false;
        const std::int32_t code = codeOf(maps.back(), yc, r, dep, present);
        y[r] = present ? code : -1.0;
      } else {
        double v = 0;
        y[r] = (yc->isValid(r) && yc->get(r, v)) ? v : 0.0;
      }
    }
    // Must be set before the preparation below, which sizes its masks and bounds its loops by it.
    nrows = static_cast<std::uint32_t>(table->getColumn(0)->size64());
    header["nclass"] = Json::UInt(nclass);
    // A reference into the header, so what is stored through it needs no copying back.
    Json::Value& var = header["var"];
    var = Json::Value(Json::objectValue);
    prepareTraining(*this, maps, missing, var);
    Json::Value jn(Json::arrayValue), jt(Json::arrayValue), jm(Json::arrayValue);
    // Runs after the dropping, so the header describes just the columns the model keeps, with the
    // dependent last.
    for (std::size_t c = 0; c < names.size(); ++c) {
      jn.append(names[c]);
      // The kind is stored as its character code, for instance 73 for 'I' and 105 for 'i', and
      // prediction compares it with the same characters.
      jt.append(Json::Int(static_cast<int>(types[c])));
      if (!isCategorical(types[c])) continue;
      Json::Value values(Json::arrayValue);
      if (types[c] == 'I')
        for (auto v : maps[c].ints) {
          poll.add(1);
          values.append(Json::Int(v));
        }
      else
        for (const auto& v : maps[c].strs) {
          poll.add(1);
          values.append(v);
        }
      // Continuous columns add no entry, so this list is shorter than the names. The reader has to
      // walk the kinds in the same order to pair each map with its column.
      jm.append(values);
    }
    var["name"] = jn;
    var["typ"] = jt;
    var["map"] = jm;
    if (dep == 'I') intClassLabels = maps.back().ints;
    if (dep == 'S') strClassLabels = maps.back().strs;
    return;
  }
  // ---- prediction ----
  const Json::Value* jnclass = jsonMember(header, "nclass");
  const Json::Value* var = jsonMember(header, "var");
  const Json::Value* jn = var ? jsonMember(*var, "name") : nullptr;
  const Json::Value* jt = var ? jsonMember(*var, "typ") : nullptr;
  const Json::Value* jm = var ? jsonMember(*var, "map") : nullptr;
  const Json::Value* jr = var ? jsonMember(*var, "repl") : nullptr;
  // Everything indexed below depends on these checks: a positive class count, at least one name,
  // and as many kinds as names. The contents of the arrays are checked as they are read.
  if (!jnclass || !jnclass->isUInt() || jnclass->asUInt() == 0 || !jn || !jn->isArray() || jn->empty() || !jt ||
      !jt->isArray() || jt->size() != jn->size() || !jm || !jm->isArray() || !jr || !jr->isArray())
    readModelFail(modelName, "the header has no usable nclass or var");
  nclass = jnclass->asUInt();
  names.clear();
  types.clear();
  for (Json::ArrayIndex i = 0; i < jn->size(); ++i) {
    const Json::Value& t = (*jt)[i];
    if (!(*jn)[i].isString() || !t.isInt()) readModelFail(modelName, "a column name or kind of another type");
    const int k = t.asInt();
    if (k != 'i' && k != 'd' && k != 'I' && k != 'S') readModelFail(modelName, "an unknown column kind");
    names.push_back((*jn)[i].asString());
    types.push_back(static_cast<char>(k));
  }
  std::vector<CatMap> maps(types.size());
  Json::ArrayIndex m = 0;
  for (std::size_t c = 0; c < types.size(); ++c) {
    if (!isCategorical(types[c])) continue;
    if (m >= jm->size() || !(*jm)[m].isArray())
      readModelFail(modelName, "fewer category maps than categorical columns");
    const Json::Value& values = (*jm)[m++];
    CatMap& cm = maps[c];
    for (const auto& v : values) {
      if (types[c] == 'I') {
        if (!v.isInt()) readModelFail(modelName, "a category value of another type");
        // The position in the stored list is the code, which reproduces the training codes. For
        // the stored list 10, 20, 35 the value 20 gets code 1 again.
        const auto code = static_cast<std::int32_t>(cm.ints.size());
        cm.ints.push_back(v.asInt());
        cm.intCode.emplace(v.asInt(), code);
      } else {
        if (!v.isString()) readModelFail(modelName, "a category value of another type");
        const auto code = static_cast<std::int32_t>(cm.strs.size());
        cm.strs.push_back(v.asString());
        cm.strCode.emplace(v.asString(), code);
      }
    }
  }
  const std::size_t F = names.size() - 1;
  const char dep = types.back();
  // Class numbers index both the labels and the replacements, so the dependent's map must agree
  // with nclass.
  if (isCategorical(dep) && maps.back().size() != nclass)
    readModelFail(modelName, "the class map does not hold nclass values");
  if (!isCategorical(dep) && nclass != 1) readModelFail(modelName, "a continuous dependent with several classes");
  const std::size_t perFeature = nclass;
  if (jr->size() != F * perFeature) readModelFail(modelName, "repl does not hold nclass values per feature");
  std::vector<std::vector<double>> R(F, std::vector<double>(perFeature, 0.0));
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t k = 0; k < perFeature; ++k) {
      // With 2 features of 3 classes there are 6 entries, and class 2 of feature 1 is entry 1 * 3
      // + 2 = 5. Category codes are read as doubles too and turned back into integers when a cell
      // is filled.
      const Json::Value& v = (*jr)[static_cast<Json::ArrayIndex>(f * perFeature + k)];
      if (!v.isNumeric()) readModelFail(modelName, "a replacement that is no number");
      R[f][k] = v.asDouble();
    }
  // the predict table's columns matched by name
  const std::size_t P = C;
  // One column more than the features is needed, because column 0 is the ID and is never matched.
  if (P < F + 1)
    KIB_RAISE(ERR_KIB_CLASSIFY_GBT, "MSG",
              "GBT model has " + std::to_string(F) + " features, whereas predict table has only " + std::to_string(P) +
                  " ones");
  std::unordered_map<std::string, std::size_t> featureOf;
  // The dependent is left out, so a predict table may carry a column of that name without its
  // being taken for a feature.
  for (std::size_t f = 0; f < F; ++f) featureOf.emplace(names[f], f);
  std::vector<std::int64_t> columnOf(F, -1);
  std::size_t matched = 0;
  for (std::size_t j = 1; j < P && matched < F; ++j) {
    const ColumnBase* col = table->getColumn(j);
    auto it = featureOf.find(std::string(col->getName()));
    // Columns unknown to the model are passed over, and of several columns with one name the first
    // is used.
    if (it == featureOf.end() || columnOf[it->second] >= 0) continue;
    const std::size_t p = it->second;
    const char host = columnTypeLetter(col->getValueType(), col->getTypeDefinition().scale);
    const char want = types[p];
    // An integer column fits either integer kind but not a double feature; text needs a text
    // feature, and any other column needs a double one.
    const bool ok = host == 'I' ? (want == 'i' || want == 'I') : host == 'S' ? want == 'S' : want == 'd';
    if (!ok)
      KIB_RAISE(ERR_KIB_CLASSIFY_GBT_COLUMN_INCONSISTENT, "COL", std::string(col->getName()), "TAB",
                std::string(table->getName()), "TYP1",
                host == 'I'   ? "INTEGER"
                : host == 'S' ? "STRING"
                              : "DOUBLE",
                "TYP0", kindTypeName(want));
    columnOf[p] = static_cast<std::int64_t>(j);
    ++matched;
  }
  if (matched < F)
    KIB_RAISE(ERR_KIB_CLASSIFY_GBT, "MSG",
              "GBT model has " + std::to_string(F) + " features, whereas predict table has only " +
                  std::to_string(matched) + " ones matched");
  makeFeatureColumns(F);
  std::vector<RowList> missing(
      F, RowList(qtk::stl_allocator<std::uint32_t>(allocator ? *allocator : qtk::allocator::adaptor_allocator())));
  // Loads in the model's feature order, whatever order the predict table has, so feature numbers
  // in the model stay valid.
  for (std::size_t f = 0; f < F; ++f)
    loadFeature(*this, f, table->getColumn(static_cast<std::size_t>(columnOf[f])), types[f], &maps[f], missing[f]);
  // Has to precede the fill, which numbers the appended rows from this count.
  nrows = static_cast<std::uint32_t>(table->getColumn(0)->size64());
  fillMissing(*this, missing, R, getGlobalKIBAllocator());
  // Labels are kept in code order, so a class number indexes them directly. For a continuous
  // dependent neither list is set.
  if (dep == 'I') intClassLabels = maps.back().ints;
  if (dep == 'S') strClassLabels = maps.back().strs;
}

// Every feature gets a slot in both arrays so that one index serves both; the kind decides which
// of the two is filled. Former contents are replaced.
void Data::makeFeatureColumns(std::size_t features) {
  qtk::allocator& node = allocator ? *allocator : qtk::allocator::adaptor_allocator();
  catCodes.assign(features, qtk::vector<std::int32_t>(qtk::stl_allocator<std::int32_t>(node)));
  contValues.assign(features, qtk::vector<double>(qtk::stl_allocator<double>(node)));
}

qtk::vector<RowList> genSortedIndices(const Data& data, std::uint32_t threads, qtk::allocator& allocator) {
  const std::size_t F = data.features();
  qtk::vector<RowList> sorted(F, RowList(qtk::stl_allocator<std::uint32_t>(allocator)),
                              qtk::stl_allocator<RowList>(allocator));
  // The rows are sorted beside their values (no lookup per comparison);
  // the sort makes the same moves as on the bare row numbers, so rows of
  // equal value keep the order that gives. A NaN value comes after every
  // number: a tree sends it to the side at or above every threshold, so
  // each list divides as its predicates route, and the order is a strict
  // weak one wherever the NaN cells stand.
  auto sortBy = [&](const auto& v, RowList& out) {
    using Value = std::decay_t<decltype(v[0])>;
    using Pair = std::pair<Value, std::uint32_t>;
    // Each sort holds its own nrows pairs, so features sorted at the same time add up in memory.
    // Rows appended for missing values lie beyond nrows and are not listed.
    qtk::vector<Pair> pairs(data.nrows, qtk::stl_allocator<Pair>(allocator));
    for (std::uint32_t r = 0; r < data.nrows; ++r) pairs[r] = {v[r], r};
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
      if constexpr (std::is_floating_point_v<Value>)
        return STAT::lessNanLast(a.first, b.first);
      else
        return a.first < b.first;
    });
    out.resize(data.nrows);
    for (std::size_t i = 0; i < pairs.size(); ++i) out[i] = pairs[i].second;
  };
  // Reads shared columns but writes just sorted[j], and the outer vector has its full size
  // already, so different features can be sorted at the same time without a lock.
  auto sortOne = [&](std::uint32_t j) {
    if (isCategorical(data.types[j]))
      sortBy(data.catCodes[j], sorted[j]);
    else
      sortBy(data.contValues[j], sorted[j]);
  };
  // More jobs than features would have nothing to do. One thread or no features at all takes the
  // plain loop below.
  const std::uint32_t T = std::min<std::uint32_t>(threads, static_cast<std::uint32_t>(F));
  if (T <= 1) {
    for (std::uint32_t j = 0; j < F; ++j) sortOne(j);
  } else {
    runClaimedItems(static_cast<std::uint32_t>(F), std::min<std::uint64_t>(T, static_cast<std::uint32_t>(F)),
                    RangeJobTexts{"SortJob", fixedDetails("Index Sort Job"), nullptr, &allocator},
                    [&](std::uint64_t i, std::uint64_t) { sortOne(static_cast<std::uint32_t>(i)); });
  }
  return sorted;
}

// Rows and features start as 0, 1, 2 and so on, and the sorted lists hold the same row numbers.
// The data must be loaded, as its row and feature counts size everything here.
Indices makeIndices(const Data& data, std::uint32_t threads, qtk::allocator& allocator) {
  Indices ix(allocator);
  ix.rows.resize(data.nrows);
  std::iota(ix.rows.begin(), ix.rows.end(), 0u);
  ix.features.resize(data.features());
  std::iota(ix.features.begin(), ix.features.end(), 0u);
  ix.sorted = genSortedIndices(data, threads, allocator);
  return ix;
}

// Filters the master's sorted lists instead of sorting again, at the cost of one pass over every
// list. From a master list 4, 0, 3, 1 the rows 0, 1, 3 leave 0, 3, 1, still ascending by value.
Indices subsetIndices(const Indices& master, const RowList& rows, std::size_t storedRows) {
  qtk::allocator& allocator = master.rows.get_allocator().get_allocator();
  // Indexed by row number, so storedRows must be larger than every number in rows and in the
  // master's lists.
  qtk::vector<char> in(storedRows, 0, qtk::stl_allocator<char>(allocator));
  for (auto r : rows) in[r] = 1;
  Indices ix(allocator);
  // The row list keeps the caller's order, while the lists below follow the order of the values.
  ix.rows.assign(rows.begin(), rows.end());
  ix.features.assign(master.features.begin(), master.features.end());
  ix.sorted.assign(master.sorted.size(), RowList(qtk::stl_allocator<std::uint32_t>(allocator)));
  for (std::size_t j = 0; j < master.sorted.size(); ++j) {
    auto& out = ix.sorted[j];
    out.reserve(rows.size());
    for (auto r : master.sorted[j])
      if (in[r]) out.push_back(r);
  }
  return ix;
}

}  // namespace gbt
}  // namespace ZFN_KIB
