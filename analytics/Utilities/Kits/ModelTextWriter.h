// The one writer of numbers and JSON texts in model tables: doubles keep 17
// significant digits, so a model read back gives the same numbers.
#pragma once

#include <string>

namespace Json { class Value; }

namespace ZFN_KIB {
namespace ModelTextWriter {

// A double with 17 significant digits ("%.17g"; 0.1 -> "0.10000000000000001").
std::string formatDouble(double v);

// JSON text of a value: compact (no line breaks, no indentation) or indented
// with a tab; doubles with 17 significant digits.
std::string writeJson(const Json::Value& value, bool compact = true);

// Parses a JSON text; false (and `error` filled) when it is not JSON.
bool parseJson(const std::string& text, Json::Value& value, std::string* error = nullptr);

} // namespace ModelTextWriter
} // namespace ZFN_KIB
