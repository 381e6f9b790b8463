/*
 * Builds JSON text by appending to engine strings: texts are quoted and escaped, numbers go
 * through std::to_chars, and a JsonObject holds a key plus value text that is already encoded.
 * Merging with operator+= yields one comma-separated member list, which getJsonString wraps in
 * braces. Stored values are not escaped again, so they must be valid JSON text when they enter an
 * object.
 */
#include "core_common/CoreJson.h"

#include <charconv>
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

void appendJsonNumber(std::string& out, CoreDouble v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // The text of printf's "%.17g" in the C locale.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  out.append(buf, r.ptr);
}

void appendJsonNumber(std::string& out, CoreInt v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
  out.append(buf, r.ptr);
}

CoreString jsonNumber(CoreDouble v) {
  std::string t;
  appendJsonNumber(t, v);
  return CoreString(t.begin(), t.end());
}

CoreString jsonNumber(CoreInt v) {
  std::string t;
  appendJsonNumber(t, v);
  return CoreString(t.begin(), t.end());
}

JsonObject& JsonObject::operator+=(const JsonObject& other) {
  if (other.isEmpty()) return *this;
  // A pair on the left is flattened first: its key moves into the value text. Adding b:2 to the
  // pair a:1 leaves an empty key and the value "a":1,"b":2, which later additions simply extend.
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
  // The last name has no comma behind it. An empty input therefore gives one empty name, not an
  // empty list.
  names.push_back(cur);
  return names;
}

JsonObject runInfoTypeArrayMember(const CoreString& name, const CORE::RunInfoType* const* types, std::size_t n) {
  CoreString arr = L"[";
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const CORE::RunInfoType* t = types[i];
    // Null entries are skipped, so the index can't tell whether a comma is due; the flag first
    // does.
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
