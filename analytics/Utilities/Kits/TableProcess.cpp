/*
 * Prepares data tables for an algorithm as its parameter table asks, and holds the column helpers
 * that go with it. Thread counts, the dependent variable, the ID flag, and excluded and
 * categorical columns are read by parameter name; rows with NULLs are removed, columns moved,
 * added, dropped or copied, and matrices standardised. The row removers share removeMarked, which
 * decides on all rows before it changes the table. adjustDependent, addID and removeID can shift
 * column positions, so column indices and flags taken before them may no longer fit. Those three
 * report their outcome as a code, whereas the type check and the column writers raise an error.
 */
#include "Utilities/Kits/TableProcess.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace impl_kib {

using KoltCommonObjects::ColumnBase;

namespace {

// Looks for the exact name in the first column, which lets callers tell a parameter that was given
// from one that would merely take its default.
bool hasParameter(const InternalTable* params, std::string_view name) {
  if (params == nullptr || params->getColumnCount() == 0) return false;
  const ColumnBase* names = params->getColumn(0);
  std::string s;
  for (std::uint64_t r = 0; r < names->size64(); ++r)
    if (names->get(r, s) && s == name) return true;
  return false;
}

bool sameName(const qtk::string& a, std::string_view b) { return a.size() == b.size() && std::string_view(a) == b; }

// All rows are marked before any is removed, so mark sees the row numbers of the unchanged table.
// rowValues runs parallel to the rows and loses the same positions; entries from n on are kept.
// With n = 3 and row 1 marked, values 5, 6, 7, 8 become 5, 7, 8.
template <class Mark>
std::int32_t removeMarked(InternalTable* data, std::uint64_t n, Mark&& mark, qtk::vector<double>* rowValues) {
  KoltUtils::BitVector bits;
  bits.resize(n);
  std::int32_t count = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (mark(r)) {
      bits.set(r);
      ++count;
    }
  }
  if (count == 0) return 0;
  data->removeRows(bits);
  if (rowValues != nullptr) {
    qtk::vector<double> kept(rowValues->get_allocator());  // in the caller's allocator
    for (std::uint64_t r = 0; r < rowValues->size(); ++r)
      if (r >= n || !bits.get(r)) kept.push_back((*rowValues)[r]);
    rowValues->swap(kept);
  }
  return count;
}

}  // namespace

std::uint32_t readNumThreads(const InternalTable* params, double defaultRatio) {
  double ratio = defaultRatio;
  {
    KibParameters<double> dp(params);
    dp.registerParameter("THREAD_RATIO", defaultRatio);
    ratio = dp["THREAD_RATIO"];
  }
  // A ratio outside 0 to 1 falls back to the default instead of raising an error.
  if (ratio > 1 || ratio < 0) ratio = defaultRatio;
  const std::uint32_t w = static_cast<std::uint32_t>(std::max(1, getSysNumsCore()));
  // The ratio is applied to the core count plus one and cut to a whole number: 8 cores and 0.5
  // give 4.5, so 4 threads; 0.1 gives 0.9, which is raised to 1 below.
  const double count = static_cast<double>(w + 1) * ratio;
  const std::uint32_t t = count >= 1 ? static_cast<std::uint32_t>(count) : 0;
  return t == 0 ? 1 : t;
}

std::uint32_t readNumThreads(const InternalTable* params, std::string_view name, double defaultRatio) {
  // THREAD_RATIO takes precedence: the named thread number is read only when it is given and
  // THREAD_RATIO is not.
  if (hasParameter(params, "THREAD_RATIO") || !hasParameter(params, name)) return readNumThreads(params, defaultRatio);
  KibParameters<int> ip(params);
  ip.registerParameter(name, 1, new btChecker<int>(0, false));
  return static_cast<std::uint32_t>(ip[name]);
}

