/*
 * Fills the nulls of a single column according to a per-column strategy: leave them, or replace
 * them with the mean, the median, the most frequent value or a given value. An impute() call first
 * obtains the fill value where one has to be computed, then either records the null rows or just
 * counts them, and finally writes a filled copy unless the caller wants only the statistics. Rows
 * are read in chunks where the source column allows it and cell by cell otherwise. Null rows and
 * values become readable through the getters only after a path that stored them, which the two
 * hasStored flags guard.
 */
#include "DataPreProcessing/MissingValues/ImputationColumn.h"
#include "services/kibCancel.h"

#include <algorithm>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/ColumnEncoding/Attri2Int.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace MVH {

using KoltCommonObjects::ColumnBase;

// Takes a plain integer rather than the enum, so a code outside the known set still gets a
// printable name.
const char* imputationTypeName(std::int32_t code) {
  switch (code) {
    case IMPUTE_NONE:
      return "NONE";
    case IMPUTE_DELETE:
      return "DELETE";
    case IMPUTE_MODE:
      return "MODE";
    case IMPUTE_SPECIFIED_CATEGORICAL_VALUE:
      return "SPECIFIED_CATEGORICAL_VALUE";
    case IMPUTE_MEAN:
      return "MEAN";
    case IMPUTE_MEDIAN:
      return "MEDIAN";
    // Two codes share this name, so the text cannot be mapped back to a single code.
    case IMPUTE_SPECIFIED_NUMERICAL_VALUE:
    case IMPUTE_SPECIFIED_NUMERICAL_VALUE_2:
      return "SPECIFIED_NUMERICAL_VALUE";
    case IMPUTE_ALS:
      return "ALS";
    case IMPUTE_ALLZERO:
      return "ALLZERO";
    default:
      return "unknown_type";
  }
}

// The double test comes first, so listing a double column in categorical has no effect; the list
// only turns integer columns from continuous to discrete. Strings are discrete with or without it,
// and a null list means no integer column is categorical.
unsigned getAttributeType(const ColumnBase* column, const std::vector<std::string>* categorical) {
  const int t = column->getValueType();
  if (KoltTypes::isDoubleCode(t)) return CONT_DOUBLE_NORANGE;
  if (t == KoltTypes::TYPE_INT) {
    if (categorical) {
      const std::string name(column->getName().data(), column->getName().size());
      if (std::find(categorical->begin(), categorical->end(), name) != categorical->end()) return DISCRETE_INT;
    }
    return CONT_INT_NORANGE;
  }
  if (t == KoltTypes::TYPE_STRING) return DISCRETE_STRING;
  KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", column->getName());
}

// Keeps only the pointer to the source column, which therefore has to outlive this object. The
// allocator serves the two vectors of null rows and values.
imputation_column::imputation_column(const ColumnBase* source, unsigned attributeType,
                                     COLUMN_SPECIFIED_IMPUTATION_TYPE type, qtk::allocator& a)
    : m_source(source),
      m_attributeType(attributeType),
      m_type(type),
      m_nullIndex(qtk::stl_allocator<std::uint64_t>(a)),
      m_values(qtk::stl_allocator<double>(a)) {}

imputation_column::~imputation_column() = default;

std::string imputation_column::columnName() const {
  return std::string(m_source->getName().data(), m_source->getName().size());
}

// Traces the text and then raises it. Callers rely on this not returning: the getters would
// otherwise hand out vectors that were never filled.
void imputation_column::fail(const char* prefix, bool withNulls) const {
  std::string text = std::string(prefix) + columnName() +
                     ", column attribute type: " + std::to_string(m_attributeType) +
                     ", column imputation type: " + std::to_string(static_cast<int>(m_type));
  if (withNulls) text += ", number of nulls: " + std::to_string(m_nulls);
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 1) << text;
  KIB_RAISE(ERR_KIB_IMPUTATION_COLUMN_ERROR, "ERROR", text);
}

