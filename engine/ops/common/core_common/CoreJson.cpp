#include "core_common/CoreJson.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "core_common/CoreRunInfo.h"

namespace COREHelpers {

CoreString jsonQuote(const CoreChar* text) { return jsonQuote(CoreString(text ? text : L"")); }

CoreString jsonQuote(const CoreString& text) {
  CoreString o = L"\"";
  for (CoreChar c : text) {
    switch (c) {
      case L'"':
        o += L"\\\"";
        break;
      case L'\\':
        o += L"\\\\";
        break;
      case L'\n':
        o += L"\\n";
        break;
      case L'\r':
        o += L"\\r";
        break;
      case L'\t':
        o += L"\\t";
        break;
      case L'\b':
        o += L"\\b";
        break;
      case L'\f':
        o += L"\\f";
        break;
      default:
        if (static_cast<unsigned>(c) < 0x20) {
          wchar_t buf[8];
          std::swprintf(buf, 8, L"\\u%04x", static_cast<unsigned>(c));
          o += buf;
        } else {
          o += c;
        }
    }
  }
  o += L"\"";
  return o;
}

CoreString jsonNumber(CoreDouble v) {
  if (!std::isfinite(v)) return L"null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  CoreString o;
  for (const char* p = buf; *p; ++p) o += static_cast<CoreChar>(*p);
  return o;
}

CoreString jsonNumber(CoreInt v) {
  wchar_t buf[32];
  std::swprintf(buf, 32, L"%lld", static_cast<long long>(v));
  return buf;
}

JsonObject& JsonObject::operator+=(const JsonObject& other) {
  if (other.isEmpty()) return *this;
  if (isNameValuePair()) {
    m_sValue = jsonQuote(m_sKey) + L":" + m_sValue;
    m_sKey.clear();
  } else if (isEmpty()) {
    m_sKey = other.m_sKey;
    m_sValue = other.m_sValue;
    return *this;
  }
  m_sValue += L",";
  if (other.isNameValuePair()) m_sValue += jsonQuote(other.m_sKey) + L":";
  m_sValue += other.m_sValue;
  return *this;
}

CoreString JsonObject::getJsonString() const {
  if (isEmpty()) return CoreString();
  if (isNameValuePair()) return L"{" + jsonQuote(m_sKey) + L":" + m_sValue + L"}";
  return L"{" + m_sValue + L"}";
}

std::vector<CoreString> splitMemberNames(CoreString memberNames) {
  std::vector<CoreString> names;
  CoreString cur;
  for (CoreChar c : memberNames) {
    if (c == L' ') continue;
    if (c == L',') {
      names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  names.push_back(cur);
  return names;
}

JsonObject runInfoTypeArrayMember(const CoreString& name, const CORE::RunInfoType* const* types, std::size_t n) {
  CoreString arr = L"[";
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const CORE::RunInfoType* t = types[i];
    if (!t) continue;
    JsonObject e;
    e += *t;
    if (!first) arr += L",";
    arr += e.getValue();
    first = false;
  }
  arr += L"]";
  return JsonObject::raw(name, arr);
}

}  // namespace COREHelpers