// Unlike readNumThreads, this scales the plain core count, and a ratio outside 0 to 1 gives
// otherRatio. With 8 cores and 0.3 the product is 2.4: the Ceil rule gives 3 threads, the other
// rule 2. A ratio of 0 gives 1 under both.
std::uint32_t readThreadCount(const InternalTable* params, ThreadRatioRule rule, std::uint32_t otherRatio,
                              std::string_view numberName, int defaultNumber, int maxNumber) {
  if (hasParameter(params, "THREAD_RATIO")) {
    KibParameters<double> dp(params);
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    const double w = static_cast<double>(std::max(1, getSysNumsCore()));
    if (rule == ThreadRatioRule::Ceil) {
      if (r == 0) return 1;
      if (r > 0 && r <= 1) return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(w * r)));
      return otherRatio;
    }
    if (r >= 0 && r <= 1) return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(w * r));
    return otherRatio;
  }
  // Without a parameter name the default number is returned as it is, with no check against
  // maxNumber.
  if (numberName.empty()) return static_cast<std::uint32_t>(defaultNumber);
  KibParameters<int> ip(params);
  ip.registerParameter(numberName, defaultNumber, new rangeChecker<int>(1, maxNumber, true, true));
  return static_cast<std::uint32_t>(ip[numberName]);
}

// Moves the dependent variable to column 1 when an ID column comes first, otherwise to the last
// column. Returns 0 when it is in place, 1 when no column has the name, 2 when it names the ID
// column, 3 when the table has too few columns and -1 when the table refuses a swap.
template <bool IdFirst, bool KeepOrder>
std::int8_t adjustDependent(InternalTable* data, const InternalTable* params, qtk::string& dependent) {
  const std::size_t m = data->getColumnCount();
  if (IdFirst ? m <= 1 : m == 0) return 3;
  {
    KibParameters<qtk::string> sp(params);
    // The caller's value serves as the default, and the name in effect is written back to it, also
    // when the result is 1 or 2.
    sp.registerParameter("DEPENDENT_VARIABLE", dependent);
    dependent = sp["DEPENDENT_VARIABLE"];
  }
  const std::string_view dep(dependent);
  if (IdFirst && sameName(data->getColumn(0)->getName(), dep)) return 2;
  std::size_t found = m;
  for (std::size_t c = 0; c < m; ++c)
    if (sameName(data->getColumn(c)->getName(), dep)) {
      found = c;
      break;
    }
  if (found == m) return 1;
  const std::size_t target = IdFirst ? 1 : m - 1;
  if (found == target) return 0;
  if (KeepOrder && !IdFirst) {
    // Neighbouring swaps carry the column to the end and leave the others in order: A, Y, B, C
    // becomes A, B, C, Y, where a single swap would give A, C, B, Y. If a swap fails midway, the
    // earlier ones stay done.
    for (std::size_t b = found; b + 1 < m; ++b)
      if (!data->swapColumns(b, b + 1)) return -1;
    return 0;
  }
  return data->swapColumns(found, target) ? 0 : -1;
}

template std::int8_t adjustDependent<false, true>(InternalTable*, const InternalTable*, qtk::string&);
template std::int8_t adjustDependent<false, false>(InternalTable*, const InternalTable*, qtk::string&);
template std::int8_t adjustDependent<true, false>(InternalTable*, const InternalTable*, qtk::string&);

std::int32_t removeMissingRows(InternalTable* data, const qtk::vector<std::uint64_t>& columns,
                               qtk::vector<double>* rowValues) {
  if (data->getColumnCount() == 0) return 0;
  const std::uint64_t n = data->getColumn(0)->size64();
  if (n == 0) return 0;
  const std::size_t m = data->getColumnCount();
  return removeMarked(
      data, n,
      [&](std::uint64_t r) {
        for (std::uint64_t c : columns) {
          if (c >= m) return false;  // an index past the table ends the row's walk: later indices are not read
          if (data->getColumn(c)->isNull(r)) return true;
        }
        return false;
      },
      rowValues);
}

namespace {
// Removes the rows whose columns [first, end) hold a NULL (allNull false) or
// hold only NULLs (allNull true); the range is cut to the table's columns.
std::int32_t removeRowsByRange(InternalTable* data, std::uint64_t first, std::uint64_t end,
                               qtk::vector<double>* rowValues, bool allNull) {
  const std::size_t m = data->getColumnCount();
  // The range must not be empty below: with allNull set, a walk over no columns would mark every
  // row.
  if (first >= m || first >= end) return 0;
  const std::uint64_t n = data->getColumn(0)->size64();
  if (n == 0) return 0;
  const std::uint64_t last = std::min<std::uint64_t>(end, m);
  return removeMarked(
      data, n,
      [&](std::uint64_t r) {
        // The first cell that settles the row ends the walk: a NULL when looking for any, a value
        // when looking for all. The row (NULL, 3) is removed with allNull false, and kept with
        // allNull true because of the 3.
        for (std::uint64_t c = first; c < last; ++c)
          if (data->getColumn(c)->isNull(r) != allNull) return !allNull;
        return allNull;
      },
      rowValues);
}
}  // namespace