// Splits the column into ascending null row numbers and the remaining values in row order, so a
// reader can merge the two back into rows. For cells 4, null, 6 it stores null index {1} and
// values {4, 6}. The vectors are appended to and not cleared, so call it once per object.
std::uint64_t imputation_column::storeNullsAndValues() {
  if (m_attributeType != CONT_DOUBLE_NORANGE && m_attributeType != CONT_INT_NORANGE)
    fail("call storeNullsAndValues() with invalid attribute type, column name: ");
  const std::uint64_t n = m_source->size64();
  // the values, kept until the call ends: asked for before they are taken
  kibRequireMemory(m_values.get_allocator().get_allocator(), 8.0L * static_cast<long double>(n),
                   "the values of column " + columnName() + " (" + std::to_string(n) + " rows) to impute");
  m_values.reserve(n);
  // Bulk reads of kChunkRows rows with their NULL marks (the values as get() converts them).
  std::vector<double> chunk(std::min(n, kChunkRows));
  KoltUtils::BitVector nulls;
  // Chunks are half-open ranges and the last may be shorter: with a chunk size of 4, 10 rows are
  // read as 0-4, 4-8 and 8-10. Positions in chunk and nulls are relative to first, hence first + i
  // for the row.
  for (std::uint64_t first = 0; first < n; first += kChunkRows) {
    const std::uint64_t end = std::min(n, first + kChunkRows);
    if (m_source->getNative(first, end, chunk.data(), sizeof(double), nulls)) {
      for (std::uint64_t i = 0; i < end - first; ++i)
        if (nulls.test(i))
          m_nullIndex.push_back(first + i);
        else
          m_values.push_back(chunk[i]);
      continue;
    }
    // Cell-by-cell path for a chunk that cannot be read in bulk. A valid cell that get() does not
    // deliver as a double counts as null here, so it will be filled too.
    for (std::uint64_t r = first; r < end; ++r) {
      double v = 0.0;
      if (m_source->isValid(r) && m_source->get(r, v))
        m_values.push_back(v);
      else
        m_nullIndex.push_back(r);
    }
  }
  m_hasStoredNulls = m_hasStoredValues = true;
  m_nulls = m_nullIndex.size();
  return m_nulls;
}

const qtk::vector<std::uint64_t>& imputation_column::getNullIndex() const {
  if (!m_hasStoredNulls) fail("can not call getNullIndex() while hasStoredNulls = false, column name: ");
  return m_nullIndex;
}

const qtk::vector<double>& imputation_column::getNotNullValues() const {
  if (!m_hasStoredValues) fail("can not call getNotNullValues() while hasStoredValues = false, column name: ");
  return m_values;
}

// Does nothing without an output or when the output is the source itself; for an in-place run the
// cells already stand where they belong and only the null rows are written afterwards.
void imputation_column::copyToOutput(ColumnBase* output) const {
  if (!output || output == m_source) return;
  const std::uint64_t n = m_source->size64();
  output->resize(n);
  if (n && !m_source->writeTo(0, n, *output, 0)) failConversion(output, "a value");
}

// The what argument opens the sentence, as in "the imputed value of column A does not convert to
// the type of column B of the result".
void imputation_column::failConversion(const ColumnBase* output, const char* what) const {
  const std::string text = std::string(what) + " of column " + columnName() +
                           " does not convert to the type of column " +
                           std::string(output->getName().data(), output->getName().size()) + " of the result";
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 1) << text;
  KIB_RAISE(ERR_KIB_IMPUTATION_COLUMN_ERROR, "ERROR", text);
}

// Tells whether a whole-column write of doubles is possible: a separate output column of a double
// or decimal type. In-place runs are excluded.
bool imputation_column::fillsInBulk(const ColumnBase* output) const {
  if (!output || output == m_source) return false;
  const int code = output->getValueType();
  return KoltTypes::isDoubleCode(code) || code == KoltTypes::TYPE_DECIMAL;
}

