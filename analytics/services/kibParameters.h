// Reader of the parameter table "SIdS" (name, integer value, double value,
// string value): KibParameters<T> collects the values of a named parameter
// from its own value column (int: 1, double: 2, string: 3), applies defaults,
// validates with checkers and answers lookups. The free getters read one
// value without a reader object. Failures raise the COMM_PARAM* records.
// A name may stand on several rows: its values form a list, sorted
// ascending, whose first element (the smallest) is the value of a
// single-valued parameter. A reader looks only at its own value column.
//
//   KibParameters<int> ip(paramTable);
//   ip.registerParameter("THREAD_NUMBER", 1, new btChecker<int>(0, false));
//   int threads = ip["THREAD_NUMBER"];
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
class InternalTableBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// ---- checkers -----------------------------------------------------------

template <class T>
class ParameterChecker {
public:
  virtual bool validate(const T& v) const = 0;
  virtual ~ParameterChecker() = default;
};

// Accepts v > bound (v >= bound when inclusive).
template <class T>
class btChecker : public ParameterChecker<T> {
public:
  btChecker(T bound, bool inclusive) : m_bound(bound), m_inclusive(inclusive) {}
  bool validate(const T& v) const override { return m_inclusive ? v >= m_bound : v > m_bound; }

private:
  T m_bound;
  bool m_inclusive;
};

// Accepts v < bound (v <= bound when inclusive).
template <class T>
class ltChecker : public ParameterChecker<T> {
public:
  ltChecker(T bound, bool inclusive) : m_bound(bound), m_inclusive(inclusive) {}
  bool validate(const T& v) const override { return m_inclusive ? v <= m_bound : v < m_bound; }

private:
  T m_bound;
  bool m_inclusive;
};

// Accepts low <(=) v <(=) high.
template <class T>
class rangeChecker : public ParameterChecker<T> {
public:
  rangeChecker(T low, T high, bool lowClosed, bool highClosed)
      : m_low(low), m_high(high), m_lowClosed(lowClosed), m_highClosed(highClosed) {}
  bool validate(const T& v) const override {
    const bool lowOk = m_lowClosed ? v >= m_low : v > m_low;
    const bool highOk = m_highClosed ? v <= m_high : v < m_high;
    return lowOk && highOk;
  }

private:
  T m_low;
  T m_high;
  bool m_lowClosed;
  bool m_highClosed;
};

// Accepts a member of the set (doubles within 1e-7; texts byte for byte).
template <class T>
class discreteChecker : public ParameterChecker<T> {
public:
  explicit discreteChecker(std::vector<T> values) : m_values(std::move(values)) {}
  template <class It>
  discreteChecker(It first, It last) : m_values(first, last) {}
  bool validate(const T& v) const override {
    for (const T& m : m_values) {
      if constexpr (std::is_floating_point_v<T>) {
        if (std::fabs(v - m) < 1e-7) return true;
      } else if constexpr (std::is_integral_v<T>) {
        if (v == m) return true;
      } else {
        if (v.size() == m.size() && std::memcmp(v.data(), m.data(), v.size()) == 0) return true;
      }
    }
    return false;
  }

private:
  std::vector<T> m_values;
};

// ---- reader -------------------------------------------------------------

template <class T>
class KibParameters {
public:
  using string_type = qtk::basic_string<char>;

  struct ParameterItem {
    std::vector<T> values;
    ParameterChecker<T>* checker = nullptr;
  };

  explicit KibParameters(const KoltCommonObjects::InternalTable* table) : m_table(table) {}
  ~KibParameters();
  KibParameters(const KibParameters&) = delete;
  KibParameters& operator=(const KibParameters&) = delete;

  // Mandatory: raises ERR_KIB_COMM_PARAMETER_NOT_FOUND when absent.
  bool registerParameter(std::string_view name);
  // Optional: the default is the only value when the name is absent.
  bool registerParameter(std::string_view name, const T& defaultValue);
  // With a checker (owned by the reader from now on).
  bool registerParameter(std::string_view name, ParameterChecker<T>* checker);
  bool registerParameter(std::string_view name, const T& defaultValue, ParameterChecker<T>* checker);
  // Multi-valued without default: false (nothing registered) when absent.
  bool registerParameterVec(std::string_view name) { return getArgValues(name); }

  // Collects the values of an unregistered name (sorted when several);
  // false when nothing was read.
  bool getArgValues(std::string_view name);
  // Installs a checker (owned by the reader) and validates every value.
  bool setChecker(std::string_view name, ParameterChecker<T>* checker);

  // First value (the smallest of several, or the default) of a registered
  // name; raises ERR_KIB_COMM_INTERNAL_ERR for an unregistered one.
  T& operator[](std::string_view name);
  std::vector<T>& getParameterVec(std::string_view name);
  // Registered, or present in the name column.
  bool checkItem(std::string_view name) const;
  // The parameter table read.
  const KoltCommonObjects::InternalTable* table() const { return m_table; }

private:
  ParameterItem* find(std::string_view name);
  const KoltCommonObjects::InternalTable* m_table;
  std::map<std::string, ParameterItem, std::less<>> m_items;
};

extern template class KibParameters<int>;
extern template class KibParameters<double>;
extern template class KibParameters<qtk::basic_string<char>>;

// Raises ERR_KIB_COMM_PARAMETER_INVALID (VAL, PARA, APPEND "").
[[noreturn]] void kibParametersThrow(std::string_view valueText, std::string_view name);
// Raises ERR_KIB_COMM_PARAMETER_NOT_FOUND (PARA).
[[noreturn]] void kibParametersThrow(std::string_view name);
// Traces the unregistered name and raises ERR_KIB_COMM_INTERNAL_ERR.
[[noreturn]] void kibParametersTrace(std::string_view name);

// Writes the reader's level-5 lookup trace for `name` in value column `column` (1 integer, 2
// double, 3 text) of `table`, for a driver that reads the parameter table's rows itself.
void kibTraceParameterLookup(std::string_view name, std::size_t column, const KoltCommonObjects::InternalTable* table);

// First value of `name` in column 1, 2 or 3; raises for a missing table
// column, a missing name or a NULL value.
void getIntArgValue(int& out, std::string_view name, const KoltCommonObjects::InternalTable* table);
void getFloatArgValue(double& out, std::string_view name, const KoltCommonObjects::InternalTable* table);
void getStringArgValue(qtk::basic_string<char>& out, std::string_view name,
                       const KoltCommonObjects::InternalTable* table);
// As above; any failure gives the default instead.
void getIntArgValue(int& out, std::string_view name, int defaultValue, const KoltCommonObjects::InternalTable* table);
void getFloatArgValue(double& out, std::string_view name, double defaultValue,
                      const KoltCommonObjects::InternalTable* table);

}  // namespace ZFN_KIB
