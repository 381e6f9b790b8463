// The parameter-table reader and its free getters.
#include "services/kibParameters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using string_type = qtk::basic_string<char>;

// Gives null for a missing table as well as for an index past the last column, which leaves each
// caller to choose between raising and a default.
const ColumnBase* columnAt(const InternalTable* table, std::size_t index) {
  if (table == nullptr || index >= table->getColumnCount()) return nullptr;
  return table->getColumn(index);
}

// Any type other than int and double reads column 3, the text column.
template <class T>
constexpr std::size_t valueColumnOf() {
  if constexpr (std::is_same_v<T, int>)
    return 1;
  else if constexpr (std::is_same_v<T, double>)
    return 2;
  else
    return 3;
}

// The same word goes into the lookup trace and into COL of the wrong-format record.
template <class T>
constexpr const char* valueColumnWord() {
  if constexpr (std::is_same_v<T, int>)
    return "intCol";
  else if constexpr (std::is_same_v<T, double>)
    return "floatCol";
  else
    return "stringCol";
}

// Which value column a lookup reads, and in which table (the call's own, or
// one a driver builds for another), for the tools that tell a function's
// parameters from its calls (zfncall's describe data): level 5, one line per
// name looked up.
template <class T>
void traceLookup(std::string_view name, const InternalTable* table) {
  // Dereferences the table, so callers reach this only after a null check or after columnAt has
  // found a column in it.
  KIB_TRACE(TRACE_KIB_COMMONFUNCTION, 5) << "KibParameters: looks up " << name << " in " << valueColumnWord<T>()
                                         << " of " << table->getName();
}

// The row's name cell equals `name` (a NULL cell equals no name).
bool nameMatches(const ColumnBase* nameCol, std::uint64_t row, std::string_view name, std::string& buffer) {
  if (!nameCol->get(row, buffer)) return false;
  return buffer.size() == name.size() && std::equal(buffer.begin(), buffer.end(), name.begin());
}

// Returns false when the cell yields no value. Integers go through a local, which leaves `out`
// unchanged in that case.
template <class T>
bool readValue(const ColumnBase* col, std::uint64_t row, T& out) {
  if constexpr (std::is_same_v<T, int>) {
    std::int32_t v = 0;
    if (!col->get(row, v)) return false;
    out = v;
    return true;
  } else {
    return col->get(row, out);
  }
}

// Text is written by its length, so it needs no terminator and embedded zero bytes are kept.
template <class T>
void appendValue(std::ostream& os, const T& v) {
  if constexpr (std::is_arithmetic_v<T>)
    os << v;
  else
    os.write(v.data(), static_cast<std::streamsize>(v.size()));
}

// "[v1, v2, ...]" in the default number format.
template <class T>
std::string bracketList(const std::vector<T>& values) {
  // Values 1 and 5 give "[1, 5]"; an empty list gives "[]".
  std::ostringstream os;
  os << "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) os << ", ";
    appendValue(os, values[i]);
  }
  os << "]";
  return os.str();
}

}  // namespace

// Every column number other than 1 and 2 is traced as the text column.
void kibTraceParameterLookup(std::string_view name, std::size_t column, const InternalTable* table) {
  if (table == nullptr) return;
  if (column == 1)
    traceLookup<int>(name, table);
  else if (column == 2)
    traceLookup<double>(name, table);
  else
    traceLookup<string_type>(name, table);
}

// ---- free raise helpers ---------------------------------------------------

void kibParametersThrow(std::string_view valueText, std::string_view name) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", valueText, "PARA", name, "APPEND", "");
}

void kibParametersThrow(std::string_view name) { KIB_RAISE(ERR_KIB_COMM_PARAMETER_NOT_FOUND, "PARA", name); }

// The raise is not given the parameter's name, so the trace line is what tells which lookup
// failed.
void kibParametersTrace(std::string_view name) {
  KIB_TRACE(TRACE_KIB_COMMONFUNCTION, 1) << "KibParameters: "
                                         << "Parameter " << name << " is not registered.";
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "");
}

// ---- reader ----------------------------------------------------------------

template <class T>
KibParameters<T>::~KibParameters() {
  // Each item deletes its own checker, so one checker object must not be installed under two names
  // or in two readers.
  for (auto& kv : m_items) delete kv.second.checker;
}