// Returns false, with both arguments untouched, only if the first chunk cannot be read in bulk;
// the caller may then take the slower path. A refusal in a later chunk raises instead. An empty
// column gives sum 0 and values 0.
bool imputation_column::sumInBulk(double& sum, std::uint64_t& values) const {
  const std::uint64_t n = m_source->size64();
  std::vector<double> chunk(std::min(n, kChunkRows));
  KoltUtils::BitVector nulls;
  double s = 0.0;
  std::uint64_t nullRows = 0;
  for (std::uint64_t first = 0; first < n; first += kChunkRows) {
    const std::uint64_t end = std::min(n, first + kChunkRows);
    if (!m_source->getNative(first, end, chunk.data(), sizeof(double), nulls)) {
      if (first == 0) return false;
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    }
    // A NULL cell adds +0.0, which leaves the sum as it was (it starts at
    // +0.0, so it is never -0.0): the same additions in the same order as a
    // sum over the values alone.
    for (std::uint64_t i = 0; i < end - first; ++i) s += nulls.test(i) ? 0.0 : chunk[i];
    nullRows += nulls.count();
  }
  sum = s;
  values = n - nullRows;
  return true;
}

// A false return leaves the output unchanged, because the type test and the trial read both come
// before resize(); callers can then fall back to copying and filling row by row.
bool imputation_column::writeFilled(ColumnBase* output, double fill) const {
  if (!fillsInBulk(output)) return false;
  const std::uint64_t n = m_source->size64();
  std::vector<double> chunk(std::min(n, kChunkRows));
  KoltUtils::BitVector nulls;
  // The first chunk tells whether the source reads in bulk; then every chunk does.
  if (n && !m_source->getNative(0, chunk.size(), chunk.data(), sizeof(double), nulls)) return false;
  if (!output->resize(n)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  for (std::uint64_t first = 0; first < n; first += kChunkRows) {
    const std::uint64_t end = std::min(n, first + kChunkRows);
    // The first chunk is already in the buffer from the trial read above, so only later ones are
    // fetched.
    if (first > 0 && !m_source->getNative(first, end, chunk.data(), sizeof(double), nulls))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    for (std::uint64_t i = 0; i < end - first; ++i)
      if (nulls.test(i)) chunk[i] = fill;
    if (!output->setNative(first, end, chunk.data(), sizeof(double))) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  }
  return true;
}

// Fills nothing; it copies the column with its nulls and records what later steps need. Continuous
// columns with storeNulls keep null rows and values, other columns marked for deletion keep the
// null rows, and the rest get only a null count.
void none_imputation_column::impute(ColumnBase* output, bool storeNulls, bool writeOutput) {
  if ((m_attributeType == CONT_DOUBLE_NORANGE || m_attributeType == CONT_INT_NORANGE) && storeNulls) {
    storeNullsAndValues();
  } else if (m_type == IMPUTE_DELETE) {
    m_nullIndex.clear();
    for (std::uint64_t r = 0; r < m_source->size64(); ++r)
      if (!m_source->isValid(r)) m_nullIndex.push_back(r);
    m_hasStoredNulls = true;
    m_nulls = m_nullIndex.size();
  } else {
    m_nulls = 0;
    for (std::uint64_t r = 0; r < m_source->size64(); ++r)
      if (!m_source->isValid(r)) ++m_nulls;
  }
  if (writeOutput) copyToOutput(output);
}

// Both overloads exist for either T, but only the one matching the type of the fill value
// succeeds; the other raises, so a caller must pick the overload by the column's kind.
template <class T>
bool notnone_imputation_column<T>::getImputedValue(qtk::string& out) const {
  if constexpr (std::is_same_v<T, qtk::string>) {
    out = m_imputed;
    return true;
  } else {
    (void)out;
    fail("call getImputedValue() failed, column name: ", true);
  }
}

template <class T>
bool notnone_imputation_column<T>::getImputedValue(double& out) const {
  if constexpr (std::is_same_v<T, double>) {
    out = m_imputed;
    return true;
  } else {
    (void)out;
    fail("call getImputedValue() failed, column name: ", true);
  }
}

// Doubles are passed as numbers and strings as a view of m_imputed. A cell that refuses the value
// raises, so no null is left behind unnoticed.
template <class T>
void notnone_imputation_column<T>::writeAt(ColumnBase* output, std::uint64_t row) const {
  bool written;
  if constexpr (std::is_same_v<T, double>)
    written = output->set(row, m_imputed);
  else
    written = output->set(row, std::string_view(m_imputed.data(), m_imputed.size()));
  if (!written) this->failConversion(output, "the imputed value");
}

// Needs the null rows from storeNullsAndValues() and m_imputed already set. The bulk write is
// tried first for doubles.
template <class T>
void notnone_imputation_column<T>::postprocess(ColumnBase* output, bool writeOutput) {
  if (!this->m_hasStoredNulls) this->fail("can not call postprocess() while hasStoredNulls = false, column name: ");
  this->m_nulls = this->m_nullIndex.size();
  if (!writeOutput) return;
  if constexpr (std::is_same_v<T, double>)
    if (this->writeFilled(output, m_imputed)) return;
  // The copy has to come before the fills, since it writes whole rows and would put the nulls
  // back.
  this->copyToOutput(output);
  for (std::uint64_t r : this->m_nullIndex) writeAt(output, r);
}

// Variant for columns whose null rows were not recorded: it finds them with a scan of its own and
// leaves getNullIndex() unavailable. Only the count in m_nulls remains afterwards.
template <class T>
void notnone_imputation_column<T>::postprocessWithoutNullsStored(ColumnBase* output, bool writeOutput) {
  this->m_nulls = 0;
  if (writeOutput) {
    // Null rows are found on the source before the copy fills them.
    std::vector<std::uint64_t> rows;
    for (std::uint64_t r = 0; r < this->m_source->size64(); ++r)
      if (!this->m_source->isValid(r)) rows.push_back(r);
    this->copyToOutput(output);
    for (std::uint64_t r : rows) writeAt(output, r);
    this->m_nulls = rows.size();
  } else {
    for (std::uint64_t r = 0; r < this->m_source->size64(); ++r)
      if (!this->m_source->isValid(r)) ++this->m_nulls;
  }
}

// The bulk path stores neither null rows nor values, so the getters fail after it; pass storeNulls
// when they are needed later.
void mean_imputation_column::impute(ColumnBase* output, bool storeNulls, bool writeOutput) {
  if (m_attributeType != CONT_DOUBLE_NORANGE && m_attributeType != CONT_INT_NORANGE)
    fail("call mean_imputation_column::impute() with invalid attribute type, column name: ");
  // When nobody asks for the NULL rows or the values later, one bulk pass
  // takes the mean and a second writes the filled output, without a copy of
  // the column's values.
  if (!storeNulls && (!writeOutput || fillsInBulk(output))) {
    double sum = 0.0;
    std::uint64_t values = 0;
    if (sumInBulk(sum, values)) {
      // For cells 1, null, 3 the sum is 4 over 2 values, so the mean is 2 and one null is counted.
      m_imputed = sum / static_cast<double>(values);
      m_nulls = m_source->size64() - values;
      // Both conditions of writeFilled() have been met by now, the output type by fillsInBulk()
      // and the bulk read by sumInBulk(), so a refusal here is an internal error.
      if (writeOutput && !writeFilled(output, m_imputed)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
      return;
    }
  }
  imputeCore();
  postprocess(output, writeOutput);
}

// Adds the values in row order, as sumInBulk() does.
void mean_imputation_column::imputeCore() {
  storeNullsAndValues();
  double sum = 0.0;
  for (double v : m_values) sum += v;
  m_imputed = sum / static_cast<double>(m_values.size());
}

// The storeNulls argument is ignored: the median needs all values at hand, so null rows and values
// are stored in any case.
void median_imputation_column::impute(ColumnBase* output, bool, bool writeOutput) {
  if (m_attributeType != CONT_DOUBLE_NORANGE && m_attributeType != CONT_INT_NORANGE)
    fail("call median_imputation_column::impute() with invalid attribute type, column name: ");
  imputeCore();
  postprocess(output, writeOutput);
}

void median_imputation_column::imputeCore() {
  storeNullsAndValues();
  // Works on a copy because nth_element reorders its range, while m_values must stay in row order
  // for getNotNullValues().
  std::vector<double> v(m_values.begin(), m_values.end());
  const std::size_t n = v.size();
  if (n == 0) {
    m_imputed = 0.0;
    return;
  }
  if (n == 1) {
    m_imputed = v[0];
    return;
  }
  // A partial sort is enough: v[h] becomes the value it would be in sorted order, with nothing
  // larger before it. For 7, 1, 5, 3, h is 2 and v[2] becomes 5; the largest value before it is 3,
  // so the median is 4.
  const std::size_t h = n / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
  if (n % 2 == 1) {
    m_imputed = v[h];
  } else {
    const double below = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h));
    m_imputed = (below + v[h]) / 2;
  }
}