std::int32_t removeMissingRows(InternalTable* data, std::uint64_t first, std::uint64_t end,
                               qtk::vector<double>* rowValues) {
  return removeRowsByRange(data, first, end, rowValues, false);
}

std::int32_t removeAllMissingRows(InternalTable* data, std::uint64_t first, std::uint64_t end,
                                  qtk::vector<double>* rowValues) {
  return removeRowsByRange(data, first, end, rowValues, true);
}

// Lists the excluded columns in table order, each at most once even if its name is given twice.
// Names that match no column are passed over without an error.
void retExcludedColIdx(const InternalTable* data, const InternalTable* params,
                       qtk::vector<std::pair<std::uint32_t, qtk::string>>& out) {
  out.clear();
  out.reserve(data->getColumnCount());
  KibParameters<qtk::string> sp(params);
  if (!sp.registerParameterVec("EXCLUDED_FEATURE")) return;
  const std::vector<qtk::string>& names = sp.getParameterVec("EXCLUDED_FEATURE");
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    const qtk::string& name = data->getColumn(c)->getName();
    for (const qtk::string& x : names)
      if (sameName(name, std::string_view(x))) {
        out.emplace_back(static_cast<std::uint32_t>(c), name);
        break;
      }
  }
}

// The source's type picks the carrier: text, double, or a 64-bit integer for every other type.
// Both rows must exist, as the target is not resized here.
void copyCell(const ColumnBase* from, std::uint64_t row, ColumnBase* to, std::uint64_t toRow) {
  const int type = from->getValueType();
  if (from->isNull(row)) {
    to->setNull(toRow);
  } else if (KoltTypes::isTextCode(type)) {
    std::string v;
    from->get(row, v);
    to->set(toRow, v);
  } else if (KoltTypes::isDoubleCode(type)) {
    double v = 0.0;
    from->get(row, v);
    to->set(toRow, v);
  } else {
    std::int64_t v = 0;
    from->get(row, v);
    to->set(toRow, v);
  }
}

bool sameTypeCode(const ColumnBase* a, const ColumnBase* b) {
  // All fixed-point codes are folded into one, so two such columns match whatever their codes; the
  // scale is not compared, while sameTypeLetter takes it into account.
  auto cls = [](int code) { return KoltTypes::isFixedCode(code) ? static_cast<int>(KoltTypes::TYPE_DECIMAL) : code; };
  return cls(a->getValueType()) == cls(b->getValueType());
}

bool sameTypeLetter(const ColumnBase* a, const ColumnBase* b) {
  const auto& ta = a->getTypeDefinition();
  const auto& tb = b->getTypeDefinition();
  return columnTypeLetter(ta.code, ta.scale) == columnTypeLetter(tb.code, tb.scale);
}

void checkSameType(const ColumnBase* a, const ColumnBase* b, bool exactCode) {
  if (exactCode ? sameTypeCode(a, b) : sameTypeLetter(a, b)) return;
  KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", a->getName(), "COL2", b->getName());
}

void copyRows(const ColumnBase* from, ColumnBase* to, std::uint64_t n) {
  // The target ends up with exactly n rows; for n = 0 it is just emptied and the source is not
  // read.
  if (!to->resize(n) || (n > 0 && !from->writeTo(0, n, *to, 0)))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the column " + std::string(to->getName()) + " failed");
}

void writeColumn(ColumnBase* column, const double* values, std::uint64_t n) {
  // values must hold n doubles, and is not read when n is 0, so it may then be null.
  if (!column->resize(n) || (n > 0 && !column->setNative(0, n, values, sizeof(double))))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the column " + std::string(column->getName()) + " failed");
}

void writeColumn(ColumnBase* column, const std::int32_t* values, std::uint64_t n) {
  if (!column->resize(n) || (n > 0 && !column->setNative(0, n, values, sizeof(std::int32_t))))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the column " + std::string(column->getName()) + " failed");
}

