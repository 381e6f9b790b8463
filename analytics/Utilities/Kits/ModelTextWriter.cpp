// Number and JSON formats of model texts.
#include "Utilities/Kits/ModelTextWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <json/json.h>

#include "services/kibCancel.h"

namespace ZFN_KIB {
namespace ModelTextWriter {

namespace {
// Values written between two polls of the cancel.
constexpr std::uint64_t kWrittenBetweenPolls = 4096;
}  // namespace

std::string formatDouble(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[40];
  const int n = std::snprintf(buf, sizeof(buf), "%#.16g", v);
  if (n <= 0) return "0.0";
  std::string text(buf, static_cast<std::size_t>(n));
  // next to the largest double, 16 digits round up past it and would read
  // back as infinity: such values keep 17 digits
  if (!std::isfinite(std::strtod(text.c_str(), nullptr))) {
    std::snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
  }
  if (text.back() != '0') return text;
  // the last character that is not a trailing zero
  std::size_t last = text.size() - 1;
  while (last > 0 && text[last] == '0') --last;
  // cut only when digits alone lead back to the decimal point
  for (std::size_t i = last + 1; i-- > 0;) {
    const char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '.') text.resize(last + 2);  // keep one character after the last non-zero one
    return text;
  }
  return text;
}

namespace {

void writeString(std::string& out, const char* s, std::size_t len) {
  out += '"';
  for (std::size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof(esc), "\\u%04X", static_cast<unsigned>(c));
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// `polls` counts the values written, the members of arrays and objects
// among them: a model of many thousand nodes, or an array of millions of
// mapped values, takes a second and more to write, and the writer polls the
// cancel as it goes.
void writeValue(std::string& out, const Json::Value& v, bool compact, int depth, KibCancelCounter& polls) {
  auto newline = [&](int d) {
    if (compact) return;
    out += '\n';
    out.append(static_cast<std::size_t>(d), '\t');
  };
  switch (v.type()) {
    case Json::nullValue:
      out += "null";
      break;
    case Json::intValue:
      out += std::to_string(v.asLargestInt());
      break;
    case Json::uintValue:
      out += std::to_string(v.asLargestUInt());
      break;
    case Json::realValue:
      out += formatDouble(v.asDouble());
      break;
    case Json::booleanValue:
      out += v.asBool() ? "true" : "false";
      break;
    case Json::stringValue: {
      const char* b = nullptr;
      const char* e = nullptr;
      if (v.getString(&b, &e))
        writeString(out, b, static_cast<std::size_t>(e - b));
      else
        out += "\"\"";
      break;
    }
    case Json::arrayValue: {
      polls.add(1);
      out += '[';
      const Json::ArrayIndex n = v.size();
      for (Json::ArrayIndex i = 0; i < n; ++i) {
        polls.add(1);
        if (i > 0) out += ',';
        newline(depth + 1);
        writeValue(out, v[i], compact, depth + 1, polls);
      }
      if (n > 0) newline(depth);
      out += ']';
      break;
    }
    case Json::objectValue: {
      polls.add(1);
      out += '{';
      // members iterate in the value's map order: ascending key bytes
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        polls.add(1);
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        const char* kend = nullptr;
        const char* kb = it.memberName(&kend);
        writeString(out, kb, static_cast<std::size_t>(kend - kb));
        out += compact ? ":" : " : ";
        writeValue(out, *it, compact, depth + 1, polls);
      }
      if (!first) newline(depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string quoteString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  writeString(out, s.data(), s.size());
  return out;
}

std::string writeJson(const Json::Value& value, bool compact) {
  std::string out;
  KibCancelCounter polls(kWrittenBetweenPolls);
  writeValue(out, value, compact, 0, polls);
  out += '\n';
  return out;
}

std::string writeCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

bool parseJson(std::string_view text, Json::Value& value, std::string* error) {
  // Strict: nothing may follow the value (a model with a second, cut-off
  // model after it is no model), no comments after it, no trailing commas,
  // no repeated keys, nesting at most 1000 deep. NaN, Infinity and -Infinity are read, as
  // writeJson writes them.
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  builder["allowComments"] = false;
  builder["allowTrailingCommas"] = false;
  builder["rejectDupKeys"] = true;
  builder["allowSpecialFloats"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errs;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &value, &errs);
  } catch (const Json::Exception& e) {  // nesting beyond the limit
    errs = e.what();
  }
  if (!ok && error != nullptr) *error = errs;
  return ok;
}

}  // namespace ModelTextWriter
}  // namespace ZFN_KIB
