// A small JSON object builder: a key and a value held as engine strings,
// joined into compact text without spaces. Texts are escaped and non-finite
// numbers are written as null, so the result is always valid JSON.
#pragma once

#include <string>
#include <vector>

#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace CORE {
struct RunInfoType;
}

namespace COREHelpers {

using CORE::CoreChar;
using CORE::CoreDouble;
using CORE::CoreInt;
using CORE::CoreString;

// The JSON string literal of a text (quotes included).
CoreString jsonQuote(const CoreString& text);
CoreString jsonQuote(const CoreChar* text);
// 17 significant digits without trailing zeros; null for NaN and infinities.
CoreString jsonNumber(CoreDouble v);
CoreString jsonNumber(CoreInt v);
// The same texts appended to narrow text.
void appendJsonNumber(std::string& out, CoreDouble v);
void appendJsonNumber(std::string& out, CoreInt v);

class JsonObject {
public:
  JsonObject() = default;
  explicit JsonObject(const CoreString& key) : m_sKey(key) {}
  JsonObject(const CoreString& key, const CoreString& value) : m_sKey(key), m_sValue(jsonQuote(value)) {}
  JsonObject(const CoreString& key, const CoreChar* value) : m_sKey(key), m_sValue(jsonQuote(value)) {}
  JsonObject(const CoreString& key, const CoreInt& value) : m_sKey(key), m_sValue(jsonNumber(value)) {}
  JsonObject(const CoreString& key, const CoreDouble& value) : m_sKey(key), m_sValue(jsonNumber(value)) {}
  JsonObject(const CoreString& key, const bool& value) : m_sKey(key), m_sValue(value ? L"1" : L"0") {}
  JsonObject(const CoreString& key, const JsonObject& object) : m_sKey(key), m_sValue(object.getJsonString()) {}
  // A member whose value is JSON text already (an array or object text).
  static JsonObject raw(const CoreString& key, const CoreString& jsonText) {
    JsonObject o;
    o.m_sKey = key;
    o.m_sValue = jsonText;
    return o;
  }

  JsonObject& operator+=(const JsonObject& other);
  CoreString getJsonString() const;
  bool isEmpty() const { return m_sKey.empty() && m_sValue.empty(); }
  bool isNameValuePair() const { return !m_sKey.empty(); }
  CoreString getKey() const { return m_sKey; }
  CoreString getValue() const { return m_sValue; }

private:
  CoreString m_sKey;
  CoreString m_sValue;
};

// One member for a value of a supported kind.
inline JsonObject toJsonMember(const CoreString& name, const CoreInt& v) { return JsonObject(name, v); }
inline JsonObject toJsonMember(const CoreString& name, const CoreString& v) { return JsonObject(name, v); }
inline JsonObject toJsonMember(const CoreString& name, const CoreChar* const& v) { return JsonObject(name, v); }
// An array of run-information types: each non-null one as its object of
// "category" and "name".
JsonObject runInfoTypeArrayMember(const CoreString& name, const CORE::RunInfoType* const* types, std::size_t n);
template <class Alloc>
JsonObject toJsonMember(const CoreString& name, const std::vector<const CORE::RunInfoType*, Alloc>& v) {
  return runInfoTypeArrayMember(name, v.data(), v.size());
}
// A value that names itself: its call operator builds the member (the chart
// descriptions of CoreRunInfoCharts.h).
template <class T>
auto toJsonMember(const CoreString& name, const T& v) -> decltype(v(name)) {
  return v(name);
}

// Splits "a, b ,c" into names (spaces removed).
std::vector<CoreString> splitMemberNames(CoreString memberNames);

template <class... Args>
JsonObject buildJsonObject(std::vector<CoreString>& names, Args&... values) {
  JsonObject result;
  std::size_t i = 0;
  ((i < names.size() ? (result += toJsonMember(names[i], values), ++i) : ++i), ...);
  return result;
}

template <class... Args>
JsonObject buildRootJsonObject(const CoreString& sName, CoreString memberNames, Args... values) {
  std::vector<CoreString> names = splitMemberNames(memberNames);
  JsonObject members = buildJsonObject<Args...>(names, values...);
  return JsonObject::raw(sName, members.getJsonString());
}

}  // namespace COREHelpers