// HAS_ID defaults to 1 here, so a table is taken to have its ID unless the parameter says 0.
// Returns 1 when nothing was added, 0 after the insertion, which moves the other columns up by
// one, and -1 when the table refuses the column.
std::int8_t addID(InternalTable* data, const InternalTable* params, std::string_view name) {
  int hasId = 1;
  {
    KibParameters<int> ip(params);
    ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
    hasId = ip["HAS_ID"];
  }
  if (hasId == 1) return 1;
  // The row count has to be read before the insertion, since column 0 is the new column
  // afterwards.
  const std::uint64_t n = data->getColumnCount() > 0 ? data->getColumn(0)->size64() : 0;
  ColumnBase* col = ColumnBase::create(name, KoltTypes::TypeDefinition(KoltTypes::TYPE_INT, 0));
  const bool inserted = data->insertColumn(0, col);
  // Gives up this function's own reference whether or not the insertion worked; from here on the
  // column is reached through the table.
  col->release();
  if (!inserted) return -1;
  // The new column gets the former first column's row count and the cells the
  // host gives a resized column; nothing reads them as identifiers.
  data->getColumn(0)->resize(n);
  return 0;
}

// HAS_ID defaults to 0 here, the opposite of addID. Returns 0 when the ID column was removed, 1
// when there is none to remove, 2 when the table is too small and -1 when the removal fails.
std::int32_t removeID(InternalTable* data, const InternalTable* params) {
  int hasId = 0;
  {
    KibParameters<int> ip(params);
    ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
    hasId = ip["HAS_ID"];
  }
  // One column must remain besides the ID: with HAS_ID = 1 a table of one column gives 2, and so
  // does a table without columns when it is 0.
  if (data->getColumnCount() < static_cast<std::size_t>(hasId) + 1) return 2;
  if (hasId == 1) return data->removeColumn(0) ? 0 : -1;
  return 1;
}

qtk::vector<std::int8_t> retrieveCategorical(const InternalTable* data, const InternalTable* params) {
  qtk::vector<std::int8_t> flags(data->getColumnCount(), 0);
  KibParameters<qtk::string> sp(params);
  if (!sp.registerParameterVec("CATEGORICAL_VARIABLE")) return flags;
  std::map<std::string, std::size_t> index;
  // emplace keeps the first index of a name, so of two columns with the same name only the first
  // can be flagged.
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) index.emplace(std::string(data->getColumn(c)->getName()), c);
  for (const qtk::string& name : sp.getParameterVec("CATEGORICAL_VARIABLE")) {
    const auto it = index.find(std::string(name));
    if (it != index.end()) flags[it->second] = 1;
  }
  return flags;
}

// Maps each distinct value to its rank in ascending order; cells that give no value are left out.
// The values 7, 3, 7, 5 give 3 -> 0, 5 -> 1, 7 -> 2.
qtk_adp::map<int, unsigned long> readCatColM(const ColumnBase* column) {
  qtk_adp::map<int, unsigned long> ranks;
  std::int32_t v = 0;
  for (std::uint64_t r = 0; r < column->size64(); ++r)
    if (column->get(r, v)) ranks.emplace(v, 0);
  // Ranks are numbered after the whole column is read, because a smaller value found late would
  // shift those above it.
  unsigned long k = 0;
  for (auto& entry : ranks) entry.second = k++;
  return ranks;
}

// x and out hold p columns of n values one after the other. With fewer than two rows nothing is
// written to out, means or sds, so the caller must have filled them beforehand if it reads them.
// out may be x itself, as a column's mean and deviation are complete before its first value is
// replaced.
template <class T>
void standarise(const T* x, std::uint64_t n, std::uint64_t p, T* out, T* means, T* sds) {
  if (n <= 1 || p == 0) return;
  for (std::uint64_t j = 0; j < p; ++j) {
    const T* col = x + j * n;
    T sum = 0;
    for (std::uint64_t i = 0; i < n; ++i) sum += col[i];
    const T mean = sum / static_cast<T>(n);
    T ss = 0;
    for (std::uint64_t i = 0; i < n; ++i) ss += (col[i] - mean) * (col[i] - mean);
    // Divides by n - 1, the sample deviation, hence the need for two rows: 1, 2, 3 has mean 2,
    // squares adding up to 2 and deviation 1, and becomes -1, 0, 1.
    const T sd = std::sqrt(ss / static_cast<T>(n - 1));
    means[j] = mean;
    sds[j] = sd;
    // A constant column is centred but not scaled (no 0/0).
    for (std::uint64_t i = 0; i < n; ++i) out[j * n + i] = sd > 0 ? (col[i] - mean) / sd : col[i] - mean;
  }
}

template void standarise<double>(const double*, std::uint64_t, std::uint64_t, double*, double*, double*);

}  // namespace impl_kib
}  // namespace ZFN_KIB