// The pointer stays valid while further names are registered, because map nodes do not move.
template <class T>
typename KibParameters<T>::ParameterItem* KibParameters<T>::find(std::string_view name) {
  auto it = m_items.find(name);
  return it == m_items.end() ? nullptr : &it->second;
}

// False has two meanings, already registered or no row of that name, so the registerParameter
// overloads call find first. The item is stored only after every row has been read; a raise on the
// way leaves the name unregistered.
template <class T>
bool KibParameters<T>::getArgValues(std::string_view name) {
  if (find(name) != nullptr) return false;
  const ColumnBase* nameCol = columnAt(m_table, 0);
  if (nameCol == nullptr) KIB_RAISE(ERR_KIB_COMM_PARAM_TABLE_IN_WRONG_FORMAT, "COL", "nameCol");
  const ColumnBase* valueCol = columnAt(m_table, valueColumnOf<T>());
  if (valueCol == nullptr) KIB_RAISE(ERR_KIB_COMM_PARAM_TABLE_IN_WRONG_FORMAT, "COL", valueColumnWord<T>());
  traceLookup<T>(name, m_table);

  std::vector<T> values;
  std::string buffer;
  const std::uint64_t rows = nameCol->size64();
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!nameMatches(nameCol, r, name, buffer)) continue;
    T value{};
    // One NULL value fails the whole parameter, even beside good rows. The message shows the
    // values read before it: rows 3 and NULL report "[3]", and a NULL in the first row reports
    // "[]".
    if (!readValue(valueCol, r, value)) kibParametersThrow(bracketList(values), name);
    values.push_back(std::move(value));
  }
  if (values.empty()) return false;
  if (values.size() > 1) {
    if constexpr (std::is_arithmetic_v<T>) {
      std::stable_sort(values.begin(), values.end());
    } else {
      // Text sorts by bytes, not by numeric meaning, so "10" comes before "9" and becomes the
      // first value.
      std::stable_sort(values.begin(), values.end(),
                       [](const T& a, const T& b) { return std::string_view(a) < std::string_view(b); });
    }
  }
  m_items[std::string(name)].values = std::move(values);
  return true;
}

// A null checker removes the installed one and skips validation. With btChecker<int>(0, false) and
// the values 0 and 4, the 0 fails and the raise reports the full list "[0, 4]".
template <class T>
bool KibParameters<T>::setChecker(std::string_view name, ParameterChecker<T>* checker) {
  ParameterItem* item = find(name);
  if (item == nullptr) {
    // nothing to validate: the reader still owns the checker
    delete checker;
    return true;
  }
  // Installing the same checker again must not delete it, hence the comparison.
  if (item->checker != checker) {
    delete item->checker;
    item->checker = checker;
  }
  // The checker is stored before validation, so when a value fails, the item keeps both and the
  // destructor frees the checker.
  if (item->checker != nullptr)
    for (const T& v : item->values)
      if (!item->checker->validate(v)) kibParametersThrow(bracketList(item->values), name);
  return true;
}

// Registering a name again succeeds and keeps the values already collected.
template <class T>
bool KibParameters<T>::registerParameter(std::string_view name) {
  if (find(name) == nullptr && !getArgValues(name)) kibParametersThrow(name);
  return true;
}

// The default stands in only for an absent name; a row with a NULL value still raises. If the name
// is already registered, its values stay and the new default is ignored.
template <class T>
bool KibParameters<T>::registerParameter(std::string_view name, const T& defaultValue) {
  if (find(name) == nullptr && !getArgValues(name)) m_items[std::string(name)].values.assign(1, defaultValue);
  return true;
}

template <class T>
bool KibParameters<T>::registerParameter(std::string_view name, ParameterChecker<T>* checker) {
  std::unique_ptr<ParameterChecker<T>> owned(checker);  // freed if the lookup raises
  registerParameter(name);
  // Ownership moves to setChecker before validation starts, so a failing value cannot lead to a
  // second delete here.
  return setChecker(name, owned.release());
}