// For discrete columns only. The storeNulls argument is ignored, and null rows are not kept after
// the call.
template <class T>
void mode_imputation_column<T>::impute(ColumnBase* output, bool, bool writeOutput) {
  if (this->m_attributeType != DISCRETE_INT && this->m_attributeType != DISCRETE_STRING)
    this->fail("call mode_imputation_column::impute() with invalid attribute type, column name: ");
  imputeCore();
  this->postprocessWithoutNullsStored(output, writeOutput);
}

// Takes the mode from the row counts in the column's dictionary instead of scanning the rows; a
// column without a dictionary raises.
template <class T>
void mode_imputation_column<T>::imputeCore() {
  const KoltCommonObjects::ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*this->m_source);
  if (!dict) this->fail("Internal error: invalid modeValueId. Column name: ");
  std::size_t best = 0;
  KoltCommonObjects::ColumnDictBase::ValueId bestId = 0;
  for (std::size_t p = 0; p < dict->size(); ++p) {
    const auto id = static_cast<KoltCommonObjects::ColumnDictBase::ValueId>(p);
    if (!dict->isValidId(id)) continue;
    const std::size_t c = dict->rowCount(id);
    // The strict comparison keeps the lowest id on a tie: counts 3, 5, 5 for ids 0, 1, 2 select id
    // 1.
    if (c > best) {
      best = c;
      bestId = id;
    }
  }
  // If no id has a row count above zero, bestId is still 0, so it is checked again before its
  // value is read into m_imputed.
  if (!dict->isValidId(bestId) || !dict->getValue(bestId, this->m_imputed))
    this->fail("Internal error: invalid modeValueId. Column name: ");
}

// Computes no fill value: m_imputed is used as it stands. Discrete columns never store their null
// rows here, even with storeNulls; continuous ones do so on request.
template <class T>
void specified_imputation_column<T>::impute(ColumnBase* output, bool storeNulls, bool writeOutput) {
  const unsigned at = this->m_attributeType;
  if (at == DISCRETE_INT || at == DISCRETE_STRING) {
    this->postprocessWithoutNullsStored(output, writeOutput);
  } else if (at == CONT_DOUBLE_NORANGE || at == CONT_INT_NORANGE) {
    if (storeNulls) {
      this->storeNullsAndValues();
      this->postprocess(output, writeOutput);
    } else {
      this->postprocessWithoutNullsStored(output, writeOutput);
    }
  }
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here; a further value type needs its own line.
template class notnone_imputation_column<double>;
template class notnone_imputation_column<qtk::string>;
template class mode_imputation_column<double>;
template class mode_imputation_column<qtk::string>;
template class specified_imputation_column<double>;
template class specified_imputation_column<qtk::string>;

}  // namespace MVH
}  // namespace ZFN_KIB