template <class T>
bool KibParameters<T>::registerParameter(std::string_view name, const T& defaultValue, ParameterChecker<T>* checker) {
  std::unique_ptr<ParameterChecker<T>> owned(checker);  // freed if the lookup raises
  registerParameter(name, defaultValue);
  // The default is validated like a value from the table, so it must satisfy the checker too.
  return setChecker(name, owned.release());
}

// Returns a reference into the stored list: writing through it changes what later lookups see,
// without running the checker again.
template <class T>
T& KibParameters<T>::operator[](std::string_view name) {
  ParameterItem* item = find(name);
  if (item == nullptr || item->values.empty()) kibParametersTrace(name);
  return item->values.front();
}

template <class T>
std::vector<T>& KibParameters<T>::getParameterVec(std::string_view name) {
  ParameterItem* item = find(name);
  if (item == nullptr) kibParametersTrace(name);
  return item->values;
}

// Looks at names only, so a row whose value is NULL counts as present. Without a table or name
// column, only registered names are found.
template <class T>
bool KibParameters<T>::checkItem(std::string_view name) const {
  if (m_items.find(name) != m_items.end()) return true;
  const ColumnBase* nameCol = columnAt(m_table, 0);
  if (nameCol == nullptr) return false;
  std::string buffer;
  const std::uint64_t rows = nameCol->size64();
  for (std::uint64_t r = 0; r < rows; ++r)
    if (nameMatches(nameCol, r, name, buffer)) return true;
  return false;
}

// The member bodies live in this file, so a reader for another type needs an instantiation here
// and an extern declaration in the header.
template class KibParameters<int>;
template class KibParameters<double>;
template class KibParameters<qtk::basic_string<char>>;

// ---- free getters ------------------------------------------------------------

namespace {
// Without a default, a missing column, name or value raises; with one, each
// of those gives the default. Later rows of the name are not read.
template <class T>
void getArgValue(T& out, std::string_view name, const InternalTable* table, const T* defaultValue = nullptr) {
  const ColumnBase* nameCol = columnAt(table, 0);
  const ColumnBase* valueCol = columnAt(table, valueColumnOf<T>());
  // This exit comes before the lookup trace, which needs a table; a default given for a missing
  // column therefore leaves no trace line.
  if (defaultValue != nullptr && (nameCol == nullptr || valueCol == nullptr)) {
    out = *defaultValue;
    return;
  }
  if (nameCol == nullptr) KIB_RAISE(ERR_KIB_COMM_PARAM_TABLE_IN_WRONG_FORMAT, "COL", "nameCol");
  if (valueCol == nullptr) KIB_RAISE(ERR_KIB_COMM_PARAM_TABLE_IN_WRONG_FORMAT, "COL", valueColumnWord<T>());
  traceLookup<T>(name, table);
  std::string buffer;
  const std::uint64_t rows = nameCol->size64();
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!nameMatches(nameCol, r, name, buffer)) continue;
    // The first matching row decides, in table order: rows 8 and 2 give 8, where the reader would
    // give 2. A NULL there is final as well, even if a later row of the name holds a value.
    if (!readValue(valueCol, r, out)) {
      if (defaultValue != nullptr) {
        out = *defaultValue;
        return;
      }
      KIB_RAISE(ERR_KIB_COMM_NO_PARAMETER_VALUE, "PARA", name);
    }
    return;
  }
  if (defaultValue != nullptr) {
    out = *defaultValue;
    return;
  }
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_NOT_FOUND, "PARA", name);
}
}  // namespace

void getIntArgValue(int& out, std::string_view name, const InternalTable* table) { getArgValue(out, name, table); }

void getFloatArgValue(double& out, std::string_view name, const InternalTable* table) { getArgValue(out, name, table); }

void getStringArgValue(string_type& out, std::string_view name, const InternalTable* table) {
  getArgValue(out, name, table);
}

// The default is passed by address to tell it from none; the parameter outlives the call that
// reads it.
void getIntArgValue(int& out, std::string_view name, int defaultValue, const InternalTable* table) {
  getArgValue(out, name, table, &defaultValue);
}

void getFloatArgValue(double& out, std::string_view name, double defaultValue, const InternalTable* table) {
  getArgValue(out, name, table, &defaultValue);
}

}  // namespace ZFN_KIB
